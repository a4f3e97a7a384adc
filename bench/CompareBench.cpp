// Value comparison on common kind pairs, beside a plain double compare and strcmp.
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Compare.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kCount = 1024;
constexpr double kEpsilon = 1e-5;

// Numbers spread so that the answers mix below, equal and above and no branch settles.
std::vector<double> Numbers()
{
    std::vector<double> out(kCount);
    uint32_t seed = 12345;
    for (double& d : out) {
        seed = seed * 1664525u + 1013904223u;
        d = static_cast<double>(seed >> 24) * 0.5;
    }
    return out;
}

// Texts sharing a long prefix, as names and keys often do, with differing tails.
std::vector<std::string> Texts()
{
    std::vector<std::string> out;
    std::vector<double> n = Numbers();
    for (double d : n) out.push_back("object_name_prefix_" + std::to_string(static_cast<int>(d)));
    return out;
}

void BM_CompareNumberNumber(benchmark::State& state)
{
    std::vector<double> n = Numbers();
    std::vector<RValue> values;
    for (double d : n) values.push_back(MakeReal(d));
    for (auto _ : state) {
        int32_t sum = 0;
        for (int i = 0; i + 1 < kCount; ++i) sum += CompareRValues(&values[i], &values[i + 1], false, kEpsilon);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kCount - 1));
}
BENCHMARK(BM_CompareNumberNumber);

// The number row computed inline on plain doubles: the floor for the table dispatch.
void BM_DoubleCompareBaseline(benchmark::State& state)
{
    std::vector<double> n = Numbers();
    for (auto _ : state) {
        int32_t sum = 0;
        for (int i = 0; i + 1 < kCount; ++i) {
            double d = n[i] - n[i + 1];
            sum += std::fabs(d) <= kEpsilon ? 0 : (d < 0 ? -1 : 1);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kCount - 1));
}
BENCHMARK(BM_DoubleCompareBaseline);

void BM_CompareInt32Number(benchmark::State& state)
{
    std::vector<double> n = Numbers();
    std::vector<RValue> ints;
    std::vector<RValue> reals;
    for (double d : n) {
        ints.push_back(MakeInt32(static_cast<int32_t>(d)));
        reals.push_back(MakeReal(d));
    }
    for (auto _ : state) {
        int32_t sum = 0;
        for (int i = 0; i + 1 < kCount; ++i) sum += CompareRValues(&ints[i], &reals[i + 1], false, kEpsilon);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kCount - 1));
}
BENCHMARK(BM_CompareInt32Number);

void BM_CompareStringString(benchmark::State& state)
{
    MemoryManager::Init();
    std::vector<std::string> texts = Texts();
    std::vector<RValue> values(kCount, MakeUndefined());
    for (int i = 0; i < kCount; ++i) SetStringValue(&values[i], texts[i].c_str());
    for (auto _ : state) {
        int32_t sum = 0;
        for (int i = 0; i + 1 < kCount; ++i) sum += CompareRValues(&values[i], &values[i + 1], false, kEpsilon);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kCount - 1));
    for (RValue& v : values) FreeValue(&v);
}
BENCHMARK(BM_CompareStringString);

void BM_StrcmpBaseline(benchmark::State& state)
{
    std::vector<std::string> texts = Texts();
    std::vector<const char*> pointers;
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    for (auto _ : state) {
        int32_t sum = 0;
        for (int i = 0; i + 1 < kCount; ++i) {
            int c = strcmp(pointers[i], pointers[i + 1]);
            sum += c == 0 ? 0 : (c < 0 ? -1 : 1);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kCount - 1));
}
BENCHMARK(BM_StrcmpBaseline);

} // namespace
