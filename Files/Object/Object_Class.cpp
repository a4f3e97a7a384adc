// CObjectDef: loading an object record, event inheritance and spreading, instance lists.
#include "Files/Object/Object_Class.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Main.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Scratch pairs (event, other object) of SpreadCollisionEvents, reused for the whole run.
ObjectEvent** s_spreadEvents = nullptr;
CObjectDef** s_spreadObjects = nullptr;
int32_t s_spreadCapacity = 0;

void EnsureSpreadCapacity(int32_t needed)
{
    if (needed <= s_spreadCapacity) return;
    int32_t cap = s_spreadCapacity == 0 ? 256 : s_spreadCapacity;
    while (cap < needed) cap *= 2;
    s_spreadEvents = static_cast<ObjectEvent**>(MEM_REALLOC(s_spreadEvents, sizeof(ObjectEvent*) * cap));
    s_spreadObjects = static_cast<CObjectDef**>(MEM_REALLOC(s_spreadObjects, sizeof(CObjectDef*) * cap));
    s_spreadCapacity = cap;
}

// Every event record LoadFromData made: the maps share them and own none, so they are
// released here, once, when the object table goes.
std::vector<ObjectEvent*> s_loadedEvents;

} // namespace

void ObjectDef_FreeLoadedEvents()
{
    // Each loaded event owns the code object its action list made.
    for (ObjectEvent* e : s_loadedEvents) {
        delete e->m_code;
        delete e;
    }
    s_loadedEvents.clear();
    s_loadedEvents.shrink_to_fit();
}

void ObjectDef_FreeSpreadScratch()
{
    MEM_FREE(s_spreadEvents);
    MEM_FREE(s_spreadObjects);
    s_spreadEvents = nullptr;
    s_spreadObjects = nullptr;
    s_spreadCapacity = 0;
}

// ---------------------------------------------------------------------------
// Instance lists

void CInstanceList::Append(CInstance* instance)
{
    Node* node = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
    node->instance = instance;
    node->next = nullptr;
    node->prev = m_last;
    if (m_last) m_last->next = node;
    else m_first = node;
    m_last = node;
    ++m_count;
}

bool CInstanceList::Remove(CInstance* instance)
{
    for (Node* n = m_first; n; n = n->next) {
        if (n->instance != instance) continue;
        if (n->prev) n->prev->next = n->next;
        else m_first = n->next;
        if (n->next) n->next->prev = n->prev;
        else m_last = n->prev;
        MEM_FREE(n);
        --m_count;
        return true;
    }
    return false;
}

void CInstanceList::Clear()
{
    Node* n = m_first;
    while (n) {
        Node* next = n->next;
        MEM_FREE(n);
        n = next;
    }
    m_first = m_last = nullptr;
    m_count = 0;
}

bool CInstanceList::Contains(const CInstance* instance) const
{
    for (Node* n = m_first; n; n = n->next) {
        if (n->instance == instance) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Making, clearing, naming

CObjectDef::CObjectDef(int32_t index) : m_children(4), m_events(8)
{
    Clear();
    m_index = index;
}

CObjectDef::~CObjectDef()
{
    Clear();
    m_events.Free();
    m_children.Free();
    free(m_physicsVertices);
    m_physicsVertices = nullptr;
}

// Name, instance lists and events go; the children map and physics settings stay.
void CObjectDef::Clear()
{
    MEM_FREE(m_name);
    m_name = nullptr;
    ClearInstanceLists();
    m_events.Clear();
    m_eventFilter = 0;
    m_flags = OBJFLAG_DEFAULT;
    m_spriteIndex = -1;
    m_depth = 0;
    m_parentIndex = -1;
    m_maskIndex = -1;
    m_parent = nullptr;
}

void CObjectDef::SetName(const char* text)
{
    MEM_FREE(m_name);
    m_name = nullptr;
    if (text == nullptr || text[0] == '\0') return;
    const size_t n = strlen(text) + 1;
    m_name = static_cast<char*>(MEM_ALLOC(n));
    memcpy(m_name, text, n);
}

void CObjectDef::AdoptName(char* text)
{
    MEM_FREE(m_name);
    m_name = text;
}

// ---------------------------------------------------------------------------
// Loading

// The record's fixed fields, then the physics block whose shape depends on the format
// version, then the event table that follows it.
bool CObjectDef::LoadFromData(const uint8_t* record, const uint8_t* image, int32_t formatVersion)
{
    Clear();

    // Bit 31 of the sprite field is a marker only when bits 28 to 30 are clear.
    uint32_t sprite = ReadU32(record + 4);
    if ((sprite & 0x70000000u) == 0) {
        if (sprite & 0x80000000u) g_ObjectSpriteMarker = true;
        sprite &= 0x7FFFFFFFu;
    }
    m_spriteIndex = static_cast<int32_t>(sprite);

    auto setFlag = [this](uint32_t flag, bool on) {
        if (on) m_flags |= flag;
        else m_flags &= ~flag;
    };
    setFlag(OBJFLAG_VISIBLE, ReadI32(record + 8) != 0);
    setFlag(OBJFLAG_SOLID, ReadI32(record + 12) != 0);
    m_depth = ReadI32(record + 16);
    setFlag(OBJFLAG_PERSISTENT, ReadI32(record + 20) != 0);
    m_parentIndex = ReadI32(record + 24);
    m_maskIndex = ReadI32(record + 28);

    m_usesPhysics = false;
    free(m_physicsVertices);
    m_physicsVertices = nullptr;
    m_vertexCount = 0;
    const uint8_t* events = record + 32;
    if (formatVersion >= 6) {
        m_usesPhysics = ReadI32(record + 32) != 0;
        m_isSensor = ReadI32(record + 36) != 0;
        m_collisionShape = ReadI32(record + 40);
        m_density = ReadF32(record + 44);
        m_restitution = ReadF32(record + 48);
        m_collisionGroup = ReadI32(record + 52);
        m_linearDamping = ReadF32(record + 56);
        m_angularDamping = ReadF32(record + 60);
        const int32_t count = ReadI32(record + 64);
        m_vertexCount = count > 0 ? count : 0;
        const uint8_t* vertices;
        if (formatVersion >= 9) {
            m_friction = ReadF32(record + 68);
            m_awake = ReadI32(record + 72) != 0;
            m_kinematic = ReadI32(record + 76) != 0;
            vertices = record + 80;
        } else {
            m_friction = 0.2f;
            m_awake = true;
            m_kinematic = false;
            vertices = record + 68;
        }
        const size_t bytes = sizeof(PhysicsVertex) * static_cast<size_t>(m_vertexCount);
        if (m_vertexCount > 0) {
            m_physicsVertices = static_cast<PhysicsVertex*>(malloc(bytes));
            memcpy(m_physicsVertices, vertices, bytes);
        }
        events = vertices + bytes;
    }

    // Event table: T lists, the type of a list is its position; a later record with the
    // same key replaces an earlier one.
    const int32_t typeCount = ReadI32(events);
    for (int32_t type = 0; type < typeCount; ++type) {
        const uint32_t listOffset = ReadU32(events + 4 + 4 * static_cast<size_t>(type));
        if (listOffset == 0) continue;
        const uint8_t* list = image + listOffset;
        const int32_t n = ReadI32(list);
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t recordOffset = ReadU32(list + 4 + 4 * static_cast<size_t>(k));
            if (recordOffset == 0) continue;
            const uint8_t* eventRecord = image + recordOffset;
            ObjectEvent* event = new ObjectEvent();
            s_loadedEvents.push_back(event);
            event->m_owner = m_index;
            event->Load(eventRecord + 4, image);
            InsertEvent(MakeEventKey(type, ReadI32(eventRecord)), event);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Events

ObjectEvent* CObjectDef::FindOwnEvent(int32_t type, int32_t subtype) const
{
    ObjectEvent* e = FindEvent(type, subtype);
    return e && e->m_owner == m_index ? e : nullptr;
}

bool CObjectDef::HasEvent(int32_t type, int32_t subtype) const { return FindEvent(type, subtype) != nullptr; }

// Follows parent indices through the object table; the object is not its own descendant.
bool CObjectDef::IsDescendantOf(int32_t index) const
{
    for (int32_t p = m_parentIndex; p >= 0;) {
        if (p == index) return true;
        CObjectDef* parent = Object_Get(p);
        if (parent == nullptr) return false;
        p = parent->m_parentIndex;
    }
    return false;
}

// Copies in every event of the ancestors that the object lacks, nearest ancestor first,
// so the nearest definition wins and the object's own events stay.
void CObjectDef::InheritEvents()
{
    for (int32_t p = m_parentIndex; p >= 0;) {
        CObjectDef* ancestor = Object_Get(p);
        if (ancestor == nullptr) break;
        for (const EventMap::Slot& s : ancestor->m_events) {
            if (m_events.Find(s.key) == nullptr) InsertEvent(s.key, s.value);
        }
        p = ancestor->m_parentIndex;
    }
}

void CObjectDef::RemoveInheritedEvents()
{
    m_events.RemoveIf([this](const EventMap::Slot& s) { return s.value != nullptr && s.value->m_owner != m_index; });
    RebuildEventFilter();
}

void CObjectDef::RebuildEventFilter()
{
    m_eventFilter = 0;
    for (const EventMap::Slot& s : m_events) m_eventFilter |= EventFilterBit(s.key);
}

// A collision event with an object applies to all its descendants, except below a
// descendant for which the object already has a nearer definition. Runs once per object,
// after every object has inherited its events; the parent is spread first.
void CObjectDef::SpreadCollisionEvents()
{
    if (m_flags & OBJFLAG_COLLISIONS_SPREAD) return;
    if (m_parent && !(m_parent->m_flags & OBJFLAG_COLLISIONS_SPREAD)) m_parent->SpreadCollisionEvents();

    // Collect first: spreading inserts into this map.
    int32_t pairs = 0;
    for (const EventMap::Slot& s : m_events) {
        if (EventKeyType(s.key) != EVENT_COLLISION) continue;
        CObjectDef* other = Object_Get(EventKeySubtype(s.key));
        if (other == nullptr || other->m_children.Count() == 0) continue;
        EnsureSpreadCapacity(pairs + 1);
        s_spreadEvents[pairs] = s.value;
        s_spreadObjects[pairs] = other;
        ++pairs;
    }
    for (int32_t i = 0; i < pairs; ++i) SpreadEventToDescendants(s_spreadEvents[i], s_spreadObjects[i], EVENT_COLLISION);

    if (m_parent) {
        for (const EventMap::Slot& s : m_parent->m_events) {
            if (EventKeyType(s.key) != EVENT_COLLISION) continue;
            if (!Object_Exists(EventKeySubtype(s.key))) continue;
            if (m_events.Find(s.key) == nullptr) InsertEvent(s.key, s.value);
        }
    }
    m_flags |= OBJFLAG_COLLISIONS_SPREAD;
}

// Gives the event, under (type, child index), for each descendant of other; a child whose
// key is already present is skipped with its whole subtree.
void CObjectDef::SpreadEventToDescendants(ObjectEvent* event, CObjectDef* other, int32_t type)
{
    for (const auto& s : other->m_children) {
        CObjectDef* child = s.value;
        const int64_t key = MakeEventKey(type, s.key);
        if (m_events.Find(key) != nullptr) continue;
        InsertEvent(key, event);
        if (child) SpreadEventToDescendants(event, child, type);
    }
}

// ---------------------------------------------------------------------------
// Instances

void CObjectDef::AddInstance(CInstance* instance)
{
    m_instances.Append(instance);
    for (CObjectDef* o = this; o; o = o->m_parent) o->m_instancesWithDescendants.Append(instance);
}

void CObjectDef::RemoveInstance(CInstance* instance)
{
    m_instances.Remove(instance);
    for (CObjectDef* o = this; o; o = o->m_parent) o->m_instancesWithDescendants.Remove(instance);
}

void CObjectDef::ClearInstanceLists()
{
    m_instances.Clear();
    m_instancesWithDescendants.Clear();
}

// Marks the object and its subtree as having their instances in the collision tree; a
// subtree whose root already has 0x8 or 0x20 is skipped whole.
void CObjectDef::MarkInstancesInTree()
{
    if (m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_MARKED_IN_TREE)) return;
    m_flags |= OBJFLAG_MARKED_IN_TREE;
    for (const auto& s : m_children) {
        if (s.value) s.value->MarkInstancesInTree();
    }
}
