// Collector: sweep, promotion and slot compaction, per-frame scheduling, full collections,
// the collector thread and the lists through which it gives memory back.
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_GC_Internal.h"
#include "Files/Code/Code_Value.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Files/Support/Linux/Support_FileM.h"
#include "Files/Support/Support_Stream.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <sched.h>

std::atomic<int32_t> g_GCBatchPublished {0};
std::atomic<int32_t> g_GCBatchDone {0};
thread_local bool t_OnCollectorThread = false;

namespace {

// ---- hand-over state; the thread owns it while published > done
QPObjectBase** s_queue = nullptr;
int32_t s_queueCount = 0;
int32_t s_queueCapacity = 0;
int32_t s_batchSize = 0;
std::atomic<int32_t>& s_published = g_GCBatchPublished;
std::atomic<int32_t>& s_done = g_GCBatchDone;
std::atomic<int32_t> s_threadTime {0};
std::atomic<double> s_threadFrameRate {30.0};
QPObjectBase* s_pendingHead[OBJECT_KIND_COUNT];
QPObjectBase* s_pendingTail[OBJECT_KIND_COUNT];
GCNodeList s_nodeList;
Thread* s_thread = nullptr;

// ---- scheduling tunables
constexpr float kGrowthLimit = 2.0f;
constexpr int32_t kMarkedFloor = 200;
constexpr int64_t kTimeFloor = 500;
constexpr float kDeathRatioLimit = 4.0f;
constexpr float kRelativeDeathRatioLimit = 0.5f;
constexpr float kDeathRatioDrift = 1.1f;
constexpr float kTimeRatioLimit = 2.0f;
constexpr double kSleepShrink = 0.7;
constexpr double kSleepSmoothing = 0.02;
constexpr int64_t kThreadPeriodCap = 40000;

RValue*& NextNode(RValue* node) { return *reinterpret_cast<RValue**>(node); }

void HandOver(QPObjectBase* o)
{
    o->ClearWeakRefs();
    GC_FreeTableSlot(o->m_tableSlot);
    o->m_tableSlot = -1;
    GC_QueueForThread(o);
}

// Dead object in a multithreaded sweep: its "dispose" runs first, the release comes later.
void SweepThreaded(QPObjectBase* o)
{
    if (o->m_flags & OBJECT_FLAG_DISPOSED) {
        HandOver(o);
        return;
    }
    RValue dispose = o->GetDisposeMethod();
    if (dispose.Kind() == VALUE_UNSET) {
        HandOver(o);
        return;
    }
    RValue result = MakeUndefined();
    JS_CallValue(&result, o, o, &dispose, 0, nullptr);
    FreeValue(&result);
    FreeValue(&dispose);
    o->m_flags |= OBJECT_FLAG_DISPOSED;
}

void SweepOne(QPObjectBase* o, int32_t slot, int32_t g)
{
    if (o->m_tableSlot != slot)
        g_ProcessConsole.Output("Entry in wrong slot - entry = %d, actual = %d\n", slot, o->m_tableSlot);
    for (int32_t i = 0; i <= g; ++i) g_Generations[i].Forget(o);
    if (o->m_objectKind == OBJECT_KIND_METHOD)
        o->Reclaim(false);
    else if (g_GC.multithreaded)
        SweepThreaded(o);
    else
        o->Reclaim(false);
}

// Scans the sweep range word by word; answers the number of objects found dead.
int32_t ScanSweepRange(int32_t g)
{
    int32_t low = g_GC.sweepLow, high = g_GC.sweepHigh;
    int32_t swept = 0;
    int32_t visited = 0;
    for (int32_t word = low >> 5; word << 5 < high; ++word) {
        int32_t first = std::max(word << 5, low);
        int32_t last = std::min((word << 5) + 32, high);
        uint32_t inRange = (last - first == 32) ? 0xFFFFFFFFu : (((1u << (last - first)) - 1u) << (first & 31));
        uint32_t bits = g_GCMark.bitmap[word] & inRange;
        if (bits == inRange) {
            visited += std::popcount(inRange);
        } else {
            for (int32_t s = first; s < last; ++s) {
                if (bits & (1u << (s & 31))) {
                    ++visited;
                    continue;
                }
                QPObjectBase* o = g_ObjectTable.objects[s];
                if (!o) continue;
                ++visited;
                if (o->m_generation > g) continue;
                SweepOne(o, s, g);
                ++swept;
            }
        }
        if (visited >= g_GCMark.liveAtStepStart) break;
    }
    return swept;
}

// Promotes generations 0 to g - 2 by one and packs the slots of generations 0 to g.
void PromoteAndCompact(int32_t g)
{
    for (int32_t i = g - 2; i >= 0; --i) {
        GCGeneration& from = g_Generations[i];
        if (!from.remembered.IsInitialised()) continue;
        from.remembered.ForEach([&](QPObjectBase* key, QPObjectBase*) { g_Generations[i + 1].Remember(key); });
        from.remembered.Clear();
    }
    int32_t low = 0x7FFFFFFF, high = -1;
    for (int32_t i = 0; i <= g; ++i) {
        low = std::min(low, g_Generations[i].lowSlot);
        high = std::max(high, g_Generations[i].highSlot);
        g_Generations[i].lowSlot = 0x7FFFFFFF;
        g_Generations[i].highSlot = -1;
    }
    if (high < 0) return;
    QPObjectBase** objects = g_ObjectTable.objects;
    int32_t next = low;
    for (int32_t s = low; s <= high; ++s) {
        QPObjectBase* o = objects[s];
        if (!o) continue;
        if (o->m_generation < g - 1) ++o->m_generation;
        if (next != s) {
            objects[next] = o;
            objects[s] = nullptr;
        }
        o->m_tableSlot = next;
        g_Generations[o->m_generation].IncludeSlot(next);
        ++next;
    }
    g_ObjectTable.freeSlotCount = 0;
    if (g_ObjectTable.lowestFree >= low && g_ObjectTable.lowestFree < next) g_ObjectTable.lowestFree = next;
}

void UpdateStatistics(int32_t g, int32_t counter, int32_t swept, int64_t stepTime)
{
    GCGeneration& G = g_Generations[g];
    if (G.lastCollection == -1) {
        G.baselineMarked = g_GC.markedCount;
        G.baselineSwept = swept;
    } else if (G.lastCollection + 1 < counter) {
        bool olderSince = false;
        for (int32_t i = g + 1; i < GC_GENERATION_COUNT; ++i)
            if (g_Generations[i].lastCollection > G.lastCollection) olderSince = true;
        if (olderSince) {
            G.baselineMarked = g_GC.markedCount;
            G.deathRatioBaseline =
                g_GC.markedCount ? static_cast<float>(swept) / static_cast<float>(g_GC.markedCount) : 4096.0f;
        }
    }
    G.lastCollection = counter;
    G.marked = g_GC.markedCount;
    G.swept = swept;
    G.collectionTime += stepTime;
}

// Chooses the generation of the next collection from the record of the one just made.
void ChooseNextGeneration(int32_t n)
{
    g_GC.lastGenerationCollected = n;
    GCGeneration& G = g_Generations[n];
    bool escalate = false;
    if (G.baselineMarked == 0 || (G.marked <= kMarkedFloor && G.collectionTime <= kTimeFloor)) {
        g_GC.nextGeneration = 0;
        return;
    }
    int32_t denominator = G.baselineMarked - G.baselineSwept;
    float growth = denominator > 0 ? static_cast<float>(G.marked - G.swept) / static_cast<float>(denominator) : 0.0f;
    if (growth > kGrowthLimit) {
        escalate = true;
    } else if (n <= 2 && G.marked > 0) {
        float R = G.deathRatioBaseline;
        if (R == 0.0f) {
            escalate = true;
        } else if (R > 0.0f) {
            float r = static_cast<float>(G.swept) / static_cast<float>(G.marked);
            if (r < kDeathRatioLimit && r / R < kRelativeDeathRatioLimit) escalate = true;
            G.deathRatioBaseline = R * kDeathRatioDrift;
        }
    }
    if (!escalate && (n == 1 || n == 2)) {
        int64_t younger = g_Generations[n - 1].collectionTime;
        if (younger > 0 && static_cast<float>(G.collectionTime) / static_cast<float>(younger) > kTimeRatioLimit)
            escalate = true;
    }
    if (!escalate) {
        g_GC.nextGeneration = 0;
    } else if (n >= 3) {
        g_GC.nextGeneration = 3;
        g_Generations[3].baselineMarked = g_Generations[3].marked;
    } else {
        g_GC.nextGeneration = n + 1;
    }
}

void ThreadMain(Thread* thread)
{
    t_OnCollectorThread = true;
    bool first = true;
    bool sleepComputed = false;
    double sleep = 0.0;
    int64_t previous = 0;
    while (!thread->stopRequested.load(std::memory_order_acquire)) {
        int64_t now = GetTimeMicroseconds();
        int64_t wake = now;
        if (!first) {
            double rate = s_threadFrameRate.load(std::memory_order_relaxed);
            int64_t fps = rate < 2.0 ? 1 : static_cast<int64_t>(rate);
            int64_t frame = 1000000 / std::max<int64_t>(1, fps);
            bool caughtUp = s_done.load(std::memory_order_acquire) >= s_published.load(std::memory_order_acquire);
            int64_t period = caughtUp ? frame : now - previous;
            period = std::min({period, frame, kThreadPeriodCap});
            wake = now + period;
        }
        int32_t published = s_published.load(std::memory_order_acquire);
        if (s_done.load(std::memory_order_relaxed) < published) {
            for (int32_t i = 0; i < s_batchSize; ++i) s_queue[i]->ReclaimOnThread(false, &s_nodeList);
            s_done.fetch_add(1, std::memory_order_release);
        }
        if (!first) {
            int64_t clock = GetTimeMicroseconds();
            s_threadTime.store(static_cast<int32_t>(clock - now), std::memory_order_relaxed);
            if (!sleepComputed) {
                sleep = 0.0;
                sleepComputed = true;
            } else {
                double left = static_cast<double>(wake - clock);
                if (sleep > left)
                    sleep = left * kSleepShrink;
                else
                    sleep += (left - sleep) * kSleepSmoothing;
                if (sleep < 0.0) sleep = 0.0;
            }
            SleepFor(static_cast<int64_t>(sleep), false);
        }
        previous = now;
        first = false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Node list (collector thread side)

void GCNodeList::PushNode(RValue* node)
{
    NextNode(node) = nullptr;
    if (nodeTail)
        NextNode(nodeTail) = node;
    else
        nodeHead = node;
    nodeTail = node;
}

void GCNodeList::PushDecref(RValue* node, bool recycle)
{
    if (decrefCount == decrefCapacity) {
        int32_t grown = decrefCapacity ? decrefCapacity * 2 : 16;
        MemoryManager::ResizeInPlace(&decref, sizeof(RValue*) * grown, __FILE__, __LINE__);
        MemoryManager::ResizeInPlace(&decrefRecycle, grown, __FILE__, __LINE__);
        decrefCapacity = grown;
    }
    decref[decrefCount] = node;
    decrefRecycle[decrefCount] = recycle ? 1 : 0;
    ++decrefCount;
}

void GCNodeList::PushArray(RefDynamicArrayOfRValue* array)
{
    GrowArray(arrays, arrayCapacity, arrayCount + 1);
    arrays[arrayCount++] = array;
}

void GCNodeList::PushWeakRef(CWeakRef* ref)
{
    GrowArray(weakRefs, weakRefCapacity, weakRefCount + 1);
    weakRefs[weakRefCount++] = ref;
}

void GC_PushPendingFree(QPObjectBase* object)
{
    int32_t kind = object->m_objectKind;
    object->m_poolLink = s_pendingHead[kind];
    object->m_enclosingScope = nullptr;
    if (!s_pendingHead[kind]) s_pendingTail[kind] = object;
    s_pendingHead[kind] = object;
}

// ---------------------------------------------------------------------------
// Hand-over protocol (main thread side)

void GC_QueueForThread(QPObjectBase* object)
{
    GrowArray(s_queue, s_queueCapacity, s_queueCount + 1);
    s_queue[s_queueCount++] = object;
}

void GC_PublishBatch()
{
    if (s_queueCount > 0) {
        s_batchSize = s_queueCount;
        s_published.fetch_add(1, std::memory_order_release);
    } else {
        s_threadTime.store(0, std::memory_order_relaxed);
    }
}

bool GC_IsThreadIdle() { return s_done.load(std::memory_order_acquire) >= s_published.load(std::memory_order_relaxed); }

void GC_WaitForThread()
{
    // Without a thread a published batch is released here, on the main thread.
    if (!s_thread && !GC_IsThreadIdle()) {
        for (int32_t i = 0; i < s_batchSize; ++i) s_queue[i]->ReclaimOnThread(false, &s_nodeList);
        s_done.fetch_add(1, std::memory_order_release);
    }
    while (!GC_IsThreadIdle()) sched_yield();
}

void GC_FlushFreeLists()
{
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        if (!s_pendingHead[kind]) continue;
        QPObjectBase*& main = ObjectFreeListHead(kind);
        s_pendingTail[kind]->m_poolLink = main;
        main = s_pendingHead[kind];
        s_pendingHead[kind] = s_pendingTail[kind] = nullptr;
    }
    for (int32_t i = s_nodeList.decrefCount - 1; i >= 0; --i) {
        RValue* v = s_nodeList.decref[i];
        if (v->kind == VALUE_STRING) {
            if (v->str) v->str->Release();
        } else if ((v->kind & KIND_MASK) == VALUE_ARRAY) {
            if (v->arr) v->arr->DecRef();
        } else {
            g_ProcessConsole.Output("Invalid rval found in decref list\n");
        }
        *v = MakeUnset();
        if (s_nodeList.decrefRecycle[i]) s_nodeList.PushNode(v);
    }
    for (int32_t i = s_nodeList.arrayCount - 1; i >= 0; --i) {
        if (s_nodeList.arrays[i])
            delete s_nodeList.arrays[i];
        else
            g_ProcessConsole.Output("NULL array found in free list\n");
    }
    for (int32_t i = s_nodeList.weakRefCount - 1; i >= 0; --i) {
        s_nodeList.weakRefs[i]->Detach();
        delete s_nodeList.weakRefs[i];
    }
    ValuePool_SpliceReturned(s_nodeList.nodeHead, s_nodeList.nodeTail);
    s_nodeList.nodeHead = s_nodeList.nodeTail = nullptr;
    s_nodeList.decrefCount = 0;
    s_nodeList.arrayCount = 0;
    s_nodeList.weakRefCount = 0;
    s_queueCount = 0;
}

int32_t GC_GetThreadTime() { return s_threadTime.load(std::memory_order_relaxed); }

void GC_SetThreadFrameRate(double rate) { s_threadFrameRate.store(rate, std::memory_order_relaxed); }

void GC_StartThread()
{
    if (s_thread) return;
    s_thread = new Thread;
    s_thread->stopLock = new Mutex("TermMutex");
    s_thread->Start(&ThreadMain, nullptr, "GC Thread");
}

void GC_StopThread()
{
    if (!s_thread) return;
    GC_WaitForThread();
    s_thread->RequestStop();
    s_thread->Join();
    delete s_thread->stopLock;
    delete s_thread;
    s_thread = nullptr;
}

// ---------------------------------------------------------------------------
// Sweep

void GC_Sweep(int32_t g, int32_t counter, bool finish, int64_t stepStart)
{
    if (g_GC.multithreaded) {
        if (!finish && !GC_IsThreadIdle()) return;
        GC_WaitForThread();
        GC_FlushFreeLists();
    }
    g_GC.multithreaded = g_GC.requestedMultithreaded;
    g_GC.collectedGeneration = 5;
    g_Generations[g].swept = 0;
    GC_BeginDeferredArrayDeletes();
    int32_t swept = ScanSweepRange(g);
    GC_EndDeferredArrayDeletes();
    GC_PublishBatch();
    if (g >= 2) PromoteAndCompact(g);
    UpdateStatistics(g, counter, swept, GetTimeMicroseconds() - stepStart);
    g_GC.inProgress = 0;
    g_GC.sweepLow = g_GC.sweepHigh = 0;
    g_GC.collectedThisStep = true;
}

// ---------------------------------------------------------------------------
// Scheduling

void GC_Collect(int32_t requested)
{
    g_GC.collectedThisStep = false;
    if (!g_GC.enabled) return;
    if (!g_GC.automatic && !g_GC.collectRequest) return;
    int32_t generation;
    bool finish;
    bool starting;
    if (requested < 0 && !g_GC.collectRequest) {
        generation = g_GC.nextGeneration;
        finish = false;
        starting = !g_GC.inProgress;
    } else {
        if (g_GC.inProgress) {
            GC_AbandonGrayList();
            g_GC.inProgress = 0;
            g_GC.collectedGeneration = 5;
            g_GC.sweepLow = g_GC.sweepHigh = 0;
        }
        if (requested >= 0) {
            generation = requested;
            g_GC.nextGeneration = requested;
        } else {
            generation = g_GC.nextGeneration;
        }
        g_GC.collectRequest = false;
        finish = true;
        starting = true;
    }
    if (starting) {
        for (int32_t i = 0; i < generation && i < GC_GENERATION_COUNT; ++i) {
            CPtrHashMap<QPObjectBase*>& set = g_Generations[i].remembered;
            if (set.IsInitialised() && set.Capacity() > 16 && set.Capacity() > 16 * set.Count()) set.Shrink(16);
        }
    }
    GC_CollectGeneration(generation, g_GC.collectionCounter, finish);
    if (g_GC.inProgress) return;
    ChooseNextGeneration(generation);
    ++g_GC.collectionCounter;
}

void GC_CollectAll()
{
    if (!g_GC.enabled || g_GC.headless) return;
    bool automatic = g_GC.automatic;
    g_GC.automatic = true;
    GC_Collect(4);
    if (g_GC.multithreaded) {
        GC_WaitForThread();
        GC_FlushFreeLists();
    }
    g_GC.automatic = automatic;
}

void GC_ResetGenerations()
{
    GC_WaitForThread();
    GC_FlushFreeLists();
    g_GC.nextGeneration = 0;
    g_GC.collectionCounter = 0;
    for (GCGeneration& gen : g_Generations) gen.Reset();
}

void GC_ReleaseRoots()
{
    GC_WaitForThread();
    GC_FlushFreeLists();
    if (g_GlobalObject) {
        for (int32_t i = 0; i <= g_GlobalObject->m_generation && i < GC_GENERATION_COUNT; ++i)
            g_Generations[i].Forget(g_GlobalObject);
    }
    g_GlobalObject = nullptr;
    g_RootContainer = nullptr;
    JS_ReleaseRoots();
}

// ---------------------------------------------------------------------------
// Roots

void GC_CreateRoots(int32_t globalSlotCount)
{
    int32_t saved = g_GC.allocationGeneration;
    g_GC.allocationGeneration = 4;
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) g_Generations[g].number = g;
    g_GlobalObject = GC_NewObject(globalSlotCount, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    g_GlobalObject->m_enclosingScope = nullptr;
    g_RootContainer = new GCObjectContainer();
    g_GlobalObject->AddObjectProperty("ObjectContainer", g_RootContainer, 0);
    if (g_GC.enabled) g_Generations[4].Remember(g_GlobalObject);
    g_GC.allocationGeneration = saved;
}

void GC_AddRoot(QPObjectBase* object)
{
    if (!g_RootContainer) return;
    g_RootContainer->AddRoot(object);
    GC_WriteBarrier(g_RootContainer, object);
}

void GC_RemoveRoot(QPObjectBase* object)
{
    if (!g_RootContainer) return;
    g_RootContainer->RemoveRoot(object);
}

GCStats GC_GetStats()
{
    GCStats stats {};
    const GCGeneration& last = g_Generations[g_GC.lastGenerationCollected];
    if (g_GC.collectedThisStep) {
        stats.objectsTouched = last.marked;
        stats.objectsCollected = last.swept;
        stats.traversalTime = last.collectionTime;
    }
    stats.collectionTime = GC_GetThreadTime();
    stats.gcFrame = g_GC.collectionCounter;
    stats.generationCollected = g_GC.lastGenerationCollected;
    for (int32_t s = 0; s < g_ObjectTable.capacity; ++s)
        if (QPObjectBase* o = g_ObjectTable.objects[s]) ++stats.objectsInGeneration[o->m_generation];
    return stats;
}
