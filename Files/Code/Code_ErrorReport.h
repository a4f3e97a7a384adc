// Script error reports: the report text, the call stack, ShowError and the error dialog text.
#ifndef RUNNER_CODE_ERRORREPORT_H
#define RUNNER_CODE_ERRORREPORT_H

#include "Files/Code/RValue.h"

#include <cstdint>

struct StackTraceFrame {
    StackTraceFrame* previous;
    const char* name;
    int32_t line;
};
// Head of the chain: the innermost running compiled function.
extern StackTraceFrame* g_StackTraceHead;

inline void PushStackTraceFrame(StackTraceFrame* frame, const char* name, int32_t line)
{
    frame->name = name;
    frame->line = line;
    frame->previous = g_StackTraceHead;
    g_StackTraceHead = frame;
}
inline void PopStackTraceFrame(StackTraceFrame* frame) { g_StackTraceHead = frame->previous; }

// Names the report asks of other subsystems; each installs its own lookup when it starts.
struct ErrorReportNames {
    const char* (*objectName)(int32_t index);
    const char* (*roomName)(int32_t index);
    const char* (*timelineName)(int32_t index);
    const char* (*eventDescription)(int32_t type, int32_t subtype);
    int32_t (*currentRoom)();
};
extern ErrorReportNames g_ErrorReportNames;

// Services the report reaches on the way to the screen.
struct ErrorReportServices {
    // The run-time error dialog: answers 1 when the game is to end.
    int (*showDialog)(const char* text, bool withChoice);
    bool (*debuggerAttached)();
    void (*debuggerPause)(const char* text);
    void (*clearInput)();
    // Marks the game as ending (pending room -400).
    void (*abortGame)();
};
extern ErrorReportServices g_ErrorReportServices;

// Runner options that decide how errors are shown.
extern bool g_ErrorsHeadless;     // -headless: no dialogs at all
extern bool g_ErrorsShown;        // off with -noerrors
extern bool g_EveryErrorIsFatal;  // options chunk
extern bool g_ErrorReported;      // error_occurred
extern bool g_ErrorEnded;         // a shown error ended the game

// Builds the report from EventContext and the stack-trace chain and throws the script
// exception. abort and show are always 1 and 0 here.
[[noreturn]] void RaiseRuntimeError(const char* message, int abort, int show);
void ShowError(const char* text, bool abort);
// The dialog text of a report: a rule, then the text with CR/LF pairs folded and tabs widened.
char* BuildErrorDialogText(const char* text);
bool ShowErrorDialog(const char* text, bool withChoice);
// Text of error_last.
const char* GetLastErrorText();

#endif
