// The frame's pass counter and pending instance lists.
#include "Files/Run/Run_PendingLists.h"

#include "Platform/MemoryManager.h"

int64_t InstancePassCounter = 0;
PendingInstanceList g_ObjectChangeList;
PendingInstanceList g_ActivationList;
PendingInstanceList g_DepthChangeList;

bool PendingInstanceList::Contains(const CInstance* instance) const
{
    for (int32_t i = 0; i < count; ++i)
        if (items[i] == instance) return true;
    return false;
}

void PendingInstanceList::AppendOnce(CInstance* instance)
{
    if (Contains(instance)) return;
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 32;
        MemoryManager::ResizeInPlace(&items, sizeof(CInstance*) * capacity, __FILE__, __LINE__);
    }
    items[count++] = instance;
}

void PendingInstanceList::Remove(CInstance* instance)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (items[i] != instance) items[kept++] = items[i];
    count = kept;
}

void RemoveInstanceFromPendingLists(CInstance* instance)
{
    g_ObjectChangeList.Remove(instance);
    g_ActivationList.Remove(instance);
    g_DepthChangeList.Remove(instance);
}
