// Timelines: moment search, insertion and removal, and the timeline table.
#include "Files/TimeLine/TimeLine_Main.h"

#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Runtime.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsScriptEntry(uintptr_t word) { return (word & 1) != 0; }

uintptr_t ScriptEntry(int32_t scriptId)
{
    // id × 2 + 1 in 32-bit arithmetic, widened with its sign.
    const int32_t tagged = static_cast<int32_t>(static_cast<uint32_t>(scriptId) * 2u + 1u);
    return static_cast<uintptr_t>(static_cast<intptr_t>(tagged));
}

void ReleaseAction(uintptr_t word)
{
    if (word != 0 && !IsScriptEntry(word)) delete reinterpret_cast<ObjectEvent*>(word);
}

} // namespace

// ---------------------------------------------------------------------------
// CTimeLine

CTimeLine::~CTimeLine() { Clear(); }

// Both arrays to count entries; the storage never shrinks while the count stays above 0.
void CTimeLine::Resize(int32_t count)
{
    if (count == m_count) return;
    if (count == 0) {
        MEM_FREE(m_actions);
        MEM_FREE(m_times);
        m_actions = nullptr;
        m_times = nullptr;
    } else {
        MemoryManager::ResizeInPlace(&m_actions, sizeof(uintptr_t) * static_cast<size_t>(count), __FILE__, __LINE__);
        MemoryManager::ResizeInPlace(&m_times, sizeof(int32_t) * static_cast<size_t>(count), __FILE__, __LINE__);
    }
    m_count = count;
}

uintptr_t CTimeLine::GetEvent(int32_t moment) const
{
    return moment >= 0 && moment < m_count ? m_actions[moment] : 0;
}

int32_t CTimeLine::GetTime(int32_t moment) const
{
    return moment >= 0 && moment < m_count ? m_times[moment] : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_times[i] == time) return i;
    }
    return -1;
}

// Linear scans in double precision; a position that is not a number matches no moment.
int32_t CTimeLine::FirstMomentAtOrAfter(double position) const
{
    if (m_count == 0) return 0;
    if (position > static_cast<double>(m_times[m_count - 1])) return m_count;
    for (int32_t i = 0; i < m_count; ++i) {
        if (static_cast<double>(m_times[i]) >= position) return i;
    }
    return m_count;
}

int32_t CTimeLine::LastMomentAtOrBefore(double position) const
{
    if (m_count == 0 || static_cast<double>(m_times[0]) > position) return -1;
    for (int32_t i = m_count - 1; i >= 0; --i) {
        if (static_cast<double>(m_times[i]) <= position) return i;
    }
    return -1;
}

void CTimeLine::AddMomentCode(int32_t time, int32_t scriptId)
{
    int32_t place = 0;
    for (int32_t i = m_count - 1; i >= 0; --i) {
        if (m_times[i] <= time) {
            if (m_times[i] == time) return;
            place = i + 1;
            break;
        }
    }
    const int32_t old = m_count;
    Resize(old + 1);
    memmove(m_times + place + 1, m_times + place, sizeof(int32_t) * static_cast<size_t>(old - place));
    memmove(m_actions + place + 1, m_actions + place, sizeof(uintptr_t) * static_cast<size_t>(old - place));
    m_times[place] = time;
    m_actions[place] = ScriptEntry(scriptId);
}

// The event record a script entry replaces is released: nothing else refers to it.
void CTimeLine::FindMomentIndex(int32_t time, int32_t scriptId)
{
    const int32_t i = FindMoment(time);
    if (i < 0) return;
    ReleaseAction(m_actions[i]);
    m_actions[i] = ScriptEntry(scriptId);
}

void CTimeLine::DeleteMoment(int32_t time)
{
    int32_t i = 0;
    while (i < m_count && m_times[i] < time) ++i;
    if (i == m_count || m_times[i] != time) return;
    ReleaseAction(m_actions[i]);
    const int32_t after = m_count - i - 1;
    memmove(m_times + i, m_times + i + 1, sizeof(int32_t) * static_cast<size_t>(after));
    memmove(m_actions + i, m_actions + i + 1, sizeof(uintptr_t) * static_cast<size_t>(after));
    Resize(m_count - 1);
}

void CTimeLine::Clear()
{
    for (int32_t i = m_count - 1; i >= 0; --i) {
        ReleaseAction(m_actions[i]);
        m_actions[i] = 0;
    }
    Resize(0);
}

// ---------------------------------------------------------------------------
// The timeline table

namespace {

struct TimeLineTable {
    CTimeLine** timelines = nullptr;
    char** names = nullptr;
    int32_t count = 0;
};

TimeLineTable* s_table = nullptr;

void SetTableLength(TimeLineTable& t, int32_t count)
{
    if (count == 0) {
        MEM_FREE(t.timelines);
        MEM_FREE(t.names);
        t.timelines = nullptr;
        t.names = nullptr;
    } else {
        MemoryManager::ResizeInPlace(&t.timelines, sizeof(CTimeLine*) * static_cast<size_t>(count), __FILE__, __LINE__);
        MemoryManager::ResizeInPlace(&t.names, sizeof(char*) * static_cast<size_t>(count), __FILE__, __LINE__);
    }
    t.count = count;
}

// Names read from the data file lie in its image and are never released.
void ReleaseName(char* name)
{
    if (name && MemoryManager::IsAllocated(name)) MEM_FREE(name);
}

void DestroyTable()
{
    if (!s_table) return;
    for (int32_t i = 0; i < s_table->count; ++i) {
        delete s_table->timelines[i];
        ReleaseName(s_table->names[i]);
    }
    SetTableLength(*s_table, 0);
    delete s_table;
    s_table = nullptr;
}

bool HookExists(int32_t timeline) { return TimeLine_Exists(timeline); }

uintptr_t HookEvent(int32_t timeline, int32_t moment)
{
    CTimeLine* t = TimeLine_Get(timeline);
    return t ? t->GetEvent(moment) : 0;
}

int32_t HookTime(int32_t timeline, int32_t moment)
{
    CTimeLine* t = TimeLine_Get(timeline);
    return t ? t->GetTime(moment) : 0;
}

} // namespace

int32_t TimeLine_Count() { return s_table ? s_table->count : 0; }

int32_t TimeLine_CountLive()
{
    int32_t n = 0;
    for (int32_t i = 0; i < TimeLine_Count(); ++i) n += s_table->timelines[i] ? 1 : 0;
    return n;
}

bool TimeLine_Exists(int32_t index) { return index >= 0 && index < TimeLine_Count() && s_table->timelines[index]; }

CTimeLine* TimeLine_Get(int32_t index) { return TimeLine_Exists(index) ? s_table->timelines[index] : nullptr; }

const char* TimeLine_GetName(int32_t index) { return TimeLine_Exists(index) ? s_table->names[index] : "<undefined>"; }

int32_t TimeLine_Find(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        if (s_table->timelines[i] && s_table->names[i] && strcmp(s_table->names[i], name) == 0) return i;
    }
    return -1;
}

int32_t TimeLine_Add()
{
    if (!s_table) TimeLine_ClearAll();
    const int32_t index = s_table->count;
    char name[32];
    snprintf(name, sizeof name, "__newtimeline%d", index);
    SetTableLength(*s_table, index + 1);
    s_table->names[index] = DuplicateString(name);
    s_table->timelines[index] = new CTimeLine();
    return index;
}

bool TimeLine_Delete(int32_t index)
{
    if (!TimeLine_Exists(index)) return false;
    delete s_table->timelines[index];
    ReleaseName(s_table->names[index]);
    const int32_t after = s_table->count - index - 1;
    memmove(s_table->timelines + index, s_table->timelines + index + 1, sizeof(CTimeLine*) * static_cast<size_t>(after));
    memmove(s_table->names + index, s_table->names + index + 1, sizeof(char*) * static_cast<size_t>(after));
    SetTableLength(*s_table, s_table->count - 1);
    return true;
}

void TimeLine_ClearAll()
{
    DestroyTable();
    s_table = new TimeLineTable;
    g_TimelineHooks = TimelineHooks {&HookExists, &HookEvent, &HookTime};
}

void TimeLine_FreeAll() { DestroyTable(); }

void TimeLine_Free() { DestroyTable(); }
