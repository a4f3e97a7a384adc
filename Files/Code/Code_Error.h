// The fatal reporter, error suppression for probes, and the script exception.
#ifndef RUNNER_CODE_ERROR_H
#define RUNNER_CODE_ERROR_H

#include "Files/Code/RValue.h"

#include <cstdint>

// While set, reports do not raise: they only set g_SuppressedErrorRaised.
extern bool g_SuppressErrors;
// Set by every report made while suppressed (and by every interpreter report).
extern bool g_SuppressedErrorRaised;
// Status the process ends with.
extern int32_t g_ExitStatus;

// Formats (printf-style, cut to 1,023 characters) and raises the script exception.
// Returns only while errors are suppressed.
void ReportFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reports a ready text (never used as a format).
void ReportFatalErrorText(const char* text);

// Runs an operation with errors suppressed and answers whether it reported one;
// restores both flags afterwards.
class ErrorProbe {
public:
    ErrorProbe() : m_suppress(g_SuppressErrors), m_raised(g_SuppressedErrorRaised)
    {
        g_SuppressErrors = true;
        g_SuppressedErrorRaised = false;
    }
    ~ErrorProbe()
    {
        g_SuppressErrors = m_suppress;
        g_SuppressedErrorRaised = m_raised;
    }
    ErrorProbe(const ErrorProbe&) = delete;
    ErrorProbe& operator=(const ErrorProbe&) = delete;
    bool Failed() const { return g_SuppressedErrorRaised; }

private:
    bool m_suppress;
    bool m_raised;
};

// The exception thrown for a script error: exactly one value, the exception struct
// (class "QPKSLException" with "message", "longMessage", "script", "line", "stacktrace").
class QPKSLException {
public:
    QPKSLException() = default;
    // Builds the exception struct from the texts; stack texts may be null when count is 0.
    QPKSLException(const char* message, const char* longMessage, const char* script, int line,
                   const char* const* stack, int stackCount);
    // Wraps a value thrown by script code.
    explicit QPKSLException(const RValue& value);

    RValue* GetValue() { return &m_value; }
    const RValue* GetValue() const { return &m_value; }

private:
    RValue m_value {};
};

// The game's unhandled-exception handler (exception_unhandled_handler); callable when set.
extern RValue g_UnhandledExceptionHandler;

// Top-level end of an uncaught script exception; does not return.
[[noreturn]] void ReportUnhandledException(const RValue& value);

#endif
