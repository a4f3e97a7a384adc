// Script arrays and the variable-slot layer: copy-on-write, growth, accessors in slots.
#include "Files/Code/Code_Array.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <vector>

int64_t g_ActiveArrayOwner = 0;
ArrayIndexErrorRecord ArrayIndexError;
QPObjectBase* CurrentSlotHolder = nullptr;
RefDynamicArrayOfRValue* LastElementArray = nullptr;

// ---------------------------------------------------------------------------
// The array object

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : QPObjectBase(0, VALUE_UNSET)
{
    m_objectKind = OBJECT_KIND_ARRAY;
    RegisterWithCollector();
}

void RefDynamicArrayOfRValue::ReleaseElements()
{
    for (int32_t i = 0; i < m_length; ++i) {
        FreeValue(&m_elements[i]);
        SetUndefinedRaw(&m_elements[i]);
    }
    MemoryManager::Free(m_elements);
    m_elements = nullptr;
    m_length = 0;
}

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() { ReleaseElements(); }

void RefDynamicArrayOfRValue::Resize(int32_t n)
{
    if (n <= m_length) return;
    MemoryManager::ResizeInPlace(&m_elements, sizeof(RValue) * n, __FILE__, __LINE__);
    m_length = n;
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!QPObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < m_length; ++i) GC_MarkValue(&m_elements[i]);
    return true;
}

namespace {
bool s_deferDeletes = false;
std::vector<RefDynamicArrayOfRValue*> s_deferred;
} // namespace

void GC_BeginDeferredArrayDeletes() { s_deferDeletes = true; }

void GC_EndDeferredArrayDeletes()
{
    s_deferDeletes = false;
    for (RefDynamicArrayOfRValue* array : s_deferred) delete array;
    s_deferred.clear();
}

void RefDynamicArrayOfRValue::Free(bool /*keepMap*/)
{
    FreeContents(this, false, nullptr);
    if (s_deferDeletes) {
        ReleaseElements();
        s_deferred.push_back(this);
        return;
    }
    delete this;
}

// On the collector thread: strings and arrays wait in the decref list for the main thread,
// and the array itself waits in the array free list.
void RefDynamicArrayOfRValue::FreeToList(bool keepMap, GCNodeList* list)
{
    FreeContents(this, keepMap, list);
    for (int32_t i = 0; i < m_length; ++i) {
        RValue* e = &m_elements[i];
        uint32_t k = e->Kind();
        if (k == VALUE_STRING || k == VALUE_ARRAY) {
            list->PushDecref(e, false);
        } else {
            if (k == VALUE_PTR) FreeValue(e);
            SetUndefinedRaw(e);
        }
    }
    // The element storage stays until the main thread deletes the array, after the
    // decref list (which points into it) has been processed.
    m_length = 0;
    list->PushArray(this);
}

RefDynamicArrayOfRValue* CreateArray() { return new RefDynamicArrayOfRValue(); }

RefDynamicArrayOfRValue* CopyArrayForOwner(RefDynamicArrayOfRValue* array, int64_t token)
{
    if (!array) return nullptr;
    auto* copy = new RefDynamicArrayOfRValue();
    copy->m_owner = token;
    if (array->m_length > 0) {
        copy->m_elements = static_cast<RValue*>(
            MemoryManager::Alloc(sizeof(RValue) * array->m_length, __FILE__, __LINE__, true));
        copy->m_length = array->m_length;
    }
    ContextStack::Push(copy);
    for (int32_t i = 0; i < array->m_length; ++i) CopyValue(&copy->m_elements[i], &array->m_elements[i]);
    ContextStack::Pop();
    array->DecRef();
    return copy;
}

// ---------------------------------------------------------------------------
// Slots

bool SlotHoldsAccessor(const RValue* slot)
{
    return slot->kind == VALUE_OBJECT && slot->obj && slot->obj->m_objectKind == OBJECT_KIND_PROPERTY_ACCESSOR;
}

namespace {

RValue IndexValue(int32_t index) { return MakeInt64(static_cast<int64_t>(index)); }

// Accessor slots: owner in 0, getter in 1, setter in 2, each a ptr value.
void* AccessorPart(QPObjectBase* accessor, int32_t i)
{
    RValue* v = accessor->FindValue(i);
    return v ? v->ptr : nullptr;
}

// The getter (part 1) or setter (part 2) of an accessor and the object it runs on (its bound
// owner, else self); null after reporting when either is missing.
BuiltinRoutine AccessorRoutine(QPObjectBase* accessor, int32_t part, QPObjectBase* self, const char* missing,
                               QPObjectBase** target)
{
    auto routine = reinterpret_cast<BuiltinRoutine>(AccessorPart(accessor, part));
    if (!routine) {
        ReportFatalError("%s", missing);
        return nullptr;
    }
    *target = static_cast<QPObjectBase*>(AccessorPart(accessor, 0));
    if (!*target) *target = self;
    if (!*target) {
        ReportFatalError("Dynamically bound property called with NULL self");
        return nullptr;
    }
    return routine;
}

void FillIndexError(int32_t index, int32_t length)
{
    ArrayIndexError.set = 1;
    ArrayIndexError.index = index;
    ArrayIndexError.secondIndex = 0;
    ArrayIndexError.length = length;
    ArrayIndexError.minusOne = -1;
}

void StoreNewArray(RValue* slot, QPObjectBase* container)
{
    RefDynamicArrayOfRValue* array = CreateArray();
    slot->arr = array;
    slot->kind = VALUE_ARRAY;
    slot->flags = 0;
    GC_WriteBarrier(container, array);
    array->ClaimOwner();
}

QPObjectBase* TopOrGlobal()
{
    QPObjectBase* top = ContextStack::Top();
    return top ? top : g_GlobalObject;
}

} // namespace

void CopySlotValue(RValue* dst, RValue* slot, QPObjectBase* self, int32_t index)
{
    if (SlotHoldsAccessor(slot)) {
        QPObjectBase* target = nullptr;
        BuiltinRoutine getter = AccessorRoutine(slot->obj, 1, self, "Unable to get property", &target);
        if (!getter) return;
        RValue arg = IndexValue(index);
        getter(dst, target, target, 1, &arg);
        if (KindIn(dst->Kind(), kCollectedKinds)) GC_WriteBarrier(ContextStack::Top(), dst->obj);
        return;
    }
    uint32_t k = dst->Kind();
    if (k == VALUE_STRING || k == VALUE_ARRAY) FreeValue(dst);
    dst->ptr = nullptr;
    CopyValue(dst, slot);
}

void StoreSlotValue(RValue* slot, RValue* src, QPObjectBase* self, int32_t index)
{
    if (SlotHoldsAccessor(slot)) {
        QPObjectBase* target = nullptr;
        BuiltinRoutine setter = AccessorRoutine(slot->obj, 2, self, "Unable to set property", &target);
        if (!setter) return;
        RValue args[2] = {*src, IndexValue(index)};
        RValue scratch = MakeUndefined();
        setter(&scratch, target, target, 1, args);
        FreeValue(&scratch);
        return;
    }
    if (slot == src) return;
    FreeAndUndefine(slot);
    CopyValue(slot, src);
}

void SetVariableSlotElement(RValue* slot, RValue* src, QPObjectBase* self, int32_t index)
{
    RefDynamicArrayOfRValue* array = slot->arr;
    if (array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) ReportFatalError("Unable to write to immutable array");
    if (index < 0) {
        FillIndexError(index, array->m_length);
        return;
    }
    if (index >= array->m_length) {
        RValue* oldStart = array->m_elements;
        RValue* oldEnd = oldStart + array->m_length;
        array->Resize(index + 1);
        // src may point into the storage that just moved.
        if (src >= oldStart && src < oldEnd) src = array->m_elements + (src - oldStart);
    }
    ContextStack::Push(array);
    StoreSlotValue(&array->m_elements[index], src, self, index);
    ContextStack::Pop();
}

void AssignVariableSlot(RValue* slot, RValue* src, QPObjectBase* self, int32_t index)
{
    uint32_t k = slot->Kind();
    if (index == ARRAY_INDEX_NONE && k != VALUE_ARRAY) {
        StoreSlotValue(slot, src, self, index);
        return;
    }
    if (SlotHoldsAccessor(slot)) {
        StoreSlotValue(slot, src, self, index);
        return;
    }
    if (slot->kind == VALUE_OBJECT) {
        StoreNewArray(slot, ContextStack::Top());
        SetVariableSlotElement(slot, src, self, index);
        return;
    }
    if (index == ARRAY_INDEX_NONE) {
        // Whole-array store into a slot that holds an array.
        if (src->Kind() == VALUE_ARRAY && src->arr) src->arr->ClaimOwner();
        if (slot->arr) {
            slot->arr->DecRef();
            slot->arr->ClaimOwner();
        }
        SetUndefinedRaw(slot);
        CopyValue(slot, src);
        return;
    }
    if (k == VALUE_ARRAY && slot->arr) {
        RefDynamicArrayOfRValue* array = slot->arr;
        if (array->m_owner != g_ActiveArrayOwner && array->m_refCount != 1) {
            array = CopyArrayForOwner(array, g_ActiveArrayOwner);
            slot->arr = array;
            GC_WriteBarrier(ContextStack::Top(), array);
        }
        array->ClaimOwner();
        SetVariableSlotElement(slot, src, self, index);
        return;
    }
    FreeValue(slot);
    StoreNewArray(slot, ContextStack::Top());
    SetVariableSlotElement(slot, src, self, index);
}

bool ReadVariableSlot(RValue* dst, RValue* slot, QPObjectBase* self, int32_t index, bool forWrite, bool grow)
{
    QPObjectBase* holder = CurrentSlotHolder ? CurrentSlotHolder : g_GlobalObject;
    if (forWrite && index != ARRAY_INDEX_NONE && slot->Kind() != VALUE_ARRAY) {
        FreeValue(slot);
        StoreNewArray(slot, holder);
        slot->arr->m_owner = 0;
    }
    if (slot->Kind() != VALUE_ARRAY) {
        if (index != ARRAY_INDEX_NONE && !SlotHoldsAccessor(slot))
            ReportFatalError("trying to index a variable which is not an array");
        CopySlotValue(dst, slot, self, index);
        return true;
    }
    RefDynamicArrayOfRValue* array = slot->arr;
    if (index == ARRAY_INDEX_NONE) {
        if (array) array->ClaimOwner();
        uint32_t k = dst->Kind();
        if (k == VALUE_STRING || k == VALUE_ARRAY) FreeValue(dst);
        CopyValue(dst, slot);
        return true;
    }
    if (array) array->ClaimOwner();
    if (index < 0 || !array) {
        FillIndexError(index, array ? array->m_length : 0);
        *dst = MakeReal(0.0);
        return false;
    }
    if (forWrite && grow) {
        if (index >= array->m_length) array->Resize(index + 1);
        if (array->m_owner != g_ActiveArrayOwner) {
            array = CopyArrayForOwner(array, g_ActiveArrayOwner);
            slot->arr = array;
            GC_WriteBarrier(holder, array);
        }
    }
    if (index >= array->m_length) {
        FillIndexError(index, array->m_length);
        *dst = MakeReal(0.0);
        return false;
    }
    RValue* element = &array->m_elements[index];
    if (!forWrite) {
        CopySlotValue(dst, element, self, index);
        LastElementArray = nullptr;
        return true;
    }
    if (element->Kind() != VALUE_ARRAY) {
        FreeValue(element);
        StoreNewArray(element, array);
        element->arr->m_owner = 0;
    }
    *dst = MakePtr(element);
    LastElementArray = array;
    return true;
}

RValue* GetArrayElement(RValue* value, int32_t i)
{
    uint32_t k = value->Kind();
    if (k == VALUE_UNSET) {
        ReportFatalError("ARRAY argument is unset");
        return nullptr;
    }
    if (k != VALUE_ARRAY || !value->arr || i < 0 || i >= value->arr->m_length) return nullptr;
    return &value->arr->m_elements[i];
}

RValue* GetArrayElementForWrite(RValue* value, int32_t i)
{
    QPObjectBase* container = TopOrGlobal();
    RefDynamicArrayOfRValue* array;
    if (value->Kind() == VALUE_ARRAY && value->arr) {
        array = value->arr;
        if (array->m_owner != g_ActiveArrayOwner && array->m_refCount != 1) {
            array = CopyArrayForOwner(array, g_ActiveArrayOwner);
            value->arr = array;
            GC_WriteBarrier(container, array);
        }
        array->ClaimOwner();
    } else {
        FreeValue(value);
        StoreNewArray(value, container);
        array = value->arr;
        array->m_owner = g_ActiveArrayOwner;
    }
    if (array->m_arrayFlags & ARRAY_FLAG_IMMUTABLE) ReportFatalError("Unable to write to immutable array");
    if (i >= array->m_length) array->Resize(i + 1);
    if (i < 0) return nullptr;
    return &array->m_elements[i];
}
