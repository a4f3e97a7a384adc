// Shared small routines: file paths, hash newlines, powers of two, byte order, font stub.
#include "Files/Support/Support_Various.h"

#include "Files/Code/Code_Common.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Take(char* text)
{
    std::string s = text ? text : "<null>";
    MEM_FREE(text);
    return s;
}

TEST(Various, ExtractFilePath)
{
    struct Case { const char* path; const char* without; const char* with; };
    const Case cases[] = {
        {"dir/sub\\file.txt", "dir/sub", "dir/sub\\"},
        {"file.txt", "", ""},
        {"/file", "", "/"},
        {"a/b/", "a/b", "a/b/"},
        {"\xC3\xA9t\xC3\xA9/n\xC3\xA9.txt", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(ExtractFilePath(c.path, false)), c.without) << c.path;
        EXPECT_EQ(Take(ExtractFilePath(c.path, true)), c.with) << c.path;
    }
    EXPECT_EQ(Take(ExtractFilePath(nullptr, true)), "");
}

class HashNewlinesTest : public ::testing::Test {
protected:
    void TearDown() override { SetGameDataMajorVersion2(false); }
};

TEST_F(HashNewlinesTest, OlderDataTurnsHashesIntoLineFeeds)
{
    ASSERT_FALSE(IsGameDataMajorVersion2());
    struct Case { const char* in; const char* out; int32_t count; };
    const Case cases[] = {
        {"a#b", "a\nb", 3},
        {"a\\#b", "a#b", 3},
        {"\\##", "#\n", 2},
        {"\\\\#", "\\#", 2},
        {"#", "\n", 1},
        {"\xC3\xA9#\xE2\x82\xAC\\#", "\xC3\xA9\n\xE2\x82\xAC#", 4},
        {"no hash", "no hash", 7},
        {"", "", 0},
    };
    for (const Case& c : cases) {
        std::string buffer = c.in;
        EXPECT_EQ(ConvertHashNewlines(buffer.data()), c.count) << c.in;
        EXPECT_STREQ(buffer.c_str(), c.out) << c.in;
    }
    EXPECT_EQ(ConvertHashNewlines(nullptr), 0);
}

TEST_F(HashNewlinesTest, NewerDataIsLeftAlone)
{
    SetGameDataMajorVersion2(true);
    EXPECT_TRUE(IsGameDataMajorVersion2());
    std::string buffer = "a#\xC3\xA9\\#";
    EXPECT_EQ(ConvertHashNewlines(buffer.data()), 5);
    EXPECT_EQ(buffer, "a#\xC3\xA9\\#");
}

TEST(Various, NextPowerOfTwo)
{
    struct Case { uint32_t n, power; };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {1024, 1024}, {1025, 2048},
                          {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
    for (const Case& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.power) << c.n;
}

TEST(Various, ByteOrderMatchesTheHost)
{
    const uint16_t probe = 0x0102;
    uint8_t first;
    memcpy(&first, &probe, 1);
    EXPECT_EQ(IsBigEndianHost(), first == 0x01);
}

std::string s_message;

void CaptureMessage(const char* /*title*/, const char* text) { s_message = text; }

TEST(Various, StringToFontOnlyShowsAMessage)
{
    s_message.clear();
    SetMessageBoxHook(CaptureMessage);
    StringToFont();
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(s_message, "StringToFont() not implemented yet");
}

} // namespace
