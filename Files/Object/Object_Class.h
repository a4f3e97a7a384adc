// CObjectDef: the object (template of instances), its event map and its instance lists.
#ifndef RUNNER_OBJECT_OBJECT_CLASS_H
#define RUNNER_OBJECT_OBJECT_CLASS_H

#include "Platform/HashMap.h"

#include <cstdint>

class CInstance;
struct ObjectEvent;

// ObjectFlags: the flags word of every object.
enum ObjectFlags : uint32_t {
    OBJFLAG_SOLID = 0x1,
    OBJFLAG_VISIBLE = 0x2,
    OBJFLAG_PERSISTENT = 0x4,
    OBJFLAG_COLLISION_EVENTS = 0x8,      // set when the per-event lists are built
    OBJFLAG_TREE_ALLOWED = 0x10,         // set on every object when made or cleared
    OBJFLAG_MARKED_IN_TREE = 0x20,       // instances put into the collision tree for a query
    OBJFLAG_COLLISIONS_SPREAD = 0x40,    // SpreadCollisionEvents has run
    OBJFLAG_DEFAULT = OBJFLAG_VISIBLE | OBJFLAG_TREE_ALLOWED,
};

// Key of (type, subtype): type << 32 or-ed with the subtype sign-extended.
inline int64_t MakeEventKey(int32_t type, int32_t subtype)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) |
                                static_cast<uint64_t>(static_cast<int64_t>(subtype)));
}
inline int32_t EventKeyType(int64_t key) { return static_cast<int32_t>(static_cast<uint64_t>(key) >> 32); }
inline int32_t EventKeySubtype(int64_t key) { return static_cast<int32_t>(static_cast<uint64_t>(key)); }

// Event keys hash to the high half of key × 0x9E3779B97F4A7C55, plus 1 (the map masks it).
struct CEventKeyTraits {
    static uint32_t Hash(int64_t key)
    {
        return static_cast<uint32_t>((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C55ull) >> 32) + 1u;
    }
    static bool Equals(int64_t a, int64_t b) { return a == b; }
};

// Events by key. The map does not own its ObjectEvent records: one record is shared by
// the object that defines it and every object that inherited it or received it by spreading.
using EventMap = CHashMap<int64_t, ObjectEvent*, CEventKeyTraits>;

// A doubly linked list of instances; nodes come from the memory manager, the instances
// are not owned. Iteration reads each node's successor before the body runs, so the body
// may remove the current instance (or add ones, which the walk may then visit).
class CInstanceList {
public:
    struct Node {
        Node* next;
        Node* prev;
        CInstance* instance;
    };

    CInstanceList() = default;
    ~CInstanceList() { Clear(); }
    CInstanceList(const CInstanceList&) = delete;
    CInstanceList& operator=(const CInstanceList&) = delete;

    void Append(CInstance* instance);
    // Removes the first node holding instance; false when it is not in the list.
    bool Remove(CInstance* instance);
    // Frees every node (the instances are untouched).
    void Clear();
    bool Contains(const CInstance* instance) const;

    int32_t Count() const { return m_count; }
    Node* First() const { return m_first; }
    Node* Last() const { return m_last; }

    class Iterator {
    public:
        explicit Iterator(Node* node) : m_node(node), m_next(node ? node->next : nullptr) {}
        CInstance* operator*() const { return m_node->instance; }
        Iterator& operator++()
        {
            m_node = m_next;
            m_next = m_node ? m_node->next : nullptr;
            return *this;
        }
        bool operator==(const Iterator& o) const { return m_node == o.m_node; }
        bool operator!=(const Iterator& o) const { return m_node != o.m_node; }

    private:
        Node* m_node;
        Node* m_next;
    };
    Iterator begin() const { return Iterator(m_first); }
    Iterator end() const { return Iterator(nullptr); }

private:
    Node* m_first = nullptr;
    Node* m_last = nullptr;
    int32_t m_count = 0;
};

struct PhysicsVertex {
    float x;
    float y;
};

class CObjectDef {
public:
    explicit CObjectDef(int32_t index);
    ~CObjectDef();
    CObjectDef(const CObjectDef&) = delete;
    CObjectDef& operator=(const CObjectDef&) = delete;

    // Back to the state of a new object; the children map and the physics settings stay.
    void Clear();
    // Keeps a copy of a non-empty text, else no name.
    void SetName(const char* text);
    // Takes ownership of a text allocated through the memory manager.
    void AdoptName(char* text);
    // Fills the object from its OBJT record (absolute offsets into image).
    bool LoadFromData(const uint8_t* record, const uint8_t* image, int32_t formatVersion);

    // The event under (type, subtype), or null; the filter answers most misses.
    ObjectEvent* FindEvent(int32_t type, int32_t subtype) const
    {
        const int64_t key = MakeEventKey(type, subtype);
        if (!MayHaveEvent(key)) return nullptr;
        const EventMap::Slot* s = m_events.Find(key);
        return s ? s->value : nullptr;
    }
    ObjectEvent* FindOwnEvent(int32_t type, int32_t subtype) const;
    bool HasEvent(int32_t type, int32_t subtype) const;
    bool IsDescendantOf(int32_t index) const;

    void InheritEvents();
    void RemoveInheritedEvents();
    void SpreadCollisionEvents();
    void SpreadEventToDescendants(ObjectEvent* event, CObjectDef* other, int32_t type);

    // The filter bit a key sets: one of 64 by the key's hash.
    static uint64_t EventFilterBit(int64_t key)
    {
        return 1ull << ((static_cast<uint64_t>(key) * 0x9E3779B97F4A7C15ull) >> 58);
    }
    void RebuildEventFilter();

    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    void ClearInstanceLists();
    void MarkInstancesInTree();

    // Adds an event under its key (the key must be absent).
    void InsertEvent(int64_t key, ObjectEvent* event)
    {
        m_events.Insert(key, event);
        m_eventFilter |= EventFilterBit(key);
    }
    // The events by key, read-only: they change only through the event methods here.
    const EventMap& Events() const { return m_events; }
    // Removes the event under the key, if any.
    void RemoveEvent(int64_t key)
    {
        m_events.Delete(key);
        RebuildEventFilter();
    }
    // False when the object surely has no event under the key: most event lookups of the
    // frame passes ask for events an object lacks (animation end, say) and stop here.
    bool MayHaveEvent(int64_t key) const { return (m_eventFilter & EventFilterBit(key)) != 0; }

    char* m_name = nullptr;
    CObjectDef* m_parent = nullptr;
    CIntHashMap<CObjectDef*> m_children;

    // Physics settings (vertices from the C allocator).
    PhysicsVertex* m_physicsVertices = nullptr;
    bool m_usesPhysics = false;
    bool m_isSensor = false;
    bool m_awake = false;
    bool m_kinematic = false;
    int32_t m_collisionShape = 0;
    int32_t m_collisionGroup = 0;
    float m_density = 0.0f;
    float m_restitution = 0.0f;
    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    float m_friction = 0.0f;
    int32_t m_vertexCount = 0;

    CInstanceList m_instances;
    CInstanceList m_instancesWithDescendants;

    uint32_t m_flags = OBJFLAG_DEFAULT;
    int32_t m_spriteIndex = -1;
    int32_t m_depth = 0;
    int32_t m_parentIndex = -1;
    int32_t m_maskIndex = -1;
    int32_t m_index = 0;

private:
    EventMap m_events;
    uint64_t m_eventFilter = 0;   // one bit per key hash of the events present
};

// Frees the scratch arrays of collision spreading (end of the run).
void ObjectDef_FreeSpreadScratch();
// Frees every event record that LoadFromData made (their code objects stay); only when no
// event map refers to them any more, i.e. after the last object is gone.
void ObjectDef_FreeLoadedEvents();

#endif
