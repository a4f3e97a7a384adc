// Instance variables, built-in variables, calls by index and event dispatch, each beside a
// plain C++ baseline.
#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

int s_eventRuns = 0;
RValue* CountingEvent(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**)
{
    ++s_eventRuns;
    return result;
}

bool GetX(CInstance* self, int32_t, RValue* out)
{
    *out = MakeReal(self->m_x);
    return true;
}

void Twice(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args) { *result = MakeReal(args[0].real * 2); }

NameIdEntry s_slot = {"ksl_Object_oBench_Step_0", 100000};
CompiledScriptEntry s_table[] = {{"ksl_Object_oBench_Step_0", &CountingEvent, &s_slot}};

// One instance of one object with a step event, sixteen user variables and a built-in x.
struct World {
    CInstance* instance;
    std::vector<int32_t> ids;
    int32_t xId;
    int32_t twiceIndex;
    CompiledCodeLink link {};

    World()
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
        Variable_ResetBuiltins();
        Variable_RegisterBuiltin("x", &GetX, nullptr);
        xId = Variable_FindBuiltin("x");
        RegisterBuiltinFunction("bench_twice", &Twice, 1, 0);
        FindFunctionId("bench_twice", &twiceIndex);
        instance = CInstance::Create(100001, object->m_index, true, 3, 4);
        GC_AddRoot(instance);
        for (int i = 0; i < 16; ++i) {
            int32_t id = FindOrAddInstanceVariable(("v" + std::to_string(i)).c_str());
            *instance->GetOrAddValue(id) = MakeReal(i);
            ids.push_back(id);
        }
        g_RoomStateHooks.hasCurrentRoom = [] { return true; };
    }
};

World& W()
{
    static World world;
    return world;
}

struct Plain {
    double fields[16];
    virtual ~Plain() = default;
    virtual void Step() { ++s_eventRuns; }
};

// Both reads go through an object pointer loaded from memory, as game code does.
void BM_InstanceVariableRead(benchmark::State& state)
{
    World& w = W();
    CInstance* volatile instance = w.instance;
    const int32_t* ids = w.ids.data();
    size_t k = 0;
    for (auto _ : state) {
        RValue* v = instance->GetValueForRead(ids[k++ & 15]);
        benchmark::DoNotOptimize(v->real);
    }
}
BENCHMARK(BM_InstanceVariableRead);

void BM_StructFieldReadBaseline(benchmark::State& state)
{
    Plain plain {};
    Plain* volatile p = &plain;
    size_t k = 0;
    for (auto _ : state) {
        double f = p->fields[k++ & 15];
        benchmark::DoNotOptimize(f);
    }
}
BENCHMARK(BM_StructFieldReadBaseline);

void BM_InstanceVariableWrite(benchmark::State& state)
{
    World& w = W();
    size_t k = 0;
    RValue value = MakeReal(1.5);
    for (auto _ : state) {
        RValue* v = w.instance->GetValueForWrite(w.ids[k++ & 15]);
        AssignValue(v, &value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InstanceVariableWrite);

void BM_StructFieldWriteBaseline(benchmark::State& state)
{
    Plain p {};
    size_t k = 0;
    for (auto _ : state) {
        p.fields[k++ & 15] = 1.5;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StructFieldWriteBaseline);

void BM_BuiltinVariableRead(benchmark::State& state)
{
    World& w = W();
    RValue out;
    for (auto _ : state) {
        Variable_CallBuiltinGetter(w.instance, w.xId, ARRAY_INDEX_NONE, &out);
        benchmark::DoNotOptimize(out.real);
    }
}
BENCHMARK(BM_BuiltinVariableRead);

void BM_CallBuiltinByIndex(benchmark::State& state)
{
    World& w = W();
    RValue arg = MakeReal(2);
    RValue* args[1] = {&arg};
    RValue result = MakeUndefined();
    for (auto _ : state) {
        CallBuiltinByIndex(w.instance, w.instance, &result, 1, w.twiceIndex, args);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_CallBuiltinByIndex);

void BM_DirectCallBaseline(benchmark::State& state)
{
    World& w = W();
    RValue arg = MakeReal(2);
    RValue result = MakeUndefined();
    auto* volatile routine = &Twice;
    for (auto _ : state) {
        routine(&result, w.instance, w.instance, 1, &arg);
        benchmark::DoNotOptimize(result.real);
    }
}
BENCHMARK(BM_DirectCallBaseline);

void BM_PerformEvent(benchmark::State& state)
{
    World& w = W();
    for (auto _ : state) PerformEvent(w.instance, w.instance, w.instance->m_objectIndex, EVENT_STEP, 0);
    benchmark::DoNotOptimize(s_eventRuns);
}
BENCHMARK(BM_PerformEvent);

void BM_VirtualCallBaseline(benchmark::State& state)
{
    Plain* volatile p = new Plain;
    for (auto _ : state) p->Step();
    benchmark::DoNotOptimize(s_eventRuns);
    delete p;
}
BENCHMARK(BM_VirtualCallBaseline);

} // namespace
