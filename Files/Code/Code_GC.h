// The generational, incremental collector: object table, generations, write barrier, marking,
// sweep, promotion, per-frame scheduling and the collector thread.
//
// Invariants:
// - An object is marked in the current collection when its mark cycle equals the current
//   cycle; marked objects never point to unmarked ones once the gray list is drained,
//   because every store of a reference into a marked container grays the referent
//   (incremental part of the write barrier).
// - The remembered set of generation g holds every object of generation g that an older
//   object references, and every older object that references an object younger than g,
//   so collecting generations 0..g from that set alone finds everything older
//   generations keep alive.
// - Objects made during a collection never get a table slot inside its sweep range.
// - The hand-over lists belong to the collector thread only while a batch is outstanding
//   (published > done); the main thread touches them only after done has caught up.
#ifndef RUNNER_CODE_GC_H
#define RUNNER_CODE_GC_H

#include "Files/Code/Code_Object.h"

#include <atomic>
#include <cstdint>

constexpr int GC_GENERATION_COUNT = 5;

// ---- collector state (main thread)
struct GCState {
    bool enabled = true;
    bool automatic = true;
    bool multithreaded = true;
    bool requestedMultithreaded = true;
    bool headless = false;   // -headless: no automatic collection, GC_CollectAll does nothing
    uint32_t currentCycle = 1;
    int32_t collectedGeneration = 5;
    bool force = true;
    int32_t inProgress = 0;
    int32_t generationBeingCollected = 0;
    int32_t sweepLow = 0;
    int32_t sweepHigh = 0;
    int32_t markedCount = 0;
    int32_t allocationGeneration = 0;
    int32_t nextGeneration = 0;
    int32_t lastGenerationCollected = 0;
    int32_t collectionCounter = 0;
    bool collectRequest = false;
    bool collectedThisStep = false;
    int64_t targetFrameTime = 100;   // gc_target_frame_time, microseconds
};
extern GCState g_GC;

// ---- the object table
struct GCObjectTable {
    QPObjectBase** objects = nullptr;
    int32_t capacity = 0;
    int32_t liveCount = 0;
    int32_t lowestFree = 0;
    int32_t* freeSlots = nullptr;
    int32_t freeSlotCount = 0;
    int32_t freeSlotCapacity = 0;
};
extern GCObjectTable g_ObjectTable;

// Stores an object in the table and answers its slot (never inside a running sweep range).
int32_t RegisterGCObject(GCObjectTable* table, QPObjectBase* object);
// Frees a slot: entry null, slot pushed on the free-slot stack, live count - 1.
void GC_FreeTableSlot(int32_t slot);

// ---- generations
struct GCGeneration {
    CPtrHashMap<QPObjectBase*> remembered;
    QPObjectBase** extraRoots = nullptr;
    int32_t extraRootCount = 0;
    int32_t extraRootCapacity = 0;
    int32_t number = 0;
    int32_t lowSlot = 0x7FFFFFFF;
    int32_t highSlot = -1;
    int32_t lastCollection = -1;
    int32_t baselineMarked = 0;
    int32_t baselineSwept = 0;
    int32_t marked = 0;
    int32_t swept = 0;
    float deathRatioBaseline = 4096.0f;
    int64_t collectionTime = 0;

    void IncludeSlot(int32_t slot)
    {
        if (slot < lowSlot) lowSlot = slot;
        if (slot > highSlot) highSlot = slot;
    }
    void Remember(QPObjectBase* object);
    void Forget(QPObjectBase* object);
    void AddExtraRoot(QPObjectBase* object, bool force);
    void ClearExtraRoots() { extraRootCount = 0; }
    void Reset();
};
extern GCGeneration g_Generations[GC_GENERATION_COUNT];

inline int32_t GetAllocationGeneration() { return g_GC.allocationGeneration; }
// Removes the object from the remembered sets of generations 0 up to its own.
void GC_Forget(QPObjectBase* object);

// ---- the context stack: objects currently being written into
struct ContextStackState {
    QPObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
extern ContextStackState g_ContextStack;

namespace ContextStack {
void Push(QPObjectBase* object);
// Like Push, does nothing while the collector is disabled, so pushes and pops stay paired.
inline void Pop(int n = 1)
{
    if (!g_GC.enabled) return;
    g_ContextStack.count = g_ContextStack.count > n ? g_ContextStack.count - n : 0;
}
inline QPObjectBase* Top()
{
    return g_ContextStack.count ? g_ContextStack.items[g_ContextStack.count - 1] : nullptr;
}
} // namespace ContextStack

// ---- write barrier
void GC_WriteBarrierSlow(QPObjectBase* container, QPObjectBase* referenced);
// Every store of an array or object reference into a collected object calls it.
inline void GC_WriteBarrier(QPObjectBase* container, QPObjectBase* referenced)
{
    if (!container || !referenced || !g_GC.enabled) return;
    if (g_GC.inProgress || container->m_generation > referenced->m_generation)
        GC_WriteBarrierSlow(container, referenced);
}

// ---- marking
void GC_MarkGray(QPObjectBase* object, bool force);
void GC_MarkValue(const RValue* value);
void RValue_MarkReferent(const RValue* value);
// Appends the object of an object or accessor value to a growable pointer list.
struct GCPointerList {
    QPObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
void RValue_CollectObjectRef(const RValue* value, GCPointerList* list);
void RValue_MarkObjectBitmap(const RValue* value, uint32_t* bitmap, int32_t bitCount);

// ---- the collector thread's release lists
struct GCNodeList {
    RValue* nodeHead = nullptr;
    RValue* nodeTail = nullptr;
    // Property values of kind string or array that the main thread releases.
    RValue** decref = nullptr;
    uint8_t* decrefRecycle = nullptr;
    int32_t decrefCount = 0;
    int32_t decrefCapacity = 0;
    // Arrays whose deletion is left to the main thread.
    RefDynamicArrayOfRValue** arrays = nullptr;
    int32_t arrayCount = 0;
    int32_t arrayCapacity = 0;

    // Weak references whose detaching and deletion wait for the main thread.
    CWeakRef** weakRefs = nullptr;
    int32_t weakRefCount = 0;
    int32_t weakRefCapacity = 0;

    void PushNode(RValue* node);
    void PushDecref(RValue* node, bool recycle);
    void PushArray(RefDynamicArrayOfRValue* array);
    void PushWeakRef(CWeakRef* ref);
};
// Pushes a released object on the collector thread's pending free list of its kind.
void GC_PushPendingFree(QPObjectBase* object);

// ---- collections
void GC_CollectGeneration(int32_t generation, int32_t counter, bool finish);
void GC_Collect(int32_t requested);
void GC_CollectAll();
void GC_ResetGenerations();
void GC_ReleaseRoots();
void GC_StartThread();
// Stops and joins the collector thread (process end and tests).
void GC_StopThread();
void GC_QueueForThread(QPObjectBase* object);
void GC_PublishBatch();
bool GC_IsThreadIdle();
void GC_WaitForThread();
void GC_FlushFreeLists();
// Microseconds the collector thread spent in its last pass (0 when a sweep handed nothing over).
int32_t GC_GetThreadTime();
// The frame rate the collector thread paces itself by (published by the main thread).
void GC_SetThreadFrameRate(double rate);

// Batch counters of the hand-over protocol (published by the main thread, done by the thread).
extern std::atomic<int32_t> g_GCBatchPublished;
extern std::atomic<int32_t> g_GCBatchDone;
extern thread_local bool t_OnCollectorThread;
// Two threads can change string reference counts at once only on the collector thread or
// while a batch is outstanding; string releases take the reference-count lock then.
inline bool GC_StringReleaseNeedsLock()
{
    return t_OnCollectorThread ||
           g_GCBatchDone.load(std::memory_order_acquire) < g_GCBatchPublished.load(std::memory_order_relaxed);
}

// ---- roots
class GCObjectContainer;
extern QPObjectBase* g_GlobalObject;
extern GCObjectContainer* g_RootContainer;
// Makes the global object and the root container as the data-file loader does: both in
// generation 4, the container stored as the global object's "ObjectContainer" property and
// the global object in generation 4's remembered set.
void GC_CreateRoots(int32_t globalSlotCount);
void GC_AddRoot(QPObjectBase* object);
void GC_RemoveRoot(QPObjectBase* object);
// Runner-held objects added as extra roots every step while a room is current.
using GCExtraRootProvider = void (*)(GCGeneration* generation);
void GC_SetExtraRootProvider(GCExtraRootProvider provider);

// gc_get_stats values
struct GCStats {
    int32_t objectsTouched;
    int32_t objectsCollected;
    int64_t traversalTime;
    int32_t collectionTime;
    int32_t gcFrame;
    int32_t generationCollected;
    int32_t objectsInGeneration[GC_GENERATION_COUNT];
};
GCStats GC_GetStats();

#endif
