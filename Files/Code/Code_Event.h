// Events: the running event's context, event records, dispatch and the texts naming events.
#ifndef RUNNER_CODE_EVENT_H
#define RUNNER_CODE_EVENT_H

#include <cstdint>

class CCode;
class CInstance;

// Event types.
enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_TRIGGER = 11,
    EVENT_CLEANUP = 12,
    EVENT_GESTURE = 13,
    EVENT_PRE_CREATE = 14,
    EVENT_TYPE_COUNT = 15,
};

// Step subtypes.
constexpr int32_t EVENT_STEP_NORMAL = 0;
constexpr int32_t EVENT_STEP_BEGIN = 1;
constexpr int32_t EVENT_STEP_END = 2;

// Subtypes of the other events.
constexpr int32_t OTHER_EVENT_OUTSIDE = 0;
constexpr int32_t OTHER_EVENT_BOUNDARY = 1;
constexpr int32_t OTHER_EVENT_GAME_START = 2;
constexpr int32_t OTHER_EVENT_GAME_END = 3;
constexpr int32_t OTHER_EVENT_ROOM_START = 4;
constexpr int32_t OTHER_EVENT_ROOM_END = 5;
constexpr int32_t OTHER_EVENT_ANIMATION_END = 7;
constexpr int32_t OTHER_EVENT_END_OF_PATH = 8;
constexpr int32_t OTHER_EVENT_USER0 = 10;
constexpr int32_t OTHER_EVENT_OUTSIDE_VIEW0 = 40;
constexpr int32_t OTHER_EVENT_BOUNDARY_VIEW0 = 50;

// Event type of a timeline moment and of room creation code.
constexpr int32_t EVENT_TYPE_TIMELINE = 100000;
constexpr int32_t EVENT_TYPE_ROOM_CREATION = -2;

// Which event runs: the owner object (or timeline), the type and the subtype (or the
// moment's time). Set for each event and restored when it ends, also by an exception;
// a script error's report is built from it before the exception leaves the event.
struct EventContextState {
    int32_t object = -1;
    int32_t type = -1;
    int32_t subtype = -1;
};
extern EventContextState EventContext;

// Events in progress; PerformEvent refuses to start one while MAX_EVENT_DEPTH are.
constexpr int32_t MAX_EVENT_DEPTH = 32;
extern int32_t g_EventDepth;

// The action-relative flag (argument_relative), cleared for the length of each event.
extern bool g_ArgumentRelative;

// One event of an object: its code object and the index of the object that defines it.
// Shared by every event map that holds it and owned by none; never freed.
struct ObjectEvent {
    CCode* m_code = nullptr;
    int32_t m_owner = -1;

    // Makes the code object from the first action record of the list (absolute offsets
    // into image). Always true.
    bool Load(const uint8_t* actionList, const uint8_t* image);
    // Runs the code with argument_relative cleared.
    void Execute(CInstance* self, CInstance* other);
};

// Runs event (type, subtype) of the object on self; nothing when the object or event is
// missing. At most MAX_EVENT_DEPTH events nest; the next is refused with a fatal error.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The room-change gate: whether the instance may receive an event of this type now.
bool EventGateAllows(const CInstance* instance, int32_t type);
// PerformEvent with an explicit object index, behind the room-change gate.
void PerformObjectEvent(CInstance* instance, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The instance's own object's event, behind the gate; an uncaught script error ends here.
void PerformInstanceEvent(CInstance* instance, CInstance* other, int32_t type, int32_t subtype);
// The event on every active instance of the current room, in room list order.
void PerformEventAll(int32_t type, int32_t subtype);

// What timeline moments need of the timeline subsystem, installed when it starts.
// A moment's event word is an ObjectEvent pointer, or a script id × 2 + 1, or 0 for none.
struct TimelineHooks {
    bool (*exists)(int32_t timeline);
    uintptr_t (*getEvent)(int32_t timeline, int32_t moment);
    int32_t (*getTime)(int32_t timeline, int32_t moment);
};
extern TimelineHooks g_TimelineHooks;

void PerformTimelineMoment(CInstance* self, CInstance* other, int32_t timeline, int32_t moment);

// Texts naming events in error reports. Each answers a process-wide buffer or a constant
// text; the next call of the same routine may overwrite the buffer.
const char* GetEventDescription(int32_t type, int32_t subtype);
const char* GetKeyName(int32_t code);
const char* GetMouseEventName(int32_t subtype);
const char* GetOtherEventName(int32_t subtype);
const char* GetAsyncEventName(int32_t subtype);

#endif
