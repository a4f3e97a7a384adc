// Memory manager: small-block allocation against the system allocator.
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

void BM_BucketAllocFree(benchmark::State& state)
{
    MemoryManager::Init();
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(256);
    for (auto _ : state) {
        for (void*& b : blocks) b = MemoryManager::Alloc(size, __FILE__, __LINE__, false);
        for (void* b : blocks) MemoryManager::Free(b);
    }
    state.SetItemsProcessed(state.iterations() * blocks.size());
}
BENCHMARK(BM_BucketAllocFree)->Arg(16)->Arg(64)->Arg(512);

void BM_MallocFreeBaseline(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<void*> blocks(256);
    for (auto _ : state) {
        for (void*& b : blocks) {
            b = malloc(size);
            benchmark::DoNotOptimize(b);
        }
        for (void* b : blocks) free(b);
    }
    state.SetItemsProcessed(state.iterations() * blocks.size());
}
BENCHMARK(BM_MallocFreeBaseline)->Arg(16)->Arg(64)->Arg(512);

} // namespace
