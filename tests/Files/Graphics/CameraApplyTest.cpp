// Applying a camera to the renderer: the matrices in the slots against the 2D view set-up,
// the recorded 2D view and its bounds, and the projection's flip into the window.
#include "Common/GLTestContext.h"

#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

#include <cmath>

namespace {

class CameraApplyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        if (!gltest::AttachDevice()) GTEST_SKIP() << "no GL display";
        RenderTargetOrientation = 1;
        Matrix4 identity;
        Matrix_Identity(&identity);
        SetMatrix(MATRIX_WORLD, &identity);
    }
    void TearDown() override { RenderTargetOrientation = 1; }

    static void Frame(CCamera* c, float x, float y, float w, float h, float angle)
    {
        c->m_viewX = x;
        c->m_viewY = y;
        c->m_viewWidth = w;
        c->m_viewHeight = h;
        c->m_angle = angle;
        c->BuildOrthographic(x + w * 0.5f, y + h * 0.5f);
    }
};

// An orthographic camera puts the same view in the slots as the 2D view set-up of the same
// rectangle and angle, the same x and y terms of the projection (its depth range differs), the
// same view rectangle and the same culling bounds.
TEST_F(CameraApplyTest, OrthographicCameraMatchesTheTwoDViewSetUp)
{
    struct Case {
        float x, y, w, h, angle;
    };
    const Case cases[] = {{0, 0, 64, 64, 0},       {100, 50, 320, 240, 0}, {-30, 20, 200, 100, 30},
                          {10, 10, 640, 480, 135}, {5, 7, 100, 300, -60}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y << " " << k.w << "x" << k.h << " @" << k.angle);
        SetupView2D(k.x, k.y, k.w, k.h, k.angle);
        const Matrix4 view = g_Matrices[MATRIX_VIEW], proj = g_Matrices[MATRIX_PROJECTION];
        const IntRect bounds = g_ViewBounds;
        g_Current2DView = ViewRect {};
        g_ViewBounds = IntRect {};

        CCamera c;
        Frame(&c, k.x, k.y, k.w, k.h, k.angle);
        c.Apply();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(g_Matrices[MATRIX_VIEW].m[i], view.m[i], 1e-3f * std::max(1.0f, std::fabs(view.m[i])))
                << "view element " << i;
        for (int i : {0, 1, 3, 4, 5, 7, 12, 13, 15})
            EXPECT_NEAR(g_Matrices[MATRIX_PROJECTION].m[i], proj.m[i], 1e-6f) << "projection element " << i;
        EXPECT_NEAR(g_Current2DView.x, k.x, 0.01f);
        EXPECT_NEAR(g_Current2DView.y, k.y, 0.01f);
        EXPECT_NEAR(g_Current2DView.width, k.w, 0.01f);
        EXPECT_NEAR(g_Current2DView.height, k.h, 0.01f);
        const int slack = k.angle == 0 ? 0 : 1;   // rounding of the turned extents
        EXPECT_NEAR(g_ViewBounds.left, bounds.left, slack);
        EXPECT_NEAR(g_ViewBounds.top, bounds.top, slack);
        EXPECT_NEAR(g_ViewBounds.right, bounds.right, slack);
        EXPECT_NEAR(g_ViewBounds.bottom, bounds.bottom, slack);
        if (k.angle == 0) {
            EXPECT_NEAR(g_Current2DView.angle, 0, 1e-3f);
        }
    }
}

// Into the window the uploaded projection is the camera's flipped in y; into a texture it is
// the camera's own. The camera's projection itself never changes.
TEST_F(CameraApplyTest, ProjectionIsFlippedOnlyIntoTheWindow)
{
    CCamera c;
    Frame(&c, 0, 0, 200, 100, 0);
    const Matrix4 own = c.GetProjMat();
    for (int orientation : {1, -1}) {
        SCOPED_TRACE(orientation);
        RenderTargetOrientation = orientation;
        c.Apply();
        const Matrix4& uploaded = g_Matrices[MATRIX_PROJECTION];
        for (int i = 0; i < 16; ++i) {
            const bool flipped = orientation == 1 && (i == 1 || i == 5 || i == 9 || i == 13);
            EXPECT_EQ(uploaded.m[i], flipped ? -own.m[i] : own.m[i]) << "element " << i;
        }
        for (int i = 0; i < 16; ++i) EXPECT_EQ(c.GetProjMat().m[i], own.m[i]);
    }
}

// A dirty camera is rebuilt before it is applied; a perspective camera records the whole
// room (1 x 1 without one) as the 2D view.
TEST_F(CameraApplyTest, ApplyRebuildsAndPerspectiveCamerasRecordTheRoom)
{
    CCamera c;
    Frame(&c, 0, 0, 200, 100, 0);
    c.SetViewX(50);
    c.MarkDirty();
    c.Apply();
    EXPECT_FALSE(c.IsDirty());
    EXPECT_NEAR(g_Current2DView.x, 50, 0.01f);
    EXPECT_EQ(g_ViewBounds.left, 49);
    EXPECT_EQ(g_ViewBounds.right, 250);

    Matrix4 perspective;
    Matrix_SetPerspective(&perspective, 1, -0.5f, 1, 32000);
    c.SetProjMat(perspective);
    CRoom room;
    room.m_width = 800;
    room.m_height = 600;
    for (CRoom* current : {static_cast<CRoom*>(nullptr), &room}) {
        CurrentRoom = current;
        c.Apply();
        EXPECT_EQ(g_Current2DView.x, 0);
        EXPECT_EQ(g_Current2DView.y, 0);
        EXPECT_EQ(g_Current2DView.width, current ? 800 : 1);
        EXPECT_EQ(g_Current2DView.height, current ? 600 : 1);
        EXPECT_EQ(g_Current2DView.angle, 0);
    }
    CurrentRoom = nullptr;
}

} // namespace
