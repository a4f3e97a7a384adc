// Game data files written by the writer and read back by the loader; damaged files refused.
#include "Common/GameDataTestSupport.h"
#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Function.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_CommandLine.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Files/Script/Script_Main.h"
#include "Files/Support/Support_Ini.h"
#include "Platform/ByteRead.h"
#include "TestGame.h"
#include "TestSupport.h"
#include "tools/datafile/DataFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using datatest::Build;
using datatest::Bytes;
using datatest::FindChunk;
using datatest::Load;
using datatest::PutU32;

class GameDataTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_savedLookups = g_FunctionLookups;
        testgame::InitCompiledCodeLink(&m_link);
        InstallCompiledCodeLink(&m_link);
    }

    void TearDown() override
    {
        datatest::FreeLoadedData();
        ResetCompiledCodeLink();
        g_FunctionLookups = m_savedLookups;
        RuntimeTest::TearDown();
    }

    // The test game: one script, a global script, both objects with their events.
    datafile::DataFileWriter TestGameWriter()
    {
        datafile::DataFileWriter w(testgame::CompiledScriptTable, testgame::CompiledScriptCount);
        datafile::HeaderSpec& h = w.Header();
        h.gameName = "Shooter";
        h.configName = "Release";
        h.displayName = "Shoot Them";
        h.gameId = 77;
        h.lastInstanceId = 100123;
        h.windowWidth = 640;
        h.windowHeight = 480;
        h.optionFlags = 0x8000 | 0x400 | 0x1;
        h.roomOrder = {2, 0, 1};
        h.gameSpeed = 30.0f;
        h.steamAppId = 480;
        h.debuggerPort = 6502;
        w.Options().pairs = {{"@@SleepMargin", "2"}, {"A", "1"}, {"@@DrawColour", "0xFF00"}, {"VersionMajor", "3"}};
        w.AddScript({"ksl_Script_add_points", ""});
        w.AddGlobalScript("ksl_GlobalScript_1");
        w.AddObject({"oPlayer", -1, true, false, 0, false, -1, -1,
                     {{0, 0, "ksl_Object_oPlayer_Create_0"}, {3, 0, "ksl_Object_oPlayer_Step_0"}, {7, 10, "ksl_Object_oPlayer_Other_10"}}});
        w.AddObject({"oBullet", -1, true, false, 0, false, 0, -1, {{0, 0, "ksl_Object_oBullet_Create_0"}}});
        return w;
    }

    static const char* EventFunction(int32_t object, int32_t type, int32_t subtype)
    {
        CObjectDef* o = Object_Get(object);
        ObjectEvent* e = o ? o->FindEvent(type, subtype) : nullptr;
        return e && e->m_code && e->m_code->m_compiledEntry ? e->m_code->m_compiledEntry->name : "";
    }

    CompiledCodeLink m_link {};
    FunctionLookups m_savedLookups {};
};

TEST_F(GameDataTest, WrittenFileReadsBackHeaderFields)
{
    ASSERT_TRUE(Load(Build(TestGameWriter())));
    const GameHeader& h = g_GameHeader;
    EXPECT_TRUE(h.read);
    EXPECT_EQ(h.version, 14);
    EXPECT_EQ(h.gameName, "Shooter");
    EXPECT_EQ(h.configName, "Release");
    EXPECT_EQ(h.displayName, "Shoot Them");   // read in header mode 2
    EXPECT_EQ(h.gameId, 77);
    EXPECT_EQ(LastInstanceId, 100123);
    EXPECT_EQ(h.windowWidth, 640);
    EXPECT_EQ(h.windowHeight, 480);
    EXPECT_EQ(h.optionFlags, 0x8401u);
    EXPECT_EQ(h.headerMode, 2);
    EXPECT_TRUE(h.objectRuntime);
    EXPECT_EQ(h.roomOrder, (std::vector<int32_t> {2, 0, 1}));
    EXPECT_FLOAT_EQ(h.gameSpeed, 30.0f);
    EXPECT_EQ(h.steamAppId, 480);
    EXPECT_EQ(h.debuggerPort, 6502);
    EXPECT_TRUE(LayerSystemOn);
}

TEST_F(GameDataTest, ScriptsObjectsAndGlobalListBindByName)
{
    ASSERT_TRUE(Load(Build(TestGameWriter())));
    ASSERT_EQ(Script_Count(), 1);
    EXPECT_STREQ(Script_GetName(0), "ksl_Script_add_points");
    EXPECT_EQ(Script_Get(0)->m_codeIndex, testgame::CodeIndexOf("ksl_Script_add_points"));
    // Bound at the end of the load: the function reference and the compiled id slot.
    EXPECT_EQ(testgame::FN_add_points.id, 100000);
    EXPECT_EQ(testgame::FN_missing.id, -1);

    ASSERT_EQ(g_GameData.globalScriptCount, 1);
    EXPECT_EQ(g_GameData.globalScripts[0], testgame::CodeIndexOf("ksl_GlobalScript_1"));

    EXPECT_EQ(Object_Find("oPlayer"), 0);
    EXPECT_EQ(Object_Find("oBullet"), 1);
    EXPECT_STREQ(EventFunction(0, 0, 0), "ksl_Object_oPlayer_Create_0");
    EXPECT_STREQ(EventFunction(0, 3, 0), "ksl_Object_oPlayer_Step_0");
    EXPECT_STREQ(EventFunction(0, 7, 10), "ksl_Object_oPlayer_Other_10");
    EXPECT_STREQ(EventFunction(1, 0, 0), "ksl_Object_oBullet_Create_0");
    // oBullet's parent is oPlayer: it inherits the step event, keeps its own create event.
    EXPECT_STREQ(EventFunction(1, 3, 0), "ksl_Object_oPlayer_Step_0");
    // The internal object follows the loaded ones.
    EXPECT_EQ(g_InternalObjectIndex, 2);
}

TEST_F(GameDataTest, OptionPairsKeepConstantsAndSetRunnerSettings)
{
    ASSERT_TRUE(Load(Build(TestGameWriter())));
    ASSERT_EQ(g_Options.pairCount, 2);
    EXPECT_STREQ(g_Options.pairNames[0], "A");
    EXPECT_STREQ(g_Options.pairValues[0], "1");
    EXPECT_STREQ(g_Options.pairNames[1], "VersionMajor");
    EXPECT_EQ(g_CommandLine.sleepMargin, 2);
    EXPECT_EQ(g_OptionSettings.drawColour, 0xFF00u);
    EXPECT_EQ(g_OptionSettings.defaultDrawColour, 0xFF00u);
    EXPECT_EQ(g_OptionSettings.versionMajor, 3);
    EXPECT_TRUE(g_Options.showCursor);
    EXPECT_EQ(g_Options.numberA, 100);
    EXPECT_EQ(g_Options.windowColour, 0xFFFFFFu);
}

TEST_F(GameDataTest, OptionFlagsOfTheNewLayout)
{
    datafile::DataFileWriter w = TestGameWriter();
    w.Options().flags = (1ull << 2) | (1ull << 21) | (1ull << 22) | (1ull << 28);
    ASSERT_TRUE(Load(Build(w)));
    EXPECT_TRUE(g_Options.audioGroups);
    EXPECT_TRUE(g_Options.everyErrorFatal);
    EXPECT_TRUE(g_EveryErrorIsFatal);
    EXPECT_TRUE(g_Options.unsetVariableValue);
    EXPECT_TRUE(g_Options.fileSandboxOff);
    EXPECT_FALSE(g_Options.showCursor);
    EXPECT_FALSE(g_Options.sixSwitches[0]);
}

TEST_F(GameDataTest, OptionsOfAnotherLayoutNumberAreIgnored)
{
    Bytes file = Build(TestGameWriter());
    PutU32(file, FindChunk(file, "OPTN") + 8 + 4, 3);
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(g_Options.pairCount, 0);
    EXPECT_EQ(g_GameHeader.gameName, "Shooter");
}

// Room order position, Steam id, debugger port and game speed by header version.
TEST_F(GameDataTest, HeaderLayoutFollowsTheVersion)
{
    struct Case {
        uint8_t version;
        int32_t major;
        uint32_t roomOrderAt;
        int32_t steamId;
        int32_t port;
        float speed;
    };
    const Case cases[] = {
        {7, 1, 44, 0, 0, 0.0f},     {9, 1, 100, 0, 0, 0.0f},    {10, 1, 104, 0, 0, 0.0f},
        {11, 1, 112, 0, 0, 0.0f},   {12, 1, 120, 0, 0, 0.0f},   {13, 2, 124, 480, 0, 0.0f},
        {14, 1, 128, 480, 6502, 0.0f}, {14, 2, 128, 480, 6502, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version) << " major " << c.major);
        ResetHeader();
        datafile::DataFileWriter w = TestGameWriter();
        w.Header().version = c.version;
        w.Header().majorVersion = c.major;
        w.Header().roomOrder = {5, 4};
        if (c.version < 8) w.Header().roomOrder = {5};
        Bytes file = Build(w);
        EXPECT_EQ(HeaderRoomOrderOffset(c.version), c.roomOrderAt);
        ASSERT_TRUE(Load(file));
        EXPECT_EQ(g_GameHeader.roomOrder.front(), 5);
        EXPECT_EQ(g_GameHeader.steamAppId, c.steamId);
        EXPECT_EQ(g_GameHeader.debuggerPort, c.port);
        EXPECT_FLOAT_EQ(g_GameHeader.gameSpeed, c.speed);
        // Below version 8 the window fields do not exist.
        EXPECT_EQ(g_GameHeader.windowWidth, c.version >= 8 ? 640 : 1024);
        EXPECT_EQ(g_GameHeader.gameName, "Shooter");
    }
}

TEST_F(GameDataTest, HeaderModeFromOptionFlags)
{
    EXPECT_EQ(HeaderModeFromFlags(0x600, 0), 4);
    EXPECT_EQ(HeaderModeFromFlags(0x200, 0), 1);
    EXPECT_EQ(HeaderModeFromFlags(0x400, 0), 2);
    EXPECT_EQ(HeaderModeFromFlags(0x800, 0), 3);
    EXPECT_EQ(HeaderModeFromFlags(0xA00, 0), 1);
    EXPECT_EQ(HeaderModeFromFlags(0x1000, 3), 3);
}

TEST_F(GameDataTest, InAWindowClearsTheFullscreenBits)
{
    g_CommandLine.inAWindow = true;
    datafile::DataFileWriter w = TestGameWriter();
    w.Header().optionFlags = 0x81;
    w.Options().flags |= 1;
    const bool ok = Load(Build(w));
    g_CommandLine.inAWindow = false;
    ASSERT_TRUE(ok);
    EXPECT_EQ(g_GameHeader.optionFlags, 0x80u);
    EXPECT_FALSE(g_Options.startFullscreen);
}

TEST_F(GameDataTest, OlderHeaderTagSetsFormatSevenHundred)
{
    Bytes file = Build(TestGameWriter());
    memcpy(file.data() + 8, "GEN7", 4);
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(g_HeaderScan.formatNumber, DATA_FORMAT_OLD);
    EXPECT_EQ(g_GameHeader.gameName, "Shooter");
}

TEST_F(GameDataTest, PreScanReadsHeaderAndStringTable)
{
    const Bytes file = Build(TestGameWriter());
    ASSERT_TRUE(GetHeaderInformation(file.data(), file.size()));
    EXPECT_EQ(g_GameHeader.windowWidth, 640);
    EXPECT_EQ(g_GameHeader.gameName, "Shooter");
    EXPECT_FALSE(g_HeaderScan.newLayout);
    EXPECT_FALSE(g_HeaderScan.codeChunkPresent);
    ASSERT_GT(g_HeaderScan.stringCount, 0u);
    // Every entry: u32 length, then the text; name fields point at the text itself.
    bool sawGameName = false;
    for (uint32_t i = 0; i < g_HeaderScan.stringCount; ++i) {
        const uint32_t at = ReadU32(g_HeaderScan.stringOffsets + 4 * i);
        const char* text = reinterpret_cast<const char*>(file.data() + at + 4);
        EXPECT_EQ(strlen(text), ReadU32(file.data() + at));
        sawGameName |= strcmp(text, "Shooter") == 0;
    }
    EXPECT_TRUE(sawGameName);
    const uint32_t nameField = ReadU32(file.data() + FindChunk(file, "GEN8") + 8 + 40);
    EXPECT_STREQ(reinterpret_cast<const char*>(file.data() + nameField), "Shooter");
}

TEST_F(GameDataTest, WriterRefusesUnknownFunctionNames)
{
    datafile::DataFileWriter w = TestGameWriter();
    w.AddObject({"oGhost", -1, true, false, 0, false, -1, -1, {{0, 0, "ksl_Object_oGhost_Create_0"}}});
    Bytes file;
    std::string error;
    EXPECT_FALSE(w.Build(&file, &error));
    EXPECT_NE(error.find("ksl_Object_oGhost_Create_0"), std::string::npos);
}

// A damaged file is refused with a message naming the damage, and nothing crashes.
TEST_F(GameDataTest, DamagedFilesAreRefused)
{
    const Bytes good = Build(TestGameWriter());
    const uint32_t objt = FindChunk(good, "OBJT");
    const uint32_t scpt = FindChunk(good, "SCPT");
    const uint32_t glob = FindChunk(good, "GLOB");
    const uint32_t optn = FindChunk(good, "OPTN");
    const uint32_t gen8 = FindChunk(good, "GEN8");
    const uint32_t strg = FindChunk(good, "STRG");
    const uint32_t far = static_cast<uint32_t>(good.size()) + 100;
    ASSERT_TRUE(objt && scpt && glob && optn && gen8 && strg);

    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"truncated", [](Bytes& f) { f.resize(f.size() / 2); }, "FORM length"},
        {"too short for a header", [](Bytes& f) { f.resize(5); }, "too short for a FORM header"},
        {"not a FORM", [](Bytes& f) { memcpy(f.data(), "FROM", 4); }, "no FORM header"},
        {"FORM length too large", [](Bytes& f) { PutU32(f, 4, ReadU32(f.data() + 4) + 4); }, "does not match the file size"},
        {"FORM length too small", [](Bytes& f) { PutU32(f, 4, 4); }, "does not match the file size"},
        {"chunk length past the end", [&](Bytes& f) { PutU32(f, strg + 4, 0x7FFFFFF0); }, "runs past the end of the file"},
        {"cut chunk header", [](Bytes& f) { f.resize(f.size() + 4, 0); PutU32(f, 4, static_cast<uint32_t>(f.size() - 8)); }, "cut off"},
        {"object record offset", [&](Bytes& f) { PutU32(f, objt + 12, far); }, "object record at"},
        {"object count", [&](Bytes& f) { PutU32(f, objt + 8, 0x10000000); }, "lists 268435456 entries"},
        {"event list offset", [&](Bytes& f) {
             const uint32_t record = ReadU32(f.data() + objt + 12);
             PutU32(f, record + 84, far);
         }, "event list offset"},
        {"event table count", [&](Bytes& f) {
             const uint32_t record = ReadU32(f.data() + objt + 12);
             PutU32(f, record + 80, 0x40000000);
         }, "event table at"},
        {"object name offset", [&](Bytes& f) {
             const uint32_t record = ReadU32(f.data() + objt + 12);
             PutU32(f, record, far);
         }, "object name offset"},
        {"parent cycle", [&](Bytes& f) {
             const uint32_t record = ReadU32(f.data() + objt + 12);
             PutU32(f, record + 24, 1);   // oPlayer's parent is oBullet, whose parent is oPlayer
         }, "object parents form a cycle"},
        {"script record offset", [&](Bytes& f) { PutU32(f, scpt + 12, far); }, "script record offset"},
        {"script name offset", [&](Bytes& f) {
             const uint32_t record = ReadU32(f.data() + scpt + 12);
             PutU32(f, record, far);
         }, "script name offset"},
        {"global list count", [&](Bytes& f) { PutU32(f, glob + 8, 1000); }, "lists 1000 entries"},
        {"game name offset", [&](Bytes& f) { PutU32(f, gen8 + 8 + 40, far); }, "game name offset"},
        {"room order count", [&](Bytes& f) { PutU32(f, gen8 + 8 + 128, 0x7FFFFFFF); }, "room order"},
        {"header too short", [&](Bytes& f) { memset(f.data() + gen8 + 8 + 1, 200, 1); f[gen8 + 8 + 1] = 14; PutU32(f, gen8 + 4, 60); }, "chunk"},
        {"option pair count", [&](Bytes& f) { PutU32(f, optn + 8 + 60, 5000); }, "options pair count"},
        {"option pair text", [&](Bytes& f) { PutU32(f, optn + 8 + 64, far); }, "options pair 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        c.damage(file);
        std::string text;
        EXPECT_FALSE(Load(file, &text));
        EXPECT_NE(text.find("Damaged game data file: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
}

TEST_F(GameDataTest, UnknownChunkIsReportedAndSkipped)
{
    Bytes file = Build(TestGameWriter());
    const uint8_t extra[] = {'Z', 'Z', 'Z', 'Z', 4, 0, 0, 0, 1, 2, 3, 4, 'Q', 'Q', 'Q', 'Q', 0, 0, 0, 0};
    file.insert(file.end(), std::begin(extra), std::end(extra));
    PutU32(file, 4, static_cast<uint32_t>(file.size() - 8));
    std::string text;
    EXPECT_FALSE(Load(file, &text));
    EXPECT_NE(text.find("unknown Chunk ZZZZ:1515870810\n"), std::string::npos) << text;
    // An empty chunk of an unknown tag is passed over without a word.
    EXPECT_EQ(text.find("QQQQ"), std::string::npos) << text;
    // Everything else was still read.
    EXPECT_EQ(Object_Find("oBullet"), 1);
    EXPECT_EQ(g_GameHeader.gameName, "Shooter");
}

TEST_F(GameDataTest, EmptyUnknownChunkLeavesTheLoadGood)
{
    Bytes file = Build(TestGameWriter());
    const uint8_t extra[] = {'Q', 'Q', 'Q', 'Q', 0, 0, 0, 0};
    file.insert(file.end(), std::begin(extra), std::end(extra));
    PutU32(file, 4, static_cast<uint32_t>(file.size() - 8));
    EXPECT_TRUE(Load(file));
}

TEST_F(GameDataTest, FileOnDiskLoadsAndMissingFileFails)
{
    const std::string path = testing::TempDir() + "game_data_test.unx";
    datafile::DataFileWriter w = TestGameWriter();
    std::string error;
    ASSERT_TRUE(w.WriteFile(path.c_str(), &error)) << error;
    ASSERT_TRUE(GameData_LoadFile(path.c_str()));
    EXPECT_EQ(g_GameData.loadedSize, static_cast<int64_t>(g_GameData.size) + 128);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(LoadGameData());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_GameHeader.gameName, "Shooter");
    remove(path.c_str());

    testing::internal::CaptureStdout();
    EXPECT_FALSE(GameData_LoadFile(path.c_str()));
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_NE(text.find("FAILED to load File " + path), std::string::npos);
    EXPECT_EQ(g_GameData.image, nullptr);
}

TEST_F(GameDataTest, DamagedFileEndsStartUpWithStatusOne)
{
    Bytes file = Build(TestGameWriter());
    PutU32(file, 4, 12);
    GameData_LoadMemory(file.data(), file.size());
    EXPECT_EXIT(LoadGameDataOrExit(), testing::ExitedWithCode(1), "");
}

class IniOptionsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        g_OptionSettings = OptionSettings {};
        g_CommandLine.debug = false;
        g_CommandLine.debugFlags = 0;
        g_CommandLine.scriptTrace = false;
    }
};

TEST_F(IniOptionsTest, BooleansReadTrueFalseOrTheirIntegerValue)
{
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"True", true}, {"False", false}, {"2", true}, {"0", false}, {"yes", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        g_OptionSettings.orientPortraitFlipped = !c.expected;
        CIniFile ini;
        ini.LoadFromText(std::string("[Linux]\nOrientPortraitFlipped=") + c.text + "\n");
        ReadLinuxIniOptions(ini);
        EXPECT_EQ(g_OptionSettings.orientPortraitFlipped, c.expected);
    }
}

TEST_F(IniOptionsTest, OnlyTheLinuxSectionCountsAndMissingKeysKeepValues)
{
    CIniFile ini;
    ini.LoadFromText("; comment\n[Windows]\nDisplayName=Wrong\nTrace=1\n[Linux]\nDisplayName = My Game \nDebug=1\n");
    testing::internal::CaptureStdout();
    ReadLinuxIniOptions(ini);
    const std::string text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_OptionSettings.displayName, "My Game");
    EXPECT_NE(text.find("INI DisplayName=My Game\n"), std::string::npos);
    EXPECT_TRUE(g_CommandLine.debug);
    EXPECT_EQ(g_CommandLine.debugFlags, kDebugFlagDebugger);
    EXPECT_FALSE(g_CommandLine.scriptTrace);
    EXPECT_TRUE(g_OptionSettings.orientLandscape);
}

TEST_F(IniOptionsTest, DebugZeroClearsOnlyTheDebugFlag)
{
    g_CommandLine.debug = true;
    g_CommandLine.debugFlags = kDebugFlagDebugger;
    CIniFile ini;
    ini.LoadFromText("[Linux]\nDebug=0\nTrace=1\n");
    ReadLinuxIniOptions(ini);
    EXPECT_FALSE(g_CommandLine.debug);
    EXPECT_EQ(g_CommandLine.debugFlags, kDebugFlagDebugger);
    EXPECT_TRUE(g_CommandLine.scriptTrace);
}

} // namespace
