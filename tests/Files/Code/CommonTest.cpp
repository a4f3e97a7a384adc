// Integer text in any base, the message box fallback and the WELL512a generator.
#include "Files/Code/Code_Common.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(ItoaTest, Bases)
{
    struct Case {
        int32_t value;
        int base;
        const char* text;
    };
    const Case cases[] = {
        {255, 16, "ff"}, {-255, 16, "-ff"}, {0, 2, "0"}, {5, 2, "101"}, {35, 36, "z"}, {-35, 36, "-z"},
        {123456, 10, "123456"}, {INT_MIN, 10, "-2147483648"}, {INT_MIN, 2, "-10000000000000000000000000000000"},
        {7, 37, ""}, {7, 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[40];
        EXPECT_STREQ(Itoa(c.value, buffer, c.base), c.text) << c.value << " base " << c.base;
    }
}

TEST(RandomTest, SeedingIsRepeatableAndStartsFromTheDocumentedState)
{
    RandomSeed(0);
    EXPECT_EQ(RandomLastSeed(), 0u);
    uint32_t first[8];
    for (uint32_t& v : first) v = RandomNext();
    RandomSeed(0);
    for (uint32_t v : first) EXPECT_EQ(RandomNext(), v);
    RandomSeed(12345);
    EXPECT_EQ(RandomLastSeed(), 12345u);
    EXPECT_NE(RandomNext(), first[0]);
}

TEST(RandomTest, FirstOutputMatchesTheGeneratorDefinition)
{
    // Seeding 0 fills word k with the k-th step of (x * 214013 + 2531011) >> 16.
    uint32_t s[16];
    uint32_t x = 0;
    for (uint32_t& w : s) {
        x = (x * 214013u + 2531011u) >> 16;
        w = x;
    }
    EXPECT_EQ(s[0], 38u);
    uint32_t a = s[0], c = s[13];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[9];
    c ^= c >> 11;
    a = s[0] = b ^ c;
    uint32_t d = a ^ ((a << 5) & 0xDA442D20u);
    a = s[15];
    uint32_t expected = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    RandomSeed(0);
    EXPECT_EQ(RandomNext(), expected);
}

TEST(RandomTest, RangesHold)
{
    RandomSeed(99);
    for (int i = 0; i < 20000; ++i) {
        uint32_t r = RandomInt(-6);
        EXPECT_LT(r, 6u);
        double real = RandomReal(1.0);
        EXPECT_GE(real, 0.0);
        EXPECT_LT(real, 1.0);
        double negative = RandomReal(-2.0);
        EXPECT_LE(negative, 0.0);
        EXPECT_GT(negative, -2.0);
    }
    EXPECT_LT(RandomInt(INT_MIN), 2147483648u);
}

TEST(ShowMessageTest, PrintsWithoutADialogAndUsesTheHookWithOne)
{
    testing::internal::CaptureStdout();
    ShowMessage("hello");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ShowMessage: hello\n");

    static std::string seen;
    SetMessageBoxTitle("Caption");
    SetMessageBoxHook([](const char* title, const char* text) { seen = std::string(title) + "|" + text; });
    ShowMessage("boxed");
    EXPECT_EQ(seen, "Caption|boxed");
    SetMessageBoxHook(nullptr);
}

} // namespace
