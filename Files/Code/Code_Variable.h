// The variable access layer: variables of an object, of a target (all, an object index, an
// instance id, noone), of whatever a value holds, globals by id and the scope chain.
#ifndef RUNNER_CODE_VARIABLE_H
#define RUNNER_CODE_VARIABLE_H

#include "Files/Code/Code_Object.h"

#include <cstdint>

class CInstance;

// Set when a target lookup found no instance.
extern bool NoInstanceFlag;
// The self of the running interpreted call (for messages), null when none runs.
extern QPObjectBase* (*g_InterpreterSelf)();
// The method prototype of the running interpreted code object (its statics), null when none.
extern QPObjectBase* (*g_InterpreterStatics)();

bool Variable_ReadFromObject(QPObjectBase* object, int32_t id, int32_t index, RValue* out, bool makeArray = false,
                             bool flag = false);
bool Variable_ReadFromTarget(int32_t target, int32_t id, int32_t index, RValue* out, bool makeArray = false,
                             bool flag = false);
bool Variable_ReadChecked(int32_t target, int32_t id, int32_t index, RValue* out);
bool Variable_ReadFromTargets(int32_t target, int32_t id, int32_t index, RValue* out, bool makeArray = false,
                              bool flag = false);
bool Variable_ReadOnValue(const RValue* value, int32_t id, int32_t index, RValue* out);
bool Variable_ReadOnValueChecked(const RValue* value, int32_t id, int32_t index, RValue* out, bool makeArray = false,
                                 bool flag = false);

bool Variable_WriteToObject(QPObjectBase* object, int32_t id, int32_t index, RValue* value);
bool Variable_WriteToTargets(int32_t target, int32_t id, int32_t index, RValue* value);
bool Variable_WriteChecked(int32_t target, int32_t id, int32_t index, RValue* value);
bool Variable_WriteOnValue(const RValue* target, int32_t id, int32_t index, RValue* value);
bool Variable_WriteOnValueChecked(const RValue* target, int32_t id, int32_t index, RValue* value);

CInstance* Variable_FindInstance(int32_t target);

bool Variable_ReadGlobal(int32_t id, int32_t index, RValue* out, bool makeArray = false, bool flag = false);
bool Variable_WriteGlobal(int32_t id, int32_t index, RValue* value);
bool Variable_ReadFromScopeChain(int32_t id, int32_t index, RValue* out);
bool Variable_WriteToScopeChain(int32_t id, int32_t index, RValue* value);
bool Variable_DeleteFromScopeChain(int32_t id, int32_t index);

// Text naming what a target denotes, for messages.
const char* Variable_DescribeTarget(QPObjectBase* self, QPObjectBase* other, int32_t target);

#endif
