// CHashMap against std::unordered_map: int-key finds and inserts, text-key finds, same keys.
#include "Platform/HashMap.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Variable-id-like keys: distinct, scattered, fixed seed.
std::vector<int32_t> MakeIntKeys(int n)
{
    std::mt19937 rng(1234);
    std::vector<int32_t> keys;
    std::unordered_map<int32_t, bool> seen;
    while (static_cast<int>(keys.size()) < n) {
        const int32_t k = static_cast<int32_t>(rng() & 0x7FFFFF);
        if (seen.emplace(k, true).second) keys.push_back(k);
    }
    return keys;
}

// Lookup order: a shuffled mix of present keys.
std::vector<int32_t> Shuffled(std::vector<int32_t> keys)
{
    std::mt19937 rng(99);
    std::shuffle(keys.begin(), keys.end(), rng);
    return keys;
}

void BM_IntFind_CHashMap(benchmark::State& state)
{
    const auto keys = MakeIntKeys(static_cast<int>(state.range(0)));
    const auto probes = Shuffled(keys);
    CIntHashMap<void*> map(8);
    for (int32_t k : keys) map.Insert(k, reinterpret_cast<void*>(static_cast<intptr_t>(k)));
    size_t i = 0;
    for (auto _ : state) {
        auto* slot = map.Find(probes[i]);
        benchmark::DoNotOptimize(slot);
        if (++i == probes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntFind_CHashMap)->Arg(64)->Arg(4096)->Arg(262144);

void BM_IntFind_StdUnorderedMap(benchmark::State& state)
{
    const auto keys = MakeIntKeys(static_cast<int>(state.range(0)));
    const auto probes = Shuffled(keys);
    std::unordered_map<int32_t, void*> map;
    for (int32_t k : keys) map[k] = reinterpret_cast<void*>(static_cast<intptr_t>(k));
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(probes[i]);
        benchmark::DoNotOptimize(it);
        if (++i == probes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntFind_StdUnorderedMap)->Arg(64)->Arg(4096)->Arg(262144);

// Fills a fresh map from its smallest size, growth included, then drops it.
void BM_IntInsert_CHashMap(benchmark::State& state)
{
    const auto keys = MakeIntKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CIntHashMap<void*> map(8);
        for (int32_t k : keys) map.Insert(k, nullptr);
        benchmark::DoNotOptimize(map.Count());
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_IntInsert_CHashMap)->Arg(64)->Arg(4096)->Arg(262144);

void BM_IntInsert_StdUnorderedMap(benchmark::State& state)
{
    const auto keys = MakeIntKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<int32_t, void*> map;
        for (int32_t k : keys) map[k] = nullptr;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_IntInsert_StdUnorderedMap)->Arg(64)->Arg(4096)->Arg(262144);

// Built-in-name-like texts of 6 to 20 bytes.
std::vector<std::string> MakeNames(int n)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("builtin_name_" + std::to_string(i * 7919 % 1000003));
    return names;
}

// Probes are separate copies of the texts, so lookups compare bytes, not pointers.
void BM_StrFind_CHashMap(benchmark::State& state)
{
    const auto names = MakeNames(static_cast<int>(state.range(0)));
    const auto probes = MakeNames(static_cast<int>(state.range(0)));
    CStrHashMap<int32_t> map(8);
    for (size_t i = 0; i < names.size(); ++i) map.Insert(names[i].c_str(), static_cast<int32_t>(i));
    size_t i = 0;
    for (auto _ : state) {
        auto* slot = map.Find(probes[i].c_str());
        benchmark::DoNotOptimize(slot);
        if (++i == probes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrFind_CHashMap)->Arg(64)->Arg(4096);

// Baseline keyed by string_view over the same texts: the lookup measures the text
// from a C string as CHashMap does, with no std::string made per probe.
void BM_StrFind_StdUnorderedMap(benchmark::State& state)
{
    const auto names = MakeNames(static_cast<int>(state.range(0)));
    const auto probes = MakeNames(static_cast<int>(state.range(0)));
    std::unordered_map<std::string_view, int32_t> map;
    for (size_t i = 0; i < names.size(); ++i) map[names[i]] = static_cast<int32_t>(i);
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(std::string_view(probes[i].c_str()));
        benchmark::DoNotOptimize(it);
        if (++i == probes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrFind_StdUnorderedMap)->Arg(64)->Arg(4096);

} // namespace
