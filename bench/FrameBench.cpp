// One frame step of 10,000 instances with a step event beside a plain loop that calls the same
// event function and moves the same instances.
#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_GC.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

namespace {

int64_t s_steps = 0;
RValue* StepEvent(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**)
{
    ++s_steps;
    return result;
}

NameIdEntry s_slot = {"ksl_Object_oFrame_Step_0", 100000};
CompiledScriptEntry s_table[] = {{"ksl_Object_oFrame_Step_0", &StepEvent, &s_slot}};

constexpr int kInstances = 10000;

struct FrameWorld {
    CompiledCodeLink link {};
    CRoom* room = nullptr;

    FrameWorld()
    {
        MemoryManager::Init();
        g_GC.multithreaded = g_GC.requestedMultithreaded = false;
        if (!g_GlobalObject) GC_CreateRoots(16);
        link.compiledFunctionCount = 1;
        link.compiledScripts = s_table;
        link.stackTraceChain = &g_StackTraceHead;
        InstallCompiledCodeLink(&link);
        InitObjectTable();
        CObjectDef* object = Object_Get(AddInternalObject());
        auto* event = new ObjectEvent;
        event->m_code = new CCode(0, 0);
        event->m_owner = object->m_index;
        object->InsertEvent(MakeEventKey(EVENT_STEP, 0), event);
        BuildEventObjectLists();
        room = new CRoom();
        Room_SetCurrent(room);
        for (int i = 0; i < kInstances; ++i) {
            CInstance* instance = room->CreateInstance(object->m_index, static_cast<float>(i % 640), static_cast<float>(i / 640));
            instance->m_hspeed = 1;
            instance->m_imageSpeed = 0;
        }
        g_FrameTiming.pacingEnabled = false;
    }
};

FrameWorld& World()
{
    static FrameWorld world;
    return world;
}

void BM_FrameStep10000(benchmark::State& state)
{
    World();
    for (auto _ : state) DoAStep();
    state.counters["instances"] = kInstances;
}
BENCHMARK(BM_FrameStep10000)->Unit(benchmark::kMicrosecond);

// The same work without the runner: the event function and the move for every instance.
void BM_PlainLoop10000(benchmark::State& state)
{
    FrameWorld& w = World();
    RValue result = MakeUndefined();
    for (auto _ : state) {
        for (CInstance* i = w.room->m_active.first; i; i = i->m_roomNext) {
            StepEvent(i, i, &result, 0, nullptr);
            i->m_xprevious = i->m_x;
            i->m_x += i->m_hspeed;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainLoop10000)->Unit(benchmark::kMicrosecond);

} // namespace
