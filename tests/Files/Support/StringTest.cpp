// String built-in cores: positions, copies and edits, replacement, formatting, codes, case and filters.
#include "Files/Support/Support_String.h"

#include "Files/Code/Code_Error.h"
#include "Files/Support/Support_Utf8.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

class StringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }
};

// Takes a memory-manager text and frees it.
std::string Take(char* text)
{
    std::string out = text ? text : "<null>";
    MEM_FREE(text);
    return out;
}

// Text in a heap block of exactly its bytes, so that a read past the end is caught by
// the address sanitizer; bytes after an embedded NUL show a walk that went too far.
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

const char* const kEuro = "\xE2\x82\xAC";

TEST_F(StringTest, LengthsCountCharactersOrBytes)
{
    struct Case { const char* text; int length; int bytes; };
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {kEuro, 1, 3},
        {"a\xC3\xA9\xF0\x9F\x98\x80", 3, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StringLength(c.text), c.length) << c.text;
        EXPECT_EQ(StringByteLength(c.text), c.bytes) << c.text;
    }
}

TEST_F(StringTest, ChrAnsiCharAndOrd)
{
    struct Case { int32_t code; const char* chr; const char* ansi; };
    const Case cases[] = {
        {0, "", ""},
        {65, "A", "A"},
        {127, "\x7F", "\x7F"},
        {-1, "\x7F", "\xFF"},
        {-191, "A", "A"},
        {-128, "", "\x80"},
        {128, "\xC2\x80", "\x80"},
        {233, "\xC3\xA9", "\xE9"},
        {256, "\xC4\x80", ""},
        {8364, "\xE2\x82\xAC", "\xAC"},
        {0x1F600, "\xF0\x9F\x98\x80", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(StringChr(c.code)), c.chr) << c.code;
        EXPECT_EQ(Take(StringAnsiChar(c.code)), c.ansi) << c.code;
    }

    EXPECT_EQ(StringOrd(""), 0u);
    EXPECT_EQ(StringOrd("Abc"), 65u);
    EXPECT_EQ(StringOrd("\xE2\x82\xAC" "x"), 8364u);
    EXPECT_EQ(StringOrd("\xF0\x9F\x98\x80"), 0x1F600u);
}

// Positions count characters from 1; the euro sign is one character of three bytes.
TEST_F(StringTest, PositionSearches)
{
    const std::string euros = std::string("a") + kEuro + "b" + kEuro;
    struct Case { const char* what; const char* substr; const char* str; int start; int result; };
    const Case cases[] = {
        {"pos", "b", "abc", 0, 2},
        {"pos", "", "abc", 0, 0},
        {"pos", "a", "", 0, 0},
        {"pos", "x", "abc", 0, 0},
        {"pos", "abcd", "abc", 0, 0},
        {"pos", kEuro, euros.c_str(), 0, 2},
        {"pos_ext", "", "abc", 0, 1},
        {"pos_ext", "", "abc", 2, 3},
        {"pos_ext", "", "abc", 3, 0},
        {"pos_ext", "a", "abca", 0, 1},
        {"pos_ext", "a", "abca", 1, 4},
        {"pos_ext", "a", "abca", -1, 0},
        {"pos_ext", "a", "abca", 4, 0},
        {"pos_ext", "a", "abca", 99, 0},
        {"pos_ext", kEuro, euros.c_str(), 2, 4},
        {"last_pos", "", "abc", 0, 3},
        {"last_pos", "a", "abca", 0, 4},
        {"last_pos", "ab", "ababx", 0, 3},
        {"last_pos", "x", "abc", 0, 0},
        {"last_pos", "", "", 0, 0},
        {"last_pos", kEuro, euros.c_str(), 0, 4},
        {"last_pos_ext", "a", "abca", 0, 0},
        {"last_pos_ext", "a", "abca", -5, 0},
        {"last_pos_ext", "a", "abca", 3, 1},
        {"last_pos_ext", "a", "abca", 4, 4},
        {"last_pos_ext", "a", "abca", 10, 4},
        {"last_pos_ext", "ca", "abca", 2, 0},
        {"last_pos_ext", "ca", "abca", 99, 3},
        {"last_pos_ext", "abcab", "abca", 99, 0},
        {"last_pos_ext", kEuro, euros.c_str(), 3, 2},
    };
    for (const Case& c : cases) {
        const std::string what = c.what;
        int result = -1;
        if (what == "pos") result = StringPos(c.substr, c.str);
        if (what == "pos_ext") result = StringPosExt(c.substr, c.str, c.start);
        if (what == "last_pos") result = StringLastPos(c.substr, c.str);
        if (what == "last_pos_ext") result = StringLastPosExt(c.substr, c.str, c.start);
        EXPECT_EQ(result, c.result) << what << "('" << c.substr << "', '" << c.str << "', " << c.start << ")";
    }
}

TEST_F(StringTest, CharacterAndByteAccess)
{
    const std::string text = std::string("h") + kEuro + "llo";
    struct Case { const char* str; int index; const char* charAt; int32_t ordAt; };
    const Case cases[] = {
        {"hello", 0, "h", 'h'},
        {"hello", -7, "h", 'h'},
        {"hello", 5, "o", 'o'},
        {"hello", 6, "", -1},
        {"", 1, "", -1},
        {text.c_str(), 2, kEuro, 0x20AC},
        {text.c_str(), 3, "l", 'l'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(StringCharAt(c.str, c.index)), c.charAt) << c.str << " @" << c.index;
        EXPECT_EQ(StringOrdAt(c.str, c.index), c.ordAt) << c.str << " @" << c.index;
    }

    struct ByteCase { const char* str; int index; int byte; };
    const ByteCase bytes[] = {
        {"abc", 1, 'a'}, {"abc", 3, 'c'}, {"abc", 0, 'a'}, {"abc", -4, 'a'},
        {"abc", 10, 'c'}, {"", 1, 0}, {text.c_str(), 2, 0xE2}, {text.c_str(), 4, 0xAC},
    };
    for (const ByteCase& c : bytes) EXPECT_EQ(StringByteAt(c.str, c.index), c.byte) << c.str << " @" << c.index;
}

TEST_F(StringTest, SetByteAtReplacesOneByteOfACopy)
{
    const char* source = "abc";
    EXPECT_EQ(Take(StringSetByteAt(source, 1, 'X')), "Xbc");
    EXPECT_EQ(Take(StringSetByteAt(source, 3, 0x100 + 'Z')), "abZ");
    EXPECT_EQ(Take(StringSetByteAt(source, 2, 0)), "a");
    EXPECT_STREQ(source, "abc");
}

TEST_F(StringTest, SetByteAtOutsideTheTextReportsAndAnswersTheUnchangedCopy)
{
    struct Case { const char* str; int index; bool fails; const char* result; };
    const Case cases[] = {
        {"abc", 0, true, "abc"}, {"abc", -1, true, "abc"}, {"abc", 4, true, "abc"},
        {"", 1, true, ""}, {"abc", 3, false, "abX"},
    };
    for (const Case& c : cases) {
        ErrorProbe probe;
        EXPECT_EQ(Take(StringSetByteAt(c.str, c.index, 'X')), c.result) << c.str << " @" << c.index;
        EXPECT_EQ(probe.Failed(), c.fails) << c.str << " @" << c.index;
    }
}

TEST_F(StringTest, CopyDeleteAndInsertBounds)
{
    const std::string mixed = std::string("a") + kEuro + "b\xC3\xA9";
    struct Case { const char* what; const char* str; int index; int count; const char* result; };
    const Case cases[] = {
        {"copy", "hello", 0, 2, "he"},
        {"copy", "hello", -3, 2, "he"},
        {"copy", "hello", 4, 10, "lo"},
        {"copy", "hello", 9, 2, ""},
        {"copy", "hello", 6, 1, ""},
        {"copy", "hello", 2, -1, ""},
        {"copy", "hello", 2, 0, ""},
        {"copy", mixed.c_str(), 2, 2, "\xE2\x82\xAC" "b"},
        {"delete", "hello", 0, 2, "hello"},
        {"delete", "hello", 2, 0, "hello"},
        {"delete", "hello", 2, -1, "hello"},
        {"delete", "hello", 6, 1, "hello"},
        {"delete", "hello", 4, 10, "hel"},
        {"delete", "hello", 1, 1, "ello"},
        {"delete", "hello", 2, 3, "ho"},
        {"delete", "hello", 1, INT_MAX, ""},
        {"delete", mixed.c_str(), 2, 1, "ab\xC3\xA9"},
        {"insert", "abc", 0, 0, "Xabc"},
        {"insert", "abc", -9, 0, "Xabc"},
        {"insert", "abc", 2, 0, "aXbc"},
        {"insert", "abc", 4, 0, "abcX"},
        {"insert", "abc", 99, 0, "abcX"},
        {"insert", "", 1, 0, "X"},
        {"insert", mixed.c_str(), 3, 0, "a\xE2\x82\xAC" "Xb\xC3\xA9"},
    };
    for (const Case& c : cases) {
        const std::string what = c.what;
        char* result = nullptr;
        if (what == "copy") result = StringCopy(c.str, c.index, c.count);
        if (what == "delete") result = StringDelete(c.str, c.index, c.count);
        if (what == "insert") result = StringInsert("X", c.str, c.index);
        EXPECT_EQ(Take(result), c.result) << what << "('" << c.str << "', " << c.index << ", " << c.count << ")";
    }
    EXPECT_EQ(Take(StringInsert(kEuro, "ab", 2)), "a\xE2\x82\xAC" "b");
    EXPECT_EQ(Take(StringInsert("", "ab", 2)), "ab");
}

TEST_F(StringTest, ReplaceAndCountOverlapRules)
{
    struct Case { const char* str; const char* substr; const char* newStr; const char* first; const char* all; int count; };
    const Case cases[] = {
        {"aaaa", "aa", "b", "baa", "bb", 3},
        {"aaa", "aa", "b", "ba", "ba", 2},
        {"hello world", "o", "0", "hell0 world", "hell0 w0rld", 2},
        {"abc", "x", "y", "abc", "abc", 0},
        {"abc", "", "y", "abc", "abc", 3},
        {"", "a", "b", "", "", 0},
        {"", "", "b", "", "", 0},
        {"abab", "ab", "", "ab", "", 2},
        {"abc", "bcd", "X", "abc", "abc", 0},
        {"a\xE2\x82\xAC" "b\xE2\x82\xAC", "\xE2\x82\xAC", "\xC3\xA9\xC3\xA9", "a\xC3\xA9\xC3\xA9" "b\xE2\x82\xAC",
         "a\xC3\xA9\xC3\xA9" "b\xC3\xA9\xC3\xA9", 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(StringReplace(c.str, c.substr, c.newStr)), c.first) << c.str << " / " << c.substr;
        EXPECT_EQ(Take(StringReplaceAll(c.str, c.substr, c.newStr)), c.all) << c.str << " / " << c.substr;
        EXPECT_EQ(StringCount(c.substr, c.str), c.count) << c.str << " / " << c.substr;
    }
}

// Many growths of the output block, and a text whose end is shorter than substr (its
// block ends at the NUL, so a comparison reading past it is caught under the sanitizer).
TEST_F(StringTest, ReplaceAllGrowsItsOutputAndStopsAtTheEndOfTheText)
{
    std::string source;
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        source += "x.";
        expected += "\xE2\x82\xAC\xE2\x82\xAC.";
    }
    EXPECT_EQ(Take(StringReplaceAll(source.c_str(), "x", "\xE2\x82\xAC\xE2\x82\xAC")), expected);

    ExactText shortTail(std::string("abcab", 6));
    EXPECT_EQ(Take(StringReplaceAll(shortTail.get(), "abc", "Z")), "Zab");
    EXPECT_EQ(Take(StringReplace(shortTail.get(), "abzz", "Z")), "abcab");
}

TEST_F(StringTest, RepeatConcatenatesCountTimes)
{
    struct Case { const char* str; int count; const char* result; };
    const Case cases[] = {
        {"ab", 3, "ababab"}, {"ab", 1, "ab"}, {"ab", 0, ""}, {"ab", -2, ""},
        {"", INT_MAX, ""}, {kEuro, 2, "\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const Case& c : cases) EXPECT_EQ(Take(StringRepeat(c.str, c.count)), c.result) << c.str << " x" << c.count;
}

TEST_F(StringTest, FormatPadsToTotalDigitsAndRoundsLikeTheCLibrary)
{
    struct Case { double value; int total; int decimals; const char* result; };
    const Case cases[] = {
        {3.14159, 5, 2, "    3.14"},
        {2.5, 0, 0, "2"},
        {3.5, 0, 0, "4"},
        {0.125, 0, 2, "0.12"},
        {-3.14159, 5, 2, "   -3.14"},
        {3.7, 3, -1, "  4"},
        {3.7, -3, 1, "3.7"},
        {1234.5, 2, 1, "1234.5"},
        {42, 4, 0, "  42"},
        {0.5, 1, 3, "0.500"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(StringFormatReal(c.value, c.total, c.decimals)), c.result)
            << c.value << ", " << c.total << ", " << c.decimals;
    }
}

// Results far beyond a small fixed area are built whole; the arguments are clamped.
TEST_F(StringTest, FormatIsSafeForAnyTotalOrDecimals)
{
    std::string big = Take(StringFormatReal(1e308, 0, 2));
    EXPECT_EQ(big.size(), 309u + 3u);
    EXPECT_EQ(big.substr(0, 4), "1000");
    EXPECT_EQ(big.substr(big.size() - 3), ".00");

    std::string wide = Take(StringFormatReal(7, 1000, 0));
    EXPECT_EQ(wide, std::string(999, ' ') + "7");

    std::string precise = Take(StringFormatReal(0.5, 0, 600));
    EXPECT_EQ(precise, "0." + std::string("5") + std::string(599, '0'));

    std::string clamped = Take(StringFormatReal(1, INT_MAX, INT_MAX));
    EXPECT_EQ(clamped.size(), static_cast<size_t>(2 * kStringFormatMaxField + 1));
    EXPECT_EQ(clamped.substr(clamped.size() - kStringFormatMaxField - 2, 3), "1.0");
}

TEST_F(StringTest, CharacterClassFiltersKeepOnlyAscii)
{
    struct Case { const char* str; const char* letters; const char* digits; const char* both; };
    const Case cases[] = {
        {"a1\xC3\xA9", "a", "1", "a1"},
        {"Zz09 _-!", "Zz", "09", "Zz09"},
        {"\xD9\xA3\xC3\x89\xE2\x82\xAC", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(StringLetters(c.str)), c.letters) << c.str;
        EXPECT_EQ(Take(StringDigits(c.str)), c.digits) << c.str;
        EXPECT_EQ(Take(StringLettersDigits(c.str)), c.both) << c.str;
    }
}

TEST_F(StringTest, HashToNewlineHonoursBackslashEscapes)
{
    struct Case { const char* str; const char* result; };
    const Case cases[] = {
        {"a#b", "a\r\nb"},
        {"#", "\r\n"},
        {"##", "\r\n\r\n"},
        {"a\\#b", "a\\#b"},
        {"\\##", "\\#\r\n"},
        {"\\x#", "\\x\r\n"},
        {"\\\\#", "\\\\#"},
        {"\xE2\x82\xAC#\xC3\xA9", "\xE2\x82\xAC\r\n\xC3\xA9"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Take(StringHashToNewline(c.str)), c.result) << c.str;
}

// The conversions select the environment's locale; the fixture points it at C.UTF-8
// and puts the environment back afterwards.
class StringCaseTest : public StringTest {
protected:
    void SetUp() override
    {
        if (const char* old = getenv("LC_ALL")) m_saved = old;
        setenv("LC_ALL", "C.UTF-8", 1);
    }
    void TearDown() override
    {
        if (m_saved) {
            setenv("LC_ALL", m_saved->c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }

private:
    std::optional<std::string> m_saved;
};

TEST_F(StringCaseTest, LowerAndUpperConvertNonAsciiAndRestoreTheCLocale)
{
    struct Case { const char* str; const char* lower; const char* upper; };
    const Case cases[] = {
        {"Hello, World 42", "hello, world 42", "HELLO, WORLD 42"},
        {"\xC3\x89" "cole \xC3\xA9t\xC3\xA9", "\xC3\xA9" "cole \xC3\xA9t\xC3\xA9", "\xC3\x89" "COLE \xC3\x89T\xC3\x89"},
        // The sharp s has no single upper-case code point and stays.
        {"stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRA\xC3\x9F" "E"},
        // Conversions that change the encoded length: U+0130 (2 bytes) lowers to 'i',
        // U+0250 (2 bytes) uppers to U+2C6F (3 bytes).
        {"\xC4\xB0x", "ix", "\xC4\xB0X"},
        {"\xC9\x90", "\xC9\x90", "\xE2\xB1\xAF"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Take(StringLower(c.str)), c.lower) << c.str;
        EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
        EXPECT_EQ(Take(StringUpper(c.str)), c.upper) << c.str;
        EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
    }
}

// A text whose last sequence is cut by the NUL (the missing bytes and more text follow
// the NUL): every built-in stays inside the text. The re-encoding ones turn the cut
// character into U+FFFD.
TEST_F(StringCaseTest, TruncatedTailStaysInsideTheTextForEveryBuiltIn)
{
    ExactText cut(std::string("ab\xE2\0\x82\xAC#tail", 11));
    const char* s = cut.get();
    const std::string replacement = "\xEF\xBF\xBD";

    EXPECT_EQ(StringLength(s), 3);
    EXPECT_EQ(StringByteLength(s), 3);
    EXPECT_EQ(StringPos("\xE2", s), 3);
    EXPECT_EQ(StringPos(kEuro, s), 0);
    EXPECT_EQ(StringPos("tail", s), 0);
    EXPECT_EQ(StringPosExt("", s, 3), 0);
    EXPECT_EQ(StringLastPos("", s), 3);
    EXPECT_EQ(StringLastPosExt("\xE2", s, 99), 3);
    EXPECT_EQ(StringCount("", s), 3);
    EXPECT_EQ(Take(StringCharAt(s, 3)), "\xE2");
    EXPECT_EQ(Take(StringCharAt(s, 4)), "");
    EXPECT_EQ(StringOrdAt(s, 3), static_cast<int32_t>(kUtf8TruncatedChar));
    EXPECT_EQ(StringOrdAt(s, 4), -1);
    EXPECT_EQ(StringByteAt(s, 99), 0xE2);
    EXPECT_EQ(Take(StringCopy(s, 2, 10)), "b\xE2");
    EXPECT_EQ(Take(StringHashToNewline(s)), "ab\xE2");
    EXPECT_EQ(Take(StringLetters(s)), "ab");
    EXPECT_EQ(Take(StringRepeat(s, 2)), "ab\xE2" "ab\xE2");

    EXPECT_EQ(Take(StringDelete(s, 1, 1)), "b" + replacement);
    EXPECT_EQ(Take(StringInsert("X", s, 99)), "ab" + replacement + "X");
    EXPECT_EQ(Take(StringReplaceAll(s, "b", "B")), "aB" + replacement);
    EXPECT_EQ(Take(StringUpper(s)), "AB" + replacement);
}

} // namespace
