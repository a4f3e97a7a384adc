// CHash: the chained table behind the id-keyed tables (objects by index, instances by id).
//
// A power-of-two array of buckets {first, last}; the bucket of a key is key & mask (keys
// are not hashed). A new node goes to the tail of its bucket and a lookup takes the first
// node whose key matches, so a duplicate key shadows nothing already there. Nodes come
// from the memory manager; the table never owns the values it points at.
#ifndef RUNNER_OBJECT_OBJECT_HASH_H
#define RUNNER_OBJECT_OBJECT_HASH_H

#include "Platform/MemoryManager.h"

#include <cstdint>
#include <type_traits>

template <class T>
class CHash {
public:
    struct Node {
        Node* prev;
        Node* next;
        int32_t key;
        T* value;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    // bucketCount is rounded up to a power of two (at least 1).
    explicit CHash(int32_t bucketCount)
    {
        int32_t n = 1;
        while (n < bucketCount && n < (1 << 30)) n <<= 1;
        m_buckets = static_cast<Bucket*>(MEM_ALLOC_CLEAR(sizeof(Bucket) * static_cast<size_t>(n)));
        m_mask = n - 1;
    }
    // Frees the nodes and the buckets; the values are left alone.
    ~CHash()
    {
        Clear();
        MEM_FREE(m_buckets);
    }
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;

    int32_t Count() const { return m_count; }
    int32_t Mask() const { return m_mask; }
    int32_t BucketCount() const { return m_mask + 1; }
    const Bucket& BucketAt(int32_t index) const { return m_buckets[index]; }

    // Appends a node for key at the tail of its bucket and answers it.
    Node* Insert(int32_t key, T* value)
    {
        Node* node = static_cast<Node*>(MEM_ALLOC(sizeof(Node)));
        node->key = key;
        node->value = value;
        node->next = nullptr;
        Bucket& b = m_buckets[BucketIndex(key)];
        node->prev = b.last;
        if (b.last) b.last->next = node;
        else b.first = node;
        b.last = node;
        ++m_count;
        return node;
    }

    // The first node of key's bucket holding key, or null.
    Node* FindNode(int32_t key) const
    {
        for (Node* n = m_buckets[BucketIndex(key)].first; n; n = n->next) {
            if (n->key == key) return n;
        }
        return nullptr;
    }

    T* Find(int32_t key) const
    {
        Node* n = FindNode(key);
        return n ? n->value : nullptr;
    }

    // Unlinks and frees the node; answers the value it held.
    T* RemoveNode(Node* node)
    {
        Bucket& b = m_buckets[BucketIndex(node->key)];
        if (node->prev) node->prev->next = node->next;
        else b.first = node->next;
        if (node->next) node->next->prev = node->prev;
        else b.last = node->prev;
        T* value = node->value;
        MEM_FREE(node);
        --m_count;
        return value;
    }

    // Removes the first node of key; answers its value, or null when there was none.
    T* Delete(int32_t key)
    {
        Node* n = FindNode(key);
        return n ? RemoveNode(n) : nullptr;
    }

    // Frees every node; the values are left alone.
    void Clear()
    {
        for (int32_t i = 0; i <= m_mask; ++i) {
            Node* n = m_buckets[i].first;
            while (n) {
                Node* next = n->next;
                MEM_FREE(n);
                n = next;
            }
            m_buckets[i].first = m_buckets[i].last = nullptr;
        }
        m_count = 0;
    }

    // The table walk: buckets from 0 upward, each from head to tail, stopping for good
    // at the first node whose value is null. f(key, value) may answer false to stop
    // early. The node's successor is read before f runs, so f may remove that node.
    // Answers false when the walk was stopped (by f or by a null value).
    template <class F>
    bool Walk(F&& f) const
    {
        for (int32_t i = 0; i <= m_mask; ++i) {
            Node* n = m_buckets[i].first;
            while (n) {
                Node* next = n->next;
                if (n->value == nullptr) return false;
                if constexpr (std::is_same_v<std::invoke_result_t<F&, int32_t, T*>, bool>) {
                    if (!f(n->key, n->value)) return false;
                } else {
                    f(n->key, n->value);
                }
                n = next;
            }
        }
        return true;
    }

private:
    uint32_t BucketIndex(int32_t key) const { return static_cast<uint32_t>(key) & static_cast<uint32_t>(m_mask); }

    Bucket* m_buckets = nullptr;
    int32_t m_mask = 0;
    int32_t m_count = 0;
};

#endif
