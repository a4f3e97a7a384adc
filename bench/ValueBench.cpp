// Value copy, assign and free against plain C++ copies; property reads by variable id.
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Runtime {
    Runtime()
    {
        MemoryManager::Init();
        g_GC.multithreaded = g_GC.requestedMultithreaded = false;
        if (!g_GlobalObject) GC_CreateRoots(16);
    }
};
Runtime& Rt()
{
    static Runtime rt;
    return rt;
}

void BM_AssignReal(benchmark::State& state)
{
    Rt();
    RValue src = MakeReal(3.5);
    RValue dst = MakeUndefined();
    for (auto _ : state) {
        AssignValue(&dst, &src);
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_AssignReal);

void BM_PlainDoubleCopyBaseline(benchmark::State& state)
{
    double src = 3.5, dst = 0;
    for (auto _ : state) {
        dst = src;
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_PlainDoubleCopyBaseline);

void BM_AssignString(benchmark::State& state)
{
    Rt();
    RValue src = MakeUndefined();
    SetStringValue(&src, "a string that is shared by reference");
    RValue dst = MakeUndefined();
    for (auto _ : state) {
        AssignValue(&dst, &src);
        benchmark::DoNotOptimize(dst);
    }
    FreeValue(&dst);
    FreeValue(&src);
}
BENCHMARK(BM_AssignString);

void BM_SharedPtrStringCopyBaseline(benchmark::State& state)
{
    auto src = std::make_shared<std::string>("a string that is shared by reference");
    std::shared_ptr<std::string> dst;
    for (auto _ : state) {
        dst = src;
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_SharedPtrStringCopyBaseline);

void BM_AssignArray(benchmark::State& state)
{
    Rt();
    RValue src = MakeUndefined();
    RValue one = MakeReal(1);
    AssignVariableSlot(&src, &one, nullptr, 3);
    RValue dst = MakeUndefined();
    for (auto _ : state) {
        AssignValue(&dst, &src);
        benchmark::DoNotOptimize(dst);
    }
    FreeValue(&dst);
    FreeValue(&src);
}
BENCHMARK(BM_AssignArray);

void BM_StructPropertyReadById(benchmark::State& state)
{
    Rt();
    RValue s = MakeUndefined();
    CreateStruct(&s);
    std::vector<int32_t> ids;
    for (int i = 0; i < 16; ++i) {
        int32_t id = FindOrAddInstanceVariable(("field" + std::to_string(i)).c_str());
        *s.obj->GetOrAddValue(id) = MakeReal(i);
        ids.push_back(id);
    }
    size_t k = 0;
    for (auto _ : state) {
        RValue* v = s.obj->GetValueForRead(ids[k++ & 15]);
        benchmark::DoNotOptimize(v->real);
    }
}
BENCHMARK(BM_StructPropertyReadById);

struct PlainStruct {
    double fields[16];
};

void BM_PlainFieldReadBaseline(benchmark::State& state)
{
    PlainStruct p {};
    size_t k = 0;
    for (auto _ : state) {
        double* f = &p.fields[k++ & 15];
        benchmark::DoNotOptimize(*f);
    }
}
BENCHMARK(BM_PlainFieldReadBaseline);

} // namespace
