// The room record: settings, background and view slots, placement records, the instance lists.
#ifndef RUNNER_ROOM_ROOM_MAIN_H
#define RUNNER_ROOM_ROOM_MAIN_H

#include "Files/Room/Room_LayerList.h"
#include "Platform/HashMap.h"

#include <cstdint>

class CInstance;
class CCode;
class CLayer;
class CLayerElement;
class CLayerInstanceElement;

using LayerIdMap = CHashMap<int32_t, CLayer*, CIntKeyTraits>;
using LayerElementIdMap = CHashMap<int32_t, CLayerElement*, CIntKeyTraits>;
using InstanceElementMap = CHashMap<int32_t, CLayerInstanceElement*, CIntKeyTraits>;
// Slots of each of the room's three id maps when they are (re)made.
constexpr int32_t ROOM_MAP_CAPACITY = 128;

constexpr int32_t ROOM_BACKGROUND_COUNT = 8;
constexpr int32_t ROOM_VIEW_COUNT = 8;
// Set on an instance while it is held on a room's deactivated list.
constexpr uint32_t INSTANCE_FLAG_ON_DEACTIVATED_LIST = 0x80000;

// A list of instances chained through CInstance::m_roomNext / m_roomPrevious.
struct RoomInstanceList {
    CInstance* first = nullptr;
    CInstance* last = nullptr;
    int32_t count = 0;
    // 1: members are destroyed with the list (the deactivated list); 0: left alone.
    int32_t deleteMode = 0;
};

// One legacy background slot.
struct RoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0;
    float y = 0;
    bool tileHorizontally = true;
    bool tileVertically = true;
    float hspeed = 0;
    float vspeed = 0;
    float xscale = 1;
    float yscale = 1;
    int32_t blend = 0xFFFFFF;
    float alpha = 1;
};

// One view slot.
class CView {
public:
    bool visible = false;
    float viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    float angle = 0;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t followedObject = -1;
    int32_t reserved = -1;   // kept by CRoom::Clear
    int32_t cameraId = -1;

    // Everything but the reserved word and the camera id back to the defaults.
    void Reset();
};

// One live legacy tile.
struct RoomTile {
    float x = 0;
    float y = 0;
    int32_t background = -1;
    int32_t sourceLeft = 0;
    int32_t sourceTop = 0;
    int32_t width = 0;
    int32_t height = 0;
    float depth = 0;
    int32_t id = 0;
    float xscale = 1;
    float yscale = 1;
    int32_t blend = 0xFFFFFF;
    float alpha = 1;
    bool visible = true;
};

// Placement records of a room: pointers to 48-byte instance or tile records (in the file
// image, or private copies). One memory-manager block: the count, then the pointers.
struct RoomRecordList {
    int64_t count;

    // A block for n records, every pointer null.
    static RoomRecordList* Allocate(int64_t n);
    uint8_t** Records() { return reinterpret_cast<uint8_t**>(this + 1); }
    uint8_t* At(int64_t i) { return Records()[i]; }
};

// Size of the room data record in the file (through the sequence list offset).
constexpr uint32_t ROOM_DATA_RECORD_SIZE = 96;
// Bytes of the record a room made at run time carries before its two list pointers.
constexpr uint32_t ROOM_EMPTY_DATA_SIZE = 88;
constexpr uint32_t ROOM_INSTANCE_RECORD_SIZE = 48;
constexpr uint32_t ROOM_TILE_RECORD_SIZE = 48;
constexpr uint32_t ROOM_BACKGROUND_ENTRY_SIZE = 40;
constexpr uint32_t ROOM_VIEW_ENTRY_SIZE = 56;

class CRoom {
public:
    // An empty room with its 8 background and 8 view records, cleared to the defaults.
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Back to the defaults: settings, slots, both instance lists, tiles, created ids, the
    // sequence element ids; the collision tree is rebuilt from the current room.
    void Clear();
    // Fills the room from its record inside the file image (Room_Data.cpp); the image must
    // have passed ValidateRoomsChunk. Rewrites the code fields of its instance records.
    bool LoadFromData(uint8_t* record, uint8_t* image);
    // An empty private room data record for a room made at run time.
    void CreateEmptyRoomData();
    // Release every instance of one list to the collector (the active list also leaves the
    // frame's pending lists).
    void ClearActiveList();
    void ClearDeactivatedList();
    void ScrollBackgrounds();
    // Stable sort of the legacy tiles, greatest depth first.
    void SortTilesByDepth();
    void AddSequenceElementId(int32_t id);
    void RemoveSequenceElementId(int32_t id);

    // New empty slot arrays for the layer, element and instance-element maps (at their
    // current capacity, 128 when they have none).
    void ResetLayerMaps();

    // ---- copies and template editing (Room_Copy.cpp)
    // Fills this room from the source: settings, slots, cameras, layers, room data; with
    // createInstances the placement records become live instances (no events run) whose ids
    // go to the creation list in order; the source's own live instances are copied last.
    void CopyFrom(CRoom* source, bool clearFirst, bool createInstances);
    // Appends a placement record to a template; answers the record's new instance id.
    int32_t AddInstanceRecord(int32_t objectIndex, float x, float y);
    // room_instance_clear: the placement records stay.
    void ClearInstanceRecords();

    // ---- instance lists
    // A new instance with the next id at (x, y), registered in the room. Runs no event.
    CInstance* CreateInstance(int32_t objectIndex, float x, float y);
    // As CreateInstance, with the instance's depth set first.
    CInstance* CreateInstanceWithDepth(int32_t depth, int32_t objectIndex, float x, float y);
    // As CreateInstance at the layer's depth, bound to that layer; null without a layer.
    CInstance* CreateInstanceOnLayer(CLayer* layer, int32_t objectIndex, float x, float y);
    // Registers an instance made elsewhere: collector root, depth-ordered insert, id map,
    // layer, object tree mark, collision tree.
    void AddInstance(CInstance* instance);
    // Takes the instance out of the room: id map, object lists, the list it is on and,
    // with dropRoot, the collector's root set.
    void RemoveInstance(CInstance* instance, bool dropRoot);
    // Out of the room without dropping its root; keeps its object for the next room.
    void DetachPersistentInstance(CInstance* instance);
    // Off whichever list holds it, root dropped; stays in the id map.
    void UnlinkInstance(CInstance* instance);
    // Clean-up event of every persistent instance of the active list.
    void CleanUpPersistentInstances();
    // Takes the instance out of the active list and puts it back by its current depth.
    void RelinkByDepth(CInstance* instance);
    // Depth-ordered insert into the active list (ascending; equal depths in arrival order).
    void InsertByDepth(CInstance* instance);
    // Appends to the deactivated list.
    void AppendDeactivated(CInstance* instance);
    void UnlinkFrom(RoomInstanceList& list, CInstance* instance);

    bool IsOnList(const RoomInstanceList& list, const CInstance* instance) const;

    // ---- fields
    int32_t m_lastTileIndex = -1;
    char* m_caption = nullptr;
    int32_t m_speed = 30;
    int32_t m_width = 640;
    int32_t m_height = 480;
    bool m_persistent = false;
    int32_t m_colour = 0xC0C0C0;
    bool m_showColour = true;
    RoomBackground* m_backgrounds[ROOM_BACKGROUND_COUNT] = {};
    bool m_viewsEnabled = false;
    bool m_clearDisplayBuffer = true;
    bool m_clearViewBackground = true;
    CView* m_views[ROOM_VIEW_COUNT] = {};
    char* m_creationCodeText = nullptr;
    CCode* m_creationCode = nullptr;
    bool m_physicsWorldEnabled = false;
    int32_t m_physicsGravityX = 0;
    int32_t m_physicsGravityY = 0;
    float m_physicsPixelsToMetres = 0;
    RoomInstanceList m_active;
    RoomInstanceList m_deactivated;
    // The active list's count under the name its readers use.
    int32_t& m_instanceCount = m_active.count;
    int32_t* m_createdIds = nullptr;
    int32_t m_createdIdCount = 0;
    uint8_t* m_roomData = nullptr;
    int32_t m_tileCount = 0;
    int32_t m_tileCapacity = 0;
    RoomTile* m_tiles = nullptr;
    RoomRecordList* m_tileRecords = nullptr;
    RoomRecordList* m_instanceRecords = nullptr;
    char* m_name = nullptr;
    bool m_ownsRoomData = false;
    int32_t* m_sequenceElementIds = nullptr;
    int32_t m_sequenceElementIdCount = 0;
    int32_t m_sequenceElementIdCapacity = 0;
    // The record lists that LoadFromData / CreateEmptyRoomData allocated (freed with the room
    // even when the room data itself belongs to the file image).
    RoomRecordList* m_ownedInstanceRecords = nullptr;
    RoomRecordList* m_ownedTileRecords = nullptr;
    // Layers in ascending depth (delete mode 1) and the maps over them and their elements.
    LinkedList<CLayer> m_layers {nullptr, nullptr, 0, 1};
    LayerIdMap m_layerMap;
    LayerElementIdMap m_elementMap;
    CLayerElement* m_lastElementFound = nullptr;
    InstanceElementMap m_instanceElementMap;

private:
    // Registration shared by the create operations: on the given layer, or placed by depth.
    void Register(CInstance* instance, CLayer* layer);
};

// What room copying asks of neighbouring subsystems; null entries are skipped.
struct RoomCopyHooks {
    // The id of a new camera cloned from the camera of that id; -1 when none.
    int32_t (*cloneCamera)(int32_t cameraId);
    // True when an instance of that id is being carried into the next room.
    bool (*isCarriedInstanceId)(int32_t id);
};
extern RoomCopyHooks g_RoomCopyHooks;

// True when the pointer lies inside the loaded game data image (first to last byte).
bool PointsIntoGameData(const void* pointer);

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
// Moves instances whose deactivated flag changed between the two lists.
void ProcessPendingActivations(CRoom* room);
// Makes the room current (null: none) and points the room-state, deactivated-list and
// depth-relink hooks at it.
void Room_SetCurrent(CRoom* room);

#endif
