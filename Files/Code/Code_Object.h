// QPObjectBase: the garbage-collected object with property storage keyed by variable id.
//
// Every collected class derives from it: structs, instances, methods, accessors, arrays,
// weak references, the root container and the collector proxies. An object holds its
// properties in an int-keyed map of value nodes (taken from the value pool), has an
// optional prototype (consulted one level deep), a class name, the object runtime's
// hooks and the collector's per-object bookkeeping. Objects never move in memory; the
// collector knows each by its object-table slot.
#ifndef RUNNER_CODE_OBJECT_H
#define RUNNER_CODE_OBJECT_H

#include "Files/Code/RValue.h"
#include "Platform/HashMap.h"

#include <cstdint>

class CWeakRef;
struct GCNodeList;

enum ObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR_PAIR = 2,
    OBJECT_KIND_METHOD = 3,
    OBJECT_KIND_PROPERTY_ACCESSOR = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_CURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_KEYFRAME = 15,
    OBJECT_KIND_TRACK_KEY = 16,
    OBJECT_KIND_UNUSED17 = 17,
    OBJECT_KIND_TRACK_EVAL_NODE = 18,
    OBJECT_KIND_UNUSED19 = 19,
    OBJECT_KIND_NINESLICE = 20,
    OBJECT_KIND_COUNT = 21,
};

// QPObjectBase flags.
constexpr int32_t OBJECT_FLAG_EXTENSIBLE = 0x1;
constexpr int32_t OBJECT_FLAG_DISPOSED = 0x2;    // "dispose" already called
constexpr int32_t OBJECT_FLAG_CONSTRUCTOR = 0x4; // a method that `new` may call
constexpr int32_t OBJECT_FLAG_GRAY = 0x10;       // on the collector's gray list

// Property flags kept in a property value's flags word.
constexpr uint32_t PROPERTY_ENUMERABLE = 0x1;
constexpr uint32_t PROPERTY_CONFIGURABLE = 0x2;
constexpr uint32_t PROPERTY_WRITABLE = 0x4;

// Hooks of the script object runtime.
using PropertyGetHook = void (*)(QPObjectBase* object, RValue* out, const char* name);
using PropertyDeleteHook = bool (*)(QPObjectBase* object, const char* name, bool throwOnFailure);
using PropertyDefineHook = bool (*)(QPObjectBase* object, const char* name, RValue* descriptor, bool throwOnFailure);

// Signature of every built-in function (also the getters and setters of property accessors).
// Self and other are the running instance or struct (the global object for global code).
using BuiltinRoutine = void (*)(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
// Signature of compiled script functions: answers the result pointer it was given.
using ScriptFunction = RValue* (*)(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, RValue** args);

using PropertyMap = CIntHashMap<RValue*>;

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
};

class QPObjectBase : public CInstanceBase {
public:
    QPObjectBase(int32_t slotCount, int32_t defaultKind);
    ~QPObjectBase() override;
    QPObjectBase(const QPObjectBase&) = delete;
    QPObjectBase& operator=(const QPObjectBase&) = delete;

    // Value slot to read from: own property, else the prototype's own (one level),
    // else a new default-kind property added to this object. The own-property hit is
    // inline: compiled code reads its variables through here.
    virtual RValue* GetValueForRead(int32_t id)
    {
        if (m_propertyMap)
            if (auto* slot = m_propertyMap->Find(id)) return slot->value;
        return ReadMiss(id);
    }
    // Value slot to write to: own property, else a new one (a copy of the prototype's, if any).
    virtual RValue* GetValueForWrite(int32_t id)
    {
        if (m_propertyMap)
            if (auto* slot = m_propertyMap->Find(id)) return slot->value;
        return WriteMiss(id);
    }
    // Marks the object and grays what it references; true when newly marked.
    virtual bool Mark(uint32_t* bitmap, int32_t bitCount);
    virtual bool MarkSelf(uint32_t* bitmap, int32_t bitCount);
    virtual void MarkChildren(uint32_t* bitmap, int32_t bitCount);
    // Releases the contents on the main thread.
    virtual void Free(bool keepMap);
    // Releases the contents on the collector thread, deferring main-thread work to the list.
    virtual void FreeToList(bool keepMap, GCNodeList* list);
    virtual void ClearWeakRefs();

    // ---- properties by id
    RValue* FindValue(int32_t id);
    RValue* GetOrAddValue(int32_t id);
    // ---- properties by name
    RValue* FindValueByName(const char* name);
    RValue* GetOrAddValueByName(const char* name);
    bool HasOwnProperty(const char* name);
    bool IsExtensible() const { return (m_flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

    void AddObjectProperty(const char* name, QPObjectBase* value, uint32_t propertyFlags);
    void AddBoolProperty(const char* name, bool value, uint32_t propertyFlags);
    void AddIntProperty(const char* name, int32_t value, uint32_t propertyFlags);
    void AddRealProperty(const char* name, double value, uint32_t propertyFlags);
    void AddInt64Property(const char* name, int64_t value, uint32_t propertyFlags);
    void AddStringProperty(const char* name, const char* value, uint32_t propertyFlags);
    void AddPointerProperty(const char* name, void* value, uint32_t propertyFlags);
    void AddValueProperty(const char* name, const RValue* value, uint32_t propertyFlags);
    void AddPropertyAccessor(const char* name, BuiltinRoutine getter, BuiltinRoutine setter, bool shared,
                             uint32_t propertyFlags);
    void CopyPropertiesFrom(QPObjectBase* source);
    void AddWeakRef(CWeakRef* ref);
    // The callable "dispose" property of a plain struct, else an unset value.
    RValue GetDisposeMethod();

    // Releases an unreachable object on the main thread (pooling kinds 0, 2 and 4).
    void Reclaim(bool keepMap);
    // Releases an unreachable object on the collector thread.
    void ReclaimOnThread(bool keepMap, GCNodeList* list);
    static void FreeContents(QPObjectBase* object, bool keepMap, GCNodeList* list);

    // Walks the own properties in map order: f(id, value).
    template <class F>
    void ForEachProperty(F&& f)
    {
        if (!m_propertyMap) return;
        m_propertyMap->ForEach([&](int32_t key, RValue* value) { f(key, value); });
    }

    // ---- fields, in record order
    RValue* m_slots = nullptr;
    QPObjectBase* m_poolLink = nullptr;
    QPObjectBase* m_enclosingScope = nullptr;
    QPObjectBase* m_prototype = nullptr;
    void* m_compiledPattern = nullptr;
    void* m_patternStudy = nullptr;
    const char* m_className = nullptr;
    PropertyGetHook m_getHook = nullptr;
    PropertyDeleteHook m_deleteHook = nullptr;
    PropertyDefineHook m_defineHook = nullptr;
    PropertyMap* m_propertyMap = nullptr;
    CWeakRef** m_weakRefs = nullptr;
    uint32_t m_weakRefCount = 0;
    int32_t m_slotCount;
    int32_t m_flags = OBJECT_FLAG_EXTENSIBLE;
    int32_t m_slotCapacity;
    int32_t m_visitedStamp = 0;
    uint32_t m_markCycle = 0;
    int32_t m_generation = 0;
    uint32_t m_creationCycle;
    int32_t m_tableSlot = -1;
    int32_t m_objectKind = OBJECT_KIND_STRUCT;
    int32_t m_defaultKind;

protected:
    RValue* ReadMiss(int32_t id);
    RValue* WriteMiss(int32_t id);
    // Takes a node for the property map with the default kind and a zero payload.
    RValue* NewNode();
    RValue* AddPropertySlot(const char* name);
    void MarkProperties();
    // Registers with the collector: table slot, generation, slot range.
    void RegisterWithCollector();
    friend QPObjectBase* GC_NewObject(int32_t, int32_t, int32_t, bool);
};

// A new or recycled object of the given kind, registered with the collector.
QPObjectBase* GC_NewObject(int32_t slotCount, int32_t defaultKind, int32_t objectKind, bool allocateSlots);
// Destroys every object on the per-kind free lists.
void GC_FreePooledObjects();
// The free list of a kind (tests and the collector's flush).
QPObjectBase*& ObjectFreeListHead(int32_t kind);

// ---- the value pool: 16-byte nodes for property maps
RValue* ValuePool_Alloc();
// Gives a node back: onto the list when given (collector thread), else the returned-nodes list.
void ValuePool_Release(RValue* node, GCNodeList* list);
int64_t ValuePool_FreeBytes();
// Splices a chain of nodes (linked through their first word) in front of the returned-nodes list.
void ValuePool_SpliceReturned(RValue* head, RValue* tail);

// ---- the reference-count lock (string releases)
void InitRefMutex();
void LockRefMutex();
void UnlockRefMutex();

#endif
