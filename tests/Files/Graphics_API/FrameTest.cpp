// The 2D view, matrices, culling rectangle, draw depth and the frame bracket, with pixels read
// back where the view decides where things land.
#include "Files/Graphics_API/CommonOpenGL/GraphicsDeviceM.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Run/Run_Header.h"
#include "Common/GLTestContext.h"

#include <cmath>

namespace {

using gltest::GLTest;

class FrameTest : public GLTest {
protected:
    // A room-space rectangle drawn in one colour.
    static void Rect(float x0, float y0, float x1, float y1, uint32_t colour)
    {
        auto* v = static_cast<BatchVertexColour*>(AllocVertices(PR_TriangleList, nullptr, 16, 6));
        v[0] = {x0, y0, 0, colour};
        v[1] = {x1, y0, 0, colour};
        v[2] = {x0, y1, 0, colour};
        v[3] = {x1, y0, 0, colour};
        v[4] = {x1, y1, 0, colour};
        v[5] = {x0, y1, 0, colour};
    }
};

TEST_F(FrameTest, ViewBoundsFollowTheRotatedRectangle)
{
    struct Case {
        float x, y, w, h, angle;
        IntRect expected;
    } cases[] = {
        {0, 0, 640, 480, 0, {0, 0, 640, 480}},
        {10.5f, 20.25f, 100, 50, 0, {9, 19, 111, 71}},
        {0, 0, 100, 100, 90, {0, 0, 100, 100}},
        {0, 0, 100, 100, 0.0009f, {0, 0, 100, 100}},    // below the rotation threshold
        {0, 0, 100, 50, 90, {24, -25, 75, 75}},   // cos(pi/2) is not 0 in single precision
        {0, 0, 100, 100, 45, {-20, -20, 120, 120}},
    };
    for (const Case& c : cases) {
        SetViewBounds(c.x, c.y, c.w, c.h, c.angle);
        EXPECT_EQ(g_ViewBounds.left, c.expected.left) << c.angle << " " << c.w;
        EXPECT_EQ(g_ViewBounds.top, c.expected.top) << c.angle << " " << c.w;
        EXPECT_EQ(g_ViewBounds.right, c.expected.right) << c.angle << " " << c.w;
        EXPECT_EQ(g_ViewBounds.bottom, c.expected.bottom) << c.angle << " " << c.w;
    }
}

TEST_F(FrameTest, SetupView2DMapsTheRoomRectangleOntoTheTarget)
{
    SetupView2D(0, 0, 64, 64, 0);
    EXPECT_FLOAT_EQ(g_Matrices[MATRIX_PROJECTION].m[5], 2.0f / -64);   // y grows downwards on the window
    Rect(0, 0, 32, 16, 0xFF0000FFu);
    EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(Pixel(40, 5), 0xFF000000u);
    EXPECT_EQ(Pixel(5, 30), 0xFF000000u);

    // A view over another part of the room: (100, 100) to (164, 164) fills the target.
    SetupView2D(100, 100, 64, 64, 0);
    Rect(132, 132, 164, 164, 0xFF00FF00u);
    EXPECT_EQ(Pixel(50, 50), 0xFF00FF00u);
    EXPECT_EQ(Pixel(10, 40), 0xFF000000u);
    EXPECT_EQ(Pixel(5, 5), 0xFF0000FFu);   // the first rectangle stays

    // Drawing into a texture flips the projection.
    RenderTargetOrientation = -1;
    SetupView2D(0, 0, 64, 64, 0);
    EXPECT_FLOAT_EQ(g_Matrices[MATRIX_PROJECTION].m[5], 2.0f / 64);
    RenderTargetOrientation = 1;
}

TEST_F(FrameTest, MatrixChangesFlushAndKeepTheProducts)
{
    const uint32_t before = g_MatrixChangeCounter;
    SetupView2D(0, 0, 64, 64, 0);
    EXPECT_EQ(g_MatrixChangeCounter, before + 2);
    Rect(0, 0, 64, 64, 0xFFFF0000u);
    const int32_t flushes = g_Batch.flushCounter;
    Matrix4 world;
    Matrix_Identity(&world);
    world.m[12] = 10;   // translate x by 10
    SetMatrix(MATRIX_WORLD, &world);
    EXPECT_EQ(g_Batch.flushCounter, flushes + 1);   // the queued rectangle drew with the old matrices
    Matrix4 expected;
    Matrix_Multiply(&expected, &g_Matrices[MATRIX_WORLD], &g_Matrices[MATRIX_VIEW]);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(g_Matrices[MATRIX_WORLD_VIEW].m[i], expected.m[i]);

    // The culling rectangle is the view bounds through the inverse world matrix.
    MarkCullRectDirty();
    UpdateCullRect();
    EXPECT_EQ(g_CullRect.left, -10);
    EXPECT_EQ(g_CullRect.right, 54);
    EXPECT_EQ(g_CullRect.top, 0);
    EXPECT_EQ(g_CullRect.bottom, 64);

    Matrix4 singular {};
    Matrix4 copy = singular;
    EXPECT_FALSE(Matrix_Invert(&singular));
    EXPECT_EQ(memcmp(&singular, &copy, sizeof copy), 0);
    Matrix4 m = world, inverse = world, product;
    ASSERT_TRUE(Matrix_Invert(&inverse));
    Matrix_Multiply(&product, &m, &inverse);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1 : 0, 1e-6);
    Matrix_Identity(&world);
    SetMatrix(MATRIX_WORLD, &world);
}

TEST_F(FrameTest, DrawDepthIsClampedOnlyForLayeredGames)
{
    const bool saved = LayerSystemOn;
    struct Case {
        bool layers;
        float z, expected;
    } cases[] = {{true, 20000, 16000}, {true, -20000, -16000}, {true, 12.5f, 12.5f}, {false, 300, 0}};
    for (const Case& c : cases) {
        LayerSystemOn = c.layers;
        SetDrawDepth(c.z);
        EXPECT_FLOAT_EQ(g_DrawDepth, c.expected);
    }
    LayerSystemOn = saved;
    SetDrawDepth(0);
}

TEST_F(FrameTest, FrameBracketFlushesOnceAndReadsPixels)
{
    SetupView2D(0, 0, 64, 64, 0);
    ASSERT_TRUE(Start_Frame());
    EXPECT_TRUE(g_DeviceFrameOpen);
    Rect(0, 0, 64, 64, 0xFF808080u);
    const int32_t flushes = g_Batch.flushCounter;
    EXPECT_TRUE(End_Frame(false));
    GLEndFrame();   // a second end without a frame does nothing
    EXPECT_EQ(g_Batch.flushCounter, flushes + 1);
    EXPECT_FALSE(g_DeviceFrameOpen);
    g_ScreenWidth2D = g_ScreenHeight2D = gltest::kSize;
    EXPECT_EQ(GetScreenPixel(3, 3) & 0xFFFFFF, 0x808080u);

    g_GLDeviceInitialised = false;
    EXPECT_FALSE(Start_Frame());
    EXPECT_FALSE(End_Frame(true));
    g_GLDeviceInitialised = true;
}

TEST_F(FrameTest, DeviceResetClearsAndSendsEveryStateAgain)
{
    SetupView2D(0, 0, 64, 64, 0);
    Rect(0, 0, 64, 64, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(10, 10), 0xFFFFFFFFu);
    RenderState_Set(RS_AlphaBlendEnable, 0);
    RenderState_Flush();
    glEnable(GL_BLEND);   // GL changed behind the state block's back
    ASSERT_TRUE(ResetGraphicsDevice());
    EXPECT_EQ(Pixel(10, 10) & 0xFFFFFFu, 0u);
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, RenderState_Get(RS_AlphaBlendEnable) != 0);
}

TEST_F(FrameTest, ProbeReadsTheContextAndVersionStrings)
{
    testing::internal::CaptureStdout();
    ProbeGLCapabilities();
    const std::string desktop = testing::internal::GetCapturedStdout();
    EXPECT_NE(desktop.find("OpenGL: version string "), std::string::npos);
    EXPECT_NE(desktop.find("OpenGL GLSL: version string "), std::string::npos);
    EXPECT_EQ(desktop.find("VBOs supported"), std::string::npos);
    EXPECT_GE(g_GLCapabilities.maxTextureSize, 2048);
    EXPECT_TRUE(g_GLCapabilities.bufferObjects);
    EXPECT_TRUE(g_GLCapabilities.nonPowerOfTwo);

    const GLCapabilities saved = g_GLCapabilities;
    testing::internal::CaptureStdout();
    ApplyGLVersionString("OpenGL ES 2.0 Mesa");
    const std::string es = testing::internal::GetCapturedStdout();
    EXPECT_NE(es.find("OpenGL: VBOs supported\n"), std::string::npos);
    EXPECT_NE(es.find("OpenGL: Non-power-of-two textures supported\n"), std::string::npos);
    EXPECT_EQ(g_GLCapabilities.majorVersion, 2);
    g_GLCapabilities = saved;

    EXPECT_EQ(Display_GetFrequency(), 60);
    EXPECT_TRUE(DisplayModeValid(1, 2, 3, 4));
}

} // namespace
