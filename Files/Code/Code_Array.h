// Script arrays (copy-on-write under the owner token) and the variable-slot operations.
//
// An array is a collected object; its reference count counts the values that hold it
// and decides copy-on-write only. A write through an array whose owner token differs
// from the active token, while more than one value holds it, copies the array first.
#ifndef RUNNER_CODE_ARRAY_H
#define RUNNER_CODE_ARRAY_H

#include "Files/Code/Code_Object.h"

#include <cstdint>

// The 64-bit token that every compiled function sets to its self on entry.
extern int64_t g_ActiveArrayOwner;

// Array index that means the whole slot.
constexpr int32_t ARRAY_INDEX_NONE = INT32_MIN;

constexpr int32_t ARRAY_FLAG_IMMUTABLE = 0x1;

class RefDynamicArrayOfRValue final : public QPObjectBase {
public:
    RefDynamicArrayOfRValue();
    ~RefDynamicArrayOfRValue() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeToList(bool keepMap, GCNodeList* list) override;

    void IncRef() { ++m_refCount; }
    void DecRef() { --m_refCount; }
    void ClaimOwner()
    {
        if (m_owner == 0) m_owner = g_ActiveArrayOwner;
    }
    int32_t GetLength() const { return m_length; }
    RValue* GetElement(int32_t i) { return &m_elements[i]; }
    int32_t GetRefCount() const { return m_refCount; }
    int64_t GetOwner() const { return m_owner; }
    // Grows to n elements (zero-filled: new elements read as the number 0).
    void Resize(int32_t n);

    int32_t m_refCount = 1;
    int32_t m_arrayFlags = 0;
    RValue* m_elements = nullptr;
    int64_t m_owner = 0;
    int32_t m_arrayVisitedStamp = 0;
    int32_t m_length = 0;

    void ReleaseElements();
};

// While a sweep runs on the main thread, released arrays keep their records until the sweep
// ends: a dead holder swept later still drops its reference to them.
void GC_BeginDeferredArrayDeletes();
void GC_EndDeferredArrayDeletes();

// Filled when a slot operation meets an index out of range.
struct ArrayIndexErrorRecord {
    uint8_t set;
    int32_t index;
    int32_t secondIndex;
    int32_t length;
    int32_t minusOne;
};
extern ArrayIndexErrorRecord ArrayIndexError;

// The object whose slot the variable access layer works on (null: the global object).
extern QPObjectBase* CurrentSlotHolder;
// The array whose element ReadVariableSlot last handed out for writing.
extern RefDynamicArrayOfRValue* LastElementArray;

// A new empty array: reference count 1, owner 0, registered with the collector.
RefDynamicArrayOfRValue* CreateArray();
RefDynamicArrayOfRValue* CopyArrayForOwner(RefDynamicArrayOfRValue* array, int64_t token);

void CopySlotValue(RValue* dst, RValue* slot, QPObjectBase* self, int32_t index);
void StoreSlotValue(RValue* slot, RValue* src, QPObjectBase* self, int32_t index);
bool ReadVariableSlot(RValue* dst, RValue* slot, QPObjectBase* self, int32_t index, bool forWrite, bool grow);
void SetVariableSlotElement(RValue* slot, RValue* src, QPObjectBase* self, int32_t index);
void AssignVariableSlot(RValue* slot, RValue* src, QPObjectBase* self, int32_t index);
RValue* GetArrayElement(RValue* value, int32_t i);
RValue* GetArrayElementForWrite(RValue* value, int32_t i);

// True when the slot holds a property accessor (kind word exactly object, object kind 4).
bool SlotHoldsAccessor(const RValue* slot);

#endif
