// Console objects: the printf-style output interface every component prints through.
#ifndef RUNNER_PLATFORM_CONSOLE_H
#define RUNNER_PLATFORM_CONSOLE_H

#include <cstdarg>

// printf-style output interface.
class tagIConsole {
public:
    virtual ~tagIConsole() = default;
    // Every console answers true; nothing relies on another answer.
    virtual bool IsReady() { return true; }
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// The process console: standard output, copied to the debugger link while one is connected.
class TConsole final : public tagIConsole {
public:
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);
};

// Prints nothing.
class DummyConsole final : public tagIConsole {
public:
    void Output(const char*, ...) override {}
};

// Collects text for error reports. Not shared between threads.
class TErrStreamConsole final : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    const char* Text() const { return m_text; }
    int Length() const { return m_length; }

    static constexpr int kInitialCapacity = 102400;
    static constexpr int kScratchSize = 16384;

private:
    char* m_text;
    int m_capacity;
    int m_length = 0;
};

// The sink that receives the process console's text while a debugger is connected
// (installed by the debugger link; null otherwise).
using ConsoleDebuggerSink = void (*)(const char* text);
void SetConsoleDebuggerSink(ConsoleDebuggerSink sink);

extern TConsole g_ProcessConsole;
extern DummyConsole g_SilentConsole;
// Trace output of start-up and the loaders: silent unless -debugoutput is given.
extern tagIConsole* g_TraceConsole;

#endif
