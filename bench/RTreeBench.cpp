// Collision R-tree: rectangle queries against a linear scan of the same boxes, moving-box churn
// and building a tree from scratch, at 1,000 and 10,000 entries.
#include "Files/Object/Object_RTree.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Item {
    int id;
};

using Tree = RTree<Item*, int, float, 6, 2>;
using Rect = Tree::Rect;

constexpr int kQueryCount = 1024;

// Instance-sized boxes (8 to 48 pixels) over a room whose side grows with the square root of
// the count, so the boxes cover about the same share of the room at every size.
struct Scene {
    std::vector<Item> items;
    std::vector<Rect> boxes;
    std::vector<Rect> queries;
    int side = 0;

    explicit Scene(int count, uint32_t seed = 2024)
    {
        MemoryManager::Init();
        side = static_cast<int>(32.0 * std::sqrt(static_cast<double>(count)));
        std::mt19937 rng(seed);
        items.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            items[static_cast<size_t>(i)].id = i;
            boxes.push_back(RandomBox(rng));
        }
        for (int i = 0; i < kQueryCount; ++i) queries.push_back(RandomBox(rng));
    }

    Rect RandomBox(std::mt19937& rng) const
    {
        std::uniform_int_distribution<int> pos(0, side), size(8, 48);
        const int x = pos(rng), y = pos(rng);
        return Rect{x, y, x + size(rng), y + size(rng)};
    }

    void Fill(Tree& tree)
    {
        for (size_t i = 0; i < boxes.size(); ++i) tree.Insert(boxes[i], &items[i]);
    }
};

bool CountHit(Item*, void* context)
{
    ++*static_cast<int64_t*>(context);
    return true;
}

// One instance-sized query per iteration, through the function-pointer callback the collision
// pass uses.
void BM_RTreeQuery(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    Tree tree(1024);
    scene.Fill(tree);
    int64_t found = 0;
    size_t q = 0;
    for (auto _ : state) {
        int32_t hits = 0;
        tree.Search(tree.Root(), scene.queries[q], hits, &CountHit, &found);
        benchmark::DoNotOptimize(hits);
        if (++q == scene.queries.size()) q = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits/query"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RTreeQuery)->Arg(1000)->Arg(10000);

// The same queries over a flat array of the same boxes.
void BM_LinearScanQuery(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    int64_t found = 0;
    size_t q = 0;
    for (auto _ : state) {
        const Rect& query = scene.queries[q];
        for (size_t i = 0; i < scene.boxes.size(); ++i) {
            if (Tree::Overlaps(query, scene.boxes[i])) CountHit(&scene.items[i], &found);
        }
        benchmark::DoNotOptimize(found);
        if (++q == scene.queries.size()) q = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits/query"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LinearScanQuery)->Arg(1000)->Arg(10000);

// A box moves: its entry is removed with the old rectangle and inserted with the new one.
// One iteration is one move.
void BM_RTreeMoveChurn(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    Tree tree(1024);
    scene.Fill(tree);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> step(-16, 16);
    const size_t count = scene.boxes.size();
    size_t i = 0;
    for (auto _ : state) {
        Rect& box = scene.boxes[i];
        const int dx = step(rng), dy = step(rng);
        tree.Remove(box, &scene.items[i]);
        box = Rect{box.minX + dx, box.minY + dy, box.maxX + dx, box.maxY + dy};
        tree.Insert(box, &scene.items[i]);
        if (++i == count) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RTreeMoveChurn)->Arg(1000)->Arg(10000);

// Entries leave and come back elsewhere: removal through the whole-tree fallback after the box
// jumped, then insertion at the new place. One iteration is one removal and one insertion.
void BM_RTreeStaleRemoveChurn(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    Tree tree(1024);
    scene.Fill(tree);
    std::mt19937 rng(11);
    const size_t count = scene.boxes.size();
    size_t i = 0;
    for (auto _ : state) {
        const Rect jumped = scene.RandomBox(rng);
        if (tree.Remove(jumped, &scene.items[i])) tree.Remove(tree.RootCover(), &scene.items[i]);
        scene.boxes[i] = jumped;
        tree.Insert(jumped, &scene.items[i]);
        if (++i == count) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RTreeStaleRemoveChurn)->Arg(1000)->Arg(10000);

// Building the whole tree, as a room start or a mass removal does. One iteration is one build.
void BM_RTreeBuild(benchmark::State& state)
{
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        Tree tree(1024);
        scene.Fill(tree);
        benchmark::DoNotOptimize(tree.Root());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RTreeBuild)->Arg(1000)->Arg(10000);

} // namespace
