// The intrusive doubly linked list of layers, layer elements, tile blocks and pool free lists.
#ifndef RUNNER_ROOM_ROOM_LAYERLIST_H
#define RUNNER_ROOM_ROOM_LAYERLIST_H

#include <cstdint>

// Nodes carry their own m_next / m_previous pointers. The delete mode says what clearing the
// list does to its nodes: 0 leaves them, 1 destroys and deletes them, 2 frees their memory
// only, 3 destroys them and frees them through the memory manager. Lists here are cleared by
// their owners, which know how each kind of node is released; the mode is kept as data.
template <class T>
struct LinkedList {
    T* first = nullptr;
    T* last = nullptr;
    int32_t count = 0;
    int32_t deleteMode = 0;

    void PushFront(T* node)
    {
        node->m_previous = nullptr;
        node->m_next = first;
        if (first) first->m_previous = node;
        else last = node;
        first = node;
        ++count;
    }
    void PushBack(T* node)
    {
        node->m_next = nullptr;
        node->m_previous = last;
        if (last) last->m_next = node;
        else first = node;
        last = node;
        ++count;
    }
    // Inserts node right after `after` (at the front when after is null).
    void InsertAfter(T* after, T* node)
    {
        if (!after) {
            PushFront(node);
            return;
        }
        node->m_previous = after;
        node->m_next = after->m_next;
        if (after->m_next) after->m_next->m_previous = node;
        else last = node;
        after->m_next = node;
        ++count;
    }
    // Inserts node right before `before` (at the end when before is null).
    void InsertBefore(T* before, T* node)
    {
        if (!before) {
            PushBack(node);
            return;
        }
        InsertAfter(before->m_previous, node);
    }
    void Remove(T* node)
    {
        if (node->m_previous) node->m_previous->m_next = node->m_next;
        else first = node->m_next;
        if (node->m_next) node->m_next->m_previous = node->m_previous;
        else last = node->m_previous;
        node->m_next = node->m_previous = nullptr;
        --count;
    }
    T* PopFront()
    {
        T* node = first;
        if (node) Remove(node);
        return node;
    }
    // Forgets every node (they are not touched).
    void Reset()
    {
        first = last = nullptr;
        count = 0;
    }
};

#endif
