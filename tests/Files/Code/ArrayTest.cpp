// Script arrays and variable slots: copy-on-write under owner tokens, growth, index errors.
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class ArrayTest : public testsupport::RuntimeTest {
protected:
    static double Element(RValue* v, int i) { return GetArrayElement(v, i)->real; }
};

TEST_F(ArrayTest, WritingPastTheEndGrowsWithZeroes)
{
    RValue slot = MakeUndefined();
    RValue five = MakeReal(5);
    AssignVariableSlot(&slot, &five, nullptr, 5);
    ASSERT_EQ(slot.Kind(), VALUE_ARRAY);
    ASSERT_EQ(slot.arr->GetLength(), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(slot.arr->GetElement(i)->kind, VALUE_REAL);
        EXPECT_EQ(Element(&slot, i), 0.0);
    }
    EXPECT_EQ(Element(&slot, 5), 5.0);
    FreeValue(&slot);
}

TEST_F(ArrayTest, ASharedArrayWrittenByAnotherOwnerIsCopied)
{
    g_ActiveArrayOwner = 1;
    RValue a = MakeUndefined();
    RValue one = MakeReal(1);
    AssignVariableSlot(&a, &one, nullptr, 0);
    RValue b = MakeUndefined();
    CopyValue(&b, &a);
    RefDynamicArrayOfRValue* original = a.arr;
    ASSERT_EQ(original->GetRefCount(), 2);

    g_ActiveArrayOwner = 2;
    RValue two = MakeReal(2);
    AssignVariableSlot(&a, &two, nullptr, 0);
    EXPECT_NE(a.arr, original);
    EXPECT_EQ(a.arr->GetOwner(), 2);
    EXPECT_EQ(Element(&a, 0), 2.0);
    EXPECT_EQ(Element(&b, 0), 1.0);   // the other holder sees the old contents
    EXPECT_EQ(original->GetRefCount(), 1);
    FreeValue(&a);
    FreeValue(&b);
}

TEST_F(ArrayTest, AnUnsharedArrayIsWrittenInPlaceByAnotherOwner)
{
    g_ActiveArrayOwner = 1;
    RValue a = MakeUndefined();
    RValue one = MakeReal(1);
    AssignVariableSlot(&a, &one, nullptr, 0);
    RefDynamicArrayOfRValue* original = a.arr;
    g_ActiveArrayOwner = 2;
    AssignVariableSlot(&a, &one, nullptr, 1);
    EXPECT_EQ(a.arr, original);
    EXPECT_EQ(original->GetOwner(), 1);
    FreeValue(&a);
}

TEST_F(ArrayTest, SameOwnerWritesNeverCopy)
{
    g_ActiveArrayOwner = 7;
    RValue a = MakeUndefined();
    RValue one = MakeReal(1);
    AssignVariableSlot(&a, &one, nullptr, 0);
    RValue b = MakeUndefined();
    CopyValue(&b, &a);
    AssignVariableSlot(&a, &one, nullptr, 3);
    EXPECT_EQ(a.arr, b.arr);
    EXPECT_EQ(b.arr->GetLength(), 4);
    FreeValue(&a);
    FreeValue(&b);
}

TEST_F(ArrayTest, GrowingWriteOfAnElementOfTheSameArrayCopiesTheRightValue)
{
    RValue a = MakeUndefined();
    for (int i = 0; i < 3; ++i) {
        RValue v = MakeReal(10 + i);
        AssignVariableSlot(&a, &v, nullptr, i);
    }
    // src points into the storage that the growth moves.
    SetVariableSlotElement(&a, a.arr->GetElement(2), nullptr, 100);
    EXPECT_EQ(a.arr->GetLength(), 101);
    EXPECT_EQ(Element(&a, 100), 12.0);
    FreeValue(&a);
}

TEST_F(ArrayTest, OutOfRangeReadsFillTheIndexError)
{
    RValue a = MakeUndefined();
    RValue v = MakeReal(1);
    AssignVariableSlot(&a, &v, nullptr, 1);
    for (int index : {-1, 2}) {
        ArrayIndexError = {};
        RValue out = MakeUndefined();
        EXPECT_FALSE(ReadVariableSlot(&out, &a, nullptr, index, false, false));
        EXPECT_EQ(out.kind, VALUE_REAL);
        EXPECT_EQ(out.real, 0.0);
        EXPECT_EQ(ArrayIndexError.set, 1);
        EXPECT_EQ(ArrayIndexError.index, index);
        EXPECT_EQ(ArrayIndexError.length, 2);
        EXPECT_EQ(ArrayIndexError.minusOne, -1);
    }
    FreeValue(&a);
}

TEST_F(ArrayTest, IndexedWriteIntoAStringSlotMakesItAnArray)
{
    RValue slot = MakeUndefined();
    SetStringValue(&slot, "text");
    RefString* record = slot.str;
    record->AddRef();
    RValue v = MakeReal(3);
    AssignVariableSlot(&slot, &v, nullptr, 0);
    EXPECT_EQ(slot.Kind(), VALUE_ARRAY);
    EXPECT_EQ(record->refCount, 1);
    record->Release();
    FreeValue(&slot);
}

TEST_F(ArrayTest, ForWriteReadHandsOutAnInnerArray)
{
    RValue outer = MakeUndefined();
    RValue v = MakeReal(1);
    AssignVariableSlot(&outer, &v, nullptr, 2);
    RValue handle = MakeUndefined();
    ASSERT_TRUE(ReadVariableSlot(&handle, &outer, nullptr, 2, true, true));
    ASSERT_EQ(handle.Kind(), VALUE_PTR);
    auto* inner = static_cast<RValue*>(handle.ptr);
    EXPECT_EQ(inner, outer.arr->GetElement(2));
    EXPECT_EQ(inner->Kind(), VALUE_ARRAY);
    EXPECT_EQ(LastElementArray, outer.arr);
    // Element j of element i: write through the handed-out inner array.
    RValue w = MakeReal(9);
    AssignVariableSlot(inner, &w, nullptr, 4);
    EXPECT_EQ(outer.arr->GetElement(2)->arr->GetLength(), 5);
    FreeValue(&outer);
}

TEST_F(ArrayTest, ImmutableArraysRefuseWrites)
{
    RValue a = MakeUndefined();
    RValue v = MakeReal(1);
    AssignVariableSlot(&a, &v, nullptr, 0);
    a.arr->m_arrayFlags |= ARRAY_FLAG_IMMUTABLE;
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { SetVariableSlotElement(&a, &v, nullptr, 0); }),
              "Unable to write to immutable array");
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { GetArrayElementForWrite(&a, 0); }),
              "Unable to write to immutable array");
    FreeValue(&a);
}

TEST_F(ArrayTest, SlotErrors)
{
    RValue number = MakeReal(1);
    RValue out = MakeUndefined();
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { ReadVariableSlot(&out, &number, nullptr, 3, false, false); }),
              "trying to index a variable which is not an array");
    RValue unset = MakeUnset();
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { GetArrayElement(&unset, 0); }), "ARRAY argument is unset");
    RValue notArray = MakeReal(1);
    EXPECT_EQ(GetArrayElement(&notArray, 0), nullptr);
}

// Accessor in a slot: getter and setter called with the index as an int64.
int64_t s_lastIndex = 0;
double s_stored = 0;
void TestGetter(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    s_lastIndex = args[0].v64;
    *result = MakeReal(s_stored);
}
void TestSetter(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    s_stored = args[0].real;
    s_lastIndex = args[1].v64;
}

TEST_F(ArrayTest, AccessorSlotsRouteReadsAndWrites)
{
    RValue strct = MakeUndefined();
    CreateStruct(&strct);
    QPObjectBase* owner = strct.obj;
    RValue slot = MakeObjectRaw(CreatePropertyAccessor(owner, &TestGetter, &TestSetter));
    RValue value = MakeReal(4.5);
    AssignVariableSlot(&slot, &value, nullptr, 3);
    EXPECT_EQ(s_stored, 4.5);
    EXPECT_EQ(s_lastIndex, 3);
    RValue out = MakeUndefined();
    ReadVariableSlot(&out, &slot, nullptr, ARRAY_INDEX_NONE, false, false);
    EXPECT_EQ(out.real, 4.5);
    EXPECT_EQ(s_lastIndex, static_cast<int64_t>(ARRAY_INDEX_NONE));

    RValue readOnly = MakeObjectRaw(CreatePropertyAccessor(owner, &TestGetter, nullptr));
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { StoreSlotValue(&readOnly, &value, nullptr, ARRAY_INDEX_NONE); }),
              "Unable to set property");
    RValue unbound = MakeObjectRaw(CreatePropertyAccessor(nullptr, &TestGetter, nullptr));
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { CopySlotValue(&out, &unbound, nullptr, ARRAY_INDEX_NONE); }),
              "Dynamically bound property called with NULL self");
}

} // namespace
