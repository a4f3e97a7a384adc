// Surfaces and render targets on a 64 x 64 pbuffer: drawing into surfaces and drawing them back,
// the surface stack and its errors, free/resize/exists, orientation and read-back, checked on
// the pixels read back from GL.
#include "Common/GLTestContext.h"
#include "TestSupport.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Run/Run_Header.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#include <string>
#include <vector>

namespace {

constexpr int kSize = gltest::kSize;
using namespace gltest::pixel;

GLint BoundFrameBuffer()
{
    GLint fb = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
    return fb;
}

class SurfaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        if (!gltest::AttachDevice()) GTEST_SKIP() << "no GL display";
        gltest::ResetRenderer({.resetTargets = true, .growBatch = true, .nearestTexels = true});
        g_NoCull = false;
        LayerSystemOn = false;
        g_DrawingGUI = false;
        CornerIdFlag = false;
        SetDrawAlpha(1);
        gltest::ClearTarget(true);
        // A 32 x 32 page in quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
        std::vector<uint32_t> page(32 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) page[y * 32 + x] = y < 16 ? (x < 16 ? kRed : kGreen) : (x < 16 ? kBlue : kWhite);
        m_page = Texture_CreateFromRGBA(32, 32, page.data(), 32 * 32 * 4);
        FlushBatch();
    }

    void TearDown() override
    {
        if (IsSkipped()) return;
        FlushBatch();
        {
            ErrorProbe quiet;
            while (Surface_GetStackDepth() > 0 && Surface_ResetTarget()) {}
        }
        Surface_FreeAll();
        g_ApplicationSurface = ApplicationSurfaceState {};
        LayerSystemOn = false;
        RenderTarget_Reset();
        Texture_FreeAll();
        gltest::DetachDevice();
    }

    // A window pixel from the top left, bytes R, G, B, A from the low byte up.
    static uint32_t Pixel(int x, int y) { return gltest::ReadPixel(x, y); }

    // A surface pixel through the read-back of the surface code (row 0 = the top).
    static uint32_t SurfacePixel(int32_t id, int x, int y)
    {
        TBitmap* b = Surface_ReadToBitmap(id, x, y, 1, 1);
        if (!b) return 0xDEADBEEFu;
        uint8_t* row = nullptr;
        int32_t stride = 0;
        b->GetScanLine(0, &row, &stride);
        uint32_t p = 0;
        std::memcpy(&p, row, 4);
        delete b;
        return p;
    }

    // A surface of the given size filled with one colour.
    static int32_t FilledSurface(int32_t w, int32_t h, uint32_t colour)
    {
        const int32_t id = Surface_Create(w, h, -1);
        EXPECT_GE(id, 0);
        EXPECT_TRUE(Surface_SetTarget(0, id));
        DrawClear(colour);
        EXPECT_TRUE(Surface_ResetTarget());
        return id;
    }

    int32_t m_page = -1;
};

// ---- Render-target stack

TEST_F(SurfaceTest, RenderTargetPushPopRestoresFrameBufferSizeAndOrientation)
{
    GLTexture* a = GLTexture::Create(32, 16, 1, TEXTURE_CREATE_RENDER_TARGET, kTextureFormatRGBA8888);
    GLTexture* b = GLTexture::Create(8, 8, 1, TEXTURE_CREATE_RENDER_TARGET, kTextureFormatRGBA8888);
    ASSERT_GT(a->frameBuffer, 0);
    ASSERT_GT(b->frameBuffer, 0);

    ASSERT_TRUE(PushRenderTarget());
    ASSERT_TRUE(SetRenderTargetTexture(0, a));
    EXPECT_EQ(BoundFrameBuffer(), a->frameBuffer);
    EXPECT_EQ(g_RenderTargetFrameBuffer, a->frameBuffer);
    EXPECT_EQ(RenderTarget_GetWidth(), 32);
    EXPECT_EQ(RenderTarget_GetHeight(), 16);
    EXPECT_EQ(RenderTargetOrientation, -1);

    ASSERT_TRUE(PushRenderTarget());
    ASSERT_TRUE(SetRenderTargetTexture(0, b));
    EXPECT_EQ(BoundFrameBuffer(), b->frameBuffer);
    EXPECT_EQ(RenderTarget_GetDepth(), 2);

    // Back to the first texture with its own size; still drawing into a texture.
    ASSERT_TRUE(PopRenderTarget());
    EXPECT_EQ(BoundFrameBuffer(), a->frameBuffer);
    EXPECT_EQ(g_RenderTargetFrameBuffer, a->frameBuffer);
    EXPECT_EQ(RenderTarget_GetWidth(), 32);
    EXPECT_EQ(RenderTarget_GetHeight(), 16);
    EXPECT_EQ(RenderTargetOrientation, -1);

    ASSERT_TRUE(PopRenderTarget());
    EXPECT_EQ(BoundFrameBuffer(), 0);
    EXPECT_EQ(g_RenderTargetFrameBuffer, 0);
    EXPECT_EQ(RenderTarget_GetWidth(), kSize);
    EXPECT_EQ(RenderTarget_GetHeight(), kSize);
    EXPECT_EQ(RenderTargetOrientation, 1);
    EXPECT_FALSE(PopRenderTarget());

    // Out-of-range attachment indices and a null texture are refused.
    EXPECT_FALSE(SetRenderTargetTexture(-1, a));
    EXPECT_FALSE(SetRenderTargetTexture(kRenderTargetMaxAttachments, a));
    EXPECT_FALSE(SetRenderTargetTexture(0, nullptr));
    EXPECT_EQ(BoundFrameBuffer(), 0);
    a->Free();
    b->Free();
}

TEST_F(SurfaceTest, RenderTargetStackHoldsNinetyNineTargets)
{
    for (int i = 0; i < kRenderTargetStackSize - 1; ++i) ASSERT_TRUE(PushRenderTarget()) << "push " << i;
    EXPECT_FALSE(PushRenderTarget());
    EXPECT_EQ(RenderTarget_GetDepth(), kRenderTargetStackSize - 1);
    for (int i = 0; i < kRenderTargetStackSize - 1; ++i) ASSERT_TRUE(PopRenderTarget());
    EXPECT_FALSE(PopRenderTarget());
    EXPECT_EQ(RenderTarget_GetDepth(), 0);
}

TEST_F(SurfaceTest, ExtraAttachmentsOnlyOnTextureTargetsAndDetachedByPop)
{
    GLTexture* a = GLTexture::Create(16, 16, 1, TEXTURE_CREATE_RENDER_TARGET, kTextureFormatRGBA8888);
    GLTexture* b = GLTexture::Create(16, 16, 1, TEXTURE_CREATE_RENDER_TARGET, kTextureFormatRGBA8888);
    GLint maxAttachments = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxAttachments);
    if (maxAttachments < 3) GTEST_SKIP() << "fewer than 3 colour attachments";

    // Drawing to the window: accepted, nothing attached.
    ASSERT_TRUE(PushRenderTarget());
    EXPECT_TRUE(SetRenderTargetTexture(2, b));
    EXPECT_EQ(RenderTarget_GetTop().attachments[2], 0);
    EXPECT_EQ(g_RenderTargetAttachments[2], 0);
    ASSERT_TRUE(PopRenderTarget());

    ASSERT_TRUE(PushRenderTarget());
    ASSERT_TRUE(SetRenderTargetTexture(0, a));
    ASSERT_TRUE(SetRenderTargetTexture(2, b));
    EXPECT_EQ(g_RenderTargetAttachments[2], b->glName);
    GLint name = 0, buffer = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    EXPECT_EQ(name, b->glName);
    glGetIntegerv(GL_DRAW_BUFFER1, &buffer);
    EXPECT_EQ(buffer, GL_COLOR_ATTACHMENT2);

    ASSERT_TRUE(PopRenderTarget());
    EXPECT_EQ(g_RenderTargetAttachments[2], 0);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(a->frameBuffer));
    name = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT2, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    EXPECT_EQ(name, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    a->Free();
    b->Free();
}

// ---- Drawing into surfaces

TEST_F(SurfaceTest, DrawIntoSurfaceThenDrawItAsATexture)
{
    const int32_t id = Surface_Create(32, 32, -1);
    ASSERT_GE(id, 0);
    GLTexture* texture = Texture_GetGL(Surface_GetTexture(id));
    ASSERT_NE(texture, nullptr);

    ASSERT_TRUE(Surface_SetTarget(0, id));
    EXPECT_EQ(Surface_GetTarget(), id);
    EXPECT_EQ(BoundFrameBuffer(), texture->frameBuffer);
    EXPECT_EQ(RenderTargetOrientation, -1);
    EXPECT_EQ(g_Viewport.right, 32);
    EXPECT_EQ(g_Viewport.bottom, 32);
    DrawClear(kBlack);
    ASSERT_TRUE(Texture_Draw(m_page, 0, 0));
    ASSERT_TRUE(Surface_ResetTarget());

    // The window is the target again with its own viewport and view.
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(BoundFrameBuffer(), 0);
    EXPECT_EQ(RenderTargetOrientation, 1);
    EXPECT_EQ(g_Viewport.right, kSize);
    EXPECT_EQ(g_Viewport.bottom, kSize);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], kSize);
    EXPECT_EQ(viewport[3], kSize);
    EXPECT_EQ(g_Current2DView.width, kSize);

    // The surface holds the page upright: row 0 is its top.
    EXPECT_EQ(SurfacePixel(id, 2, 2), kRed);
    EXPECT_EQ(SurfacePixel(id, 29, 2), kGreen);
    EXPECT_EQ(SurfacePixel(id, 2, 29), kBlue);
    EXPECT_EQ(SurfacePixel(id, 29, 29), kWhite);

    // Drawn into the window it appears upright at its position.
    ASSERT_TRUE(Surface_Draw(id, 10, 20));
    EXPECT_EQ(Pixel(11, 21), kRed);
    EXPECT_EQ(Pixel(40, 21), kGreen);
    EXPECT_EQ(Pixel(11, 50), kBlue);
    EXPECT_EQ(Pixel(40, 50), kWhite);
    EXPECT_EQ(Pixel(9, 19), kBlack);

    // Stretched to half size, and a part of it.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    ASSERT_TRUE(Surface_DrawStretched(id, 0xFFFFFF, 0, 0, 16, 16, 1));
    EXPECT_EQ(Pixel(2, 2), kRed);
    EXPECT_EQ(Pixel(13, 13), kWhite);
    EXPECT_EQ(Pixel(17, 17), kBlack);
    EXPECT_FALSE(Surface_DrawStretched(id, 0xFFFFFF, 0, 0, 0, 16, 1));
    ASSERT_TRUE(Surface_DrawPart(id, 0xFFFFFF, 16, 16, 16, 16, 40, 40, 1, 1, 1));
    EXPECT_EQ(Pixel(41, 41), kWhite);
    EXPECT_EQ(Pixel(56, 56), kBlack);

    // Missing surfaces draw nothing; the part routine reports them.
    EXPECT_FALSE(Surface_Draw(id + 100, 0, 0));
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Surface_DrawPart(id + 100, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1); }),
              "Trying to use non-existing surface.");
}

TEST_F(SurfaceTest, OrientationFlipsRowsAndViewportWhileATextureIsTheTarget)
{
    const int32_t id = Surface_Create(32, 32, -1);
    ASSERT_TRUE(Surface_SetTarget(0, id));
    DrawClear(kBlack);
    // A viewport at the top-left of the texture: on the window it would be counted from the
    // bottom of the 64-pixel window and miss the texture altogether.
    SetViewport(0, 0, 8, 8);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[1], 0);
    SetupView2D(0, 0, 8, 8, 0);
    DrawClear(kGreen);
    // A band across the top of the view in the page's red quadrant.
    ASSERT_TRUE(Texture_DrawPart(m_page, 0xFFFFFF, 0, 0, 8, 2, 0, 0, 1, 1, 0, 1));
    ASSERT_TRUE(Surface_ResetTarget());

    EXPECT_EQ(SurfacePixel(id, 3, 0), kRed);
    EXPECT_EQ(SurfacePixel(id, 3, 1), kRed);
    EXPECT_EQ(SurfacePixel(id, 3, 2), kGreen);
    EXPECT_EQ(SurfacePixel(id, 7, 7), kGreen);
    EXPECT_EQ(SurfacePixel(id, 8, 8), kBlack);
    EXPECT_EQ(SurfacePixel(id, 3, 31), kBlack);
}

TEST_F(SurfaceTest, NestedTargetsRestoreTheOuterSurface)
{
    const int32_t a = Surface_Create(32, 32, -1);
    const int32_t b = Surface_Create(16, 8, -1);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    DrawClear(kRed);
    ASSERT_TRUE(Surface_SetTarget(0, b));
    EXPECT_EQ(g_Viewport.right, 16);
    EXPECT_EQ(g_Viewport.bottom, 8);
    DrawClear(kGreen);
    ASSERT_TRUE(Surface_ResetTarget());

    // The outer surface is the target again with its size and view.
    EXPECT_EQ(Surface_GetTarget(), a);
    EXPECT_EQ(RenderTargetOrientation, -1);
    EXPECT_EQ(g_Viewport.right, 32);
    EXPECT_EQ(g_Viewport.bottom, 32);
    ASSERT_TRUE(Surface_Draw(b, 4, 4));
    ASSERT_TRUE(Surface_ResetTarget());

    EXPECT_EQ(SurfacePixel(a, 1, 1), kRed);
    EXPECT_EQ(SurfacePixel(a, 5, 5), kGreen);
    EXPECT_EQ(SurfacePixel(a, 19, 11), kGreen);
    EXPECT_EQ(SurfacePixel(a, 20, 12), kRed);
    EXPECT_EQ(SurfacePixel(b, 0, 0), kGreen);
    EXPECT_EQ(Surface_GetStackDepth(), 0);
}

TEST_F(SurfaceTest, SecondStageTargetReceivesTheSameDrawing)
{
    GLint maxAttachments = 0;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &maxAttachments);
    if (maxAttachments < 2) GTEST_SKIP() << "one colour attachment only";
    const int32_t a = FilledSurface(16, 16, kBlack);
    const int32_t b = FilledSurface(16, 16, kBlack);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    ASSERT_TRUE(Surface_SetTarget(1, b));
    EXPECT_EQ(Surface_GetTargetExt(1), b);
    EXPECT_EQ(Surface_GetStackDepth(), 1);
    ASSERT_TRUE(Texture_Draw(m_page, 0, 0));
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTargetExt(1), -1);
    EXPECT_EQ(g_RenderTargetAttachments[1], 0);

    EXPECT_EQ(SurfacePixel(a, 3, 3), kRed);
    EXPECT_EQ(SurfacePixel(b, 3, 3), kRed);
    EXPECT_EQ(Surface_GetTargetExt(4), -1);
    EXPECT_EQ(Surface_GetTargetExt(-1), -1);
}

// ---- The surface stack

TEST_F(SurfaceTest, StackHoldsSeventeenTargetsThenReportsFull)
{
    const int32_t a = FilledSurface(8, 8, kRed);
    const int32_t b = FilledSurface(8, 8, kGreen);
    for (int i = 0; i < kSurfaceStackLimit; ++i) ASSERT_TRUE(Surface_SetTarget(0, i % 2 ? b : a)) << "set " << i;
    EXPECT_EQ(Surface_GetStackDepth(), 17);
    EXPECT_EQ(RenderTarget_GetDepth(), 17);
    const int32_t targetBefore = Surface_GetTarget();

    const std::string full =
        "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Surface_SetTarget(0, targetBefore == a ? b : a); }), full);
    // Stage 1 pushes nothing but is refused all the same.
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Surface_SetTarget(1, b); }), full);
    EXPECT_EQ(Surface_GetStackDepth(), 17);
    EXPECT_EQ(Surface_GetTarget(), targetBefore);
    EXPECT_EQ(Surface_GetTargetExt(1), -1);

    // While pushed, the end-of-drawing check reports the imbalance.
    EXPECT_EQ(testsupport::ScriptErrorMessage([] { Surface_CheckStackBalanced(); }),
              "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");

    for (int i = kSurfaceStackLimit - 1; i >= 0; --i) {
        ASSERT_TRUE(Surface_ResetTarget());
        EXPECT_EQ(Surface_GetTarget(), i == 0 ? -1 : (i - 1) % 2 ? b : a) << "after reset " << i;
    }
    EXPECT_EQ(BoundFrameBuffer(), 0);
    EXPECT_EQ(RenderTarget_GetDepth(), 0);
    EXPECT_TRUE(Surface_CheckStackBalanced());

    EXPECT_EQ(testsupport::ScriptErrorMessage([] { Surface_ResetTarget(); }),
              "Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    ErrorProbe quiet;
    EXPECT_FALSE(Surface_ResetTarget());
    EXPECT_TRUE(quiet.Failed());
}

TEST_F(SurfaceTest, SettingTheCurrentTargetAgainPushesWithoutGLWork)
{
    const int32_t a = FilledSurface(16, 16, kBlack);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    SetViewport(2, 2, 4, 4);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    EXPECT_EQ(Surface_GetStackDepth(), 2);
    EXPECT_EQ(RenderTarget_GetDepth(), 1);
    // The inner set changes neither viewport nor target.
    EXPECT_EQ(g_Viewport.left, 2);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTarget(), a);
    EXPECT_EQ(g_Viewport.left, 2);
    EXPECT_EQ(RenderTarget_GetDepth(), 1);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(g_Viewport.left, 0);
    EXPECT_EQ(g_Viewport.right, kSize);
}

TEST_F(SurfaceTest, SettingAMissingSurfaceOrBadStageFails)
{
    EXPECT_EQ(testsupport::ScriptErrorMessage([] { Surface_SetTarget(0, 12345); }), "Trying to set a surface target that does not exist.");
    EXPECT_EQ(Surface_GetStackDepth(), 0);
    EXPECT_FALSE(Surface_SetTarget(4, 0));
    EXPECT_FALSE(Surface_SetTarget(-1, 0));
    // Without a device no target changes.
    const int32_t a = Surface_Create(8, 8, -1);
    g_GLDeviceInitialised = false;
    EXPECT_FALSE(Surface_SetTarget(0, a));
    g_GLDeviceInitialised = true;
    EXPECT_EQ(Surface_GetStackDepth(), 0);
}

TEST_F(SurfaceTest, CameraModePointsTheDefaultCameraAtTheSurface)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    ASSERT_NE(camera, nullptr);
    const int32_t savedDefault = g_DefaultCameraId;
    g_DefaultCameraId = camera->GetID();
    LayerSystemOn = true;
    // The window is drawn through the default camera looking at the whole window.
    camera->SetViewWidth(kSize);
    camera->SetViewHeight(kSize);
    camera->BuildOrthographic(kSize / 2.0f, kSize / 2.0f);
    camera->Apply();
    g_CameraManager.SetActiveCamera(camera->GetID());

    const int32_t id = Surface_Create(32, 16, -1);
    ASSERT_TRUE(Surface_SetTarget(0, id));
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), camera);
    EXPECT_EQ(camera->GetViewWidth(), 32);
    EXPECT_EQ(camera->GetViewHeight(), 16);
    DrawClear(kBlack);
    ASSERT_TRUE(Texture_Draw(m_page, 0, 0));
    ASSERT_TRUE(Surface_ResetTarget());

    // The camera looks at the window again and the surface holds the page upright.
    EXPECT_EQ(camera->GetViewWidth(), kSize);
    EXPECT_EQ(camera->GetViewHeight(), kSize);
    EXPECT_EQ(SurfacePixel(id, 2, 2), kRed);
    EXPECT_EQ(SurfacePixel(id, 29, 2), kGreen);
    EXPECT_EQ(SurfacePixel(id, 2, 15), kRed);
    ASSERT_TRUE(Surface_Draw(id, 0, 0));
    EXPECT_EQ(Pixel(2, 2), kRed);
    EXPECT_EQ(Pixel(29, 2), kGreen);
    EXPECT_EQ(Pixel(2, 17), kBlack);

    g_CameraManager.SetActiveCamera(-1);
    g_CameraManager.DestroyCamera(camera->GetID());
    g_DefaultCameraId = savedDefault;
}

// ---- Creating, freeing and resizing

TEST_F(SurfaceTest, IdsGrowAndFreedIdsAreNotReused)
{
    const int32_t a = Surface_Create(8, 8, -1);
    const int32_t b = Surface_Create(4, 2, -1);
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(Surface_Exists(a));
    EXPECT_EQ(Surface_GetWidth(b), 4);
    EXPECT_EQ(Surface_GetHeight(b), 2);
    Surface_Free(a, false);
    EXPECT_FALSE(Surface_Exists(a));
    EXPECT_EQ(Surface_GetWidth(a), -1);
    EXPECT_EQ(Surface_GetHeight(a), -1);
    EXPECT_EQ(Surface_GetTexture(a), -1);
    EXPECT_EQ(Surface_Create(8, 8, -1), b + 1);
    // Re-creating an id that does not exist fails; failed creations leave no entry.
    EXPECT_EQ(Surface_Create(8, 8, a), -1);
    EXPECT_EQ(Surface_Create(0, 8, -1), -1);
    EXPECT_FALSE(Surface_Exists(b + 2));
    EXPECT_EQ(Surface_Create(8, 8, -1), b + 3);
}

TEST_F(SurfaceTest, FreeingTheCurrentTargetPopsTheStackFirst)
{
    const int32_t a = FilledSurface(8, 8, kRed);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    ASSERT_TRUE(Surface_SetTarget(0, a));
    Surface_Free(a, false);
    EXPECT_FALSE(Surface_Exists(a));
    EXPECT_EQ(Surface_GetStackDepth(), 0);
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(BoundFrameBuffer(), 0);
    EXPECT_EQ(RenderTargetOrientation, 1);
}

TEST_F(SurfaceTest, ResizeIsRefusedWhileOnTheStack)
{
    const int32_t a = FilledSurface(8, 8, kRed);
    const int32_t b = FilledSurface(8, 8, kGreen);
    const std::string inUse =
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface stack.";
    ASSERT_TRUE(Surface_SetTarget(0, a));
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Surface_Resize(a, 16, 16); }), inUse);
    ASSERT_TRUE(Surface_SetTarget(0, b));
    EXPECT_TRUE(Surface_IsOnStack(a));
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Surface_Resize(a, 16, 16); }), inUse);
    EXPECT_EQ(Surface_GetWidth(a), 8);
    ASSERT_TRUE(Surface_ResetTarget());
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_FALSE(Surface_IsOnStack(a));

    ASSERT_TRUE(Surface_Resize(a, 20, 12));
    EXPECT_TRUE(Surface_Exists(a));
    EXPECT_EQ(Surface_GetWidth(a), 20);
    EXPECT_EQ(Surface_GetHeight(a), 12);
    GLTexture* texture = Texture_GetGL(Surface_GetTexture(a));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 20);
    // The new texture starts transparent black and can be drawn into.
    EXPECT_EQ(SurfacePixel(a, 1, 1), 0u);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    DrawClear(kBlue);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(SurfacePixel(a, 19, 11), kBlue);
    EXPECT_FALSE(Surface_Resize(a + 100, 4, 4));
}

TEST_F(SurfaceTest, ApplicationSurfaceNeedsForceAndFreeAllForgetsEverything)
{
    const int32_t app = Surface_Create(16, 8, -1);
    g_ApplicationSurface.id = app;
    g_ApplicationSurface.width = 16;
    g_ApplicationSurface.height = 8;
    const int32_t other = Surface_Create(4, 4, -1);

    Surface_Free(app, false);
    EXPECT_TRUE(Surface_Exists(app));
    // Re-created at a new size, the application-surface size follows.
    ASSERT_TRUE(Surface_Resize(app, 24, 12));
    EXPECT_EQ(g_ApplicationSurface.width, 24);
    EXPECT_EQ(Surface_GetWidth(app), 24);
    g_ApplicationSurface.width = 99;   // the room drawing's value is what is answered
    EXPECT_EQ(Surface_GetWidth(app), 99);
    EXPECT_TRUE(Surface_ReleaseTexture(app));
    EXPECT_EQ(Surface_GetWidth(app), 1);
    EXPECT_EQ(Surface_GetTexture(app), -1);
    EXPECT_TRUE(Surface_Exists(app));

    ASSERT_TRUE(Surface_SetTarget(0, other));
    Surface_FreeAll();
    EXPECT_FALSE(Surface_Exists(app));
    EXPECT_FALSE(Surface_Exists(other));
    EXPECT_EQ(g_ApplicationSurface.id, kApplicationSurfaceNone);
    EXPECT_EQ(Surface_GetStackDepth(), 0);
    EXPECT_EQ(BoundFrameBuffer(), 0);
    // The id counter does not go back.
    EXPECT_EQ(Surface_Create(4, 4, -1), other + 1);
}

// Releasing the texture table at shutdown also forgets every surface record (their textures
// go with the table), so a restarted game starts with no surfaces and no stale ids.
TEST_F(SurfaceTest, TextureTableReleaseForgetsTheSurfaces)
{
    const int32_t app = Surface_Create(16, 8, -1);
    g_ApplicationSurface.id = app;
    const int32_t other = Surface_Create(4, 4, -1);
    Texture_FreeAll();
    EXPECT_FALSE(Surface_Exists(app));
    EXPECT_FALSE(Surface_Exists(other));
    EXPECT_EQ(g_ApplicationSurface.id, kApplicationSurfaceNone);
}

// ---- Read-back

TEST_F(SurfaceTest, ReadBackHalfOutsideIsZeroOutside)
{
    const int32_t a = FilledSurface(8, 8, kBlue);
    TBitmap* b = Surface_ReadToBitmap(a, 4, -2, 8, 8);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), 8);
    EXPECT_EQ(b->GetHeight(), 8);
    EXPECT_EQ(b->GetPixelFormat(), 7);
    auto at = [&](int x, int y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        b->GetScanLine(y, &row, &stride);
        uint32_t p;
        std::memcpy(&p, row + x * 4, 4);
        return p;
    };
    EXPECT_EQ(at(0, 2), kBlue);    // surface (4, 0)
    EXPECT_EQ(at(3, 7), kBlue);    // surface (7, 5)
    EXPECT_EQ(at(4, 2), 0u);       // right of the surface
    EXPECT_EQ(at(0, 1), 0u);       // above it
    delete b;
    EXPECT_EQ(Surface_ReadToBitmap(a + 100, 0, 0, 1, 1), nullptr);
    g_GLDeviceInitialised = false;
    EXPECT_EQ(Surface_ReadToBitmap(a, 0, 0, 1, 1), nullptr);
    g_GLDeviceInitialised = true;
}

} // namespace
