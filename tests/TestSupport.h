// Shared helpers of the unit tests: a runtime fixture and script-error capture.
#ifndef RUNNER_TESTS_TESTSUPPORT_H
#define RUNNER_TESTS_TESTSUPPORT_H

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/RValue.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace testsupport {

// The "message" text of a script exception, or "" when the call raised none.
inline std::string ScriptErrorMessage(const std::function<void()>& call)
{
    try {
        call();
    } catch (QPKSLException& e) {
        RValue* v = e.GetValue();
        if (v->Kind() != VALUE_OBJECT || !v->obj) return "<not a struct>";
        RValue* message = v->obj->FindValueByName("message");
        std::string text = message && message->Kind() == VALUE_STRING ? StringValueText(message) : "<no message>";
        FreeValue(v);
        return text;
    }
    return "";
}

// A runtime with the global object and root container, single-threaded collection, and
// everything collected again at the end of each test.
class RuntimeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        g_GC.enabled = true;
        g_GC.automatic = true;
        g_GC.multithreaded = g_GC.requestedMultithreaded = false;
        g_GC.headless = false;
        g_SuppressErrors = false;
        g_SuppressedErrorRaised = false;
        if (!g_GlobalObject) GC_CreateRoots(16);
    }

    void TearDown() override
    {
        g_ContextStack.count = 0;
        g_ActiveArrayOwner = 0;
        GC_CollectAll();
    }

    // A complete collection of generations 0 to g.
    static void Collect(int32_t g = 4)
    {
        g_GC.collectRequest = false;
        GC_Collect(g);
        if (g_GC.multithreaded) {
            GC_WaitForThread();
            GC_FlushFreeLists();
        }
    }
};

} // namespace testsupport

#endif
