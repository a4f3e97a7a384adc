// Runtime services: memory-manager texts, structs, methods and property accessors.
#include "Files/Code/Code_Runtime.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstring>

int32_t g_StructSlotCount = 2;

char* DuplicateString(const char* text)
{
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    memcpy(copy, text, n);
    return copy;
}

char* ConcatStrings(const char* a, const char* b)
{
    if (!a) return DuplicateString(b);
    if (!b) return DuplicateString(a);
    size_t na = strlen(a), nb = strlen(b);
    auto* out = static_cast<char*>(MemoryManager::Alloc(na + nb + 1, __FILE__, __LINE__, false));
    memcpy(out, a, na);
    memcpy(out + na, b, nb + 1);
    return out;
}

size_t StringLengthBounded(const char* buffer, size_t n)
{
    const void* end = memchr(buffer, 0, n);
    return end ? static_cast<size_t>(static_cast<const char*>(end) - buffer) : n;
}

void* RuntimeAlloc(size_t n) { return MemoryManager::Alloc(n, __FILE__, __LINE__, false); }

void* RuntimeRealloc(void* p, size_t n) { return MemoryManager::Realloc(p, n, __FILE__, __LINE__); }

void RuntimeFree(void* p) { MemoryManager::Free(p); }

void RepeatStringInPlace(RValue* count, const RValue* text)
{
    int32_t n = ValueToInt32(count);
    const char* s = StringValueText(text);
    size_t len = s ? strlen(s) : 0;
    FreeAndUndefine(count);
    if (n <= 0 || len == 0) {
        InitStringValue(count, "");
        return;
    }
    size_t total = len * static_cast<size_t>(n);
    auto* out = static_cast<char*>(MemoryManager::Alloc(total + 1, __FILE__, __LINE__, false));
    for (int32_t i = 0; i < n; ++i) memcpy(out + len * i, s, len);
    out[total] = '\0';
    SetStringValueAdopt(count, out, static_cast<int32_t>(total));
}

void CreateStruct(RValue* out)
{
    QPObjectBase* o = GC_NewObject(g_StructSlotCount, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    out->kind = VALUE_OBJECT;
    out->obj = o;
}

QPObjectBase* CreateLocalsObject(int32_t slotCount)
{
    QPObjectBase* o = GC_NewObject(slotCount, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    o->m_className = "Locals";
    return o;
}

void CreateEmptyMethod(RValue* out)
{
    auto* method = new CScriptRef(g_StructSlotCount, VALUE_UNSET);
    out->kind = VALUE_OBJECT;
    out->obj = method;
}

void CreateMethod(RValue* out, ScriptFunction function, QPObjectBase* self)
{
    auto* method = new CScriptRef(g_StructSlotCount, VALUE_UNSET);
    out->kind = VALUE_OBJECT;
    out->obj = method;
    if (self) {
        method->m_boundSelf = MakeObjectRaw(self);
        GC_WriteBarrier(method, self);
    }
    method->m_compiledFunction = function;
}

QPObjectBase* CreatePropertyAccessor(QPObjectBase* owner, BuiltinRoutine getter, BuiltinRoutine setter)
{
    QPObjectBase* a = GC_NewObject(3, VALUE_UNSET, OBJECT_KIND_PROPERTY_ACCESSOR, false);
    a->m_className = "Property";
    a->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    a->m_prototype = nullptr;
    *a->GetOrAddValue(0) = MakePtr(owner);
    *a->GetOrAddValue(1) = MakePtr(reinterpret_cast<void*>(getter));
    *a->GetOrAddValue(2) = MakePtr(reinterpret_cast<void*>(setter));
    return a;
}

const char* GetCallstackString() { return ""; }
