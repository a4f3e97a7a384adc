// The script object runtime's conversions, calls and plain structs used by the value runtime.
#include "Files/Javascript/JS_Runtime.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable_Names.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

bool g_JSRuntimeEnabled = false;

namespace {

QPObjectBase* s_objectPrototype = nullptr;

RValue NanValue()
{
    RValue v;
    v.v64 = static_cast<int64_t>(JS_NAN_BITS);
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// ECMAScript ToNumber of a text.
RValue TextToNumber(const char* text, bool keepHexAsInt64)
{
    const char* p = text;
    while (IsSpace(*p)) ++p;
    const char* end = p + strlen(p);
    while (end > p && IsSpace(end[-1])) --end;
    if (p == end) return MakeReal(0.0);
    std::string body(p, end);
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        errno = 0;
        char* stop;
        unsigned long long n = strtoull(body.c_str() + 2, &stop, 16);
        if (*stop != '\0' || stop == body.c_str() + 2) return NanValue();
        auto value = static_cast<int64_t>(n);
        if (!keepHexAsInt64 && value >= INT32_MIN && value <= INT32_MAX) return MakeReal(static_cast<double>(value));
        return MakeInt64(value);
    }
    const char* digits = body.c_str();
    const char* unsignedPart = digits + ((digits[0] == '+' || digits[0] == '-') ? 1 : 0);
    if (strcmp(unsignedPart, "Infinity") == 0)
        return MakeReal(digits[0] == '-' ? -std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::infinity());
    // strtod also accepts "inf", "nan" and hexadecimal floats, which ToNumber does not.
    for (const char* c = unsignedPart; *c; ++c)
        if (!(isdigit(static_cast<unsigned char>(*c)) || *c == '.' || *c == 'e' || *c == 'E' || *c == '+' ||
              *c == '-'))
            return NanValue();
    char* stop;
    double d = strtod(digits, &stop);
    if (*stop != '\0' || stop == digits) return NanValue();
    return MakeReal(d);
}

} // namespace

bool IsNonFinite(double d) { return std::isnan(d) || std::isinf(d); }

int F_JS_ToNumber(RValue* result, const RValue* value, bool keepHexAsInt64)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        FreeValue(result);
        CopyValue(result, value);
        return 0;
    case VALUE_BOOL:
        FreeValue(result);
        *result = MakeReal(value->real != 0.0 ? 1.0 : 0.0);
        return 0;
    case VALUE_UNDEFINED:
        FreeValue(result);
        *result = NanValue();
        return 0;
    case VALUE_NULL:
        FreeValue(result);
        *result = MakeReal(0.0);
        return 0;
    case VALUE_STRING:
        FreeValue(result);
        *result = TextToNumber(value->str && value->str->text ? value->str->text : "", keepHexAsInt64);
        return 0;
    case VALUE_OBJECT:
        FreeValue(result);
        *result = NanValue();
        return 0;
    default:
        return 1;
    }
}

// ECMAScript Number::toString: the shortest digits that read back as the same double.
static void NumberToJsText(double d, char* out, size_t size)
{
    if (std::isnan(d)) {
        snprintf(out, size, "NaN");
        return;
    }
    if (std::isinf(d)) {
        snprintf(out, size, d < 0 ? "-Infinity" : "Infinity");
        return;
    }
    if (d == 0.0) {
        snprintf(out, size, "0");
        return;
    }
    char digits[40];
    int precision = 1;
    for (; precision <= 17; ++precision) {
        snprintf(digits, sizeof digits, "%.*e", precision - 1, d);
        if (strtod(digits, nullptr) == d) break;
    }
    // digits is [-]D[.DDD]e[+-]XX: split mantissa digits and exponent.
    bool negative = digits[0] == '-';
    const char* m = digits + (negative ? 1 : 0);
    std::string mantissa;
    const char* e = strchr(m, 'e');
    for (const char* c = m; c < e; ++c)
        if (*c != '.') mantissa += *c;
    int exponent = atoi(e + 1);
    int k = static_cast<int>(mantissa.size());
    int n = exponent + 1;
    std::string text = negative ? "-" : "";
    if (k <= n && n <= 21) {
        text += mantissa + std::string(n - k, '0');
    } else if (0 < n && n <= 21) {
        text += mantissa.substr(0, n) + "." + mantissa.substr(n);
    } else if (-6 < n && n <= 0) {
        text += "0." + std::string(-n, '0') + mantissa;
    } else {
        text += mantissa.substr(0, 1);
        if (k > 1) text += "." + mantissa.substr(1);
        char exp[16];
        snprintf(exp, sizeof exp, "e%c%d", n - 1 >= 0 ? '+' : '-', std::abs(n - 1));
        text += exp;
    }
    snprintf(out, size, "%s", text.c_str());
}

int F_JS_ToString(RValue* result, const RValue* value)
{
    char text[64];
    switch (value->Kind()) {
    case VALUE_STRING:
        if (result != value) {
            FreeValue(result);
            CopyValue(result, value);
        }
        return 0;
    case VALUE_REAL: NumberToJsText(value->real, text, sizeof text); break;
    case VALUE_INT32: snprintf(text, sizeof text, "%d", value->v32); break;
    case VALUE_INT64: snprintf(text, sizeof text, "%lld", static_cast<long long>(value->v64)); break;
    case VALUE_BOOL: snprintf(text, sizeof text, "%s", value->real != 0.0 ? "true" : "false"); break;
    case VALUE_UNDEFINED: snprintf(text, sizeof text, "undefined"); break;
    case VALUE_NULL: snprintf(text, sizeof text, "null"); break;
    case VALUE_OBJECT: snprintf(text, sizeof text, "[object Object]"); break;
    default: return 1;
    }
    SetStringValue(result, text);
    return 0;
}

bool JS_IsCallable(const RValue* value)
{
    return value->Kind() == VALUE_OBJECT && value->obj && value->obj->m_objectKind == OBJECT_KIND_METHOD;
}

void JS_CallValue(RValue* result, QPObjectBase* self, QPObjectBase* other, const RValue* method, int argc,
                  RValue* args)
{
    RValue callee = *method;
    RValue* pointers[16];
    RValue** argv = argc <= 16 ? pointers : new RValue*[argc];
    for (int i = 0; i < argc; ++i) argv[i] = &args[i];
    CallMethod(self, other, result, argc, &callee, argv);
    if (argv != pointers) delete[] argv;
}

void JS_GetProperty(QPObjectBase* object, RValue* out, const char* name)
{
    *out = MakeUnset();
    int32_t id = FindVariableId(name);
    if (id < 0) return;
    for (QPObjectBase* o = object; o; o = o->m_prototype) {
        if (!o->m_propertyMap) continue;
        if (RValue* v = o->FindValue(id); v && v->Kind() != VALUE_UNSET) {
            CopyValue(out, v);
            return;
        }
    }
}

void InitStructObject(QPObjectBase* object)
{
    object->m_className = "Object";
    object->m_getHook = &JS_GetProperty;
    if (!s_objectPrototype) {
        s_objectPrototype = GC_NewObject(g_StructSlotCount, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        s_objectPrototype->m_className = "[[Object]]";
        GC_AddRoot(s_objectPrototype);
    }
    if (object != s_objectPrototype) {
        object->m_prototype = s_objectPrototype;
        GC_WriteBarrier(object, s_objectPrototype);
    }
}

void JS_NewPlainObject(RValue* out)
{
    QPObjectBase* o = GC_NewObject(g_StructSlotCount, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    InitStructObject(o);
    out->kind = VALUE_OBJECT;
    out->flags = 0;
    out->obj = o;
}

void JS_ReleaseRoots() { s_objectPrototype = nullptr; }

void JS_ThrowTypeError(const char* message) { ReportFatalError("%s", message); }
