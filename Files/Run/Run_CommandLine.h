// The runner command line: joining the process arguments, the tokenizer, the option parser and the restart line.
#ifndef RUNNER_RUN_COMMANDLINE_H
#define RUNNER_RUN_COMMANDLINE_H

#include <cstdint>

// Block sizes: the joined command line at first start, the line rebuilt for a follow-up game,
// one token, and the parameter list read by parameter_count / parameter_string.
constexpr int32_t kCommandLineSize = 8192;
constexpr int32_t kRestartLineSize = 4096;
constexpr int32_t kCommandTokenSize = 4096;
constexpr int32_t kMaxCommandParameters = 100;

// debug flags word bits
constexpr int32_t kDebugFlagDebugger = 2;      // -debug
constexpr int32_t kDebugFlagAudioDebug = 0x10; // -audiodebug

// The switches and paths the command line sets, read by the subsystems that use them.
// Texts are memory-manager blocks owned here. The switches that are in other modules'
// hands are set there directly: g_CodeExecutionEnabled (-oldexec), g_ErrorsShown
// (-noerrors), g_ErrorsHeadless and g_GC (-headless), g_TraceConsole (-debugoutput).
struct RunnerCommandLine {
    // reset at the start of every parse
    bool debug = false;           // -debug before any -game
    int32_t debugFlags = 0;       // kDebugFlag* bits
    bool externalCallsOff = false; // -ext: native extension calls return at once
    bool recordInput = false;     // -record
    bool playbackInput = false;   // -playback
    bool audioOff = false;        // -noaudio
    bool inAWindow = false;       // -inawindow: the fullscreen option bit is cleared

    // kept from an earlier pass unless set again
    bool scriptTrace = false;     // -trace
    bool vmTrace = false;         // -vmtrace (nothing reads it)
    bool noErrors = false;        // -noerrors
    bool codeExecutionOff = false; // -oldexec (mirrors g_CodeExecutionEnabled)
    bool crashDump = false;       // -minidump / -fullminidump (nothing reads them)
    bool crashDumpFull = false;
    bool outputDebugString = false; // -outputdebugstring (nothing reads it)
    bool steam = false;           // -steam
    bool intelClears = false;     // -intel: clears drawn as a full-target quad
    bool networkDebug = false;    // -networkdebug
    bool headless = false;        // -headless
    int32_t profileDumpInterval = 0; // -profiledump's second value, seconds
    int32_t sleepMargin = 0;      // -sleepmargin (display_get_sleep_margin)

    char* gameFile = nullptr;     // -game: the data file; the last one wins
    char* exitFile = nullptr;     // -exit: the follow-up game
    char* inputFile = nullptr;    // -record / -playback: one name for both
    char* profileDumpFile = nullptr; // -profiledump
    char* miniDumpDir = nullptr;  // kept, not used
    char* dir = nullptr;          // kept, not used
    char* debugPath = nullptr;    // -qpdebugpath: kept, not used
    char* output = nullptr;       // kept, not used
    char* debugOutput = nullptr;  // -debugoutput's value: kept, not used
};
extern RunnerCommandLine g_CommandLine;

// Installed by the physics module: -debug calls it to install the physics assertion handler.
extern void (*g_InstallPhysicsAssertHandler)();

// Joins the process arguments (argv[1] on) into a new kCommandLineSize block: each argument
// followed by a blank, quoted (see AppendQuotedArgument) when it holds a blank, a tab, a
// quote or any other byte the tokenizer would split at; then "-game game.unx". Logs
// "CommandLine: %s\n". A line that does not fit is refused: a message, and null.
char* JoinCommandLine(int argc, const char* const* argv);

// Appends the text to out (size bytes, NUL-terminated) in double quotes, with every quote
// inside doubled, so that the tokenizer reads exactly the text back. False, leaving out as
// it was, when it does not fit.
bool AppendQuotedArgument(char* out, int32_t size, const char* text);

// The command line of a follow-up game: a new kRestartLineSize block holding -game, a blank
// and the path quoted as above. A null path, or one that does not fit, gives a message and null.
char* BuildRestartCommandLine(const char* path);

// Reads one token of text from position (a byte offset) into the token buffer and appends a
// copy to the parameter list; answers the position of the separator that ended it (or the
// unchanged position when no token was left). Separators are bytes below 33 as signed chars
// (so bytes 128 and up too); a quote toggles quoting and is dropped, and inside quotes two
// quotes stand for one. A token longer than the buffer is cut short (and reported).
int32_t GetNextToken(int32_t position, const char* text);
// The token that the last GetNextToken read.
const char* GetCommandLineToken();

// Resets the per-pass switches and the parameter list, then reads every option of text
// (null or empty: only the resets). False when the text was refused as too long, or when a
// token or the parameter list had to be cut; what was read is applied all the same.
bool ParseCommandLine(const char* text);

// The parameter list of the last parse.
int32_t GetParameterCount();
const char* GetParameterString(int32_t index);

// Hands the -exit path to the caller (who frees it) and clears it.
char* TakeExitFile();
// Frees every text the command line holds (paths and the parameter list); switches stay.
void FreeCommandLineState();

#endif
