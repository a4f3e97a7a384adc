// The room: its instance lists in depth order, the current room and the instance id counter.
#ifndef RUNNER_ROOM_ROOM_MAIN_H
#define RUNNER_ROOM_ROOM_MAIN_H

#include <cstdint>

class CInstance;

// A list of instances chained through CInstance::m_roomNext / m_roomPrevious.
struct RoomInstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
};

class CRoom {
public:
    CRoom() = default;
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Registers an instance made elsewhere: count, depth-ordered insert, id map, object
    // tree mark, collision tree and collector root.
    void AddInstance(CInstance* instance);
    // A new instance with the next id, of the object at (x, y) on the given depth, registered
    // as AddInstance does. Runs no event.
    CInstance* CreateInstanceAtDepth(int32_t depth, int32_t objectIndex, float x, float y);
    // Takes the instance out of the active list and puts it back by its current depth.
    void RelinkByDepth(CInstance* instance);
    // Takes the instance out of the room: id map, object lists, the list it is on and,
    // with dropRoot, the collector's root set.
    void RemoveInstance(CInstance* instance, bool dropRoot);

    bool IsOnList(const RoomInstanceList& list, const CInstance* instance) const;

    int32_t m_speed = 30;
    int32_t m_width = 1024;
    int32_t m_height = 768;
    bool m_persistent = false;
    // Number of instances on the active list.
    int32_t m_instanceCount = 0;
    RoomInstanceList m_active;
    RoomInstanceList m_deactivated;

private:
    void InsertByDepth(CInstance* instance);
    void UnlinkFrom(RoomInstanceList& list, CInstance* instance);
};

// The running room; null before the first room and between rooms.
extern CRoom* CurrentRoom;
extern int32_t CurrentRoomIndex;
// A new instance takes LastInstanceId + 1 and the counter grows.
extern int32_t LastInstanceId;
// Destroy marks not yet removed by RemoveMarkedInstances.
extern int32_t MarkedForRemovalCount;

// Deletes the instances marked destroyed (both lists); with 251 or more marked the
// collision tree is dropped first and rebuilt afterwards.
void RemoveMarkedInstances(CRoom* room);
// Makes the room current (null: none) and points the room-state, deactivated-list and
// depth-relink hooks at it.
void Room_SetCurrent(CRoom* room);

#endif
