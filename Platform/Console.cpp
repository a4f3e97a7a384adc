// Process, silent and text-collecting consoles.
#include "Platform/Console.h"

#include "Platform/MemoryManager.h"

#include <atomic>
#include <cstdio>
#include <cstring>

TConsole g_ProcessConsole;
DummyConsole g_SilentConsole;
tagIConsole* g_TraceConsole = &g_SilentConsole;

namespace {
std::atomic<ConsoleDebuggerSink> s_debuggerSink {nullptr};
char s_errScratch[TErrStreamConsole::kScratchSize];
}

void SetConsoleDebuggerSink(ConsoleDebuggerSink sink) { s_debuggerSink.store(sink); }

void TConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    vfprintf(stdout, format, args);
    if (ConsoleDebuggerSink sink = s_debuggerSink.load()) {
        char text[4096];
        vsnprintf(text, sizeof text, format, copy);
        sink(text);
    }
    va_end(copy);
}

TErrStreamConsole::TErrStreamConsole()
    : m_text(static_cast<char*>(MemoryManager::Alloc(kInitialCapacity, __FILE__, __LINE__, true))),
      m_capacity(kInitialCapacity)
{
}

TErrStreamConsole::~TErrStreamConsole() { MemoryManager::Free(m_text); }

void TErrStreamConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsnprintf(s_errScratch, sizeof s_errScratch, format, args);
    va_end(args);
    if (n < 0) return;
    if (n > kScratchSize - 1) n = kScratchSize - 1;
    if (m_length + n + 2 >= m_capacity) {
        m_capacity = m_capacity + n + 1024;
        MemoryManager::ResizeInPlace(&m_text, m_capacity, __FILE__, __LINE__);
    }
    memcpy(m_text + m_length, s_errScratch, n);
    m_length += n;
    m_text[m_length] = '\0';
}
