// View following, view cameras and their cache, the view-port scale and a room's screen size.
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Views.h"
#include "Linux/Linux_Window.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Header.h"
#include "Linux/Linux_Window.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class RoomViewsTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        InitObjectTable();
        m_savedLayers = LayerSystemOn;
        m_savedLastId = LastInstanceId;
        m_savedSurface = g_ApplicationSurface;
        m_savedFrame = g_FrameTiming.frameCounter;
        LayerSystemOn = false;
        LastInstanceId = 100000;
        m_object = Object_Get(AddInternalObject());
        room = new CRoom;
        room->m_width = 1000;
        room->m_height = 800;
        room->m_viewsEnabled = true;
        Room_SetCurrent(room);
        ResetViewCameraCache();
    }
    void TearDown() override
    {
        delete room;
        Room_SetCurrent(nullptr);
        for (int32_t id : m_cameras) g_CameraManager.DestroyCamera(id);
        ResetViewCameraCache();
        LayerSystemOn = m_savedLayers;
        LastInstanceId = m_savedLastId;
        g_ApplicationSurface = m_savedSurface;
        g_FrameTiming.frameCounter = m_savedFrame;
        ResetCollisionTree();
        RuntimeTest::TearDown();
        Object_FreeAll();
    }

    CCamera* NewCamera()
    {
        CCamera* camera = g_CameraManager.CreateCamera();
        m_cameras.push_back(camera->GetID());
        return camera;
    }

    CRoom* room = nullptr;
    CObjectDef* m_object = nullptr;
    std::vector<int32_t> m_cameras;
    bool m_savedLayers = false;
    int32_t m_savedLastId = 0;
    ApplicationSurfaceState m_savedSurface;
    int64_t m_savedFrame = 0;
};

// One frame of legacy following: the view starts at (vx, vy), the target stands at (tx, ty).
struct FollowCase {
    const char* what;
    float vx, vy, vw, vh;
    int32_t hborder, vborder, hspeed, vspeed;
    float tx, ty;
    float wantX, wantY;
};

TEST_F(RoomViewsTest, ViewFollowsItsObjectWithinBordersRoomAndSpeed)
{
    const FollowCase cases[] = {
        {"inside the borders: stays", 100, 100, 320, 240, 32, 32, -1, -1, 200.7f, 200.2f, 100, 100},
        {"past the right and bottom borders", 100, 100, 320, 240, 32, 32, -1, -1, 450, 350, 162, 142},
        {"past the left and top borders", 300, 300, 320, 240, 32, 32, -1, -1, 310, 320, 278, 288},
        {"border of half the view or more centres", 0, 0, 320, 240, 200, 120, -1, -1, 500.9f, 400, 340, 280},
        {"clamped at the room's origin", 100, 100, 320, 240, 32, 32, -1, -1, 5, 5, 0, 0},
        {"clamped at the room's far edge", 600, 500, 320, 240, 32, 32, -1, -1, 995, 795, 680, 560},
        {"view wider than the room", 0, 0, 1200, 900, 32, 32, -1, -1, 500, 400, -200, -100},
        {"speed limits each axis", 100, 100, 320, 240, 32, 32, 4, 3, 700, 10, 104, 97},
        {"speed larger than the move", 100, 100, 320, 240, 32, 32, 100, 100, 450, 350, 162, 142},
    };
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(c.what);
        CInstance* target = room->CreateInstance(m_object->m_index, c.tx, c.ty);
        CView* view = room->m_views[0];
        view->visible = true;
        view->viewX = c.vx;
        view->viewY = c.vy;
        view->viewWidth = c.vw;
        view->viewHeight = c.vh;
        view->hborder = c.hborder;
        view->vborder = c.vborder;
        view->hspeed = c.hspeed;
        view->vspeed = c.vspeed;
        view->followedObject = m_object->m_index;
        UpdateViews();
        EXPECT_FLOAT_EQ(view->viewX, c.wantX);
        EXPECT_FLOAT_EQ(view->viewY, c.wantY);
        target->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;   // the next case's target comes first
    }
}

TEST_F(RoomViewsTest, FollowingPicksALiveTargetAndLeavesTheViewWithoutOne)
{
    CView* view = room->m_views[2];
    view->visible = true;
    view->viewX = 100;
    view->viewY = 100;
    CInstance* dead = room->CreateInstance(m_object->m_index, 900, 700);
    CInstance* alive = room->CreateInstance(m_object->m_index, 20, 20);
    dead->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;

    // By object: the destroyed first instance is passed over.
    view->followedObject = m_object->m_index;
    UpdateViews();
    EXPECT_FLOAT_EQ(view->viewX, 0);
    EXPECT_FLOAT_EQ(view->viewY, 0);

    // By instance id: a destroyed or deactivated target, or an unknown id, leaves the view.
    view->viewX = view->viewY = 100;
    for (int32_t id : {dead->m_id, 123456}) {
        view->followedObject = id;
        UpdateViews();
        EXPECT_FLOAT_EQ(view->viewX, 100);
    }
    alive->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    view->followedObject = alive->m_id;
    UpdateViews();
    EXPECT_FLOAT_EQ(view->viewX, 100);
    alive->m_instanceFlags &= ~INSTANCE_FLAG_DEACTIVATED;
    UpdateViews();
    EXPECT_FLOAT_EQ(view->viewX, 0);

    // An invisible view, or views switched off, do not follow.
    view->viewX = 100;
    view->visible = false;
    UpdateViews();
    EXPECT_FLOAT_EQ(view->viewX, 100);
    view->visible = true;
    room->m_viewsEnabled = false;
    UpdateViews();
    EXPECT_FLOAT_EQ(view->viewX, 100);
}

TEST_F(RoomViewsTest, PortScaleIsSurfaceSizeOverThePortExtent)
{
    g_ApplicationSurface.width = 1280;
    g_ApplicationSurface.height = 480;
    room->m_views[1]->visible = true;
    room->m_views[1]->portX = 0;
    room->m_views[1]->portWidth = 320;
    room->m_views[1]->portY = 0;
    room->m_views[1]->portHeight = 240;
    room->m_views[3]->visible = true;
    room->m_views[3]->portX = 320;
    room->m_views[3]->portWidth = 320;
    room->m_views[3]->portY = 120;
    room->m_views[3]->portHeight = 240;
    UpdateViews();
    EXPECT_FLOAT_EQ(g_PortScaleX, 2.0f);
    EXPECT_FLOAT_EQ(g_PortScaleY, 480.0f / 360.0f);
}

TEST_F(RoomViewsTest, WithLayersAVisibleViewUpdatesItsCamera)
{
    LayerSystemOn = true;
    CInstance* target = room->CreateInstance(m_object->m_index, 700, 500);
    CCamera* camera = NewCamera();
    camera->SetViewWidth(320);
    camera->SetViewHeight(240);
    camera->m_borderX = camera->m_borderY = 32;
    camera->m_speedX = camera->m_speedY = -1;
    camera->m_target = target->m_id;
    CCamera* idle = NewCamera();
    idle->SetViewWidth(320);
    idle->SetViewHeight(240);
    idle->m_borderX = idle->m_borderY = 32;
    idle->m_speedX = idle->m_speedY = -1;
    idle->m_target = target->m_id;

    CView* view = room->m_views[0];
    view->visible = true;
    view->cameraId = camera->GetID();
    view->followedObject = m_object->m_index;   // ignored with layers
    room->m_views[1]->cameraId = idle->GetID(); // invisible: its camera stays
    room->m_views[2]->visible = true;
    room->m_views[2]->cameraId = 4242;          // no such camera: skipped
    UpdateViews();

    EXPECT_FLOAT_EQ(camera->GetViewX(), 700 + 32 - 320);
    EXPECT_FLOAT_EQ(camera->GetViewY(), 500 + 32 - 240);
    EXPECT_FLOAT_EQ(idle->GetViewX(), 0);
    EXPECT_FLOAT_EQ(view->viewX, 0);   // the view record itself is not followed
    EXPECT_EQ(g_ViewCurrent, 0);
}

TEST_F(RoomViewsTest, CameraViewBuildsOnceAndReusesTheCacheWithinEpsilon)
{
    SetupCameraView(nullptr, 0, 0, 10, 10, 0);   // ignored

    CCamera* first = NewCamera();
    SetupCameraView(first, 0.5f, 8, 320, 240, 0);
    EXPECT_FLOAT_EQ(first->GetViewX(), 0.5f);
    EXPECT_FLOAT_EQ(first->GetViewWidth(), 320);
    ViewQuad q = first->GetViewQuad();
    EXPECT_NEAR(q.cx, 160.5f, 1e-3);
    EXPECT_NEAR(q.cy, 128.0f, 1e-3);
    ASSERT_NE(FindCachedCamera(0.5f, 8, 320, 240, 0), nullptr);

    // Within the epsilon: the second camera receives the first one's exact rectangle.
    CCamera* second = NewCamera();
    SetupCameraView(second, 0.500004f, 8, 320, 240, 0);
    EXPECT_EQ(second->GetViewX(), 0.5f);
    // Beyond it: built afresh.
    SetupCameraView(second, 0.51f, 8, 320, 240, 0);
    EXPECT_FLOAT_EQ(second->GetViewX(), 0.51f);
    EXPECT_EQ(FindCachedCamera(0.5f, 8, 320, 240, 90), nullptr);
}

TEST_F(RoomViewsTest, CacheReplacesTheLeastRecentlyUsedEntry)
{
    CCamera* camera = NewCamera();
    for (int32_t i = 0; i < VIEW_CAMERA_CACHE_SIZE; ++i) {
        g_FrameTiming.frameCounter = 10 + i;
        SetupCameraView(camera, static_cast<float>(i * 10), 0, 64, 64, 0);
    }
    // Touch the oldest, so the second oldest goes next.
    g_FrameTiming.frameCounter = 100;
    ASSERT_NE(FindCachedCamera(0, 0, 64, 64, 0), nullptr);
    SetupCameraView(camera, 999, 0, 64, 64, 0);
    EXPECT_NE(FindCachedCamera(0, 0, 64, 64, 0), nullptr);
    EXPECT_EQ(FindCachedCamera(10, 0, 64, 64, 0), nullptr);
    EXPECT_NE(FindCachedCamera(20, 0, 64, 64, 0), nullptr);
    EXPECT_NE(FindCachedCamera(999, 0, 64, 64, 0), nullptr);
}

TEST_F(RoomViewsTest, DefaultCameraViewBecomesActive)
{
    const int32_t savedDefault = g_DefaultCameraId;
    CCamera* camera = NewCamera();
    g_DefaultCameraId = camera->GetID();
    EXPECT_EQ(SetupDefaultCameraView(0, 0, 256, 128, 0), camera);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), camera);
    EXPECT_FLOAT_EQ(camera->GetViewHeight(), 128);
    g_DefaultCameraId = savedDefault;
    g_CameraManager.SetActiveCamera(-1);
}

struct PortSpec {
    int32_t view;
    int32_t x, y, w, h;
};
struct ScreenCase {
    const char* what;
    bool enabled;
    std::vector<PortSpec> visible;
    int32_t wantW, wantH;
};

TEST_F(RoomViewsTest, ScreenSizeFollowsViewsOrRoom)
{
    const ScreenCase cases[] = {
        {"views off: the room's size", false, {{0, 0, 0, 320, 240}}, 1000, 800},
        {"view 0's port", true, {{0, 10, 20, 320, 240}}, 330, 260},
        {"view 0 tiny: raised to 8", true, {{0, 0, 0, 4, 4}}, 8, 8},
        {"view 0 hidden, view 1 shown", true, {{1, 0, 0, 320, 240}}, 320, 240},
        {"no view shown", true, {}, 8, 8},
        {"right and bottom edges of all views", true, {{0, 0, 0, 320, 240}, {5, 300, 200, 100, 100}}, 400, 300},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (CView* v : room->m_views) v->visible = false;
        room->m_viewsEnabled = c.enabled;
        for (const PortSpec& p : c.visible) {
            CView* v = room->m_views[p.view];
            v->visible = true;
            v->portX = p.x;
            v->portY = p.y;
            v->portWidth = p.w;
            v->portHeight = p.h;
        }
        int32_t w = 0, h = 0;
        ChooseScreenSizeForRoom(room, &w, &h);
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
    }
}

TEST_F(RoomViewsTest, ScreenSizeIsClampedToTheDisplayAndSetWhenChanged)
{
    const int32_t savedDisplayW = g_DisplayWidth, savedDisplayH = g_DisplayHeight;
    const int32_t savedRenderW = g_RenderWidth, savedRenderH = g_RenderHeight;
    int32_t savedW = 0, savedH = 0;
    GetScreenSize(&savedW, &savedH);

    g_DisplayWidth = 900;
    g_DisplayHeight = 2000;
    g_RenderWidth = 640;
    g_RenderHeight = 480;
    room->m_viewsEnabled = false;
    UpdateScreenSizeForRoom();
    int32_t w = 0, h = 0;
    GetScreenSize(&w, &h);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 800);

    g_DisplayWidth = savedDisplayW;
    g_DisplayHeight = savedDisplayH;
    g_RenderWidth = savedRenderW;
    g_RenderHeight = savedRenderH;
    SetScreenSize(savedW, savedH);
}

// A GUI point through the view matrix, then from the centred projection to window pixels.
struct Point {
    float x, y;
};
Point GuiToWindow(const Matrix4& view, float gx, float gy)
{
    const float vx = view.m[0] * gx + view.m[4] * gy + view.m[12];
    const float vy = view.m[1] * gx + view.m[5] * gy + view.m[13];
    return {vx + static_cast<float>(g_WindowWidth) * 0.5f, vy + static_cast<float>(g_WindowHeight) * 0.5f};
}
Point WindowToGui(const Matrix4& inverse, float px, float py)
{
    return {inverse.m[0] * px + inverse.m[4] * py + inverse.m[12], inverse.m[1] * px + inverse.m[5] * py + inverse.m[13]};
}

class GuiTransformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedW = g_WindowWidth;
        m_savedH = g_WindowHeight;
        m_savedSurface = g_ApplicationSurface;
        m_savedClientW = g_ClientWidth;
        m_savedClientH = g_ClientHeight;
        g_WindowWidth = g_ClientWidth = 1920;
        g_WindowHeight = g_ClientHeight = 1080;
        g_ApplicationSurface.id = kApplicationSurfaceNone;
        ResetGuiSettings();
    }
    void TearDown() override
    {
        g_WindowWidth = m_savedW;
        g_WindowHeight = m_savedH;
        g_ClientWidth = m_savedClientW;
        g_ClientHeight = m_savedClientH;
        g_ApplicationSurface = m_savedSurface;
        ResetGuiSettings();
    }
    int32_t m_savedW = 0, m_savedH = 0, m_savedClientW = 0, m_savedClientH = 0;
    ApplicationSurfaceState m_savedSurface;
};

TEST_F(GuiTransformTest, GuiSizeScalesFromTheWindowsTopLeft)
{
    g_GuiSettings.width = 480;
    g_GuiSettings.height = 270;
    Matrix4 view, inverse;
    float sx = 0, sy = 0, ox = 0, oy = 0;
    BuildGuiTransform(&view, &inverse, &sx, &sy, &ox, &oy);
    EXPECT_FLOAT_EQ(sx, 4);
    EXPECT_FLOAT_EQ(sy, 4);
    EXPECT_FLOAT_EQ(view.m[14], 16000);
    for (Point g : {Point {0, 0}, Point {480, 270}, Point {10.5f, 200}}) {
        const Point w = GuiToWindow(view, g.x, g.y);
        EXPECT_FLOAT_EQ(w.x, g.x * 4);
        EXPECT_FLOAT_EQ(w.y, g.y * 4);
        const Point back = WindowToGui(inverse, w.x, w.y);
        EXPECT_NEAR(back.x, g.x, 1e-3);
        EXPECT_NEAR(back.y, g.y, 1e-3);
    }
    // Without a GUI size: the application surface's size, once there is one.
    ResetGuiSettings();
    g_ApplicationSurface.id = 3;
    g_ApplicationSurface.width = 960;
    g_ApplicationSurface.height = 540;
    BuildGuiTransform(&view, &inverse, &sx, &sy, &ox, &oy);
    EXPECT_FLOAT_EQ(sx, 2);
    EXPECT_FLOAT_EQ(sy, 2);
}

TEST_F(GuiTransformTest, MaximisedGuiUsesWindowPixelsPlusOffsetAndScale)
{
    g_GuiSettings.maximise = true;
    Matrix4 view, inverse;
    float sx = 0, sy = 0, ox = 0, oy = 0;
    BuildGuiTransform(&view, &inverse, &sx, &sy, &ox, &oy);
    Point w = GuiToWindow(view, 33, 44);
    EXPECT_FLOAT_EQ(w.x, 33);
    EXPECT_FLOAT_EQ(w.y, 44);

    g_GuiSettings.offsetX = 100;
    g_GuiSettings.offsetY = 50;
    g_GuiSettings.scaleX = 2;
    g_GuiSettings.scaleY = 3;
    BuildGuiTransform(&view, &inverse, &sx, &sy, &ox, &oy);
    w = GuiToWindow(view, 10, 10);
    EXPECT_FLOAT_EQ(w.x, 120);
    EXPECT_FLOAT_EQ(w.y, 80);
    const Point back = WindowToGui(inverse, 120, 80);
    EXPECT_NEAR(back.x, 10, 1e-3);
    EXPECT_NEAR(back.y, 10, 1e-3);
}

TEST_F(GuiTransformTest, GuiViewKeepsTheInverseAndCullsToTheVisibleGuiPlane)
{
    g_GuiSettings.width = 480;
    g_GuiSettings.height = 270;
    SetupGuiView();
    const Point g = WindowToGui(g_GuiInverse, 400, 100);
    EXPECT_NEAR(g.x, 100, 1e-3);
    EXPECT_NEAR(g.y, 25, 1e-3);
    EXPECT_EQ(g_CullRect.left, 0);
    EXPECT_EQ(g_CullRect.top, 0);
    EXPECT_EQ(g_CullRect.right, 480);
    EXPECT_EQ(g_CullRect.bottom, 270);
    EXPECT_TRUE(g_CullRectDirty);
}

}  // namespace
