// Runtime services shared by compiled code and built-ins: texts, structs, methods, accessors.
#ifndef RUNNER_CODE_RUNTIME_H
#define RUNNER_CODE_RUNTIME_H

#include "Files/Code/Code_Object.h"

#include <cstddef>
#include <cstdint>

// Slots that new structs and methods get (the variable chunk's header; 2 when it gives 0).
extern int32_t g_StructSlotCount;

char* DuplicateString(const char* text);
char* ConcatStrings(const char* a, const char* b);
size_t StringLengthBounded(const char* buffer, size_t n);
void* RuntimeAlloc(size_t n);
void* RuntimeRealloc(void* p, size_t n);
void RuntimeFree(void* p);
// The count value becomes a new string: the string value's text repeated count times.
void RepeatStringInPlace(RValue* count, const RValue* text);

// out becomes an object value holding a new plain struct; the flags word is not touched.
void CreateStruct(RValue* out);
QPObjectBase* CreateLocalsObject(int32_t slotCount);
void CreateEmptyMethod(RValue* out);
// A new method for the compiled function, bound to self when given.
void CreateMethod(RValue* out, ScriptFunction function, QPObjectBase* self);
// A property accessor object: owner (null: the caller's self), getter, setter in slots 0 to 2.
QPObjectBase* CreatePropertyAccessor(QPObjectBase* owner, BuiltinRoutine getter, BuiltinRoutine setter);
// The method prototype of a script id (100000 + script index), made on first use; null below
// 100000 or when neither a script nor a code object answers the id.
QPObjectBase* GetScriptMethodPrototype(int32_t id);

// An accessor of an engine class: a property with a getter and an optional setter.
struct BuiltinClassAccessor {
    const char* name;
    BuiltinRoutine getter;
    BuiltinRoutine setter;
};
// Gives an engine-class object its class name and hooks and, through prototypeSlot, the
// prototype that all objects of the class share (made on first use).
void SetupBuiltinClass(QPObjectBase* object, QPObjectBase** prototypeSlot, const char* className,
                       const char* prototypeClassName, const BuiltinClassAccessor* table, int32_t count);

// debug_get_callstack([depth]): the innermost frames as "name:line" texts, then the number 0.
void F_DebugGetCallstack(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);

// The empty text: the call stack is not put into error messages.
const char* GetCallstackString();

#endif
