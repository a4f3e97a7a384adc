// Value text: the text of any value (numbers, nested arrays and structs with a recursion
// guard), the engine-class "toString", the text builder of compiled code and the debug dump.
#ifndef RUNNER_CODE_VALUETEXT_H
#define RUNNER_CODE_VALUETEXT_H

#include "Files/Code/Code_Object.h"

#include <cstdint>

class tagIConsole;

// Appends the value's text at *cursor in the memory-manager buffer *buffer of *capacity
// bytes, growing it as needed; the text stays NUL-terminated.
void AppendValueText(char** cursor, char** buffer, int32_t* capacity, const RValue* value);
// The value's text in a new memory-manager block (the caller frees it).
char* ValueToTextAlloc(const RValue* value);

// Growable text of compiled code's string concatenation and the engine-class "toString".
struct StringBuilder {
    char* text = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;

    void Append(const char* s);
    void Free();
};
// Appends the value's text; an undefined value is refused ("unable to add undefined to a string").
void StringBuilderAppendValue(StringBuilder* builder, const RValue* value);

// The native "toString" of engine-class prototypes: "{ name : value, ... }".
void EngineObjectToString(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);

// Debug dump of a value to a console.
void DumpValue(tagIConsole* console, const RValue* value);

#endif
