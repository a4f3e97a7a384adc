// The room's instance lists, the current room with its hooks, and removal of destroyed instances.
#include "Files/Room/Room_Main.h"

#include "Files/Code/Code_GC.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_RoomState.h"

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

} // namespace

// ---------------------------------------------------------------------------
// Lists

bool CRoom::IsOnList(const RoomInstanceList& list, const CInstance* instance) const
{
    for (CInstance* i = list.first; i; i = i->m_roomNext)
        if (i == instance) return true;
    return false;
}

// Before the first instance whose sort depth is not greater than the new depth: the list
// runs from the highest depth down, and the newest of equal depths comes first.
void CRoom::InsertByDepth(CInstance* instance)
{
    ++m_instanceCount;
    CInstance* at = m_active.first;
    while (at && at->m_sortDepth > instance->m_depth) at = at->m_roomNext;
    instance->m_roomNext = at;
    instance->m_roomPrevious = at ? at->m_roomPrevious : m_active.last;
    if (instance->m_roomPrevious)
        instance->m_roomPrevious->m_roomNext = instance;
    else
        m_active.first = instance;
    if (at)
        at->m_roomPrevious = instance;
    else
        m_active.last = instance;
    instance->m_sortDepth = instance->m_depth;
}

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
}

void CRoom::AddInstance(CInstance* instance)
{
    GC_AddRoot(instance);
    InsertByDepth(instance);
    InstanceMap_Insert(instance);
    MarkObjectForTree(instance->m_object);
    AddToCollisionTree(instance);
}

CInstance* CRoom::CreateInstanceAtDepth(int32_t depth, int32_t objectIndex, float x, float y)
{
    CInstance* instance = CInstance::Create(++LastInstanceId, objectIndex, true, x, y);
    instance->m_depth = static_cast<float>(depth);
    AddInstance(instance);
    return instance;
}

// Only an instance on the active list moves; one on the deactivated list keeps its place.
void CRoom::RelinkByDepth(CInstance* instance)
{
    if (!instance || IsOnList(m_deactivated, instance)) return;
    bool linked = m_active.first == instance || instance->m_roomPrevious || instance->m_roomNext;
    if (!linked) return;
    UnlinkFrom(m_active, instance);
    --m_instanceCount;
    InsertByDepth(instance);
}

void CRoom::RemoveInstance(CInstance* instance, bool dropRoot)
{
    InstanceMap_Remove(instance);
    // An instance whose object changed this step is still on its former object's lists.
    if (instance->m_previousObject) {
        instance->m_previousObject->RemoveInstance(instance);
        instance->m_previousObject = nullptr;
    }
    instance->Unlink();
    if (dropRoot) GC_RemoveRoot(instance);
    if ((instance->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) && IsOnList(m_deactivated, instance)) {
        UnlinkFrom(m_deactivated, instance);
    } else if (IsOnList(m_active, instance)) {
        UnlinkFrom(m_active, instance);
        --m_instanceCount;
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

void Room_SetCurrent(CRoom* room)
{
    CurrentRoom = room;
    g_RoomStateHooks.hasCurrentRoom = &HasRoom;
    g_RoomStateHooks.currentRoomPersistent = &RoomPersistent;
    g_RoomStateHooks.firstActiveInstance = &FirstActive;
    g_RoomStateHooks.nextActiveInstance = &NextInList;
    g_DeactivatedListHooks.first = &FirstDeactivated;
    g_DeactivatedListHooks.next = &NextInList;
    g_InstanceHooks.relinkByDepth = &RelinkInCurrentRoom;
}
