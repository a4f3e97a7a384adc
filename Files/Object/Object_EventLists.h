// Per-event object lists, the collision pair table, the instance iterator and with-loops.
#ifndef RUNNER_OBJECT_OBJECT_EVENTLISTS_H
#define RUNNER_OBJECT_OBJECT_EVENTLISTS_H

#include "Files/Code/RValue.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"

#include <cstdint>

class QPObjectBase;

// ---------------------------------------------------------------------------
// Per-event object lists

constexpr int32_t EVENT_LIST_TYPE_COUNT = 15;
constexpr int32_t EVENT_LIST_SUBTYPE_COUNT = 256;
// Lists grow by this many entries and keep their storage across rebuilds.
constexpr int32_t EVENT_LIST_GROWTH = 5;

// The indices of the objects that have one (event type, subtype), in ascending order;
// the count lives in g_EventObjectCounts.
struct EventObjectList {
    int32_t capacity;
    int32_t* indices;
};
extern EventObjectList g_EventObjectLists[EVENT_LIST_TYPE_COUNT][EVENT_LIST_SUBTYPE_COUNT];
extern int32_t g_EventObjectCounts[EVENT_LIST_TYPE_COUNT][EVENT_LIST_SUBTYPE_COUNT];

// Rebuilds every list and the collision pair table (game start, parent changes, event clears).
void BuildEventObjectLists();
// Counts of the type back to 0, then the lists of subtypes 0 to lastSubtype.
void BuildEventObjectList(int32_t type, int32_t lastSubtype);
// Frees every list's storage and the pair table (shutdown).
void FreeEventObjectLists();
// The objects that have (type, subtype) and their count; null and 0 outside the table.
const int32_t* GetEventObjectList(int32_t type, int32_t subtype, int32_t* count);

// ---------------------------------------------------------------------------
// Collision pairs, read by the physics world

struct CollisionPair {
    int32_t first;
    int32_t second;
    CObjectDef* firstObject;
    CObjectDef* secondObject;
    bool active;   // always true
};
extern CollisionPair* g_CollisionPairs;
extern int32_t g_CollisionPairCount;
extern int32_t g_CollisionPairCapacity;

// The header's 64-bit feature word, set by the data-file loader (all bits for old headers).
extern uint64_t g_HeaderFeatureWord;
// With this bit (or any physics object) the pair table is filled; otherwise only flags are set.
constexpr uint64_t FEATURE_COLLISION_PAIRS = 1ull << 57;

// Marks the objects of every collision event with OBJFLAG_COLLISION_EVENTS and, in full
// mode, records each pair of objects once.
void BuildCollisionPairTable();

// ---------------------------------------------------------------------------
// Instance passes: instances made during a pass carry a higher creation stamp and are skipped.

// Advances InstancePassCounter and answers the value the pass started at.
int64_t BeginInstancePass();
inline bool CreatedDuringPass(const CInstance* instance, int64_t passStamp)
{
    return instance->m_creationStamp > passStamp;
}

// Calls f(instance) for every instance of every object listed for (type, subtype), each
// through its own object's instance list, skipping instances made after passStamp. The
// instance flags are not tested. f may create and destroy instances.
template <class F>
void ForEachInstanceWithEvent(int32_t type, int32_t subtype, int64_t passStamp, F&& f);
// As ForEachInstanceWithEvent, calling f(instance, object) with the object whose instance
// list is being walked.
template <class F>
void ForEachInstanceOfEventObjects(int32_t type, int32_t subtype, int64_t passStamp, F&& f);

// Asks the cache for the parts of an instance that the frame passes read: the two lines
// that open its fields (creation stamp, flags, list link, path state; then position, motion
// and image state). A hint only: an instance that is not walked is not read.
inline void PrefetchInstanceForPass(const CInstance* instance)
{
    __builtin_prefetch(&instance->m_creationStamp);
    __builtin_prefetch(&instance->m_x);
}

// For a walk of a room list at instance i whose successor `next` was read: requests the
// instance after next, whose link the next step reads. next is still listed here (no
// event has run since it was read), and a prefetch of a stale address is harmless.
inline void PrefetchAheadInRoomList(const CInstance* next)
{
    if (!next) return;
    if (const CInstance* after = next->m_roomNext) PrefetchInstanceForPass(after);
}

// PerformInstanceEvent(instance, instance, type, subtype) for a pass that holds the object
// the table gives for the instance's object index (null, or another object, takes the
// general path). Defined with the event dispatch (Code_Event.cpp).
void PerformInstanceEventOf(CInstance* instance, CObjectDef* object, int32_t type, int32_t subtype);
// As PerformInstanceEventOf with the object's event for (type, subtype) already found (null
// when it has none), for a pass that looks it up once per object rather than per instance.
void PerformFoundInstanceEvent(CInstance* instance, CObjectDef* object, ObjectEvent* event, int32_t type,
                               int32_t subtype);

// ---------------------------------------------------------------------------
// Targets

constexpr int32_t TARGET_SELF = -1;
constexpr int32_t TARGET_OTHER = -2;
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t TARGET_GLOBAL = -5;
constexpr int32_t TARGET_SELF_ALT = -6;
constexpr int32_t TARGET_LOCAL = -7;
constexpr int32_t TARGET_FIRST_OBJECT = 0;
constexpr int32_t TARGET_LAST_OBJECT = 99999;
constexpr int32_t TARGET_FIRST_INSTANCE_ID = 100000;


// Walks the instances a target denotes. Usage: Begin; while Current is not null, use it
// and call Next. Destroyed and deactivated instances are returned too; the users test the
// flags. Current may answer the global object (target global) or a struct (self, other).
class InstanceIterator {
public:
    enum Mode : int32_t {
        MODE_ROOM = -2,
        MODE_SINGLE = -1,
        MODE_OBJECT = 0,
        MODE_OBJECT_CHANGE = 1,
        MODE_ACTIVATION = 2,
        MODE_DEACTIVATED = 3,
    };

    void Begin(int32_t target, QPObjectBase* self, QPObjectBase* other, bool includeDeactivated);
    QPObjectBase* Current();
    void Next();

    // The object as an instance, or null when it is not one.
    static CInstance* AsInstance(QPObjectBase* object);

    CInstanceList::Node* m_listCursor = nullptr;
    CInstance* m_roomCursor = nullptr;
    CInstance* m_deactivatedCursor = nullptr;
    CObjectDef* m_object = nullptr;
    QPObjectBase* m_single = nullptr;
    int32_t m_target = 0;
    int32_t m_mode = MODE_SINGLE;
    int32_t m_index = 0;
    bool m_includeDeactivated = false;

private:
    void End();
    void EnterPendingMode(int32_t mode);
};

// The state of one with-statement. Compiled code: n = Begin; when n > 0 run the body, then
// again while Next answers true; always End.
struct WithLoop {
    QPObjectBase* m_savedSelf;
    QPObjectBase* m_savedOther;
    // Entry 0 is a null end mark; the first instance to run is not stored (Begin makes it self).
    CInstance** m_snapshot;
    CInstance** m_cursor;

    // Answers how many times the body runs (0 or less: not at all; -1 for noone, global, local).
    static int32_t Begin(WithLoop* loop, QPObjectBase** self, QPObjectBase** other, const RValue* target);
    static bool Next(WithLoop* loop, QPObjectBase** self);
    static void End(WithLoop* loop, QPObjectBase** self, QPObjectBase** other);
};

// ---------------------------------------------------------------------------

template <class F>
void ForEachInstanceOfEventObjects(int32_t type, int32_t subtype, int64_t passStamp, F&& f)
{
    // The list is looked up again for every object: an event may rebuild the lists.
    for (int32_t k = 0;; ++k) {
        int32_t count = 0;
        const int32_t* indices = GetEventObjectList(type, subtype, &count);
        if (k >= count) break;
        CObjectDef* object = Object_Get(indices[k]);
        if (!object) continue;
        // CInstanceList's iteration (successor read before the body), with the next
        // instance's fields requested while this one runs.
        for (CInstanceList::Node* node = object->m_instances.First(); node;) {
            CInstanceList::Node* next = node->next;
            if (next) {
                // An event pass reads the stamp, flags and object index (one line), and for
                // boundary tests the position and box.
                if (const CInstance* ahead = next->instance) {
                    __builtin_prefetch(&ahead->m_creationStamp);
                    __builtin_prefetch(&ahead->m_x);
                    __builtin_prefetch(&ahead->m_bboxLeft);
                }
                if (next->next) __builtin_prefetch(next->next);
            }
            CInstance* instance = node->instance;
            if (instance && !CreatedDuringPass(instance, passStamp)) f(instance, object);
            node = next;
        }
    }
}

template <class F>
void ForEachInstanceWithEvent(int32_t type, int32_t subtype, int64_t passStamp, F&& f)
{
    ForEachInstanceOfEventObjects(type, subtype, passStamp, [&f](CInstance* instance, CObjectDef*) { f(instance); });
}

#endif
