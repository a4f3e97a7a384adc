// Values: copy, assign and free by kind; string reference counts; type names.
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ValueTest : public testsupport::RuntimeTest {};

TEST_F(ValueTest, StringCopiesShareOneRecordUntilTheLastRelease)
{
    RValue a = MakeUndefined();
    SetStringValue(&a, "hello");
    RefString* record = a.str;
    ASSERT_EQ(record->refCount, 1);
    EXPECT_EQ(record->length, 5);

    RValue b = MakeUndefined();
    CopyValue(&b, &a);
    RValue c = MakeUndefined();
    AssignValue(&c, &b);
    EXPECT_EQ(b.str, record);
    EXPECT_EQ(c.str, record);
    EXPECT_EQ(record->refCount, 3);

    FreeValue(&b);
    EXPECT_EQ(b.str, nullptr);
    EXPECT_EQ(b.kind, VALUE_STRING);   // the kind word stays
    FreeValue(&c);
    EXPECT_EQ(record->refCount, 1);
    EXPECT_STREQ(StringValueText(&a), "hello");
    FreeValue(&a);
}

TEST_F(ValueTest, LastReleaseFreesTheText)
{
    int64_t before = MemoryManager::GetHeapBytesInUse();
    std::string big(5000, 'x');   // large enough to come from the tracked heap
    RValue a = MakeUndefined();
    SetStringValue(&a, big.c_str());
    EXPECT_EQ(MemoryManager::GetHeapBytesInUse(), before + 5001);
    RValue b = MakeUndefined();
    CopyValue(&b, &a);
    FreeValue(&a);
    EXPECT_EQ(MemoryManager::GetHeapBytesInUse(), before + 5001);
    FreeValue(&b);
    EXPECT_EQ(MemoryManager::GetHeapBytesInUse(), before);
}

TEST_F(ValueTest, SelfAssignmentKeepsEveryCount)
{
    RValue s = MakeUndefined();
    SetStringValue(&s, "x");
    AssignValue(&s, &s);
    EXPECT_EQ(s.str->refCount, 1);

    RValue a = MakeUndefined();
    a.arr = CreateArray();
    a.kind = VALUE_ARRAY;
    AssignValue(&a, &a);
    EXPECT_EQ(a.arr->GetRefCount(), 1);

    // Assigning the array a value already holds, through another value: count unchanged.
    RValue b = MakeUndefined();
    CopyValue(&b, &a);
    EXPECT_EQ(a.arr->GetRefCount(), 2);
    AssignValue(&a, &b);
    EXPECT_EQ(a.arr->GetRefCount(), 2);
    FreeValue(&b);
    FreeValue(&a);
    FreeValue(&s);
}

TEST_F(ValueTest, NullStringRecordsReadAsEmptyText)
{
    RValue nullRecord = MakeUndefined();
    nullRecord.kind = VALUE_STRING;
    nullRecord.str = nullptr;
    EXPECT_STREQ(StringValueText(&nullRecord), "");
    RValue nullText = MakeUndefined();
    SetStringValue(&nullText, nullptr);
    EXPECT_EQ(nullText.str->text, nullptr);
    EXPECT_STREQ(StringValueText(&nullText), "");
    FreeValue(&nullText);
}

TEST_F(ValueTest, CopyByKind)
{
    // int32 copies only the low half; payload-less kinds copy kind and flags only.
    RValue dst;
    dst.v64 = 0x1122334455667788LL;
    dst.flags = 0;
    dst.kind = VALUE_PTR;
    RValue src = MakeInt32(-5);
    src.flags = 3;
    CopyValue(&dst, &src);
    EXPECT_EQ(dst.kind, VALUE_INT32);
    EXPECT_EQ(dst.flags, 3u);
    EXPECT_EQ(dst.v32, -5);
    EXPECT_EQ(static_cast<uint32_t>(dst.v64 >> 32), 0x11223344u);

    for (uint32_t kind : {uint32_t(VALUE_VEC3), uint32_t(VALUE_ACCESSOR), uint32_t(VALUE_NULL), uint32_t(VALUE_UNSET)}) {
        RValue d;
        d.v64 = 77;
        d.flags = 0;
        d.kind = VALUE_REAL;
        RValue s;
        s.v64 = 99;
        s.flags = 5;
        s.kind = kind;
        CopyValue(&d, &s);
        EXPECT_EQ(d.kind, kind);
        EXPECT_EQ(d.flags, 5u);
        EXPECT_EQ(d.v64, 77) << kind;
    }

    RValue r = MakeReal(2.5);
    CopyValue(&dst, &r);
    EXPECT_EQ(dst.real, 2.5);
    RValue i64 = MakeInt64(1LL << 60);
    CopyValue(&dst, &i64);
    EXPECT_EQ(dst.v64, 1LL << 60);
}

namespace {
int s_destroyed = 0;
struct Owned : YYObjectBase {
    ~Owned() override { ++s_destroyed; }
};
} // namespace

TEST_F(ValueTest, OwnedPointersDieWithTheFreedValue)
{
    s_destroyed = 0;
    RValue owned = MakePtr(new Owned, VALUE_FLAG_OWNED);
    RValue plain = MakePtr(&owned);
    FreeValue(&plain);
    EXPECT_EQ(s_destroyed, 0);
    FreeValue(&owned);
    EXPECT_EQ(s_destroyed, 1);
}

TEST_F(ValueTest, TypeNames)
{
    struct Case {
        RValue value;
        const char* name;
    };
    RValue method = MakeUndefined();
    CreateEmptyMethod(&method);
    RValue strct = MakeUndefined();
    CreateStruct(&strct);
    RValue odd = MakeUndefined();
    odd.kind = 99;
    const Case cases[] = {
        {MakeReal(1), "number"},     {MakeUndefined(), "undefined"}, {MakeInt32(1), "int32"},
        {MakeInt64(1), "int64"},     {MakeBool(true), "bool"},       {MakePtr(nullptr), "ptr"},
        {MakeNull(), "null"},        {MakeUnset(), "unknown"},       {odd, "unknown"},
        {method, "method"},          {strct, "struct"},
    };
    for (const Case& c : cases) EXPECT_STREQ(RValue::GetTypeName(&c.value), c.name);
}

TEST_F(ValueTest, ArrayCopiesCountAndClaimTheArray)
{
    g_ActiveArrayOwner = 42;
    RValue a = MakeUndefined();
    a.arr = CreateArray();
    a.kind = VALUE_ARRAY;
    RefDynamicArrayOfRValue* array = a.arr;
    EXPECT_EQ(array->GetOwner(), 0);
    RValue b = MakeUndefined();
    CopyValue(&b, &a);
    EXPECT_EQ(array->GetRefCount(), 2);
    EXPECT_EQ(array->GetOwner(), 42);
    FreeValue(&b);
    FreeValue(&a);
    EXPECT_EQ(array->GetRefCount(), 0);
}

} // namespace
