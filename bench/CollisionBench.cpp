// The collision pass over moving instances (half with collision events) beside an all-pairs
// box test of the same instances.
#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_GC.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

int64_t s_events = 0;
RValue* CountHit(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**)
{
    ++s_events;
    return result;
}
CompiledScriptEntry s_table[] = {{"ksl_Object_bench_Collision", &CountHit, nullptr}};
std::vector<CInstance*> s_room;

// n instances of 8x8 boxes spread over an area that keeps a few overlaps per instance.
// Hunting: half are of an object with a collision event against the other half's object, so
// every instance takes part. Selfish: half are of an object with a collision event against
// its own object, the other half take part in nothing and stay out of the tree.
enum class Mix { Hunting, Selfish };

struct Field {
    std::vector<CInstance*> instances;
    std::mt19937 rng {11};
    float side;

    explicit Field(int n, Mix mix = Mix::Hunting)
    {
        MemoryManager::Init();
        g_GC.multithreaded = g_GC.requestedMultithreaded = false;
        if (!g_GlobalObject) GC_CreateRoots(16);
        static CompiledCodeLink link {};
        link.compiledFunctionCount = 1;
        link.compiledScripts = s_table;
        InstallCompiledCodeLink(&link);
        InitObjectTable();
        s_room.clear();
        g_RoomStateHooks.hasCurrentRoom = [] { return true; };
        g_RoomStateHooks.currentRoomPersistent = [] { return false; };
        g_RoomStateHooks.firstActiveInstance = []() -> CInstance* { return s_room.empty() ? nullptr : s_room[0]; };
        g_RoomStateHooks.nextActiveInstance = [](CInstance* i) -> CInstance* {
            return i->m_roomNext;
        };
        auto* sprite = new CSprite();
        sprite->m_width = sprite->m_height = 8;
        sprite->m_bbox = {0, 0, 7, 7};
        sprite->m_frameCount = 1;
        sprite->m_precise = false;
        int32_t spriteIndex = Sprite_Add(sprite);
        CObjectDef* hunter = Object_Get(AddInternalObject());
        CObjectDef* prey = Object_Get(AddInternalObject());
        auto* event = new ObjectEvent();
        event->m_owner = hunter->m_index;
        event->m_code = new CCode(0, 0);
        int32_t target = mix == Mix::Hunting ? prey->m_index : hunter->m_index;
        hunter->InsertEvent(MakeEventKey(EVENT_COLLISION, target), event);
        BuildEventObjectLists();
        side = static_cast<float>(std::sqrt(n) * 24.0);
        std::uniform_real_distribution<float> pos(0, side);
        for (int k = 0; k < n; ++k) {
            CObjectDef* o = (k & 1) ? hunter : prey;
            CInstance* i = CInstance::Create(100000 + k, o->m_index, true, pos(rng), pos(rng));
            i->SetSpriteIndex(spriteIndex);
            if (!s_room.empty()) s_room.back()->m_roomNext = i;
            s_room.push_back(i);
            GC_AddRoot(i);
            instances.push_back(i);
        }
        RebuildCollisionTree(true);
    }

    // Every instance moves a little, as a step's motion does.
    void Move()
    {
        std::uniform_real_distribution<float> step(-2, 2);
        for (CInstance* i : instances) {
            i->m_xprevious = i->m_x;
            i->m_yprevious = i->m_y;
            i->SetPosition(i->m_x + step(rng), i->m_y + step(rng));
        }
    }
};

void BM_CollisionPass(benchmark::State& state)
{
    Field field(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        field.Move();
        state.ResumeTiming();
        HandleCollision();
    }
    state.counters["events"] = benchmark::Counter(static_cast<double>(s_events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CollisionPass)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_CollisionPassHalfParticipating(benchmark::State& state)
{
    Field field(static_cast<int>(state.range(0)), Mix::Selfish);
    for (auto _ : state) {
        state.PauseTiming();
        field.Move();
        state.ResumeTiming();
        HandleCollision();
    }
}
BENCHMARK(BM_CollisionPassHalfParticipating)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// All pairs of the same instances, with the same box refresh: the pass the tree replaces.
void BM_AllPairsBaseline(benchmark::State& state)
{
    Field field(static_cast<int>(state.range(0)));
    int64_t overlaps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        field.Move();
        state.ResumeTiming();
        std::vector<CInstance*>& v = field.instances;
        for (CInstance* i : v) i->Compute_BoundingBox(false);
        for (size_t a = 0; a < v.size(); ++a) {
            const CInstance* p = v[a];
            for (size_t b = a + 1; b < v.size(); ++b) {
                const CInstance* q = v[b];
                if (p->m_bboxLeft <= q->m_bboxRight && q->m_bboxLeft <= p->m_bboxRight &&
                    p->m_bboxTop <= q->m_bboxBottom && q->m_bboxTop <= p->m_bboxBottom)
                    ++overlaps;
            }
        }
        benchmark::DoNotOptimize(overlaps);
    }
}
BENCHMARK(BM_AllPairsBaseline)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
