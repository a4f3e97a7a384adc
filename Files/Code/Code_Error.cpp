// The fatal reporter, the script exception and the top-level end of an uncaught exception.
#include "Files/Code/Code_Error.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_ValueText.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool g_SuppressErrors = false;
bool g_SuppressedErrorRaised = false;
int32_t g_ExitStatus = 0;
RValue g_UnhandledExceptionHandler = MakeUndefined();

void ReportFatalError(const char* format, ...)
{
    if (g_SuppressErrors) {
        g_SuppressedErrorRaised = true;
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (g_SuppressErrors) return;
    RaiseRuntimeError(text, 1, 0);
}

void ReportFatalErrorText(const char* text) { ReportFatalError("%s", text); }

// ---------------------------------------------------------------------------
// The exception struct

namespace {

// The struct "toString" of exception prototypes: the listing of the struct's properties.
RValue* ExceptionToString(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    EngineObjectToString(result, self, other, 0, nullptr);
    return result;
}

} // namespace

QPKSLException::QPKSLException(const char* message, const char* longMessage, const char* script, int line,
                               const char* const* stack, int stackCount)
{
    RValue structValue = MakeUndefined();
    JS_NewPlainObject(&structValue);
    QPObjectBase* object = structValue.obj;

    QPObjectBase* prototype = GC_NewObject(g_StructSlotCount, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    prototype->m_className = "[[QPKSLException]]";
    prototype->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    RValue toString = MakeUndefined();
    CreateMethod(&toString, &ExceptionToString, nullptr);
    prototype->AddValueProperty("toString", &toString, PROPERTY_CONFIGURABLE | PROPERTY_WRITABLE);
    prototype->m_getHook = &JS_GetProperty;

    object->m_className = "QPKSLException";
    object->m_prototype = prototype;
    GC_WriteBarrier(object, prototype);

    object->AddStringProperty("message", message ? message : "", 0);
    object->AddStringProperty("longMessage", longMessage ? longMessage : "", 0);
    object->AddStringProperty("script", script ? script : "", 0);
    object->AddRealProperty("line", line, 0);

    RValue trace = MakeReal(0.0);
    for (int k = stackCount - 1; k >= 0; --k) {
        RValue text = MakeUndefined();
        InitStringValue(&text, stack[k]);
        AssignVariableSlot(&trace, &text, nullptr, k);
        FreeValue(&text);
    }
    object->AddValueProperty("stacktrace", &trace, 0);
    FreeValue(&trace);

    m_value = MakeUndefined();
    CopyValue(&m_value, &structValue);
}

QPKSLException::QPKSLException(const RValue& value)
{
    m_value = MakeUndefined();
    CopyValue(&m_value, &value);
}

// ---------------------------------------------------------------------------
// Top level

void ReportUnhandledException(const RValue& value)
{
    if (JS_IsCallable(&g_UnhandledExceptionHandler)) {
        RValue result = MakeReal(1.0);
        RValue argument = value;
        RValue* args[1] = {&argument};
        CallMethod(g_GlobalObject, g_GlobalObject, &result, 1, &g_UnhandledExceptionHandler, args);
        g_SuppressErrors = true;
        g_ExitStatus = result.Kind() == VALUE_UNDEFINED ? 0 : ValueToInt32(&result);
        fflush(stdout);
        exit(g_ExitStatus);
    }
    TErrStreamConsole text;
    if (value.Kind() == VALUE_OBJECT && value.obj && value.obj->m_className &&
        strcmp(value.obj->m_className, "QPKSLException") == 0) {
        char rule[93];
        memset(rule, '#', 92);
        rule[92] = '\0';
        QPObjectBase* o = value.obj;
        RValue* longMessage = o->FindValueByName("longMessage");
        RValue* stack = o->FindValueByName("stacktrace");
        text.Output("%s\n", rule);
        text.Output("%s", longMessage && longMessage->Kind() == VALUE_STRING ? StringValueText(longMessage) : "");
        text.Output("%s\n", rule);
        if (stack && stack->Kind() == VALUE_ARRAY && stack->arr) {
            for (int32_t i = 0; i < stack->arr->GetLength(); ++i) {
                RValue* line = stack->arr->GetElement(i);
                text.Output("%s\n", line->Kind() == VALUE_STRING ? StringValueText(line) : "");
            }
        }
    } else {
        RValue converted = MakeUndefined();
        F_JS_ToString(&converted, &value);
        text.Output("%s\n", converted.Kind() == VALUE_STRING ? StringValueText(&converted) : "");
        FreeValue(&converted);
    }
    ShowError(text.Text(), true);
    g_ExitStatus = 1;
    fflush(stdout);
    exit(1);
}
