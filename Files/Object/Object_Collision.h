// The collision broad phase: the collision tree over the room's instance boxes, the update
// and check lists, and the collision pass that runs collision events and resolves solids.
#ifndef RUNNER_OBJECT_COLLISION_H
#define RUNNER_OBJECT_COLLISION_H

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_RTree.h"

// A circular doubly linked list of instance links with a sentinel head.
struct InstanceLinkList {
    InstanceLink head;
    InstanceLinkList();
    // Puts the link at the front (moving it there when already on this list).
    void PushFront(InstanceLink* link);
    // Takes the link off this list; a link on no list, or another list, is left alone.
    void Remove(InstanceLink* link);
    bool Contains(const InstanceLink* link) const { return link->list == this; }
    bool Empty() const { return head.next == &head; }
    void Clear();
};

using CollisionTree = RTree<CInstance*, int, float, 6, 2>;
constexpr int32_t COLLISION_TREE_BLOCK_NODES = 1024;

extern InstanceLinkList CollisionUpdateList;
extern InstanceLinkList CollisionCheckList;
// Null until first needed.
extern CollisionTree* g_CollisionTree;
// Set by the first collision query over all objects; while set, every instance that may
// enter the tree is kept in it.
extern bool g_CollisionAllInstances;
// Grows by one in every collision pass.
extern int32_t g_CollisionPassNumber;

void InitInstanceLink(InstanceLink* link, CInstance* owner);
// Puts the instance on the update list and, when its object is in collision events, on the
// check list: MarkForCollisionUpdate's work once its test has passed (call that instead).
void QueueForCollisionUpdate(CInstance* instance);
// Whether a change of the instance's box must reach the collision tree: only for instances
// of objects in collision events or queries, and solid ones.
inline bool NeedsCollisionUpdate(const CInstance* instance)
{
    const CObjectDef* object = instance->m_object;
    return object && ((object->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_MARKED_IN_TREE)) ||
                      (instance->m_instanceFlags & INSTANCE_FLAG_SOLID));
}
// The test is inline: every position and shape change asks it.
inline void MarkForCollisionUpdate(CInstance* instance)
{
    if (NeedsCollisionUpdate(instance)) QueueForCollisionUpdate(instance);
}
void AddToCollisionTree(CInstance* instance);
// Moves the instance's entry from its box before the change to its current box.
void UpdateInCollisionTree(CInstance* instance, const InstanceBox& oldBox);
void RemoveFromCollisionTree(CInstance* instance);
// The tree's rectangle of a box: corners put in order.
CollisionTree::Rect CollisionRect(const InstanceBox& box);
CollisionTree& CollisionTreeInstance();

void ResetCollisionTree();
void RebuildCollisionTree(bool clearQueryMarks);
// Refreshes the box and tree entry of every instance on the update list.
void UpdateCollisionTree();
// The collision pass of one step.
void HandleCollision();

#endif
