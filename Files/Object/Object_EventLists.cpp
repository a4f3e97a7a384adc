// Per-event object lists, the collision pair table, the instance iterator and with-loops.
#include "Files/Object/Object_EventLists.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Object.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Run/Run_PendingLists.h"
#include "Platform/MemoryManager.h"

EventObjectList g_EventObjectLists[EVENT_LIST_TYPE_COUNT][EVENT_LIST_SUBTYPE_COUNT];
int32_t g_EventObjectCounts[EVENT_LIST_TYPE_COUNT][EVENT_LIST_SUBTYPE_COUNT];

CollisionPair* g_CollisionPairs = nullptr;
int32_t g_CollisionPairCount = 0;
int32_t g_CollisionPairCapacity = 0;

uint64_t g_HeaderFeatureWord = 0;


namespace {

// The with-snapshot collection, chained through each instance's snapshot link; the most
// recently collected instance is at the front.
InstanceLinkList& WithCollection()
{
    static InstanceLinkList list;
    return list;
}

void AppendToEventList(int32_t type, int32_t subtype, int32_t objectIndex)
{
    EventObjectList& list = g_EventObjectLists[type][subtype];
    int32_t& count = g_EventObjectCounts[type][subtype];
    if (count >= list.capacity) {
        list.capacity += EVENT_LIST_GROWTH;
        list.indices = static_cast<int32_t*>(MEM_REALLOC(list.indices, sizeof(int32_t) * list.capacity));
    }
    list.indices[count++] = objectIndex;
}

bool ObjectUsesPhysics()
{
    for (int32_t i = 0; i < g_ObjectNumber; ++i) {
        CObjectDef* o = Object_Get(i);
        if (o && o->m_usesPhysics) return true;
    }
    return false;
}

bool PairStored(int32_t a, int32_t b)
{
    const int32_t low = a < b ? a : b;
    const int32_t high = a < b ? b : a;
    for (int32_t k = 0; k < g_CollisionPairCount; ++k) {
        if (g_CollisionPairs[k].first == low && g_CollisionPairs[k].second == high) return true;
    }
    return false;
}

void AppendPair(CObjectDef* a, CObjectDef* b)
{
    if (g_CollisionPairCount >= g_CollisionPairCapacity) {
        g_CollisionPairCapacity += EVENT_LIST_GROWTH;
        g_CollisionPairs = static_cast<CollisionPair*>(
            MEM_REALLOC(g_CollisionPairs, sizeof(CollisionPair) * g_CollisionPairCapacity));
    }
    g_CollisionPairs[g_CollisionPairCount++] = CollisionPair {a->m_index, b->m_index, a, b, true};
}

void FreePairTable()
{
    MEM_FREE(g_CollisionPairs);
    g_CollisionPairs = nullptr;
    g_CollisionPairCount = 0;
    g_CollisionPairCapacity = 0;
}

bool IsDeadInstance(const CInstance* instance)
{
    return (instance->m_instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED)) != 0;
}

// Puts a live instance at the end of the collection, moving it there when it is already in.
void Collect(CInstance* instance)
{
    if (instance && !IsDeadInstance(instance)) WithCollection().PushFront(&instance->m_snapshotLink);
}

void CollectPending(const PendingInstanceList& list, int32_t objectIndex)
{
    for (int32_t k = 0; k < list.count; ++k) {
        CInstance* instance = list.items[k];
        if (instance && instance->m_objectIndex == objectIndex) Collect(instance);
    }
}

// Turns the collection into the loop's snapshot and detaches every link. The last
// collected becomes self; the rest follow the null end mark in collection order.
int32_t TakeCollection(WithLoop* loop, QPObjectBase** self, QPObjectBase** other)
{
    InstanceLinkList& list = WithCollection();
    int32_t n = 0;
    for (InstanceLink* l = list.head.next; l != &list.head; l = l->next) ++n;
    if (n == 0) return 0;
    CInstance** snapshot = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * static_cast<size_t>(n)));
    snapshot[0] = nullptr;
    CInstance* first = list.head.next->owner;
    int32_t k = n - 1;
    for (InstanceLink* l = list.head.next->next; l != &list.head; l = l->next) snapshot[k--] = l->owner;
    list.Clear();
    loop->m_snapshot = snapshot;
    loop->m_cursor = snapshot + n;
    *other = loop->m_savedSelf;
    *self = first;
    return n;
}

int32_t BeginAll(WithLoop* loop, QPObjectBase** self, QPObjectBase** other)
{
    int32_t n = 0;
    for (CInstance* i = Room_FirstActiveInstance(); i; i = Room_NextActiveInstance(i)) {
        if (!IsDeadInstance(i)) ++n;
    }
    if (n == 0) return 0;
    CInstance** snapshot = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * static_cast<size_t>(n)));
    snapshot[0] = nullptr;
    CInstance* last = nullptr;
    int32_t k = 1;
    for (CInstance* i = Room_FirstActiveInstance(); i; i = Room_NextActiveInstance(i)) {
        if (IsDeadInstance(i)) continue;
        if (last) snapshot[k++] = last;
        last = i;
    }
    loop->m_snapshot = snapshot;
    loop->m_cursor = snapshot + n;
    *other = loop->m_savedSelf;
    *self = last;
    return n;
}

int32_t BeginObject(WithLoop* loop, QPObjectBase** self, QPObjectBase** other, int32_t objectIndex)
{
    CObjectDef* object = Object_Get(objectIndex);
    if (!object) return 0;
    for (CInstance* instance : object->m_instancesWithDescendants) Collect(instance);
    CollectPending(g_ObjectChangeList, objectIndex);
    CollectPending(g_ActivationList, objectIndex);
    return TakeCollection(loop, self, other);
}

} // namespace

// ---------------------------------------------------------------------------
// Per-event object lists

void BuildEventObjectList(int32_t type, int32_t lastSubtype)
{
    if (type < 0 || type >= EVENT_LIST_TYPE_COUNT) return;
    for (int32_t s = 0; s < EVENT_LIST_SUBTYPE_COUNT; ++s) g_EventObjectCounts[type][s] = 0;
    if (lastSubtype >= EVENT_LIST_SUBTYPE_COUNT) lastSubtype = EVENT_LIST_SUBTYPE_COUNT - 1;
    for (int32_t s = 0; s <= lastSubtype; ++s) {
        for (int32_t i = 0; i < g_ObjectNumber; ++i) {
            CObjectDef* o = Object_Get(i);
            if (o && o->FindEvent(type, s)) AppendToEventList(type, s, i);
        }
    }
}

// The subtypes each event type can have; collision lists are not built (the collision
// pass finds its pairs through the object flags) and types 11 and 12 have no lists.
void BuildEventObjectLists()
{
    BuildEventObjectList(EVENT_CREATE, 0);
    BuildEventObjectList(EVENT_DESTROY, 0);
    BuildEventObjectList(EVENT_ALARM, 12);
    BuildEventObjectList(EVENT_STEP, 16);
    for (int32_t s = 0; s < EVENT_LIST_SUBTYPE_COUNT; ++s) g_EventObjectCounts[EVENT_COLLISION][s] = 0;
    BuildEventObjectList(EVENT_KEYBOARD, 128);
    BuildEventObjectList(EVENT_MOUSE, 128);
    BuildEventObjectList(EVENT_OTHER, 128);
    BuildEventObjectList(EVENT_DRAW, 77);
    BuildEventObjectList(EVENT_KEYPRESS, 128);
    BuildEventObjectList(EVENT_KEYRELEASE, 128);
    BuildEventObjectList(EVENT_GESTURE, 128);
    BuildEventObjectList(EVENT_PRE_CREATE, 0);
    BuildCollisionPairTable();
}

void FreeEventObjectLists()
{
    for (int32_t t = 0; t < EVENT_LIST_TYPE_COUNT; ++t) {
        for (int32_t s = 0; s < EVENT_LIST_SUBTYPE_COUNT; ++s) {
            MEM_FREE(g_EventObjectLists[t][s].indices);
            g_EventObjectLists[t][s] = EventObjectList {0, nullptr};
            g_EventObjectCounts[t][s] = 0;
        }
    }
    FreePairTable();
}

const int32_t* GetEventObjectList(int32_t type, int32_t subtype, int32_t* count)
{
    if (type < 0 || type >= EVENT_LIST_TYPE_COUNT || subtype < 0 || subtype >= EVENT_LIST_SUBTYPE_COUNT) {
        *count = 0;
        return nullptr;
    }
    *count = g_EventObjectCounts[type][subtype];
    return g_EventObjectLists[type][subtype].indices;
}

// Light mode only flags the objects of every collision event; full mode (physics objects,
// or the header asks for it) also records each pair once, in the direction met first.
// An event naming an index without an object can never fire and is passed over.
void BuildCollisionPairTable()
{
    FreePairTable();
    const bool full = ObjectUsesPhysics() || (g_HeaderFeatureWord & FEATURE_COLLISION_PAIRS) != 0;
    for (int32_t i = 0; i < g_ObjectNumber; ++i) {
        CObjectDef* a = Object_Get(i);
        if (!a) continue;
        for (int32_t j = 0; j < g_ObjectNumber; ++j) {
            if (!a->HasEvent(EVENT_COLLISION, j)) continue;
            CObjectDef* b = Object_Get(j);
            if (!b) continue;
            if (full && PairStored(i, j)) continue;
            a->m_flags |= OBJFLAG_COLLISION_EVENTS;
            b->m_flags |= OBJFLAG_COLLISION_EVENTS;
            if (full) AppendPair(a, b);
        }
    }
}

int64_t BeginInstancePass() { return InstancePassCounter++; }

// ---------------------------------------------------------------------------
// InstanceIterator

CInstance* InstanceIterator::AsInstance(QPObjectBase* object)
{
    return object && object->m_objectKind == OBJECT_KIND_INSTANCE ? static_cast<CInstance*>(object) : nullptr;
}

void InstanceIterator::End()
{
    m_mode = MODE_SINGLE;
    m_single = nullptr;
}

void InstanceIterator::Begin(int32_t target, QPObjectBase* self, QPObjectBase* other, bool includeDeactivated)
{
    m_listCursor = nullptr;
    m_roomCursor = nullptr;
    m_deactivatedCursor = nullptr;
    m_object = nullptr;
    m_single = nullptr;
    m_target = target;
    m_mode = MODE_SINGLE;
    m_index = 0;
    m_includeDeactivated = includeDeactivated;

    switch (target) {
    case TARGET_GLOBAL: m_single = g_GlobalObject; return;
    case TARGET_ALL:
        if (Room_HasCurrent()) {
            m_mode = MODE_ROOM;
            m_roomCursor = Room_FirstActiveInstance();
        }
        return;
    case TARGET_OTHER: m_single = other; return;
    case TARGET_SELF: m_single = self; return;
    default: break;
    }
    if (target >= TARGET_FIRST_INSTANCE_ID) {
        m_single = FindInstanceById(target);
        return;
    }
    m_object = Object_Get(target);
    if (!m_object) return;
    if (m_object->m_instancesWithDescendants.Count() == 0) {
        EnterPendingMode(MODE_OBJECT_CHANGE);
        return;
    }
    m_mode = MODE_OBJECT;
    m_listCursor = m_object->m_instancesWithDescendants.First();
}

// Moves to a pending list (from its start) or to the deactivated list, which is only
// walked when deactivated instances were asked for and a room is current.
void InstanceIterator::EnterPendingMode(int32_t mode)
{
    m_index = 0;
    if (mode == MODE_DEACTIVATED) {
        if (!m_includeDeactivated || !Room_HasCurrent()) {
            End();
            return;
        }
        m_deactivatedCursor = Room_FirstDeactivatedInstance();
    }
    m_mode = mode;
}

QPObjectBase* InstanceIterator::Current()
{
    for (;;) {
        switch (m_mode) {
        case MODE_ROOM: return m_roomCursor;
        case MODE_SINGLE: return m_single;
        case MODE_OBJECT:
            if (m_listCursor && m_listCursor->instance) return m_listCursor->instance;
            EnterPendingMode(MODE_OBJECT_CHANGE);
            continue;
        case MODE_OBJECT_CHANGE:
        case MODE_ACTIVATION: {
            const PendingInstanceList& list = m_mode == MODE_OBJECT_CHANGE ? g_ObjectChangeList : g_ActivationList;
            for (int32_t k = m_index; k < list.count; ++k) {
                CInstance* instance = list.items[k];
                if (instance && instance->m_objectIndex == m_target) {
                    m_index = k;
                    return instance;
                }
            }
            EnterPendingMode(m_mode + 1);
            continue;
        }
        case MODE_DEACTIVATED:
            while (m_deactivatedCursor) {
                CInstance* instance = m_deactivatedCursor;
                if (instance->m_objectIndex == m_target ||
                    (instance->m_object && instance->m_object->IsDescendantOf(m_target)))
                    return instance;
                m_deactivatedCursor = Room_NextDeactivatedInstance(instance);
            }
            return nullptr;
        default: return nullptr;
        }
    }
}

void InstanceIterator::Next()
{
    switch (m_mode) {
    case MODE_ROOM: m_roomCursor = Room_NextActiveInstance(m_roomCursor); break;
    case MODE_SINGLE: m_single = nullptr; break;
    case MODE_OBJECT:
        m_listCursor = m_listCursor ? m_listCursor->next : nullptr;
        if (!m_listCursor || !m_listCursor->instance) EnterPendingMode(MODE_OBJECT_CHANGE);
        break;
    case MODE_OBJECT_CHANGE:
    case MODE_ACTIVATION: {
        const PendingInstanceList& list = m_mode == MODE_OBJECT_CHANGE ? g_ObjectChangeList : g_ActivationList;
        if (m_index < list.count)
            ++m_index;
        else
            EnterPendingMode(m_mode + 1);
        break;
    }
    case MODE_DEACTIVATED:
        if (m_deactivatedCursor)
            m_deactivatedCursor = Room_NextDeactivatedInstance(m_deactivatedCursor);
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------
// WithLoop

// Saves self and other and selects what the body runs on; see the header for the answer.
// Integer-like targets name self, other, all, an object (with its descendants and the
// instances changed into it or waiting to be reactivated) or an instance id; a struct
// value runs the body once on the struct.
int32_t WithLoop::Begin(WithLoop* loop, QPObjectBase** self, QPObjectBase** other, const RValue* target)
{
    loop->m_savedSelf = *self;
    loop->m_savedOther = *other;
    loop->m_snapshot = nullptr;
    loop->m_cursor = nullptr;

    switch (target->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: break;
    case VALUE_OBJECT:
        *other = loop->m_savedSelf;
        *self = target->obj;
        return 1;
    default:
        ReportFatalError("invalid with reference");
        return 0;
    }

    const int64_t t = ValueToInt64(target);
    if (t == TARGET_SELF || t == TARGET_SELF_ALT) {
        *other = loop->m_savedSelf;
        return 1;
    }
    if (t == TARGET_OTHER) {
        *self = loop->m_savedOther;
        *other = loop->m_savedSelf;
        return 1;
    }
    if (t == TARGET_ALL) return BeginAll(loop, self, other);
    if (t == TARGET_NOONE || t == TARGET_GLOBAL || t == TARGET_LOCAL) return -1;
    if (t >= TARGET_FIRST_OBJECT && t <= TARGET_LAST_OBJECT) return BeginObject(loop, self, other, static_cast<int32_t>(t));
    if (t >= TARGET_FIRST_INSTANCE_ID) {
        CInstance* instance = t <= INT32_MAX ? FindInstanceById(static_cast<int32_t>(t)) : nullptr;
        if (!instance || IsDeadInstance(instance)) return 0;
        *self = instance;
        *other = loop->m_savedSelf;
        return 1;
    }
    // -8, -9 and anything lower select nothing.
    return 0;
}

// Steps back through the snapshot; the null end mark stops the loop. Instances are not
// tested again, so one destroyed by the body earlier in the loop is still visited.
bool WithLoop::Next(WithLoop* loop, QPObjectBase** self)
{
    if (!loop->m_snapshot || loop->m_cursor <= loop->m_snapshot) return false;
    --loop->m_cursor;
    CInstance* instance = *loop->m_cursor;
    if (!instance) return false;
    *self = instance;
    return true;
}

void WithLoop::End(WithLoop* loop, QPObjectBase** self, QPObjectBase** other)
{
    MEM_FREE(loop->m_snapshot);
    loop->m_snapshot = nullptr;
    loop->m_cursor = nullptr;
    *self = loop->m_savedSelf;
    *other = loop->m_savedOther;
}
