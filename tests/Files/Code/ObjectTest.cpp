// Object base: property storage, prototype lookups, add-property operations, pooling, weak references.
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class ObjectTest : public testsupport::RuntimeTest {
protected:
    static QPObjectBase* NewStruct()
    {
        RValue v = MakeUndefined();
        CreateStruct(&v);
        return v.obj;
    }
};

TEST_F(ObjectTest, ReadsConsultThePrototypeOneLevelAndWritesCopyIt)
{
    QPObjectBase* grand = NewStruct();
    QPObjectBase* proto = NewStruct();
    QPObjectBase* child = NewStruct();
    child->m_prototype = proto;
    proto->m_prototype = grand;
    int32_t a = FindOrAddInstanceVariable("protoA");
    int32_t b = FindOrAddInstanceVariable("grandB");
    *proto->GetOrAddValue(a) = MakeReal(1);
    *grand->GetOrAddValue(b) = MakeReal(2);

    EXPECT_EQ(child->GetValueForRead(a), proto->FindValue(a));
    // The prototype's prototype is never consulted: the read creates an unset own slot.
    RValue* own = child->GetValueForRead(b);
    EXPECT_NE(own, grand->FindValue(b));
    EXPECT_EQ(own->Kind(), VALUE_UNSET);
    EXPECT_FALSE(child->HasOwnProperty("grandB"));

    RValue* written = child->GetValueForWrite(a);
    EXPECT_NE(written, proto->FindValue(a));
    EXPECT_EQ(written->real, 1.0);
    written->real = 5;
    EXPECT_EQ(proto->FindValue(a)->real, 1.0);
    EXPECT_TRUE(child->HasOwnProperty("protoA"));
}

TEST_F(ObjectTest, FindValueMakesAnEmptyMapAndAnswersNull)
{
    QPObjectBase* o = NewStruct();
    ASSERT_EQ(o->m_propertyMap, nullptr);
    EXPECT_EQ(o->FindValue(FindOrAddInstanceVariable("missing")), nullptr);
    ASSERT_NE(o->m_propertyMap, nullptr);
    EXPECT_EQ(o->m_propertyMap->Count(), 0);
}

TEST_F(ObjectTest, AddPropertyFamilyStoresKindsAndFlags)
{
    QPObjectBase* o = NewStruct();
    QPObjectBase* target = NewStruct();
    o->AddBoolProperty("b", true, 1);
    o->AddIntProperty("i", 7, 2);
    o->AddRealProperty("r", 2.5, 0);
    o->AddInt64Property("l", 1LL << 40, 0);
    o->AddStringProperty("s", "text", 4);
    o->AddPointerProperty("p", o, 0);
    o->AddObjectProperty("o", target, 0);
    RValue v = MakeReal(3);
    o->AddValueProperty("v", &v, 6);

    EXPECT_EQ(o->FindValueByName("b")->kind, VALUE_BOOL);
    EXPECT_EQ(o->FindValueByName("b")->flags, 1u);
    EXPECT_EQ(o->FindValueByName("i")->kind, VALUE_REAL);
    EXPECT_EQ(o->FindValueByName("i")->real, 7.0);
    EXPECT_EQ(o->FindValueByName("l")->v64, 1LL << 40);
    EXPECT_STREQ(StringValueText(o->FindValueByName("s")), "text");
    EXPECT_EQ(o->FindValueByName("s")->flags, 4u);
    EXPECT_EQ(o->FindValueByName("p")->ptr, o);
    EXPECT_EQ(o->FindValueByName("o")->obj, target);
    EXPECT_EQ(o->FindValueByName("v")->flags, 6u);

    // Replacing releases the old string.
    RefString* old = o->FindValueByName("s")->str;
    old->AddRef();
    o->AddStringProperty("s", "new", 0);
    EXPECT_EQ(old->refCount, 1);
    old->Release();

    // A non-extensible object ignores adds.
    o->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
    o->AddRealProperty("late", 1, 0);
    EXPECT_FALSE(o->HasOwnProperty("late"));
}

TEST_F(ObjectTest, AccessorPropertiesOfBuiltinNamesUseTheBuiltinIndex)
{
    Variable_ResetBuiltins();
    auto getter = [](CInstance*, int32_t, RValue* out) {
        *out = MakeReal(1);
        return true;
    };
    Variable_RegisterBuiltin("x", getter, nullptr);
    QPObjectBase* o = NewStruct();
    o->AddPropertyAccessor("x", nullptr, nullptr, false, 0);
    RValue* slot = o->FindValue(Variable_FindBuiltin("x"));
    ASSERT_NE(slot, nullptr);
    EXPECT_LT(Variable_FindBuiltin("x"), 10000);
    EXPECT_EQ(slot->obj->m_objectKind, OBJECT_KIND_PROPERTY_ACCESSOR);
    Variable_FreeBuiltins();
}

TEST_F(ObjectTest, RecycledStructsComeBackClean)
{
    QPObjectBase* o = NewStruct();
    o->m_prototype = NewStruct();
    o->m_enclosingScope = o;
    o->m_flags |= OBJECT_FLAG_DISPOSED | OBJECT_FLAG_CONSTRUCTOR;
    o->AddRealProperty("gone", 1, 0);
    GC_Forget(o);
    o->Reclaim(false);
    EXPECT_EQ(ObjectFreeListHead(OBJECT_KIND_STRUCT), o);

    g_GC.currentCycle += 3;
    QPObjectBase* again = GC_NewObject(4, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    EXPECT_EQ(again, o);
    EXPECT_EQ(again->m_flags, OBJECT_FLAG_EXTENSIBLE);
    EXPECT_EQ(again->m_prototype, nullptr);
    EXPECT_EQ(again->m_enclosingScope, nullptr);
    EXPECT_EQ(again->m_creationCycle, g_GC.currentCycle);
    EXPECT_GE(again->m_tableSlot, 0);
    EXPECT_EQ(g_ObjectTable.objects[again->m_tableSlot], again);
    EXPECT_EQ(again->m_propertyMap, nullptr);
}

TEST_F(ObjectTest, WeakReferencesFollowTheirTarget)
{
    QPObjectBase* target = NewStruct();
    CWeakRef* first = MakeWeakRef(target);
    CWeakRef* second = MakeWeakRef(target);
    EXPECT_EQ(target->m_weakRefCount, 2u);

    // Re-targeting leaves the old target's array.
    QPObjectBase* other = NewStruct();
    second->SetTarget(other);
    other->AddWeakRef(second);
    EXPECT_EQ(target->m_weakRefCount, 1u);
    EXPECT_EQ(target->m_weakRefs[0], first);

    target->ClearWeakRefs();
    EXPECT_EQ(first->GetTarget(), nullptr);
    EXPECT_EQ(target->m_weakRefCount, 0u);

    // The "ref" property answers a null ptr once the target is gone.
    RValue* ref = first->FindValueByName("ref");
    ASSERT_NE(ref, nullptr);
    RValue out = MakeUndefined();
    ReadVariableSlot(&out, ref, first, ARRAY_INDEX_NONE, false, false);
    EXPECT_EQ(out.Kind(), VALUE_PTR);
    EXPECT_EQ(out.ptr, nullptr);
    ReadVariableSlot(&out, second->FindValueByName("ref"), second, ARRAY_INDEX_NONE, false, false);
    EXPECT_EQ(out.Kind(), VALUE_OBJECT);
    EXPECT_EQ(out.obj, other);
}

TEST_F(ObjectTest, ValuePoolReusesReturnedNodes)
{
    RValue* a = ValuePool_Alloc();
    ValuePool_Release(a, nullptr);
    EXPECT_EQ(ValuePool_Alloc(), a);
    ValuePool_Release(a, nullptr);
    EXPECT_GT(ValuePool_FreeBytes(), 0);
}

} // namespace
