// The collision broad phase: instances in the collision tree, the update and check lists,
// and the per-step pass that pairs instances with collision events.
#include "Files/Object/Object_Collision.h"

#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

#include <algorithm>

InstanceLinkList CollisionUpdateList;
InstanceLinkList CollisionCheckList;
CollisionTree* g_CollisionTree = nullptr;
bool g_CollisionAllInstances = false;
int32_t g_CollisionPassNumber = 0;

namespace {

struct CollisionPair {
    CInstance* searching;
    CInstance* found;
};

CollisionPair* s_pairs = nullptr;
int32_t s_pairCount = 0;
int32_t s_pairCapacity = 0;

// Box changes reach the tree through the instance hook (tests observe it there).
struct InstallTreeHook {
    InstallTreeHook() { g_InstanceHooks.updateInCollisionTree = &UpdateInCollisionTree; }
} s_installTreeHook;

void AppendPair(CInstance* searching, CInstance* found)
{
    if (s_pairCount == s_pairCapacity) {
        int32_t grown = 2 * std::max(s_pairCapacity, 32);
        MemoryManager::ResizeInPlace(&s_pairs, sizeof(CollisionPair) * grown, __FILE__, __LINE__);
        s_pairCapacity = grown;
    }
    s_pairs[s_pairCount++] = {searching, found};
}

bool Dead(const CInstance* i) { return (i->m_instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED)) != 0; }

// An instance is kept in the tree when its object may enter it and it takes part in
// collision events or queries, or is solid, or every instance is kept.
bool KeepInTree(const CInstance* i)
{
    const CObjectDef* o = i->m_object;
    if (!o || !(o->m_flags & OBJFLAG_TREE_ALLOWED)) return false;
    return (o->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_MARKED_IN_TREE)) ||
           (i->m_instanceFlags & INSTANCE_FLAG_SOLID) || g_CollisionAllInstances;
}

bool SameRect(const CollisionTree::Rect& a, const CollisionTree::Rect& b)
{
    return a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY;
}

// Removes the instance's entry; a stale rectangle falls back to the cover of the whole tree.
void RemoveEntry(const CollisionTree::Rect& rect, CInstance* instance)
{
    CollisionTree& tree = CollisionTreeInstance();
    if (tree.Remove(rect, instance)) tree.Remove(tree.RootCover(), instance);
}

// A precise mask with two or more frames changes shape as it animates: such an instance
// searches again in the next pass.
bool HasAnimatedPreciseMask(const CInstance* i)
{
    if (!(i->m_instanceFlags & INSTANCE_FLAG_PRECISE)) return false;
    int32_t sprite = i->m_maskIndex >= 0 ? i->m_maskIndex : i->m_spriteIndex;
    CSprite* s = Sprite_Get(sprite);
    return s && s->m_frameCount >= 2;
}

void StepBack(CInstance* i)
{
    i->SetPosition(i->m_xprevious, i->m_yprevious);
    if (i->m_pathTimeline) i->m_pathTimeline->pathPosition = i->m_pathTimeline->pathPositionPrevious;
}

bool HasCollisionEventWith(const CInstance* self, const CInstance* other)
{
    return self->m_object && self->m_object->FindEvent(EVENT_COLLISION, other->m_objectIndex) != nullptr;
}

void HandlePair(CInstance* p, CInstance* q)
{
    if (!p->Collision_Instance(q, true, false)) return;
    if ((p->m_instanceFlags | q->m_instanceFlags) & INSTANCE_FLAG_DEACTIVATED) return;
    if (q->m_object && (q->m_object->m_flags & OBJFLAG_COLLISION_EVENTS)) CollisionCheckList.PushFront(&q->m_checkLink);
    if ((p->m_instanceFlags | q->m_instanceFlags) & INSTANCE_FLAG_SOLID) {
        StepBack(p);
        StepBack(q);
    }
    PerformInstanceEvent(p, q, EVENT_COLLISION, q->m_objectIndex);
    PerformInstanceEvent(q, p, EVENT_COLLISION, p->m_objectIndex);
    if (!((p->m_instanceFlags | q->m_instanceFlags) & INSTANCE_FLAG_SOLID)) return;
    p->AdvancePath();
    q->AdvancePath();
    p->SetPosition(p->m_x + p->m_hspeed, p->m_y + p->m_vspeed);
    q->SetPosition(q->m_x + q->m_hspeed, q->m_y + q->m_vspeed);
    if (p->Collision_Instance(q, true, false)) {
        StepBack(p);
        StepBack(q);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Instance lists

InstanceLinkList::InstanceLinkList()
{
    head.next = head.previous = &head;
    head.list = this;
    head.owner = nullptr;
}

void InstanceLinkList::Remove(InstanceLink* link)
{
    if (link->list != this) return;
    link->previous->next = link->next;
    link->next->previous = link->previous;
    link->next = link->previous = link;
    link->list = nullptr;
}

void InstanceLinkList::PushFront(InstanceLink* link)
{
    if (link->list) static_cast<InstanceLinkList*>(link->list)->Remove(link);
    link->next = head.next;
    link->previous = &head;
    head.next->previous = link;
    head.next = link;
    link->list = this;
}

void InstanceLinkList::Clear()
{
    while (!Empty()) Remove(head.next);
}

void InitInstanceLink(InstanceLink* link, CInstance* owner)
{
    link->next = link->previous = link;
    link->list = nullptr;
    link->owner = owner;
}

// ---------------------------------------------------------------------------
// Instances in the tree

CollisionTree& CollisionTreeInstance()
{
    if (!g_CollisionTree) g_CollisionTree = new CollisionTree(COLLISION_TREE_BLOCK_NODES);
    return *g_CollisionTree;
}

CollisionTree::Rect CollisionRect(const InstanceBox& b)
{
    return {std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
            std::max(b.top, b.bottom)};
}

void QueueForCollisionUpdate(CInstance* instance)
{
    CollisionUpdateList.PushFront(&instance->m_updateLink);
    if (instance->m_object && (instance->m_object->m_flags & OBJFLAG_COLLISION_EVENTS))
        CollisionCheckList.PushFront(&instance->m_checkLink);
}

void AddToCollisionTree(CInstance* instance)
{
    CollisionTreeInstance();
    instance->Compute_BoundingBox(true);
    if (instance->m_object && (instance->m_object->m_flags & OBJFLAG_COLLISION_EVENTS))
        CollisionCheckList.PushFront(&instance->m_checkLink);
}

void UpdateInCollisionTree(CInstance* instance, const InstanceBox& oldBox)
{
    bool inTree = (instance->m_instanceFlags & INSTANCE_FLAG_IN_TREE) != 0;
    if (!inTree && Dead(instance)) return;
    if (!KeepInTree(instance)) return;
    CollisionTree& tree = CollisionTreeInstance();
    CollisionTree::Rect before = CollisionRect(oldBox);
    CollisionTree::Rect now = CollisionRect(instance->GetBox());
    if (inTree && SameRect(before, now)) return;
    if (inTree) RemoveEntry(before, instance);
    tree.Insert(now, instance);
    instance->m_instanceFlags |= INSTANCE_FLAG_IN_TREE;
}

void RemoveFromCollisionTree(CInstance* instance)
{
    if (g_CollisionTree && (instance->m_instanceFlags & INSTANCE_FLAG_IN_TREE)) {
        RemoveEntry(CollisionRect(instance->GetBox()), instance);
        instance->m_instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
    }
    CollisionUpdateList.Remove(&instance->m_updateLink);
    CollisionCheckList.Remove(&instance->m_checkLink);
}

// ---------------------------------------------------------------------------
// Whole-tree operations

void ResetCollisionTree()
{
    delete g_CollisionTree;
    g_CollisionTree = new CollisionTree(COLLISION_TREE_BLOCK_NODES);
    CollisionUpdateList.Clear();
    CollisionCheckList.Clear();
}

void RebuildCollisionTree(bool clearQueryMarks)
{
    delete g_CollisionTree;
    g_CollisionTree = new CollisionTree(COLLISION_TREE_BLOCK_NODES);
    if (!Room_HasCurrent()) return;
    if (clearQueryMarks) Object_ForEach([](CObjectDef* o) { o->m_flags &= ~OBJFLAG_MARKED_IN_TREE; });
    for (CInstance* i = Room_FirstActiveInstance(); i; i = Room_NextActiveInstance(i)) {
        i->m_instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
        i->m_instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
        MarkForCollisionUpdate(i);
        if (!Dead(i) && i->m_object && (i->m_object->m_flags & OBJFLAG_TREE_ALLOWED)) i->Compute_BoundingBox(true);
    }
    for (CInstance* i = Room_FirstDeactivatedInstance(); i; i = Room_NextDeactivatedInstance(i))
            i->m_instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
}

void UpdateCollisionTree()
{
    while (!CollisionUpdateList.Empty()) {
        InstanceLink* link = CollisionUpdateList.head.next;
        CInstance* i = link->owner;
        if (!Dead(i)) i->Compute_BoundingBox(true);
        CollisionUpdateList.Remove(link);
    }
}

void HandleCollision()
{
    s_pairCount = 0;
    InstanceLinkList carryOver;
    if (g_CollisionTree) {
        UpdateCollisionTree();
        CollisionTree& tree = *g_CollisionTree;
        while (!CollisionCheckList.Empty()) {
            InstanceLink* link = CollisionCheckList.head.next;
            CInstance* searching = link->owner;
            if (Dead(searching)) {
                CollisionCheckList.Remove(link);
                continue;
            }
            int32_t hits = 0;
            const int32_t pass = g_CollisionPassNumber;
            tree.Search(tree.Root(), CollisionRect(searching->GetBox()), hits, [&](CInstance* found) {
                if (found == searching || found->m_collisionPassStamp == pass) return true;
                if (!HasCollisionEventWith(searching, found) && !HasCollisionEventWith(found, searching)) return true;
                AppendPair(searching, found);
                return true;
            });
            CollisionCheckList.Remove(link);
            if (HasAnimatedPreciseMask(searching)) carryOver.PushFront(link);
            searching->m_collisionPassStamp = pass;
        }
    }
    ++g_CollisionPassNumber;
    CollisionCheckList.Clear();
    // The carry-over list holds the instances newest first: moving each to the front in
    // that order leaves them in the order in which they searched.
    while (!carryOver.Empty()) CollisionCheckList.PushFront(carryOver.head.next);
    const int32_t count = s_pairCount;
    for (int32_t k = 0; k < count; ++k) HandlePair(s_pairs[k].searching, s_pairs[k].found);
}
