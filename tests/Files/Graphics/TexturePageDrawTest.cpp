// Drawing textures and texture-page entries: placement, scaling, rotation, clipping of parts,
// corner colours and tiling, checked on the pixels drawn and on the vertices queued.
#include "Common/GLTestContext.h"

#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Run_Header.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <vector>

namespace {

constexpr int kSize = gltest::kSize;
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// A 32 x 32 page in quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
std::vector<uint32_t> QuadrantPage()
{
    std::vector<uint32_t> p(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) p[y * 32 + x] = y < 16 ? (x < 16 ? kRed : kGreen) : (x < 16 ? kBlue : kWhite);
    return p;
}

TexturePageEntry Entry(int16_t x, int16_t y, int16_t w, int16_t h, int16_t xoff, int16_t yoff, int16_t cw, int16_t ch,
                       int16_t ow, int16_t oh, int32_t texture)
{
    return TexturePageEntry {x, y, w, h, xoff, yoff, cw, ch, ow, oh, static_cast<int16_t>(texture)};
}

class TexturePageDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        if (!gltest::AttachDevice()) GTEST_SKIP() << "no GL display";
        gltest::ResetRenderer({.growBatch = true, .nearestTexels = true});
        g_CullRect = {0, 0, kSize, kSize};
        LayerSystemOn = false;
        CornerIdFlag = false;
        SetDrawAlpha(1);
        gltest::ClearTarget();
        const std::vector<uint32_t> page = QuadrantPage();
        m_page = Texture_CreateFromRGBA(32, 32, page.data(), 32 * 32 * 4);
        FlushBatch();   // the state requests above reach GL before anything is queued
    }

    void TearDown() override
    {
        if (IsSkipped()) return;
        FlushBatch();
        CornerIdFlag = false;
        SetDrawAlpha(1);
        Texture_FreeAll();
        gltest::DetachDevice();
    }

    // The pixel at (x, y) from the top left, bytes R, G, B, A from the low byte up.
    static uint32_t Pixel(int x, int y) { return gltest::ReadPixel(x, y); }
    static const BatchVertex2D* Vertices() { return reinterpret_cast<const BatchVertex2D*>(g_Batch.memory); }

    // Checks a list of pixels; where says which draw they belong to.
    static void ExpectPixels(const char* where, std::initializer_list<std::tuple<int, int, uint32_t>> pixels)
    {
        for (const auto& [x, y, colour] : pixels)
            EXPECT_EQ(Pixel(x, y), colour) << where << " at (" << x << ", " << y << ")";
    }

    int32_t m_page = -1;
};

TEST_F(TexturePageDrawTest, PlainDrawPlacesTheCropAtItsOffset)
{
    TexturePageEntry e = Entry(0, 0, 32, 16, 2, 3, 32, 16, 40, 20, m_page);
    ASSERT_TRUE(TPE_Draw(&e, 10, 20));
    // The quad covers (12, 23)-(44, 39): red then green.
    ExpectPixels("TPE_Draw", {{12, 23, kRed}, {27, 38, kRed}, {28, 23, kGreen}, {43, 38, kGreen},
                              {11, 30, kBlack}, {44, 30, kBlack}, {20, 22, kBlack}, {20, 39, kBlack}});

    // A whole texture at (5, 5) with its own coordinates.
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(Texture_Draw(m_page, 5, 5));
    ExpectPixels("Texture_Draw", {{5, 5, kRed}, {36, 5, kGreen}, {5, 36, kBlue}, {36, 36, kWhite}, {37, 37, kBlack},
                                  {4, 4, kBlack}});
}

TEST_F(TexturePageDrawTest, EmptyCropDrawsOnePixelAndIsMendedInTheEntry)
{
    TexturePageEntry e = Entry(4, 4, 1, 1, 0, 0, 0, 0, 1, 1, m_page);
    ASSERT_TRUE(TPE_Draw(&e, 10, 10));
    EXPECT_EQ(e.cropWidth, 1);
    EXPECT_EQ(e.cropHeight, 1);
    ASSERT_EQ(g_Batch.count, 6);
    EXPECT_FLOAT_EQ(Vertices()[1].x - Vertices()[0].x, 1.0f);
    EXPECT_FLOAT_EQ(Vertices()[2].y - Vertices()[1].y, 1.0f);
    ExpectPixels("one pixel", {{10, 10, kRed}, {11, 10, kBlack}, {10, 11, kBlack}});
}

TEST_F(TexturePageDrawTest, ExtScalesAboutTheOriginAndMirrors)
{
    TexturePageEntry e = Entry(0, 0, 32, 16, 0, 0, 32, 16, 32, 16, m_page);
    struct Case {
        const char* what;
        float xscale, yscale;
        std::initializer_list<std::tuple<int, int, uint32_t>> pixels;
    };
    // Anchor (32, 32), origin (16, 8) of the image at the anchor.
    const Case cases[] = {
        {"scale 2", 2, 2, {{1, 17, kRed}, {31, 46, kRed}, {33, 17, kGreen}, {62, 46, kGreen}, {1, 15, kBlack}, {1, 48, kBlack}}},
        {"mirrored", -1, 1, {{34, 25, kRed}, {47, 38, kRed}, {17, 25, kGreen}, {30, 38, kGreen}, {15, 30, kBlack}, {48, 30, kBlack}}},
    };
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(TPE_DrawExt(&e, 0xFFFFFF, 16, 8, 32, 32, c.xscale, c.yscale, 0, 1));
        ExpectPixels(c.what, c.pixels);
    }
}

TEST_F(TexturePageDrawTest, ExtRotatesCounterClockwiseInRadians)
{
    TexturePageEntry e = Entry(0, 0, 32, 16, 0, 0, 32, 16, 32, 16, m_page);
    // A quarter turn about the top-left: the top edge runs up from (20, 40) to (20, 8).
    ASSERT_TRUE(TPE_DrawExt(&e, 0xFFFFFF, 0, 0, 20, 40, 1, 1, static_cast<float>(M_PI / 2), 1));
    ASSERT_EQ(g_Batch.count, 6);
    EXPECT_NEAR(Vertices()[0].x, 20, 1e-4);
    EXPECT_NEAR(Vertices()[0].y, 40, 1e-4);
    EXPECT_NEAR(Vertices()[1].x, 20, 1e-4);
    EXPECT_NEAR(Vertices()[1].y, 8, 1e-4);
    EXPECT_NEAR(Vertices()[2].x, 36, 1e-4);
    ExpectPixels("quarter turn", {{21, 38, kRed}, {34, 26, kRed}, {21, 22, kGreen}, {34, 9, kGreen}, {18, 20, kBlack},
                                  {37, 20, kBlack}, {28, 6, kBlack}});

    // Below the threshold the corners are placed exactly, without trigonometry.
    ResetBatch();
    ASSERT_TRUE(TPE_DrawExt(&e, 0xFFFFFF, 0, 0, 20.25f, 40.5f, 1, 1, 0.0005f, 1));
    EXPECT_EQ(Vertices()[1].x, 52.25f);
    EXPECT_EQ(Vertices()[1].y, 40.5f);
    EXPECT_EQ(Vertices()[2].y, 56.5f);
    ResetBatch();
}

TEST_F(TexturePageDrawTest, TextureExtOnAnEmptySlotDrawsEightByEight)
{
    const uint32_t white[4] = {kWhite, kWhite, kWhite, kWhite};
    const int32_t slot = Texture_CreateFromRGBA(2, 2, white, 16);
    TextureSlot* s = Texture_GetSlot(slot);
    ASSERT_NE(s, nullptr);
    s->width = 0;
    ASSERT_TRUE(Texture_DrawExt(slot, 0x0000FF, 0, 0, 4, 4, 1, 1, 0, 1));
    EXPECT_EQ(s->width, 8);
    EXPECT_EQ(s->height, 8);
    EXPECT_FLOAT_EQ(s->inverseWidth, 0.125f);
    // The colour is built in place: red at alpha 1, the texture coordinates span the 8 x 8.
    EXPECT_EQ(Vertices()[0].colour, kRed);
    EXPECT_FLOAT_EQ(Vertices()[2].u, 1.0f);
    ExpectPixels("8 x 8", {{4, 4, kRed}, {11, 11, kRed}, {12, 11, kBlack}, {11, 12, kBlack}});
}

TEST_F(TexturePageDrawTest, PartClipsAgainstTheOffsetAndFollowsThePageRatio)
{
    // The frame starts 4 pixels in: the page holds the crop from frame x 4.
    const TexturePageEntry offset = Entry(0, 0, 32, 16, 4, 0, 32, 16, 40, 16, m_page);
    // The page holds the image at half width: 16 page pixels for 32 crop pixels, from page x 8.
    const TexturePageEntry half = Entry(8, 0, 16, 16, 0, 0, 32, 16, 32, 16, m_page);
    struct Case {
        const char* what;
        const TexturePageEntry* entry;
        float left, width, xscale;
        std::initializer_list<std::tuple<int, int, uint32_t>> pixels;
    };
    const Case cases[] = {
        // left 0 < offset 4: the quad moves right by 4 and shows page 0..16 (red).
        {"clipped", &offset, 0, 20, 1, {{14, 10, kRed}, {29, 25, kRed}, {13, 10, kBlack}, {30, 10, kBlack}}},
        {"clipped scaled", &offset, 0, 20, 2, {{18, 10, kRed}, {49, 25, kRed}, {17, 10, kBlack}, {50, 10, kBlack}}},
        // left 12 is frame x 12, page x 8..24: red then green.
        {"inside", &offset, 12, 16, 1, {{10, 10, kRed}, {17, 10, kRed}, {18, 10, kGreen}, {25, 10, kGreen}, {26, 10, kBlack}}},
        {"ratio, left half", &half, 0, 16, 1, {{10, 10, kRed}, {25, 25, kRed}, {26, 10, kBlack}}},
        {"ratio, right half", &half, 16, 16, 1, {{10, 10, kGreen}, {25, 25, kGreen}, {26, 10, kBlack}}},
    };
    for (const Case& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(TPE_DrawPart(c.entry, 0xFFFFFF, c.left, 0, c.width, 16, 10, 10, c.xscale, 1, 0, 1)) << c.what;
        ExpectPixels(c.what, c.pixels);
    }

    // Entirely outside the crop: nothing queued, still a success.
    FlushBatch();
    EXPECT_TRUE(TPE_DrawPart(&offset, 0xFFFFFF, 40, 0, 8, 8, 0, 0, 1, 1, 0, 1));
    EXPECT_EQ(g_Batch.count, 0);

    // The texture part: the white quadrant tinted blue.
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(Texture_DrawPart(m_page, 0xFF0000, 16, 16, 16, 16, 4, 4, 2, 1, 0, 1));
    ExpectPixels("Texture_DrawPart", {{4, 4, kBlue}, {35, 19, kBlue}, {36, 4, kBlack}, {4, 20, kBlack}});
}

TEST_F(TexturePageDrawTest, GeneralGivesEachCornerItsColour)
{
    const TexturePageEntry white = Entry(16, 16, 16, 16, 0, 0, 16, 16, 16, 16, m_page);
    ASSERT_TRUE(TPE_DrawGeneral(&white, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0, 0, 16, 16, 8, 8, 3, 3, 0, 1));
    // Six vertices top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    const uint32_t expected[6] = {kRed, kGreen, kBlue, kBlue, kWhite, kRed};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Vertices()[i].colour, expected[i]) << i;
    const uint32_t tl = Pixel(9, 9), tr = Pixel(54, 9), br = Pixel(54, 54), bl = Pixel(9, 54);
    EXPECT_GT(tl & 0xFF, 200u);
    EXPECT_LT((tl >> 8) & 0xFF, 40u);
    EXPECT_GT((tr >> 8) & 0xFF, 200u);
    EXPECT_LT(tr & 0xFF, 40u);
    EXPECT_GT((br >> 16) & 0xFF, 200u);
    EXPECT_LT(br & 0xFF, 40u);
    EXPECT_GT(bl & 0xFF, 200u);
    EXPECT_GT((bl >> 8) & 0xFF, 200u);
    EXPECT_EQ(Pixel(57, 30), kBlack);

    // Page entries round the alpha, whole textures truncate it; corner ids mark page quads.
    ResetBatch();
    ASSERT_TRUE(TPE_DrawGeneral(&white, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0, 0, 16, 16, 0, 0, 1, 1, 0, 0.5f));
    EXPECT_EQ(Vertices()[0].colour >> 24, 128u);
    ResetBatch();
    ASSERT_TRUE(Texture_DrawGeneral(m_page, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0, 0, 16, 16, 0, 0, 1, 1, 0, 0.5f));
    EXPECT_EQ(Vertices()[0].colour >> 24, 127u);
    ResetBatch();
    CornerIdFlag = true;
    ASSERT_TRUE(TPE_DrawGeneral(&white, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 16, 16, 0, 0, 1, 1, 0, 1));
    const uint32_t ids[6] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFEFFFEu};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Vertices()[i].colour, ids[i]) << i;
    ResetBatch();
}

TEST_F(TexturePageDrawTest, DrawColourAndAlphaReachTheCorners)
{
    TexturePageEntry e = Entry(16, 16, 16, 16, 0, 0, 16, 16, 16, 16, m_page);
    SetDrawAlpha(0.5f);
    ASSERT_TRUE(TPE_Draw(&e, 0, 0));
    ASSERT_TRUE(Texture_Draw(m_page, 0, 0));
    ASSERT_EQ(g_Batch.count, 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Vertices()[i].colour, 0x7FFFFFFFu) << i;
    ResetBatch();

    // A tinted, half-transparent entry over black: half of the tint shows.
    SetDrawAlpha(1);
    ASSERT_TRUE(TPE_DrawExt(&e, 0x00FF00, 0, 0, 0, 0, 1, 1, 0, 0.5f));
    EXPECT_EQ(Vertices()[0].colour, 0x7F00FF00u);
    const uint32_t p = Pixel(4, 4);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 127, 2);
    EXPECT_EQ(p & 0xFF, 0u);

    // Corner ids through the draw colour path: white at alpha 1.
    CornerIdFlag = true;
    ASSERT_TRUE(TPE_DrawPos(&e, 0xFFFFFF, 0, 0, 8, 0, 8, 8, 0, 8, 1));
    const uint32_t ids[6] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFEu, 0xFFFFFFFFu, 0xFFFEFFFEu};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Vertices()[i].colour, ids[i]) << i;
    ResetBatch();
}

TEST_F(TexturePageDrawTest, PosDrawsOnFourGivenCorners)
{
    const TexturePageEntry e = Entry(0, 0, 32, 16, 0, 0, 32, 16, 32, 16, m_page);
    // A trapezoid: narrow top (20..44 at y 4), wide bottom (4..60 at y 36).
    ASSERT_TRUE(TPE_DrawPos(&e, 0xFFFFFF, 20, 4, 44, 4, 60, 36, 4, 36, 1));
    ExpectPixels("pos", {{22, 6, kRed}, {42, 6, kGreen}, {8, 34, kRed}, {56, 34, kGreen}, {8, 6, kBlack},
                         {56, 6, kBlack}});
}

TEST_F(TexturePageDrawTest, TiledPageEntryCoversTheCullRectangle)
{
    // An 8 x 8 frame of page x 12..20: 4 columns red, 4 green.
    TexturePageEntry e = Entry(12, 0, 8, 8, 0, 0, 8, 8, 8, 8, m_page);
    ASSERT_TRUE(TPE_DrawTiled(&e, true, true, 0xFFFFFF, 0, 0, 3, 5, 1, 1, 1));
    // First column at 0 + fmod(3, 8) - 8 = -5, floor((7 + 64) / 8 + 2) = 10 columns, and rows alike.
    EXPECT_EQ(g_Batch.count, 10 * 10 * 6);
    EXPECT_FLOAT_EQ(Vertices()[1].x, -5);   // the second vertex is the first cell's top-left
    EXPECT_FLOAT_EQ(Vertices()[1].y, -3);
    for (int x = 0; x < kSize; x += 3) {
        const int phase = ((x - 3) % 8 + 8) % 8;
        EXPECT_EQ(Pixel(x, 30), phase < 4 ? kRed : kGreen) << x;
    }

    // Only horizontally: one row at y, nothing above or below it.
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(TPE_DrawTiled(&e, true, false, 0xFFFFFF, 0, 0, 3, 20, 1, 1, 1));
    EXPECT_EQ(g_Batch.count, 10 * 6);
    ExpectPixels("row", {{3, 20, kRed}, {7, 27, kGreen}, {60, 20, kRed}, {3, 19, kBlack}, {3, 28, kBlack}});

    // Neither direction: one quad, drawn as the scaled entry.
    ResetBatch();
    ASSERT_TRUE(TPE_DrawTiled(&e, false, false, 0xFFFFFF, 0, 0, 3, 20, 1, 1, 1));
    EXPECT_EQ(g_Batch.count, 6);
    ResetBatch();
    EXPECT_FALSE(TPE_DrawTiled(&e, true, true, 0xFFFFFF, 0, 0, 3, 20, 0.00005f, 1, 1));
    EXPECT_EQ(g_Batch.count, 0);
}

TEST_F(TexturePageDrawTest, TiledPageEntryColumnCountAndLongRuns)
{
    TexturePageEntry wide = Entry(0, 0, 32, 16, 0, 0, 32, 16, 32, 16, m_page);
    g_CullRect = {0, 0, 640, 16};
    ASSERT_TRUE(TPE_DrawTiled(&wide, true, false, 0xFFFFFF, 0, 0, 10, 0, 1, 1, 1));
    EXPECT_EQ(g_Batch.count, 22 * 6);
    EXPECT_FLOAT_EQ(Vertices()[1].x, 0 + std::fmod(10.0f, 32.0f) - 32);
    ResetBatch();

    // A one-pixel white frame over 640 x 64: 642 x 66 cells, far more than one batch holds.
    TexturePageEntry dot = Entry(20, 20, 1, 1, 0, 0, 1, 1, 1, 1, m_page);
    g_CullRect = {0, 0, 640, 64};
    const int64_t draws = g_DrawArrayCalls;
    ASSERT_TRUE(TPE_DrawTiled(&dot, true, true, 0x00FF00, 0, 0, 0, 0, 1, 1, 1));
    EXPECT_LE(g_Batch.count, GetMaxBatchVertices());
    EXPECT_EQ(g_Batch.count % 6, 0);
    FlushBatch();
    EXPECT_GE(g_DrawArrayCalls - draws, (642 * 66 * 6) / GetMaxBatchVertices());
    ExpectPixels("dots", {{0, 0, kGreen}, {63, 63, kGreen}, {31, 17, kGreen}});
}

TEST_F(TexturePageDrawTest, TiledTextureStepsFromTheRoundedPosition)
{
    // An 8 x 8 texture, left half white, right half black-transparent.
    std::vector<uint32_t> pixels(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = x < 4 ? kWhite : 0u;
    const int32_t slot = Texture_CreateFromRGBA(8, 8, pixels.data(), 64 * 4);
    const int64_t draws = g_DrawArrayCalls;
    ASSERT_TRUE(Texture_DrawTiled(slot, true, true, 0x0000FF, 0, 0, 3.4f, 1, 1, 1, 0, 0, kSize, kSize, 1));
    FlushBatch();
    // Columns -5, 3, ..., 59 and rows -7, 1, ..., 57: 9 x 9 fans, each a draw of its own.
    EXPECT_EQ(g_DrawArrayCalls - draws, 81);
    for (int x = 0; x < kSize; x += 5) {
        const int phase = ((x - 3) % 8 + 8) % 8;
        EXPECT_EQ(Pixel(x, 33), phase < 4 ? kRed : kBlack) << x;
    }

    // Without tiling: one tile at the rounded position, only while it starts inside the view.
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(Texture_DrawTiled(slot, false, false, 0xFFFFFF, 0, 0, 10.6f, 20, 1, 1, 0, 0, kSize, kSize, 1));
    ExpectPixels("single", {{11, 20, kWhite}, {14, 27, kWhite}, {10, 20, kBlack}, {11, 28, kBlack}, {19, 20, kBlack}});
    const int64_t before = g_DrawArrayCalls;
    ASSERT_TRUE(Texture_DrawTiled(slot, false, false, 0xFFFFFF, 0, 0, 70, 20, 1, 1, 0, 0, kSize, kSize, 1));
    FlushBatch();
    EXPECT_EQ(g_DrawArrayCalls, before);
    EXPECT_FALSE(Texture_DrawTiled(slot, true, true, 0xFFFFFF, 0, 0, 0, 0, 0.1f, 1, 0, 0, kSize, kSize, 1));
}

TEST_F(TexturePageDrawTest, MissingEntriesAndTexturesDrawNothing)
{
    TexturePageEntry bad = Entry(0, 0, 8, 8, 0, 0, 8, 8, 8, 8, 999);
    for (TexturePageEntry* e : {static_cast<TexturePageEntry*>(nullptr), &bad}) {
        EXPECT_FALSE(TPE_Draw(e, 0, 0));
        EXPECT_FALSE(TPE_DrawPos(e, 0, 0, 0, 1, 0, 1, 1, 0, 1, 1));
        EXPECT_FALSE(TPE_DrawExt(e, 0, 0, 0, 0, 0, 1, 1, 0, 1));
        EXPECT_FALSE(TPE_DrawPart(e, 0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1));
        EXPECT_FALSE(TPE_DrawGeneral(e, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1));
        EXPECT_FALSE(TPE_DrawTiled(e, true, true, 0, 0, 0, 0, 0, 1, 1, 1));
    }
    for (int32_t index : {-1, 999}) {
        EXPECT_FALSE(Texture_Draw(index, 0, 0));
        EXPECT_FALSE(Texture_DrawExt(index, 0, 0, 0, 0, 0, 1, 1, 0, 1));
        EXPECT_FALSE(Texture_DrawPart(index, 0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1));
        EXPECT_FALSE(Texture_DrawGeneral(index, 0, 0, 0, 0, 0, 0, 4, 4, 0, 0, 1, 1, 0, 1));
        EXPECT_FALSE(Texture_DrawTiled(index, true, true, 0, 0, 0, 0, 0, 1, 1, 0, 0, 64, 64, 1));
    }
    EXPECT_EQ(g_Batch.count, 0);
}

TEST_F(TexturePageDrawTest, QuadTexturedUsesTheGivenCornersAndCoordinates)
{
    // The bottom half of the page (blue, white) on a rectangle, colours as given.
    DrawQuadTextured(Texture_GetGL(m_page), kWhite, kWhite, kWhite, kWhite, 0, 0, 64, 0, 64, 32, 0, 32, 0, 0.5f, 1, 1);
    ExpectPixels("copy", {{2, 2, kBlue}, {30, 30, kBlue}, {34, 2, kWhite}, {62, 30, kWhite}, {30, 34, kBlack}});
}

} // namespace
