// Walks the collector's heap after a collection and checks its invariants.
#ifndef RUNNER_TESTS_HEAPCHECK_H
#define RUNNER_TESTS_HEAPCHECK_H

#include "Files/Code/Code_GC.h"

#include <gtest/gtest.h>

namespace testsupport {

// Every table entry knows its slot and lies in its generation's slot range, the live count
// matches the table, nothing stays gray between collections, and every remembered object
// is still in the table.
inline void CheckHeapInvariants()
{
    ASSERT_EQ(g_GC.inProgress, 0);
    int32_t live = 0;
    for (int32_t s = 0; s < g_ObjectTable.capacity; ++s) {
        QPObjectBase* o = g_ObjectTable.objects[s];
        if (!o) continue;
        ++live;
        ASSERT_EQ(o->m_tableSlot, s);
        ASSERT_GE(o->m_generation, 0);
        ASSERT_LE(o->m_generation, 4);
        const GCGeneration& gen = g_Generations[o->m_generation];
        ASSERT_GE(s, gen.lowSlot) << "generation " << o->m_generation;
        ASSERT_LE(s, gen.highSlot) << "generation " << o->m_generation;
        ASSERT_EQ(o->m_flags & OBJECT_FLAG_GRAY, 0);
    }
    ASSERT_EQ(live, g_ObjectTable.liveCount);
    for (const GCGeneration& gen : g_Generations) {
        if (!gen.remembered.IsInitialised()) continue;
        gen.remembered.ForEach([](QPObjectBase* key, QPObjectBase*) {
            ASSERT_GE(key->m_tableSlot, 0);
            ASSERT_EQ(g_ObjectTable.objects[key->m_tableSlot], key);
        });
    }
}

} // namespace testsupport

#endif
