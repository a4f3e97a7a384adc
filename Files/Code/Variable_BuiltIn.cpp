// The built-in variable registry: fixed table of 500 entries and a name map.
#include "Files/Code/Variable_BuiltIn.h"

#include "Files/Code/Code_Common.h"
#include "Platform/Hash.h"
#include "Platform/HashMap.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

BuiltinVariableEntry g_BuiltinVariables[MAX_BUILTIN_VARIABLES];
int32_t g_BuiltinVariableCount = 0;
int32_t FirstGlobalBuiltinId = 0;

namespace {
CStrHashMap<int32_t>* s_names = nullptr;
}

void Variable_ResetBuiltins()
{
    if (s_names) {
        s_names->Free();
        delete s_names;
    }
    s_names = new CStrHashMap<int32_t>;
    s_names->Init(128);
    Variable_FreeBuiltins();
}

void Variable_BeginGlobalBuiltins() { FirstGlobalBuiltinId = g_BuiltinVariableCount; }

void Variable_RegisterBuiltin(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter)
{
    if (g_BuiltinVariableCount == MAX_BUILTIN_VARIABLES) {
        ShowMessage("INTERNAL ERROR: Adding too many variables");
        return;
    }
    if (!s_names) {
        s_names = new CStrHashMap<int32_t>;
        s_names->Init(128);
    }
    BuiltinVariableEntry& e = g_BuiltinVariables[g_BuiltinVariableCount];
    if (e.name) MemoryManager::Free(e.name);
    size_t n = strlen(name);
    e.name = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
    memcpy(e.name, name, n + 1);
    e.getter = getter;
    e.setter = setter;
    e.hasSetter = setter != nullptr;
    // The map keeps the entry's own copy of the name as its key.
    s_names->Insert(e.name, g_BuiltinVariableCount);
    ++g_BuiltinVariableCount;
}

int32_t Variable_FindBuiltin(const char* name)
{
    if (!s_names || !name) return -1;
    auto* slot = s_names->Find(name);
    return slot ? slot->value : -1;
}

const char* Variable_GetBuiltinName(int32_t id)
{
    if (id < 0 || id >= g_BuiltinVariableCount) return "<unknown built-in variable>";
    return g_BuiltinVariables[id].name;
}

bool Variable_CallBuiltinGetter(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out)
{
    *out = MakeUnset();
    if (id < 0 || id >= g_BuiltinVariableCount) return false;
    return g_BuiltinVariables[id].getter(self, arrayIndex, out);
}

void Variable_DumpBuiltinNames()
{
    FILE* f = fopen("vnames.txt", "wt");
    if (!f) return;
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i)
        fprintf(f, "%s%s", g_BuiltinVariables[i].name, g_BuiltinVariables[i].hasSetter ? "\n" : "*\n");
    fclose(f);
}

void Variable_FreeBuiltins()
{
    if (s_names) s_names->Clear();
    for (BuiltinVariableEntry& e : g_BuiltinVariables) {
        if (e.name) MemoryManager::Free(e.name);
        e = BuiltinVariableEntry {};
    }
    g_BuiltinVariableCount = 0;
    FirstGlobalBuiltinId = 0;
}
