// The collector: reachability, weak references, generations and the write barrier,
// incremental marking, promotion and compaction, dispose methods, scheduling, the thread.
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_GC_Internal.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Javascript/JS_Runtime.h"
#include "HeapCheck.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CollectorTest : public testsupport::RuntimeTest {
protected:
    void TearDown() override
    {
        g_GC.targetFrameTime = 100;
        g_GC.automatic = true;
        g_JSRuntimeEnabled = false;
        GC_StopThread();
        RuntimeTest::TearDown();
        testsupport::CheckHeapInvariants();
    }

    static QPObjectBase* NewStruct()
    {
        RValue v = MakeUndefined();
        CreateStruct(&v);
        return v.obj;
    }
    // Alive: still registered in its slot (pooled structs are recycled, so compare the slot).
    static bool Alive(QPObjectBase* o, int32_t slot) { return o->m_tableSlot == slot && g_ObjectTable.objects[slot] == o; }
    static void Link(QPObjectBase* from, const char* name, QPObjectBase* to) { from->AddObjectProperty(name, to, 0); }
};

TEST_F(CollectorTest, FreesAnUnreachableCycleAndKeepsWhatRootsReach)
{
    QPObjectBase* a = NewStruct();
    QPObjectBase* b = NewStruct();
    Link(a, "next", b);
    Link(b, "next", a);
    QPObjectBase* root = NewStruct();
    QPObjectBase* kept = NewStruct();
    QPObjectBase* deep = NewStruct();
    Link(root, "child", kept);
    Link(kept, "child", deep);
    GC_AddRoot(root);
    int32_t sa = a->m_tableSlot, sb = b->m_tableSlot, sr = root->m_tableSlot, sk = kept->m_tableSlot,
            sd = deep->m_tableSlot;

    Collect(0);
    EXPECT_FALSE(Alive(a, sa));
    EXPECT_FALSE(Alive(b, sb));
    EXPECT_TRUE(Alive(root, sr));
    EXPECT_TRUE(Alive(kept, sk));
    EXPECT_TRUE(Alive(deep, sd));
    testsupport::CheckHeapInvariants();

    GC_RemoveRoot(root);
    Collect(4);
    EXPECT_FALSE(root->m_tableSlot >= 0 && g_ObjectTable.objects[root->m_tableSlot] == root);
}

TEST_F(CollectorTest, ArraysInCyclesAreCollectedAndReachableArraysKept)
{
    QPObjectBase* holder = NewStruct();
    RValue array = MakeUndefined();
    RValue element = MakeObjectRaw(holder);
    ContextStack::Push(holder);
    AssignVariableSlot(&array, &element, nullptr, 0);
    holder->AddValueProperty("items", &array, 0);
    ContextStack::Pop();
    RefDynamicArrayOfRValue* arr = array.arr;
    int32_t arraySlot = arr->m_tableSlot;
    FreeValue(&array);

    QPObjectBase* root = NewStruct();
    RValue kept = MakeUndefined();
    RValue five = MakeReal(5);
    AssignVariableSlot(&kept, &five, nullptr, 3);
    root->AddValueProperty("list", &kept, 0);
    RefDynamicArrayOfRValue* keptArray = kept.arr;
    FreeValue(&kept);
    GC_AddRoot(root);

    Collect(0);
    EXPECT_EQ(g_ObjectTable.objects[arraySlot] == arr, false);
    EXPECT_EQ(g_ObjectTable.objects[keptArray->m_tableSlot], keptArray);
    EXPECT_EQ(keptArray->GetElement(3)->real, 5.0);
    GC_RemoveRoot(root);
}

TEST_F(CollectorTest, DeadHoldersReleaseArraysThatDieInTheSameSweep)
{
    // Arrays made before their holders lie earlier in the table and are swept first; the
    // holders' releases must still find them (the address sanitizer checks this).
    for (bool threaded : {false, true}) {
        g_GC.multithreaded = g_GC.requestedMultithreaded = threaded;
        RValue inner = MakeUndefined();
        RValue one = MakeReal(1);
        AssignVariableSlot(&inner, &one, nullptr, 0);
        RValue outer = MakeUndefined();
        AssignVariableSlot(&outer, &inner, nullptr, 0);
        QPObjectBase* holder = NewStruct();
        holder->AddValueProperty("list", &outer, 0);
        int32_t innerSlot = inner.arr->m_tableSlot, holderSlot = holder->m_tableSlot;
        RefDynamicArrayOfRValue* innerArray = inner.arr;
        FreeValue(&inner);
        FreeValue(&outer);
        Collect(0);
        EXPECT_NE(g_ObjectTable.objects[innerSlot], static_cast<QPObjectBase*>(innerArray));
        EXPECT_FALSE(Alive(holder, holderSlot));
    }
    g_GC.multithreaded = g_GC.requestedMultithreaded = false;
}

TEST_F(CollectorTest, WeakReferencesAreClearedWhenTheTargetDies)
{
    QPObjectBase* target = NewStruct();
    CWeakRef* ref = MakeWeakRef(target);
    GC_AddRoot(ref);
    Collect(0);
    EXPECT_EQ(ref->GetTarget(), nullptr);
    EXPECT_EQ(g_ObjectTable.objects[ref->m_tableSlot], ref);

    // A live target keeps its weak reference and the reference keeps its target.
    QPObjectBase* live = NewStruct();
    CWeakRef* second = MakeWeakRef(live);
    GC_AddRoot(live);
    Collect(0);
    EXPECT_EQ(second->GetTarget(), live);
    GC_RemoveRoot(live);
    GC_RemoveRoot(ref);
}

TEST_F(CollectorTest, WriteBarrierKeepsYoungObjectsReachableOnlyFromOlderOnes)
{
    // Referenced only from generation 4 (the global object): survives a generation-0 collection.
    QPObjectBase* young = NewStruct();
    int32_t youngSlot = young->m_tableSlot;
    Link(g_GlobalObject, "young", young);

    // Referenced only from a generation-3 object: survives a generation-1 collection, because
    // the generation-3 object is in generation 1's remembered set.
    g_GC.allocationGeneration = 3;
    QPObjectBase* old = NewStruct();
    g_GC.allocationGeneration = 0;
    QPObjectBase* youngOfOld = NewStruct();
    int32_t yoSlot = youngOfOld->m_tableSlot;
    Link(old, "young", youngOfOld);
    EXPECT_TRUE(g_Generations[1].remembered.Find(old) != nullptr);
    EXPECT_TRUE(g_Generations[0].remembered.Find(youngOfOld) != nullptr);

    Collect(0);
    EXPECT_TRUE(Alive(young, youngSlot));
    EXPECT_TRUE(Alive(youngOfOld, yoSlot));
    Collect(1);
    EXPECT_TRUE(Alive(young, young->m_tableSlot));
    EXPECT_TRUE(Alive(youngOfOld, youngOfOld->m_tableSlot));

    Link(g_GlobalObject, "young", nullptr);
}

TEST_F(CollectorTest, StoreIntoABlackContainerDuringMarkingGraysTheReferent)
{
    // Enough rooted objects that marking takes several steps of 32 entries.
    std::vector<QPObjectBase*> fillers;
    struct Unroot {
        std::vector<QPObjectBase*>& roots;
        ~Unroot()
        {
            for (QPObjectBase* f : roots) GC_RemoveRoot(f);
        }
    } unroot {fillers};
    for (int i = 0; i < 3000; ++i) {
        fillers.push_back(NewStruct());
        GC_AddRoot(fillers.back());
    }
    // Start the mandatory-work estimate afresh so that earlier tests' allocations do not
    // let the first step drain everything.
    g_GCMark.lastLiveCount = -1;
    g_GCMark.mandatory = 0.0f;
    QPObjectBase* container = fillers[1500];
    QPObjectBase* white = NewStruct();   // unreachable when the collection starts
    int32_t whiteSlot = white->m_tableSlot;

    g_GC.targetFrameTime = -1000000;   // every step stops at its first clock check
    g_GC.nextGeneration = 0;
    GC_Collect(-1);
    ASSERT_EQ(g_GC.inProgress, 1);
    while (g_GC.inProgress && container->m_markCycle != g_GC.currentCycle) GC_Collect(-1);
    ASSERT_EQ(g_GC.inProgress, 1) << "marking finished before the container was marked";

    // Made during marking: lies outside the sweep range.
    QPObjectBase* fresh = NewStruct();
    int32_t freshSlot = fresh->m_tableSlot;
    EXPECT_TRUE(freshSlot < g_GC.sweepLow || freshSlot >= g_GC.sweepHigh);

    Link(container, "late", white);
    while (g_GC.inProgress) GC_Collect(-1);
    EXPECT_TRUE(Alive(white, whiteSlot));
    EXPECT_TRUE(Alive(fresh, freshSlot));
}

TEST_F(CollectorTest, YoungCollectionsKeepSlotsAndGenerations)
{
    QPObjectBase* root = NewStruct();
    GC_AddRoot(root);
    int32_t slot = root->m_tableSlot;
    Collect(0);
    Collect(1);
    EXPECT_EQ(root->m_tableSlot, slot);
    EXPECT_EQ(root->m_generation, 0);
    GC_RemoveRoot(root);
}

TEST_F(CollectorTest, GenerationTwoCollectionPromotesAndCompacts)
{
    std::vector<QPObjectBase*> kept;
    for (int i = 0; i < 50; ++i) {
        QPObjectBase* o = NewStruct();
        if (i % 3 == 0) {
            GC_AddRoot(o);
            kept.push_back(o);
        }
    }
    g_GC.allocationGeneration = 1;
    QPObjectBase* gen1 = NewStruct();
    GC_AddRoot(gen1);
    g_GC.allocationGeneration = 0;

    int32_t low = 0x7FFFFFFF;
    for (int g = 0; g <= 2; ++g) low = std::min(low, g_Generations[g].lowSlot);
    Collect(2);
    testsupport::CheckHeapInvariants();
    for (QPObjectBase* o : kept) EXPECT_EQ(o->m_generation, 1);
    EXPECT_EQ(gen1->m_generation, 1);
    // Survivors of the union of the ranges occupy consecutive slots from its lowest slot.
    int32_t next = low;
    for (int32_t s = low; s < g_ObjectTable.capacity && g_ObjectTable.objects[s]; ++s) next = s + 1;
    for (QPObjectBase* o : kept) EXPECT_LT(o->m_tableSlot, next);
    for (size_t i = 1; i < kept.size(); ++i) EXPECT_LT(kept[i - 1]->m_tableSlot, kept[i]->m_tableSlot);
    for (QPObjectBase* o : kept) GC_RemoveRoot(o);
    GC_RemoveRoot(gen1);
}

int s_disposeCalls = 0;
QPObjectBase* s_disposeSelf = nullptr;
RValue* CountDispose(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    ++s_disposeCalls;
    s_disposeSelf = self;
    return result;
}

TEST_F(CollectorTest, DisposeRunsOnceBeforeTheStructIsReleased)
{
    s_disposeCalls = 0;
    QPObjectBase* o = NewStruct();
    RValue method = MakeUndefined();
    CreateMethod(&method, &CountDispose, nullptr);
    o->AddValueProperty("dispose", &method, 0);
    Collect(0);
    EXPECT_EQ(s_disposeCalls, 1);
    EXPECT_EQ(s_disposeSelf, o);
}

TEST_F(CollectorTest, ThreadedDisposeRunsInOneCollectionAndReleasesInTheNext)
{
    g_JSRuntimeEnabled = true;
    g_GC.multithreaded = g_GC.requestedMultithreaded = true;
    s_disposeCalls = 0;
    QPObjectBase* o = NewStruct();
    int32_t slot = o->m_tableSlot;
    RValue method = MakeUndefined();
    CreateMethod(&method, &CountDispose, nullptr);
    o->AddValueProperty("dispose", &method, 0);
    Collect(0);
    EXPECT_EQ(s_disposeCalls, 1);
    EXPECT_TRUE(Alive(o, slot));
    EXPECT_TRUE(o->m_flags & OBJECT_FLAG_DISPOSED);
    Collect(0);
    EXPECT_EQ(s_disposeCalls, 1);
    EXPECT_FALSE(Alive(o, slot));
    g_GC.multithreaded = g_GC.requestedMultithreaded = false;
}

TEST_F(CollectorTest, SchedulingRequestsAndAutomaticMode)
{
    // gc_collect: the next step is a complete collection of generation 3.
    g_GC.collectRequest = true;
    g_GC.nextGeneration = 3;
    g_GC.targetFrameTime = -1000000;
    GC_Collect(-1);
    EXPECT_EQ(g_GC.inProgress, 0);
    EXPECT_FALSE(g_GC.collectRequest);
    EXPECT_EQ(g_GC.lastGenerationCollected, 3);

    // Automatic collection off: the frame step does nothing, a full collection still runs.
    g_GC.automatic = false;
    QPObjectBase* o = NewStruct();
    int32_t slot = o->m_tableSlot;
    int32_t counter = g_GC.collectionCounter;
    GC_Collect(-1);
    EXPECT_EQ(g_GC.collectionCounter, counter);
    EXPECT_TRUE(Alive(o, slot));
    GC_CollectAll();
    EXPECT_FALSE(Alive(o, slot));
    EXPECT_FALSE(g_GC.automatic);
}

TEST_F(CollectorTest, RootSetShrinksBelowAQuarter)
{
    std::vector<QPObjectBase*> roots;
    for (int i = 0; i < 64; ++i) {
        roots.push_back(NewStruct());
        GC_AddRoot(roots.back());
    }
    int32_t grown = g_RootContainer->RootCapacity();
    for (QPObjectBase* o : roots) GC_RemoveRoot(o);
    EXPECT_LT(g_RootContainer->RootCapacity(), grown);
    EXPECT_FALSE(g_RootContainer->HasRoot(roots[0]));
}

TEST_F(CollectorTest, CollectorThreadReleasesHandedOverObjects)
{
    g_GC.multithreaded = g_GC.requestedMultithreaded = true;
    GC_SetThreadFrameRate(1000);
    GC_StartThread();
    RValue text = MakeUndefined();
    SetStringValue(&text, "shared text");
    RefString* record = text.str;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 200; ++i) {
            QPObjectBase* o = NewStruct();
            o->AddValueProperty("text", &text, 0);
            RValue list = MakeUndefined();
            AssignVariableSlot(&list, &text, nullptr, 2);
            o->AddValueProperty("list", &list, 0);
            FreeValue(&list);
        }
        Collect(0);
    }
    GC_WaitForThread();
    GC_FlushFreeLists();
    EXPECT_EQ(record->refCount, 1);   // every dead holder gave its reference back
    FreeValue(&text);
    g_GC.multithreaded = g_GC.requestedMultithreaded = false;
}

} // namespace
