// Value text with the recursion guard, the engine-class "toString", the text builder and
// the debug dump.
#include "Files/Code/Code_ValueText.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int32_t s_depth = 0;
// Stamps hand out fresh values; a container whose stamp is at or above the path level is
// being converted further up the same path. Every guard puts the old stamp back, so while
// no conversion runs all stamps are below 1 and each top-level conversion restarts the
// counter (it never runs out in a long game).
int32_t s_stampCounter = 0;
int32_t s_pathLevel = 1;

void Append(char** cursor, char** buffer, int32_t* capacity, const char* piece, size_t n)
{
    size_t used = static_cast<size_t>(*cursor - *buffer);
    if (used + n + 1 > static_cast<size_t>(*capacity)) {
        size_t doubled = static_cast<size_t>(*capacity) * 2;
        size_t needed = used + n + 1;
        size_t grown = doubled >= needed ? doubled : needed;
        MemoryManager::ResizeInPlace(buffer, grown, __FILE__, __LINE__);
        *capacity = static_cast<int32_t>(grown);
        *cursor = *buffer + used;
    }
    memcpy(*cursor, piece, n);
    *cursor += n;
    **cursor = '\0';
}

void Append(char** cursor, char** buffer, int32_t* capacity, const char* piece)
{
    Append(cursor, buffer, capacity, piece, strlen(piece));
}

// A number's text: integers when whole (within int64), else two decimals.
void NumberText(char* out, size_t size, double d)
{
    if (std::isnan(d)) {
        snprintf(out, size, "NaN");
        return;
    }
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        auto i = static_cast<long long>(d);
        if (static_cast<double>(i) == d) {
            snprintf(out, size, "%lld", i);
            return;
        }
    }
    snprintf(out, size, "%.2f", d);
}

// Finds the "toString" member along the prototype chain without creating slots.
RValue* FindToString(QPObjectBase* o)
{
    int32_t id = FindVariableId("toString");
    if (id < 0) return nullptr;
    for (QPObjectBase* p = o; p; p = p->m_prototype) {
        if (!p->m_propertyMap) continue;
        if (RValue* v = p->FindValue(id); v && v->Kind() != VALUE_UNSET) return v;
    }
    return nullptr;
}

struct DepthGuard {
    int32_t* stamp;
    int32_t saved;
    int32_t savedLevel;
    explicit DepthGuard(int32_t* s) : stamp(s), saved(*s), savedLevel(s_pathLevel)
    {
        if (s_depth == 0) {
            s_stampCounter = 0;
            s_pathLevel = 1;
        }
        *stamp = ++s_stampCounter;
        ++s_depth;
    }
    ~DepthGuard()
    {
        --s_depth;
        *stamp = saved;
        s_pathLevel = savedLevel;
    }
};

bool OnPath(int32_t stamp) { return s_depth > 0 && stamp >= s_pathLevel; }

} // namespace

// Appends a temporary's text and releases the temporary, also when the conversion throws.
static void AppendThenFree(char** cursor, char** buffer, int32_t* capacity, RValue* temporary)
{
    try {
        AppendValueText(cursor, buffer, capacity, temporary);
    } catch (...) {
        FreeValue(temporary);
        throw;
    }
    FreeValue(temporary);
}

void AppendValueText(char** cursor, char** buffer, int32_t* capacity, const RValue* value)
{
    char text[512];
    switch (value->Kind()) {
    case VALUE_REAL:
        NumberText(text, sizeof text, value->real);
        Append(cursor, buffer, capacity, text);
        break;
    case VALUE_STRING:
        if (!value->str || !value->str->text) break;
        if (s_depth > 0) Append(cursor, buffer, capacity, "\"", 1);
        Append(cursor, buffer, capacity, value->str->text, static_cast<size_t>(value->str->length));
        if (s_depth > 0) Append(cursor, buffer, capacity, "\"", 1);
        break;
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = value->arr;
        if (!array) {
            Append(cursor, buffer, capacity, "[  ]");
            break;
        }
        if (OnPath(array->m_arrayVisitedStamp)) {
            Append(cursor, buffer, capacity, "\"Warning: recursive array found\"");
            break;
        }
        DepthGuard guard(&array->m_arrayVisitedStamp);
        Append(cursor, buffer, capacity, "[ ");
        for (int32_t i = 0; i < array->GetLength(); ++i) {
            if (i > 0) Append(cursor, buffer, capacity, ",", 1);
            RValue element = MakeUndefined();
            RValue slot = *value;
            ReadVariableSlot(&element, &slot, nullptr, i, false, false);
            AppendThenFree(cursor, buffer, capacity, &element);
        }
        Append(cursor, buffer, capacity, " ]");
        break;
    }
    case VALUE_PTR:
        if (value->ptr)
            snprintf(text, sizeof text, "%p", value->ptr);
        else
            snprintf(text, sizeof text, "null");
        Append(cursor, buffer, capacity, text);
        break;
    case VALUE_UNDEFINED: Append(cursor, buffer, capacity, "undefined"); break;
    case VALUE_OBJECT: {
        QPObjectBase* o = value->obj;
        if (!o) {
            Append(cursor, buffer, capacity, "null");
            break;
        }
        if (OnPath(o->m_visitedStamp)) {
            Append(cursor, buffer, capacity, "\"Warning: recursive struct found\"");
            break;
        }
        DepthGuard guard(&o->m_visitedStamp);
        RValue* toString = FindToString(o);
        if (toString && JS_IsCallable(toString)) {
            RValue method = *toString;
            RValue result = MakeUndefined();
            CallMethod(o, o, &result, 0, &method, nullptr);
            if (result.Kind() == VALUE_STRING && result.str && result.str->text)
                Append(cursor, buffer, capacity, result.str->text, static_cast<size_t>(result.str->length));
            FreeValue(&result);
        }
        break;
    }
    case VALUE_INT32:
        snprintf(text, sizeof text, "%d", value->v32);
        Append(cursor, buffer, capacity, text);
        break;
    case VALUE_INT64:
        snprintf(text, sizeof text, "%lld", static_cast<long long>(value->v64));
        Append(cursor, buffer, capacity, text);
        break;
    case VALUE_BOOL: Append(cursor, buffer, capacity, value->real != 0.0 ? "1" : "0", 1); break;
    case VALUE_UNSET: ReportFatalError("STRING argument is unset"); break;
    default: break;
    }
}

char* ValueToTextAlloc(const RValue* value)
{
    int32_t capacity = 256;
    char* buffer = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
    char* cursor = buffer;
    AppendValueText(&cursor, &buffer, &capacity, value);
    return buffer;
}

// ---------------------------------------------------------------------------
// Text builder

void StringBuilder::Append(const char* s)
{
    int32_t n = static_cast<int32_t>(strlen(s));
    if (length + n + 1 > capacity) {
        int32_t grown = capacity ? capacity : 16;
        while (grown < length + n + 1) grown = grown * 3 / 2 + 1;
        MemoryManager::ResizeInPlace(&text, grown, __FILE__, __LINE__);
        capacity = grown;
    }
    memcpy(text + length, s, n + 1);
    length += n;
}

void StringBuilder::Free()
{
    MemoryManager::Free(text);
    text = nullptr;
    capacity = length = 0;
}

void StringBuilderAppendValue(StringBuilder* builder, const RValue* value)
{
    if (value->Kind() == VALUE_UNDEFINED) {
        ReportFatalError("unable to add undefined to a string");
        return;
    }
    int32_t capacity = 256;
    char* buffer = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
    char* cursor = buffer;
    try {
        AppendValueText(&cursor, &buffer, &capacity, value);
    } catch (...) {
        MemoryManager::Free(buffer);   // a "toString" that throws passes through
        throw;
    }
    builder->Append(buffer);
    MemoryManager::Free(buffer);
}

// ---------------------------------------------------------------------------
// Engine-class "toString"

void EngineObjectToString(RValue* result, QPObjectBase* self, QPObjectBase*, int, RValue*)
{
    // Owns the text, also when a member's conversion throws.
    struct OwnedBuilder : StringBuilder {
        ~OwnedBuilder() { Free(); }
    } b;
    b.Append("{ ");
    DepthGuard guard(&self->m_visitedStamp);
    bool firstObject = true;
    for (QPObjectBase* o = self; o; o = o->m_prototype) {
        if (!firstObject) b.Append(", ");
        firstObject = false;
        bool first = true;
        o->ForEachProperty([&](int32_t id, RValue* v) {
            if (v->Kind() == VALUE_UNSET) return;
            if (!first) b.Append(", ");
            first = false;
            const char* name = GetVariableName(id);
            b.Append(name ? name : "");
            b.Append(" : ");
            if (v->Kind() == VALUE_UNDEFINED) {
                b.Append("undefined");
            } else if (v->Kind() == VALUE_OBJECT && v->obj && OnPath(v->obj->m_visitedStamp)) {
                b.Append("\"Warning: recursive struct found\"");
            } else {
                RValue read = MakeUndefined();
                RValue slot = *v;
                ReadVariableSlot(&read, &slot, self, ARRAY_INDEX_NONE, false, false);
                try {
                    StringBuilderAppendValue(&b, &read);
                } catch (...) {
                    FreeValue(&read);
                    throw;
                }
                FreeValue(&read);
            }
        });
    }
    b.Append(" }");
    SetStringValue(result, b.text);
}

// ---------------------------------------------------------------------------
// Debug dump

void DumpValue(tagIConsole* console, const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REAL: {
        double d = value->real;
        double r = std::nearbyint(d);
        if (r == d && d >= -2147483648.0 && d <= 2147483647.0)
            console->Output("%d", static_cast<int>(d));
        else
            console->Output("%f", d);
        break;
    }
    case VALUE_STRING: console->Output("\"%s\"", value->str && value->str->text ? value->str->text : ""); break;
    case VALUE_ARRAY: {
        console->Output("{ ");
        RefDynamicArrayOfRValue* a = value->arr;
        int32_t n = a ? a->GetLength() : 0;
        for (int32_t i = 0; i < n && i < 30; ++i) {
            if (i > 0) console->Output(" ,");
            DumpValue(console, a->GetElement(i));
        }
        if (n > 30) console->Output(" ... ");
        console->Output(" }");
        break;
    }
    case VALUE_PTR: console->Output("%p", value->ptr); break;
    case VALUE_UNDEFINED: console->Output("undefined"); break;
    case VALUE_OBJECT: console->Output("[[Object %p]]", static_cast<void*>(value->obj)); break;
    case VALUE_INT32: console->Output("%d", value->v32); break;
    case VALUE_INT64: console->Output("%ld", static_cast<long>(value->v64)); break;
    case VALUE_BOOL: console->Output("%s", value->real == 0.0 ? "false" : "true"); break;
    case VALUE_ITERATOR: console->Output("iterator"); break;
    case VALUE_UNSET: console->Output("unset"); break;
    default: console->Output("UNKNOWN TYPE!!!"); break;
    }
}
