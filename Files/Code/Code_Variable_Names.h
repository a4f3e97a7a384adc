// Variable names and ids: name to id and id to name for the old and new name models.
#ifndef RUNNER_CODE_VARIABLE_NAMES_H
#define RUNNER_CODE_VARIABLE_NAMES_H

#include <cstdint>

// First id of user variables and of names the variable chunk could not resolve.
constexpr int32_t VARIABLE_USER_BASE = 100000;
constexpr int32_t VARIABLE_UNRESOLVED_BASE = 1000000;

// Kinds of the data file's variable records.
constexpr int32_t VARIABLE_KIND_INSTANCE = -1;
constexpr int32_t VARIABLE_KIND_GLOBAL = -5;
constexpr int32_t VARIABLE_KIND_REFERENCE = -6;
constexpr int32_t VARIABLE_KIND_STATIC = -16;

// Chooses the model that answers id-to-name lookups (new model: format version above 14).
void SetNewVariableModel(bool enabled);
bool IsNewVariableModel();

void InitVariableTables(int32_t globalCapacity, int32_t instanceCapacity, int32_t localCount);
int32_t RegisterVariableName(const char* name, int32_t kind, int32_t index);
int32_t FindOrAddVariableId(const char* name);
int32_t FindVariableNameOld(const char* name);
int32_t FindVariableId(const char* name);
int32_t FindVariableIdInHash(const char* name);
int32_t FindOrAddInstanceVariable(const char* name);
// Scopes: 0 instance, 1 global, 2 local, 4 any.
int32_t LookupVariableId(const char* name, int32_t scope);
const char* GetVariableName(int32_t id);
// Puts a copy of name into the first free slot of the global-name array (else appends).
void AddGlobalVariableName(const char* name);
int32_t GetGlobalNameCount();
const char* GetGlobalName(int32_t i);
// Reads the FUNC chunk's code-locals table; image is the data file image.
void LoadCodeLocals(const uint8_t* payload, const uint8_t* image);
// Frees every table (process exit).
void FreeVariableNames();

// The interpreter's running flag and the data file's string table, for local-scope lookups.
using StringTableLookup = const char* (*)(int32_t n);
void SetVariableLocalLookup(bool (*interpreterRunning)(), StringTableLookup stringAt, int32_t (*stringCount)());

#endif
