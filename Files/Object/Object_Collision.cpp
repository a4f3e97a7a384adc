// Collision bookkeeping of instances: the update and check lists and tree membership.
#include "Files/Object/Object_Collision.h"

#include "Files/Object/Object_Class.h"

InstanceLinkList CollisionUpdateList;
InstanceLinkList CollisionCheckList;
bool g_CollisionAllInstances = false;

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

void MarkForCollisionUpdate(CInstance* instance)
{
    CObjectDef* object = instance->m_object;
    if (!object) return;
    bool inEvents = (object->m_flags & OBJFLAG_COLLISION_EVENTS) != 0;
    bool queried = (object->m_flags & OBJFLAG_MARKED_IN_TREE) != 0;
    if (!inEvents && !queried && !(instance->m_instanceFlags & INSTANCE_FLAG_SOLID)) return;
    CollisionUpdateList.PushFront(&instance->m_updateLink);
    if (inEvents) CollisionCheckList.PushFront(&instance->m_checkLink);
}

void RemoveFromCollisionTree(CInstance* instance)
{
    // The tree itself belongs to the collision pass; an instance leaves it with its flag.
    instance->m_instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
    CollisionUpdateList.Remove(&instance->m_updateLink);
    CollisionCheckList.Remove(&instance->m_checkLink);
}
