// The room table: templates and names by index, run-time rooms, the room order and counters.
#include "Files/Room/Room_Table.h"

#include "Files/Room/Room_Views.h"
#include "Files/Code/Code_Runtime.h"

#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Header.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

int32_t LastTileId = 10000000;

namespace {

std::vector<CRoom*> s_templates;
std::vector<char*> s_names;
std::vector<CRoom*> s_runTime;
std::vector<int32_t> s_order;

// Every name in the table is the table's own copy.
void FreeName(char* name) { MEM_FREE(name); }

void FreeRooms(std::vector<CRoom*>& rooms)
{
    for (CRoom* r : rooms) delete r;
    rooms.clear();
}

void FreeNames()
{
    for (char* n : s_names) FreeName(n);
    s_names.clear();
}

} // namespace

void Room_Init()
{
    g_PortScaleX = g_PortScaleY = 1;
    ResetGuiSettings();
    CurrentRoom = nullptr;
    FreeRooms(s_runTime);
    FreeRooms(s_templates);
    FreeNames();
    s_order.clear();
}

// The count sits where the header version puts it, the room indices right after it.
bool Room_ReadOrder(const uint8_t* header, uint32_t length)
{
    s_order.clear();
    if (!header || length < 2) return false;
    const uint32_t at = HeaderRoomOrderOffset(header[1]);
    if (static_cast<uint64_t>(at) + 4 > length) return false;
    const int32_t count = ReadI32(header + at);
    if (count < 0 || static_cast<uint64_t>(count) > (length - at - 4) / 4) return false;
    s_order.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) s_order[static_cast<size_t>(i)] = ReadI32(header + at + 4 + 4 * static_cast<size_t>(i));
    return true;
}

void Room_SetOrder(const int32_t* rooms, int32_t count)
{
    s_order.assign(rooms, rooms + (count > 0 ? count : 0));
}

void Room_SetLastInstanceId(int32_t id) { LastInstanceId = id; }
void Room_SetLastTileId(int32_t id) { LastTileId = id; }
bool Room_Prepare() { return true; }

int32_t Room_Count() { return static_cast<int32_t>(s_templates.size()); }

bool Room_Exists(int32_t index) { return index >= 0 && index < Room_Count() && s_templates[static_cast<size_t>(index)]; }

CRoom* Room_Get(int32_t index) { return index >= 0 && index < Room_Count() ? s_templates[static_cast<size_t>(index)] : nullptr; }

const char* Room_GetName(int32_t index)
{
    if (!Room_Exists(index) || static_cast<size_t>(index) >= s_names.size() || !s_names[static_cast<size_t>(index)])
        return "<undefined>";
    return s_names[static_cast<size_t>(index)];
}

int32_t Room_Find(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < Room_Count(); ++i)
        if (Room_Exists(i) && static_cast<size_t>(i) < s_names.size() && s_names[static_cast<size_t>(i)] &&
            strcmp(s_names[static_cast<size_t>(i)], name) == 0)
            return i;
    return -1;
}

int32_t Room_CountExisting()
{
    int32_t n = 0;
    for (CRoom* r : s_templates) n += r != nullptr;
    return n;
}

int32_t Room_First() { return s_order.empty() ? -1 : s_order.front(); }
int32_t Room_Last() { return s_order.empty() ? -1 : s_order.back(); }

// Searched from the second entry forwards; a room not found there answers the entry before
// the last, which is why callers rule out the first room themselves.
int32_t Room_Previous(int32_t room)
{
    const int32_t count = static_cast<int32_t>(s_order.size());
    if (count < 2) return -1;
    for (int32_t i = 1; i < count; ++i)
        if (s_order[static_cast<size_t>(i)] == room) return s_order[static_cast<size_t>(i - 1)];
    return s_order[static_cast<size_t>(count - 2)];
}

// Searched from the entry before the last backwards; not found answers entry 1.
int32_t Room_Next(int32_t room)
{
    const int32_t count = static_cast<int32_t>(s_order.size());
    if (count < 2) return -1;
    for (int32_t i = count - 2; i >= 0; --i)
        if (s_order[static_cast<size_t>(i)] == room) return s_order[static_cast<size_t>(i + 1)];
    return s_order[1];
}

int32_t Room_Add()
{
    const int32_t i = static_cast<int32_t>(s_names.size());
    char name[128];
    snprintf(name, sizeof name, "__newroom%d", i);
    s_names.push_back(DuplicateString(name));
    CRoom* room = new CRoom;
    room->CreateEmptyRoomData();
    if (s_templates.size() < s_names.size()) s_templates.resize(s_names.size(), nullptr);
    s_templates[static_cast<size_t>(i)] = room;
    return i;
}

int32_t Room_Duplicate(int32_t source)
{
    if (!Room_Exists(source)) return -1;
    const int32_t n = Room_Count();
    char name[128];
    snprintf(name, sizeof name, "__newroom%d", n);
    CRoom* room = new CRoom;
    room->m_ownsRoomData = true;
    Room_SetTemplate(n, room, DuplicateString(name));
    room->CopyFrom(Room_Get(source), false, false);
    return n;
}

// The new template owns private copies of the source's placement records, so it outlives any
// later replacement of the source; and, being a template, it holds no live instances: they
// are made from its records when the room is entered.
bool Room_Assign(int32_t destination, int32_t source)
{
    if (!Room_Exists(destination) || !Room_Exists(source)) return false;
    CRoom* room = new CRoom;
    room->m_ownsRoomData = true;
    room->CopyFrom(Room_Get(source), false, false);
    if (CRoom* old = s_templates[static_cast<size_t>(destination)]; old) delete old;
    s_templates[static_cast<size_t>(destination)] = room;
    return true;
}

void Room_SetTableLength(int32_t n)
{
    const size_t length = n > 0 ? static_cast<size_t>(n) : 0;
    for (size_t i = length; i < s_templates.size(); ++i) delete s_templates[i];
    for (size_t i = length; i < s_names.size(); ++i) FreeName(s_names[i]);
    s_templates.resize(length, nullptr);
    s_names.resize(length, nullptr);
}

void Room_SetTemplate(int32_t i, CRoom* room, char* name)
{
    if (i < 0) return;
    const size_t at = static_cast<size_t>(i);
    if (at >= s_templates.size()) s_templates.resize(at + 1, nullptr);
    if (at >= s_names.size()) s_names.resize(at + 1, nullptr);
    if (s_templates[at] != room) delete s_templates[at];
    if (s_names[at] != name) FreeName(s_names[at]);
    s_templates[at] = room;
    s_names[at] = name;
}

CRoom* Room_GetRunTime(int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < s_runTime.size() ? s_runTime[static_cast<size_t>(index)] : nullptr;
}

void Room_FreeAll()
{
    CurrentRoom = nullptr;
    FreeRooms(s_runTime);
    FreeRooms(s_templates);
    s_order.clear();
    FreeNames();
}

void Room_Shutdown() { Room_FreeAll(); }

// Stores the run-time copy of a room index (null empties the slot without freeing), growing
// the table as needed.
void Room_SetRunTime(int32_t index, CRoom* room)
{
    if (index < 0) return;
    if (static_cast<size_t>(index) >= s_runTime.size()) s_runTime.resize(static_cast<size_t>(index) + 1, nullptr);
    s_runTime[static_cast<size_t>(index)] = room;
}

void Room_ResetRunTime(int32_t count)
{
    FreeRooms(s_runTime);
    s_runTime.assign(count > 0 ? static_cast<size_t>(count) : 0, nullptr);
}
