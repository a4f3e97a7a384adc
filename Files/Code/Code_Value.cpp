// Reference-counted strings, type names and string values.
#include "Files/Code/Code_Value.h"

#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <cstring>
#include <new>

namespace {

Mutex* s_refMutex = nullptr;

Mutex* RefMutex()
{
    // Made at start-up by InitRefMutex, or on first use.
    if (!s_refMutex) InitRefMutex();
    return s_refMutex;
}

char* CopyText(const char* text, int32_t* length)
{
    if (!text) {
        *length = 0;
        return nullptr;
    }
    size_t n = strlen(text);
    auto* copy = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
    memcpy(copy, text, n + 1);
    *length = static_cast<int32_t>(n);
    return copy;
}

} // namespace

void InitRefMutex()
{
    static Mutex* made = [] {
        void* storage = malloc(sizeof(Mutex));
        return new (storage) Mutex("MemoryManagerMutex");
    }();
    s_refMutex = made;
}

void LockRefMutex() { RefMutex()->Lock(); }

void UnlockRefMutex() { RefMutex()->Unlock(); }

RefString* RefString::Make(const char* text)
{
    auto* record = new RefString;
    record->Init(text);
    return record;
}

RefString* RefString::Adopt(char* text, int32_t length)
{
    auto* record = new RefString;
    record->text = text;
    record->refCount = 1;
    record->length = length;
    return record;
}

void RefString::Init(const char* source)
{
    text = CopyText(source, &length);
    refCount = 1;
}

void RefString::Release()
{
    Mutex* lock = GC_StringReleaseNeedsLock() ? RefMutex() : nullptr;
    if (lock) lock->Lock();
    if (--refCount == 0) {
        MemoryManager::Free(text);
        text = nullptr;
        length = 0;
        if (lock) lock->Unlock();
        delete this;
        return;
    }
    if (lock) lock->Unlock();
}

const char* RValue::GetTypeName(const RValue* value)
{
    switch (value->kind & KIND_MASK) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT:
        return value->obj && value->obj->m_objectKind == OBJECT_KIND_METHOD ? "method" : "struct";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    default: return "unknown";
    }
}

void InitStringValue(RValue* v, const char* text)
{
    v->str = RefString::Make(text);
    v->kind = VALUE_STRING;
}

void SetStringValue(RValue* v, const char* text)
{
    FreeAndUndefine(v);
    v->str = RefString::Make(text);
    v->kind = VALUE_STRING;
}

void SetStringValueAdopt(RValue* v, char* text, int32_t length)
{
    FreeAndUndefine(v);
    v->str = RefString::Adopt(text, length);
    v->kind = VALUE_STRING;
}

void SetStringValueShared(RValue* v, RefString* record)
{
    FreeAndUndefine(v);
    v->str = record;
    if (record) record->AddRef();
    v->kind = VALUE_STRING;
}
