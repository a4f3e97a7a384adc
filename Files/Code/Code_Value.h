// The value operations every part of the runner uses: free, copy, assign, string values.
//
// Strings are owned by reference count. Arrays live until the collector reclaims them;
// a value only adjusts an array's reference count (which drives copy-on-write), claims
// an unowned array for the active owner token and files the reference with the write
// barrier under the object on top of the context stack. Owned pointers (flag 8) are
// destroyed with the value that is freed.
#ifndef RUNNER_CODE_VALUE_H
#define RUNNER_CODE_VALUE_H

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/RValue.h"

// Releases what the payload owns, by kind. The kind word does not change.
inline void FreeValue(RValue* v)
{
    switch (v->kind & KIND_MASK) {
    case VALUE_STRING:
        if (v->str) v->str->Release();
        v->str = nullptr;
        break;
    case VALUE_ARRAY:
        if (v->arr) {
            v->arr->DecRef();
            v->arr->ClaimOwner();
        }
        break;
    case VALUE_PTR:
        if ((v->flags & VALUE_FLAG_OWNED) && v->ptr) delete static_cast<YYObjectBase*>(v->ptr);
        break;
    default:
        break;
    }
}

// Frees the value and leaves it undefined with flags 0.
inline void FreeAndUndefine(RValue* v)
{
    FreeValue(v);
    SetUndefinedRaw(v);
}

// Makes dst a copy of src; dst holds nothing to free.
inline void CopyValue(RValue* dst, const RValue* src)
{
    dst->kind = src->kind;
    dst->flags = src->flags;
    switch (src->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_ITERATOR:
        dst->v64 = src->v64;
        break;
    case VALUE_STRING:
        dst->str = src->str;
        if (dst->str) dst->str->AddRef();
        break;
    case VALUE_ARRAY:
        dst->arr = src->arr;
        if (dst->arr) {
            dst->arr->IncRef();
            dst->arr->ClaimOwner();
            GC_WriteBarrier(ContextStack::Top(), dst->arr);
        }
        break;
    case VALUE_OBJECT:
        dst->obj = src->obj;
        if (dst->obj) GC_WriteBarrier(ContextStack::Top(), dst->obj);
        break;
    case VALUE_INT32:
        dst->v32 = src->v32;
        break;
    default:
        break;
    }
}

// Copy-assignment into a live value.
inline void AssignValue(RValue* dst, const RValue* src)
{
    if (dst == src) return;
    RValue saved = *src;
    RefDynamicArrayOfRValue* held = nullptr;
    if ((saved.kind & KIND_MASK) == VALUE_ARRAY && saved.arr) {
        held = saved.arr;
        held->IncRef();   // freeing dst must not drop the last reference src also holds
    }
    FreeValue(dst);
    if (held) held->DecRef();
    CopyValue(dst, &saved);
}

// ---- string values

// For storage that holds nothing to free: a new string record from text; flags untouched.
void InitStringValue(RValue* v, const char* text);
// Frees the old payload, then a string value with a new record from text (null allowed).
void SetStringValue(RValue* v, const char* text);
// As SetStringValue, taking ownership of a memory-manager text of the given length.
void SetStringValueAdopt(RValue* v, char* text, int32_t length);
// Frees the old payload; the value holds one more counted reference to the record.
void SetStringValueShared(RValue* v, RefString* record);
// Text of a string value ("" for a null record or null text); null for other kinds.
inline const char* StringValueText(const RValue* v)
{
    if ((v->kind & KIND_MASK) != VALUE_STRING) return nullptr;
    return v->str ? v->str->Text() : "";
}

// An object value holding o, with the write barrier under the context stack's top.
inline void SetObjectValue(RValue* v, QPObjectBase* o)
{
    FreeValue(v);
    v->obj = o;
    v->flags = 0;
    v->kind = VALUE_OBJECT;
    if (o) GC_WriteBarrier(ContextStack::Top(), o);
}

#endif
