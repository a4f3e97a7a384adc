// Timelines: the moment list of one timeline and the process-wide timeline table.
#ifndef RUNNER_TIMELINE_TIMELINE_MAIN_H
#define RUNNER_TIMELINE_TIMELINE_MAIN_H

#include <cstdint>

// A timeline's moments in ascending time, no time twice. A moment's action word is 0 (no
// action), the address of an ObjectEvent the timeline owns (even), or a script entry
// id × 2 + 1 (odd).
class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int32_t GetCount() const { return m_count; }
    // The action word / time of a moment; 0 outside 0..count-1.
    uintptr_t GetEvent(int32_t moment) const;
    int32_t GetTime(int32_t moment) const;
    // The moment whose time equals time; -1 when none.
    int32_t FindMoment(int32_t time) const;
    // The first moment whose time is at least position; the count when none (0 when empty).
    int32_t FirstMomentAtOrAfter(double position) const;
    // The last moment whose time is at most position; -1 when none.
    int32_t LastMomentAtOrBefore(double position) const;
    // Inserts a script moment at its place in time order; nothing when the time has a moment.
    void AddMomentCode(int32_t time, int32_t scriptId);
    // The moment at that time takes the script entry as its action.
    void FindMomentIndex(int32_t time, int32_t scriptId);
    // Removes the moment at that time; nothing when none.
    void DeleteMoment(int32_t time);
    // Removes every moment; event records are released, script entries dropped.
    void Clear();

private:
    void Resize(int32_t count);

    uintptr_t* m_actions = nullptr;
    int32_t* m_times = nullptr;
    int32_t m_count = 0;
};

// Number of slots (empty ones included) and of slots holding a timeline.
int32_t TimeLine_Count();
int32_t TimeLine_CountLive();
bool TimeLine_Exists(int32_t index);
// The slot's timeline; null out of range or for an empty slot.
CTimeLine* TimeLine_Get(int32_t index);
// The slot's name, "<undefined>" unless TimeLine_Exists.
const char* TimeLine_GetName(int32_t index);
// Lowest index of a live timeline of that name; -1 when none.
int32_t TimeLine_Find(const char* name);
// Appends an empty timeline named "__newtimeline%d" and answers its index.
int32_t TimeLine_Add();
// Removes a timeline; later ones move down one index. False when it does not exist.
bool TimeLine_Delete(int32_t index);
// Empties the table and installs the moment lookups of PerformTimelineMoment.
void TimeLine_ClearAll();
// Empties the table without starting a new one (shutdown).
void TimeLine_FreeAll();
void TimeLine_Free();

#endif
