// Text layout and drawing with a font from a data file: line splitting (breaks, '#', wrapping),
// measuring, the draw font and alignment state, and where each line's glyph quads land.
#include "Common/LoadedDataGLTest.h"

#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Support/Support_Various.h"
#include "tools/datafile/DataFileWriter.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kLineHeight = 10;

// Advances: '.' 1, '\' 2, ' ' 3, 'a' 4, 'b' 5, '#' 6, 'M' 7. Every glyph is 1..8 pixels of a 64 x 16
// page, 10 high, offset 0, so the first vertex of a line's first quad sits at (pen - 1, y - 1).
datafile::DataFileWriter Writer()
{
    datafile::DataFileWriter w(nullptr, 0);
    w.Header().version = 17;
    w.AddTexturePage({0, 0, datatest::PagePNG(64, 16, [](int, int) { return 0xFFFFFFFFu; })});
    w.AddTexturePageEntry(datatest::WholeEntry(0, 0, 64, 16));

    datafile::FontSpec font;
    font.name = "fntText";
    font.fontName = "Test";
    font.first = 32;
    font.last = 127;
    font.texturePageEntry = 0;
    const std::pair<uint16_t, int16_t> advances[] = {{' ', 3}, {'#', 6}, {'.', 1}, {'M', 7},
                                                     {'\\', 2}, {'a', 4}, {'b', 5}};
    int16_t x = 0;
    for (const auto& [code, shift] : advances) {
        datafile::FontGlyphSpec g;
        g.code = code;
        g.x = x;
        g.y = 0;
        g.width = shift;
        g.height = kLineHeight;
        g.shift = shift;
        g.offset = 0;
        font.glyphs.push_back(g);
        x = static_cast<int16_t>(x + 8);
    }
    w.AddFont(font);
    return w;
}

// A line of code points as UTF-8 (test texts are ASCII but for the decoding case).
std::string LineText(const uint32_t* line)
{
    std::string s;
    for (; *line; ++line) {
        if (*line < 0x80) {
            s += static_cast<char>(*line);
        } else {
            s += "U+" + std::to_string(*line);
        }
    }
    return s;
}

std::vector<std::string> Split(const char* text, int32_t width)
{
    std::vector<char> copy(text, text + strlen(text) + 1);
    TStringList list;
    SelectDrawFont();
    SplitTextLines(copy.data(), width, &list);
    std::vector<std::string> lines;
    for (int32_t i = 0; i < list.count; ++i) lines.push_back(LineText(list.Line(i)));
    EXPECT_EQ(list.Line(list.count), nullptr);
    return lines;
}

std::vector<uint32_t> Codes(const char* s)
{
    std::vector<uint32_t> t;
    for (; *s; ++s) t.push_back(static_cast<uint8_t>(*s));
    t.push_back(0);
    return t;
}

class TextLayoutTest : public datatest::LoadedDataGLTest {
protected:
    void SetUp() override
    {
        LoadedDataGLTest::SetUp();
        CornerIdFlag = false;
        if (m_gl) {
            gltest::ResetRenderer({.growBatch = true});
            FlushBatch();
            ResetBatch();
        }
        std::string out;
        ASSERT_TRUE(datatest::Load(datatest::Build(Writer()), &out)) << out;
        SetGameDataMajorVersion2(true);
        ResetDrawState();
        SetDrawColour(0xFFFFFF);
        SetDrawAlpha(1);
        SetDrawFont(0);
        ASSERT_EQ(GetDrawFont(), 0);
    }

    void TearDown() override
    {
        if (m_gl) {
            ResetBatch();
            FlushBatch();
        }
        SetGameDataMajorVersion2(false);
        FreeDrawState();
        LoadedDataGLTest::TearDown();
    }

    static std::vector<BatchVertex2D> TakeQueued()
    {
        const auto* v = reinterpret_cast<const BatchVertex2D*>(g_Batch.memory);
        std::vector<BatchVertex2D> out(v, v + g_Batch.count);
        ResetBatch();
        return out;
    }
    static void ExpectSameVertices(const std::vector<BatchVertex2D>& got, const std::vector<BatchVertex2D>& want)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << i;
            EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << i;
            EXPECT_EQ(got[i].colour, want[i].colour) << i;
        }
    }
};

// Line breaks without wrapping: CR LF and LF CR are one break, a trailing break adds no line,
// a leading one gives an empty first line, spaces are kept; '#' is a break only in older data.
TEST_F(TextLayoutTest, SplitsAtLineBreaks)
{
    struct Case {
        const char* text;
        bool newerData;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb", true, {"a", "b"}},
        {"a\nb", true, {"a", "b"}},
        {"a\n\rb", true, {"a", "b"}},
        {"a\rb", true, {"a", "b"}},
        {"a\n\nb", true, {"a", "", "b"}},
        {"a\r\n\nb", true, {"a", "b"}},
        {"a\r\n\r\nb", true, {"a", "", "b"}},
        {"a\n", true, {"a"}},
        {"\na", true, {"", "a"}},
        {"", true, {}},
        {"  a b  ", true, {"  a b  "}},
        {"a#b", true, {"a#b"}},
        {"a#b", false, {"a", "b"}},
        {"a\\#b", false, {"a#b"}},
        {"#", false, {""}},
        {"\xC3\xA9\n\xE2\x82\xAC", true, {"U+233", "U+8364"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + (c.newerData ? " newer" : " older"));
        SetGameDataMajorVersion2(c.newerData);
        EXPECT_EQ(Split(c.text, -1), c.lines);
    }
}

// Wrapping at a width: the line breaks at the last space that fits and drops the spaces there;
// a word wider than the width stays whole; leading spaces are kept but not measured.
TEST_F(TextLayoutTest, WrapsAtWidth)
{
    struct Case {
        const char* text;
        int32_t width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"aaa bbb", 20, {"aaa", "bbb"}},          // 12 + 3 + 5 reaches 20: bbb moves down
        {"aaa bbb", 30, {"aaa bbb"}},             // exactly 30 wide
        {"aaa bbb", 29, {"aaa", "bbb"}},
        {"aa bb aa", 20, {"aa", "bb", "aa"}},
        {"aa   bb", 20, {"aa", "bb"}},            // every space at the break is dropped
        {"aaaaaa b", 20, {"aaaaaa", "b"}},        // too long: runs past the width
        {"  aaaaa", 20, {"  aaaaa"}},             // the indent is not measured
        {"  aaaaaa bb", 20, {"  aaaaaa", "bb"}},  // an indented long word keeps its line
        {"aa\nbb", 20, {"aa", "bb"}},
        {"aa\r\nbb", 20, {"aa", "bb"}},
        {"aa\n\nbb", 20, {"aa", "", "bb"}},
        {"aa bb\n", 100, {"aa bb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " width " + std::to_string(c.width));
        EXPECT_EQ(Split(c.text, c.width), c.lines);
    }
}

// A first character that cannot fit stops the split with the console message; lines made so far stay.
TEST_F(TextLayoutTest, UnfittableCharacterStopsSplitting)
{
    testing::internal::CaptureStdout();
    const std::vector<std::string> lines = Split("..\naa", 3);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines, std::vector<std::string>({".."}));
    EXPECT_NE(out.find("string \"..\naa\" with width 3 - unable to fit\ncallstack - "), std::string::npos) << out;

    testing::internal::CaptureStdout();
    EXPECT_TRUE(Split("ab", 0).empty());
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("string \"ab\" with width 0 - unable to fit"), std::string::npos) << out;
}

// Width is the widest line; height is "M" plus the separation per further line.
TEST_F(TextLayoutTest, MeasuresMultiLineText)
{
    struct Case {
        const char* text;
        int32_t separation, width;
        int32_t expectWidth, expectHeight;
    };
    const Case cases[] = {
        {"ab\naaaa", -1, -1, 16, 20},
        {"ab\naaaa", 15, -1, 16, 25},
        {"aaaa\nab\nM", 4, -1, 16, 18},
        {"aaa bbb", -1, 20, 15, 20},
        {"aaa bbb", -1, -1, 30, 10},
        {"a", -1, -1, 4, 10},
        {"", -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        std::string a = c.text, b = c.text;
        EXPECT_EQ(StringWidth(a.data(), c.separation, c.width), c.expectWidth);
        EXPECT_EQ(StringHeight(b.data(), c.separation, c.width), c.expectHeight);
    }
    // The default font (glyph table, 8 wide and 16 high) measures when no font is selected.
    SetDrawFont(-1);
    std::string t = "ab\nM";
    EXPECT_EQ(StringWidth(t.data(), -1, -1), 16);
    t = "ab\nM";
    EXPECT_EQ(StringHeight(t.data(), -1, -1), 32);
}

// Font and alignment setters validate: unknown fonts become -1 with the default font made,
// alignments outside 0..2 become 0; the direct entries follow the same rules.
TEST_F(TextLayoutTest, FontAndAlignmentState)
{
    SetDrawFont(5);
    EXPECT_EQ(GetDrawFont(), -1);
    ASSERT_NE(g_DrawState.defaultFont, nullptr);
    SelectDrawFont();
    EXPECT_EQ(GetCurrentTextFont(), g_DrawState.defaultFont);
    DrawSetFontDirect(0);
    EXPECT_EQ(GetDrawFont(), 0);
    SelectDrawFont();
    EXPECT_EQ(GetCurrentTextFont(), Font_Get(0));
    DrawSetFontDirect(1);
    EXPECT_EQ(GetDrawFont(), -1);

    const std::pair<int32_t, int32_t> values[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {INT32_MIN, 0}};
    for (const auto& [in, stored] : values) {
        SetDrawHAlign(2);
        SetDrawVAlign(2);
        EXPECT_EQ(SetDrawHAlign(in), stored) << in;
        EXPECT_EQ(GetDrawHAlign(), stored) << in;
        DrawSetVAlignDirect(in);
        EXPECT_EQ(GetDrawVAlign(), stored) << in;
    }
    DrawSetHAlignDirect(7);
    EXPECT_EQ(GetDrawHAlign(), 0);
    ResetDrawState();
    EXPECT_EQ(GetDrawFont(), -1);
}

// Each line's first quad lands at the aligned pen: centre moves a line by half its width
// (truncated), right by its width; middle and bottom lift the block by half or all of
// separation x lines (integer halving); empty lines advance without drawing.
TEST_F(TextLayoutTest, AlignmentPlacesLines)
{
    if (!m_gl) GTEST_SKIP() << "no GL display";
    struct Case {
        const char* text;
        int32_t halign, valign, separation;
        std::vector<std::pair<float, float>> starts;   // pen of each drawn line
    };
    // "ab" is 9 wide, "M" 7, "a" 4.
    const Case cases[] = {
        {"ab\nM", 0, 0, -1, {{30, 20}, {30, 30}}},
        {"ab\nM", 1, 1, -1, {{26, 10}, {27, 20}}},
        {"ab\nM", 2, 2, -1, {{21, 0}, {23, 10}}},
        {"a\na\nM", 0, 1, 5, {{30, 13}, {30, 18}, {30, 23}}},   // 15 / 2 = 7
        {"a\na\nM", 1, 1, 10, {{28, 5}, {28, 15}, {27, 25}}},   // centred 7 wide at x - 3
        {"a\n\nM", 0, 0, 12, {{30, 20}, {30, 44}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " h" + std::to_string(c.halign) + " v" +
                     std::to_string(c.valign));
        SetDrawHAlign(c.halign);
        SetDrawVAlign(c.valign);
        std::string text = c.text;
        DrawText(text.data(), c.separation, -1, 30, 20);
        const std::vector<BatchVertex2D> v = TakeQueued();
        // Every drawn glyph is one quad of six vertices; find each line by its first glyph.
        std::vector<std::pair<float, float>> starts;
        size_t quad = 0;
        for (const std::string& line : Split(c.text, -1)) {
            if (line.empty()) continue;
            ASSERT_LT(quad * 6, v.size());
            starts.push_back({v[quad * 6].x + 1, v[quad * 6].y + 1});
            quad += line.size();
        }
        EXPECT_EQ(quad * 6, v.size());
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(v.front().colour, 0xFFFFFFFFu);
    }
}

// The transformed form steps lines along the rotated axis and shifts each along its own
// direction by the scaled alignment offset; checked against the font drawing each line there.
TEST_F(TextLayoutTest, TransformedLinesFollowTheAngle)
{
    if (!m_gl) GTEST_SKIP() << "no GL display";
    CFontTQ* font = Font_Get(0);
    const std::vector<uint32_t> ab = Codes("ab"), m = Codes("M");
    struct Case {
        int32_t halign, valign;
        float angle, xscale, yscale;
        float ab_x, ab_y, m_x, m_y;   // where each line is drawn
    };
    // d = (10 * yscale * sin, 10 * yscale * cos); xoff shifts by (cos, -sin) * xoff.
    const Case cases[] = {
        {0, 0, 0, 1, 1, 30, 20, 30, 30},
        {2, 0, 90, 2, 1, 30, 20 + 18, 40, 20 + 14},   // right: xoff -18 and -14, along -y
        {1, 2, 0, 1, 2, 30 - 4.5f, 20 - 40, 30 - 3.5f, 20 - 20},
        {0, 1, 90, 1, 1, 30 - 10, 20, 30, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("angle " + std::to_string(c.angle) + " h" + std::to_string(c.halign) + " v" +
                     std::to_string(c.valign));
        SetDrawHAlign(c.halign);
        SetDrawVAlign(c.valign);
        std::string text = "ab\nM";
        DrawTextTransformed(text.data(), -1, -1, 30, 20, c.xscale, c.yscale, c.angle);
        const std::vector<BatchVertex2D> got = TakeQueued();
        font->DrawTransformed(ab.data(), 0xFFFFFF, c.ab_x, c.ab_y, c.xscale, c.yscale, c.angle, 1);
        font->DrawTransformed(m.data(), 0xFFFFFF, c.m_x, c.m_y, c.xscale, c.yscale, c.angle, 1);
        ExpectSameVertices(got, TakeQueued());
    }
}

// The colour forms place lines like the plain ones and pass the four colours and their own
// alpha, not the draw alpha.
TEST_F(TextLayoutTest, ColourFormsUseTheirColoursAndAlpha)
{
    if (!m_gl) GTEST_SKIP() << "no GL display";
    CFontTQ* font = Font_Get(0);
    const std::vector<uint32_t> ab = Codes("ab"), m = Codes("M");
    SetDrawAlpha(1);
    SetDrawHAlign(1);
    SetDrawVAlign(2);
    std::string text = "ab\nM";
    DrawTextColour(text.data(), -1, -1, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 30, 40, 0.5f);
    std::vector<BatchVertex2D> got = TakeQueued();
    font->DrawColour(ab.data(), 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 26, 20, 0.5f);
    font->DrawColour(m.data(), 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 27, 30, 0.5f);
    const std::vector<BatchVertex2D> want = TakeQueued();
    ExpectSameVertices(got, want);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].colour >> 24, 0x80u);   // alpha 0.5, not the draw alpha 1

    text = "ab\nM";
    DrawTextTransformedColour(text.data(), -1, -1, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 30, 40, 1, 1, 0, 0.5f);
    got = TakeQueued();
    font->DrawColourTransformed(ab.data(), 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 25.5f, 20, 1, 1, 0, 0.5f);
    font->DrawColourTransformed(m.data(), 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 26.5f, 30, 1, 1, 0, 0.5f);
    ExpectSameVertices(got, TakeQueued());
}

// Width 0 draws nothing.
TEST_F(TextLayoutTest, UnfittableTextDrawsNothing)
{
    if (!m_gl) GTEST_SKIP() << "no GL display";
    std::string text = "ab";
    testing::internal::CaptureStdout();
    DrawText(text.data(), -1, 0, 10, 10);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("unable to fit"), std::string::npos);
    EXPECT_TRUE(TakeQueued().empty());
}

} // namespace

namespace {

// The value text grows past a small starting buffer and comes back exactly sized and ended.
TEST_F(TextLayoutTest, ValueTextGrowsFromTheInitialSize)
{
    const std::pair<RValue, const char*> cases[] = {
        {MakeReal(12), "12"},
        {MakeReal(-1234567.5), "-1234567.50"},
        {MakeBool(true), "1"},
    };
    for (const auto& [value, text] : cases) {
        char* out = nullptr;
        ValueToCString(&value, 2, &out);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, text);
        MEM_FREE(out);
    }
}

} // namespace
