// Events: loading and running event records, dispatch with the nesting limit and the
// room-change gate, timeline moments, and the texts that name events in error reports.
#include "Platform/ByteRead.h"
#include "Files/Code/Code_Event.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Script/Script_Main.h"

#include <cstdio>
#include <cstring>

int32_t g_EventDepth = 0;
bool g_ArgumentRelative = false;
TimelineHooks g_TimelineHooks = {nullptr, nullptr, nullptr};

namespace {

// Raises the nesting depth for its lifetime; lowered on every exit, a thrown one included,
// so errors caught by game code below a nested event do not use the depth up.
class EventDepthScope {
public:
    EventDepthScope() : m_before(g_EventDepth++) {}
    ~EventDepthScope() { --g_EventDepth; }
    EventDepthScope(const EventDepthScope&) = delete;
    EventDepthScope& operator=(const EventDepthScope&) = delete;
    int32_t Before() const { return m_before; }

private:
    int32_t m_before;
};

// Sets EventContext for its lifetime and restores the saved one on every exit. A script
// error's report text is built from EventContext when the error is raised, before this
// restores it, so the report still names the failing event.
class EventContextScope {
public:
    EventContextScope(int32_t object, int32_t type, int32_t subtype) : m_saved(EventContext)
    {
        EventContext = {object, type, subtype};
    }
    ~EventContextScope() { EventContext = m_saved; }
    EventContextScope(const EventContextScope&) = delete;
    EventContextScope& operator=(const EventContextScope&) = delete;

private:
    EventContextState m_saved;
};

// A scratch result released on every exit.
class ScratchResult {
public:
    ScratchResult() : m_value(MakeUndefined()) {}
    ~ScratchResult() { FreeValue(&m_value); }
    ScratchResult(const ScratchResult&) = delete;
    ScratchResult& operator=(const ScratchResult&) = delete;
    RValue* Get() { return &m_value; }

private:
    RValue m_value;
};

bool PassesDuringRoomChange(int32_t type)
{
    switch (type) {
    case EVENT_CREATE:
    case EVENT_DESTROY:
    case EVENT_ALARM:
    case EVENT_OTHER:
    case EVENT_PRE_CREATE:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Event records

// The code index sits at byte 32 of the first action record. A list without actions, or
// whose first offset is 0, leaves the event without code instead of reading the file header.
bool ObjectEvent::Load(const uint8_t* actionList, const uint8_t* image)
{
    if (!g_UseCompiledCode && !g_GameHasCode) return true;
    if (actionList == nullptr || ReadI32(actionList) <= 0) return true;
    const uint32_t first = ReadU32(actionList + 4);
    if (first == 0) return true;
    m_code = new CCode(ReadI32(image + first + 32), 0);
    return true;
}

namespace {

// The event's code with relative arguments off and a scratch result (ExecuteCode's test and
// call, made here); inlined into the dispatch, which runs it for every event.
[[gnu::always_inline]] inline void ExecuteEventCode(CCode* code, CInstance* self, CInstance* other)
{
    struct RelativeFlag {
        bool saved = g_ArgumentRelative;
        ~RelativeFlag() { g_ArgumentRelative = saved; }
    } relative;
    g_ArgumentRelative = false;
    ScratchResult result;
    if (code) code->Execute(self, other, result.Get(), 1);
}

} // namespace

void ObjectEvent::Execute(CInstance* self, CInstance* other) { ExecuteEventCode(m_code, self, other); }

// ---------------------------------------------------------------------------
// Dispatch

namespace {

// The object table's entry for an index: Object_Get's lookup, inline for the dispatch paths.
CObjectDef* LookUpObject(int32_t objectIndex) { return g_ObjectHash ? g_ObjectHash->Find(objectIndex) : nullptr; }

// The nesting check, then the found event's code with EventContext naming its defining object.
[[gnu::always_inline]] inline void RunEvent(CInstance* self, CInstance* other, ObjectEvent* event, int32_t type,
                                            int32_t subtype)
{
    EventDepthScope depth;
    if (depth.Before() >= MAX_EVENT_DEPTH) {
        ReportFatalError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting");
        return;
    }
    EventContextScope context(event->m_owner, type, subtype);
    ExecuteEventCode(event->m_code, self, other);   // ObjectEvent::Execute
}

// EventGateAllows' body, inlined into the frame passes' dispatch (Room_HasCurrent and
// Room_ChangePending are header-inline): this runs for every event.
[[gnu::always_inline]] inline bool GateAllows(const CInstance* instance, int32_t type)
{
    if (!Room_HasCurrent()) return false;
    if (type == EVENT_CLEANUP) return !g_SuppressedErrorRaised;
    if (!Room_ChangePending()) return true;
    const bool persistent = instance && (instance->m_instanceFlags & INSTANCE_FLAG_PERSISTENT);
    if (!persistent && !Room_CurrentIsPersistent()) return false;
    return PassesDuringRoomChange(type);
}

// The frame passes' dispatch of an event already found: the gate, then the event, with a
// script error that nothing in the game caught ending here.
void RunInstanceEvent(CInstance* instance, CInstance* other, ObjectEvent* event, int32_t type, int32_t subtype)
{
    if (!GateAllows(instance, type)) return;
    try {
        RunEvent(instance, other, event, type, subtype);
    } catch (QPKSLException& e) {
        ReportUnhandledException(*e.GetValue());
    }
}

} // namespace

// One hash lookup in the object's own map (inherited events were copied in at load), the
// nesting check, then the event's code with EventContext naming the defining object.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    CObjectDef* object = LookUpObject(objectIndex);
    if (object == nullptr) return;
    ObjectEvent* event = object->FindEvent(type, subtype);
    if (event == nullptr) return;
    RunEvent(self, other, event, type, subtype);
}

// Clean-up passes a pending room change but not a recorded suppressed error; otherwise a
// pending change lets through only create, destroy, alarm, other and pre-create events of
// persistent instances, or of every instance in a persistent room. No room: nothing runs.
bool EventGateAllows(const CInstance* instance, int32_t type) { return GateAllows(instance, type); }

void PerformObjectEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype)
{
    if (instance == nullptr) return;
    if (EventGateAllows(instance, type)) PerformEvent(instance, other, objectIndex, type, subtype);
}

// The frame passes' entry: a script error that nothing in the game caught ends here. The
// gate asks nothing of the event and changes nothing, so the event is looked up first and
// an instance whose object lacks it costs two lookups.
void PerformInstanceEvent(CInstance* instance, CInstance* other, int32_t type, int32_t subtype)
{
    if (instance == nullptr) return;
    CObjectDef* object = LookUpObject(instance->m_objectIndex);
    if (object == nullptr) return;
    ObjectEvent* event = object->FindEvent(type, subtype);
    if (event == nullptr) return;
    RunInstanceEvent(instance, other, event, type, subtype);
}

// As PerformInstanceEvent(instance, instance, ...) for a pass that walks the instances of
// the object it holds: an instance whose object index is that object's skips the table lookup.
void PerformInstanceEventOf(CInstance* instance, CObjectDef* object, int32_t type, int32_t subtype)
{
    if (object == nullptr || instance->m_objectIndex != object->m_index) {
        PerformInstanceEvent(instance, instance, type, subtype);
        return;
    }
    ObjectEvent* event = object->FindEvent(type, subtype);
    if (event != nullptr) RunInstanceEvent(instance, instance, event, type, subtype);
}

void PerformFoundInstanceEvent(CInstance* instance, CObjectDef* object, ObjectEvent* event, int32_t type,
                               int32_t subtype)
{
    if (object == nullptr || instance->m_objectIndex != object->m_index) PerformInstanceEvent(instance, instance, type, subtype);
    else if (event != nullptr) RunInstanceEvent(instance, instance, event, type, subtype);
}

// Walks the room's active list reading each successor first. The gate is asked anew for
// each instance, since an event may request a room change; the walk ends when the room
// goes, and a clean-up walk also ends once a suppressed error has been recorded.
void PerformEventAll(int32_t type, int32_t subtype)
{
    if (Room_ChangePending() || !Room_HasCurrent()) return;
    CInstance* instance = Room_FirstActiveInstance();
    while (instance) {
        CInstance* next = Room_NextActiveInstance(instance);
        if (!(instance->m_instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED))) {
            if (!Room_HasCurrent()) break;
            if (type == EVENT_CLEANUP && g_SuppressedErrorRaised) break;
            if (EventGateAllows(instance, type))
                PerformEvent(instance, instance, instance->m_objectIndex, type, subtype);
        }
        instance = next;
    }
}

// A moment is an ObjectEvent or a script reference (id × 2 + 1); EventContext names the
// timeline and the moment's time while it runs.
void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment)
{
    if (Room_ChangePending()) return;
    if (g_TimelineHooks.exists == nullptr || !g_TimelineHooks.exists(timeline)) return;
    const uintptr_t word = g_TimelineHooks.getEvent ? g_TimelineHooks.getEvent(timeline, moment) : 0;
    if (word == 0) return;
    const int32_t time = g_TimelineHooks.getTime ? g_TimelineHooks.getTime(timeline, moment) : 0;

    EventContextScope context(timeline, EVENT_TYPE_TIMELINE, time);
    if (word & 1) {
        ScratchResult result;
        Script_Execute(static_cast<int32_t>(word >> 1), self, other, 0, result.Get(), nullptr);
    } else {
        reinterpret_cast<ObjectEvent*>(word)->Execute(self, other);
    }
}

// ---------------------------------------------------------------------------
// Names of events

namespace {

char s_descriptionBuffer[512];
char s_keyNameBuffer[64];
char s_mouseNameBuffer[64];
char s_otherNameBuffer[64];

} // namespace

const char* GetKeyName(int32_t code)
{
    switch (code) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: break;
    }
    if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
        snprintf(s_keyNameBuffer, sizeof s_keyNameBuffer, "%c-key", code);
    } else if (code >= 96 && code <= 105) {
        snprintf(s_keyNameBuffer, sizeof s_keyNameBuffer, "Keypad-%d", code - 96);
    } else if (code >= 112 && code <= 123) {
        snprintf(s_keyNameBuffer, sizeof s_keyNameBuffer, "F%d", code - 111);
    } else {
        return "<unknown>";
    }
    return s_keyNameBuffer;
}

const char* GetMouseEventName(int32_t subtype)
{
    static const char* const kNames[] = {
        "Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed", "Right Pressed",
        "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
    };
    static const char* const kJoystick[] = {"Left", "Right", "Up", "Down"};
    static const char* const kGlob[] = {
        "Glob Left Button", "Glob Right Button", "Glob Middle Button", "Glob Left Pressed", "Glob Right Pressed",
        "Glob Middle Pressed", "Glob Left Released", "Glob Right Released", "Glob Middle Released",
    };
    if (subtype >= 0 && subtype <= 11) return kNames[subtype];
    if (subtype >= 16 && subtype <= 19) {
        snprintf(s_mouseNameBuffer, sizeof s_mouseNameBuffer, "Joystick 1 %s", kJoystick[subtype - 16]);
    } else if (subtype >= 21 && subtype <= 28) {
        snprintf(s_mouseNameBuffer, sizeof s_mouseNameBuffer, "Joystick 1 Button %d", subtype - 20);
    } else if (subtype >= 31 && subtype <= 34) {
        snprintf(s_mouseNameBuffer, sizeof s_mouseNameBuffer, "Joystick 2 %s", kJoystick[subtype - 31]);
    } else if (subtype >= 36 && subtype <= 43) {
        snprintf(s_mouseNameBuffer, sizeof s_mouseNameBuffer, "Joystick 2 Button %d", subtype - 35);
    } else if (subtype >= 50 && subtype <= 58) {
        return kGlob[subtype - 50];
    } else if (subtype == 60) {
        return "Mouse Wheel Up";
    } else if (subtype == 61) {
        return "Mouse Wheel Down";
    } else {
        return "<unknown>";
    }
    return s_mouseNameBuffer;
}

const char* GetOtherEventName(int32_t subtype)
{
    static const char* const kNames[] = {
        "Outside Room", "Intersect Boundary", "Game Start", "Game End", "Room Start",
        "Room End", "No More Lives", "Animation End", "End Of Path", "No More Health",
    };
    if (subtype >= 0 && subtype <= 9) return kNames[subtype];
    if (subtype >= 10 && subtype <= 25) {
        snprintf(s_otherNameBuffer, sizeof s_otherNameBuffer, "User Defined %d", subtype - 10);
    } else if (subtype == 30) {
        return "Close Button";
    } else if (subtype >= 40 && subtype <= 47) {
        snprintf(s_otherNameBuffer, sizeof s_otherNameBuffer, "Outside View %d", subtype - 40);
    } else if (subtype >= 50 && subtype <= 57) {
        snprintf(s_otherNameBuffer, sizeof s_otherNameBuffer, "Boundary View %d", subtype - 50);
    } else if (subtype == 58) {
        return "Animation Update";
    } else {
        return "<unknown>";
    }
    return s_otherNameBuffer;
}

const char* GetAsyncEventName(int32_t subtype)
{
    switch (subtype) {
    case 60: return "Image Loaded";
    case 61: return "Sound Loaded";
    case 62: return "HTTP";
    case 63: return "Dialog";
    case 67: return "Cloud";
    case 68: return "Networking";
    case 69: return "Steam";
    case 70: return "Social";
    case 71: return "Push";
    case 72: return "Save-Load";
    case 73: return "Audio Recording";
    case 74: return "Audio Playback";
    case 75: return "System Event";
    default: return "<unknown>";
    }
}

// Built in one 512-byte buffer that the next call overwrites.
const char* GetEventDescription(int32_t type, int32_t subtype)
{
    char* out = s_descriptionBuffer;
    const size_t size = sizeof s_descriptionBuffer;
    switch (type) {
    case EVENT_CREATE: snprintf(out, size, "Create Event"); break;
    case EVENT_DESTROY: snprintf(out, size, "Destroy Event"); break;
    case EVENT_ALARM: snprintf(out, size, "Alarm Event for alarm %d", subtype); break;
    case EVENT_STEP: snprintf(out, size, " Step Event%d", subtype); break;
    case EVENT_COLLISION: {
        // A nameless object gives an empty name rather than a null %s argument.
        const char* name = Object_GetName(subtype);
        snprintf(out, size, " Step Event%s", name ? name : "");
        break;
    }
    case EVENT_KEYBOARD: snprintf(out, size, "Keyboard Event for %s Key", GetKeyName(subtype)); break;
    case EVENT_MOUSE: snprintf(out, size, "Mouse Event for %s", GetMouseEventName(subtype)); break;
    case EVENT_OTHER:
        if (subtype >= 60) snprintf(out, size, "Async Event: %s", GetAsyncEventName(subtype));
        else snprintf(out, size, "Other Event: %s", GetOtherEventName(subtype));
        break;
    case EVENT_DRAW: snprintf(out, size, "Draw Event"); break;
    case EVENT_KEYPRESS: snprintf(out, size, "Key Press Event for %s Key", GetKeyName(subtype)); break;
    case EVENT_KEYRELEASE: snprintf(out, size, "Key Release Event for %s Key", GetKeyName(subtype)); break;
    case EVENT_PRE_CREATE: snprintf(out, size, "PreCreate Event"); break;
    default: snprintf(out, size, "<Unknown Event>"); break;
    }
    return out;
}
