// Collector: object table, generations and remembered sets, context stack, write barrier,
// gray list and the marking phase.
#include "Files/Code/Code_GC.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_GC_Internal.h"
#include "Files/Support/Linux/Support_FileM.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>

GCState g_GC;
GCObjectTable g_ObjectTable;
GCGeneration g_Generations[GC_GENERATION_COUNT];
ContextStackState g_ContextStack;
QPObjectBase* g_GlobalObject = nullptr;
GCObjectContainer* g_RootContainer = nullptr;

GCMarkState g_GCMark;

namespace {

GCExtraRootProvider s_extraRootProvider = nullptr;

bool InSweepRange(int32_t slot) { return slot >= g_GC.sweepLow && slot < g_GC.sweepHigh; }

} // namespace

// ---------------------------------------------------------------------------
// Object table

static void PushFreeSlot(GCObjectTable* t, int32_t slot)
{
    GrowArray(t->freeSlots, t->freeSlotCapacity, t->freeSlotCount + 1);
    t->freeSlots[t->freeSlotCount++] = slot;
}

int32_t RegisterGCObject(GCObjectTable* t, QPObjectBase* object)
{
    int32_t width = g_GC.inProgress ? g_GC.sweepHigh - g_GC.sweepLow : 0;
    int32_t low = g_GC.inProgress ? g_GC.sweepLow : 0;
    int32_t high = g_GC.inProgress ? g_GC.sweepHigh : 0;
    if (t->liveCount >= t->capacity - width) {
        int32_t old = t->capacity;
        int32_t grown = std::max((old + width) * 3 / 2, 1024);
        MemoryManager::ResizeInPlace(&t->objects, sizeof(QPObjectBase*) * grown, __FILE__, __LINE__);
        t->capacity = grown;
        for (int32_t s = grown - 1; s >= old; --s) PushFreeSlot(t, s);
    }
    int32_t slot = -1;
    while (t->freeSlotCount > 0) {
        int32_t s = t->freeSlots[--t->freeSlotCount];
        if (t->objects[s] || (width && s >= low && s < high)) continue;
        slot = s;
        break;
    }
    if (slot < 0) {
        int32_t end = width ? low : t->capacity;
        for (int32_t s = std::max(t->lowestFree, 0); s < end; ++s)
            if (!t->objects[s]) {
                slot = s;
                break;
            }
    }
    if (slot < 0) {
        int32_t start = width ? high : 0;
        for (int32_t i = 0; i < t->capacity && slot < 0; ++i) {
            int32_t s = (start + i) % t->capacity;
            if (width && s >= low && s < high) continue;
            if (!t->objects[s]) slot = s;
        }
    }
    t->objects[slot] = object;
    t->lowestFree = slot;
    ++t->liveCount;
    return slot;
}

void GC_FreeTableSlot(int32_t slot)
{
    GCObjectTable* t = &g_ObjectTable;
    t->objects[slot] = nullptr;
    PushFreeSlot(t, slot);
    if (slot < t->lowestFree) t->lowestFree = slot;
    --t->liveCount;
}

// ---------------------------------------------------------------------------
// Generations

void GCGeneration::Remember(QPObjectBase* object)
{
    if (!remembered.IsInitialised()) remembered.Init(16);
    remembered.Insert(object, object);
}

void GCGeneration::Forget(QPObjectBase* object)
{
    if (remembered.IsInitialised()) remembered.Delete(object);
}

void GCGeneration::AddExtraRoot(QPObjectBase* object, bool force)
{
    if (!object || (!force && object->m_generation != number)) return;
    GrowArray(extraRoots, extraRootCapacity, extraRootCount + 1);
    extraRoots[extraRootCount++] = object;
}

void GCGeneration::Reset()
{
    ClearExtraRoots();
    if (remembered.IsInitialised()) remembered.Clear();
    lowSlot = 0x7FFFFFFF;
    highSlot = -1;
    lastCollection = -1;
    baselineMarked = baselineSwept = 0;
    marked = swept = 0;
    deathRatioBaseline = 4096.0f;
}

void GC_Forget(QPObjectBase* object)
{
    for (int32_t g = 0; g <= object->m_generation && g < GC_GENERATION_COUNT; ++g) g_Generations[g].Forget(object);
}

void GC_SetExtraRootProvider(GCExtraRootProvider provider) { s_extraRootProvider = provider; }

// ---------------------------------------------------------------------------
// Context stack

void ContextStack::Push(QPObjectBase* object)
{
    if (!g_GC.enabled) return;
    GrowArray(g_ContextStack.items, g_ContextStack.capacity, g_ContextStack.count + 1);
    g_ContextStack.items[g_ContextStack.count++] = object;
}

// ---------------------------------------------------------------------------
// Write barrier

static bool IsMarkedNow(const QPObjectBase* o) { return o->m_markCycle == g_GC.currentCycle; }

// Whether a collection in progress must gray r, judged on r alone.
static bool NeedsGray(const QPObjectBase* r)
{
    return g_GC.inProgress && InSweepRange(r->m_tableSlot) && !IsMarkedNow(r) &&
           r->m_generation <= g_GC.generationBeingCollected;
}

void GC_WriteBarrierSlow(QPObjectBase* c, QPObjectBase* r)
{
    bool grayed = false;
    if (NeedsGray(r) && (IsMarkedNow(c) || !InSweepRange(c->m_tableSlot))) {
        GC_MarkGray(r, false);
        grayed = true;
    }
    if (c->m_generation > r->m_generation) {
        g_Generations[r->m_generation].Remember(r);
        if (!grayed && NeedsGray(r)) GC_MarkGray(r, false);
        for (int32_t g = r->m_generation + 1; g < c->m_generation; ++g) g_Generations[g].Remember(c);
    }
}

// ---------------------------------------------------------------------------
// Graying and marking

void GC_MarkGray(QPObjectBase* object, bool force)
{
    if (!object) return;
    if ((object->m_flags & OBJECT_FLAG_GRAY) || object->m_markCycle == g_GC.currentCycle) return;
    if (!force && object->m_generation > g_GC.collectedGeneration) return;
    object->m_flags |= OBJECT_FLAG_GRAY;
    GrowArray(g_GCMark.gray, g_GCMark.grayCapacity, g_GCMark.grayCount + 1);
    g_GCMark.gray[g_GCMark.grayCount++] = GCGrayEntry {object, 0, static_cast<uint8_t>(force)};
}

void GC_MarkValue(const RValue* value)
{
    uint32_t k = value->Kind();
    if ((k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR) && value->obj) GC_MarkGray(value->obj, false);
}

void RValue_MarkReferent(const RValue* value) { GC_MarkValue(value); }

void RValue_CollectObjectRef(const RValue* value, GCPointerList* list)
{
    uint32_t k = value->Kind();
    if ((k != VALUE_OBJECT && k != VALUE_ACCESSOR) || !value->obj) return;
    GrowArray(list->items, list->capacity, list->count + 1);
    list->items[list->count++] = value->obj;
}

void RValue_MarkObjectBitmap(const RValue* value, uint32_t* bitmap, int32_t bitCount)
{
    uint32_t k = value->Kind();
    if ((k == VALUE_OBJECT || k == VALUE_ACCESSOR) && value->obj) value->obj->MarkSelf(bitmap, bitCount);
}

void GC_AbandonGrayList()
{
    for (int32_t i = g_GCMark.drain; i < g_GCMark.grayCount; ++i)
        if (!g_GCMark.gray[i].isValue && g_GCMark.gray[i].object) g_GCMark.gray[i].object->m_flags &= ~OBJECT_FLAG_GRAY;
    g_GCMark.grayCount = 0;
    g_GCMark.drain = 0;
}

// Sizes the mark bitmap to the table; a new collection clears it all, a resumed one only
// the words that growth added.
static void ResizeBitmap(bool clearAll)
{
    int32_t words = (g_ObjectTable.capacity + 31) / 32;
    if (words > g_GCMark.bitmapWords) {
        MemoryManager::ResizeInPlace(&g_GCMark.bitmap, sizeof(uint32_t) * words, __FILE__, __LINE__);
        g_GCMark.bitmapWords = words;
    }
    if (clearAll && g_GCMark.bitmap) memset(g_GCMark.bitmap, 0, sizeof(uint32_t) * g_GCMark.bitmapWords);
}

// Mandatory gray entries of a step, raised by the objects made since the previous step.
static int32_t MandatoryWork()
{
    if (g_GCMark.lastLiveCount < 0) {
        g_GCMark.mandatory = 0.0f;
    } else {
        float made = static_cast<float>(std::max(0, g_ObjectTable.liveCount - g_GCMark.lastLiveCount));
        g_GCMark.mandatory = 0.02f * made * 3.0f + 0.98f * g_GCMark.mandatory;
    }
    g_GCMark.lastLiveCount = g_ObjectTable.liveCount;
    return static_cast<int32_t>(g_GCMark.mandatory);
}

void GC_CollectGeneration(int32_t g, int32_t counter, bool finish)
{
    if (g > 4 || g < 0) return;
    int64_t stepStart = GetTimeMicroseconds();
    int64_t deadline = stepStart + g_GC.targetFrameTime;
    g_GCMark.liveAtStepStart = g_ObjectTable.liveCount;
    GCGeneration& gen = g_Generations[g];
    if (!g_GC.inProgress) {
        ResizeBitmap(true);
        ++g_GC.currentCycle;
        g_GC.generationBeingCollected = g;
        gen.collectionTime = 0;
        int32_t low = 0x7FFFFFFF, high = -1;
        for (int32_t i = 0; i <= g; ++i) {
            low = std::min(low, g_Generations[i].lowSlot);
            high = std::max(high, g_Generations[i].highSlot);
        }
        if (high < 0) low = high = 0; else ++high;
        g_GC.sweepLow = low;
        g_GC.sweepHigh = high;
        GC_AbandonGrayList();
        g_GC.inProgress = 1;
        g_GC.markedCount = 0;
        g_GC.collectedGeneration = g;
        if (gen.remembered.IsInitialised())
            gen.remembered.ForEach([](QPObjectBase* key, QPObjectBase*) { GC_MarkGray(key, true); });
    } else {
        ResizeBitmap(false);
    }

    gen.ClearExtraRoots();
    if (s_extraRootProvider) s_extraRootProvider(&gen);
    for (int32_t i = 0; i < gen.extraRootCount; ++i) GC_MarkGray(gen.extraRoots[i], true);

    int32_t mandatory = MandatoryWork();
    int32_t drained = 0;
    int32_t bitCount = g_ObjectTable.capacity;
    while (g_GCMark.drain < g_GCMark.grayCount) {
        GCGrayEntry entry = g_GCMark.gray[g_GCMark.drain];
        if (entry.force) g_GC.force = true;
        if (entry.object) {
            entry.object->Mark(g_GCMark.bitmap, bitCount);
            entry.object->m_flags &= ~OBJECT_FLAG_GRAY;
        }
        ++g_GCMark.drain;
        if (!finish) {
            ++drained;
            if (drained >= mandatory && (drained & 31) == 0) {
                int64_t now = GetTimeMicroseconds();
                if (now > deadline) {
                    gen.collectionTime += now - stepStart;
                    return;
                }
            }
        }
    }
    g_GCMark.grayCount = 0;
    g_GCMark.drain = 0;
    GC_Sweep(g, counter, finish, stepStart);
}
