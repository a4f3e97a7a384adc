// The compiled test game linked to the runner: binding by name, scripts, events, nested
// instance creation, errors in compiled code and calls by index.
#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Object/InstanceFixture.h"
#include "Files/Script/Script_Main.h"
#include "GameImage.h"
#include "TestGame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void TestDouble(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args) { *result = MakeReal(GetArgReal(args, 0) * 2); }

class GameLinkTest : public testsupport::InstanceWorldTest {
protected:
    void SetUp() override
    {
        InstanceWorldTest::SetUp();
        m_savedLookups = g_FunctionLookups;
        testgame::seen = {};
        testgame::InitCompiledCodeLink(&m_link);
        InstallCompiledCodeLink(&m_link);
        BuildVariableTablesFromLink(&m_link);

        uint32_t scptLength = 0;
        uint32_t scpt = m_image.AddScripts({"ksl_Script_add_points"}, &scptLength);
        uint32_t objt = m_image.AddObjects(testgame::TestGameObjects());
        Script_Init();
        ASSERT_TRUE(ReadScriptsChunk(m_image.Data() + scpt, scptLength, m_image.Data()));
        InitObjectTable();
        ASSERT_TRUE(ReadObjectsChunk(m_image.Data() + objt, m_image.Data(), 9));
        RegisterBuiltinFunction("test_double", &TestDouble, 1, 0);
        const int32_t globals[] = {testgame::CodeIndexOf("ksl_GlobalScript_0"), testgame::CodeIndexOf("ksl_GlobalScript_1"),
                                   testgame::CodeIndexOf("ksl_GlobalScript_2"), testgame::CodeIndexOf("ksl_GlobalScript_3")};
        ASSERT_TRUE(Script_Prepare(globals, 4));
        BindCompiledCodeLink(&m_link);
        testgame::CreateInstance = &CreateLikeTheRoom;
    }

    void TearDown() override
    {
        testgame::CreateInstance = nullptr;
        Script_Free();
        FreeBuiltinFunctions();
        ResetCompiledCodeLink();
        g_FunctionLookups = m_savedLookups;
        InstanceWorldTest::TearDown();
    }

    // Instance creation as the room code does it: the pre-create and create events run at
    // once, nested in the caller's event.
    static CInstance* CreateLikeTheRoom(int32_t objectIndex, float x, float y)
    {
        CInstance* i = MakeInstance(Object_Get(objectIndex), x, y);
        PerformInstanceEvent(i, i, EVENT_PRE_CREATE, 0);
        PerformInstanceEvent(i, i, EVENT_CREATE, 0);
        i->m_instanceFlags |= INSTANCE_FLAG_CREATED;
        return i;
    }

    CompiledCodeLink m_link {};
    testgame::GameImage m_image;
    FunctionLookups m_savedLookups {};
};

TEST_F(GameLinkTest, NamesBindToIdsBothWays)
{
    EXPECT_EQ(testgame::VAR_hp.id, 100000);
    EXPECT_STREQ(GetVariableName(testgame::VAR_hp.id), "hp");
    EXPECT_EQ(FindVariableId("spawned"), testgame::VAR_spawned.id);
    // An undeclared name the game uses binds to its built-in variable.
    EXPECT_EQ(testgame::VAR_x.id, Variable_FindBuiltin("x"));

    int32_t script = Script_Find("ksl_Script_add_points");
    ASSERT_GE(script, 0);
    EXPECT_EQ(testgame::FN_add_points.id, 100000 + script);
    int32_t builtin = -1;
    ASSERT_TRUE(FindFunctionId("test_double", &builtin));
    EXPECT_EQ(testgame::FN_test_double.id, builtin);
    EXPECT_EQ(testgame::FN_missing.id, -1);

    // Id slots: a script function takes its script id; other entries keep 100000 + position.
    EXPECT_EQ(testgame::CompiledScriptTable[testgame::CodeIndexOf("ksl_Script_add_points")].idSlot->id, 100000 + script);
    int32_t step = testgame::CodeIndexOf("ksl_Object_oPlayer_Step_0");
    EXPECT_EQ(testgame::CompiledScriptTable[step].idSlot->id, 100000 + step);
}

TEST_F(GameLinkTest, ScriptsHideBuiltinsOfTheSameName)
{
    RegisterBuiltinFunction("ksl_Script_add_points", &TestDouble, 1, 0);
    int32_t id = -1;
    ASSERT_TRUE(FindFunctionId("ksl_Script_add_points", &id));
    EXPECT_EQ(id, 100000 + Script_Find("ksl_Script_add_points"));
}

TEST_F(GameLinkTest, GlobalScriptsRanAtPreparation)
{
    EXPECT_EQ(testgame::seen.globalScriptsRun, 4);
}

TEST_F(GameLinkTest, CreateEventRunsAndCallsTheScript)
{
    CInstance* player = CreateLikeTheRoom(0, 16, 0);
    RValue hp = MakeUndefined();
    ASSERT_TRUE(Variable_ReadFromObject(player, testgame::VAR_hp.id, ARRAY_INDEX_NONE, &hp));
    EXPECT_EQ(hp.real, 12.0);   // 10, then add_points(2)

    // The script called by id, as script_execute does.
    RValue three = MakeReal(3);
    RValue result = MakeUndefined();
    ScriptArgumentArray args {1, &three};
    ASSERT_TRUE(Script_Execute(testgame::FN_add_points.id, player, player, 1, &result, &args));
    EXPECT_EQ(result.real, 15.0);
}

TEST_F(GameLinkTest, InstancesCreatedInAnEventRunTheirCreateEventNestedInIt)
{
    CInstance* player = CreateLikeTheRoom(0, 40, 0);
    EXPECT_EQ(g_EventDepth, 0);
    PerformInstanceEvent(player, player, EVENT_STEP, 0);
    EXPECT_EQ(testgame::seen.bulletCreateDepth, 2);   // inside the player's step event
    EXPECT_EQ(testgame::seen.bulletCreateObject, 1);
    EXPECT_EQ(testgame::seen.bulletCreateType, EVENT_CREATE);
    EXPECT_EQ(g_EventDepth, 0);
    CObjectDef* bullet = Object_Get(1);
    ASSERT_EQ(bullet->m_instances.Count(), 1);
    CInstance* b = *bullet->m_instances.begin();
    EXPECT_EQ(b->m_x, 40.0f);
    RValue spawned = MakeUndefined();
    EXPECT_TRUE(Variable_ReadChecked(1, testgame::VAR_spawned.id, ARRAY_INDEX_NONE, &spawned));
    EXPECT_EQ(spawned.real, 1.0);
}

TEST_F(GameLinkTest, ErrorsInCompiledEventsReportWhereTheyHappened)
{
    CInstance* player = CreateLikeTheRoom(0, 0, 0);
    std::string longMessage;
    std::string script;
    try {
        PerformEvent(player, player, 0, EVENT_OTHER, 10);
        FAIL() << "the event should have raised";
    } catch (QPKSLException& e) {
        QPObjectBase* s = e.GetValue()->obj;
        longMessage = StringValueText(s->FindValueByName("longMessage"));
        script = StringValueText(s->FindValueByName("script"));
        RValue* stack = s->FindValueByName("stacktrace");
        ASSERT_EQ(stack->Kind(), VALUE_ARRAY);
        EXPECT_STREQ(StringValueText(stack->arr->GetElement(0)), "ksl_Object_oPlayer_Other_10 (line 3)");
    }
    EXPECT_EQ(longMessage, "ERROR in\naction number 1\nof Other Event: User Defined 0\nfor object oPlayer:\n\n\nboom at 3");
    EXPECT_EQ(script, "ksl_Object_oPlayer_Other_10");
    EXPECT_EQ(g_EventDepth, 0);
    EXPECT_EQ(g_StackTraceHead, nullptr);
    EXPECT_EQ(g_ActiveArrayOwner, 0);
}

TEST_F(GameLinkTest, CallByIndexNamesTheBuiltinInArgumentErrors)
{
    RValue text = MakeUndefined();
    SetStringValue(&text, "abc");
    RValue* args[1] = {&text};
    RValue result = MakeUndefined();
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] {
                  CallBuiltinByIndex(g_GlobalObject, g_GlobalObject, &result, 1, testgame::FN_test_double.id, args);
              }),
              "test_double argument 1 incorrect type (string) expecting a Number (QPGR)");
    RValue four = MakeReal(4);
    args[0] = &four;
    CallBuiltinByIndex(g_GlobalObject, g_GlobalObject, &result, 1, testgame::FN_test_double.id, args);
    EXPECT_EQ(result.real, 8.0);
    FreeValue(&text);
}

TEST_F(GameLinkTest, RoomCreationCodeRunsThroughItsCodeObject)
{
    int32_t slot = AddCodeObject(testgame::CodeIndexOf("ksl_Room_rmTest_Create"), 0);
    CCode* code = GetCodeObject(slot);
    ASSERT_NE(code, nullptr);
    RValue scratch = MakeUndefined();
    ExecuteCode(g_GlobalObject, g_GlobalObject, code, &scratch, 1);
    EXPECT_EQ(testgame::seen.roomCreationRuns, 1);
    RValue total = MakeUndefined();
    EXPECT_TRUE(Variable_ReadGlobal(testgame::VAR_score_total.id, ARRAY_INDEX_NONE, &total));
    EXPECT_EQ(total.real, 5.0);
}

} // namespace
