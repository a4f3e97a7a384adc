// UTF-8 primitives: lead-byte decoding, encoding, walks, comparisons, searches and truncated sequences.
#include "Files/Support/Support_Utf8.h"

#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

class Utf8Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }
};

// Text in a heap block of exactly its bytes (embedded NULs and what follows them included),
// so that a read past the end is caught by the address sanitizer.
class ExactText {
public:
    explicit ExactText(const std::string& bytes) : m_bytes(new char[bytes.size()])
    {
        memcpy(m_bytes.get(), bytes.data(), bytes.size());
    }
    const char* get() const { return m_bytes.get(); }

private:
    std::unique_ptr<char[]> m_bytes;
};

// Takes a memory-manager text and frees it.
std::string Take(char* text)
{
    std::string out = text ? text : "<null>";
    MEM_FREE(text);
    return out;
}

TEST_F(Utf8Test, DecodeTakesTheLengthFromTheLeadByteAlone)
{
    struct Case { const char* text; uint32_t code; int bytes; };
    const Case cases[] = {
        {"", 0, 0},
        {"A", 0x41, 1},
        {"\x7F", 0x7F, 1},
        {"\xC3\xA9x", 0xE9, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        // Overlong and unchecked continuation bytes are taken as they come.
        {"\xC1\x81", 0x41, 2},
        {"\xC3\x41z", 0xC1, 2},
        // A stray continuation byte is a lead: 0x80-0x9F two bytes, 0xA0-0xBF three.
        {"\x80\x80z", 0x00, 2},
        {"\xA1\x80\x80z", 0x1000, 3},
        // 11111xxx is no 4-byte lead; bit 0x20 makes it a 3-byte one.
        {"\xF8\x80\x80z", 0x8000, 3},
    };
    for (const Case& c : cases) {
        const char* p = c.text;
        EXPECT_EQ(DecodeUtf8Char(&p), c.code) << testing::PrintToString(c.text);
        EXPECT_EQ(p - c.text, c.bytes) << testing::PrintToString(c.text);
        EXPECT_EQ(Utf8PeekChar(c.text), c.code) << testing::PrintToString(c.text);
    }
}

TEST_F(Utf8Test, EncodeWritesTheShortestFormAndDropsBitsAbove21)
{
    struct Case { uint32_t code; const char* bytes; };
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200041, "\xF0\x80\x81\x81"},
    };
    for (const Case& c : cases) {
        char buffer[8] = {};
        char* w = buffer;
        EncodeUtf8Char(&w, c.code);
        EXPECT_EQ(std::string(buffer, w), c.bytes) << std::hex << c.code;
        EXPECT_EQ(Utf8CharSize(c.code), static_cast<int>(strlen(c.bytes))) << std::hex << c.code;
    }
}

TEST_F(Utf8Test, EncodeThenDecodeGivesBackEveryCodePointBelow2Pow21)
{
    for (uint32_t code = 1; code < 0x200000; code += (code < 0x1000 ? 1 : 97)) {
        char buffer[8] = {};
        char* w = buffer;
        EncodeUtf8Char(&w, code);
        const char* r = buffer;
        ASSERT_EQ(DecodeUtf8Char(&r), code);
        ASSERT_EQ(r, w);
    }
}

// A NUL where a continuation byte belongs: the pointer stops AT the NUL, the answer is
// kUtf8TruncatedChar, and decoding again answers 0 without moving. The bytes after the
// NUL would complete the sequence if they were read.
TEST_F(Utf8Test, DecodeOfATruncatedSequenceStopsAtTheNul)
{
    struct Case { std::string bytes; int nulAt; };
    const Case cases[] = {
        {std::string("\xC3\0\xA9", 3), 1},
        {std::string("\xE2\0\x82\xAC", 4), 1},
        {std::string("\xE2\x82\0\xAC", 4), 2},
        {std::string("\xF0\0\x9F\x98\x80", 5), 1},
        {std::string("\xF0\x9F\0\x98\x80", 5), 2},
        {std::string("\xF0\x9F\x98\0\x80", 5), 3},
    };
    for (const Case& c : cases) {
        ExactText text(c.bytes);
        const char* p = text.get();
        EXPECT_EQ(DecodeUtf8Char(&p), kUtf8TruncatedChar) << c.nulAt;
        EXPECT_EQ(p, text.get() + c.nulAt);
        EXPECT_EQ(DecodeUtf8Char(&p), 0u);
        EXPECT_EQ(p, text.get() + c.nulAt);
        EXPECT_EQ(Utf8NextChar(text.get()), text.get() + c.nulAt);
        EXPECT_EQ(Utf8PeekChar(text.get()), kUtf8TruncatedChar);
    }
}

// Every walk inherits the stop: a text ending in a cut sequence, with the missing bytes
// and more text lying after its NUL, is measured, compared and searched within itself.
TEST_F(Utf8Test, WalksOverATruncatedTailStayInsideTheText)
{
    ExactText cut3(std::string("ab\xE2\0\x82\xAC tail", 11));
    ExactText cut4(std::string("x\xF0\x9F\0\x98\x80 tail", 11));

    EXPECT_EQ(Utf8Length(cut3.get()), 3);
    EXPECT_EQ(Utf8Length(cut4.get()), 2);

    EXPECT_EQ(Utf8Compare(cut3.get(), "ab\xE2\x82\xAC"), static_cast<int>(kUtf8TruncatedChar) - 0x20AC);
    EXPECT_EQ(Utf8Compare(cut3.get(), cut3.get()), 0);
    EXPECT_EQ(Utf8CompareN(cut4.get(), "x\xF0\x9F", 5), 0);
    EXPECT_EQ(Utf8CompareN(cut4.get(), "x\xF0\x9F\x98\x80", 2), static_cast<int>(kUtf8TruncatedChar) - 0x1F600);

    EXPECT_EQ(Utf8FindSubstring(cut3.get(), "\xE2\x82\xAC"), nullptr);
    EXPECT_EQ(Utf8FindSubstring(cut3.get(), "tail"), nullptr);
    EXPECT_EQ(Utf8FindSubstring(cut4.get(), "\xF0\x9F"), cut4.get() + 1);
    EXPECT_EQ(Utf8IndexOf("\xF0\x9F\x98\x80", cut4.get()), -1);
    EXPECT_EQ(Utf8IndexOf("\xE2", cut3.get()), 2);
    EXPECT_EQ(Utf8FindLastOf(cut3.get(), ' ', 'l'), nullptr);

    EXPECT_EQ(Take(Utf8StripNonAscii(cut4.get())), "x");
    char* sub = Utf8CopyString(cut3.get());
    Utf8Substring(&sub, 1, 10);
    EXPECT_EQ(Take(sub), "b\xE2");
}

TEST_F(Utf8Test, LengthCountsCharacters)
{
    struct Case { const char* text; int length; };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xE2\x82\xAC", 1},
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", 5},
        {"\x80\x80\x80\x80", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8Length(c.text), c.length) << c.text;
}

TEST_F(Utf8Test, CompareAnswersTheDifferenceOfTheFirstDifferingCodePoints)
{
    struct Case { const char* a; const char* b; int result; };
    const Case cases[] = {
        {"", "", 0},
        {"abc", "abc", 0},
        {"abc", "abd", 'c' - 'd'},
        {"ab", "abc", -'c'},
        {"abc", "ab", 'c'},
        {"\xE2\x82\xAC", "\xC3\xA9", 0x20AC - 0xE9},
        {"\xC1\x81", "A", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8Compare(c.a, c.b), c.result) << c.a << " / " << c.b;
}

TEST_F(Utf8Test, CompareNoCaseFoldsOnlyAsciiLetters)
{
    EXPECT_EQ(Utf8CompareNoCase("HeLLo", "hello"), 0);
    EXPECT_EQ(Utf8CompareNoCase("a[", "A{"), '[' - '{');
    EXPECT_EQ(Utf8CompareNoCase("\xC3\x89", "\xC3\xA9"), 0xC9 - 0xE9);
    EXPECT_EQ(Utf8CompareNoCase("ABC", "ab"), 'c');
}

TEST_F(Utf8Test, CompareNLooksAtNoMoreThanNCharacters)
{
    struct Case { const char* a; const char* b; int n; int result; };
    const Case cases[] = {
        {"abc", "xyz", 0, 0},
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, 'c' - 'd'},
        {"ab", "ab", 5, 0},
        {"ab", "abc", 5, -'c'},
        {"abc", "ab", 3, 'c'},
        {"\xE2\x82\xAC" "a", "\xE2\x82\xAC" "b", 1, 0},
        {"\xE2\x82\xAC" "a", "\xE2\x82\xAC" "b", 2, 'a' - 'b'},
        // A negative count compares the first characters only.
        {"ax", "ay", -3, 0},
        {"ax", "bx", -1, 'a' - 'b'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8CompareN(c.a, c.b, c.n), c.result) << c.a << " / " << c.b << " n=" << c.n;
    }
}

TEST_F(Utf8Test, FindSubstringSearchesByCharacters)
{
    const char* text = "a\xE2\x82\xAC" "b\xE2\x82\xAC";
    struct Case { const char* haystack; const char* needle; int offset; };
    const Case cases[] = {
        {text, "\xE2\x82\xAC" "b", 1},
        {text, "b\xE2\x82\xAC", 4},
        {text, "\xE2\x82\xAC", 1},
        {text, "", 0},
        {text, "c", -1},
        {text, "b\xE2\x82\xAC" "c", -1},
        {"", "", -1},
        {"", "a", -1},
        // Code points decide: an overlong 'A' matches "A".
        {"x\xC1\x81", "A", 1},
    };
    for (const Case& c : cases) {
        const char* found = Utf8FindSubstring(c.haystack, c.needle);
        EXPECT_EQ(found ? found - c.haystack : -1, c.offset) << c.haystack << " / " << c.needle;
    }
}

TEST_F(Utf8Test, IndexOfCountsCharactersAndRefusesEmptyTexts)
{
    struct Case { const char* needle; const char* haystack; int index; };
    const Case cases[] = {
        {"\xE2\x82\xAC", "a\xE2\x82\xAC" "b", 1},
        {"b", "a\xE2\x82\xAC" "b", 2},
        {"a", "a", 0},
        {"", "abc", -1},
        {"a", "", -1},
        {"z", "abc", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Utf8IndexOf(c.needle, c.haystack), c.index) << c.needle << " / " << c.haystack;
}

TEST_F(Utf8Test, FindLastOfAnswersTheLastOfEitherCharacter)
{
    const char* path = "save/\xC3\xA9t\xC3\xA9\\slot/file\xE2\x82\xAC.dat";
    EXPECT_EQ(Utf8FindLastOf(path, '/', '\\'), strrchr(path, '/'));
    EXPECT_EQ(Utf8FindLastOf(path, '\\', 0x20AC), strstr(path, "\xE2\x82\xAC"));
    EXPECT_EQ(Utf8FindLastOf(path, '\\', '\\'), strchr(path, '\\'));
    EXPECT_EQ(Utf8FindLastOf(path, ':', ':'), nullptr);
    EXPECT_EQ(Utf8FindLastOf("", '/', '\\'), nullptr);
}

TEST_F(Utf8Test, StripNonAsciiDropsWholeCharacters)
{
    EXPECT_EQ(Take(Utf8StripNonAscii("a\xC3\xA9" "b\xF0\x9F\x98\x80" "c\xE2\x82\xAC")), "abc");
    EXPECT_EQ(Take(Utf8StripNonAscii("\xC3\xA9")), "");
    EXPECT_EQ(Utf8StripNonAscii(""), nullptr);
    EXPECT_EQ(Utf8StripNonAscii(nullptr), nullptr);
}

TEST_F(Utf8Test, CopyAndConcatMakeNewTexts)
{
    const char* source = "h\xC3\xA9llo";
    char* copy = Utf8CopyString(source);
    ASSERT_NE(copy, source);
    EXPECT_STREQ(copy, source);
    ConcatCString(&copy, " w\xE2\x82\xAC");
    EXPECT_EQ(Take(copy), "h\xC3\xA9llo w\xE2\x82\xAC");
    EXPECT_EQ(Utf8CopyString(nullptr), nullptr);

    char* empty = nullptr;
    ConcatCString(&empty, "x");
    EXPECT_EQ(Take(empty), "x");
}

TEST_F(Utf8Test, SubstringTakesCharactersFromAZeroBasedStart)
{
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    struct Case { int start; int count; const char* result; };
    const Case cases[] = {
        {0, 2, "a\xC3\xA9"},
        {1, 3, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {3, 100, "\xF0\x9F\x98\x80z"},
        {5, 1, ""},
        {99, 1, ""},
        {2, 0, ""},
        {2, -4, ""},
        {-3, 1, "a"},
    };
    for (const Case& c : cases) {
        char* s = Utf8CopyString(text);
        Utf8Substring(&s, c.start, c.count);
        EXPECT_EQ(Take(s), c.result) << c.start << "," << c.count;
    }
}

} // namespace
