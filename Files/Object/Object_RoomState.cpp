// The room subsystem's entry points that events read: NewRoomCode and the current-room hooks.
#include "Files/Object/Object_RoomState.h"

int32_t NewRoomCode = ROOM_CODE_NONE;
RoomStateHooks g_RoomStateHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

bool Room_CurrentIsPersistent()
{
    return Room_HasCurrent() && g_RoomStateHooks.currentRoomPersistent && g_RoomStateHooks.currentRoomPersistent();
}

CInstance* Room_FirstActiveInstance()
{
    return Room_HasCurrent() && g_RoomStateHooks.firstActiveInstance ? g_RoomStateHooks.firstActiveInstance() : nullptr;
}

CInstance* Room_NextActiveInstance(CInstance* instance)
{
    return instance && g_RoomStateHooks.nextActiveInstance ? g_RoomStateHooks.nextActiveInstance(instance) : nullptr;
}

CInstance* Room_FirstDeactivatedInstance()
{
    return Room_HasCurrent() && g_RoomStateHooks.firstDeactivatedInstance ? g_RoomStateHooks.firstDeactivatedInstance()
                                                                           : nullptr;
}

CInstance* Room_NextDeactivatedInstance(CInstance* instance)
{
    return instance && g_RoomStateHooks.nextDeactivatedInstance ? g_RoomStateHooks.nextDeactivatedInstance(instance)
                                                                 : nullptr;
}
