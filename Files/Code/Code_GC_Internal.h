// State shared by the collector's marking and sweeping units.
#ifndef RUNNER_CODE_GC_INTERNAL_H
#define RUNNER_CODE_GC_INTERNAL_H

#include "Files/Code/Code_GC.h"
#include "Platform/MemoryManager.h"

// Grows a memory-manager array to hold at least needed items, doubling from 1.
template <class T>
void GrowArray(T*& items, int32_t& capacity, int32_t needed)
{
    if (needed <= capacity) return;
    int32_t grown = capacity ? capacity * 2 : 1;
    while (grown < needed) grown *= 2;
    MemoryManager::ResizeInPlace(&items, sizeof(T) * grown, __FILE__, __LINE__);
    capacity = grown;
}

struct GCGrayEntry {
    QPObjectBase* object;
    uint8_t isValue;
    uint8_t force;
};

struct GCMarkState {
    GCGrayEntry* gray = nullptr;
    int32_t grayCount = 0;
    int32_t grayCapacity = 0;
    int32_t drain = 0;
    uint32_t* bitmap = nullptr;
    int32_t bitmapWords = 0;
    int32_t lastLiveCount = -1;
    float mandatory = 0.0f;
    int32_t liveAtStepStart = 0;
};
extern GCMarkState g_GCMark;

void GC_AbandonGrayList();
// The sweep, promotion and statistics that end a collection whose marking is complete.
void GC_Sweep(int32_t generation, int32_t counter, bool finish, int64_t stepStart);

#endif
