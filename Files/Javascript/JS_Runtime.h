// The script object runtime's entry points that the value runtime relies on.
#ifndef RUNNER_JAVASCRIPT_RUNTIME_H
#define RUNNER_JAVASCRIPT_RUNTIME_H

#include "Files/Code/RValue.h"

class QPObjectBase;

// On when the game's option flags switch the script object runtime on (bit 15).
extern bool g_JSRuntimeEnabled;

// The NaN that the number conversion answers for a text that is no number.
constexpr uint64_t JS_NAN_BITS = 0x7FFFFFFFFFFFFFFFull;

// Conversion codes: 0 success, 1 cannot convert (caller raises its own error), other: stop.
int F_JS_ToNumber(RValue* result, const RValue* value, bool keepHexAsInt64);
int F_JS_ToString(RValue* result, const RValue* value);
bool IsNonFinite(double d);

// True for an object value of a method.
bool JS_IsCallable(const RValue* value);
// Calls a callable value with (self, other) and the arguments; the answer goes to result.
void JS_CallValue(RValue* result, QPObjectBase* self, QPObjectBase* other, const RValue* method, int argc,
                  RValue* args);
// Reads a named property along the prototype chain; out is unset when the name is absent.
void JS_GetProperty(QPObjectBase* object, RValue* out, const char* name);
// A new plain struct of class "Object".
void JS_NewPlainObject(RValue* out);
// Class name, hooks and the shared "[[Object]]" prototype of a plain struct.
void InitStructObject(QPObjectBase* object);
// Forgets the shared prototypes (the collector's release of the roots at game end).
void JS_ReleaseRoots();
// Before the object runtime is up, hands the message to the fatal reporter.
void JS_ThrowTypeError(const char* message);

#endif
