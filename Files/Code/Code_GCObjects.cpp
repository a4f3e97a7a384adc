// The root container, weak references and method objects.
#include "Files/Code/Code_GCObjects.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Platform/MemoryManager.h"

// ---------------------------------------------------------------------------
// Root container

namespace {
// Slot count of the container: the instance-variable count of the game.
int32_t s_containerSlots = 0;
}

GCObjectContainer::GCObjectContainer() : QPObjectBase(s_containerSlots, VALUE_UNSET), m_roots(new CPtrHashMap<QPObjectBase*>)
{
    m_roots->Init(8);
    m_objectKind = OBJECT_KIND_CONTAINER;
    RegisterWithCollector();
}

GCObjectContainer::~GCObjectContainer()
{
    if (m_roots) {
        m_roots->Free();
        delete m_roots;
        m_roots = nullptr;
    }
}

bool GCObjectContainer::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!QPObjectBase::Mark(bitmap, bitCount)) return false;
    m_roots->ForEach([](QPObjectBase* key, QPObjectBase*) { GC_MarkGray(key, false); });
    return true;
}

void GCObjectContainer::Free(bool keepMap)
{
    FreeContents(this, keepMap, nullptr);
    delete this;
}

void GCObjectContainer::FreeToList(bool keepMap, GCNodeList* list)
{
    FreeContents(this, keepMap, list);
    delete this;
}

void GCObjectContainer::AddRoot(QPObjectBase* object) { m_roots->Insert(object, object); }

void GCObjectContainer::RemoveRoot(QPObjectBase* object)
{
    if (!m_roots->Delete(object)) return;
    if (m_roots->Count() * 4 < m_roots->Capacity()) m_roots->Shrink(8);
}

bool GCObjectContainer::HasRoot(QPObjectBase* object) { return m_roots->Find(object) != nullptr; }

// ---------------------------------------------------------------------------
// Weak references

namespace {

// Getter of a weak reference's "ref" property: the target, or a null ptr once it is gone.
void WeakRefGetter(RValue* result, QPObjectBase* self, QPObjectBase*, int argc, RValue* args)
{
    if (argc > 0 && args[0].Kind() == VALUE_INT64 && args[0].v64 != static_cast<int64_t>(ARRAY_INDEX_NONE)) {
        ReportFatalError("trying to index a property which is not an array");
        return;
    }
    auto* ref = static_cast<CWeakRef*>(self);
    FreeValue(result);
    if (ref->m_target)
        *result = MakeObjectRaw(ref->m_target);
    else
        *result = MakePtr(nullptr);
}

} // namespace

CWeakRef::CWeakRef() : QPObjectBase(0, VALUE_UNSET)
{
    RegisterWithCollector();
    m_objectKind = OBJECT_KIND_WEAKREF;
    InitStructObject(this);
    m_className = "WeakRef";
    AddPropertyAccessor("ref", &WeakRefGetter, nullptr, false, 0);
}

CWeakRef::~CWeakRef() = default;

void CWeakRef::SetTarget(QPObjectBase* target)
{
    if (m_target && m_target != target) Detach();
    m_target = target;
}

void CWeakRef::Detach()
{
    QPObjectBase* t = m_target;
    if (!t) return;
    for (uint32_t i = 0; i < t->m_weakRefCount; ++i) {
        if (t->m_weakRefs[i] == this) {
            t->m_weakRefs[i] = t->m_weakRefs[--t->m_weakRefCount];
            break;
        }
    }
    m_target = nullptr;
}

// A released weak reference leaves its target's array before its record is deleted, so a
// target that outlives it never writes through a dangling pointer.
void CWeakRef::Free(bool keepMap)
{
    Detach();
    QPObjectBase::Free(keepMap);
    delete this;
}

// On the collector thread the target may be live and owned by the main thread: the
// detach and the deletion wait for the main thread's flush.
void CWeakRef::FreeToList(bool keepMap, GCNodeList* list)
{
    QPObjectBase::FreeToList(keepMap, list);
    list->PushWeakRef(this);
}

CWeakRef* MakeWeakRef(QPObjectBase* target)
{
    auto* ref = new CWeakRef;
    ref->SetTarget(target);
    target->AddWeakRef(ref);
    return ref;
}

// ---------------------------------------------------------------------------
// Methods

CScriptRef::CScriptRef(int32_t slotCount, int32_t defaultKind) : QPObjectBase(slotCount, defaultKind)
{
    m_value0 = MakeUnset();
    m_boundSelf = MakeUnset();
    RegisterWithCollector();
    m_objectKind = OBJECT_KIND_METHOD;
}

CScriptRef::~CScriptRef()
{
    FreeValue(&m_value0);
    FreeValue(&m_boundSelf);
}
