// The runner command line: joining the process arguments, the tokenizer, the option parser and the restart line.
#include "Files/Run/Run_CommandLine.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Runtime.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <climits>
#include <cstdlib>
#include <cstring>

RunnerCommandLine g_CommandLine;
void (*g_InstallPhysicsAssertHandler)() = nullptr;

namespace {

char s_token[kCommandTokenSize];
char* s_parameters[kMaxCommandParameters];
int32_t s_parameterCount = 0;
// Set when a token or the parameter list was cut during the current parse.
bool s_cut = false;
// Set once the parameter list is full during the current parse (reported once).
bool s_tooMany = false;

bool IsSeparator(char c) { return static_cast<signed char>(c) < 33; }

// Appends text to out (size bytes) when it fits whole.
bool AppendText(char* out, int32_t size, const char* text)
{
    size_t used = strlen(out);
    size_t n = strlen(text);
    if (used + n + 1 > static_cast<size_t>(size)) return false;
    memcpy(out + used, text, n + 1);
    return true;
}

// An argument is quoted when it would not come back unchanged as one bare token.
bool NeedsQuotes(const char* text)
{
    for (const char* p = text; *p; ++p) {
        if (IsSeparator(*p) || *p == '"') return true;
    }
    return false;
}

void FreeText(char** text)
{
    MEM_FREE(*text);
    *text = nullptr;
}

void SetText(char** slot, const char* value)
{
    FreeText(slot);
    *slot = DuplicateString(value);
}

void ClearParameters()
{
    for (int32_t i = 0; i < s_parameterCount; ++i) FreeText(&s_parameters[i]);
    s_parameterCount = 0;
}

// Base-10 value of a token; not a number gives 0, out-of-range values are clamped.
int32_t TokenToInt(const char* text)
{
    long long v = strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace

bool AppendQuotedArgument(char* out, int32_t size, const char* text)
{
    if (!out || !text || size <= 0) return false;
    size_t used = strlen(out);
    size_t need = 2;
    for (const char* p = text; *p; ++p) need += (*p == '"') ? 2 : 1;
    if (used + need + 1 > static_cast<size_t>(size)) return false;
    char* w = out + used;
    *w++ = '"';
    for (const char* p = text; *p; ++p) {
        if (*p == '"') *w++ = '"';
        *w++ = *p;
    }
    *w++ = '"';
    *w = '\0';
    return true;
}

// Every argument is followed by one blank; the program's own -game comes last so that it
// wins over any -game the user gave.
char* JoinCommandLine(int argc, const char* const* argv)
{
    char* line = static_cast<char*>(MEM_ALLOC_CLEAR(kCommandLineSize));
    bool fits = true;
    for (int i = 1; i < argc && fits; ++i) {
        const char* arg = argv[i] ? argv[i] : "";
        fits = NeedsQuotes(arg) ? AppendQuotedArgument(line, kCommandLineSize, arg)
                                : AppendText(line, kCommandLineSize, arg);
        fits = fits && AppendText(line, kCommandLineSize, " ");
    }
    fits = fits && AppendText(line, kCommandLineSize, "-game game.unx");
    if (!fits) {
        g_ProcessConsole.Output("The command line is too long (at most %d bytes)\n", kCommandLineSize - 1);
        MEM_FREE(line);
        return nullptr;
    }
    g_ProcessConsole.Output("CommandLine: %s\n", line);
    return line;
}

char* BuildRestartCommandLine(const char* path)
{
    if (!path) return nullptr;
    char* line = static_cast<char*>(MEM_ALLOC_CLEAR(kRestartLineSize));
    if (!AppendText(line, kRestartLineSize, "-game ") || !AppendQuotedArgument(line, kRestartLineSize, path)) {
        g_ProcessConsole.Output("The follow-up game's name is too long for the command line (at most %d bytes)\n",
                                kRestartLineSize - 1);
        MEM_FREE(line);
        return nullptr;
    }
    return line;
}

// Separators outside quotes end a token; quotes toggle and are dropped, a doubled quote
// inside quotes is one quote. Characters past the buffer are consumed but not kept.
int32_t GetNextToken(int32_t position, const char* text)
{
    s_token[0] = '\0';
    if (!text || position < 0) return position;
    const char* p = text + position;
    while (*p && IsSeparator(*p)) ++p;
    if (!*p) return position;

    int32_t length = 0;
    bool quoted = false;
    bool cut = false;
    for (; *p; ++p) {
        char c = *p;
        if (c == '"') {
            if (quoted && p[1] == '"') {
                ++p;
            } else {
                quoted = !quoted;
                continue;
            }
        } else if (!quoted && IsSeparator(c)) {
            break;
        }
        if (length < kCommandTokenSize - 1)
            s_token[length++] = c;
        else
            cut = true;
    }
    s_token[length] = '\0';

    if (cut) {
        g_ProcessConsole.Output("A command-line token longer than %d bytes was cut short\n", kCommandTokenSize - 1);
        s_cut = true;
    }
    if (s_parameterCount < kMaxCommandParameters) {
        s_parameters[s_parameterCount++] = DuplicateString(s_token);
    } else {
        if (!s_tooMany)
            g_ProcessConsole.Output("More than %d command-line parameters: the rest are not kept\n",
                                    kMaxCommandParameters);
        s_tooMany = true;
        s_cut = true;
    }
    return static_cast<int32_t>(p - text);
}

const char* GetCommandLineToken() { return s_token; }

int32_t GetParameterCount() { return s_parameterCount; }

const char* GetParameterString(int32_t index)
{
    if (index < 0 || index >= s_parameterCount) return nullptr;
    return s_parameters[index];
}

char* TakeExitFile()
{
    char* path = g_CommandLine.exitFile;
    g_CommandLine.exitFile = nullptr;
    return path;
}

void FreeCommandLineState()
{
    RunnerCommandLine& o = g_CommandLine;
    for (char** slot : {&o.gameFile, &o.exitFile, &o.inputFile, &o.profileDumpFile, &o.miniDumpDir, &o.dir,
                        &o.debugPath, &o.output, &o.debugOutput})
        FreeText(slot);
    ClearParameters();
}

// Step 1 resets the per-pass switches; then every token is matched exactly against the
// options, value options taking the next token (empty at the end of the text).
bool ParseCommandLine(const char* text)
{
    RunnerCommandLine& o = g_CommandLine;
    o.debug = false;
    o.debugFlags = 0;
    o.externalCallsOff = false;
    o.recordInput = false;
    o.playbackInput = false;
    o.codeExecutionOff = false;
    g_CodeExecutionEnabled = true;
    o.audioOff = false;
    o.inAWindow = false;
    ClearParameters();
    s_token[0] = '\0';
    s_cut = false;
    s_tooMany = false;

    if (!text) return true;
    size_t length = strlen(text);
    if (length >= static_cast<size_t>(kCommandLineSize)) {
        g_ProcessConsole.Output("The command line is too long (at most %d bytes)\n", kCommandLineSize - 1);
        return false;
    }

    int32_t pos = 0;
    bool gameSeen = false;
    // Reads the value token of an option into a kept text.
    auto readText = [&](char** slot) {
        pos = GetNextToken(pos, text);
        SetText(slot, s_token);
    };
    auto readNumber = [&]() {
        pos = GetNextToken(pos, text);
        return TokenToInt(s_token);
    };

    while (text[pos]) {
        int32_t next = GetNextToken(pos, text);
        if (next == pos) break;  // only separators were left
        pos = next;
        const char* t = s_token;
        if (strcmp(t, "-debug") == 0) {
            if (!gameSeen) {
                o.debug = true;
                o.debugFlags = kDebugFlagDebugger;
                if (g_InstallPhysicsAssertHandler) g_InstallPhysicsAssertHandler();
            }
        } else if (strcmp(t, "-trace") == 0) {
            o.scriptTrace = true;
        } else if (strcmp(t, "-vmtrace") == 0) {
            o.vmTrace = true;
        } else if (strcmp(t, "-ext") == 0) {
            o.externalCallsOff = true;
        } else if (strcmp(t, "-noerrors") == 0) {
            o.noErrors = true;
            g_ErrorsShown = false;
        } else if (strcmp(t, "-oldexec") == 0) {
            o.codeExecutionOff = true;
            g_CodeExecutionEnabled = false;
        } else if (strcmp(t, "-noaudio") == 0) {
            o.audioOff = true;
        } else if (strcmp(t, "-inawindow") == 0) {
            o.inAWindow = true;
        } else if (strcmp(t, "-minidump") == 0 || strcmp(t, "-fullminidump") == 0) {
            o.crashDump = true;
            o.crashDumpFull = true;
        } else if (strcmp(t, "-outputdebugstring") == 0) {
            o.outputDebugString = true;
        } else if (strcmp(t, "-minidumpdir") == 0) {
            readText(&o.miniDumpDir);
        } else if (strcmp(t, "-game") == 0) {
            readText(&o.gameFile);
            gameSeen = true;
        } else if (strcmp(t, "-exit") == 0) {
            readText(&o.exitFile);
        } else if (strcmp(t, "-dir") == 0) {
            readText(&o.dir);
        } else if (strcmp(t, "-qpdebugpath") == 0) {
            readText(&o.debugPath);
        } else if (strcmp(t, "-record") == 0) {
            o.recordInput = true;
            readText(&o.inputFile);
        } else if (strcmp(t, "-playback") == 0) {
            o.playbackInput = true;
            readText(&o.inputFile);
        } else if (strcmp(t, "-steam") == 0) {
            o.steam = true;
        } else if (strcmp(t, "-intel") == 0) {
            o.intelClears = true;
        } else if (strcmp(t, "-audiodebug") == 0) {
            o.debugFlags |= kDebugFlagAudioDebug;
        } else if (strcmp(t, "-networkdebug") == 0) {
            o.networkDebug = true;
        } else if (strcmp(t, "-output") == 0) {
            readText(&o.output);
        } else if (strcmp(t, "-debugoutput") == 0) {
            g_TraceConsole = &g_ProcessConsole;
            readText(&o.debugOutput);
        } else if (strcmp(t, "-headless") == 0) {
            o.headless = true;
            g_ErrorsHeadless = true;
            g_GC.headless = true;
            g_GC.enabled = false;
        } else if (strcmp(t, "-profiledump") == 0) {
            readText(&o.profileDumpFile);
            o.profileDumpInterval = readNumber();
        } else if (strcmp(t, "-sleepmargin") == 0) {
            o.sleepMargin = readNumber();
        }
        // -software, -vanillaGFX, -multivb, -novb, -compresstextures, -manualvsync,
        // -nodirectinput and -runTest are accepted without effect, like unknown tokens.
    }
    return !s_cut;
}
