// The value record of the game save: byte layouts by kind and round trips through a buffer.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Value.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class SerialiseTest : public testsupport::RuntimeTest {
protected:
    // The save buffer's shape: grow, alignment 1.
    static Bytes Record(const RValue& value)
    {
        Buffer_Standard b(8, buffer_grow, 1);
        RValue::Serialise(&value, &b);
        return Bytes(b.m_data, b.m_data + b.m_usedSize);
    }

    // Reads one record back from bytes.
    static RValue ReadBack(const Bytes& bytes)
    {
        Buffer_Standard b(static_cast<int32_t>(bytes.size()), buffer_grow, 1);
        if (!bytes.empty()) memcpy(b.m_data, bytes.data(), bytes.size());
        RValue v;
        v.flags = 0;
        RValue::Deserialise(&v, &b);
        EXPECT_EQ(b.m_scratch.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
        return v;
    }

    static RValue Text(const char* t)
    {
        RValue v;
        v.flags = 0;
        InitStringValue(&v, t);
        return v;
    }

    static RValue Array(std::initializer_list<RValue> items)
    {
        RefDynamicArrayOfRValue* a = CreateArray();
        a->Resize(static_cast<int32_t>(items.size()));
        int32_t i = 0;
        for (const RValue& item : items) CopyValue(a->GetElement(i++), &item);
        RValue v;
        v.arr = a;
        v.flags = 0;
        v.kind = VALUE_ARRAY;
        return v;
    }

    static Bytes Cat(std::initializer_list<Bytes> parts)
    {
        Bytes all;
        for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    }
};

const Bytes kOneAsDouble = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};

TEST_F(SerialiseTest, RecordLayoutsByKind)
{
    RValue abc = Text("abc");
    RValue empty = Text("");
    RValue array = Array({MakeInt32(7), MakeBool(true)});
    const struct {
        const char* name;
        RValue value;
        Bytes bytes;
    } cases[] = {
        {"number 1.5", MakeReal(1.5), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {"bool", MakeBool(true), Cat({{0x0D, 0, 0, 0}, kOneAsDouble})},
        {"string abc", abc, {1, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"empty string", empty, {1, 0, 0, 0, 0}},
        {"array of int32 7 and bool 1", array,
         Cat({{2, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 0x0D, 0, 0, 0}, kOneAsDouble})},
        {"int32", MakeInt32(-2), {7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"int64", MakeInt64(0x0102030405060708LL), {10, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"ptr", MakePtr(reinterpret_cast<void*>(0x1234)), {3, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0}},
        {"undefined", MakeUndefined(), {5, 0, 0, 0}},
        {"struct", MakeObjectRaw(nullptr), {6, 0, 0, 0}},
        {"null", MakeNull(), {0x0C, 0, 0, 0}},
        {"unset", MakeUnset(), {0xFF, 0xFF, 0xFF, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(Record(c.value), c.bytes) << c.name;
    FreeValue(&abc);
    FreeValue(&empty);
    FreeValue(&array);
}

TEST_F(SerialiseTest, StringsWithoutTextAreWrittenAsTheByte4)
{
    RValue nullRecord;
    nullRecord.str = nullptr;
    nullRecord.flags = 0;
    nullRecord.kind = VALUE_STRING;
    EXPECT_EQ(Record(nullRecord), (Bytes {1, 0, 0, 0, 4, 0}));
    RValue nullText = Text(nullptr);
    ASSERT_NE(nullText.str, nullptr);
    EXPECT_EQ(Record(nullText), (Bytes {1, 0, 0, 0, 4, 0}));
    FreeValue(&nullText);

    RValue back = ReadBack(Record(nullRecord));
    ASSERT_EQ(back.Kind(), static_cast<uint32_t>(VALUE_STRING));
    EXPECT_STREQ(StringValueText(&back), "\x04");
    FreeValue(&back);
}

TEST_F(SerialiseTest, ValuesRoundTrip)
{
    // Above 2^53 a double cannot hold the value: the int64 must travel as its 64 bits.
    const int64_t big = (1LL << 60) + 1;
    RValue i64 = ReadBack(Record(MakeInt64(big)));
    EXPECT_EQ(i64.Kind(), static_cast<uint32_t>(VALUE_INT64));
    EXPECT_EQ(i64.v64, big);
    RValue negative = ReadBack(Record(MakeInt64(INT64_MIN + 3)));
    EXPECT_EQ(negative.v64, INT64_MIN + 3);

    int anything = 0;
    RValue ptr = ReadBack(Record(MakePtr(&anything)));
    EXPECT_EQ(ptr.Kind(), static_cast<uint32_t>(VALUE_PTR));
    EXPECT_EQ(ptr.ptr, &anything);

    RValue real = ReadBack(Record(MakeReal(-0.1)));
    EXPECT_EQ(real.Kind(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(real.real, -0.1);
    RValue boolean = ReadBack(Record(MakeBool(true)));
    EXPECT_EQ(boolean.Kind(), static_cast<uint32_t>(VALUE_BOOL));
    EXPECT_EQ(boolean.real, 1.0);
    RValue i32 = ReadBack(Record(MakeInt32(-123456)));
    EXPECT_EQ(i32.Kind(), static_cast<uint32_t>(VALUE_INT32));
    EXPECT_EQ(i32.v32, -123456);

    RValue text = Text("h\xC3\xA9llo");
    RValue back = ReadBack(Record(text));
    EXPECT_STREQ(StringValueText(&back), "h\xC3\xA9llo");
    EXPECT_NE(back.str, text.str);
    EXPECT_EQ(back.str->refCount, 1);
    FreeValue(&text);
    FreeValue(&back);

    // A struct comes back as an object value with no object.
    RValue object = ReadBack(Record(MakeObjectRaw(reinterpret_cast<QPObjectBase*>(&anything))));
    EXPECT_EQ(object.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(object.obj, nullptr);
}

TEST_F(SerialiseTest, NestedArraysRoundTrip)
{
    RValue x = Text("x");
    RValue inner = Array({x, MakeInt64(5)});
    FreeValue(&x);
    RValue outer = Array({MakeReal(1), inner, Array({})});
    FreeValue(&inner);
    RValue back = ReadBack(Record(outer));
    ASSERT_EQ(back.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    ASSERT_NE(back.arr, outer.arr);
    EXPECT_EQ(back.arr->GetRefCount(), 1);
    EXPECT_EQ(back.arr->GetOwner(), 0);
    ASSERT_EQ(back.arr->GetLength(), 3);
    EXPECT_EQ(back.arr->GetElement(0)->real, 1.0);
    RValue* in = back.arr->GetElement(1);
    ASSERT_EQ(in->Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    ASSERT_EQ(in->arr->GetLength(), 2);
    EXPECT_STREQ(StringValueText(in->arr->GetElement(0)), "x");
    EXPECT_EQ(in->arr->GetElement(1)->v64, 5);
    RValue* none = back.arr->GetElement(2);
    ASSERT_EQ(none->Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(none->arr->GetLength(), 0);
    EXPECT_EQ(Record(back), Record(outer));
    FreeValue(&outer);
    FreeValue(&back);
}

TEST_F(SerialiseTest, AnArrayValueWithoutArrayHasNoElements)
{
    RValue v;
    v.arr = nullptr;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    EXPECT_EQ(Record(v), (Bytes {2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(SerialiseTest, AnArrayHoldingItselfIsCutAtTheRepeat)
{
    RValue self = Array({MakeInt32(1), MakeUndefined()});
    RValue* slot = self.arr->GetElement(1);
    slot->arr = self.arr;
    slot->kind = VALUE_ARRAY;
    EXPECT_EQ(Record(self), (Bytes {2, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    SetUndefinedRaw(slot);
    FreeValue(&self);
}

TEST_F(SerialiseTest, DamagedStreamsReadWhatTheBufferGives)
{
    // A kind the runner does not know comes back as that kind with nothing in it.
    RValue odd = ReadBack({99, 0, 0, 0});
    EXPECT_EQ(odd.kind, 99u);
    EXPECT_EQ(odd.v64, 0);

    // A number cut off after its kind takes the -3 of a read past the end.
    RValue cut = ReadBack({0, 0, 0, 0, 1, 2});
    EXPECT_EQ(cut.Kind(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(cut.real, -3.0);

    // Negative counts read as empty; a count the stream cannot hold claims no memory.
    RValue negative = ReadBack({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(negative.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(negative.arr->GetLength(), 0);
    RValue huge = ReadBack({2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 5, 0, 0, 0});
    ASSERT_EQ(huge.Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    ASSERT_EQ(huge.arr->GetLength(), 1);
    EXPECT_EQ(huge.arr->GetElement(0)->Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
    FreeValue(&negative);
    FreeValue(&huge);
}

TEST_F(SerialiseTest, RecordsFollowEachOtherInOneStream)
{
    Buffer_Standard b(0x20000, buffer_grow, 1);
    RValue text = Text("two");
    RValue::Serialise(&text, &b);
    RValue three = MakeReal(3);
    RValue::Serialise(&three, &b);
    FreeValue(&text);
    EXPECT_EQ(b.m_position, 8 + 12);

    b.Seek(buffer_seek_start, 0);
    RValue a, c;
    a.flags = c.flags = 0;
    RValue::Deserialise(&a, &b);
    RValue::Deserialise(&c, &b);
    EXPECT_STREQ(StringValueText(&a), "two");
    EXPECT_EQ(c.real, 3.0);
    EXPECT_EQ(b.m_position, 20);
    FreeValue(&a);
}

} // namespace
