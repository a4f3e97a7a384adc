// The draw colour and alpha, the quad corner colours, the colour built-ins, clearing and pixel reads.
#include "Common/GLTestContext.h"

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Linux/Linux_Window.h"
#include "TestSupport.h"

#include <cstring>
#include <set>
#include <string>

namespace {

class DrawColourTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        DefaultDrawColour = 0xFFFFFFFFu;
        ResetDrawState();
        CornerIdFlag = false;
    }
    void TearDown() override
    {
        CornerIdFlag = false;
        DefaultDrawColour = 0xFFFFFFFFu;
        ResetDrawState();
        RuntimeTest::TearDown();
    }

    // Calls a built-in routine with number arguments and answers its result as a number.
    static double Call(BuiltinRoutine routine, std::initializer_list<double> arguments)
    {
        RValue args[4];
        int n = 0;
        for (double a : arguments) args[n++] = MakeReal(a);
        RValue result = MakeUndefined();
        routine(&result, nullptr, nullptr, n, args);
        return result.Kind() == VALUE_REAL ? result.real : -12345;
    }
};

TEST_F(DrawColourTest, AlphaIsClampedAndColourKeepsIt)
{
    struct Case {
        double alpha;
        uint32_t byte;
    };
    for (const Case& c : {Case {2, 255}, Case {-1, 0}, Case {0.5, 127}, Case {1, 255}, Case {0, 0}}) {
        Call(&F_DrawSetAlpha, {c.alpha});
        EXPECT_EQ(DrawColourWord >> 24, c.byte) << c.alpha;
        EXPECT_EQ(g_DrawState.alphaByte, static_cast<int32_t>(c.byte));
    }
    Call(&F_DrawSetAlpha, {0.5});
    EXPECT_DOUBLE_EQ(Call(&F_DrawGetAlpha, {}), static_cast<double>(127.0f / 255.0f));

    // The colour keeps the alpha; the built-in getter answers the colour alone.
    Call(&F_DrawSetColour, {static_cast<double>(0x7F0000FF)});
    EXPECT_EQ(DrawColourWord, 0x7F0000FFu);
    EXPECT_EQ(GetDrawColour(), 0x7F0000FFu);
    EXPECT_EQ(Call(&F_DrawGetColour, {}), static_cast<double>(0x0000FF));

    // Game end: the default colour word with the alpha byte set back to 255.
    DefaultDrawColour = 0x80123456u;
    ResetDrawState();
    EXPECT_EQ(DrawColourWord, 0x80123456u);
    EXPECT_EQ(g_DrawState.alphaByte, 255);
    EXPECT_EQ(g_DrawState.fontIndex, -1);
    SetDefaultDrawColour(0x11223344u);
    EXPECT_EQ(DrawColourWord, 0x11223344u);
    EXPECT_EQ(DefaultDrawColour, 0x11223344u);
}

TEST_F(DrawColourTest, ColourBuiltinsSplitAndBuildColours)
{
    EXPECT_EQ(Call(&F_MakeColourRGB, {300, 0, 0}), 300);   // red spills into green
    EXPECT_EQ(Call(&F_MakeColourRGB, {1, 2, 3}), 1 + 2 * 256 + 3 * 65536);
    EXPECT_EQ(MakeColourRGBDirect(-1, 0, 0), -1);
    EXPECT_EQ(MakeColour(0x1FF, 0x102, 0x3), 0x0302FFu);

    const double colour = 0x336699;   // r 0x99, g 0x66, b 0x33
    EXPECT_EQ(Call(&F_ColourGetRed, {colour}), 0x99);
    EXPECT_EQ(Call(&F_ColourGetGreen, {colour}), 0x66);
    EXPECT_EQ(Call(&F_ColourGetBlue, {colour}), 0x33);

    // Pure blue: hue 240 of 360 on the 0..255 scale, full saturation and value.
    EXPECT_NEAR(Call(&F_ColourGetHue, {0xFF0000}), 170, 0.01);
    EXPECT_NEAR(Call(&F_ColourGetSaturation, {0xFF0000}), 255, 0.01);
    EXPECT_NEAR(Call(&F_ColourGetValue, {0x800000}), 128, 0.01);
    // Out-of-range parts are clamped before conversion: hue 0, full saturation and value is red.
    EXPECT_EQ(Call(&F_MakeColourHSV, {-20, 400, 300}), 0x0000FF);
    EXPECT_EQ(Call(&F_MakeColourHSV, {170, 255, 255}), 0xFF0000);
    EXPECT_EQ(Call(&F_MergeColour, {0x000000, 0xFF00FF, 0.5}), 0x800080);
}

TEST_F(DrawColourTest, QuadColoursCacheWhiteAndSaturate)
{
    // White: a set cached for an alpha, kept for alphas within 0.0001 of it.
    const uint32_t* a = GetQuadColours(0xFFFFFF, 0.50195f);   // 127.997: byte 127
    EXPECT_EQ(a[0], 0x7FFFFFFFu);
    const uint32_t* b = GetQuadColours(0xFFFFFF, 0.50200f);   // 128.01, but within the tolerance
    EXPECT_EQ(b[3], 0x7FFFFFFFu);
    EXPECT_EQ(GetQuadColours(0xFFFFFF, 0.5022f)[0], 0x80FFFFFFu);
    // Other colours are built every time, saturating out-of-range alphas.
    EXPECT_EQ(GetQuadColours(0x0000FF, 0.50200f)[0], 0x800000FFu);
    EXPECT_EQ(GetQuadColours(0x0000FF, 2)[2], 0xFF0000FFu);
    EXPECT_EQ(GetQuadColours(0x0000FF, -1)[1], 0x000000FFu);
    EXPECT_EQ(GetQuadColours(0xFFFFFF, 3)[0], 0xFFFFFFFFu);
    EXPECT_EQ(GetQuadColours(0xFFFFFF, -3)[0], 0x00FFFFFFu);
    EXPECT_EQ(GetQuadColours(0x12345678, 1)[0], 0xFF345678u);   // the top byte of the colour is dropped

    // Corner ids, switched on through the built-in.
    Call(&F_ShaderEnableCornerId, {1});
    ASSERT_TRUE(CornerIdFlag);
    const uint32_t* white = GetQuadColours(0xFFFFFF, 1);
    const uint32_t whiteIds[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(white[i], whiteIds[i]) << i;
    const uint32_t* grey = GetQuadColours(0x808080, 1);
    const uint32_t greyIds[4] = {0xFF808080u, 0xFF808081u, 0xFF818080u, 0xFF818081u};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(grey[i], greyIds[i]) << i;
    Call(&F_ShaderEnableCornerId, {0});
    EXPECT_EQ(GetQuadColours(0xFFFFFF, 1)[0], 0xFFFFFFFFu);
}

TEST_F(DrawColourTest, RegistrarAddsTheColourRowsOnce)
{
    FreeBuiltinFunctions();
    InitGraphicsFunctions();
    std::set<std::string> names;
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
        EXPECT_NE(g_BuiltinFunctions[i].routine, nullptr);
        EXPECT_TRUE(names.insert(g_BuiltinFunctions[i].name).second) << g_BuiltinFunctions[i].name;
    }
    struct Row {
        const char* name;
        const char* alias;
        int32_t args;
    };
    const Row rows[] = {{"draw_set_colour", "draw_set_color", 1}, {"draw_get_colour", "draw_get_color", 0},
                        {"make_colour_rgb", "make_color_rgb", 3}, {"colour_get_value", "color_get_value", 1},
                        {"merge_colour", "merge_color", 3},       {"draw_clear_alpha", nullptr, 2},
                        {"draw_getpixel_ext", nullptr, 2},        {"shader_enable_corner_id", nullptr, 1}};
    for (const Row& r : rows) {
        int32_t id = -1, aliasId = -1;
        ASSERT_TRUE(FindFunctionId(r.name, &id)) << r.name;
        EXPECT_EQ(GetBuiltinArgCount(id), r.args) << r.name;
        if (!r.alias) continue;
        ASSERT_TRUE(FindFunctionId(r.alias, &aliasId)) << r.alias;
        EXPECT_EQ(g_BuiltinFunctions[id].routine, g_BuiltinFunctions[aliasId].routine) << r.name;
    }
    FreeBuiltinFunctions();
}

// Clearing and reading pixels need a GL context.
class DrawClearTest : public DrawColourTest {
protected:
    void SetUp() override
    {
        DrawColourTest::SetUp();
        if (!gltest::AttachDevice()) GTEST_SKIP() << "no GL display";
        gltest::ResetRenderer();
        glDisable(GL_SCISSOR_TEST);
    }
    void TearDown() override
    {
        if (!IsSkipped()) gltest::DetachDevice();
        DrawColourTest::TearDown();
    }
    static uint32_t Pixel(int x, int y) { return gltest::ReadPixel(x, y); }
};

TEST_F(DrawClearTest, ClearIsOpaqueUnlessAnAlphaIsGiven)
{
    Call(&F_DrawClear, {0x336699});
    EXPECT_EQ(Pixel(10, 10), 0xFF336699u);
    EXPECT_EQ(Pixel(63, 63), 0xFF336699u);
    Call(&F_DrawClearAlpha, {0x0000FF, 0});
    EXPECT_EQ(Pixel(5, 50), 0x000000FFu);
    Call(&F_DrawClearAlpha, {0x00FF00, 2});   // clamped to opaque
    EXPECT_EQ(Pixel(5, 50), 0xFF00FF00u);

    // Queued vertices are drawn before the clear, so nothing queued survives it.
    const uint32_t white = 0xFFFFFFFFu;
    auto* v = static_cast<BatchVertexColour*>(AllocVertices(PR_TriangleList, nullptr, 16, 3));
    v[0] = {-1, -1, 0, white};
    v[1] = {3, -1, 0, white};
    v[2] = {-1, 3, 0, white};
    DrawClear(0xFF000000u);
    EXPECT_EQ(g_Batch.count, 0);
    FlushBatch();
    EXPECT_EQ(Pixel(10, 10), 0xFF000000u);
}

TEST_F(DrawClearTest, GetPixelReadsTheFrameFromTheTop)
{
    DrawClear(0xFF0000FFu);
    // The top 16 rows blue.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 48, 64, 16);
    glClearColor(0, 0, 1, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_EQ(Call(&F_DrawGetPixel, {5, 40}), 0x0000FF);
    EXPECT_EQ(Call(&F_DrawGetPixel, {5, 3}), 0xFF0000);
    const double ext = Call(&F_DrawGetPixelExt, {5.2, 3.4});
    EXPECT_NEAR(ext, static_cast<double>(0x80FF0000u), static_cast<double>(0x01000000u));
}

} // namespace
