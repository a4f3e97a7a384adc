// Value conversions, the built-in argument getters, the string parsers and the argument scratch.
#include "Files/Code/Code_Convert.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_ValueText.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

const char* TextOf(const RValue* v) { return v->str && v->str->text ? v->str->text : nullptr; }

bool IsJsNan(const RValue* v) { return v->Kind() == VALUE_REAL && static_cast<uint64_t>(v->v64) == JS_NAN_BITS; }

// Object conversion: the object runtime's number conversion, then the conversion again.
template <class T, class F>
T ConvertObject(const RValue* v, F again)
{
    RValue number = MakeUndefined();
    int code = F_JS_ToNumber(&number, v, false);
    if (code != 0) return T {};
    T result = again(&number);
    FreeValue(&number);
    return result;
}

int64_t Truncate64(double d)
{
    if (std::isnan(d)) return INT64_MIN;
    if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(d);
}

int32_t Truncate32(double d)
{
    if (std::isnan(d) || d >= 2147483648.0 || d < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

} // namespace

// ---------------------------------------------------------------------------
// Value conversions

double ValueToReal(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->real;
    case VALUE_STRING: {
        const char* t = TextOf(v);
        if (!t) return 0.0;
        char* end;
        double d = strtod(t, &end);
        if (end == t) ReportFatalError("unable to convert string \"%s\" to number", t);
        return end == t ? 0.0 : d;
    }
    case VALUE_ARRAY: ReportFatalError("REAL argument is array"); return 0.0;
    case VALUE_PTR: return static_cast<double>(v->v64);
    case VALUE_UNDEFINED: ReportFatalError("REAL argument is undefined"); return 0.0;
    case VALUE_OBJECT: return ConvertObject<double>(v, ValueToReal);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    case VALUE_UNSET: ReportFatalError("REAL argument is unset"); return 0.0;
    default: ReportFatalError("REAL argument incorrect type %d", v->Kind()); return 0.0;
    }
}

int32_t ValueToInt32(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return Truncate32(v->real);
    case VALUE_STRING: {
        const char* t = TextOf(v);
        if (!t) return 0;
        char* end;
        long n = strtol(t, &end, 10);
        if (end == t) {
            ReportFatalError("unable to convert string \"%s\" to integer", t);
            return 0;
        }
        return static_cast<int32_t>(n);
    }
    case VALUE_ARRAY: ReportFatalError("I32 argument is array"); return 0;
    case VALUE_PTR: return static_cast<int32_t>(v->v64);
    case VALUE_UNDEFINED: ReportFatalError("I32 argument is undefined"); return 0;
    case VALUE_OBJECT: return ConvertObject<int32_t>(v, ValueToInt32);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<int32_t>(v->v64);
    case VALUE_UNSET: ReportFatalError("I32 argument is unset"); return 0;
    default: ReportFatalError("I32 argument incorrect type %d", v->Kind()); return 0;
    }
}

int64_t ValueToInt64(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return Truncate64(v->real);
    case VALUE_STRING: {
        const char* t = TextOf(v);
        if (!t) return 0;
        char* end;
        long long n = strtoll(t, &end, 10);
        if (end == t) {
            ReportFatalError("unable to convert string \"%s\" to int64", t);
            return 0;
        }
        return n;
    }
    case VALUE_ARRAY: ReportFatalError("INT64 argument is array"); return 0;
    case VALUE_PTR: return v->v64;
    case VALUE_UNDEFINED: ReportFatalError("I64 argument is undefined"); return 0;
    case VALUE_OBJECT: return ConvertObject<int64_t>(v, ValueToInt64);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return v->v64;
    case VALUE_UNSET: ReportFatalError("I64 argument is unset"); return 0;
    default: ReportFatalError("I64 argument incorrect type %d", v->Kind()); return 0;
    }
}

intptr_t ValueToPointer(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<intptr_t>(Truncate64(v->real));
    case VALUE_STRING: {
        const char* t = TextOf(v);
        return t ? static_cast<intptr_t>(strtoll(t, nullptr, 16)) : 0;
    }
    case VALUE_ARRAY: ReportFatalError("PTR argument is array"); return 0;
    case VALUE_PTR: return static_cast<intptr_t>(v->v64);
    case VALUE_UNDEFINED: ReportFatalError("PTR argument is undefined"); return 0;
    case VALUE_OBJECT: return reinterpret_cast<intptr_t>(v->obj);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<intptr_t>(v->v64);
    case VALUE_UNSET: ReportFatalError("PTR argument is unset"); return 0;
    default: ReportFatalError("PTR argument incorrect type %d", v->Kind()); return 0;
    }
}

bool ValueToBool(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->real > 0.5;
    case VALUE_STRING: {
        const char* t = TextOf(v);
        if (!t) return false;
        char* end;
        double d = strtod(t, &end);
        if (end != t) return d > 0.5;
        if (strcasecmp(t, "true") == 0) return true;
        if (strcasecmp(t, "false") == 0) return false;
        ReportFatalError("unable to convert string \"%s\" to bool", t);
        return false;
    }
    case VALUE_ARRAY: ReportFatalError("bool argument is array"); return false;
    case VALUE_PTR: ReportFatalError("bool argument is ptr"); return false;
    case VALUE_UNDEFINED: return false;
    case VALUE_OBJECT: return v->obj != nullptr;
    case VALUE_INT32: return v->v32 > 0;
    case VALUE_INT64: return v->v64 > 0;
    case VALUE_UNSET: ReportFatalError("bool argument is unset"); return false;
    default: ReportFatalError("bool argument incorrect type %d", v->Kind()); return false;
    }
}

uint32_t ValueToHash(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL: return static_cast<uint32_t>(Truncate32(v->real));
    case VALUE_STRING: return v->str ? Crc32_StringOrNull(v->str->text) : 0;
    case VALUE_ARRAY: return v->arr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->arr->m_elements)) : 0;
    case VALUE_UNDEFINED: return 1;
    case VALUE_UNSET: ReportFatalError("HASH argument is unset"); return static_cast<uint32_t>(v->v64);
    default: return static_cast<uint32_t>(v->v64);
    }
}

// ---------------------------------------------------------------------------
// Argument getters

namespace {

void TypeError(int i, const RValue* v, const char* expected)
{
    ReportFatalError("%s argument %d incorrect type (%s) expecting a %s", CurrentBuiltinName(), i + 1,
                     RValue::GetTypeName(v), expected);
}

void StringTypeError(int i, const char* expected)
{
    ReportFatalError("%s argument %d incorrect type (%s) expecting a %s", CurrentBuiltinName(), i + 1, "string",
                     expected);
}

bool StartsWithDigit(const char* t) { return t && isdigit(static_cast<unsigned char>(t[0])); }

bool StartsWithSignedDigit(const char* t)
{
    return t && (isdigit(static_cast<unsigned char>(t[0])) ||
                 (t[0] == '-' && isdigit(static_cast<unsigned char>(t[1]))));
}

// The object runtime's number conversion of a string or object argument, checked for its NaN.
bool NumberOf(RValue* args, int i, bool keepHex, RValue* out, bool checkNan)
{
    *out = MakeUndefined();
    int code = F_JS_ToNumber(out, &args[i], keepHex);
    if (code != 0) return false;
    if (checkNan && IsJsNan(out)) {
        if (args[i].Kind() == VALUE_STRING)
            ReportFatalError("%s argument %d unable to convert to integer from provided string (%s), result is nan",
                             CurrentBuiltinName(), i + 1, TextOf(&args[i]) ? TextOf(&args[i]) : "");
        else
            ReportFatalError("%s argument %d unable to convert to integer, result is nan", CurrentBuiltinName(), i + 1);
    }
    return true;
}

// Scratch blocks: the current block, and the blocks it outgrew (kept until the reset,
// so texts already handed out never move).
struct ScratchBlock {
    ScratchBlock* previous;
    size_t capacity;
    size_t used;
    char data[1];
};
ScratchBlock* s_scratch = nullptr;

} // namespace

double GetArgReal(RValue* args, int i)
{
    RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return v->real;
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<double>(v->v64);
    case VALUE_STRING:
        if (!StartsWithDigit(TextOf(v))) {
            StringTypeError(i, "Number (QPGR)");
            return 0.0;
        }
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue n;
        if (!NumberOf(args, i, false, &n, false)) return 0.0;
        RValue copy = n;
        double d = GetArgReal(&copy, 0);
        FreeValue(&n);
        return d;
    }
    default: TypeError(i, v, "Number (QPGR)"); return 0.0;
    }
}

float GetArgFloat(RValue* args, int i)
{
    RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<float>(v->real);
    case VALUE_INT32: return static_cast<float>(v->v32);
    case VALUE_INT64: return static_cast<float>(v->v64);
    case VALUE_STRING:
        if (!StartsWithSignedDigit(TextOf(v))) {
            StringTypeError(i, "Number (QPGF)");
            return 0.0f;
        }
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue n;
        if (!NumberOf(args, i, false, &n, false)) return 0.0f;
        float f = static_cast<float>(ValueToReal(&n));
        FreeValue(&n);
        return f;
    }
    default: TypeError(i, v, "Number (QPGF)"); return 0.0f;
    }
}

int32_t GetArgInt32(RValue* args, int i)
{
    RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<int32_t>(Truncate64(v->real));
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<int32_t>(v->v64);
    case VALUE_STRING:
        if (!StartsWithDigit(TextOf(v))) {
            StringTypeError(i, "Number (QPGI32)");
            return 0;
        }
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue n;
        if (!NumberOf(args, i, false, &n, true)) return 0;
        int32_t r = n.Kind() == VALUE_REAL ? (IsJsNan(&n) ? 0 : static_cast<int32_t>(Truncate64(n.real)))
                                           : GetArgInt32(&n, 0);
        FreeValue(&n);
        return r;
    }
    default: TypeError(i, v, "Number (QPGI32)"); return 0;
    }
}

uint32_t GetArgUint32(RValue* args, int i)
{
    RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        if (v->real < 0) return static_cast<uint32_t>(Truncate32(v->real));
        return static_cast<uint32_t>(Truncate64(v->real));
    case VALUE_INT32: return static_cast<uint32_t>(v->v32);
    case VALUE_INT64: return static_cast<uint32_t>(v->v64);
    case VALUE_STRING:
        if (!StartsWithDigit(TextOf(v))) {
            StringTypeError(i, "Number (QPGU32)");
            return 0;
        }
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue n;
        if (!NumberOf(args, i, false, &n, true)) return 0;
        uint32_t r = IsJsNan(&n) ? 0u : GetArgUint32(&n, 0);
        FreeValue(&n);
        return r;
    }
    default: TypeError(i, v, "Number (QPGU32)"); return 0;
    }
}

int64_t GetArgInt64(RValue* args, int i)
{
    RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return Truncate64(v->real);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return v->v64;
    case VALUE_STRING:
        if (!StartsWithDigit(TextOf(v))) {
            StringTypeError(i, "Number");
            return 0;
        }
        [[fallthrough]];
    case VALUE_OBJECT: {
        RValue n;
        if (!NumberOf(args, i, true, &n, true)) return 0;
        int64_t r = IsJsNan(&n) ? 0 : GetArgInt64(&n, 0);
        FreeValue(&n);
        return r;
    }
    default: TypeError(i, v, "Number"); return 0;
    }
}

bool GetArgBool(RValue* args, int i)
{
    RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL: return v->real > 0.5;
    case VALUE_BOOL: return v->real != 0.0;
    case VALUE_OBJECT: return v->obj != nullptr;
    case VALUE_INT32: return v->v32 > 0;
    case VALUE_INT64: return v->v64 > 0;
    case VALUE_UNDEFINED: return false;
    default: TypeError(i, v, "Boolean (QPGB)"); return false;
    }
}

int64_t GetArgNumberOrPointer(RValue* args, int i)
{
    RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_REAL: return Truncate64(v->real);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64:
    case VALUE_PTR: return v->v64;
    default: TypeError(i, v, "Number or Pointer"); return -1;
    }
}

void* GetArgPointer(RValue* args, int i)
{
    RValue* v = &args[i];
    if (v->Kind() == VALUE_PTR) return v->ptr;
    TypeError(i, v, "Pointer");
    return nullptr;
}

const char* GetArgString(RValue* args, int i)
{
    RValue* v = &args[i];
    switch (v->Kind()) {
    case VALUE_STRING: return TextOf(v) ? TextOf(v) : "";
    case VALUE_REAL:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: {
        int32_t capacity = 16;
        char* buffer = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
        char* cursor = buffer;
        try {
            AppendValueText(&cursor, &buffer, &capacity, v);
        } catch (...) {
            MemoryManager::Free(buffer);   // a struct's "toString" that throws passes through
            throw;
        }
        auto* copy = static_cast<char*>(AllocArgScratch(capacity));
        memcpy(copy, buffer, static_cast<size_t>(cursor - buffer) + 1);
        MemoryManager::Free(buffer);
        return copy;
    }
    default: TypeError(i, v, "String (QPGS)"); return "";
    }
}

// ---------------------------------------------------------------------------
// Parsers

double ParseReal(const char* text, bool report, bool* failed)
{
    *failed = false;
    char* end;
    double d = strtod(text, &end);
    if (end == text) {
        *failed = true;
        if (report) ReportFatalError("unable to convert string \"%s\" to float", text);
    }
    return d;
}

bool ParseBool(const char* text, bool report, bool* failed)
{
    *failed = false;
    char* end;
    double d = strtod(text, &end);
    if (end != text) return d > 0.5;
    if (strcasecmp(text, "true") == 0) return true;
    if (strcasecmp(text, "false") == 0) return false;
    *failed = true;
    if (report) ReportFatalError("unable to convert string \"%s\" to bool", text);
    return false;
}

int64_t ParseInt64(const char* text, bool report, bool* failed)
{
    *failed = false;
    char* end;
    long long n = strtoll(text, &end, 10);
    if (end == text) {
        *failed = true;
        if (report) ReportFatalError("unable to convert string \"%s\" to int64", text);
    }
    return n;
}

// ---------------------------------------------------------------------------
// Argument scratch: growth adds a block and never moves texts already handed out.

void* AllocArgScratch(size_t n)
{
    if (!s_scratch || s_scratch->used + n > s_scratch->capacity) {
        size_t capacity = s_scratch ? s_scratch->capacity * 3 / 2 : 1024;
        if (n * 3 / 2 > capacity) capacity = n * 3 / 2;
        auto* block = static_cast<ScratchBlock*>(
            MemoryManager::Alloc(sizeof(ScratchBlock) + capacity, __FILE__, __LINE__, false));
        block->previous = s_scratch;
        block->capacity = capacity;
        block->used = 0;
        s_scratch = block;
    }
    void* p = s_scratch->data + s_scratch->used;
    s_scratch->used += n;
    return p;
}

void ResetArgScratch()
{
    if (!s_scratch) return;
    // Keep the newest (largest) block; the ones it outgrew go.
    ScratchBlock* keep = s_scratch;
    ScratchBlock* old = keep->previous;
    while (old) {
        ScratchBlock* previous = old->previous;
        MemoryManager::Free(old);
        old = previous;
    }
    keep->previous = nullptr;
    keep->used = 0;
}
