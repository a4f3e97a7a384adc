// The frame's instance pass counter and its pending lists: instances whose object changed,
// instances waiting to be reactivated and instances waiting to be re-sorted by depth.
#ifndef RUNNER_RUN_PENDINGLISTS_H
#define RUNNER_RUN_PENDINGLISTS_H

#include <cstdint>

class CInstance;

// Incremented by each instance pass before it walks; new instances take it as their stamp.
extern int64_t InstancePassCounter;

struct PendingInstanceList {
    CInstance** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;

    bool Contains(const CInstance* instance) const;
    // Appends unless present; the capacity doubles when full (from 32).
    void AppendOnce(CInstance* instance);
    void Remove(CInstance* instance);
    void Clear() { count = 0; }
};

extern PendingInstanceList g_ObjectChangeList;
extern PendingInstanceList g_ActivationList;
extern PendingInstanceList g_DepthChangeList;

// Takes a dying instance off all three lists.
void RemoveInstanceFromPendingLists(CInstance* instance);

#endif
