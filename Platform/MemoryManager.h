// The memory manager: size-class buckets for small blocks, tracked heap blocks otherwise.
//
// Requests up to 512 bytes and of exactly 16,384 bytes come from fixed-size blocks
// carved out of pages (CBucket); every other request comes from malloc behind a
// 32-byte header that marks the block as ours. A sorted table of page ranges tells,
// for any pointer, whether it lies in a bucket page. Blocks never shrink and growth
// is zero-filled. Every entry point takes the manager's recursive lock, so any thread
// may allocate and free.
#ifndef RUNNER_PLATFORM_MEMORYMANAGER_H
#define RUNNER_PLATFORM_MEMORYMANAGER_H

#include <cstddef>
#include <cstdint>

class MemoryManager {
public:
    using FailureHandler = void (*)(const char* text, int fatal);

    // Enables the buckets and makes the lock; called before any other allocation.
    static void Init();
    // Allocation failure: the text goes to the handler (the fatal reporter in a running game).
    static void SetFailureHandler(FailureHandler handler);

    static void* Alloc(size_t size, const char* file, int line, bool clear);
    // Bucket or heap, without failure handling; null on failure.
    static void* AllocRaw(size_t size, bool clear);
    static void* AllocAligned(size_t size, size_t alignment, const char* file, int line, bool clear);
    static void Free(void* p);
    static void* Realloc(void* p, size_t size, const char* file, int line);
    template <class T>
    static void ResizeInPlace(T** p, size_t size, const char* file, int line)
    {
        *p = static_cast<T*>(Realloc(*p, size, file, line));
    }
    // True for a heap block or an aligned heap block of the manager (bucket blocks answer false).
    static bool IsAllocated(const void* p);
    // Block size of a bucket block, or 0 when the pointer lies in no bucket page.
    static uint32_t BucketBlockSize(const void* p);

    static void DumpTotal();
    // Bytes held free in bucket pages.
    static int64_t GetBucketBytes();
    static int64_t GetHeapBytesInUse();
    static int64_t GetHeapBlockCount();
    static bool IsCorrupted();
    // Checks every registered bucket's free list; stops the process on corruption.
    static void VerifyBuckets();
};

// Empty hook called by the frame loop.
void DumpMemoryStats(int level, const char* title);

#define MEM_ALLOC(size) MemoryManager::Alloc((size), __FILE__, __LINE__, false)
#define MEM_ALLOC_CLEAR(size) MemoryManager::Alloc((size), __FILE__, __LINE__, true)
#define MEM_REALLOC(p, size) MemoryManager::Realloc((p), (size), __FILE__, __LINE__)
#define MEM_FREE(p) MemoryManager::Free(p)

#endif
