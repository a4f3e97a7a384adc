// Script error reports: where the error happened, the call stack, ShowError and its dialog text.
#include "Files/Code/Code_ErrorReport.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Value.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

StackTraceFrame* g_StackTraceHead = nullptr;
EventContextState EventContext;

bool g_ErrorsHeadless = false;
bool g_ErrorsShown = true;
bool g_EveryErrorIsFatal = false;
bool g_ErrorReported = false;
bool g_ErrorEnded = false;

namespace {

const char* UndefinedName(int32_t) { return "<undefined>"; }
const char* UnknownEvent(int32_t, int32_t) { return "<unknown event>"; }
int32_t NoRoom() { return -1; }

// The last shown error's text, as error_last reads it.
RefString* s_lastErrorText = nullptr;

} // namespace

ErrorReportNames g_ErrorReportNames = {&UndefinedName, &UndefinedName, &UndefinedName, &UnknownEvent, &NoRoom};
ErrorReportServices g_ErrorReportServices = {nullptr, nullptr, nullptr, nullptr, nullptr};

void RaiseRuntimeError(const char* message, int /*abort*/, int /*show*/)
{
    if (!message) message = "";
    const int action = 1;
    const char* script = g_StackTraceHead && g_StackTraceHead->name ? g_StackTraceHead->name : "unknown";

    std::vector<std::string> lines;
    for (StackTraceFrame* f = g_StackTraceHead; f; f = f->previous) {
        const char* name = f->name ? f->name : "";
        if (f->line < 0)
            lines.emplace_back(name);
        else
            lines.emplace_back(std::string(name) + " (line " + std::to_string(f->line) + ")");
    }

    std::vector<char> report(32768);
    if (EventContext.type == EVENT_TYPE_TIMELINE) {
        snprintf(report.data(), report.size(), "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "",
                 action, EventContext.subtype, g_ErrorReportNames.timelineName(EventContext.object), message);
    } else if (EventContext.type == EVENT_TYPE_ROOM_CREATION) {
        snprintf(report.data(), report.size(), "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                 g_ErrorReportNames.roomName(g_ErrorReportNames.currentRoom()), message);
    } else {
        snprintf(report.data(), report.size(), "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", action,
                 g_ErrorReportNames.eventDescription(EventContext.type, EventContext.subtype),
                 g_ErrorReportNames.objectName(EventContext.object), message);
    }

    std::vector<const char*> stack;
    for (const std::string& line : lines) stack.push_back(line.c_str());
    throw QPKSLException(message, report.data(), script, 0, stack.data(), static_cast<int>(stack.size()));
}

char* BuildErrorDialogText(const char* text)
{
    size_t n = strlen(text);
    size_t capacity = n * 2 + 256;
    auto* out = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
    std::string built = "\r\n" + std::string(43, '_') + "\r\n";
    std::string line;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            built += line;
            built += "\r\n";
            line.clear();
            char next = text[i + 1];
            if ((next == '\r' || next == '\n')) ++i;
        } else if (c == '\t') {
            line += "       ";
        } else {
            line += c;
        }
    }
    built += line;
    if (built.size() + 1 > capacity) {
        MemoryManager::ResizeInPlace(&out, built.size() + 1, __FILE__, __LINE__);
    }
    memcpy(out, built.c_str(), built.size() + 1);
    return out;
}

bool ShowErrorDialog(const char* text, bool withChoice)
{
    char* dialogText = BuildErrorDialogText(text);
    bool end = true;
    if (g_ErrorReportServices.debuggerAttached && g_ErrorReportServices.debuggerAttached()) {
        if (g_ErrorReportServices.debuggerPause) g_ErrorReportServices.debuggerPause(dialogText);
        end = false;
    } else if (g_ErrorReportServices.showDialog) {
        end = g_ErrorReportServices.showDialog(dialogText, withChoice) == 1;
    }
    MemoryManager::Free(dialogText);
    return end;
}

void ShowError(const char* text, bool abort)
{
    if (g_ErrorEnded) return;
    abort = abort || g_EveryErrorIsFatal;
    if (!g_ErrorsHeadless && g_ErrorsShown) {
        if (abort)
            ShowErrorDialog(text, false);
        else
            abort = ShowErrorDialog(text, true);
    }
    if (g_ErrorReportServices.clearInput) g_ErrorReportServices.clearInput();
    if (s_lastErrorText) s_lastErrorText->Release();
    s_lastErrorText = RefString::Make(text);
    if (!g_SuppressErrors) g_ProcessConsole.Output("ERROR!!! :: %s\n", text);
    g_ErrorReported = true;
    if (abort) {
        g_ErrorEnded = true;
        if (g_ErrorReportServices.abortGame) g_ErrorReportServices.abortGame();
    }
}

const char* GetLastErrorText() { return s_lastErrorText ? s_lastErrorText->Text() : ""; }
