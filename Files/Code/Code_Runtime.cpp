// Runtime services: memory-manager texts, structs, methods and property accessors.
#include "Files/Code/Code_Runtime.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Common.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_ValueText.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Files/Script/Script_Main.h"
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
    CScript* script = function ? Script_FindByFunction(function) : nullptr;
    if (!script) return;
    if (script->m_codeIndex < 0) method->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    if (!script->m_methodPrototype) {
        script->m_methodPrototype = CreateMethodPrototype();
        script->m_methodPrototype->m_className = script->m_name;
    }
    method->m_methodPrototype = script->m_methodPrototype;
    method->m_prototype = script->m_methodPrototype;
    GC_WriteBarrier(method, script->m_methodPrototype);
}

QPObjectBase* GetScriptMethodPrototype(int32_t id)
{
    if (id < FUNCTION_SCRIPT_BASE) return nullptr;
    if (CScript* script = Script_Get(id - FUNCTION_SCRIPT_BASE)) {
        if (!script->m_methodPrototype) {
            script->m_methodPrototype = CreateMethodPrototype();
            script->m_methodPrototype->m_className = script->m_name;
        }
        return script->m_methodPrototype;
    }
    for (CCode* code = g_CodeObjectHead; code; code = code->m_next)
        if (code->m_codeIndex + FUNCTION_SCRIPT_BASE == id) return code->GetMethodPrototype();
    return nullptr;
}

void SetupBuiltinClass(QPObjectBase* object, QPObjectBase** prototypeSlot, const char* className,
                       const char* prototypeClassName, const BuiltinClassAccessor* table, int32_t count)
{
    object->m_className = className;
    object->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    object->m_getHook = &JS_GetProperty;
    if (!prototypeSlot) return;
    if (!*prototypeSlot) {
        RValue v = MakeUndefined();
        CreateStruct(&v);
        QPObjectBase* prototype = v.obj;
        prototype->m_prototype = nullptr;
        prototype->m_className = prototypeClassName;
        prototype->m_flags |= OBJECT_FLAG_EXTENSIBLE;
        RValue toString = MakeUndefined();
        CreateEmptyMethod(&toString);
        static_cast<CScriptRef*>(toString.obj)->m_function0 = reinterpret_cast<void*>(&EngineObjectToString);
        prototype->AddValueProperty("toString", &toString, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
        prototype->m_getHook = &JS_GetProperty;
        for (int32_t i = 0; i < count; ++i)
            prototype->AddPropertyAccessor(table[i].name, table[i].getter, table[i].setter, true, 0);
        if (g_RootContainer) GC_AddRoot(prototype);
        *prototypeSlot = prototype;
    }
    object->m_prototype = *prototypeSlot;
    GC_WriteBarrier(object, *prototypeSlot);
}

void F_DebugGetCallstack(RValue* result, QPObjectBase*, QPObjectBase*, int argc, RValue* args)
{
    int32_t depth = argc > 0 ? GetArgInt32(args, 0) : 100;
    int32_t frames = 0;
    for (StackTraceFrame* f = g_StackTraceHead; f; f = f->previous) ++frames;
    int32_t n = depth < frames ? depth : frames;
    if (n < 0) n = 0;
    RefDynamicArrayOfRValue* array = CreateArray();
    array->Resize(n + 1);
    for (int32_t i = 0; i <= n; ++i) array->GetElement(i)->kind = VALUE_REAL;
    StackTraceFrame* f = g_StackTraceHead;
    for (int32_t i = 0; i < n; ++i, f = f->previous) {
        const char* name = f->name ? f->name : "";
        if (f->line < 0) {
            InitStringValue(array->GetElement(i), name);
        } else {
            char digits[16];
            Itoa(f->line + 1, digits, 10);
            char* text = ConcatStrings(name, ":");
            char* full = ConcatStrings(text, digits);
            InitStringValue(array->GetElement(i), full);
            MemoryManager::Free(text);
            MemoryManager::Free(full);
        }
    }
    FreeValue(result);
    result->arr = array;
    result->kind = VALUE_ARRAY;
    result->flags = 0;
    GC_WriteBarrier(ContextStack::Top(), array);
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
