// The built-in function registry, call by index, function ids by name and method calls.
#ifndef RUNNER_CODE_FUNCTION_H
#define RUNNER_CODE_FUNCTION_H

#include "Files/Code/Code_Object.h"

#include <cstdint>

constexpr int32_t FUNCTION_SCRIPT_BASE = 100000;
constexpr int32_t FUNCTION_EXTENSION_BASE = 500000;

struct BuiltinFunctionEntry {
    char name[64];
    BuiltinRoutine routine;
    int32_t argumentCount;   // -1: any number
    int32_t reserved;
};

extern BuiltinFunctionEntry* g_BuiltinFunctions;
extern int32_t g_BuiltinFunctionCount;
// Entry of the built-in being called by index; its name heads argument error messages.
extern BuiltinFunctionEntry* g_CurrentBuiltin;
// Name of the current built-in ("" when none).
const char* CurrentBuiltinName();

void RegisterBuiltinFunction(const char* name, BuiltinRoutine routine, int32_t argumentCount, int32_t flag);
void ReplaceBuiltinRoutine(const char* name, BuiltinRoutine routine);
void GetBuiltinFunctionInfo(int32_t index, const char** name, BuiltinRoutine* routine, int32_t* argumentCount);
int32_t GetBuiltinArgCount(int32_t id);
bool FindFunctionId(const char* name, int32_t* id);
RValue* CallBuiltinByIndex(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, int32_t index,
                           RValue** args);
// Calls a callable value: a method, or the number of a built-in or script.
void CallMethod(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, RValue* callee, RValue** args);
// Empties the registry (shutdown).
void FreeBuiltinFunctions();

// Lookups of other subsystems that function ids cover: scripts and extension functions.
struct FunctionLookups {
    int32_t (*scriptFind)(const char* name);           // script index, -1 when absent
    bool (*scriptExists)(int32_t index);
    ScriptFunction (*scriptFunction)(int32_t index);   // compiled function of a script
    int32_t (*extensionFind)(const char* name);        // extension function index, -1 when absent
    int32_t (*extensionArgCount)(int32_t index);
};
extern FunctionLookups g_FunctionLookups;

#endif
