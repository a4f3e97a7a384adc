// The constant table: built-in and game constants by name, newest definition first.
#ifndef RUNNER_CODE_CONSTANTS_H
#define RUNNER_CODE_CONSTANTS_H

#include "Files/Code/RValue.h"

#include <cstdint>

// The asset lookup consulted before the constants: an asset's index, -1 when none.
using ConstantAssetLookup = int32_t (*)(const char* name);
extern ConstantAssetLookup g_ConstantAssetLookup;

// The Steam switch as start-up set it before the built-in constants are added.
extern bool g_ConstantsSteamSwitch;

// Appends a copy of the name and of the value (the table holds its own references).
void AddConstant(const char* name, const RValue* value);
void AddRealConstant(const char* name, double value);
void AddStringConstant(const char* name, const char* text);
// out is storage holding nothing to free; it starts as -1 and takes the asset's index or a
// copy of the newest constant of that exact name.
bool FindConstant(const char* name, RValue* out);
// The stored value of the newest constant whose name matches ignoring ASCII case; null when none.
RValue* FindConstantNoCase(const char* name);
// Adds the trimmed identifier with the value 0; shows a message and answers false otherwise.
bool AddNamedConstant(const char* text);
// Adds the options chunk's constant names in order; the first failure answers false.
bool Code_Constant_Prepare(const char* const* names, int32_t count);
// Adds the built-in constants with the flags as they stand (major version 2, Steam switch).
void InitBuiltinConstants();
void InitBuiltinConstants(bool majorVersion2, bool steam);
// Frees every name and value and empties the table.
void FreeConstants();

// Entries of the table, oldest first.
int32_t Constant_Count();
const char* Constant_GetName(int32_t i);
const RValue* Constant_GetValue(int32_t i);

#endif
