// CBucket: fixed-size blocks carved out of large pages, with an intrusive free list.
#ifndef RUNNER_PLATFORM_BUCKET_H
#define RUNNER_PLATFORM_BUCKET_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

class CBucketBase;

// Header in front of every page; the page's data follows it.
struct BucketPage {
    BucketPage* next;
    CBucketBase* owner;
};

class CBucketBase {
public:
    virtual ~CBucketBase() = default;
    // Empties the page list and the free list.
    virtual void Reset() = 0;
    // Every free-list block must lie in one of the bucket's pages.
    virtual bool Verify() const = 0;
    virtual uint32_t GetBlockSize() const = 0;
    // Puts a block back on the free list; unregistered buckets refuse foreign blocks.
    virtual bool FreeIfMine(void* block) = 0;

    int32_t UsedCount() const { return m_used; }
    int32_t FreeCount() const { return m_free; }

protected:
    BucketPage* m_pages = nullptr;   // newest first
    void* m_freeHead = nullptr;      // each free block's first word links to the next
    int32_t m_used = 0;
    int32_t m_free = 0;
};

// BlockSize bytes a block, PageSize bytes of data a page (plus one block for alignment),
// BlocksPerPage blocks linked per page. Registered buckets belong to the memory manager,
// whose page table finds them; unregistered ones are standalone pools without a lock.
template <uint32_t BlockSize, uint32_t PageSize, bool Registered,
          uint32_t BlocksPerPage = (BlockSize >= 16384 ? PageSize / BlockSize - 1 : PageSize / BlockSize)>
class CBucket final : public CBucketBase {
public:
    static constexpr uint32_t kBlockSize = BlockSize;
    static constexpr uint32_t kPageSize = PageSize;
    static constexpr uint32_t kBlocksPerPage = BlocksPerPage;
    static constexpr size_t kPageBytes = sizeof(BucketPage) + PageSize + BlockSize;

    void Reset() override
    {
        m_pages = nullptr;
        m_freeHead = nullptr;
        m_used = 0;
        m_free = 0;
    }

    bool Verify() const override
    {
        for (void* b = m_freeHead; b; b = *static_cast<void**>(b))
            if (!Owns(b)) return false;
        return true;
    }

    uint32_t GetBlockSize() const override { return kBlockSize; }

    bool FreeIfMine(void* block) override
    {
        if (!Registered && !Owns(block)) return false;
        *static_cast<void**>(block) = m_freeHead;
        m_freeHead = block;
        --m_used;
        ++m_free;
        return true;
    }

    bool HasFree() const { return m_freeHead != nullptr; }

    // Pops a free block; the caller makes a page first when none is free.
    void* Pop()
    {
        void* block = m_freeHead;
        m_freeHead = *static_cast<void**>(block);
        --m_free;
        ++m_used;
        return block;
    }

    // Makes a page from the system heap, filled with 0x78, and pushes all its blocks.
    // Answers the page (null on failure) so a registered owner can record its range.
    BucketPage* AddPage()
    {
        auto* page = static_cast<BucketPage*>(malloc(kPageBytes));
        if (!page) return nullptr;
        uint8_t* data = reinterpret_cast<uint8_t*>(page + 1);
        memset(data, 0x78, PageSize + BlockSize);
        page->next = m_pages;
        page->owner = this;
        m_pages = page;
        uintptr_t first = (reinterpret_cast<uintptr_t>(data) / BlockSize + 1) * BlockSize;
        // Link from the last block down so that blocks are handed out in address order.
        for (uint32_t i = BlocksPerPage; i-- > 0;) {
            void* block = reinterpret_cast<void*>(first + uintptr_t(i) * BlockSize);
            *static_cast<void**>(block) = m_freeHead;
            m_freeHead = block;
        }
        m_free += BlocksPerPage;
        return page;
    }

    // Pops a block, making a page when needed; null when no page can be made.
    void* Alloc()
    {
        if (!m_freeHead && !AddPage()) return nullptr;
        return Pop();
    }

    bool Owns(const void* p) const
    {
        auto addr = reinterpret_cast<uintptr_t>(p);
        for (const BucketPage* page = m_pages; page; page = page->next) {
            auto start = reinterpret_cast<uintptr_t>(page);
            if (addr >= start && addr < start + kPageBytes) return true;
        }
        return false;
    }
};

#endif
