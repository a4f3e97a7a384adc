// Memory manager: size classes, heap blocks, realloc rules and aligned blocks.
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class MemoryManagerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }
};

TEST_F(MemoryManagerTest, RequestsPickTheSmallestFittingClassOrTheHeap)
{
    struct Case { size_t size; uint32_t block; };
    const Case cases[] = {{1, 8}, {8, 8}, {9, 16}, {33, 64}, {200, 256}, {512, 512},
                          {513, 0}, {16383, 0}, {16384, 16384}, {16385, 0}};
    for (const Case& c : cases) {
        void* p = MemoryManager::Alloc(c.size, __FILE__, __LINE__, false);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ(MemoryManager::BucketBlockSize(p), c.block) << c.size;
        EXPECT_EQ(MemoryManager::IsAllocated(p), c.block == 0) << c.size;
        MemoryManager::Free(p);
    }
}

TEST_F(MemoryManagerTest, ZeroSizeAnswersNull)
{
    EXPECT_EQ(MemoryManager::Alloc(0, __FILE__, __LINE__, true), nullptr);
    EXPECT_EQ(MemoryManager::Realloc(nullptr, 0, __FILE__, __LINE__), nullptr);
}

TEST_F(MemoryManagerTest, FreshBucketBlocksHoldTheFillByteUnlessCleared)
{
    // Take 64-byte blocks until one comes from a page made for it (the free bytes jump).
    std::vector<void*> taken;
    uint8_t* fresh = nullptr;
    for (int i = 0; i < 2000000 && !fresh; ++i) {
        int64_t before = MemoryManager::GetBucketBytes();
        auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(40, __FILE__, __LINE__, false));
        taken.push_back(p);
        if (MemoryManager::GetBucketBytes() > before) fresh = p;
    }
    ASSERT_NE(fresh, nullptr);
    for (int i = 8; i < 40; ++i) EXPECT_EQ(fresh[i], 0x78) << i;
    for (int i = 40; i < 64; ++i) EXPECT_EQ(fresh[i], 0) << i;   // the tail past the request
    auto* cleared = static_cast<uint8_t*>(MemoryManager::Alloc(40, __FILE__, __LINE__, true));
    for (int i = 0; i < 40; ++i) EXPECT_EQ(cleared[i], 0) << i;
    MemoryManager::Free(cleared);
    for (void* p : taken) MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, ReallocNeverShrinksAndZeroFillsGrowth)
{
    auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(1000, __FILE__, __LINE__, false));
    memset(p, 0xAB, 1000);
    EXPECT_EQ(MemoryManager::Realloc(p, 500, __FILE__, __LINE__), p);
    EXPECT_EQ(MemoryManager::Realloc(p, 0, __FILE__, __LINE__), p);
    auto* q = static_cast<uint8_t*>(MemoryManager::Realloc(p, 2000, __FILE__, __LINE__));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(q[i], 0xAB) << i;
    for (int i = 1000; i < 2000; ++i) ASSERT_EQ(q[i], 0) << i;
    MemoryManager::Free(q);
}

TEST_F(MemoryManagerTest, ReallocWithinTheBucketClassKeepsTheBlockAndReadsZeroes)
{
    auto* p = static_cast<uint8_t*>(MemoryManager::Alloc(20, __FILE__, __LINE__, false));
    memset(p, 0xAB, 20);
    EXPECT_EQ(MemoryManager::Realloc(p, 30, __FILE__, __LINE__), p);
    for (int i = 20; i < 30; ++i) EXPECT_EQ(p[i], 0) << i;
    void* q = MemoryManager::Realloc(p, 40, __FILE__, __LINE__);
    EXPECT_NE(q, p);
    EXPECT_EQ(MemoryManager::BucketBlockSize(q), 64u);
    MemoryManager::Free(q);
}

TEST_F(MemoryManagerTest, HeapStatisticsFollowAllocAndFree)
{
    int64_t bytes = MemoryManager::GetHeapBytesInUse();
    int64_t blocks = MemoryManager::GetHeapBlockCount();
    void* p = MemoryManager::Alloc(5000, __FILE__, __LINE__, false);
    EXPECT_EQ(MemoryManager::GetHeapBytesInUse(), bytes + 5000);
    EXPECT_EQ(MemoryManager::GetHeapBlockCount(), blocks + 1);
    MemoryManager::Free(p);
    EXPECT_EQ(MemoryManager::GetHeapBytesInUse(), bytes);
    EXPECT_EQ(MemoryManager::GetHeapBlockCount(), blocks);
}

TEST_F(MemoryManagerTest, ForeignPointersGoToTheSystemFree)
{
    void* foreign = calloc(1, 64);
    EXPECT_FALSE(MemoryManager::IsAllocated(foreign));
    int64_t blocks = MemoryManager::GetHeapBlockCount();
    MemoryManager::Free(foreign);
    EXPECT_EQ(MemoryManager::GetHeapBlockCount(), blocks);
}

TEST_F(MemoryManagerTest, AlignedBlocksAreAlignedClearedAndFreeable)
{
    for (size_t alignment : {16u, 128u, 4096u}) {
        void* p = MemoryManager::AllocAligned(1000, alignment, __FILE__, __LINE__, true);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        EXPECT_TRUE(MemoryManager::IsAllocated(p));
        auto* bytes = static_cast<uint8_t*>(p);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(bytes[i], 0);
        auto* grown = static_cast<uint8_t*>(MemoryManager::Realloc(p, 8000, __FILE__, __LINE__));
        for (int i = 1000; i < 8000; ++i) ASSERT_EQ(grown[i], 0);
        MemoryManager::Free(grown);
    }
    void* small = MemoryManager::AllocAligned(100, 128, __FILE__, __LINE__, true);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small) % 128, 0u);
    MemoryManager::Free(small);
}

TEST_F(MemoryManagerTest, FreedBucketBlocksAreReused)
{
    void* a = MemoryManager::Alloc(100, __FILE__, __LINE__, false);
    MemoryManager::Free(a);
    void* b = MemoryManager::Alloc(100, __FILE__, __LINE__, false);
    EXPECT_EQ(a, b);
    MemoryManager::Free(b);
    MemoryManager::VerifyBuckets();
    EXPECT_FALSE(MemoryManager::IsCorrupted());
}

TEST(MemoryManagerDeathTest, ReallocOfAForeignBlockStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message goes to the process console (standard output); the process aborts.
    EXPECT_EXIT(
        {
            static char stackBlock[64] = {};
            MemoryManager::Realloc(stackBlock + 32, 128, __FILE__, __LINE__);
        },
        ::testing::KilledBySignal(SIGABRT), "");
}

} // namespace
