// The room table: template rooms with their names, run-time rooms, the room order and counters.
#ifndef RUNNER_ROOM_ROOM_TABLE_H
#define RUNNER_ROOM_ROOM_TABLE_H

#include <cstdint>

class CRoom;

// Highest legacy tile id handed out; set from the header.
extern int32_t LastTileId;

// Empties the template, name, run-time and order tables (freeing what they held).
void Room_Init();
// Copies the room order out of a general header payload of `length` bytes; false (order
// emptied) when the order does not fit the payload.
bool Room_ReadOrder(const uint8_t* header, uint32_t length);
void Room_SetOrder(const int32_t* rooms, int32_t count);
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
bool Room_Prepare();

// Length of the template table, empty slots included.
int32_t Room_Count();
bool Room_Exists(int32_t index);
// The template at the index (the slot may be empty); null out of range.
CRoom* Room_Get(int32_t index);
// The name of an existing room, else "<undefined>".
const char* Room_GetName(int32_t index);
// Lowest index of an existing room with exactly this name; -1 when none.
int32_t Room_Find(const char* name);
int32_t Room_CountExisting();
// First and last entry of the room order; -1 for an empty order.
int32_t Room_First();
int32_t Room_Last();
// Neighbours in the room order; -1 with fewer than two entries.
int32_t Room_Previous(int32_t room);
int32_t Room_Next(int32_t room);
// A new empty template named "__newroom<i>"; answers its index.
int32_t Room_Add();
// A new template copied from the source template (private placement records, copied layers,
// no live instances) named "__newroom<n>"; answers its index, -1 when the source is missing.
int32_t Room_Duplicate(int32_t source);
// Replaces the destination template by a copy of the source; false when either is missing.
bool Room_Assign(int32_t destination, int32_t source);

// Sets the template and name tables to n slots: slots past n are freed, new slots empty.
void Room_SetTableLength(int32_t n);
// Stores a room and a name (both owned from now on) at index i, freeing what was there.
void Room_SetTemplate(int32_t i, CRoom* room, char* name);

// The run-time copy of a room index; null when none yet.
CRoom* Room_GetRunTime(int32_t index);
// Stores a run-time room at an index (null empties the slot, freeing nothing).
void Room_SetRunTime(int32_t index, CRoom* room);
// Destroys every run-time room and leaves `count` empty slots.
void Room_ResetRunTime(int32_t count);

// Frees every room, the order and the names; the current room becomes none.
void Room_FreeAll();
void Room_Shutdown();

#endif
