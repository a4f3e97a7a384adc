// Events: dispatch through code objects, the nesting limit, EventContext and depth across
// script errors, the room-change gate, the room walk, timeline moments and event names.
#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Value.h"
#include "Files/Script/Script_Main.h"
#include "InstanceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What one run of a compiled test function saw.
struct Call {
    int32_t function;
    EventContextState context;
    int32_t depth;
    QPObjectBase* self;
    QPObjectBase* other;
    bool relative;
};
std::vector<Call> s_calls;

// The event the recursive function performs, and what the catching function saw.
struct Target {
    int32_t object, type, subtype;
};
Target s_recurseTarget;
Target s_catchTarget;
std::string s_caughtReport;
std::vector<Call> s_afterCatch;

void Log(int32_t function, QPObjectBase* self, QPObjectBase* other)
{
    s_calls.push_back({function, EventContext, g_EventDepth, self, other, g_ArgumentRelative});
}

std::string LongMessage(QPKSLException& e)
{
    RValue* v = e.GetValue();
    RValue* text = v->Kind() == VALUE_OBJECT && v->obj ? v->obj->FindValueByName("longMessage") : nullptr;
    std::string out = text && text->Kind() == VALUE_STRING ? StringValueText(text) : "";
    FreeValue(v);
    return out;
}

// ---- the compiled-script table of these tests
enum : int32_t {
    kRecord,
    kRecurse,
    kThrow,
    kCatchBelow,
    kRequestRoomChange,
    kLeaveRoom,
    kRaiseSuppressed,
    kSetRelativeAndThrow,
    kThrowOther,
    kFunctionCount
};

RValue* Record(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    Log(kRecord, self, other);
    return result;
}

RValue* Recurse(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    Log(kRecurse, self, other);
    PerformEvent(static_cast<CInstance*>(self), static_cast<CInstance*>(other), s_recurseTarget.object,
                 s_recurseTarget.type, s_recurseTarget.subtype);
    return result;
}

RValue* Throw(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    Log(kThrow, self, other);
    ReportFatalError("boom %d", 7);
    return result;
}

// Game code's try/catch around a nested event whose code raises a script error.
RValue* CatchBelow(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    Log(kCatchBelow, self, other);
    try {
        PerformEvent(static_cast<CInstance*>(self), static_cast<CInstance*>(other), s_catchTarget.object,
                     s_catchTarget.type, s_catchTarget.subtype);
    } catch (QPKSLException& e) {
        s_caughtReport = LongMessage(e);
    }
    s_afterCatch.push_back({kCatchBelow, EventContext, g_EventDepth, self, other, g_ArgumentRelative});
    return result;
}

RValue* RequestRoomChange(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    Log(kRequestRoomChange, self, other);
    NewRoomCode = 3;
    return result;
}

RValue* RaiseSuppressed(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    Log(kRaiseSuppressed, self, other);
    g_SuppressedErrorRaised = true;
    return result;
}

RValue* SetRelativeAndThrow(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    Log(kSetRelativeAndThrow, self, other);
    g_ArgumentRelative = true;
    ReportFatalError("relative");
    return result;
}

RValue* ThrowOther(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**)
{
    throw std::runtime_error("not a script error");
    return result;
}

// The fixture's room list, for the function that takes its instance out of the room.
std::vector<CInstance*>* s_room = nullptr;

RValue* LeaveRoom(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    Log(kLeaveRoom, self, other);
    s_room->erase(std::find(s_room->begin(), s_room->end(), static_cast<CInstance*>(self)));
    return result;
}

CompiledScriptEntry s_table[kFunctionCount] = {
    {"ksl_Object_test_Record", &Record, nullptr},
    {"ksl_Object_test_Recurse", &Recurse, nullptr},
    {"ksl_Object_test_Throw", &Throw, nullptr},
    {"ksl_Object_test_CatchBelow", &CatchBelow, nullptr},
    {"ksl_Object_test_RequestRoomChange", &RequestRoomChange, nullptr},
    {"ksl_Object_test_LeaveRoom", &LeaveRoom, nullptr},
    {"ksl_Object_test_RaiseSuppressed", &RaiseSuppressed, nullptr},
    {"ksl_Object_test_SetRelativeAndThrow", &SetRelativeAndThrow, nullptr},
    {"ksl_Object_test_ThrowOther", &ThrowOther, nullptr},
};

class EventTest : public testsupport::InstanceWorldTest {
protected:
    void SetUp() override
    {
        InstanceWorldTest::SetUp();
        m_link = CompiledCodeLink {};
        m_link.compiledFunctionCount = kFunctionCount;
        m_link.compiledScripts = s_table;
        InstallCompiledCodeLink(&m_link);
        s_room = &Room();
        s_calls.clear();
        s_afterCatch.clear();
        s_caughtReport.clear();
        s_hasRoom = true;
        s_roomPersistent = false;
        g_RoomStateHooks.hasCurrentRoom = [] { return s_hasRoom; };
        g_RoomStateHooks.currentRoomPersistent = [] { return s_roomPersistent; };
        g_EventDepth = 0;
        g_ArgumentRelative = false;
        EventContext = {-1, -1, -1};
    }

    void TearDown() override
    {
        NewRoomCode = ROOM_CODE_NONE;
        g_TimelineHooks = TimelineHooks {};
        InstanceWorldTest::TearDown();
        for (ObjectEvent* e : m_events) {
            delete e->m_code;
            delete e;
        }
        ResetCompiledCodeLink();
    }

    // Gives the object an event of its own running the test function.
    ObjectEvent* AddEvent(CObjectDef* object, int32_t type, int32_t subtype, int32_t function)
    {
        auto* e = new ObjectEvent();
        e->m_owner = object->m_index;
        e->m_code = new CCode(function, 0);
        object->InsertEvent(MakeEventKey(type, subtype), e);
        m_events.push_back(e);
        return e;
    }

    static int32_t CountOf(int32_t function)
    {
        return static_cast<int32_t>(
            std::count_if(s_calls.begin(), s_calls.end(), [&](const Call& c) { return c.function == function; }));
    }

    static bool SameContext(const EventContextState& a, const EventContextState& b)
    {
        return a.object == b.object && a.type == b.type && a.subtype == b.subtype;
    }

    static inline bool s_hasRoom = true;
    static inline bool s_roomPersistent = false;
    CompiledCodeLink m_link {};
    std::vector<ObjectEvent*> m_events;
};

const char* const kRecursionMessage =
    "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting";

// ---------------------------------------------------------------------------
// Dispatch

TEST_F(EventTest, RunsTheEventWithItsContextAndRestoresIt)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_OTHER, 12, kRecord);
    CInstance* self = MakeInstance(o);
    CInstance* other = MakeInstance(o);
    EventContext = {5, 6, 7};
    g_ArgumentRelative = true;

    PerformEvent(self, other, o->m_index, EVENT_OTHER, 12);

    ASSERT_EQ(s_calls.size(), 1u);
    const Call& c = s_calls[0];
    EXPECT_TRUE(SameContext(c.context, {o->m_index, EVENT_OTHER, 12}));
    EXPECT_EQ(c.depth, 1);
    EXPECT_EQ(c.self, self);
    EXPECT_EQ(c.other, other);
    EXPECT_FALSE(c.relative);
    EXPECT_TRUE(SameContext(EventContext, {5, 6, 7}));
    EXPECT_EQ(g_EventDepth, 0);
    EXPECT_TRUE(g_ArgumentRelative);

    // Unknown object or event: nothing at all.
    PerformEvent(self, other, 999, EVENT_OTHER, 12);
    PerformEvent(self, other, o->m_index, EVENT_OTHER, 13);
    EXPECT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(g_EventDepth, 0);
}

TEST_F(EventTest, InheritedEventNamesTheParentInTheContext)
{
    CObjectDef* parent = MakeObject();
    CObjectDef* child = MakeObject(parent->m_index);
    AddEvent(parent, EVENT_STEP, 0, kRecord);
    child->InheritEvents();
    CInstance* i = MakeInstance(child);

    PerformEvent(i, i, child->m_index, EVENT_STEP, 0);

    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_TRUE(SameContext(s_calls[0].context, {parent->m_index, EVENT_STEP, 0}));
}

// An event that performs itself runs 32 times nested; the 33rd is refused.
TEST_F(EventTest, NestingStopsAtThirtyTwo)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_OTHER, 10, kRecurse);
    s_recurseTarget = {o->m_index, EVENT_OTHER, 10};
    CInstance* i = MakeInstance(o);
    EventContext = {1, 2, 3};

    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { PerformEvent(i, i, o->m_index, EVENT_OTHER, 10); }),
              kRecursionMessage);
    ASSERT_EQ(s_calls.size(), 32u);
    EXPECT_EQ(s_calls.front().depth, 1);
    EXPECT_EQ(s_calls.back().depth, 32);
    EXPECT_EQ(g_EventDepth, 0);
    EXPECT_TRUE(SameContext(EventContext, {1, 2, 3}));
}

TEST_F(EventTest, SuppressedNestingErrorSkipsTheEvent)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_OTHER, 10, kRecurse);
    s_recurseTarget = {o->m_index, EVENT_OTHER, 10};
    CInstance* i = MakeInstance(o);
    {
        ErrorProbe probe;
        PerformEvent(i, i, o->m_index, EVENT_OTHER, 10);
        EXPECT_TRUE(probe.Failed());
    }
    EXPECT_EQ(s_calls.size(), 32u);
    EXPECT_EQ(g_EventDepth, 0);
}

// A script error caught by game code below a nested event must give back the depth and
// the context: 40 caught errors later the full nesting depth is still there.
TEST_F(EventTest, CaughtScriptErrorsRestoreDepthAndContext)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_OTHER, 10, kThrow);
    AddEvent(o, EVENT_OTHER, 11, kCatchBelow);
    AddEvent(o, EVENT_OTHER, 12, kRecurse);
    s_catchTarget = {o->m_index, EVENT_OTHER, 10};
    s_recurseTarget = {o->m_index, EVENT_OTHER, 12};
    CInstance* i = MakeInstance(o);
    EventContext = {77, 88, 99};

    for (int k = 0; k < 40; ++k) {
        PerformEvent(i, i, o->m_index, EVENT_OTHER, 11);
        ASSERT_EQ(g_EventDepth, 0) << "after caught error " << k;
        ASSERT_TRUE(SameContext(EventContext, {77, 88, 99})) << "after caught error " << k;
    }
    EXPECT_EQ(CountOf(kThrow), 40);
    ASSERT_EQ(s_afterCatch.size(), 40u);
    for (const Call& c : s_afterCatch) {
        EXPECT_TRUE(SameContext(c.context, {o->m_index, EVENT_OTHER, 11}));
        EXPECT_EQ(c.depth, 1);
    }
    // The report was built while the failing event was still the context.
    const std::string name = Object_GetName(o->m_index);
    EXPECT_NE(s_caughtReport.find("of Other Event: User Defined 0\nfor object " + name + ":"), std::string::npos)
        << s_caughtReport;
    EXPECT_NE(s_caughtReport.find("boom 7"), std::string::npos);

    // Nested from inside a running event as well.
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { PerformEvent(i, i, o->m_index, EVENT_OTHER, 12); }),
              kRecursionMessage);
    EXPECT_EQ(CountOf(kRecurse), 32);
    EXPECT_EQ(g_EventDepth, 0);
    EXPECT_TRUE(SameContext(EventContext, {77, 88, 99}));
}

TEST_F(EventTest, ErrorLeavingTheTopEventRestoresContextAndFlag)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_OTHER, 10, kThrow);
    AddEvent(o, EVENT_OTHER, 13, kSetRelativeAndThrow);
    CInstance* i = MakeInstance(o);
    EventContext = {4, 4, 4};

    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { PerformEvent(i, i, o->m_index, EVENT_OTHER, 10); }), "boom 7");
    EXPECT_EQ(g_EventDepth, 0);
    EXPECT_TRUE(SameContext(EventContext, {4, 4, 4}));

    g_ArgumentRelative = false;
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { PerformEvent(i, i, o->m_index, EVENT_OTHER, 13); }), "relative");
    EXPECT_FALSE(g_ArgumentRelative);
}

TEST_F(EventTest, InstanceEventPassesOtherExceptionsOn)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_STEP, 0, kThrowOther);
    AddEvent(o, EVENT_STEP, 1, kRecord);
    CInstance* i = MakeInstance(o);
    CInstance* other = MakeInstance(o);
    EXPECT_THROW(PerformInstanceEvent(i, i, EVENT_STEP, 0), std::runtime_error);
    EXPECT_EQ(g_EventDepth, 0);

    PerformInstanceEvent(nullptr, i, EVENT_STEP, 1);
    PerformInstanceEvent(i, other, EVENT_STEP, 1);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].self, i);
    EXPECT_EQ(s_calls[0].other, other);
}

using EventDeathTest = EventTest;

TEST_F(EventDeathTest, UncaughtScriptErrorInAnInstanceEventEndsTheRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_STEP, 0, kThrow);
    CInstance* i = MakeInstance(o);
    g_ErrorsHeadless = true;
    EXPECT_EXIT(PerformInstanceEvent(i, i, EVENT_STEP, 0), testing::ExitedWithCode(1), "");
    g_ErrorsHeadless = false;
}

// ---------------------------------------------------------------------------
// The room-change gate

TEST_F(EventTest, RoomChangeGate)
{
    struct Case {
        bool hasRoom;
        bool pending;
        bool roomPersistent;
        bool instancePersistent;
        bool suppressedRaised;
        int32_t type;
        bool runs;
    } cases[] = {
        {true, false, false, false, false, EVENT_STEP, true},
        {true, false, false, false, false, EVENT_DRAW, true},
        {true, true, false, false, false, EVENT_STEP, false},
        {true, true, false, false, false, EVENT_ALARM, false},
        {true, true, false, false, false, EVENT_CREATE, false},
        {true, true, false, true, false, EVENT_ALARM, true},
        {true, true, false, true, false, EVENT_STEP, false},
        {true, true, false, true, false, EVENT_DRAW, false},
        {true, true, false, true, false, EVENT_CREATE, true},
        {true, true, false, true, false, EVENT_DESTROY, true},
        {true, true, false, true, false, EVENT_OTHER, true},
        {true, true, false, true, false, EVENT_PRE_CREATE, true},
        {true, true, true, false, false, EVENT_CREATE, true},
        {true, true, true, false, false, EVENT_DESTROY, true},
        {true, true, true, false, false, EVENT_ALARM, true},
        {true, true, true, false, false, EVENT_OTHER, true},
        {true, true, true, false, false, EVENT_PRE_CREATE, true},
        {true, true, true, false, false, EVENT_STEP, false},
        {true, true, true, false, false, EVENT_KEYPRESS, false},
        {true, true, false, false, false, EVENT_CLEANUP, true},
        {true, false, false, false, true, EVENT_CLEANUP, false},
        {true, true, false, false, true, EVENT_CLEANUP, false},
        {true, false, false, false, true, EVENT_STEP, true},
        {false, false, false, false, false, EVENT_STEP, false},
        {false, false, false, false, false, EVENT_CLEANUP, false},
        {false, false, true, true, false, EVENT_CREATE, false},
    };
    CObjectDef* o = MakeObject();
    for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) AddEvent(o, type, 0, kRecord);
    CInstance* plain = MakeInstance(o);
    CInstance* persistent = MakeInstance(o);
    persistent->m_instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    plain->m_instanceFlags &= ~INSTANCE_FLAG_PERSISTENT;

    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        s_hasRoom = c.hasRoom;
        s_roomPersistent = c.roomPersistent;
        NewRoomCode = c.pending ? 4 : ROOM_CODE_NONE;
        CInstance* i = c.instancePersistent ? persistent : plain;
        for (int route = 0; route < 2; ++route) {
            s_calls.clear();
            g_SuppressedErrorRaised = c.suppressedRaised;
            EXPECT_EQ(EventGateAllows(i, c.type), c.runs);
            if (route == 0) PerformInstanceEvent(i, i, c.type, 0);
            else PerformObjectEvent(i, i, o->m_index, c.type, 0);
            EXPECT_EQ(s_calls.size(), c.runs ? 1u : 0u) << "route " << route;
        }
    }
    g_SuppressedErrorRaised = false;
}

// ---------------------------------------------------------------------------
// The room walk

TEST_F(EventTest, EventAllWalksTheRoomUnderTheGateAsItChanges)
{
    CObjectDef* first = MakeObject();
    CObjectDef* rest = MakeObject();
    AddEvent(first, EVENT_ALARM, 1, kRequestRoomChange);
    AddEvent(rest, EVENT_ALARM, 1, kRecord);
    CInstance* a = MakeInstance(first);
    CInstance* plain = MakeInstance(rest);
    CInstance* destroyed = MakeInstance(rest);
    CInstance* persistent = MakeInstance(rest);
    CInstance* deactivated = MakeInstance(rest);
    destroyed->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    destroyed->m_instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    deactivated->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT;
    persistent->m_instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    plain->m_instanceFlags &= ~INSTANCE_FLAG_PERSISTENT;

    PerformEventAll(EVENT_ALARM, 1);

    // The first event requested a room change: the plain instance is then refused.
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_EQ(s_calls[0].self, a);
    EXPECT_EQ(s_calls[0].other, a);
    EXPECT_EQ(s_calls[1].self, persistent);
    EXPECT_EQ(s_calls[1].other, persistent);

    // Nothing starts while a change is pending or without a room.
    s_calls.clear();
    PerformEventAll(EVENT_ALARM, 1);
    NewRoomCode = ROOM_CODE_NONE;
    s_hasRoom = false;
    PerformEventAll(EVENT_ALARM, 1);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(EventTest, EventAllReadsTheSuccessorFirst)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_STEP, 2, kLeaveRoom);
    CInstance* a = MakeInstance(o);
    CInstance* b = MakeInstance(o);
    CInstance* c = MakeInstance(o);
    PerformEventAll(EVENT_STEP, 2);
    ASSERT_EQ(s_calls.size(), 3u);
    EXPECT_EQ(s_calls[0].self, a);
    EXPECT_EQ(s_calls[1].self, b);
    EXPECT_EQ(s_calls[2].self, c);
    // The instances left the fixture's room list; put them back for the tear-down.
    Room() = {a, b, c};
}

TEST_F(EventTest, CleanUpWalkStopsAtASuppressedError)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_CLEANUP, 0, kRaiseSuppressed);
    MakeInstance(o);
    MakeInstance(o);
    PerformEventAll(EVENT_CLEANUP, 0);
    EXPECT_EQ(s_calls.size(), 1u);
    g_SuppressedErrorRaised = false;

    // Other walks are not stopped by it.
    s_calls.clear();
    AddEvent(o, EVENT_STEP, 0, kRaiseSuppressed);
    PerformEventAll(EVENT_STEP, 0);
    EXPECT_EQ(s_calls.size(), 2u);
    g_SuppressedErrorRaised = false;
}

// ---------------------------------------------------------------------------
// Timeline moments

TEST_F(EventTest, TimelineMomentsRunWithTheirContext)
{
    static ObjectEvent* s_momentEvent = nullptr;
    CObjectDef* holder = MakeObject();
    s_momentEvent = AddEvent(holder, EVENT_OTHER, 50, kRecord);

    // One script (SCPT: count, record offsets; record: name offset, code index) bound to
    // the recording function; a moment refers to it by its id × 2 + 1.
    static const uint32_t kScriptImage[] = {0, 0, 0x0074696Bu /* "kit" */, 8, kRecord, 1, 12};
    const auto* image = reinterpret_cast<const uint8_t*>(kScriptImage);
    Script_Init();
    ASSERT_TRUE(ReadScriptsChunk(image + 20, 8, image));
    ASSERT_TRUE(Script_Prepare(nullptr, 0));
    ASSERT_TRUE(Script_Exists(100000));

    g_TimelineHooks.exists = [](int32_t t) { return t == 2; };
    g_TimelineHooks.getEvent = [](int32_t, int32_t moment) -> uintptr_t {
        if (moment == 0) return reinterpret_cast<uintptr_t>(s_momentEvent);
        if (moment == 1) return uintptr_t {100000} * 2 + 1;
        return 0;
    };
    g_TimelineHooks.getTime = [](int32_t, int32_t moment) { return 30 + moment; };
    CInstance* i = MakeInstance(holder);
    EventContext = {9, 9, 9};
    g_ArgumentRelative = true;

    PerformTimelineMoment(i, i, 2, 0);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_TRUE(SameContext(s_calls[0].context, {2, EVENT_TYPE_TIMELINE, 30}));
    EXPECT_FALSE(s_calls[0].relative);
    EXPECT_TRUE(SameContext(EventContext, {9, 9, 9}));
    EXPECT_TRUE(g_ArgumentRelative);

    PerformTimelineMoment(i, i, 2, 1);
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_TRUE(SameContext(s_calls[1].context, {2, EVENT_TYPE_TIMELINE, 31}));
    EXPECT_EQ(s_calls[1].self, i);
    EXPECT_TRUE(SameContext(EventContext, {9, 9, 9}));

    PerformTimelineMoment(i, i, 2, 2);   // moment without an event
    PerformTimelineMoment(i, i, 5, 0);   // unknown timeline
    NewRoomCode = 1;
    PerformTimelineMoment(i, i, 2, 0);   // room change pending
    NewRoomCode = ROOM_CODE_NONE;
    EXPECT_EQ(s_calls.size(), 2u);
    testing::internal::CaptureStdout();
    Script_Free();
    testing::internal::GetCapturedStdout();
}

// ---------------------------------------------------------------------------
// Names of events

TEST(EventNamesTest, Descriptions)
{
    struct Case {
        int32_t type, subtype;
        const char* text;
    } cases[] = {
        {0, 0, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 3, "Alarm Event for alarm 3"},
        {3, 1, " Step Event1"},
        {5, 65, "Keyboard Event for A-key Key"},
        {5, 0, "Keyboard Event for <no key> Key"},
        {6, 22, "Mouse Event for Joystick 1 Button 2"},
        {6, 62, "Mouse Event for <unknown>"},
        {7, 62, "Async Event: HTTP"},
        {7, 4, "Other Event: Room Start"},
        {7, 59, "Other Event: <unknown>"},
        {7, 64, "Async Event: <unknown>"},
        {7, 75, "Async Event: System Event"},
        {8, 0, "Draw Event"},
        {9, 112, "Key Press Event for F1 Key"},
        {10, 96, "Key Release Event for Keypad-0 Key"},
        {11, 0, "<Unknown Event>"},
        {12, 0, "<Unknown Event>"},
        {13, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
        {-2, 0, "<Unknown Event>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetEventDescription(c.type, c.subtype), c.text) << c.type << "," << c.subtype;
}

TEST(EventNamesTest, CollisionDescriptionNamesTheOtherObject)
{
    MemoryManager::Init();
    InitObjectTable();
    const int32_t named = AddInternalObject();
    CObjectDef* bare = Object_Get(AddInternalObject());
    bare->SetName(nullptr);
    EXPECT_STREQ(GetEventDescription(4, named), " Step Event__QPInternalObject__0");
    EXPECT_STREQ(GetEventDescription(4, bare->m_index), " Step Event");
    EXPECT_STREQ(GetEventDescription(4, 42), " Step Event<undefined>");
    Object_FreeAll();
}

TEST(EventNamesTest, KeyNames)
{
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "<no key>"},    {1, "<any key>"},   {8, "<Backspace>"}, {9, "<Tab>"},        {13, "<Enter>"},
        {16, "<Shift>"},    {17, "<Ctrl>"},     {18, "<Alt>"},      {27, "<Escape>"},    {32, "<Space>"},
        {33, "<Page Up>"},  {34, "<Page Down>"}, {35, "<End>"},     {36, "<Home>"},      {37, "<Left>"},
        {38, "<Up>"},       {39, "<Right>"},    {40, "<Down>"},     {45, "<Insert>"},    {46, "<Delete>"},
        {48, "0-key"},      {57, "9-key"},      {65, "A-key"},      {90, "Z-key"},       {96, "Keypad-0"},
        {105, "Keypad-9"},  {106, "Keypad *"},  {107, "Keypad +"},  {108, "<unknown>"},  {109, "Keypad -"},
        {110, "Keypad ."},  {111, "Keypad /"},  {112, "F1"},        {123, "F12"},        {124, "<unknown>"},
        {128, "<unknown>"}, {129, "<unknown>"}, {2, "<unknown>"},   {58, "<unknown>"},   {97, "Keypad-1"},
        {91, "<unknown>"},  {-1, "<unknown>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(GetKeyName(c.code), c.text) << c.code;
}

TEST(EventNamesTest, MouseOtherAndAsyncNames)
{
    struct Case {
        const char* (*name)(int32_t);
        int32_t subtype;
        const char* text;
    } cases[] = {
        {&GetMouseEventName, 0, "Left Button"},
        {&GetMouseEventName, 3, "No Button"},
        {&GetMouseEventName, 9, "Middle Released"},
        {&GetMouseEventName, 11, "Mouse Leave"},
        {&GetMouseEventName, 12, "<unknown>"},
        {&GetMouseEventName, 16, "Joystick 1 Left"},
        {&GetMouseEventName, 19, "Joystick 1 Down"},
        {&GetMouseEventName, 20, "<unknown>"},
        {&GetMouseEventName, 21, "Joystick 1 Button 1"},
        {&GetMouseEventName, 28, "Joystick 1 Button 8"},
        {&GetMouseEventName, 31, "Joystick 2 Left"},
        {&GetMouseEventName, 34, "Joystick 2 Down"},
        {&GetMouseEventName, 35, "<unknown>"},
        {&GetMouseEventName, 36, "Joystick 2 Button 1"},
        {&GetMouseEventName, 43, "Joystick 2 Button 8"},
        {&GetMouseEventName, 50, "Glob Left Button"},
        {&GetMouseEventName, 54, "Glob Right Pressed"},
        {&GetMouseEventName, 58, "Glob Middle Released"},
        {&GetMouseEventName, 59, "<unknown>"},
        {&GetMouseEventName, 60, "Mouse Wheel Up"},
        {&GetMouseEventName, 61, "Mouse Wheel Down"},
        {&GetMouseEventName, 62, "<unknown>"},
        {&GetMouseEventName, -1, "<unknown>"},
        {&GetOtherEventName, 0, "Outside Room"},
        {&GetOtherEventName, 6, "No More Lives"},
        {&GetOtherEventName, 9, "No More Health"},
        {&GetOtherEventName, 10, "User Defined 0"},
        {&GetOtherEventName, 25, "User Defined 15"},
        {&GetOtherEventName, 26, "<unknown>"},
        {&GetOtherEventName, 30, "Close Button"},
        {&GetOtherEventName, 40, "Outside View 0"},
        {&GetOtherEventName, 47, "Outside View 7"},
        {&GetOtherEventName, 48, "<unknown>"},
        {&GetOtherEventName, 50, "Boundary View 0"},
        {&GetOtherEventName, 57, "Boundary View 7"},
        {&GetOtherEventName, 58, "Animation Update"},
        {&GetOtherEventName, 59, "<unknown>"},
        {&GetOtherEventName, -1, "<unknown>"},
        {&GetAsyncEventName, 60, "Image Loaded"},
        {&GetAsyncEventName, 61, "Sound Loaded"},
        {&GetAsyncEventName, 63, "Dialog"},
        {&GetAsyncEventName, 64, "<unknown>"},
        {&GetAsyncEventName, 65, "<unknown>"},
        {&GetAsyncEventName, 66, "<unknown>"},
        {&GetAsyncEventName, 67, "Cloud"},
        {&GetAsyncEventName, 68, "Networking"},
        {&GetAsyncEventName, 69, "Steam"},
        {&GetAsyncEventName, 70, "Social"},
        {&GetAsyncEventName, 71, "Push"},
        {&GetAsyncEventName, 72, "Save-Load"},
        {&GetAsyncEventName, 73, "Audio Recording"},
        {&GetAsyncEventName, 74, "Audio Playback"},
        {&GetAsyncEventName, 76, "<unknown>"},
        {&GetAsyncEventName, 59, "<unknown>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.name(c.subtype), c.text) << c.subtype;
}

} // namespace
