// Command line: joining the arguments, tokens and quoting, every option kind, the bounds and the restart line.
#include "Files/Run/Run_CommandLine.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_GC.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string s_console;
int s_physicsHandlerInstalls = 0;

void CollectConsole(const char* text) { s_console += text; }
void CountPhysicsHandler() { ++s_physicsHandlerInstalls; }

std::vector<std::string> Parameters()
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < GetParameterCount(); ++i) out.emplace_back(GetParameterString(i));
    return out;
}

std::string Text(const char* text) { return text ? text : "<null>"; }

// The switches the parser sets in other modules are saved and put back around each test,
// and the parsed state starts from its defaults.
class CommandLineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        m_codeExecution = g_CodeExecutionEnabled;
        m_errorsShown = g_ErrorsShown;
        m_errorsHeadless = g_ErrorsHeadless;
        m_gcHeadless = g_GC.headless;
        m_gcEnabled = g_GC.enabled;
        m_trace = g_TraceConsole;
        FreeCommandLineState();
        g_CommandLine = RunnerCommandLine{};
        s_console.clear();
        s_physicsHandlerInstalls = 0;
        g_InstallPhysicsAssertHandler = CountPhysicsHandler;
        SetConsoleDebuggerSink(CollectConsole);
    }

    void TearDown() override
    {
        SetConsoleDebuggerSink(nullptr);
        g_InstallPhysicsAssertHandler = nullptr;
        FreeCommandLineState();
        g_CommandLine = RunnerCommandLine{};
        g_CodeExecutionEnabled = m_codeExecution;
        g_ErrorsShown = m_errorsShown;
        g_ErrorsHeadless = m_errorsHeadless;
        g_GC.headless = m_gcHeadless;
        g_GC.enabled = m_gcEnabled;
        g_TraceConsole = m_trace;
    }

    bool m_codeExecution = true, m_errorsShown = true, m_errorsHeadless = false, m_gcHeadless = false,
         m_gcEnabled = true;
    tagIConsole* m_trace = nullptr;
};

TEST_F(CommandLineTest, TokensSplitAtSeparatorsAndQuotesGroup)
{
    struct Case { const char* text; std::vector<std::string> tokens; };
    const Case cases[] = {
        {"a \"b c\" d", {"a", "b c", "d"}},
        {"a\"b c\"d", {"ab cd"}},                    // quotes open and close inside a token
        {"  \t-x\x01y\x7f", {"-x", "y\x7f"}},        // control bytes separate, DEL does not
        {"\"a\"\"b\"", {"a\"b"}},                    // two quotes inside quotes are one
        {"\"\"\"\"", {"\""}},
        {"\"\" x", {"", "x"}},                       // an empty quoted token is still a token
        {"caf\xC3\xA9 x", {"caf", "x"}},             // bytes 128 and up separate when bare
        {"\"caf\xC3\xA9 x\"", {"caf\xC3\xA9 x"}},
        {"\"open to the end", {"open to the end"}},
        {"   ", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ParseCommandLine(c.text));
        EXPECT_EQ(Parameters(), c.tokens) << c.text;
    }
    EXPECT_TRUE(ParseCommandLine(nullptr));
    EXPECT_EQ(GetParameterCount(), 0);
}

TEST_F(CommandLineTest, GetNextTokenAnswersTheEndingSeparator)
{
    ParseCommandLine(nullptr);
    const char* text = " ab \"c d\"e";
    EXPECT_EQ(GetNextToken(0, text), 3);
    EXPECT_STREQ(GetCommandLineToken(), "ab");
    EXPECT_EQ(GetNextToken(3, text), 10);
    EXPECT_STREQ(GetCommandLineToken(), "c de");
    EXPECT_EQ(GetNextToken(10, text), 10);  // nothing left: no token, nothing appended
    EXPECT_STREQ(GetCommandLineToken(), "");
    EXPECT_EQ(GetNextToken(4, nullptr), 4);
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"ab", "c de"}));
}

// Each value option keeps the next token (quoted values without their quotes) and every
// token, option or value, goes to the parameter list.
TEST_F(CommandLineTest, ValueOptionsKeepTheirText)
{
    struct Case { const char* text; char* RunnerCommandLine::*field; const char* value; };
    const Case cases[] = {
        {"-game a.unx", &RunnerCommandLine::gameFile, "a.unx"},
        {"-game a.unx -game game.unx", &RunnerCommandLine::gameFile, "game.unx"},
        {"-exit \"my game.unx\"", &RunnerCommandLine::exitFile, "my game.unx"},
        {"-exit one -exit two", &RunnerCommandLine::exitFile, "two"},
        {"-exit", &RunnerCommandLine::exitFile, ""},
        {"-dir d", &RunnerCommandLine::dir, "d"},
        {"-qpdebugpath q", &RunnerCommandLine::debugPath, "q"},
        {"-output o", &RunnerCommandLine::output, "o"},
        {"-minidumpdir m", &RunnerCommandLine::miniDumpDir, "m"},
        {"-debugoutput t", &RunnerCommandLine::debugOutput, "t"},
        {"-record r", &RunnerCommandLine::inputFile, "r"},
        {"-playback p", &RunnerCommandLine::inputFile, "p"},
        {"-record a -playback b", &RunnerCommandLine::inputFile, "b"},
        {"-playback b -record a", &RunnerCommandLine::inputFile, "a"},
        {"-profiledump prof.txt 30", &RunnerCommandLine::profileDumpFile, "prof.txt"},
        {"-game -debug", &RunnerCommandLine::gameFile, "-debug"},  // a value is whatever comes next
    };
    for (const Case& c : cases) {
        FreeCommandLineState();
        g_CommandLine = RunnerCommandLine{};
        EXPECT_TRUE(ParseCommandLine(c.text));
        EXPECT_EQ(Text(g_CommandLine.*c.field), c.value) << c.text;
    }
    EXPECT_FALSE(g_CommandLine.debug);  // the "-debug" above was a value

    ParseCommandLine("-record a -playback b -profiledump f");
    EXPECT_TRUE(g_CommandLine.recordInput);
    EXPECT_TRUE(g_CommandLine.playbackInput);
    EXPECT_EQ(g_CommandLine.profileDumpInterval, 0);
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"-record", "a", "-playback", "b", "-profiledump", "f"}));

    struct Number { const char* text; int32_t RunnerCommandLine::*field; int32_t value; };
    const Number numbers[] = {
        {"-sleepmargin 12", &RunnerCommandLine::sleepMargin, 12},
        {"-sleepmargin -3", &RunnerCommandLine::sleepMargin, -3},
        {"-sleepmargin abc", &RunnerCommandLine::sleepMargin, 0},
        {"-sleepmargin 7ms", &RunnerCommandLine::sleepMargin, 7},
        {"-sleepmargin 99999999999", &RunnerCommandLine::sleepMargin, INT32_MAX},
        {"-sleepmargin", &RunnerCommandLine::sleepMargin, 0},
        {"-profiledump f 30", &RunnerCommandLine::profileDumpInterval, 30},
    };
    for (const Number& n : numbers) {
        g_CommandLine.sleepMargin = 55;
        ParseCommandLine(n.text);
        EXPECT_EQ(g_CommandLine.*n.field, n.value) << n.text;
    }
}

TEST_F(CommandLineTest, FlagsSetTheirSwitches)
{
    struct Case { const char* flag; bool RunnerCommandLine::*field; };
    const Case cases[] = {
        {"-trace", &RunnerCommandLine::scriptTrace},     {"-vmtrace", &RunnerCommandLine::vmTrace},
        {"-ext", &RunnerCommandLine::externalCallsOff},  {"-noerrors", &RunnerCommandLine::noErrors},
        {"-oldexec", &RunnerCommandLine::codeExecutionOff}, {"-noaudio", &RunnerCommandLine::audioOff},
        {"-inawindow", &RunnerCommandLine::inAWindow},   {"-minidump", &RunnerCommandLine::crashDump},
        {"-fullminidump", &RunnerCommandLine::crashDumpFull},
        {"-outputdebugstring", &RunnerCommandLine::outputDebugString},
        {"-steam", &RunnerCommandLine::steam},           {"-intel", &RunnerCommandLine::intelClears},
        {"-networkdebug", &RunnerCommandLine::networkDebug}, {"-headless", &RunnerCommandLine::headless},
    };
    for (const Case& c : cases) {
        g_CommandLine = RunnerCommandLine{};
        std::string text = std::string(c.flag) + " -game g.unx";
        ParseCommandLine(text.c_str());
        EXPECT_TRUE(g_CommandLine.*c.field) << c.flag;
        EXPECT_EQ(Text(g_CommandLine.gameFile), "g.unx") << c.flag;  // a flag takes no value
        FreeCommandLineState();
    }

    // The switches that live in other modules.
    g_CodeExecutionEnabled = true;
    g_ErrorsShown = true;
    g_ErrorsHeadless = false;
    g_GC.headless = false;
    g_GC.enabled = true;
    g_TraceConsole = &g_SilentConsole;
    ParseCommandLine("-game g.unx");
    EXPECT_TRUE(g_CodeExecutionEnabled);
    EXPECT_TRUE(g_ErrorsShown);
    EXPECT_EQ(g_TraceConsole, &g_SilentConsole);
    ParseCommandLine("-oldexec -noerrors -headless -debugoutput x");
    EXPECT_FALSE(g_CodeExecutionEnabled);
    EXPECT_FALSE(g_ErrorsShown);
    EXPECT_TRUE(g_ErrorsHeadless);
    EXPECT_TRUE(g_GC.headless);
    EXPECT_FALSE(g_GC.enabled);
    EXPECT_EQ(g_TraceConsole, &g_ProcessConsole);
}

// Options accepted without effect, wrong-case options and unknown tokens change nothing
// and take no value.
TEST_F(CommandLineTest, IgnoredTokensChangeNothing)
{
    const char* tokens[] = {"-software", "-vanillaGFX", "-multivb", "-novb", "-compresstextures",
                            "-manualvsync", "-nodirectinput", "-runTest", "-Debug", "-GAME", "game", "--game"};
    for (const char* token : tokens) {
        FreeCommandLineState();
        g_CommandLine = RunnerCommandLine{};
        std::string text = std::string(token) + " -exit e.unx";
        EXPECT_TRUE(ParseCommandLine(text.c_str()));
        EXPECT_EQ(Text(g_CommandLine.exitFile), "e.unx") << token;
        EXPECT_EQ(g_CommandLine.gameFile, nullptr) << token;
        EXPECT_FALSE(g_CommandLine.debug) << token;
        EXPECT_EQ(GetParameterCount(), 3) << token;
    }
}

TEST_F(CommandLineTest, DebugOnlyBeforeTheFirstGame)
{
    ParseCommandLine("-debug -game a.unx");
    EXPECT_TRUE(g_CommandLine.debug);
    EXPECT_EQ(g_CommandLine.debugFlags, kDebugFlagDebugger);
    EXPECT_EQ(s_physicsHandlerInstalls, 1);

    ParseCommandLine("-game a.unx -debug");
    EXPECT_FALSE(g_CommandLine.debug);
    EXPECT_EQ(g_CommandLine.debugFlags, 0);
    EXPECT_EQ(s_physicsHandlerInstalls, 1);

    ParseCommandLine("-debug -audiodebug");
    EXPECT_EQ(g_CommandLine.debugFlags, kDebugFlagDebugger | kDebugFlagAudioDebug);
    ParseCommandLine("-game a.unx -audiodebug");
    EXPECT_EQ(g_CommandLine.debugFlags, kDebugFlagAudioDebug);
}

// Every parse starts the per-pass switches afresh; the others keep an earlier pass's value.
TEST_F(CommandLineTest, APassResetsOnlyItsOwnSwitches)
{
    ParseCommandLine("-debug -ext -record r.rec -oldexec -noaudio -inawindow -steam -trace -sleepmargin 4 -exit x");
    ASSERT_FALSE(g_CodeExecutionEnabled);
    ParseCommandLine("-game \"x\"");
    EXPECT_FALSE(g_CommandLine.debug);
    EXPECT_FALSE(g_CommandLine.externalCallsOff);
    EXPECT_FALSE(g_CommandLine.recordInput);
    EXPECT_FALSE(g_CommandLine.codeExecutionOff);
    EXPECT_TRUE(g_CodeExecutionEnabled);
    EXPECT_FALSE(g_CommandLine.audioOff);
    EXPECT_FALSE(g_CommandLine.inAWindow);
    EXPECT_TRUE(g_CommandLine.steam);
    EXPECT_TRUE(g_CommandLine.scriptTrace);
    EXPECT_EQ(g_CommandLine.sleepMargin, 4);
    EXPECT_EQ(Text(g_CommandLine.inputFile), "r.rec");
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"-game", "x"}));

    char* exit = TakeExitFile();
    EXPECT_EQ(Text(exit), "x");
    EXPECT_EQ(g_CommandLine.exitFile, nullptr);
    MEM_FREE(exit);
}

TEST_F(CommandLineTest, ArgumentsAreJoinedAndTheOwnGameComesLast)
{
    struct Case { std::vector<const char*> args; const char* line; };
    const Case cases[] = {
        {{}, "-game game.unx"},
        {{"a", "b c", "d\te"}, "a \"b c\" \"d\te\" -game game.unx"},
        {{"say\"hi"}, "\"say\"\"hi\" -game game.unx"},
        {{"caf\xC3\xA9"}, "\"caf\xC3\xA9\" -game game.unx"},
        {{""}, " -game game.unx"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"runner"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        s_console.clear();
        char* line = JoinCommandLine(static_cast<int>(argv.size()), argv.data());
        ASSERT_NE(line, nullptr);
        EXPECT_STREQ(line, c.line);
        EXPECT_EQ(s_console, std::string("CommandLine: ") + c.line + "\n");
        MEM_FREE(line);
    }

    // Whatever the arguments hold, the parser reads each back as one token, and a user
    // -game is overridden.
    const char* argv[] = {"runner", "-game", "other.unx", "x\"y z", "\"", "tab\there", "\x01", "caf\xC3\xA9"};
    char* line = JoinCommandLine(8, argv);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(ParseCommandLine(line));
    EXPECT_EQ(Text(g_CommandLine.gameFile), "game.unx");
    EXPECT_EQ(Parameters(), (std::vector<std::string>{"-game", "other.unx", "x\"y z", "\"", "tab\there", "\x01",
                                                      "caf\xC3\xA9", "-game", "game.unx"}));
    MEM_FREE(line);
}

TEST_F(CommandLineTest, AnOverlongJoinedLineIsRefused)
{
    // argument, blank, "-game game.unx": 15 bytes besides the argument, 8,191 at most.
    std::string fits(kCommandLineSize - 1 - 15, 'x');
    std::string tooLong = fits + "x";
    const char* ok[] = {"runner", fits.c_str()};
    char* line = JoinCommandLine(2, ok);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(strlen(line), static_cast<size_t>(kCommandLineSize - 1));
    MEM_FREE(line);

    s_console.clear();
    const char* bad[] = {"runner", tooLong.c_str()};
    EXPECT_EQ(JoinCommandLine(2, bad), nullptr);
    EXPECT_EQ(s_console, "The command line is too long (at most 8191 bytes)\n");

    // Quoting counts: a quote inside takes two bytes.
    std::string quoted = std::string(kCommandLineSize - 1 - 15 - 3, 'y') + "\"";
    const char* q[] = {"runner", quoted.c_str()};
    EXPECT_EQ(JoinCommandLine(2, q), nullptr);

    // The parser refuses such a text too, after its resets.
    std::string longText = "-debug " + std::string(kCommandLineSize, 'z');
    g_CommandLine.audioOff = true;
    s_console.clear();
    EXPECT_FALSE(ParseCommandLine(longText.c_str()));
    EXPECT_FALSE(g_CommandLine.debug);
    EXPECT_FALSE(g_CommandLine.audioOff);
    EXPECT_EQ(GetParameterCount(), 0);
    EXPECT_EQ(s_console, "The command line is too long (at most 8191 bytes)\n");
}

// A token longer than its buffer is cut, tokens past the parameter list's room are not
// kept; both are reported once and the rest of the line still counts.
TEST_F(CommandLineTest, TokenAndParameterBounds)
{
    std::string longToken(kCommandTokenSize + 100, 'k');
    std::string text = "-exit " + longToken + " -game g.unx";
    EXPECT_FALSE(ParseCommandLine(text.c_str()));
    EXPECT_EQ(Text(g_CommandLine.exitFile), std::string(kCommandTokenSize - 1, 'k'));
    EXPECT_EQ(Text(g_CommandLine.gameFile), "g.unx");
    EXPECT_EQ(s_console, "A command-line token longer than 4095 bytes was cut short\n");

    std::string exact = "-exit " + std::string(kCommandTokenSize - 1, 'e');
    s_console.clear();
    EXPECT_TRUE(ParseCommandLine(exact.c_str()));
    EXPECT_EQ(strlen(g_CommandLine.exitFile), static_cast<size_t>(kCommandTokenSize - 1));
    EXPECT_EQ(s_console, "");

    std::string many;
    for (int i = 0; i < kMaxCommandParameters + 50; ++i) many += "t" + std::to_string(i) + " ";
    many += "-game last.unx -noaudio";
    EXPECT_FALSE(ParseCommandLine(many.c_str()));
    EXPECT_EQ(GetParameterCount(), kMaxCommandParameters);
    EXPECT_EQ(Text(GetParameterString(kMaxCommandParameters - 1)), "t99");
    EXPECT_EQ(GetParameterString(kMaxCommandParameters), nullptr);
    EXPECT_EQ(GetParameterString(-1), nullptr);
    EXPECT_EQ(Text(g_CommandLine.gameFile), "last.unx");
    EXPECT_TRUE(g_CommandLine.audioOff);
    EXPECT_EQ(s_console, "More than 100 command-line parameters: the rest are not kept\n");

    // A new parse starts the list again.
    EXPECT_TRUE(ParseCommandLine("-game a"));
    EXPECT_EQ(GetParameterCount(), 2);
}

// The follow-up game's line names exactly that file, whatever its name holds: no quote in
// it can add options.
TEST_F(CommandLineTest, RestartLineRoundTrips)
{
    char* line = BuildRestartCommandLine("next.unx");
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "-game \"next.unx\"");
    MEM_FREE(line);

    const char* names[] = {"my game.unx", "a\"b.unx", "\" -debug -exit \"loop.unx", "end\"", "\"", "",
                           "caf\xC3\xA9\tx", "\"\" -noaudio \"\""};
    for (const char* name : names) {
        line = BuildRestartCommandLine(name);
        ASSERT_NE(line, nullptr) << name;
        FreeCommandLineState();
        g_CommandLine = RunnerCommandLine{};
        EXPECT_TRUE(ParseCommandLine(line));
        EXPECT_EQ(Text(g_CommandLine.gameFile), name) << line;
        EXPECT_EQ(g_CommandLine.exitFile, nullptr) << line;
        EXPECT_FALSE(g_CommandLine.debug) << line;
        EXPECT_FALSE(g_CommandLine.audioOff) << line;
        EXPECT_EQ(GetParameterCount(), 2) << line;
        MEM_FREE(line);
    }

    // -game, a blank, two quotes: 8 bytes besides the name, 4,095 at most.
    std::string fits(kRestartLineSize - 1 - 8, 'n');
    line = BuildRestartCommandLine(fits.c_str());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(strlen(line), static_cast<size_t>(kRestartLineSize - 1));
    MEM_FREE(line);
    s_console.clear();
    std::string withQuote = std::string(kRestartLineSize - 1 - 8 - 1, 'n') + "\"";
    EXPECT_EQ(BuildRestartCommandLine(withQuote.c_str()), nullptr);
    EXPECT_EQ(s_console, "The follow-up game's name is too long for the command line (at most 4095 bytes)\n");
    EXPECT_EQ(BuildRestartCommandLine(nullptr), nullptr);

    char buffer[8] = "ab";
    EXPECT_FALSE(AppendQuotedArgument(buffer, sizeof buffer, "cdef"));  // 2 + 6 + NUL > 8
    EXPECT_STREQ(buffer, "ab");
    EXPECT_TRUE(AppendQuotedArgument(buffer, sizeof buffer, "cde"));
    EXPECT_STREQ(buffer, "ab\"cde\"");
}

} // namespace
