// The little of the room subsystem's state that events need, in one place until rooms exist.
//
// The room subsystem owns all of this: it sets NewRoomCode when a room change, game end or
// restart is requested and installs g_RoomStateHooks when it starts. Until then there is
// no current room, so no instance event passes the room-change gate.
#ifndef RUNNER_OBJECT_OBJECT_ROOMSTATE_H
#define RUNNER_OBJECT_OBJECT_ROOMSTATE_H

#include <cstdint>

class CInstance;

// The pending room change: a room index, or ROOM_CODE_END_GAME, ROOM_CODE_RESTART_GAME,
// ROOM_CODE_ABORT_GAME; ROOM_CODE_NONE when nothing is pending.
constexpr int32_t ROOM_CODE_NONE = -1;
constexpr int32_t ROOM_CODE_END_GAME = -100;
constexpr int32_t ROOM_CODE_RESTART_GAME = -200;
constexpr int32_t ROOM_CODE_ABORT_GAME = -400;
extern int32_t NewRoomCode;

// The room subsystem's answers about the current room. Every hook may be null, which
// reads as "no current room" (and an empty instance list).
struct RoomStateHooks {
    // True while a current room exists.
    bool (*hasCurrentRoom)();
    // True when the current room is persistent.
    bool (*currentRoomPersistent)();
    // The current room's active instance list, in list order (descending depth): the
    // first instance, and the successor of an instance; null ends the list.
    CInstance* (*firstActiveInstance)();
    CInstance* (*nextActiveInstance)(CInstance* instance);
    // The deactivated instance list, in arrival order.
    CInstance* (*firstDeactivatedInstance)();
    CInstance* (*nextDeactivatedInstance)(CInstance* instance);
};
extern RoomStateHooks g_RoomStateHooks;

// Inline: the event dispatch asks both for every event it runs.
inline bool Room_HasCurrent() { return g_RoomStateHooks.hasCurrentRoom && g_RoomStateHooks.hasCurrentRoom(); }
inline bool Room_ChangePending() { return NewRoomCode != ROOM_CODE_NONE; }
bool Room_CurrentIsPersistent();
CInstance* Room_FirstActiveInstance();
CInstance* Room_NextActiveInstance(CInstance* instance);
CInstance* Room_FirstDeactivatedInstance();
CInstance* Room_NextDeactivatedInstance(CInstance* instance);

#endif
