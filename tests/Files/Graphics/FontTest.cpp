// Fonts from data files written by the writer: the FONT record by format version, the font
// table, glyph lookup with its fallback, one line drawn glyph by glyph (pixels and quads),
// measuring, and damaged chunks refused.
#include "Common/LoadedDataGLTest.h"

#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Run_GameData.h"
#include "tools/datafile/DataFileWriter.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using datatest::Build;
using namespace gltest::pixel;

constexpr uint32_t kMissingGlyph = 0x25AF;

// A 32 x 16 page, transparent but for three solid glyph images: red at (5, 3) 4 x 6, green at
// (11, 3) 3 x 6 and blue at (16, 3) 2 x 6. The font's texture-page entry starts at (4, 2), so
// the glyph records hold those positions less (4, 2).
std::vector<uint8_t> GlyphPage()
{
    return datatest::PagePNG(32, 16, [](int x, int y) -> uint32_t {
        if (y < 3 || y >= 9) return 0;
        return x >= 5 && x < 9 ? kRed : x >= 11 && x < 14 ? kGreen : x >= 16 && x < 18 ? kBlue : 0;
    });
}

datafile::FontGlyphSpec Glyph(uint16_t code, int16_t x, int16_t w, int16_t shift, int16_t offset,
                              std::vector<std::pair<int16_t, int16_t>> kerning = {})
{
    datafile::FontGlyphSpec g;
    g.code = code;
    g.x = x;
    g.y = 1;
    g.width = w;
    g.height = 6;
    g.shift = shift;
    g.offset = offset;
    g.kerning = std::move(kerning);
    return g;
}

// Font 0 "fntMain": A, B (kerned after A by -3) and the missing-glyph box. Slot 1 empty. Font 2
// "fntSmall": A and B only, ascender offset 3, y scale 2, packed bytes 32, 0, 1, 3, size marker.
datafile::DataFileWriter Writer(uint8_t version)
{
    datafile::DataFileWriter w(nullptr, 0);
    w.Header().version = version;
    w.AddTexturePage({0, 0, GlyphPage()});
    w.AddTexturePageEntry(datatest::WholeEntry(4, 2, 24, 12));

    datafile::FontSpec main;
    main.name = "fntMain";
    main.fontName = "Plain Sans";
    main.size = 14;
    main.bold = true;
    main.first = 65;
    main.last = 90;
    main.texturePageEntry = 0;
    main.glyphs = {Glyph('A', 1, 4, 6, 0), Glyph('B', 7, 3, 5, 1, {{'A', -3}}), Glyph(kMissingGlyph, 12, 2, 3, 0)};
    w.AddFont(main);
    w.AddEmptyFontSlot();

    datafile::FontSpec small = main;
    small.name = "fntSmall";
    small.fontName = "Small";
    small.bold = false;
    small.italic = true;
    small.first = 32;
    small.charset = 1;
    small.antialias = 2;
    small.yscale = 2;
    small.ascenderOffset = 3;
    float size = -12.5f;
    uint32_t bits;
    memcpy(&bits, &size, 4);
    small.sizeWord = bits;
    small.glyphs.pop_back();
    w.AddFont(small);
    return w;
}

// The code points of an ASCII text, ended by 0.
std::vector<uint32_t> Text(const char* s)
{
    std::vector<uint32_t> t;
    for (; *s; ++s) t.push_back(static_cast<uint8_t>(*s));
    t.push_back(0);
    return t;
}

class FontTest : public datatest::LoadedDataGLTest {
protected:
    void SetUp() override
    {
        LoadedDataGLTest::SetUp();
        CornerIdFlag = false;
        if (!m_gl) return;
        // Room for a few thousand vertices, so that the checks see whole draws in the batch.
        gltest::ResetRenderer({.growBatch = true, .nearestTexels = true});
        RenderState_Set(RS_AlphaBlendEnable, 1);
        SetBlendMode(0);
        FlushBatch();
        Clear();
    }

    void TearDown() override
    {
        CornerIdFlag = false;
        LoadedDataGLTest::TearDown();
    }

    static void LoadOrFail(uint8_t version)
    {
        std::string out;
        ASSERT_TRUE(datatest::Load(Build(Writer(version)), &out)) << out;
    }

    static const BatchVertex2D* Queued() { return reinterpret_cast<const BatchVertex2D*>(g_Batch.memory); }
};

// Records of both layouts: everything the record says, names in the table, the empty slot.
TEST_F(FontTest, RecordsAreReadByFormatVersion)
{
    for (uint8_t version : {17, 16, 14}) {
        SCOPED_TRACE(static_cast<int>(version));
        LoadOrFail(version);
        ASSERT_EQ(Font_Count(), 3);
        EXPECT_EQ(Font_CountLoaded(), 2);
        EXPECT_FALSE(Font_Exists(1));
        EXPECT_EQ(Font_Get(1), nullptr);
        EXPECT_STREQ(Font_GetName(1), "<undefined>");
        EXPECT_STREQ(Font_GetName(3), "<undefined>");
        EXPECT_EQ(Font_Find("fntSmall"), 2);
        EXPECT_EQ(Font_Find("fntsmall"), -1);
        EXPECT_STREQ(Font_GetName(0), "fntMain");

        CFontTQ* main = Font_Get(0);
        ASSERT_NE(main, nullptr);
        EXPECT_STREQ(main->GetFontName(), "Plain Sans");
        EXPECT_EQ(main->GetSize(), 14.0f);
        EXPECT_TRUE(main->GetBold());
        EXPECT_FALSE(main->GetItalic());
        EXPECT_EQ(main->GetFirst(), 65);
        EXPECT_EQ(main->GetLast(), 90);
        EXPECT_EQ(main->m_charset, 0);
        EXPECT_EQ(main->m_antialias, 0);
        EXPECT_EQ(main->m_glyphCount, 3);
        EXPECT_EQ(main->m_lineHeight, 6);
        EXPECT_EQ(main->m_pageWidth, 24);
        EXPECT_EQ(main->m_pageHeight, 12);
        ASSERT_NE(main->m_entry, nullptr);
        EXPECT_EQ(main->m_entry->texture, TexturePageMap_Lookup(0));   // rewritten by the page reader
        EXPECT_EQ(main->GetTexture(), reinterpret_cast<intptr_t>(main->m_entry));

        // The kerning pair is read in place behind its glyph record.
        const FontGlyph* b = main->FindGlyph('B');
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->kerningCount, 1);
        int16_t preceding = 0, adjustment = 0;
        b->KerningPair(0, &preceding, &adjustment);
        EXPECT_EQ(preceding, 'A');
        EXPECT_EQ(adjustment, -3);

        CFontTQ* small = Font_Get(2);
        ASSERT_NE(small, nullptr);
        EXPECT_TRUE(small->GetItalic());
        EXPECT_EQ(small->GetFirst(), 32);
        EXPECT_EQ(small->m_charset, 1);
        EXPECT_EQ(small->m_antialias, 2);
        EXPECT_EQ(small->m_yscale, 2.0f);
        // The negative size word is a float marker only above version 16.
        if (version > 16) {
            EXPECT_EQ(small->GetSize(), 12.5f);
            EXPECT_EQ(small->m_ascenderOffset, 3);
        } else {
            float marker = -12.5f;
            int32_t word;
            memcpy(&word, &marker, 4);
            EXPECT_EQ(small->GetSize(), static_cast<float>(word));
            EXPECT_EQ(small->m_ascenderOffset, 0);
        }
        datatest::FreeLoadedData();
    }
}

// A missing code falls back to the U+25AF glyph when the font has one, else finds nothing;
// measuring sums the scaled shifts with truncation at every step, kerning not applied.
TEST_F(FontTest, LookupFallbackAndMeasuring)
{
    LoadOrFail(17);
    CFontTQ* main = Font_Get(0);
    CFontTQ* small = Font_Get(2);
    EXPECT_EQ(main->FindGlyph('Z'), main->FindGlyph(kMissingGlyph));
    EXPECT_EQ(main->FindGlyph(kMissingGlyph)->code, kMissingGlyph);
    EXPECT_EQ(main->FindGlyph(0x1F600)->code, kMissingGlyph);
    EXPECT_EQ(small->FindGlyph('Z'), nullptr);
    EXPECT_EQ(main->GetGlyphAdvance('B'), 5);
    EXPECT_EQ(small->GetGlyphAdvance('Z'), 0);

    EXPECT_EQ(main->TextWidth(Text("AB").data()), 11);    // 6 + 5: the pair (A, B, -3) is not applied
    EXPECT_EQ(main->TextWidth(Text("ABZ").data()), 14);
    EXPECT_EQ(small->TextWidth(Text("AZB").data()), 11);  // no glyph, no advance
    EXPECT_EQ(main->TextWidth(nullptr), 0);
    EXPECT_EQ(main->TextHeight(nullptr), 6);
    EXPECT_EQ(small->TextHeight(Text("M").data()), 12);
    // x scale 0.5 over shifts 6 and 5: (int)((int)(0 + 3) + 2.5) = 5.
    main->m_xscale = 0.5f;
    EXPECT_EQ(main->TextWidth(Text("AB").data()), 5);
    main->m_xscale = 0.3f;   // 1.8 -> 1, then 1 + 1.5 -> 2: not 3.3 truncated once
    EXPECT_EQ(main->TextWidth(Text("AB").data()), 2);
    EXPECT_EQ(CodePointStringLength(Text("ABZ").data()), 3);
}

// One line drawn glyph by glyph: each image lands at pen + offset, the pen moves by the shift,
// the missing character draws the box glyph, and the texel around each image stays clear.
TEST_F(FontTest, LineIsDrawnGlyphByGlyph)
{
    if (!m_gl) GTEST_SKIP() << "no GL display";
    LoadOrFail(17);
    CFontTQ* main = Font_Get(0);
    main->Draw(Text("ABZ").data(), 0xFFFFFF, 10, 20, 1);
    ASSERT_EQ(g_Batch.count, 18);
    // First quad: the image plus one pixel around it, texels likewise.
    const BatchVertex2D* v = Queued();
    const TextureSlot* page = Texture_GetSlot(main->m_entry->texture);
    EXPECT_FLOAT_EQ(v[0].x, 9);
    EXPECT_FLOAT_EQ(v[0].y, 19);
    EXPECT_FLOAT_EQ(v[2].x, 15);
    EXPECT_FLOAT_EQ(v[2].y, 27);
    EXPECT_FLOAT_EQ(v[0].u, 4 * page->inverseWidth);
    EXPECT_FLOAT_EQ(v[2].v, 10 * page->inverseHeight);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    ExpectPixels("ABZ", {{10, 20, kRed}, {13, 25, kRed}, {9, 22, kBlack}, {14, 22, kBlack}, {10, 26, kBlack},
                         {10, 19, kBlack}, {16, 22, kBlack}, {17, 20, kGreen}, {19, 25, kGreen}, {20, 22, kBlack},
                         {21, 20, kBlue}, {22, 25, kBlue}, {23, 22, kBlack}});

    // Without a box glyph the missing character is skipped without advancing.
    Clear();
    Font_Get(2)->m_ascenderOffset = 0;
    Font_Get(2)->m_yscale = 1;
    Font_Get(2)->Draw(Text("AZB").data(), 0xFFFFFF, 10, 20, 1);
    ExpectPixels("AZB", {{13, 22, kRed}, {17, 22, kGreen}, {21, 22, kBlack}});
}

// The ascender offset lifts the line by offset x y scale; the colour carries the alpha; with
// corner ids on, the corners carry their numbers.
TEST_F(FontTest, AscenderAlphaAndCornerIds)
{
    if (!m_gl) GTEST_SKIP() << "no GL display";
    LoadOrFail(17);
    CFontTQ* small = Font_Get(2);
    small->Draw(Text("A").data(), 0x00FF00, 10, 30, 0.5f);
    const BatchVertex2D* v = Queued();
    EXPECT_FLOAT_EQ(v[0].y, 30 - 6 - 1);
    EXPECT_FLOAT_EQ(v[4].y, 30 - 6 - 1 + 8 * 2);
    EXPECT_EQ(v[0].colour, 0x7F00FF00u);
    ResetBatch();
    CornerIdFlag = true;
    Font_Get(0)->Draw(Text("A").data(), 0xFFFFFF, 0, 0, 1);
    v = Queued();
    // Order: top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    const uint32_t expected[6] = {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFEFFFE};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour, expected[i]) << i;
    ResetBatch();
}

// Transformed: below the angle threshold the same pixels as no angle; at 90 degrees the pen
// runs up the screen and each quad turns with it.
TEST_F(FontTest, TransformedFollowsTheAngle)
{
    if (!m_gl) GTEST_SKIP() << "no GL display";
    LoadOrFail(17);
    CFontTQ* main = Font_Get(0);
    main->DrawTransformed(Text("AB").data(), 0xFFFFFF, 10, 20, 1, 1, 0, 1);
    std::vector<BatchVertex2D> straight(Queued(), Queued() + g_Batch.count);
    ResetBatch();
    main->DrawTransformed(Text("AB").data(), 0xFFFFFF, 10, 20, 1, 1, 0.0005f, 1);
    ASSERT_EQ(static_cast<size_t>(g_Batch.count), straight.size());
    for (size_t i = 0; i < straight.size(); ++i) {
        EXPECT_EQ(Queued()[i].x, straight[i].x) << i;
        EXPECT_EQ(Queued()[i].y, straight[i].y) << i;
    }
    ExpectPixels("tiny angle", {{10, 20, kRed}, {17, 20, kGreen}});

    Clear();
    main->DrawTransformed(Text("AB").data(), 0xFFFFFF, 20, 50, 1, 1, 90, 1);
    const BatchVertex2D* v = Queued();
    // A's top-left at (20 - 1, 50 - 1); B's starts 6 higher with its offset of 1 upward too.
    EXPECT_NEAR(v[0].x, 19, 1e-4);
    EXPECT_NEAR(v[0].y, 49, 1e-4);
    EXPECT_NEAR(v[6].x, 19, 1e-4);
    EXPECT_NEAR(v[6].y, 50 - 6 - 1 - 1, 1e-4);
    // The top edge runs upward: top-right is (w + 2) above top-left.
    EXPECT_NEAR(v[1].y, v[0].y - 6, 1e-4);
    EXPECT_NEAR(v[1].x, v[0].x, 1e-4);
    // A's image now covers columns 20..25 (its height), rows 44..47 (its width, going up).
    ExpectPixels("90 degrees", {{21, 47, kRed}, {25, 45, kRed}, {27, 47, kBlack}, {21, 40, kGreen}});
}

// The colour forms spread the four colours over the line: one glyph gets colour 1 exactly at
// its top-left and colour 2 at its top-right; glyphs inside a line take the mix at their pen.
TEST_F(FontTest, ColourGradientOverTheLine)
{
    if (!m_gl) GTEST_SKIP() << "no GL display";
    LoadOrFail(17);
    CFontTQ* main = Font_Get(0);
    main->DrawColour(Text("A").data(), 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 10, 20, 1);
    const BatchVertex2D* v = Queued();
    EXPECT_EQ(v[0].colour, 0xFF0000FFu);   // top-left colour 1
    EXPECT_EQ(v[1].colour, 0xFF00FF00u);   // top-right colour 2
    EXPECT_EQ(v[2].colour, 0xFFFF0000u);   // bottom-right colour 3
    EXPECT_EQ(v[4].colour, 0xFF00FFFFu);   // bottom-left colour 4
    EXPECT_FLOAT_EQ(v[0].x, 9);
    EXPECT_FLOAT_EQ(v[0].y, 19);
    ResetBatch();

    // "AB": T = 11; B's left edge has 6/11 of the way from colour 1 to colour 2.
    main->DrawColour(Text("AB").data(), 0x000000, 0x0000FF, 0x000000, 0x000000, 10, 20, 1);
    ASSERT_EQ(g_Batch.count, 12);
    const uint32_t mixed = MergeColour(0x000000, 0x0000FF, 6.0 / 11.0);
    EXPECT_EQ(Queued()[6].colour & 0xFFFFFFu, mixed);
    EXPECT_EQ(Queued()[7].colour & 0xFFFFFFu, 0x0000FFu);
    EXPECT_FLOAT_EQ(Queued()[6].x, 10 + 6 + 1 - 1);
    ResetBatch();

    // Transformed colour form at 0: same placement as the plain one.
    main->DrawColourTransformed(Text("A").data(), 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 10, 20, 1, 1, 0, 1);
    EXPECT_FLOAT_EQ(Queued()[0].x, 9);
    EXPECT_FLOAT_EQ(Queued()[0].y, 19);
    ResetBatch();
    // In white the glyph image reaches the pixels as it is.
    main->DrawColour(Text("AB").data(), 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 10, 20, 1);
    ExpectPixels("white", {{10, 20, kRed}, {13, 25, kRed}, {14, 22, kBlack}, {17, 20, kGreen}});
}

// Table operations: deleting empties a slot for good; deleting twice or out of range answers false.
TEST_F(FontTest, DeleteLeavesTheSlotEmpty)
{
    LoadOrFail(14);
    EXPECT_TRUE(Font_Delete(0));
    EXPECT_FALSE(Font_Exists(0));
    EXPECT_STREQ(Font_GetName(0), "<undefined>");
    EXPECT_EQ(Font_Find("fntMain"), -1);
    EXPECT_FALSE(Font_Delete(0));
    EXPECT_FALSE(Font_Delete(1));
    EXPECT_FALSE(Font_Delete(-1));
    EXPECT_FALSE(Font_Delete(3));
    EXPECT_EQ(Font_Count(), 3);
    EXPECT_EQ(Font_CountLoaded(), 1);
}

// Every offset the font code follows is checked before anything is built: a damaged chunk
// stops the load, names FONT, and leaves the fonts of the previous load as they were.
TEST_F(FontTest, DamagedChunkIsRefused)
{
    const std::vector<uint8_t> file = Build(Writer(17));
    const size_t font = datatest::FindChunk(file, "FONT");
    const uint32_t record0 = ReadChunkWord(file.data() + font + 12);
    const uint32_t glyph0 = ReadChunkWord(file.data() + record0 + 48);
    const uint32_t glyph1 = ReadChunkWord(file.data() + record0 + 52);
    const uint32_t size = static_cast<uint32_t>(file.size());
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        int bytes;
    };
    const Case cases[] = {
        {"font count past the chunk", font + 8, 1000, 4},
        {"record outside the file", font + 12, size - 8, 4},
        {"resource name outside the file", record0, size + 10, 4},
        {"font name outside the file", record0 + 4, size, 4},
        {"texture page entry outside the file", record0 + 28, size - 4, 4},
        {"negative glyph count", record0 + 44, 0xFFFFFFFFu, 4},
        {"glyph list past the file", record0 + 44, 0x10000000u, 4},
        {"glyph offset outside the file", record0 + 48, size - 2, 4},
        {"glyph offset zero", record0 + 52, 0, 4},
        {"kerning pairs past the file", glyph1 + 14, 0xFFFF, 2},
        {"glyphs out of order", glyph0, 'C', 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A sound load first; the damaged load empties the table at its start and builds no
        // font from the refused chunk.
        LoadOrFail(17);
        ASSERT_EQ(Font_Count(), 3);
        std::vector<uint8_t> damaged = file;
        memcpy(damaged.data() + c.at, &c.value, c.bytes);
        testing::internal::CaptureStdout();
        const bool ok = ProcessChunks(damaged.data(), damaged.size());
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(ok);
        EXPECT_NE(out.find("chunk FONT"), std::string::npos) << out;
        EXPECT_EQ(Font_CountLoaded(), 0);
        EXPECT_EQ(Font_Get(0), nullptr);
        datatest::FreeLoadedData();
    }
}

} // namespace
