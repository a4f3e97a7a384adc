// Tests of the fatal reporter, the script exception, error reports, ShowError and the
// top-level end of an uncaught exception.
#include "TestSupport.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_ValueText.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Javascript/JS_Runtime.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// What a script exception carries, read back from its struct.
struct Caught {
    bool thrown = false;
    std::string className;
    std::string message;
    std::string longMessage;
    std::string script;
    double line = -1;
    bool stackIsNumberZero = false;
    std::vector<std::string> stack;
};

std::string StringProperty(QPObjectBase* o, const char* name)
{
    RValue* v = o->FindValueByName(name);
    return v && v->Kind() == VALUE_STRING ? StringValueText(v) : "<not a string>";
}

// Reads the exception struct; its stack array is dropped afterwards so that the collection
// at the end of the test never meets a struct and an array that die together.
Caught Read(const RValue& value)
{
    Caught c;
    c.thrown = true;
    QPObjectBase* o = value.obj;
    c.className = o->m_className ? o->m_className : "";
    c.message = StringProperty(o, "message");
    c.longMessage = StringProperty(o, "longMessage");
    c.script = StringProperty(o, "script");
    RValue* line = o->FindValueByName("line");
    c.line = line && line->Kind() == VALUE_REAL ? line->real : -2;
    RValue* stack = o->FindValueByName("stacktrace");
    c.stackIsNumberZero = stack && stack->Kind() == VALUE_REAL && stack->real == 0.0;
    if (stack && stack->Kind() == VALUE_ARRAY)
        for (int32_t i = 0; i < stack->arr->GetLength(); ++i) {
            RValue* e = stack->arr->GetElement(i);
            c.stack.push_back(e->Kind() == VALUE_STRING ? StringValueText(e) : "<not a string>");
        }
    o->AddRealProperty("stacktrace", 0.0, 0);
    return c;
}

template <class F>
Caught Catch(F call)
{
    try {
        call();
    } catch (QPKSLException& e) {
        return Read(*e.GetValue());
    }
    return Caught {};
}

// Name hooks of the report.
const char* ObjectName(int32_t i) { return i == 3 ? "obj_player" : "<wrong object>"; }
const char* RoomName(int32_t i) { return i == 4 ? "rm_start" : "<wrong room>"; }
const char* TimelineName(int32_t i) { return i == 2 ? "tl_intro" : "<wrong timeline>"; }
const char* EventName(int32_t type, int32_t subtype)
{
    if (type == 0 && subtype == 0) return "Create Event";
    if (type == 3 && subtype == 1) return "Begin Step Event";
    return "<wrong event>";
}
int32_t CurrentRoom() { return 4; }

// Service stubs of ShowError, recording what reaches them.
struct ServiceLog {
    int dialogs = 0;
    std::string dialogText;
    bool dialogWithChoice = false;
    int dialogAnswer = 1;
    bool debugger = false;
    int pauses = 0;
    std::string pauseText;
    int clears = 0;
    int aborts = 0;
} g_log;

int StubDialog(const char* text, bool withChoice)
{
    ++g_log.dialogs;
    g_log.dialogText = text;
    g_log.dialogWithChoice = withChoice;
    return g_log.dialogAnswer;
}
bool StubDebuggerAttached() { return g_log.debugger; }
void StubDebuggerPause(const char* text)
{
    ++g_log.pauses;
    g_log.pauseText = text;
}
void StubClearInput() { ++g_log.clears; }
void StubAbortGame() { ++g_log.aborts; }

const std::string kRule43(43, '_');

// Saves and restores every global the reports read or change.
class ErrorTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_context = EventContext;
        m_names = g_ErrorReportNames;
        m_services = g_ErrorReportServices;
        m_head = g_StackTraceHead;
        m_headless = g_ErrorsHeadless;
        m_shown = g_ErrorsShown;
        m_fatal = g_EveryErrorIsFatal;
        m_reported = g_ErrorReported;
        m_ended = g_ErrorEnded;
        m_newModel = IsNewVariableModel();
        SetNewVariableModel(true);
        g_ErrorReportNames = {&ObjectName, &RoomName, &TimelineName, &EventName, &CurrentRoom};
        g_ErrorReportServices = {&StubDialog, &StubDebuggerAttached, &StubDebuggerPause, &StubClearInput, &StubAbortGame};
        g_log = ServiceLog {};
        g_StackTraceHead = nullptr;
        g_ErrorsHeadless = false;
        g_ErrorsShown = true;
        g_EveryErrorIsFatal = false;
        g_ErrorReported = false;
        g_ErrorEnded = false;
    }

    void TearDown() override
    {
        EventContext = m_context;
        g_ErrorReportNames = m_names;
        g_ErrorReportServices = m_services;
        g_StackTraceHead = m_head;
        g_ErrorsHeadless = m_headless;
        g_ErrorsShown = m_shown;
        g_EveryErrorIsFatal = m_fatal;
        g_ErrorReported = m_reported;
        g_ErrorEnded = m_ended;
        SetNewVariableModel(m_newModel);
        g_SuppressErrors = false;
        g_SuppressedErrorRaised = false;
        RuntimeTest::TearDown();
    }

    EventContextState m_context;
    ErrorReportNames m_names {};
    ErrorReportServices m_services {};
    StackTraceFrame* m_head = nullptr;
    bool m_headless = false, m_shown = true, m_fatal = false, m_reported = false, m_ended = false;
    bool m_newModel = false;
};

// ---------------------------------------------------------------------------
// The fatal reporter

TEST_F(ErrorTest, SuppressedReportsOnlySetTheFlag)
{
    g_SuppressErrors = true;
    EXPECT_EQ(testsupport::ScriptErrorMessage([] { ReportFatalError("hidden %d", 1); }), "");
    EXPECT_TRUE(g_SuppressedErrorRaised);
    g_SuppressErrors = false;
    g_SuppressedErrorRaised = false;

    // The probe restores both flags, whatever happened inside.
    g_SuppressedErrorRaised = true;
    {
        ErrorProbe probe;
        EXPECT_TRUE(g_SuppressErrors);
        EXPECT_FALSE(probe.Failed());
        ReportFatalErrorText("probe");
        EXPECT_TRUE(probe.Failed());
    }
    EXPECT_FALSE(g_SuppressErrors);
    EXPECT_TRUE(g_SuppressedErrorRaised);
}

TEST_F(ErrorTest, ReportsAreFormattedAndCut)
{
    EXPECT_EQ(testsupport::ScriptErrorMessage([] { ReportFatalError("value %d of %s", 7, "x"); }), "value 7 of x");
    // A ready text is never read as a format.
    EXPECT_EQ(testsupport::ScriptErrorMessage([] { ReportFatalErrorText("100%d %s"); }), "100%d %s");

    std::string longText(3000, 'q');
    longText[0] = 'A';
    std::string cut = testsupport::ScriptErrorMessage([&] { ReportFatalError("%s", longText.c_str()); });
    EXPECT_EQ(cut, longText.substr(0, 1023));
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { ReportFatalErrorText(longText.c_str()); }), longText.substr(0, 1023));
}

// ---------------------------------------------------------------------------
// The exception struct

TEST_F(ErrorTest, ExceptionStructFields)
{
    const char* stack[] = {"first (line 1)", "second", "third (line 3)"};
    QPKSLException e("msg", "long msg", "gml_Script_x", 12, stack, 3);
    RValue* value = e.GetValue();
    ASSERT_EQ(value->Kind(), VALUE_OBJECT);
    QPObjectBase* object = value->obj;
    Caught c = Read(*value);
    EXPECT_EQ(c.className, "QPKSLException");
    EXPECT_EQ(c.message, "msg");
    EXPECT_EQ(c.longMessage, "long msg");
    EXPECT_EQ(c.script, "gml_Script_x");
    EXPECT_EQ(c.line, 12.0);
    EXPECT_EQ(c.stack, (std::vector<std::string> {"first (line 1)", "second", "third (line 3)"}));
    EXPECT_EQ(object->FindValueByName("message")->flags, 0u);

    QPObjectBase* prototype = object->m_prototype;
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->m_className, "[[QPKSLException]]");
    EXPECT_EQ(prototype->m_prototype, nullptr);
    EXPECT_TRUE(prototype->IsExtensible());
    EXPECT_EQ(prototype->m_getHook, &JS_GetProperty);
    EXPECT_EQ(object->m_getHook, &JS_GetProperty);
    RValue* toString = prototype->FindValueByName("toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_TRUE(JS_IsCallable(toString));
    EXPECT_EQ(toString->flags, 6u);
    EXPECT_FALSE(object->HasOwnProperty("toString"));
}

TEST_F(ErrorTest, ExceptionWithoutStackHasTheNumberZero)
{
    QPKSLException e("", "", "", 0, nullptr, 0);
    Caught c = Read(*e.GetValue());
    EXPECT_TRUE(c.stackIsNumberZero);
    EXPECT_TRUE(c.stack.empty());

    QPKSLException nullTexts(nullptr, nullptr, nullptr, 0, nullptr, 0);
    Caught n = Read(*nullTexts.GetValue());
    EXPECT_EQ(n.message, "");
    EXPECT_EQ(n.longMessage, "");
}

TEST_F(ErrorTest, ExceptionTextListsItsFields)
{
    QPKSLException e("msg", "long", "scr", 5, nullptr, 0);
    char* text = ValueToTextAlloc(e.GetValue());
    std::string s = text;
    MEM_FREE(text);
    EXPECT_EQ(s.substr(0, 2), "{ ");
    EXPECT_NE(s.find("message : \"msg\""), std::string::npos) << s;
    EXPECT_NE(s.find("line : 5"), std::string::npos) << s;
    EXPECT_NE(s.find("stacktrace : 0"), std::string::npos) << s;
    EXPECT_EQ(s.substr(s.size() - 2), " }");
}

// ---------------------------------------------------------------------------
// Report texts

TEST_F(ErrorTest, ObjectEventReport)
{
    EventContext = {3, 0, 0};
    Caught c = Catch([] { ReportFatalError("boom %d", 1); });
    ASSERT_TRUE(c.thrown);
    EXPECT_EQ(c.message, "boom 1");
    EXPECT_EQ(c.longMessage, "ERROR in\naction number 1\nof Create Event\nfor object obj_player:\n\n\nboom 1");
    EXPECT_EQ(c.script, "unknown");
    EXPECT_EQ(c.line, 0.0);
    EXPECT_TRUE(c.stackIsNumberZero);

    EventContext = {3, 3, 1};
    c = Catch([] { ReportFatalError("late"); });
    EXPECT_EQ(c.longMessage, "ERROR in\naction number 1\nof Begin Step Event\nfor object obj_player:\n\n\nlate");
}

TEST_F(ErrorTest, TimelineAndRoomCreationReports)
{
    EventContext = {2, EVENT_TYPE_TIMELINE, 30};
    Caught c = Catch([] { ReportFatalError("tick"); });
    EXPECT_EQ(c.longMessage, "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\ntick");

    EventContext = {-1, EVENT_TYPE_ROOM_CREATION, 0};
    c = Catch([] { ReportFatalError("no room"); });
    EXPECT_EQ(c.longMessage, "FATAL ERROR in Room Creation Code for room rm_start\n\n\nno room\n");
    EXPECT_EQ(c.message, "no room");
}

TEST_F(ErrorTest, NullMessageCountsAsEmpty)
{
    EventContext = {3, 0, 0};
    Caught c = Catch([] { RaiseRuntimeError(nullptr, 1, 0); });
    EXPECT_EQ(c.message, "");
    EXPECT_EQ(c.longMessage, "ERROR in\naction number 1\nof Create Event\nfor object obj_player:\n\n\n");
}

TEST_F(ErrorTest, StackTraceFrames)
{
    StackTraceFrame outer, middle, inner;
    PushStackTraceFrame(&outer, "gml_Script_outer", 10);
    PushStackTraceFrame(&middle, "gml_Script_middle", -1);
    PushStackTraceFrame(&inner, "gml_Script_inner", 0);
    Caught c = Catch([] { ReportFatalError("deep"); });
    EXPECT_EQ(c.script, "gml_Script_inner");
    EXPECT_EQ(c.stack,
              (std::vector<std::string> {"gml_Script_inner (line 0)", "gml_Script_middle", "gml_Script_outer (line 10)"}));
    PopStackTraceFrame(&inner);
    PopStackTraceFrame(&middle);
    EXPECT_EQ(g_StackTraceHead, &outer);
    c = Catch([] { ReportFatalError("shallow"); });
    EXPECT_EQ(c.script, "gml_Script_outer");
    EXPECT_EQ(c.stack, (std::vector<std::string> {"gml_Script_outer (line 10)"}));
    PopStackTraceFrame(&outer);
    EXPECT_EQ(g_StackTraceHead, nullptr);

    // Long function names are kept whole.
    std::string longName(2000, 'f');
    StackTraceFrame frame;
    PushStackTraceFrame(&frame, longName.c_str(), 123456);
    c = Catch([] { ReportFatalError("long"); });
    PopStackTraceFrame(&frame);
    EXPECT_EQ(c.script, longName);
    EXPECT_EQ(c.stack, (std::vector<std::string> {longName + " (line 123456)"}));
}

// ---------------------------------------------------------------------------
// Dialog text and ShowError

std::string DialogText(const char* text)
{
    char* built = BuildErrorDialogText(text);
    std::string s = built;
    MEM_FREE(built);
    return s;
}

TEST_F(ErrorTest, DialogTextFoldsLineBreaksAndTabs)
{
    std::string head = "\r\n" + kRule43 + "\r\n";
    struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"a\r\nb", "a\r\nb"},
        {"a\n\rb", "a\r\nb"},
        {"a\n\nb", "a\r\nb"},
        {"a\nb\rc", "a\r\nb\r\nc"},
        {"a\r\n\r\nb", "a\r\n\r\nb"},
        {"a\n\n\nb", "a\r\n\r\nb"},
        {"tab\tend", "tab       end"},
        {"ends with a break\n", "ends with a break\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DialogText(c.text), head + c.expected);
    }
    // Tabs widen the text far beyond twice its length.
    std::string tabs(1000, '\t');
    EXPECT_EQ(DialogText(tabs.c_str()), head + std::string(7000, ' '));
}

std::string ShowAndCapture(const char* text, bool abort)
{
    testing::internal::CaptureStdout();
    ShowError(text, abort);
    return testing::internal::GetCapturedStdout();
}

TEST_F(ErrorTest, ShowErrorThatAborts)
{
    EXPECT_EQ(ShowAndCapture("broken\tthing", true), "ERROR!!! :: broken\tthing\n");
    EXPECT_EQ(g_log.dialogs, 1);
    EXPECT_FALSE(g_log.dialogWithChoice);
    EXPECT_EQ(g_log.dialogText, "\r\n" + kRule43 + "\r\nbroken       thing");
    EXPECT_EQ(g_log.clears, 1);
    EXPECT_STREQ(GetLastErrorText(), "broken\tthing");
    EXPECT_TRUE(g_ErrorReported);
    EXPECT_TRUE(g_ErrorEnded);
    EXPECT_EQ(g_log.aborts, 1);

    // Once the game is ending, later errors change nothing.
    EXPECT_EQ(ShowAndCapture("second", true), "");
    EXPECT_EQ(g_log.dialogs, 1);
    EXPECT_EQ(g_log.clears, 1);
    EXPECT_EQ(g_log.aborts, 1);
    EXPECT_STREQ(GetLastErrorText(), "broken\tthing");
}

TEST_F(ErrorTest, ShowErrorWithAChoice)
{
    g_log.dialogAnswer = 0;   // the user continues
    EXPECT_EQ(ShowAndCapture("recoverable", false), "ERROR!!! :: recoverable\n");
    EXPECT_TRUE(g_log.dialogWithChoice);
    EXPECT_TRUE(g_ErrorReported);
    EXPECT_FALSE(g_ErrorEnded);
    EXPECT_EQ(g_log.aborts, 0);
    EXPECT_STREQ(GetLastErrorText(), "recoverable");

    g_log.dialogAnswer = 1;   // the user ends the game
    ShowAndCapture("again", false);
    EXPECT_EQ(g_log.dialogs, 2);
    EXPECT_TRUE(g_ErrorEnded);
    EXPECT_EQ(g_log.aborts, 1);
}

TEST_F(ErrorTest, ShowErrorOptions)
{
    // Every error fatal: no choice offered, the game ends.
    g_EveryErrorIsFatal = true;
    g_log.dialogAnswer = 0;
    ShowAndCapture("fatal by option", false);
    EXPECT_FALSE(g_log.dialogWithChoice);
    EXPECT_TRUE(g_ErrorEnded);

    // -headless: no dialog, but printed, recorded and ended.
    g_EveryErrorIsFatal = false;
    g_ErrorEnded = false;
    g_ErrorsHeadless = true;
    g_log = ServiceLog {};
    EXPECT_EQ(ShowAndCapture("headless", true), "ERROR!!! :: headless\n");
    EXPECT_EQ(g_log.dialogs, 0);
    EXPECT_EQ(g_log.clears, 1);
    EXPECT_STREQ(GetLastErrorText(), "headless");
    EXPECT_TRUE(g_ErrorEnded);
    EXPECT_EQ(g_log.aborts, 1);

    // -noerrors: no dialog, and without abort the game goes on.
    g_ErrorsHeadless = false;
    g_ErrorsShown = false;
    g_ErrorEnded = false;
    g_log = ServiceLog {};
    EXPECT_EQ(ShowAndCapture("quiet", false), "ERROR!!! :: quiet\n");
    EXPECT_EQ(g_log.dialogs, 0);
    EXPECT_FALSE(g_ErrorEnded);

    // Suppressed errors are recorded but not printed.
    g_SuppressErrors = true;
    EXPECT_EQ(ShowAndCapture("unprinted", false), "");
    EXPECT_STREQ(GetLastErrorText(), "unprinted");
}

TEST_F(ErrorTest, ShowErrorWithADebuggerAttached)
{
    g_log.debugger = true;
    ShowAndCapture("paused\nhere", false);
    EXPECT_EQ(g_log.dialogs, 0);
    EXPECT_EQ(g_log.pauses, 1);
    EXPECT_EQ(g_log.pauseText, "\r\n" + kRule43 + "\r\npaused\r\nhere");
    EXPECT_FALSE(g_ErrorEnded);
    EXPECT_TRUE(g_ErrorReported);
}

// ---------------------------------------------------------------------------
// Uncaught exceptions (the process ends: death tests; the report goes to stdout, which the
// statement sends to stderr so that the death test can match it)

void ToStderr()
{
    fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

RValue* HandlerAnswering3(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, RValue** args)
{
    fprintf(stderr, "handler argc=%d self=%s kind=%u message=%s\n", argc,
            self == g_GlobalObject && other == g_GlobalObject ? "global" : "other", args[0]->Kind(),
            StringValueText(args[0]->obj->FindValueByName("message")));
    *result = MakeReal(3.0);
    return result;
}

RValue* HandlerAnsweringNothing(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**) { return result; }

RValue* HandlerAnsweringUnset(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**)
{
    *result = MakeUnset();
    return result;
}

class UnhandledExceptionTest : public ErrorTest {
protected:
    void SetUp() override
    {
        ErrorTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        g_ErrorReportServices = {nullptr, nullptr, nullptr, nullptr, nullptr};
    }

    static void InstallHandler(ScriptFunction function)
    {
        RValue handler = MakeUndefined();
        CreateMethod(&handler, function, nullptr);
        handler.flags = 0;
        g_UnhandledExceptionHandler = handler;
    }
};

TEST_F(UnhandledExceptionTest, ExceptionStructIsPrintedBetweenRules)
{
    const char* stack[] = {"gml_Script_b", "gml_Script_a (line 4)"};
    EXPECT_EXIT(
        {
            QPKSLException e("m", "long text\n", "gml_Script_b", 4, stack, 2);
            ToStderr();
            ReportUnhandledException(*e.GetValue());
        },
        testing::ExitedWithCode(1),
        "^ERROR!!! :: #{92}\nlong text\n#{92}\ngml_Script_b\ngml_Script_a \\(line 4\\)\n\n$");
}

TEST_F(UnhandledExceptionTest, OtherValuesArePrintedAsText)
{
    EXPECT_EXIT(
        {
            ToStderr();
            ReportUnhandledException(MakeReal(42.0));
        },
        testing::ExitedWithCode(1), "^ERROR!!! :: 42\n\n$");
    EXPECT_EXIT(
        {
            RValue text = MakeUndefined();
            InitStringValue(&text, "thrown text");
            ToStderr();
            ReportUnhandledException(text);
        },
        testing::ExitedWithCode(1), "^ERROR!!! :: thrown text\n\n$");
    // A struct of another class is not unpacked.
    EXPECT_EXIT(
        {
            RValue s = MakeUndefined();
            JS_NewPlainObject(&s);
            s.obj->AddStringProperty("longMessage", "not used", 0);
            ToStderr();
            ReportUnhandledException(s);
        },
        testing::ExitedWithCode(1), "^ERROR!!! :: \\[object Object\\]\n\n$");
}

TEST_F(UnhandledExceptionTest, HandlerDecidesTheExitStatus)
{
    EXPECT_EXIT(
        {
            InstallHandler(&HandlerAnswering3);
            QPKSLException e("handled", "long", "s", 0, nullptr, 0);
            ReportUnhandledException(*e.GetValue());
        },
        testing::ExitedWithCode(3), "^handler argc=1 self=global kind=6 message=handled\n$");
    EXPECT_EXIT(
        {
            InstallHandler(&HandlerAnsweringNothing);
            ReportUnhandledException(MakeReal(1.0));
        },
        testing::ExitedWithCode(0), "");
    // The result is converted with errors suppressed: an unset answer ends with 0.
    EXPECT_EXIT(
        {
            InstallHandler(&HandlerAnsweringUnset);
            ReportUnhandledException(MakeReal(1.0));
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
