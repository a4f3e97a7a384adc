// RTreeNodePool: the block allocator with a free list behind the R-tree's nodes.
#include "Files/Object/Object_RTree.h"

#include "Platform/MemoryManager.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kFirstBlockCapacity = 4;

// A block that could not be had: the memory manager has already made its fatal report when
// a handler is installed; without one there is nothing sound left to hand out.
void* Checked(void* p)
{
    if (!p) abort();
    return p;
}

} // namespace

// Starts with one zero-filled block; a node is at least a pointer wide so that it can carry
// the free-list link.
RTreeNodePool::RTreeNodePool(size_t nodeSize, int32_t nodesPerBlock)
    : m_nodeSize(nodeSize < sizeof(void*) ? sizeof(void*) : nodeSize), m_nodesPerBlock(nodesPerBlock < 1 ? 1 : nodesPerBlock)
{
    AddBlock();
}

// Frees the blocks and the block array; the nodes in them are not visited.
RTreeNodePool::~RTreeNodePool()
{
    for (int32_t i = 0; i < m_blockCount; ++i) MEM_FREE(m_blocks[i]);
    MEM_FREE(m_blocks);
}

// Appends a zero-filled block, doubling the block array when it is full.
void RTreeNodePool::AddBlock()
{
    if (m_blockCount == m_blockCapacity) {
        const int32_t capacity = m_blockCapacity ? m_blockCapacity * 2 : kFirstBlockCapacity;
        m_blocks = static_cast<uint8_t**>(Checked(MEM_REALLOC(m_blocks, sizeof(uint8_t*) * static_cast<size_t>(capacity))));
        m_blockCapacity = capacity;
    }
    m_blocks[m_blockCount++] =
        static_cast<uint8_t*>(Checked(MEM_ALLOC_CLEAR(m_nodeSize * static_cast<size_t>(m_nodesPerBlock))));
    m_usedInNewest = 0;
}

void* RTreeNodePool::Take()
{
    if (m_freeList) {
        void* node = m_freeList;
        memcpy(&m_freeList, node, sizeof(void*));
        return node;
    }
    if (m_usedInNewest == m_nodesPerBlock) AddBlock();
    return m_blocks[m_blockCount - 1] + m_nodeSize * static_cast<size_t>(m_usedInNewest++);
}

void RTreeNodePool::Give(void* node)
{
    memcpy(node, &m_freeList, sizeof(void*));
    m_freeList = node;
}

int64_t RTreeNodePool::CountFree() const
{
    int64_t n = 0;
    for (void* p = m_freeList; p; memcpy(&p, p, sizeof(void*))) ++n;
    return n;
}
