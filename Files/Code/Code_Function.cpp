// The built-in function registry, call by index, function ids by name and method calls.
#include "Files/Code/Code_Function.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstring>

BuiltinFunctionEntry* g_BuiltinFunctions = nullptr;
int32_t g_BuiltinFunctionCount = 0;
BuiltinFunctionEntry* g_CurrentBuiltin = nullptr;

namespace {

int32_t s_capacity = 0;

int32_t NoScript(const char*) { return -1; }
bool NoScriptIndex(int32_t) { return false; }
ScriptFunction NoScriptFunction(int32_t) { return nullptr; }
int32_t NoExtension(const char*) { return -1; }
int32_t NoExtensionArgs(int32_t) { return -1; }

} // namespace

FunctionLookups g_FunctionLookups = {&NoScript, &NoScriptIndex, &NoScriptFunction, &NoExtension, &NoExtensionArgs};

const char* CurrentBuiltinName() { return g_CurrentBuiltin ? g_CurrentBuiltin->name : ""; }

void RegisterBuiltinFunction(const char* name, BuiltinRoutine routine, int32_t argumentCount, int32_t /*flag*/)
{
    if (g_BuiltinFunctionCount == s_capacity) {
        s_capacity += 500;
        MemoryManager::ResizeInPlace(&g_BuiltinFunctions, sizeof(BuiltinFunctionEntry) * s_capacity, __FILE__, __LINE__);
    }
    BuiltinFunctionEntry& e = g_BuiltinFunctions[g_BuiltinFunctionCount++];
    strncpy(e.name, name, sizeof e.name - 1);
    e.name[sizeof e.name - 1] = '\0';
    e.routine = routine;
    e.argumentCount = argumentCount;
    e.reserved = -1;
}

void ReplaceBuiltinRoutine(const char* name, BuiltinRoutine routine)
{
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i)
        if (strcmp(g_BuiltinFunctions[i].name, name) == 0) {
            g_BuiltinFunctions[i].routine = routine;
            return;
        }
}

void GetBuiltinFunctionInfo(int32_t index, const char** name, BuiltinRoutine* routine, int32_t* argumentCount)
{
    if (index < 0 || index >= g_BuiltinFunctionCount) return;
    *name = g_BuiltinFunctions[index].name;
    *routine = g_BuiltinFunctions[index].routine;
    *argumentCount = g_BuiltinFunctions[index].argumentCount;
}

int32_t GetBuiltinArgCount(int32_t id)
{
    if (id >= FUNCTION_EXTENSION_BASE) return g_FunctionLookups.extensionArgCount(id - FUNCTION_EXTENSION_BASE);
    if (id >= FUNCTION_SCRIPT_BASE) return -1;
    if (id < 0 || id >= g_BuiltinFunctionCount) return -100;
    return g_BuiltinFunctions[id].argumentCount;
}

bool FindFunctionId(const char* name, int32_t* id)
{
    *id = -1;
    if (!name || !*name) return false;
    *id = g_FunctionLookups.scriptFind(name) + FUNCTION_SCRIPT_BASE;
    if (*id > FUNCTION_SCRIPT_BASE - 1) return true;
    *id = g_FunctionLookups.extensionFind(name) + FUNCTION_EXTENSION_BASE;
    if (*id > FUNCTION_EXTENSION_BASE - 1) return true;
    *id = -1;
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i)
        if (strcmp(g_BuiltinFunctions[i].name, name) == 0) {
            *id = i;
            return true;
        }
    return false;
}

RValue* CallBuiltinByIndex(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, int32_t index,
                           RValue** args)
{
    RValue stackArgs[16];
    RValue* contiguous = argc <= 16 ? stackArgs : new RValue[argc];
    for (int i = 0; i < argc; ++i) contiguous[i] = *args[i];
    FreeAndUndefine(result);
    BuiltinFunctionEntry* saved = g_CurrentBuiltin;
    g_CurrentBuiltin = &g_BuiltinFunctions[index];
    struct Restore {
        BuiltinFunctionEntry* saved;
        RValue* heap;
        ~Restore()
        {
            g_CurrentBuiltin = saved;
            delete[] heap;
        }
    } restore {saved, contiguous == stackArgs ? nullptr : contiguous};
    g_BuiltinFunctions[index].routine(result, self, other, argc, contiguous);
    return result;
}

// A method around a built-in index or a script id, without a bound self.
static bool WrapNumberAsMethod(int32_t i, RValue* method)
{
    if (i >= 0 && i < g_BuiltinFunctionCount) {
        CreateEmptyMethod(method);
        static_cast<CScriptRef*>(method->obj)->m_function0 = reinterpret_cast<void*>(g_BuiltinFunctions[i].routine);
        return true;
    }
    if (i >= FUNCTION_SCRIPT_BASE && g_FunctionLookups.scriptExists(i - FUNCTION_SCRIPT_BASE)) {
        CreateMethod(method, g_FunctionLookups.scriptFunction(i - FUNCTION_SCRIPT_BASE), nullptr);
        return true;
    }
    return false;
}

void CallMethod(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, RValue* callee, RValue** args)
{
    RValue wrapped = MakeUndefined();
    uint32_t k = callee->Kind();
    if (k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL) {
        int32_t i = ValueToInt32(callee);
        if (!WrapNumberAsMethod(i, &wrapped)) {
            ReportFatalError("attempting to call invalid function with script index %d", i);
            return;
        }
        callee = &wrapped;
    }
    if (callee->Kind() != VALUE_OBJECT || !callee->obj || callee->obj->m_objectKind != OBJECT_KIND_METHOD) {
        ReportFatalError("argument is not a method, unable to call");
        return;
    }
    auto* method = static_cast<CScriptRef*>(callee->obj);
    FreeAndUndefine(result);
    if (method->m_compiledFunction) {
        if (method->m_boundSelf.Kind() == VALUE_OBJECT && method->m_boundSelf.obj) self = method->m_boundSelf.obj;
        method->m_compiledFunction(self, other, result, argc, args);
        return;
    }
    if (method->m_function0) {
        // A method around a built-in routine: called with contiguous copies of the arguments.
        RValue* copies = argc > 0 ? new RValue[argc] : nullptr;
        for (int i = 0; i < argc; ++i) {
            copies[i] = MakeUndefined();
            CopyValue(&copies[i], args[i]);
        }
        auto routine = reinterpret_cast<BuiltinRoutine>(method->m_function0);
        QPObjectBase* target =
            method->m_boundSelf.Kind() == VALUE_OBJECT && method->m_boundSelf.obj ? method->m_boundSelf.obj : self;
        routine(result, target, other, argc, copies);
        for (int i = 0; i < argc; ++i) FreeValue(&copies[i]);
        delete[] copies;
    }
}

void FreeBuiltinFunctions()
{
    MemoryManager::Free(g_BuiltinFunctions);
    g_BuiltinFunctions = nullptr;
    g_BuiltinFunctionCount = 0;
    s_capacity = 0;
    g_CurrentBuiltin = nullptr;
}
