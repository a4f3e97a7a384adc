// Primitive shapes drawn in the draw colour: filled and outlined shapes read back pixel by
// pixel, the vertices they queue, circle precision, arrows, buttons and health bars.
#include "Common/GLTestContext.h"

#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Graphics_Shapes.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <functional>

namespace {

constexpr int kSize = gltest::kSize;
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

class ShapeDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        if (!gltest::AttachDevice()) GTEST_SKIP() << "no GL display";
        // Room for a few thousand vertices, so that the checks see whole draws in the batch.
        gltest::ResetRenderer({.growBatch = true});
        CornerIdFlag = false;
        SetDrawAlpha(1);
        SetDrawColour(0x0000FF);   // red
        SetCirclePrecision(24);
        const uint32_t white = 0xFFFFFFFFu;
        g_WhitePixelTexture = Texture_CreateFromRGBA(1, 1, &white, 4);
        FlushBatch();
        Clear();
    }

    void TearDown() override
    {
        if (IsSkipped()) return;
        FlushBatch();
        SetDrawAlpha(1);
        SetDrawColour(0);
        SetCirclePrecision(24);
        Texture_FreeAll();
        g_WhitePixelTexture = -1;
        gltest::DetachDevice();
    }

    static void Clear()
    {
        FlushBatch();
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The pixel at (x, y) from the top left, bytes R, G, B, A from the low byte up.
    static uint32_t Pixel(int x, int y) { return gltest::ReadPixel(x, y); }
    static void ExpectPixels(const char* where, std::initializer_list<std::tuple<int, int, uint32_t>> pixels)
    {
        for (const auto& [x, y, colour] : pixels)
            EXPECT_EQ(Pixel(x, y), colour) << where << " at (" << x << ", " << y << ")";
    }
    // Vertices queued since the last flush, in the layout of the batch.
    template <typename V>
    static const V* Queued()
    {
        return reinterpret_cast<const V*>(g_Batch.memory);
    }
};

// Each shape kind filled and then outlined in the draw colour: filled lights its inside, the
// outline lights its edge but not its inside, and nothing outside is touched either way.
TEST_F(ShapeDrawTest, ShapesFilledAndOutlinedInTheDrawColour)
{
    struct Case {
        const char* name;
        std::function<void(bool outline)> draw;
        int insideX, insideY;     // well inside
        int edgeX, edgeY;         // on the outline
        int outsideX, outsideY;   // just beyond
    };
    const Case cases[] = {
        {"rectangle", [](bool o) { DrawRectangle(o, 10, 10, 40, 30); }, 25, 20, 10, 20, 41, 20},
        {"triangle", [](bool o) { DrawTriangle(o, 10, 10, 50, 10, 10, 50); }, 18, 18, 30, 10, 35, 35},
        {"circle", [](bool o) { DrawCircle(o, 32, 32, 20); }, 32, 32, 12, 32, 10, 32},
        {"ellipse", [](bool o) { DrawEllipse(o, 8, 20, 56, 44); }, 32, 32, 8, 32, 32, 46},
        {"round rectangle", [](bool o) { DrawRoundRect(o, 10.3f, 10.3f, 50.3f, 40.3f, 10, 10); }, 30, 25, 30, 10, 30, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        c.draw(false);
        ExpectPixels("filled", {{c.insideX, c.insideY, kRed}, {c.edgeX, c.edgeY, kRed}, {c.outsideX, c.outsideY, kBlack}});
        Clear();
        c.draw(true);
        ExpectPixels("outline", {{c.insideX, c.insideY, kBlack}, {c.edgeX, c.edgeY, kRed}, {c.outsideX, c.outsideY, kBlack}});
    }
}

// A filled rectangle covers both corners inclusive (the far corner grows by one pixel and is
// nudged off the whole number); the outline runs through the corners and plots them as points.
TEST_F(ShapeDrawTest, RectangleCoversItsCornersInclusive)
{
    DrawRectangle(false, 0, 0, 10, 10);
    ASSERT_EQ(g_Batch.kind, PR_TriangleFan);
    ASSERT_EQ(g_Batch.count, 5);
    const BatchVertex2D* v = Queued<BatchVertex2D>();
    EXPECT_FLOAT_EQ(v[0].x, 0);
    EXPECT_FLOAT_EQ(v[0].y, 0);
    EXPECT_FLOAT_EQ(v[2].x, 11.01f);
    EXPECT_FLOAT_EQ(v[2].y, 11.01f);
    ExpectPixels("filled", {{0, 0, kRed}, {10, 10, kRed}, {10, 0, kRed}, {11, 5, kBlack}, {5, 11, kBlack}});

    Clear();
    DrawRectangle(true, 20, 20, 30, 30);
    ASSERT_EQ(g_Batch.kind, PR_PointList);   // the corner points follow the strip
    ASSERT_EQ(g_Batch.count, 4);
    EXPECT_FLOAT_EQ(Queued<BatchVertex2D>()[2].x, 30.01f);
    ExpectPixels("outline", {{20, 20, kRed}, {30, 20, kRed}, {30, 30, kRed}, {20, 30, kRed}, {25, 20, kRed},
                             {20, 25, kRed}, {30, 25, kRed}, {25, 30, kRed}, {25, 25, kBlack}, {31, 25, kBlack},
                             {25, 31, kBlack}});
}

// Corner and end colours take the draw alpha; the plain forms use the draw colour word.
TEST_F(ShapeDrawTest, ColoursCarryTheDrawAlpha)
{
    SetDrawAlpha(0.5f);
    DrawRectangleColour(0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false, 1, 1, 5, 5);
    const BatchVertex2D* v = Queued<BatchVertex2D>();
    EXPECT_EQ(v[0].colour, 0x7F0000FFu);
    EXPECT_EQ(v[1].colour, 0x7F00FF00u);
    EXPECT_EQ(v[2].colour, 0x7FFF0000u);
    EXPECT_EQ(v[3].colour, 0x7FFFFFFFu);
    EXPECT_EQ(v[4].colour, 0x7F0000FFu);
    ResetBatch();
    DrawCircleColour(0x00FF00, 0xFF0000, false, 10, 10, 5);
    const BatchVertexColour* c = Queued<BatchVertexColour>();
    EXPECT_EQ(c[0].colour, 0x7F00FF00u);   // centre
    EXPECT_EQ(c[1].colour, 0x7FFF0000u);   // edge
    ResetBatch();
    DrawLine(0, 0, 5, 5);
    EXPECT_EQ(Queued<BatchVertexColour>()[0].colour, DrawColourWord);
    ResetBatch();
    SetDrawAlpha(1);

    // Gradients reach the pixels: a line red to blue, a filled rectangle with four corners.
    DrawLineColour(0x0000FF, 0xFF0000, 0, 5, 60, 5);
    DrawRectangleColour(0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, false, 20, 20, 40, 40);
    const uint32_t start = Pixel(1, 5), end = Pixel(58, 5);
    EXPECT_GT(start & 0xFF, 200u);
    EXPECT_LT((start >> 16) & 0xFF, 50u);
    EXPECT_GT((end >> 16) & 0xFF, 200u);
    EXPECT_LT(end & 0xFF, 50u);
    const uint32_t topLeft = Pixel(20, 20), bottomRight = Pixel(40, 40);
    EXPECT_GT(topLeft & 0xFF, 200u);
    EXPECT_GT((bottomRight >> 16) & 0xFF, 200u);
}

// Precision is clamped to 4..64 and rounded down to a multiple of 4; the tables follow it and
// the circle's vertex counts and shape with it.
TEST_F(ShapeDrawTest, CirclePrecisionShapesTheCircle)
{
    const std::pair<int32_t, int32_t> precisions[] = {{3, 4}, {-5, 4}, {30, 28}, {100, 64}, {24, 24}, {64, 64}, {7, 4}};
    for (const auto& [asked, got] : precisions) {
        SetCirclePrecision(asked);
        EXPECT_EQ(GetCirclePrecision(), got) << asked;
        EXPECT_FLOAT_EQ(g_CircleCos[0], 1.0f);
        EXPECT_NEAR(g_CircleCos[got], 1.0f, 1e-6);
        EXPECT_NEAR(g_CircleSin[got / 4], 1.0f, 1e-6);
        EXPECT_NEAR(g_CircleCos[got / 2], -1.0f, 1e-6);
    }
    for (int32_t precision : {24, 8}) {
        SetCirclePrecision(precision);
        ResetBatch();
        DrawCircle(false, 32, 32, 10);
        EXPECT_EQ(g_Batch.count, precision * 3);
        ResetBatch();
        DrawCircle(true, 32, 32, 10);
        EXPECT_EQ(g_Batch.count, precision + 1);
        ResetBatch();
        DrawRoundRect(false, 0, 0, 20, 20, 8, 8);
        EXPECT_EQ(g_Batch.count, precision + 6);
        ResetBatch();
    }

    // At precision 4 the circle is a diamond: a point inside the circle but outside the
    // diamond stays dark; at 64 it is lit.
    SetCirclePrecision(4);
    DrawCircle(false, 32, 32, 20);
    EXPECT_EQ(Pixel(44, 44), kBlack);
    EXPECT_EQ(Pixel(32, 14), kRed);
    Clear();
    SetCirclePrecision(64);
    DrawCircle(false, 32, 32, 20);
    EXPECT_EQ(Pixel(44, 44), kRed);
}

// Radii larger than the rectangle are cut to its size: the fan then stays within the box.
TEST_F(ShapeDrawTest, RoundRectRadiiAreCutToTheRectangle)
{
    DrawRoundRect(false, 10, 10, 30, 20, 100, 100);
    const BatchVertex2D* v = Queued<BatchVertex2D>();
    for (int32_t i = 0; i < g_Batch.count; ++i) {
        EXPECT_GE(v[i].x, 10.0f - 1e-3f);
        EXPECT_LE(v[i].x, 30.01f + 1e-3f);
        EXPECT_GE(v[i].y, 10.0f - 1e-3f);
        EXPECT_LE(v[i].y, 20.01f + 1e-3f);
        EXPECT_EQ(v[i].u, 0.0f);
    }
    // The outline starts on the edge, not at the centre, and closes on its first point.
    ResetBatch();
    DrawRoundRect(true, 10, 10, 30, 20, 6, 6);
    v = Queued<BatchVertex2D>();
    EXPECT_EQ(v[0].x, v[1].x);
    EXPECT_EQ(v[0].y, v[1].y);
    EXPECT_EQ(v[g_Batch.count - 1].x, v[1].x);
}

TEST_F(ShapeDrawTest, PointsAndLines)
{
    DrawPoint(5, 5);
    DrawPointColour(0x00FF00, 7, 5);
    DrawLine(0, 20, 30, 20);
    DrawLineWidth(10, 40, 50, 40, 6);
    ExpectPixels("pixels", {{5, 5, kRed}, {6, 5, kBlack}, {7, 5, kGreen}, {10, 20, kRed}, {10, 21, kBlack},
                            {10, 19, kBlack}, {30, 38, kRed}, {30, 42, kRed}, {30, 44, kBlack}, {30, 36, kBlack}});
    // A wide line and its colour form with equal ends draw nothing.
    DrawLineWidth(5, 5, 5, 5, 4);
    DrawLineWidthColour(0, 0, 5, 5, 5, 5, 4);
    EXPECT_EQ(g_Batch.count, 0);
    // The colour form: start colour on the two start corners, end colour on the other two.
    DrawLineWidthColour(0x0000FF, 0x00FF00, 0, 0, 10, 0, 2);
    const BatchVertexColour* v = Queued<BatchVertexColour>();
    EXPECT_EQ(v[0].colour, kRed);
    EXPECT_EQ(v[1].colour, kGreen);
    EXPECT_EQ(v[2].colour, kGreen);
    EXPECT_EQ(v[3].colour, kRed);
    EXPECT_FLOAT_EQ(v[0].y, 1.01f);
    EXPECT_FLOAT_EQ(v[3].y, -0.99f);
}

TEST_F(ShapeDrawTest, ArrowHasShaftAndHead)
{
    DrawArrow(10, 32, 50, 32, 10);
    ExpectPixels("arrow", {{20, 32, kRed}, {20, 34, kBlack}, {44, 33, kRed}, {44, 31, kRed}, {44, 36, kBlack},
                           {51, 32, kBlack}});
    const int32_t before = g_Batch.count;
    DrawArrow(10, 10, 10, 10, 5);
    EXPECT_EQ(g_Batch.count, before);
}

// Up: light upper-left bevel, dark lower-right, the face in the draw colour; down swaps the bevel.
TEST_F(ShapeDrawTest, ButtonBevelAndFace)
{
    const uint32_t grey = 0xFF808080u;
    for (bool up : {true, false}) {
        SCOPED_TRACE(up);
        Clear();
        DrawButton(up, 10, 10, 40, 40);
        ExpectPixels("button", {{11, 20, up ? kWhite : grey}, {39, 30, up ? grey : kWhite}, {25, 25, kRed},
                                {12, 12, kRed}, {38, 38, kRed}, {41, 25, kBlack}});
    }
}

// The bar grows from the side its direction names over the back; amount 0 leaves the back alone.
TEST_F(ShapeDrawTest, HealthbarFillsFromItsDirection)
{
    const int32_t back = 0xFF0000, low = 0x0000FF, high = 0x00FF00;
    const int32_t mid = static_cast<int32_t>(MergeColour(low, high, 0.5));
    const uint32_t backWord = 0xFFFF0000u;
    struct Case {
        int32_t direction;
        int filledX, filledY, emptyX, emptyY;
    };
    // A 40 x 40 bar at half: the filled half is on the named side.
    const Case cases[] = {{0, 15, 30, 45, 30}, {1, 45, 30, 15, 30}, {2, 30, 15, 30, 45}, {3, 30, 45, 30, 15},
                          {-3, 15, 30, 45, 30}, {9, 15, 30, 45, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        Clear();
        DrawHealthbar(back, low, mid, high, c.direction, true, 10, 10, 49, 49, 50, false);
        const uint32_t bar = 0xFF000000u | MergeColour(low, mid, 1.0);
        ExpectPixels("half", {{c.filledX, c.filledY, bar}, {c.emptyX, c.emptyY, backWord}});
    }

    // 75 from the bottom: the lower three quarters in the colour between mid and high.
    Clear();
    DrawHealthbar(back, low, mid, high, 3, true, 10, 10, 49, 49, 75, false);
    const uint32_t bar75 = 0xFF000000u | MergeColour(static_cast<uint32_t>(mid), high, 0.5);
    EXPECT_EQ(bar75, 0xFF00C040u);
    ExpectPixels("75", {{30, 48, bar75}, {30, 22, bar75}, {30, 18, backWord}});

    // Nothing beyond the back at 0 (and below); with the border, the back is outlined in black.
    Clear();
    ResetBatch();
    DrawHealthbar(back, low, mid, high, 0, true, 10, 10, 49, 49, -20, false);
    EXPECT_EQ(g_Batch.count, 5);
    DrawHealthbar(back, low, mid, high, 0, true, 10, 10, 49, 49, 0, true);
    ExpectPixels("border", {{10, 30, kBlack}, {11, 30, backWord}, {49, 30, kBlack}});
}

} // namespace
