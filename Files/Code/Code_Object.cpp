// QPObjectBase: property storage and lookup, the value pool, allocation with per-kind
// free lists, and the release of an object's contents.
#include "Files/Code/Code_Object.h"

#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Platform/Bucket.h"
#include "Platform/MemoryManager.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kInitialMapSlots = 8;

QPObjectBase* s_freeLists[OBJECT_KIND_COUNT];

// ---------------------------------------------------------------------------
// Value pool: 16-byte nodes carved from 1 MB pages, with a returned-nodes list in front.

CBucket<16u, 1048576u, false> s_valueBucket;
RValue* s_returnedHead = nullptr;
int64_t s_nodesInUse = 0;
int64_t s_nodesFree = 0;

RValue*& NextNode(RValue* node) { return *reinterpret_cast<RValue**>(node); }

// Releases a value by kind when its whole kind word is string, array, ptr or vec3.
void ReleaseExactKind(RValue* v)
{
    if (v->kind >= VALUE_STRING && v->kind <= VALUE_VEC3) FreeValue(v);
}

} // namespace

RValue* ValuePool_Alloc()
{
    RValue* node = s_returnedHead;
    if (node) {
        s_returnedHead = NextNode(node);
    } else {
        if (!s_valueBucket.HasFree()) {
            s_valueBucket.AddPage();
            s_nodesFree += decltype(s_valueBucket)::kBlocksPerPage;
        }
        node = static_cast<RValue*>(s_valueBucket.Pop());
    }
    ++s_nodesInUse;
    --s_nodesFree;
    return node;
}

void ValuePool_Release(RValue* node, GCNodeList* list)
{
    if (list) {
        list->PushNode(node);
        return;
    }
    NextNode(node) = s_returnedHead;
    s_returnedHead = node;
    --s_nodesInUse;
    ++s_nodesFree;
}

void ValuePool_SpliceReturned(RValue* head, RValue* tail)
{
    if (!head) return;
    int64_t n = 0;
    for (RValue* p = head; p; p = p == tail ? nullptr : NextNode(p)) ++n;
    NextNode(tail) = s_returnedHead;
    s_returnedHead = head;
    s_nodesInUse -= n;
    s_nodesFree += n;
}

int64_t ValuePool_FreeBytes() { return s_nodesFree * 16; }

QPObjectBase*& ObjectFreeListHead(int32_t kind) { return s_freeLists[kind]; }

// ---------------------------------------------------------------------------
// Construction and destruction

QPObjectBase::QPObjectBase(int32_t slotCount, int32_t defaultKind)
    : m_slotCount(slotCount), m_slotCapacity(slotCount), m_creationCycle(g_GC.currentCycle), m_defaultKind(defaultKind)
{
}

QPObjectBase::~QPObjectBase()
{
    if (m_propertyMap) {
        m_propertyMap->ForEach([](int32_t, RValue* node) {
            FreeValue(node);
            SetUndefinedRaw(node);
            ValuePool_Release(node, nullptr);
        });
        m_propertyMap->Free();
        delete m_propertyMap;
        m_propertyMap = nullptr;
    }
    if (m_slots) {
        for (int32_t i = 0; i < m_slotCapacity; ++i) FreeValue(&m_slots[i]);
        MemoryManager::Free(m_slots);
        m_slots = nullptr;
    }
    MemoryManager::Free(m_weakRefs);
    m_weakRefs = nullptr;
    m_weakRefCount = 0;
    m_prototype = nullptr;
    free(m_compiledPattern);
    free(m_patternStudy);
    m_compiledPattern = m_patternStudy = nullptr;
}

void QPObjectBase::RegisterWithCollector()
{
    m_tableSlot = RegisterGCObject(&g_ObjectTable, this);
    m_generation = GetAllocationGeneration();
    if (g_GC.enabled) g_Generations[m_generation].IncludeSlot(m_tableSlot);
}

// ---------------------------------------------------------------------------
// Property storage

RValue* QPObjectBase::NewNode()
{
    RValue* node = ValuePool_Alloc();
    node->v64 = 0;
    node->flags = 0;
    node->kind = static_cast<uint32_t>(m_defaultKind);
    return node;
}

static PropertyMap* MakeMap()
{
    auto* map = new PropertyMap;
    map->Init(kInitialMapSlots);
    return map;
}

RValue* QPObjectBase::ReadMiss(int32_t id)
{
    if (!m_propertyMap) m_propertyMap = MakeMap();
    if (auto* slot = m_propertyMap->Find(id)) return slot->value;
    if (m_prototype && m_prototype->m_propertyMap) {
        if (auto* slot = m_prototype->m_propertyMap->Find(id)) return slot->value;
    }
    RValue* node = NewNode();
    m_propertyMap->Insert(id, node);
    return node;
}

RValue* QPObjectBase::WriteMiss(int32_t id)
{
    if (!m_propertyMap) m_propertyMap = MakeMap();
    if (auto* slot = m_propertyMap->Find(id)) return slot->value;
    RValue* node = NewNode();
    if (m_prototype && m_prototype->m_propertyMap) {
        if (auto* slot = m_prototype->m_propertyMap->Find(id)) CopyValue(node, slot->value);
    }
    m_propertyMap->Insert(id, node);
    return node;
}

RValue* QPObjectBase::FindValue(int32_t id)
{
    if (!m_propertyMap) m_propertyMap = MakeMap();
    auto* slot = m_propertyMap->Find(id);
    return slot ? slot->value : nullptr;
}

RValue* QPObjectBase::GetOrAddValue(int32_t id)
{
    if (!m_propertyMap) m_propertyMap = MakeMap();
    if (auto* slot = m_propertyMap->Find(id)) return slot->value;
    RValue* node = NewNode();
    m_propertyMap->Insert(id, node);
    return node;
}

RValue* QPObjectBase::FindValueByName(const char* name)
{
    int32_t id = FindVariableId(name);
    if (id < 0) return nullptr;
    if (m_slots && id < m_slotCount) return &m_slots[id];
    return GetOrAddValue(id);
}

RValue* QPObjectBase::GetOrAddValueByName(const char* name)
{
    int32_t id = FindOrAddInstanceVariable(name);
    if (m_slots && id < m_slotCount) return &m_slots[id];
    return GetOrAddValue(id);
}

bool QPObjectBase::HasOwnProperty(const char* name)
{
    if (!m_propertyMap) return false;
    int32_t id = FindVariableId(name);
    if (id < 0) return false;
    auto* slot = m_propertyMap->Find(id);
    return slot && slot->value->Kind() != VALUE_UNSET;
}

// The slot that an add-property operation stores into, its old value released.
RValue* QPObjectBase::AddPropertySlot(const char* name)
{
    int32_t id = FindOrAddInstanceVariable(name);
    RValue* v = (m_slots && id < m_slotCount) ? &m_slots[id] : GetOrAddValue(id);
    FreeValue(v);
    return v;
}

void QPObjectBase::AddObjectProperty(const char* name, QPObjectBase* value, uint32_t propertyFlags)
{
    if (!IsExtensible()) return;
    RValue* v = AddPropertySlot(name);
    v->obj = value;
    v->kind = VALUE_OBJECT;
    v->flags = propertyFlags;
    GC_WriteBarrier(this, value);
}

void QPObjectBase::AddBoolProperty(const char* name, bool value, uint32_t propertyFlags)
{
    if (!IsExtensible()) return;
    RValue* v = AddPropertySlot(name);
    *v = MakeBool(value);
    v->flags = propertyFlags;
}

void QPObjectBase::AddIntProperty(const char* name, int32_t value, uint32_t propertyFlags)
{
    if (!IsExtensible()) return;
    RValue* v = AddPropertySlot(name);
    *v = MakeReal(value);
    v->flags = propertyFlags;
}

void QPObjectBase::AddRealProperty(const char* name, double value, uint32_t propertyFlags)
{
    if (!IsExtensible()) return;
    RValue* v = AddPropertySlot(name);
    *v = MakeReal(value);
    v->flags = propertyFlags;
}

void QPObjectBase::AddInt64Property(const char* name, int64_t value, uint32_t propertyFlags)
{
    if (!IsExtensible()) return;
    RValue* v = AddPropertySlot(name);
    *v = MakeInt64(value);
    v->flags = propertyFlags;
}

void QPObjectBase::AddStringProperty(const char* name, const char* value, uint32_t propertyFlags)
{
    if (!IsExtensible()) return;
    RValue* v = AddPropertySlot(name);
    InitStringValue(v, value);
    v->flags = propertyFlags;
}

void QPObjectBase::AddPointerProperty(const char* name, void* value, uint32_t propertyFlags)
{
    if (!IsExtensible()) return;
    RValue* v = AddPropertySlot(name);
    *v = MakePtr(value);
    v->flags = propertyFlags;
}

void QPObjectBase::AddValueProperty(const char* name, const RValue* value, uint32_t propertyFlags)
{
    if (!IsExtensible()) return;
    RValue* v = AddPropertySlot(name);
    ContextStack::Push(this);
    CopyValue(v, value);
    ContextStack::Pop();
    v->flags = propertyFlags;
}

void QPObjectBase::AddPropertyAccessor(const char* name, BuiltinRoutine getter, BuiltinRoutine setter, bool shared,
                                       uint32_t propertyFlags)
{
    int32_t id = Variable_FindBuiltin(name);
    if (id < 0) id = FindOrAddInstanceVariable(name);
    RValue* v = (m_slots && id < m_slotCount) ? &m_slots[id] : GetOrAddValue(id);
    FreeValue(v);
    QPObjectBase* accessor = CreatePropertyAccessor(shared ? nullptr : this, getter, setter);
    v->obj = accessor;
    v->kind = VALUE_OBJECT;
    v->flags = propertyFlags;
    GC_WriteBarrier(this, accessor);
}

void QPObjectBase::CopyPropertiesFrom(QPObjectBase* source)
{
    if (!source->m_propertyMap) return;
    if (!m_propertyMap) m_propertyMap = MakeMap();
    source->m_propertyMap->ForEach([&](int32_t key, RValue* value) {
        RValue* node = NewNode();
        CopyValue(node, value);
        m_propertyMap->Insert(key, node);
    });
}

void QPObjectBase::AddWeakRef(CWeakRef* ref)
{
    MemoryManager::ResizeInPlace(&m_weakRefs, sizeof(CWeakRef*) * (m_weakRefCount + 1), __FILE__, __LINE__);
    m_weakRefs[m_weakRefCount++] = ref;
}

RValue QPObjectBase::GetDisposeMethod()
{
    if (g_JSRuntimeEnabled && m_objectKind == OBJECT_KIND_STRUCT && !m_slots && !(m_flags & OBJECT_FLAG_DISPOSED)) {
        RValue method = MakeUnset();
        JS_GetProperty(this, &method, "dispose");
        if (JS_IsCallable(&method)) return method;
        FreeValue(&method);
    }
    return MakeUnset();
}

// ---------------------------------------------------------------------------
// Marking (the collector's traversal of one object)

bool QPObjectBase::MarkSelf(uint32_t* bitmap, int32_t bitCount)
{
    if (m_markCycle >= g_GC.currentCycle) return false;
    m_markCycle = g_GC.currentCycle;
    if (m_tableSlot >= 0 && m_tableSlot < bitCount) bitmap[m_tableSlot >> 5] |= 1u << (m_tableSlot & 31);
    return true;
}

void QPObjectBase::MarkChildren(uint32_t* bitmap, int32_t bitCount)
{
    if (m_prototype) m_prototype->MarkSelf(bitmap, bitCount);
    auto markValue = [&](RValue* v) {
        uint32_t k = v->Kind();
        if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && v->obj) v->obj->MarkSelf(bitmap, bitCount);
    };
    if (m_propertyMap) m_propertyMap->ForEach([&](int32_t, RValue* v) { markValue(v); });
    if (m_slots)
        for (int32_t i = 0; i < m_slotCount; ++i) markValue(&m_slots[i]);
}

void QPObjectBase::MarkProperties()
{
    GC_MarkGray(m_prototype, false);
    if (m_propertyMap) m_propertyMap->ForEach([](int32_t, RValue* v) { GC_MarkValue(v); });
    if (m_slots)
        for (int32_t i = 0; i < m_slotCount; ++i) GC_MarkValue(&m_slots[i]);
    for (uint32_t i = 0; i < m_weakRefCount; ++i) GC_MarkGray(m_weakRefs[i], false);
}

bool QPObjectBase::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!g_GC.force && m_generation > g_GC.collectedGeneration) return false;
    g_GC.force = false;
    if (m_markCycle >= g_GC.currentCycle) return false;
    m_markCycle = g_GC.currentCycle;
    ++g_GC.markedCount;
    m_flags &= ~OBJECT_FLAG_DISPOSED;
    if (m_objectKind == OBJECT_KIND_METHOD) {
        auto* method = static_cast<CScriptRef*>(this);
        GC_MarkValue(&method->m_value0);
        GC_MarkValue(&method->m_boundSelf);
        GC_MarkGray(method->m_methodPrototype, false);
    }
    if (m_tableSlot >= 0 && m_tableSlot < bitCount) bitmap[m_tableSlot >> 5] |= 1u << (m_tableSlot & 31);
    MarkProperties();
    return true;
}

// ---------------------------------------------------------------------------
// Release

void QPObjectBase::ClearWeakRefs()
{
    for (uint32_t i = 0; i < m_weakRefCount; ++i)
        if (m_weakRefs[i]) m_weakRefs[i]->m_target = nullptr;
    MemoryManager::Free(m_weakRefs);
    m_weakRefs = nullptr;
    m_weakRefCount = 0;
}

void QPObjectBase::Free(bool keepMap)
{
    ClearWeakRefs();
    FreeContents(this, keepMap, nullptr);
}

void QPObjectBase::FreeToList(bool keepMap, GCNodeList* list) { FreeContents(this, keepMap, list); }

void QPObjectBase::FreeContents(QPObjectBase* o, bool keepMap, GCNodeList* list)
{
    if (o->m_slots) {
        for (int32_t i = 0; i < o->m_slotCapacity; ++i) {
            ReleaseExactKind(&o->m_slots[i]);
            SetUndefinedRaw(&o->m_slots[i]);
        }
        MemoryManager::Free(o->m_slots);
        o->m_slots = nullptr;
        o->m_slotCount = o->m_slotCapacity = 0;
    }
    if (PropertyMap* map = o->m_propertyMap) {
        for (int32_t i = 0; i < map->Capacity(); ++i) {
            auto& slot = map->SlotAt(i);
            if (!map->IsOccupied(i)) continue;
            RValue* node = slot.value;
            uint32_t k = node->kind;
            if (list && (k == VALUE_STRING || k == VALUE_ARRAY)) {
                list->PushDecref(node, true);
            } else {
                ReleaseExactKind(node);
                SetUndefinedRaw(node);
                ValuePool_Release(node, list);
            }
        }
        if (keepMap && map->Capacity() < 9) {
            map->Clear();
        } else {
            map->Free();
            delete map;
            o->m_propertyMap = nullptr;
        }
    }
    free(o->m_compiledPattern);
    free(o->m_patternStudy);
    o->m_compiledPattern = o->m_patternStudy = nullptr;
    o->m_prototype = nullptr;
}

void QPObjectBase::Reclaim(bool keepMap)
{
    if (m_objectKind == OBJECT_KIND_METHOD) {
        if (m_tableSlot >= 0) GC_FreeTableSlot(m_tableSlot);
        ClearWeakRefs();
        delete this;
        return;
    }
    if (m_tableSlot >= 0) {
        GC_FreeTableSlot(m_tableSlot);
        m_tableSlot = -1;
        m_generation = 0;
    }
    if (m_objectKind == OBJECT_KIND_STRUCT && !m_slots) {
        int32_t id = FindVariableId("dispose");
        RValue* dispose = id >= 0 && m_propertyMap ? FindValue(id) : nullptr;
        if (dispose && dispose->Kind() == VALUE_OBJECT && JS_IsCallable(dispose)) {
            RValue method = *dispose;
            RValue result = MakeUndefined();
            JS_CallValue(&result, this, this, &method, 0, nullptr);
            FreeValue(&result);
        }
    }
    m_className = nullptr;
    m_prototype = nullptr;
    m_flags = OBJECT_FLAG_EXTENSIBLE;
    if (m_objectKind == OBJECT_KIND_INSTANCE || m_objectKind > OBJECT_KIND_PROPERTY_ACCESSOR) {
        Free(keepMap);
        return;
    }
    Free(keepMap);
    m_poolLink = s_freeLists[m_objectKind];
    m_enclosingScope = nullptr;
    s_freeLists[m_objectKind] = this;
}

void QPObjectBase::ReclaimOnThread(bool keepMap, GCNodeList* list)
{
    if (m_objectKind == OBJECT_KIND_INSTANCE || m_objectKind > OBJECT_KIND_PROPERTY_ACCESSOR) {
        FreeToList(keepMap, list);
        return;
    }
    FreeToList(keepMap, list);
    GC_PushPendingFree(this);
}

// ---------------------------------------------------------------------------
// Allocation

QPObjectBase* GC_NewObject(int32_t slotCount, int32_t defaultKind, int32_t objectKind, bool allocateSlots)
{
    QPObjectBase* o = s_freeLists[objectKind];
    if (o) {
        s_freeLists[objectKind] = o->m_poolLink;
        if (o->m_slotCapacity < slotCount) {
            if (allocateSlots && o->m_slots)
                MemoryManager::ResizeInPlace(&o->m_slots, sizeof(RValue) * slotCount, __FILE__, __LINE__);
            o->m_slotCapacity = slotCount;
        }
        o->m_slotCount = slotCount;
        o->m_defaultKind = defaultKind;
        o->m_objectKind = objectKind;
        o->m_poolLink = nullptr;
        o->m_enclosingScope = nullptr;
        o->m_prototype = nullptr;
        if (defaultKind != VALUE_UNDEFINED && o->m_slots)
            for (int32_t i = 0; i < o->m_slotCapacity; ++i) o->m_slots[i].kind = static_cast<uint32_t>(defaultKind);
    } else {
        o = new QPObjectBase(slotCount, defaultKind);
        o->m_objectKind = objectKind;
    }
    if (allocateSlots && !o->m_slots && slotCount > 0) {
        o->m_slots = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * slotCount, __FILE__, __LINE__, true));
        o->m_slotCapacity = slotCount;
        for (int32_t i = 0; i < slotCount; ++i) o->m_slots[i].kind = static_cast<uint32_t>(defaultKind);
    }
    o->m_tableSlot = RegisterGCObject(&g_ObjectTable, o);
    o->m_generation = GetAllocationGeneration();
    o->m_creationCycle = g_GC.currentCycle;
    o->m_flags = OBJECT_FLAG_EXTENSIBLE;
    if (g_GC.enabled) g_Generations[o->m_generation].IncludeSlot(o->m_tableSlot);
    return o;
}

void GC_FreePooledObjects()
{
    for (QPObjectBase*& head : s_freeLists) {
        while (head) {
            QPObjectBase* next = head->m_poolLink;
            delete head;
            head = next;
        }
    }
}
