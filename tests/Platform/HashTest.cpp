// Key hashes, MurmurHash3 against published and cross-checked values, and the CRC-32 rules.
#include "Platform/Hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

TEST(MurmurHash3, MatchesReferenceValues)
{
    // Published x86_32 vectors, plus tails with high-bit bytes (read as unsigned)
    // cross-checked against an independent implementation.
    struct Case { std::string bytes; uint32_t seed; uint32_t expected; };
    const Case cases[] = {
        {"", 0, 0x00000000u},
        {"", 1, 0x514E28B7u},
        {"", 0xFFFFFFFFu, 0x81F16F39u},
        {std::string("\0\0\0\0", 4), 0, 0x2362F9DEu},
        {"\xFF\xFF\xFF\xFF", 0, 0x76293B50u},
        {"\x21\x43\x65\x87", 0, 0xF55B516Bu},
        {"\x21\x43\x65", 0, 0x7E4A8634u},
        {"\x21\x43", 0, 0xA0F7B07Au},
        {"\x21", 0, 0x72661CF4u},
        {"aaaa", 0x9747B28Cu, 0x5A97808Au},
        {"abc", 0x9747B28Cu, 0xC84A62DDu},
        {"Hello, world!", 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28Cu, 0x2FA826CDu},
        {"abc", 0, 0xB3DD93FAu},
        {"\xFF", 0, 0xFD6CF10Du},
        {"\x80\xFE\xFF", 0, 0x0A5E82C2u},
        {"abcd\xFF\x80", 0x9747B28Cu, 0x32358538u},
        {"\xFF\xFF\xFF\xFF\xFF", 0, 0x7A12E75Cu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MurmurHash3(c.bytes.data(), static_cast<int>(c.bytes.size()), c.seed), c.expected)
            << "length " << c.bytes.size() << " seed " << c.seed;
    }
}

TEST(MurmurHash3, ReadsUnalignedBlocks)
{
    alignas(8) char buffer[32] = "xThe quick brown fox";
    EXPECT_EQ(MurmurHash3(buffer + 1, 19, 7), MurmurHash3(std::string("The quick brown fox").data(), 19, 7));
}

TEST(HashCString, IsSeedZeroMurmurOfTheTextUpToItsEnd)
{
    EXPECT_EQ(HashCString(""), 0u);
    EXPECT_EQ(HashCString("abc"), 0xB3DD93FAu);
    const char withNul[] = "ab\0cd";
    EXPECT_EQ(HashCString(withNul), MurmurHash3("ab", 2, 0));
    EXPECT_EQ(HashCString(nullptr), 0u);
}

TEST(KeyHashes, IntAndPointerFormulas)
{
    struct IntCase { int32_t key; uint32_t expected; };
    const IntCase ints[] = {{0, 1u}, {1, 0x9E3779B2u}, {-1, 0x61C88650u}, {2, 0x3C6EF363u}};
    for (const IntCase& c : ints) EXPECT_EQ(HashInt32(c.key), c.expected) << c.key;

    struct PtrCase { uintptr_t address; uint32_t expected; };
    const PtrCase ptrs[] = {
        {0x0, 1u}, {0x3F, 1u}, {0x40, 8u}, {0x1000, 449u},
        // Only the low 32 bits of (p >> 6) × 7 + 1 are kept.
        {static_cast<uintptr_t>(0x00007FFFFFFFFFC0ull), 0xFFFFFFFAu},
    };
    for (const PtrCase& c : ptrs)
        EXPECT_EQ(HashPointer(reinterpret_cast<const void*>(c.address)), c.expected) << std::hex << c.address;
}

TEST(StringEquals, ComparesBytesAndHandlesNull)
{
    struct Case { const char* a; const char* b; bool equal; };
    std::string copy = "room";
    const Case cases[] = {
        {"room", copy.c_str(), true}, {"room", "rooms", false}, {"", "", true},
        {"", "a", false}, {"\xE9", "\xE9", true}, {nullptr, nullptr, true}, {nullptr, "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringEquals(c.a, c.b), c.equal) << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
        EXPECT_EQ(StringEquals(c.b, c.a), c.equal);
    }
}

TEST(Crc32, StartsAtAllOnesAndIsNotInverted)
{
    Crc32_InitTable();
    Crc32_InitTable();   // a second call changes nothing
    EXPECT_EQ(Crc32_Bytes("abc", 3), 0xCADBBE3Du);
    EXPECT_EQ(~Crc32_Bytes("abc", 3), 0x352441C2u);
    EXPECT_EQ(Crc32_Bytes("123456789", 9), ~0xCBF43926u);
    EXPECT_EQ(Crc32_Bytes("\x00", 1), ~0xD202EF8Du);
    EXPECT_EQ(Crc32_StringOrNull("abc"), 0xCADBBE3Du);
    EXPECT_EQ(Crc32_StringOrNull("123456789"), Crc32_Bytes("123456789", 9));
}

TEST(Crc32, EmptyNegativeAndNullAnswerAllOnes)
{
    EXPECT_EQ(Crc32_Bytes("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_Bytes("abc", -5), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_StringOrNull(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32_StringOrNull(""), 0xFFFFFFFFu);
}

TEST(Crc32DeathTest, WorksWithoutInitTableInAFreshProcess)
{
    // The "threadsafe" style re-runs the test binary for this test alone, so no other
    // test has touched the table there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool ok = Crc32_Bytes("abc", 3) == 0xCADBBE3Du &&
                            Crc32_StringOrNull("123456789") == ~0xCBF43926u;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
