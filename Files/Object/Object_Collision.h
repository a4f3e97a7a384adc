// Collision bookkeeping of instances: the update and check lists and tree membership.
#ifndef RUNNER_OBJECT_COLLISION_H
#define RUNNER_OBJECT_COLLISION_H

#include "Files/Object/Object_Instance.h"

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

extern InstanceLinkList CollisionUpdateList;
extern InstanceLinkList CollisionCheckList;
// Set by the first collision query over all objects; while set, every instance that may
// enter the tree is kept in it.
extern bool g_CollisionAllInstances;

void InitInstanceLink(InstanceLink* link, CInstance* owner);
void MarkForCollisionUpdate(CInstance* instance);
void RemoveFromCollisionTree(CInstance* instance);

#endif
