// Value conversions for runner code and the argument getters of every built-in.
#ifndef RUNNER_CODE_CONVERT_H
#define RUNNER_CODE_CONVERT_H

#include "Files/Code/RValue.h"

#include <cstddef>
#include <cstdint>

double ValueToReal(const RValue* v);
int32_t ValueToInt32(const RValue* v);
int64_t ValueToInt64(const RValue* v);
intptr_t ValueToPointer(const RValue* v);
bool ValueToBool(const RValue* v);
uint32_t ValueToHash(const RValue* v);

// Argument getters: argument i of args, converted; misuse is reported naming the current
// built-in and the 1-based position.
double GetArgReal(RValue* args, int i);
float GetArgFloat(RValue* args, int i);
int32_t GetArgInt32(RValue* args, int i);
uint32_t GetArgUint32(RValue* args, int i);
int64_t GetArgInt64(RValue* args, int i);
bool GetArgBool(RValue* args, int i);
int64_t GetArgNumberOrPointer(RValue* args, int i);
void* GetArgPointer(RValue* args, int i);
// The text of a string argument itself, or the text of a number made in the argument scratch
// (valid until the next ResetArgScratch).
const char* GetArgString(RValue* args, int i);

double ParseReal(const char* text, bool report, bool* failed);
bool ParseBool(const char* text, bool report, bool* failed);
int64_t ParseInt64(const char* text, bool report, bool* failed);

void* AllocArgScratch(size_t n);
void ResetArgScratch();

#endif
