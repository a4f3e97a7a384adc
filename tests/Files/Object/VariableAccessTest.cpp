// The variable access layer: objects, targets, values, globals, built-ins and their messages.
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/Code_Variable_Names.h"
#include "InstanceFixture.h"

#include <gtest/gtest.h>

namespace {

class VariableAccessTest : public testsupport::InstanceWorldTest {
protected:
    void SetUp() override
    {
        InstanceWorldTest::SetUp();
        m_hp = FindOrAddInstanceVariable("hp");
        ArrayIndexError = {};
        NoInstanceFlag = false;
    }
    int32_t m_hp = 0;

    static void SetHp(CInstance* i, double v) { *i->GetOrAddValue(FindOrAddInstanceVariable("hp")) = MakeReal(v); }
};

TEST_F(VariableAccessTest, ObjectReadsFindOwnThenPrototypeAndMakeArraysOnRequest)
{
    RValue s = MakeUndefined();
    CreateStruct(&s);
    RValue out = MakeUndefined();
    EXPECT_FALSE(Variable_ReadFromObject(s.obj, m_hp, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.Kind(), VALUE_UNSET);

    EXPECT_TRUE(Variable_ReadFromObject(s.obj, m_hp, ARRAY_INDEX_NONE, &out, true));
    EXPECT_EQ(out.Kind(), VALUE_ARRAY);
    FreeValue(&out);

    RValue proto = MakeUndefined();
    CreateStruct(&proto);
    int32_t speed = FindOrAddInstanceVariable("maxSpeed");
    *proto.obj->GetOrAddValue(speed) = MakeReal(9);
    s.obj->m_prototype = proto.obj;
    EXPECT_TRUE(Variable_ReadFromObject(s.obj, speed, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 9.0);
}

TEST_F(VariableAccessTest, TargetReads)
{
    CObjectDef* o = MakeObject();
    CInstance* a = MakeInstance(o);
    CInstance* b = MakeInstance(o);
    SetHp(a, 1);
    SetHp(b, 2);
    RValue out = MakeUndefined();

    // noone reads undefined without a message.
    EXPECT_TRUE(Variable_ReadFromTargets(-4, m_hp, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.Kind(), VALUE_UNDEFINED);
    // all: every live instance in room order, the last one wins; the quiet form reads the first.
    EXPECT_TRUE(Variable_ReadFromTargets(-3, m_hp, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 2.0);
    EXPECT_TRUE(Variable_ReadFromTarget(-3, m_hp, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 1.0);
    // An object index and an instance id.
    EXPECT_TRUE(Variable_ReadChecked(o->m_index, m_hp, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 1.0);
    EXPECT_TRUE(Variable_ReadChecked(b->m_id, m_hp, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 2.0);
    // A deactivated instance is skipped by object-index reads.
    a->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_TRUE(Variable_ReadChecked(o->m_index, m_hp, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 2.0);
}

TEST_F(VariableAccessTest, TargetReadFailuresReportTheirMessages)
{
    CObjectDef* o = MakeObject();
    o->SetName("enemy");
    RValue out = MakeUndefined();
    EXPECT_FALSE(Variable_ReadFromTarget(o->m_index, m_hp, ARRAY_INDEX_NONE, &out));
    EXPECT_TRUE(NoInstanceFlag);
    char expected[128];
    snprintf(expected, sizeof expected, "Unable to find any instance for object index '%d' name 'enemy'", o->m_index);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Variable_ReadChecked(o->m_index, m_hp, ARRAY_INDEX_NONE, &out); }),
              expected);

    CInstance* i = MakeInstance(o);
    NoInstanceFlag = false;
    snprintf(expected, sizeof expected, "Variable Get %d (%d, %d)", i->m_id, m_hp, ARRAY_INDEX_NONE);
    EXPECT_EQ(testsupport::ScriptErrorMessage(
                  [&] { Variable_ReadFromTargets(i->m_id, m_hp, ARRAY_INDEX_NONE, &out); }),
              expected);

    // An index out of range names the index and the array length.
    RValue one = MakeReal(1);
    ContextStack::Push(i);
    AssignVariableSlot(i->GetOrAddValue(m_hp), &one, i, 1);
    ContextStack::Pop();
    snprintf(expected, sizeof expected, "Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", 5, 2, i->m_id, m_hp,
             m_hp, 5);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Variable_ReadFromTargets(i->m_id, m_hp, 5, &out); }), expected);
}

TEST_F(VariableAccessTest, ObjectChangedDuringThePassIsFoundThroughThePendingList)
{
    CObjectDef* base = MakeObject();
    CObjectDef* derived = MakeObject(base->m_index);
    CObjectDef* start = MakeObject();
    CInstance* i = MakeInstance(start);
    SetHp(i, 7);
    i->ChangeObject(derived->m_index);
    RValue out = MakeUndefined();
    // The quiet reader and FindInstance accept an ancestor of the new object.
    EXPECT_TRUE(Variable_ReadFromTarget(base->m_index, m_hp, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(Variable_FindInstance(base->m_index), i);
    // The per-instance readers take the new object's own index only.
    EXPECT_TRUE(Variable_ReadFromTargets(derived->m_index, m_hp, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 7.0);
    EXPECT_NE(testsupport::ScriptErrorMessage(
                  [&] { Variable_ReadFromTargets(base->m_index, m_hp, ARRAY_INDEX_NONE, &out); }),
              "");
}

TEST_F(VariableAccessTest, CheckedWrites)
{
    CObjectDef* o = MakeObject();
    CInstance* a = MakeInstance(o);
    CInstance* b = MakeInstance(o);
    RValue five = MakeReal(5);
    EXPECT_TRUE(Variable_WriteChecked(o->m_index, m_hp, ARRAY_INDEX_NONE, &five));
    EXPECT_EQ(a->FindValue(m_hp)->real, 5.0);
    EXPECT_EQ(b->FindValue(m_hp)->real, 5.0);

    // Only deactivated instances: nothing written, and the message.
    a->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    b->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    char expected[128];
    snprintf(expected, sizeof expected, "Unable to find any instance for object index '%d' name '%s'", o->m_index,
             o->m_name);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Variable_WriteChecked(o->m_index, m_hp, ARRAY_INDEX_NONE, &five); }),
              expected);

    // A destroyed instance id: false without a message; FindInstance still answers it.
    a->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    bool result = true;
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { result = Variable_WriteChecked(a->m_id, m_hp, ARRAY_INDEX_NONE, &five); }),
              "");
    EXPECT_FALSE(result);
    EXPECT_EQ(Variable_FindInstance(a->m_id), a);
}

TEST_F(VariableAccessTest, BuiltinVariablesOnInstancesAndStructs)
{
    CInstance* i = MakeInstance(MakeObject(), 3, 4);
    RValue out = MakeUndefined();
    int32_t x = Variable_FindBuiltin("x");
    ASSERT_GE(x, 0);
    EXPECT_TRUE(Variable_ReadFromObject(i, x, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 3.0);
    RValue nine = MakeReal(9);
    EXPECT_TRUE(Variable_WriteToObject(i, x, ARRAY_INDEX_NONE, &nine));
    EXPECT_EQ(i->m_x, 9.0f);

    // On a struct whose name "x" is not also a user variable: a property under the built-in index.
    RValue s = MakeUndefined();
    CreateStruct(&s);
    EXPECT_TRUE(Variable_WriteToObject(s.obj, x, ARRAY_INDEX_NONE, &nine));
    EXPECT_NE(s.obj->FindValue(x), nullptr);
    EXPECT_TRUE(Variable_ReadFromObject(s.obj, x, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 9.0);

    // Global built-ins: through the setter, or refused without one.
    int32_t score = Variable_FindBuiltin("score");
    EXPECT_TRUE(Variable_WriteToObject(s.obj, score, ARRAY_INDEX_NONE, &nine));
    EXPECT_EQ(s_score, 9.0);
    int32_t fps = Variable_FindBuiltin("fps");
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Variable_WriteToObject(i, fps, ARRAY_INDEX_NONE, &nine); }),
              "unable to set built in variable fps\n");
}

void TestRoutine(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue*) { *result = MakeReal(77); }

TEST_F(VariableAccessTest, GlobalsAndTheScopeChain)
{
    int32_t g = FindOrAddInstanceVariable("level");
    RValue three = MakeReal(3);
    EXPECT_TRUE(Variable_WriteGlobal(g, ARRAY_INDEX_NONE, &three));
    RValue* slot = g_GlobalObject->FindValue(g);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->flags, PROPERTY_ENUMERABLE | PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    RValue out = MakeUndefined();
    EXPECT_TRUE(Variable_ReadGlobal(g, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 3.0);
    EXPECT_TRUE(Variable_ReadFromScopeChain(g, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.real, 3.0);
    EXPECT_TRUE(Variable_DeleteFromScopeChain(g, ARRAY_INDEX_NONE));
    EXPECT_EQ(g_GlobalObject->FindValue(g)->Kind(), VALUE_UNSET);

    // An unassigned global named like a built-in function reads as a method around it.
    RegisterBuiltinFunction("test_builtin_routine", &TestRoutine, 0, 0);
    int32_t fnVar = FindOrAddInstanceVariable("test_builtin_routine");
    EXPECT_TRUE(Variable_ReadGlobal(fnVar, ARRAY_INDEX_NONE, &out));
    ASSERT_EQ(out.Kind(), VALUE_OBJECT);
    EXPECT_EQ(out.obj->m_objectKind, OBJECT_KIND_METHOD);
    RValue result = MakeUndefined();
    CallMethod(g_GlobalObject, g_GlobalObject, &result, 0, &out, nullptr);
    EXPECT_EQ(result.real, 77.0);
    FreeBuiltinFunctions();
}

} // namespace
