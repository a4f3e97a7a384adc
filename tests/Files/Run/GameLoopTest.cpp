// The game's life through the frame loop: the first room's creation order, room switching with
// a persistent instance, game end and restart, and the frame pacing arithmetic.
#include "Common/GameDataTestSupport.h"
#include "Files/Code/Code_Function.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Table.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Room.h"
#include "Files/Run/Run_Startup.h"
#include "Files/Support/Linux/Support_FileM.h"
#include "TestGame.h"
#include "TestSupport.h"
#include "tools/fixturegame/FixtureGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

class GameLoopTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_savedLookups = g_FunctionLookups;
        testgame::seen = testgame::Observations {};
        testgame::InitCompiledCodeLink(&m_link);
        InstallCompiledCodeLink(&m_link);
        g_FrameTiming.pacingEnabled = false;
    }

    void TearDown() override
    {
        EndGameCleanup();
        g_FrameTiming.running = false;
        NewRoomCode = ROOM_CODE_NONE;
        FreeCarriedInstances();
        GC_CollectAll();
        FreeEventObjectLists();
        datatest::FreeLoadedData();
        ResetCompiledCodeLink();
        g_FunctionLookups = m_savedLookups;
        g_FrameTiming.pacingEnabled = true;
        RuntimeTest::TearDown();
    }

    // Loads the fixture game and prepares it: the first room is entered.
    void Start(const char* endScript = nullptr)
    {
        datafile::DataFileWriter w(testgame::CompiledScriptTable, testgame::CompiledScriptCount);
        fixturegame::Describe(w, "");
        if (endScript) w.AddEndScript(endScript);
        const datatest::Bytes file = datatest::Build(w);
        ASSERT_FALSE(file.empty());
        GameData_LoadMemory(file.data(), file.size());
        testing::internal::CaptureStdout();
        const bool prepared = PrepareGame();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(prepared);
        ASSERT_TRUE(g_FrameTiming.running);
    }

    // The log entries since the last call.
    Log Take()
    {
        Log out = testgame::seen.log;
        testgame::seen.log.clear();
        return out;
    }

    CompiledCodeLink m_link {};
    FunctionLookups m_savedLookups {};
};

TEST_F(GameLoopTest, FirstRoomRunsItsCreationEventsInOrder)
{
    Start();
    EXPECT_EQ(Take(), (Log {"precreate 100001", "instance precreation code 100001", "create 100001",
                            "instance creation code 100001", "keeper create 100002", "game start 100001",
                            "room creation code", "room start 100001", "keeper room start 100002"}));
    EXPECT_EQ(CurrentRoomIndex, 0);
    ASSERT_NE(CurrentRoom, nullptr);
    EXPECT_EQ(CurrentRoom->m_instanceCount, 2);
}

TEST_F(GameLoopTest, RoomSwitchCarriesThePersistentInstanceWithoutCreatingItAgain)
{
    Start();
    Take();
    CInstance* keeper = FindInstanceById(100002);
    ASSERT_NE(keeper, nullptr);
    keeper->m_x = 321;

    testgame::seen.gotoRoomOnStep = 1;
    RunFrame();
    EXPECT_EQ(Take(), (Log {"step 100001", "room end 100001", "precreate 100010", "create 100010", "room start 100010",
                            "keeper room start 100002"}));
    EXPECT_EQ(CurrentRoomIndex, 1);
    EXPECT_EQ(FindInstanceById(100001), nullptr);   // rmStart is not persistent
    CInstance* carried = FindInstanceById(100002);
    ASSERT_NE(carried, nullptr);
    EXPECT_FLOAT_EQ(carried->m_x, 321);
    EXPECT_TRUE(CurrentRoom->IsOnList(CurrentRoom->m_active, carried));

    // Back in rmStart: the template places a keeper of the same id, which takes the carried state.
    testgame::seen.gotoRoomOnStep = 0;
    RunFrame();
    Log log = Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "keeper create 100002"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "create 100001"), 1);
    CInstance* back = FindInstanceById(100002);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back->m_x, 321);
    EXPECT_EQ(CurrentRoom->m_instanceCount, 2);
}

TEST_F(GameLoopTest, PersistentRoomKeepsItsInstancesAndRunsOnlyRoomStart)
{
    Start();
    Room_Get(1)->m_persistent = true;
    testgame::seen.gotoRoomOnStep = 1;
    RunFrame();
    CInstance* tracer = FindInstanceById(100010);
    ASSERT_NE(tracer, nullptr);
    tracer->m_y = 77;
    testgame::seen.gotoRoomOnStep = 0;
    RunFrame();
    EXPECT_EQ(FindInstanceById(100010), nullptr);   // out of the id map while the room is left
    Take();
    testgame::seen.gotoRoomOnStep = 1;
    RunFrame();
    EXPECT_EQ(Take(), (Log {"step 100001", "room end 100001", "room start 100010", "keeper room start 100002"}));
    EXPECT_EQ(FindInstanceById(100010), tracer);
    EXPECT_FLOAT_EQ(tracer->m_y, 77);
}

TEST_F(GameLoopTest, RoomChangeStopsTheStepAndHappensAtTheEndOfTheFrame)
{
    Start();
    Take();
    const int64_t frames = g_FrameTiming.frameCounter;
    const int32_t steps = g_FrameTiming.stepCounter;
    testgame::seen.gotoRoomOnStep = 1;
    RunFrame();
    EXPECT_EQ(g_FrameTiming.stepCounter, steps);   // the draw and scroll sections did not run
    EXPECT_EQ(g_FrameTiming.frameCounter, frames + 1);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_NONE);
    EXPECT_EQ(CurrentRoomIndex, 1);
    RunFrame();
    EXPECT_EQ(g_FrameTiming.stepCounter, steps + 1);
}

TEST_F(GameLoopTest, GameEndStopsTheLoopAndEndsTheRoom)
{
    Start();
    Take();
    testgame::seen.endAfterSteps = 1;
    RunFrame();
    EXPECT_FALSE(g_FrameTiming.running);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_END_GAME);
    EndGameCleanup();
    EXPECT_EQ(Take(), (Log {"step 100001", "room end 100001"}));
    EXPECT_EQ(CurrentRoom, nullptr);
}

TEST_F(GameLoopTest, GameEndScriptsRunOnce)
{
    Start("ksl_GlobalScript_2");
    EXPECT_EQ(testgame::seen.globalScriptsRun, 0);
    GameEnd();
    EXPECT_EQ(testgame::seen.globalScriptsRun, 1);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_END_GAME);
    NewRoomCode = ROOM_CODE_NONE;
    GameEnd();   // a second game_end only asks for the end again
    EXPECT_EQ(testgame::seen.globalScriptsRun, 1);
    EXPECT_EQ(NewRoomCode, ROOM_CODE_END_GAME);
}

TEST_F(GameLoopTest, RoomRequestsOutsideTheOrderStopTheGame)
{
    Start();
    g_SuppressErrors = true;
    struct Case {
        void (*request)();
        int32_t expected;
    } cases[] = {{&RoomGotoPrevious, ROOM_CODE_ABORT_GAME},   // rmStart is the first room
                 {[] { RoomGoto(7); }, ROOM_CODE_ABORT_GAME},
                 {&RoomGotoNext, 1},
                 {&RoomRestart, 0}};
    for (const Case& c : cases) {
        NewRoomCode = ROOM_CODE_NONE;
        c.request();
        EXPECT_EQ(NewRoomCode, c.expected);
    }
    NewRoomCode = ROOM_CODE_NONE;
    g_SuppressErrors = false;
    g_SuppressedErrorRaised = false;
}

TEST_F(GameLoopTest, RestartEntersTheFirstRoomAfresh)
{
    Start();
    testgame::seen.gotoRoomOnStep = 1;
    RunFrame();
    Take();
    GameRestart();
    RunFrame();   // the pending restart stops the step at its first check
    Log log = Take();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "room end 100010");
    EXPECT_EQ(std::count(log.begin(), log.end(), "step 100010"), 0);
    EXPECT_EQ(CurrentRoomIndex, 0);
    EXPECT_TRUE(g_FrameTiming.running);
    EXPECT_EQ(std::count(log.begin(), log.end(), "game start 100001"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "keeper create 100002"), 1);
}

TEST_F(GameLoopTest, DestroyedInstancesAreSkippedAndDeletedBeforeDrawing)
{
    Start();
    Take();
    CInstance* tracer = FindInstanceById(100001);
    ASSERT_NE(tracer, nullptr);
    tracer->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    ++MarkedForRemovalCount;
    RunFrame();
    EXPECT_TRUE(Take().empty());   // no step for the destroyed tracer
    EXPECT_EQ(FindInstanceById(100001), nullptr);
    EXPECT_EQ(CurrentRoom->m_instanceCount, 1);
}

TEST(FramePacingTest, SleepIsTheRestOfTheFrameBudget)
{
    const bool savedLayers = LayerSystemOn;
    const double savedRate = GameClock.m_fixedRate;
    struct Case {
        bool layers;
        double clockRate;
        int32_t rate;
        int64_t elapsed;
        int64_t sleep;
    } cases[] = {
        {false, 0, 60, 0, 16666},      {false, 0, 60, 20000, 0},   {false, 0, 1, 0, 1000000},
        {false, 0, 30, 10000, 23333},  {true, 0, 60, 0, 0},        {true, 60, 60, 6666, 10000},
    };
    for (const Case& c : cases) {
        LayerSystemOn = c.layers;
        GameClock.m_fixedRate = c.clockRate;
        EXPECT_NEAR(FrameSleepFor(c.rate, c.elapsed), c.sleep, 1) << c.rate << " " << c.elapsed;
    }
    LayerSystemOn = savedLayers;
    GameClock.m_fixedRate = savedRate;
}

TEST(FramePacingTest, RoomSpeedBelowOneIsStoredBackAsOne)
{
    const bool savedLayers = LayerSystemOn;
    LayerSystemOn = false;
    CRoom room;
    room.m_speed = 0;
    Room_SetCurrent(&room);
    EXPECT_EQ(FrameTargetRate(), 1);
    EXPECT_EQ(room.m_speed, 1);
    Room_SetCurrent(nullptr);
    EXPECT_EQ(FrameTargetRate(), 60);
    LayerSystemOn = savedLayers;
}

TEST(FramePacingTest, FpsChangesOnlyAtASecondBoundary)
{
    ResetFrameCounters();
    g_FrameTiming.secondStart = 5000000;
    for (int i = 0; i < 10; ++i) CountFrameSecond(5000000 + i * 1000);
    EXPECT_EQ(g_FrameTiming.fps, 0);
    CountFrameSecond(6000001);
    EXPECT_EQ(g_FrameTiming.fps, 10);
    EXPECT_EQ(g_FrameTiming.framesThisSecond, 1);
    ResetFrameCounters();
}

} // namespace
