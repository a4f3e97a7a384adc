// The built-in variable registry: getters and setters by id, instance built-ins first.
#ifndef RUNNER_CODE_VARIABLE_BUILTIN_H
#define RUNNER_CODE_VARIABLE_BUILTIN_H

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;

constexpr int32_t MAX_BUILTIN_VARIABLES = 500;

using BuiltinVarGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltinVarSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

struct BuiltinVariableEntry {
    char* name;
    BuiltinVarGetter getter;
    BuiltinVarSetter setter;
    bool hasSetter;
};

extern BuiltinVariableEntry g_BuiltinVariables[MAX_BUILTIN_VARIABLES];
extern int32_t g_BuiltinVariableCount;
extern int32_t FirstGlobalBuiltinId;

// Makes a new name map and zeroes every entry (the first step of the registrations).
void Variable_ResetBuiltins();
// Marks where the global built-ins begin: the registered count so far.
void Variable_BeginGlobalBuiltins();
void Variable_RegisterBuiltin(const char* name, BuiltinVarGetter getter, BuiltinVarSetter setter);
int32_t Variable_FindBuiltin(const char* name);
const char* Variable_GetBuiltinName(int32_t id);
bool Variable_CallBuiltinGetter(CInstance* self, int32_t id, int32_t arrayIndex, RValue* out);
void Variable_DumpBuiltinNames();
// Frees every entry's name and empties the registry (shutdown).
void Variable_FreeBuiltins();

#endif
