// Memory manager: size classes, the page table, heap blocks with guard headers, aligned blocks.
#include "Platform/MemoryManager.h"

#include "Platform/Bucket.h"
#include "Platform/Console.h"
#include "Platform/Mutex.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kGuardA = 0xDEADC0DEu;
constexpr uint32_t kGuardB = 0xBAADB00Bu;
constexpr int32_t kAlignedMark = 0x1234ABCD;
constexpr size_t kHeaderSize = 32;

// Header in front of every heap block.
struct HeapHeader {
    int64_t zero;
    int32_t size;
    uint32_t guardA;
    uint32_t guardB;
    uint8_t unused[12];
};
static_assert(sizeof(HeapHeader) == kHeaderSize);

// The size classes live for the whole process, static destructors included: objects freed
// while other statics are torn down must still find their bucket.
struct SizeClasses {
    CBucket<8, 131072, true> b8;
    CBucket<16, 262144, true> b16;
    CBucket<32, 262144, true> b32;
    CBucket<64, 524288, true> b64;
    CBucket<128, 524288, true> b128;
    CBucket<256, 1048576, true> b256;
    CBucket<512, 2097152, true> b512;
    CBucket<16384, 262144, true> b16k;
    CBucketBase* all[8] = {&b8, &b16, &b32, &b64, &b128, &b256, &b512, &b16k};
};
static_assert(decltype(SizeClasses::b16k)::kBlocksPerPage == 15);

SizeClasses& Classes()
{
    static SizeClasses* classes = new SizeClasses;
    return *classes;
}

bool s_bucketsEnabled = false;
bool s_pageTableReady = false;
bool s_corrupted = false;
int64_t s_heapBytes = 0;
int64_t s_heapBlocks = 0;
MemoryManager::FailureHandler s_failureHandler = nullptr;

// Sorted {first byte, last byte} pairs of every registered page, as one flat array.
uintptr_t* s_pageTable = nullptr;
int s_pageCount = 0;
int s_pageCapacity = 0;

Mutex& Lock()
{
    // Made with the system malloc on first use so that it never depends on the manager.
    static Mutex* lock = [] {
        void* storage = malloc(sizeof(Mutex));
        return new (storage) Mutex("MemoryManagerMutex");
    }();
    return *lock;
}

struct Guard {
    Guard() { Lock().Lock(); }
    ~Guard() { Lock().Unlock(); }
};

void InsertPage(BucketPage* page, size_t bytes)
{
    if (s_pageCount + 1 >= s_pageCapacity) {
        s_pageCapacity += s_pageCapacity / 2;
        s_pageTable = static_cast<uintptr_t*>(realloc(s_pageTable, sizeof(uintptr_t) * 2 * s_pageCapacity));
    }
    uintptr_t first = reinterpret_cast<uintptr_t>(page);
    uintptr_t last = first + bytes - 1;
    uintptr_t* end = s_pageTable + 2 * s_pageCount;
    uintptr_t* at = std::lower_bound(s_pageTable, end, first);
    memmove(at + 2, at, (end - at) * sizeof(uintptr_t));
    at[0] = first;
    at[1] = last;
    ++s_pageCount;
}

void PreparePageTable()
{
    s_pageCapacity = 16;
    s_pageTable = static_cast<uintptr_t*>(malloc(sizeof(uintptr_t) * 2 * s_pageCapacity));
    s_pageCount = 0;
    for (CBucketBase* b : Classes().all) b->Reset();
    s_pageTableReady = true;
}

// Page holding p, or null.
BucketPage* FindPage(const void* p)
{
    if (!s_pageTableReady || s_pageCount == 0) return nullptr;
    auto addr = reinterpret_cast<uintptr_t>(p);
    uintptr_t* end = s_pageTable + 2 * s_pageCount;
    uintptr_t* at = std::lower_bound(s_pageTable, end, addr);
    if (at == end || ((at - s_pageTable) & 1) == 0) return nullptr;
    return reinterpret_cast<BucketPage*>(at[-1]);
}

template <class Bucket>
void* AllocFrom(Bucket& bucket)
{
    if (!bucket.HasFree()) {
        BucketPage* page = bucket.AddPage();
        if (!page) return nullptr;
        InsertPage(page, Bucket::kPageBytes);
    }
    return bucket.Pop();
}

void* AllocBucket(size_t size)
{
    SizeClasses& c = Classes();
    if (size <= 8) return AllocFrom(c.b8);
    if (size <= 16) return AllocFrom(c.b16);
    if (size <= 32) return AllocFrom(c.b32);
    if (size <= 64) return AllocFrom(c.b64);
    if (size <= 128) return AllocFrom(c.b128);
    if (size <= 256) return AllocFrom(c.b256);
    if (size <= 512) return AllocFrom(c.b512);
    return AllocFrom(c.b16k);
}

bool FitsBucket(size_t size) { return size <= 512 || size == 16384; }

uint32_t ClassSize(size_t size)
{
    uint32_t c = 8;
    while (c < size && c < 512) c <<= 1;
    return size <= 512 ? c : 16384;
}

// Reads the header position before a pointer that may not be ours; the bytes may lie
// in another allocator's bookkeeping, so the address sanitizer must not judge the read.
__attribute__((no_sanitize("address", "thread"))) bool HasGuards(const void* p)
{
    const auto* h = reinterpret_cast<const HeapHeader*>(static_cast<const uint8_t*>(p) - kHeaderSize);
    return h->guardA == kGuardA && h->guardB == kGuardB;
}

__attribute__((no_sanitize("address", "thread"))) bool ReadAlignedMark(const void* p, int32_t* offset)
{
    const auto* words = reinterpret_cast<const int32_t*>(static_cast<const uint8_t*>(p) - 8);
    if (words[0] != kAlignedMark || words[1] >= 0) return false;
    *offset = words[1] & 0x7FFFFFFF;
    return true;
}

HeapHeader* HeaderOf(void* p) { return reinterpret_cast<HeapHeader*>(static_cast<uint8_t*>(p) - kHeaderSize); }

// Underlying heap block of an aligned block, or null.
void* AlignedBase(void* p)
{
    int32_t offset;
    if (!ReadAlignedMark(p, &offset)) return nullptr;
    void* base = static_cast<uint8_t*>(p) - offset;
    return HasGuards(base) ? base : nullptr;
}

void* ReportFailure(size_t size)
{
    if (s_failureHandler) {
        MemoryManager::DumpTotal();
        char text[1024];
        snprintf(text, sizeof text, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                 static_cast<unsigned long long>(size));
        s_failureHandler(text, 1);
    }
    return nullptr;
}

} // namespace

void MemoryManager::Init()
{
    Guard g;
    s_bucketsEnabled = true;
}

void MemoryManager::SetFailureHandler(FailureHandler handler) { s_failureHandler = handler; }

void* MemoryManager::AllocRaw(size_t size, bool clear)
{
    Guard g;
    if (s_bucketsEnabled && FitsBucket(size)) {
        if (!s_pageTableReady) PreparePageTable();
        void* block = AllocBucket(size);
        // The tail past the request is always cleared: a later resize within the class keeps
        // the block, and growth must read as zeros.
        if (block) {
            uint32_t classSize = ClassSize(size);
            if (clear)
                memset(block, 0, classSize);
            else
                memset(static_cast<uint8_t*>(block) + size, 0, classSize - size);
        }
        return block;
    }
    if (size > SIZE_MAX - kHeaderSize) return nullptr;
    auto* h = static_cast<HeapHeader*>(clear ? calloc(1, size + kHeaderSize) : malloc(size + kHeaderSize));
    if (!h) return nullptr;
    h->zero = 0;
    h->size = static_cast<int32_t>(size);
    h->guardA = kGuardA;
    h->guardB = kGuardB;
    s_heapBytes += static_cast<int64_t>(size);
    ++s_heapBlocks;
    return h + 1;
}

void* MemoryManager::Alloc(size_t size, const char* /*file*/, int /*line*/, bool clear)
{
    if (size == 0) return nullptr;
    void* p = AllocRaw(size, clear);
    return p ? p : ReportFailure(size);
}

void* MemoryManager::AllocAligned(size_t size, size_t alignment, const char* /*file*/, int /*line*/, bool clear)
{
    if (size == 0) return nullptr;
    if (alignment == 0) alignment = 1;
    void* raw = AllocRaw(size + alignment - 1, false);
    if (!raw) return ReportFailure(size);
    auto start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = (start + alignment - 1) & ~(uintptr_t(alignment) - 1);
    if (aligned != start) {
        Guard g;
        auto* words = reinterpret_cast<int32_t*>(aligned - 8);
        words[0] = kAlignedMark;
        words[1] = static_cast<int32_t>((aligned - start) | 0x80000000u);
    }
    // Clear everything from the aligned address to the block's end: a later resize copies
    // that whole tail, so none of it may carry stale bytes.
    if (clear) memset(reinterpret_cast<void*>(aligned), 0, size + alignment - 1 - (aligned - start));
    return reinterpret_cast<void*>(aligned);
}

void MemoryManager::Free(void* p)
{
    if (!p) return;
    Guard g;
    if (BucketPage* page = FindPage(p)) {
        page->owner->FreeIfMine(p);
        return;
    }
    void* block = HasGuards(p) ? p : AlignedBase(p);
    if (block) {
        HeapHeader* h = HeaderOf(block);
        s_heapBytes -= h->size;
        --s_heapBlocks;
        h->guardA = h->guardB = 0;
        free(h);
        return;
    }
    free(p);
}

void* MemoryManager::Realloc(void* p, size_t size, const char* file, int line)
{
    if (!p) {
        if (size == 0) return nullptr;
        void* fresh = AllocRaw(size, true);
        return fresh ? fresh : ReportFailure(size);
    }
    uint32_t current;
    {
        Guard g;
        if (BucketPage* page = FindPage(p)) {
            current = page->owner->GetBlockSize();
        } else if (HasGuards(p)) {
            current = static_cast<uint32_t>(HeaderOf(p)->size);
        } else if (void* base = AlignedBase(p)) {
            // Only the bytes from the aligned address on belong to the caller.
            current = static_cast<uint32_t>(HeaderOf(base)->size) -
                      static_cast<uint32_t>(static_cast<uint8_t*>(p) - static_cast<uint8_t*>(base));
        } else {
            g_ProcessConsole.Output("Why are we reallocing a block that we didn't alloc?!\n");
            fflush(stdout);
            abort();
        }
    }
    if (current >= static_cast<uint32_t>(size)) return p;
    void* fresh = Alloc(size, file, line, true);
    if (!fresh) return nullptr;
    memcpy(fresh, p, current);
    Free(p);
    return fresh;
}

bool MemoryManager::IsAllocated(const void* p)
{
    if (!p) return false;
    Guard g;
    if (FindPage(p)) return false;
    return HasGuards(p) || AlignedBase(const_cast<void*>(p)) != nullptr;
}

uint32_t MemoryManager::BucketBlockSize(const void* p)
{
    Guard g;
    BucketPage* page = FindPage(p);
    return page ? page->owner->GetBlockSize() : 0;
}

void MemoryManager::DumpTotal()
{
    Guard g;
    g_ProcessConsole.Output("Total memory used = %ld(0x%08lx) bytes\n", static_cast<long>(s_heapBytes),
                            static_cast<unsigned long>(s_heapBytes));
}

int64_t MemoryManager::GetBucketBytes()
{
    Guard g;
    int64_t total = 0;
    for (CBucketBase* b : Classes().all) total += int64_t(b->FreeCount()) * b->GetBlockSize();
    return total;
}

int64_t MemoryManager::GetHeapBytesInUse()
{
    Guard g;
    return s_heapBytes;
}

int64_t MemoryManager::GetHeapBlockCount()
{
    Guard g;
    return s_heapBlocks;
}

bool MemoryManager::IsCorrupted() { return s_corrupted; }

void MemoryManager::VerifyBuckets()
{
    Guard g;
    for (CBucketBase* b : Classes().all) {
        if (!b->Verify()) {
            s_corrupted = true;
            g_ProcessConsole.Output("Memory corruption found in the %u-byte bucket\n", b->GetBlockSize());
            fflush(stdout);
            abort();
        }
    }
}

void DumpMemoryStats(int /*level*/, const char* /*title*/) {}
