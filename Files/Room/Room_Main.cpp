// The room record and its instance lists, the current room with its hooks, and the
// removal and activation passes over a room's instances.
#include "Files/Room/Room_Main.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_GC.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_PendingLists.h"
#include "Platform/MemoryManager.h"

#include <cstring>

CRoom* CurrentRoom = nullptr;
int32_t CurrentRoomIndex = -1;
int32_t LastInstanceId = 100000;
int32_t MarkedForRemovalCount = 0;

namespace {

// With 251 or more instances to delete, the collision tree is rebuilt instead of edited.
constexpr int32_t kRebuildTreeThreshold = 251;

// An object without collision events and not yet in the tree joins the tree when one of
// its ancestors is there (the ancestor's queries must see its descendants' instances).
void MarkObjectForTree(CObjectDef* object)
{
    if (!object || (object->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_MARKED_IN_TREE))) return;
    for (CObjectDef* a = object->m_parent; a; a = a->m_parent) {
        if (a->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_MARKED_IN_TREE)) {
            object->m_flags |= OBJFLAG_MARKED_IN_TREE;
            return;
        }
        if (a == object) return;   // a parent cycle in bad data
    }
}

bool HasRoom() { return CurrentRoom != nullptr; }
bool RoomPersistent() { return CurrentRoom && CurrentRoom->m_persistent; }
CInstance* FirstActive() { return CurrentRoom ? CurrentRoom->m_active.first : nullptr; }
CInstance* NextInList(CInstance* instance) { return instance ? instance->m_roomNext : nullptr; }
CInstance* FirstDeactivated() { return CurrentRoom ? CurrentRoom->m_deactivated.first : nullptr; }
void RelinkInCurrentRoom(CInstance* instance)
{
    if (CurrentRoom) CurrentRoom->RelinkByDepth(instance);
}

void FreeText(char*& text)
{
    MEM_FREE(text);
    text = nullptr;
}

} // namespace

RoomRecordList* RoomRecordList::Allocate(int64_t n)
{
    auto* list = static_cast<RoomRecordList*>(MEM_ALLOC_CLEAR(sizeof(RoomRecordList) + sizeof(uint8_t*) * static_cast<size_t>(n)));
    list->count = n;
    return list;
}

void CView::Reset()
{
    visible = false;
    viewX = viewY = 0;
    viewWidth = 640;
    viewHeight = 480;
    portX = portY = 0;
    portWidth = 640;
    portHeight = 480;
    angle = 0;
    hborder = vborder = 32;
    hspeed = vspeed = -1;
    followedObject = -1;
}

// ---------------------------------------------------------------------------
// Construction, clearing and destruction

CRoom::CRoom()
{
    m_deactivated.deleteMode = 1;
    for (RoomBackground*& b : m_backgrounds) b = new RoomBackground;
    for (CView*& v : m_views) v = new CView;
    Clear();
    ResetLayerMaps();
}

void CRoom::ResetLayerMaps()
{
    m_layerMap.Init(m_layerMap.Capacity() > 0 ? m_layerMap.Capacity() : ROOM_MAP_CAPACITY);
    m_elementMap.Init(m_elementMap.Capacity() > 0 ? m_elementMap.Capacity() : ROOM_MAP_CAPACITY);
    m_instanceElementMap.Init(m_instanceElementMap.Capacity() > 0 ? m_instanceElementMap.Capacity() : ROOM_MAP_CAPACITY);
    m_lastElementFound = nullptr;
}

// Forgets (without freeing) the room data and record lists; the defaults come back.
void CRoom::Clear()
{
    m_roomData = nullptr;
    m_tileRecords = nullptr;
    m_instanceRecords = nullptr;
    m_caption = nullptr;
    m_creationCodeText = nullptr;
    m_height = 480;
    m_speed = 30;
    m_width = 640;
    m_persistent = false;
    m_colour = 0xC0C0C0;
    m_showColour = true;
    m_creationCode = nullptr;
    m_physicsWorldEnabled = false;

    for (RoomBackground* b : m_backgrounds) *b = RoomBackground {};
    for (CView* v : m_views) {
        v->Reset();
        if (LayerSystemOn) v->cameraId = -1;
    }
    m_viewsEnabled = false;
    m_clearDisplayBuffer = false;
    m_clearViewBackground = false;

    ClearActiveList();
    ClearDeactivatedList();

    MEM_FREE(m_createdIds);
    m_createdIds = nullptr;
    m_createdIdCount = 0;
    MEM_FREE(m_tiles);
    m_tiles = nullptr;
    m_tileCount = m_tileCapacity = 0;
    m_lastTileIndex = -1;
    ClearRoomLayers(this);
    m_sequenceElementIdCount = 0;

    delete g_CollisionTree;
    g_CollisionTree = nullptr;
    RebuildCollisionTree(true);
    g_CollisionAllInstances = false;
}

// Each instance leaves the id map, its object and the collector's roots, then the list and
// the frame's pending lists.
void CRoom::ClearActiveList()
{
    while (CInstance* instance = m_active.first) {
        RemoveInstanceFromLayer(this, instance);
        InstanceMap_Remove(instance);
        instance->Unlink();
        GC_RemoveRoot(instance);
        UnlinkFrom(m_active, instance);
        RemoveInstanceFromPendingLists(instance);
    }
    m_active.first = m_active.last = nullptr;
    m_active.count = 0;
}

void CRoom::ClearDeactivatedList()
{
    while (CInstance* instance = m_deactivated.first) {
        RemoveInstanceFromLayer(this, instance);
        InstanceMap_Remove(instance);
        instance->Unlink();
        GC_RemoveRoot(instance);
        UnlinkFrom(m_deactivated, instance);
    }
    m_deactivated.first = m_deactivated.last = nullptr;
    m_deactivated.count = 0;
}

// The room is current while it is torn down, so the clean-up events and the collision tree
// rebuild see it; the previous current room comes back afterwards.
CRoom::~CRoom()
{
    CRoom* saved = CurrentRoom;
    CurrentRoom = this;
    if (LayerSystemOn) {
        for (CInstance* i = m_active.first; i;) {
            CInstance* next = i->m_roomNext;
            if (!(i->m_instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT)))
                PerformInstanceEvent(i, i, EVENT_CLEANUP, 0);
            i = next;
        }
    }
    if (m_ownsRoomData) {
        if (m_instanceRecords != m_ownedInstanceRecords) MEM_FREE(m_instanceRecords);
        if (m_tileRecords != m_ownedTileRecords) MEM_FREE(m_tileRecords);
        MEM_FREE(m_roomData);
    }
    MEM_FREE(m_ownedInstanceRecords);
    MEM_FREE(m_ownedTileRecords);
    FreeText(m_caption);
    FreeText(m_creationCodeText);
    FreeText(m_name);
    Clear();
    MEM_FREE(m_sequenceElementIds);
    for (RoomBackground* b : m_backgrounds) delete b;
    for (CView* v : m_views) delete v;
    // A room destroyed while current leaves no room current rather than a dangling one.
    CurrentRoom = saved == this ? nullptr : saved;
    // Clear rebuilt the collision tree from this (now empty) room; the room that is current
    // again gets its instances back into the tree.
    if (saved && saved != this) {
        delete g_CollisionTree;
        g_CollisionTree = nullptr;
        RebuildCollisionTree(true);
    }
}

// One block: the 88-byte record (speed 30, the rest 0), then the pointers to an empty
// instance list (at 88) and an empty tile list (at 96), whose offsets the record holds.
void CRoom::CreateEmptyRoomData()
{
    auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(ROOM_EMPTY_DATA_SIZE + 2 * sizeof(RoomRecordList*)));
    const int32_t speed = 30;
    const uint32_t instancesAt = ROOM_EMPTY_DATA_SIZE, tilesAt = ROOM_EMPTY_DATA_SIZE + 8;
    memcpy(block + 16, &speed, 4);
    memcpy(block + 48, &instancesAt, 4);
    memcpy(block + 52, &tilesAt, 4);
    m_ownedInstanceRecords = RoomRecordList::Allocate(0);
    m_ownedTileRecords = RoomRecordList::Allocate(0);
    memcpy(block + instancesAt, &m_ownedInstanceRecords, sizeof(RoomRecordList*));
    memcpy(block + tilesAt, &m_ownedTileRecords, sizeof(RoomRecordList*));
    m_roomData = block;
    m_ownsRoomData = true;
    m_tileRecords = m_ownedTileRecords;
}

void CRoom::ScrollBackgrounds()
{
    for (RoomBackground* b : m_backgrounds) {
        b->x += b->hspeed;
        b->y += b->vspeed;
    }
}

// Already descending arrays (the usual case) cost one scan.
void CRoom::SortTilesByDepth()
{
    bool sorted = true;
    for (int32_t i = 1; i < m_tileCount && sorted; ++i) sorted = !(m_tiles[i].depth > m_tiles[i - 1].depth);
    if (sorted) return;
    for (int32_t i = 1; i < m_tileCount; ++i) {
        const RoomTile tile = m_tiles[i];
        int32_t j = i;
        for (; j > 0 && tile.depth > m_tiles[j - 1].depth; --j) m_tiles[j] = m_tiles[j - 1];
        m_tiles[j] = tile;
    }
}

void CRoom::AddSequenceElementId(int32_t id)
{
    if (m_sequenceElementIdCount == m_sequenceElementIdCapacity) {
        m_sequenceElementIdCapacity = m_sequenceElementIdCapacity ? 2 * m_sequenceElementIdCapacity : 1;
        m_sequenceElementIds = static_cast<int32_t*>(
            MEM_REALLOC(m_sequenceElementIds, sizeof(int32_t) * static_cast<size_t>(m_sequenceElementIdCapacity)));
    }
    m_sequenceElementIds[m_sequenceElementIdCount++] = id;
}

// The last id moves into the freed slot.
void CRoom::RemoveSequenceElementId(int32_t id)
{
    for (int32_t i = 0; i < m_sequenceElementIdCount; ++i)
        if (m_sequenceElementIds[i] == id) {
            m_sequenceElementIds[i] = m_sequenceElementIds[--m_sequenceElementIdCount];
            return;
        }
}

// ---------------------------------------------------------------------------
// Instance lists

bool CRoom::IsOnList(const RoomInstanceList& list, const CInstance* instance) const
{
    for (CInstance* i = list.first; i; i = i->m_roomNext)
        if (i == instance) return true;
    return false;
}

// Walks from the tail to the first sort depth not greater than the new depth and inserts
// after it, so the list ascends and equal depths keep their arrival order.
void CRoom::InsertByDepth(CInstance* instance)
{
    ++m_active.count;
    CInstance* after = m_active.last;
    while (after && after->m_sortDepth > instance->m_depth) after = after->m_roomPrevious;
    instance->m_roomPrevious = after;
    instance->m_roomNext = after ? after->m_roomNext : m_active.first;
    if (instance->m_roomNext)
        instance->m_roomNext->m_roomPrevious = instance;
    else
        m_active.last = instance;
    if (after)
        after->m_roomNext = instance;
    else
        m_active.first = instance;
    instance->m_sortDepth = instance->m_depth;
}

void CRoom::AppendDeactivated(CInstance* instance)
{
    ++m_deactivated.count;
    instance->m_roomNext = nullptr;
    instance->m_roomPrevious = m_deactivated.last;
    if (m_deactivated.last)
        m_deactivated.last->m_roomNext = instance;
    else
        m_deactivated.first = instance;
    m_deactivated.last = instance;
}

// Also decrements the list's count.
void CRoom::UnlinkFrom(RoomInstanceList& list, CInstance* instance)
{
    if (instance->m_roomPrevious)
        instance->m_roomPrevious->m_roomNext = instance->m_roomNext;
    else
        list.first = instance->m_roomNext;
    if (instance->m_roomNext)
        instance->m_roomNext->m_roomPrevious = instance->m_roomPrevious;
    else
        list.last = instance->m_roomPrevious;
    instance->m_roomNext = nullptr;
    instance->m_roomPrevious = nullptr;
    --list.count;
}

void CRoom::AddInstance(CInstance* instance) { Register(instance, nullptr); }

// Root, depth-ordered insert, id map, then the layer: the given one, or the one its layer id
// or depth selects; then the object's tree mark and the collision tree.
void CRoom::Register(CInstance* instance, CLayer* layer)
{
    GC_AddRoot(instance);
    InsertByDepth(instance);
    InstanceMap_Insert(instance);
    if (layer) AddInstanceToLayer(this, layer, instance);
    else PlaceInstanceOnLayer(this, instance);
    MarkObjectForTree(instance->m_object);
    AddToCollisionTree(instance);
}

CInstance* CRoom::CreateInstance(int32_t objectIndex, float x, float y)
{
    CInstance* instance = CInstance::Create(++LastInstanceId, objectIndex, true, x, y);
    AddInstance(instance);
    return instance;
}

CInstance* CRoom::CreateInstanceWithDepth(int32_t depth, int32_t objectIndex, float x, float y)
{
    CInstance* instance = CInstance::Create(++LastInstanceId, objectIndex, true, x, y);
    instance->m_depth = static_cast<float>(depth);
    AddInstance(instance);
    return instance;
}

CInstance* CRoom::CreateInstanceOnLayer(CLayer* layer, int32_t objectIndex, float x, float y)
{
    if (!layer) return nullptr;
    CInstance* instance = CInstance::Create(++LastInstanceId, objectIndex, true, x, y);
    instance->m_depth = static_cast<float>(layer->m_depth);
    Register(instance, layer);
    return instance;
}

// Only an instance on the active list moves; one on the deactivated list keeps its place.
void CRoom::RelinkByDepth(CInstance* instance)
{
    if (!instance || !IsOnList(m_active, instance)) return;
    UnlinkFrom(m_active, instance);
    InsertByDepth(instance);
}

// The list is chosen by flag 0x2 as the activation pass left it; an instance not found on
// that list (flag changed since) is looked for on the other, so no list is left pointing at it.
void CRoom::RemoveInstance(CInstance* instance, bool dropRoot)
{
    RemoveInstanceFromLayer(this, instance);
    InstanceMap_Remove(instance);
    // An instance whose object changed this step is still on its former object's lists.
    if (instance->m_previousObject) {
        instance->m_previousObject->RemoveInstance(instance);
        instance->m_previousObject = nullptr;
    }
    instance->Unlink();
    if (dropRoot) GC_RemoveRoot(instance);
    RoomInstanceList& expected = (instance->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) ? m_deactivated : m_active;
    RoomInstanceList& other = &expected == &m_active ? m_deactivated : m_active;
    if (IsOnList(expected, instance))
        UnlinkFrom(expected, instance);
    else if (IsOnList(other, instance))
        UnlinkFrom(other, instance);
}

void CRoom::DetachPersistentInstance(CInstance* instance)
{
    CObjectDef* object = instance->m_object;
    RemoveInstance(instance, false);
    instance->m_object = object;
}

void CRoom::UnlinkInstance(CInstance* instance)
{
    for (RoomInstanceList* list : {&m_deactivated, &m_active})
        if (IsOnList(*list, instance)) {
            GC_RemoveRoot(instance);
            UnlinkFrom(*list, instance);
            return;
        }
}

void CRoom::CleanUpPersistentInstances()
{
    for (CInstance* i = m_active.first; i;) {
        CInstance* next = i->m_roomNext;
        if (i->m_instanceFlags & INSTANCE_FLAG_PERSISTENT) PerformInstanceEvent(i, i, EVENT_CLEANUP, 0);
        i = next;
    }
}

// ---------------------------------------------------------------------------

void RemoveMarkedInstances(CRoom* room)
{
    const int32_t marked = MarkedForRemovalCount;
    const bool rebuild = marked >= kRebuildTreeThreshold;
    if (rebuild) {
        delete g_CollisionTree;
        g_CollisionTree = nullptr;
    }
    if (room && marked > 0) {
        for (RoomInstanceList* list : {&room->m_active, &room->m_deactivated}) {
            CInstance* instance = list->first;
            while (instance && MarkedForRemovalCount > 0) {
                CInstance* next = instance->m_roomNext;
                if (instance->m_instanceFlags & INSTANCE_FLAG_DESTROYED) {
                    g_DepthChangeList.Remove(instance);
                    room->RemoveInstance(instance, true);
                    --MarkedForRemovalCount;
                }
                instance = next;
            }
        }
    }
    if (rebuild) RebuildCollisionTree(false);
    MarkedForRemovalCount = 0;
}

// Activated instances first (re-inserted by depth), then newly deactivated ones (appended).
void ProcessPendingActivations(CRoom* room)
{
    if (!room) return;
    for (CInstance* i = room->m_deactivated.first; i;) {
        CInstance* next = i->m_roomNext;
        if (!(i->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED)) {
            room->UnlinkFrom(room->m_deactivated, i);
            room->InsertByDepth(i);
            i->m_instanceFlags &= ~INSTANCE_FLAG_ON_DEACTIVATED_LIST;
            if (i->m_object) i->m_object->AddInstance(i);
        }
        i = next;
    }
    for (CInstance* i = room->m_active.first; i;) {
        CInstance* next = i->m_roomNext;
        if (i->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) {
            room->UnlinkFrom(room->m_active, i);
            room->AppendDeactivated(i);
            if (i->m_object) i->m_object->RemoveInstance(i);
            i->m_instanceFlags |= INSTANCE_FLAG_ON_DEACTIVATED_LIST;
        }
        i = next;
    }
}

void Room_SetCurrent(CRoom* room)
{
    CurrentRoom = room;
    g_RoomStateHooks.hasCurrentRoom = &HasRoom;
    g_RoomStateHooks.currentRoomPersistent = &RoomPersistent;
    g_RoomStateHooks.firstActiveInstance = &FirstActive;
    g_RoomStateHooks.nextActiveInstance = &NextInList;
    g_RoomStateHooks.firstDeactivatedInstance = &FirstDeactivated;
    g_RoomStateHooks.nextDeactivatedInstance = &NextInList;
    g_InstanceHooks.relinkByDepth = &RelinkInCurrentRoom;
}
