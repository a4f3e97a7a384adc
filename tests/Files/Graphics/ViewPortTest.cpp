// The view-port table: setting and clearing ports, window <-> room mapping through one port and
// through the room's views (scaled, offset, rotated, letter-boxed, camera-driven), the
// application surface's window rectangle and the mouse positions read through the views.
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_ViewPort.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsDeviceM.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Views.h"
#include "Files/Run/Run_Header.h"
#include "Linux/Linux_Window.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Port {
    float x, y, w, h;
};
struct Rect {
    float x, y, w, h;
};

// A 1000 x 800 room made current, a 640 x 480 window showing a 640 x 480 application surface
// one to one, no letter-boxing, legacy views; everything the mapping reads is restored after.
class ViewPortTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_savedClient[0] = g_ClientWidth;
        m_savedClient[1] = g_ClientHeight;
        m_savedKeep = g_KeepAspectRatio;
        m_savedSurface = g_ApplicationSurface;
        m_savedScale[0] = g_PortScaleX;
        m_savedScale[1] = g_PortScaleY;
        m_savedLayers = LayerSystemOn;
        m_savedRoom = CurrentRoom;
        std::memcpy(m_savedMouseX, g_MousePosX, sizeof m_savedMouseX);
        std::memcpy(m_savedMouseY, g_MousePosY, sizeof m_savedMouseY);

        InitViewPorts();
        SetWindow(640, 480);
        SetSurface(640, 480);
        g_KeepAspectRatio = false;
        g_PortScaleX = g_PortScaleY = 1;
        LayerSystemOn = false;
        room = new CRoom;
        room->m_width = 1000;
        room->m_height = 800;
        room->m_viewsEnabled = true;
        CurrentRoom = room;
    }
    void TearDown() override
    {
        for (int32_t n = 0; n < kViewPortCount; ++n) ViewPort_Clear(n);
        for (int32_t id : m_cameras) g_CameraManager.DestroyCamera(id);
        LayerSystemOn = false;
        CurrentRoom = m_savedRoom;
        delete room;
        g_ClientWidth = m_savedClient[0];
        g_ClientHeight = m_savedClient[1];
        g_KeepAspectRatio = m_savedKeep;
        g_ApplicationSurface = m_savedSurface;
        g_PortScaleX = m_savedScale[0];
        g_PortScaleY = m_savedScale[1];
        LayerSystemOn = m_savedLayers;
        std::memcpy(g_MousePosX, m_savedMouseX, sizeof m_savedMouseX);
        std::memcpy(g_MousePosY, m_savedMouseY, sizeof m_savedMouseY);
        RuntimeTest::TearDown();
    }

    static void SetWindow(int32_t w, int32_t h)
    {
        g_ClientWidth = w;
        g_ClientHeight = h;
    }
    static void SetSurface(int32_t w, int32_t h)
    {
        g_ApplicationSurface.width = w;
        g_ApplicationSurface.height = h;
        g_ApplicationSurface.inUse = true;
    }

    // A visible room view n registered in the table as the view update does.
    void AddView(int32_t n, Port port, Rect view, float angle = 0, int32_t surface = -1, int32_t camera = -1)
    {
        CView* v = room->m_views[n];
        v->visible = true;
        v->portX = static_cast<int32_t>(port.x);
        v->portY = static_cast<int32_t>(port.y);
        v->portWidth = static_cast<int32_t>(port.w);
        v->portHeight = static_cast<int32_t>(port.h);
        v->viewX = view.x;
        v->viewY = view.y;
        v->viewWidth = view.w;
        v->viewHeight = view.h;
        v->angle = angle;
        v->reserved = surface;
        v->cameraId = camera;
        ViewPort_Set(n, surface, camera, port.x, port.y, port.w, port.h, view.x, view.y, view.w, view.h, angle);
    }

    // An orthographic camera showing the rectangle.
    CCamera* NewCamera(Rect r, float angle = 0)
    {
        CCamera* c = g_CameraManager.CreateCamera();
        m_cameras.push_back(c->GetID());
        c->m_viewX = r.x;
        c->m_viewY = r.y;
        c->m_viewWidth = r.w;
        c->m_viewHeight = r.h;
        c->m_angle = angle;
        c->BuildOrthographic(r.x + r.w * 0.5f, r.y + r.h * 0.5f);
        return c;
    }

    CRoom* room = nullptr;

private:
    std::vector<int32_t> m_cameras;
    int32_t m_savedClient[2] = {};
    bool m_savedKeep = false;
    ApplicationSurfaceState m_savedSurface;
    float m_savedScale[2] = {};
    bool m_savedLayers = false;
    CRoom* m_savedRoom = nullptr;
    int32_t m_savedMouseX[kMouseDevices] = {};
    int32_t m_savedMouseY[kMouseDevices] = {};
};

struct Point {
    int32_t x, y;
};

Point ToRoom(int32_t wx, int32_t wy)
{
    Point p {-12345, -12345};
    WindowToRoom(wx, wy, &p.x, &p.y);
    return p;
}

Point ToScreen(int32_t index, float rx, float ry)
{
    Point p {-12345, -12345};
    ViewPort_RoomToScreen(index, rx, ry, &p.x, &p.y);
    return p;
}

// ---------------------------------------------------------------------------
// The table

TEST_F(ViewPortTest, SetStoresEveryFieldAndCountsEachEntryOnce)
{
    ViewPort_Set(5, 7, 3, 10, 20, 300, 200, 100, 50, 320, 240, 15);
    const ViewPortEntry& e = g_ViewPorts[5];
    EXPECT_EQ(e.inUse, 1);
    EXPECT_EQ(e.surfaceId, 7);
    EXPECT_EQ(e.cameraId, 3);
    const float got[] = {e.portX, e.portY, e.portWidth, e.portHeight, e.viewX, e.viewY, e.viewWidth, e.viewHeight, e.angle};
    const float want[] = {10, 20, 300, 200, 100, 50, 320, 240, 15};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << "field " << i;
    EXPECT_EQ(g_ViewPortsInUse, 1);

    ViewPort_Set(5, -1, -1, 0, 0, 1, 1, 0, 0, 1, 1, 0);   // again: still one entry
    ViewPort_Set(31, -1, -1, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    EXPECT_EQ(g_ViewPortsInUse, 2);
    ViewPort_Clear(5);
    ViewPort_Clear(5);                                     // already unused: no change
    ViewPort_Clear(6);
    EXPECT_EQ(g_ViewPortsInUse, 1);
    EXPECT_EQ(g_ViewPorts[5].inUse, 0);
    EXPECT_EQ(g_ViewPorts[31].inUse, 1);
}

TEST_F(ViewPortTest, IndicesOutsideTheTableAreIgnored)
{
    ViewPort_Set(0, -1, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
    for (int32_t bad : {32, 1000, -1, -32}) {
        ViewPort_Set(bad, -1, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
        EXPECT_EQ(g_ViewPortsInUse, 1) << bad;
        Point p {-7, -7};
        EXPECT_FALSE(ViewPort_WindowToRoom(bad, 10, 10, &p.x, &p.y)) << bad;
        EXPECT_EQ(p.x, -7);
        const Point s = ToScreen(bad, 2.6f, -1.5f);
        EXPECT_EQ(s.x, 3) << bad;
        EXPECT_EQ(s.y, -2) << bad;
        ViewPort_Clear(bad);
        EXPECT_EQ(g_ViewPortsInUse, 1) << bad;
    }
    EXPECT_EQ(g_ViewPorts[0].inUse, 1);
}

TEST_F(ViewPortTest, InitForgetsEveryPortAndTurnsTheApplicationSurfaceOn)
{
    ViewPort_Set(2, -1, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
    ViewPort_Set(7, -1, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
    g_ApplicationSurface.enabled = false;
    g_ApplicationSurface.inUse = false;
    InitViewPorts();
    EXPECT_EQ(g_ViewPortsInUse, 0);
    for (const ViewPortEntry& e : g_ViewPorts) EXPECT_EQ(e.inUse, 0);
    EXPECT_TRUE(g_ApplicationSurface.enabled);
    EXPECT_TRUE(g_ApplicationSurface.inUse);
    // A later set counts from zero again.
    ViewPort_Set(2, -1, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
    EXPECT_EQ(g_ViewPortsInUse, 1);
}

// ---------------------------------------------------------------------------
// The application surface in the window

TEST_F(ViewPortTest, AppSurfaceDrawRectLetterBoxesOnlyWhenAskedAndInUse)
{
    struct Case {
        const char* what;
        bool keep, inUse;
        int32_t sw, sh, cw, ch;
        int32_t l, t, r, b;
    };
    const Case cases[] = {
        {"wide window: bars left and right", true, true, 640, 480, 1280, 720, 160, 0, 1120, 720},
        {"tall window: bars above and below", true, true, 640, 480, 640, 960, 0, 240, 640, 720},
        {"same aspect: no bars", true, true, 640, 480, 1280, 960, 0, 0, 1280, 960},
        {"aspect not kept: stretched", false, true, 640, 480, 1280, 720, 0, 0, 1280, 720},
        {"surface not in use: whole window", true, false, 640, 480, 1280, 720, 0, 0, 1280, 720},
        {"surface without a size yet", true, true, -1, -1, 800, 600, 0, 0, 800, 600},
    };
    for (const Case& c : cases) {
        g_KeepAspectRatio = c.keep;
        SetSurface(c.sw, c.sh);
        g_ApplicationSurface.inUse = c.inUse;
        SetWindow(c.cw, c.ch);
        int32_t l = -1, t = -1, r = -1, b = -1;
        GetAppSurfaceDrawRect(&l, &t, &r, &b);
        EXPECT_EQ(l, c.l) << c.what;
        EXPECT_EQ(t, c.t) << c.what;
        EXPECT_EQ(r, c.r) << c.what;
        EXPECT_EQ(b, c.b) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Through one legacy view

TEST_F(ViewPortTest, LegacyViewMapsWindowPointsThroughSurfacePortAndView)
{
    struct Case {
        const char* what;
        int32_t cw, ch, sw, sh;
        bool keep;
        float scaleX, scaleY;
        Port port;
        Rect view;
        int32_t wx, wy;
        Point want;
    };
    const Case cases[] = {
        {"half-size view magnified into the port", 640, 480, 640, 480, false, 1, 1, {0, 0, 640, 480},
         {100, 50, 320, 240}, 64, 48, {132, 74}},
        {"offset port shrinking the view", 640, 480, 640, 480, false, 1, 1, {320, 240, 320, 240},
         {0, 0, 640, 480}, 400, 300, {160, 120}},
        {"window twice the surface", 1280, 960, 640, 480, false, 1, 1, {0, 0, 640, 480}, {100, 50, 320, 240},
         128, 96, {132, 74}},
        {"ports scaled up to fill the surface", 1280, 960, 1280, 960, false, 2, 2, {0, 0, 640, 480},
         {100, 50, 320, 240}, 128, 96, {132, 74}},
        {"letter-boxed surface, bars left and right", 1280, 720, 640, 480, true, 1, 1, {0, 0, 640, 480},
         {100, 50, 320, 240}, 640, 360, {260, 170}},
        {"letter-boxed surface, bars above and below", 640, 960, 640, 480, true, 1, 1, {0, 0, 640, 480},
         {0, 0, 640, 480}, 320, 240 + 100, {320, 100}},
        {"point left of the port: negative room offset", 640, 480, 640, 480, false, 1, 1, {100, 0, 320, 240},
         {500, 500, 320, 240}, 40, 10, {440, 510}},
    };
    for (const Case& c : cases) {
        SetWindow(c.cw, c.ch);
        SetSurface(c.sw, c.sh);
        g_KeepAspectRatio = c.keep;
        g_PortScaleX = c.scaleX;
        g_PortScaleY = c.scaleY;
        AddView(0, c.port, c.view);
        Point p {-1, -1};
        ASSERT_TRUE(ViewPort_WindowToRoom(0, c.wx, c.wy, &p.x, &p.y)) << c.what;
        EXPECT_EQ(p.x, c.want.x) << c.what;
        EXPECT_EQ(p.y, c.want.y) << c.what;
        ViewPort_Clear(0);
    }
}

TEST_F(ViewPortTest, UnusableEntryLeavesTheOutputsAlone)
{
    struct Case {
        const char* what;
        Port port;
        bool set;
    };
    const Case cases[] = {
        {"never set", {0, 0, 640, 480}, false},
        {"zero port width", {0, 0, 0, 480}, true},
        {"zero port height", {0, 0, 640, 0}, true},
    };
    for (const Case& c : cases) {
        ViewPort_Clear(1);
        if (c.set) AddView(1, c.port, {0, 0, 320, 240});
        Point p {-7, -9};
        EXPECT_FALSE(ViewPort_WindowToRoom(1, 100, 100, &p.x, &p.y)) << c.what;
        EXPECT_EQ(p.x, -7) << c.what;
        EXPECT_EQ(p.y, -9) << c.what;
    }
}

TEST_F(ViewPortTest, RotatedViewTurnsAboutItsCentre)
{
    struct Case {
        float angle;
        int32_t wx, wy;
        Point want;
    };
    // View and port both 200 x 200 at the origin: only the turn about (100, 100) is left.
    const Case cases[] = {
        {90, 150, 100, {100, 150}},
        {-90, 150, 100, {100, 50}},
        {180, 150, 120, {50, 80}},
        {0.00005f, 150, 100, {150, 100}},   // below the threshold: unturned
    };
    for (const Case& c : cases) {
        AddView(0, {0, 0, 200, 200}, {0, 0, 200, 200}, c.angle);
        Point p {};
        ASSERT_TRUE(ViewPort_WindowToRoom(0, c.wx, c.wy, &p.x, &p.y));
        EXPECT_EQ(p.x, c.want.x) << c.angle;
        EXPECT_EQ(p.y, c.want.y) << c.angle;
    }
}

// Room -> screen is the inverse of window -> room when the window is the frame buffer.
TEST_F(ViewPortTest, RoomToScreenUndoesWindowToRoomForTurnedAndScaledViews)
{
    for (float angle : {0.0f, 30.0f, 90.0f, -45.0f, 200.0f}) {
        AddView(3, {40, 20, 480, 360}, {100, 50, 320, 240}, angle);
        for (Point w : {Point {200, 150}, Point {280, 200}, Point {60, 300}, Point {500, 370}}) {
            Point r {};
            ASSERT_TRUE(ViewPort_WindowToRoom(3, w.x, w.y, &r.x, &r.y));
            const Point back = ToScreen(3, static_cast<float>(r.x), static_cast<float>(r.y));
            // One room unit is 1.5 pixels: rounding to whole room units and back stays within 2.
            EXPECT_NEAR(back.x, w.x, 2) << angle << " at " << w.x << "," << w.y;
            EXPECT_NEAR(back.y, w.y, 2) << angle << " at " << w.x << "," << w.y;
        }
    }
}

TEST_F(ViewPortTest, RoomToScreenScalesIntoThePort)
{
    AddView(2, {10, 20, 640, 480}, {100, 50, 320, 240});
    const Point s = ToScreen(2, 132, 74);
    EXPECT_EQ(s.x, 74);
    EXPECT_EQ(s.y, 68);
    // An unused entry and an entry with an empty view give the rounded room point.
    const Point unused = ToScreen(4, 2.6f, -1.5f);
    EXPECT_EQ(unused.x, 3);
    EXPECT_EQ(unused.y, -2);
    AddView(5, {0, 0, 640, 480}, {0, 0, 0, 240});
    const Point empty = ToScreen(5, 10.4f, 20.6f);
    EXPECT_EQ(empty.x, 10);
    EXPECT_EQ(empty.y, 21);
}

// ---------------------------------------------------------------------------
// Through the room's views

TEST_F(ViewPortTest, WindowPointGoesToTheHighestViewContainingIt)
{
    AddView(0, {0, 0, 640, 480}, {0, 0, 640, 480});
    AddView(2, {320, 240, 320, 240}, {500, 500, 160, 120});
    struct Case {
        const char* what;
        int32_t wx, wy;
        Point want;
        int32_t index;
    };
    const Case cases[] = {
        {"inside both: the higher view", 400, 300, {540, 530}, 2},
        {"port corner is inside", 320, 240, {500, 500}, 2},
        {"only in the lower view", 100, 100, {100, 100}, 0},
        {"near the upper port's far corner", 638, 478, {659, 619}, 2},
        {"on both views' far edges: in neither, the lower converts", 640, 300, {640, 300}, -1},
    };
    for (const Case& c : cases) {
        const Point p = ToRoom(c.wx, c.wy);
        EXPECT_EQ(p.x, c.want.x) << c.what;
        EXPECT_EQ(p.y, c.want.y) << c.what;
        EXPECT_EQ(ViewPort_FindAtWindowPoint(c.wx, c.wy), c.index) << c.what;
    }
}

TEST_F(ViewPortTest, PointOutsideEveryPortUsesTheLowestView)
{
    AddView(1, {0, 0, 320, 240}, {0, 0, 320, 240});
    AddView(4, {320, 240, 320, 240}, {600, 400, 320, 240});
    // (500, 100): right of view 1's port, above view 4's.
    const Point p = ToRoom(500, 100);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 100);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(500, 100), -1);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(400, 300), 4);
}

TEST_F(ViewPortTest, ViewsThatCannotMapTheWindowAreSkipped)
{
    AddView(0, {0, 0, 640, 480}, {0, 0, 640, 480});
    // On top of view 0 everywhere, but each is disqualified.
    AddView(3, {0, 0, 640, 480}, {200, 200, 640, 480}, 0, 4);            // draws into a surface
    AddView(5, {0, 0, 640, 480}, {300, 300, 640, 480});
    room->m_views[5]->visible = false;                                    // hidden after the update
    ViewPort_Set(9, -1, -1, 0, 0, 640, 480, 400, 400, 640, 480, 0);      // not a room view
    const Point p = ToRoom(100, 50);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 50);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(100, 50), 0);
}

TEST_F(ViewPortTest, WithoutWindowViewsTheWindowSpansTheRoom)
{
    // Every visible view draws into a surface.
    AddView(0, {0, 0, 640, 480}, {0, 0, 320, 240}, 0, 2);
    AddView(1, {0, 0, 640, 480}, {0, 0, 320, 240}, 0, 3);
    struct Case {
        const char* what;
        int32_t cw, ch, sw, sh;
        bool keep;
        int32_t wx, wy;
        Point want;
    };
    const Case cases[] = {
        {"room 1000 x 800 over 640 x 480", 640, 480, 640, 480, false, 320, 240, {500, 400}},
        {"letter-boxed: bars removed first", 1280, 720, 640, 480, true, 160 + 480, 360, {500, 400}},
        {"left bar maps before the room", 1280, 720, 640, 480, true, 100, 0, {-62, 0}},
    };
    for (const Case& c : cases) {
        SetWindow(c.cw, c.ch);
        SetSurface(c.sw, c.sh);
        g_KeepAspectRatio = c.keep;
        const Point p = ToRoom(c.wx, c.wy);
        EXPECT_EQ(p.x, c.want.x) << c.what;
        EXPECT_EQ(p.y, c.want.y) << c.what;
    }
    EXPECT_EQ(ViewPort_FindAtWindowPoint(320, 240), -1);
}

TEST_F(ViewPortTest, WithoutARoomOnlyTheBarsAreRemoved)
{
    AddView(0, {0, 0, 640, 480}, {100, 100, 320, 240});
    CurrentRoom = nullptr;
    SetWindow(1280, 720);
    g_KeepAspectRatio = true;
    Point p = ToRoom(300, 200);
    EXPECT_EQ(p.x, 140);
    EXPECT_EQ(p.y, 200);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(300, 200), -1);
    g_KeepAspectRatio = false;
    p = ToRoom(300, 200);
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 200);
    CurrentRoom = room;
}

TEST_F(ViewPortTest, NoViewAbleToConvertAnswersTheOrigin)
{
    AddView(0, {0, 0, 0, 480}, {100, 100, 320, 240});
    AddView(6, {0, 0, 640, 0}, {100, 100, 320, 240});
    const Point p = ToRoom(300, 200);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(300, 200), -1);
}

// ---------------------------------------------------------------------------
// Camera mode

TEST_F(ViewPortTest, CameraViewsMapThroughTheInverseViewProjection)
{
    LayerSystemOn = true;
    CCamera* plain = NewCamera({100, 50, 320, 240});
    AddView(0, {0, 0, 640, 480}, {0, 0, 640, 480}, 0, -1, plain->GetID());
    Point p {};
    ASSERT_TRUE(ViewPort_WindowToRoom(0, 64, 48, &p.x, &p.y));
    EXPECT_EQ(p.x, 132);
    EXPECT_EQ(p.y, 74);
    // Back through the view-projection (its truncation may land a hair below the pixel).
    Point s = ToScreen(0, 132, 74);
    EXPECT_NEAR(s.x, 64, 1);
    EXPECT_NEAR(s.y, 48, 1);

    // A camera turned a quarter: the port centre stays the view centre and a point right of it
    // lands where a legacy view with the same angle puts it.
    CCamera* turned = NewCamera({0, 0, 200, 200}, 90);
    AddView(1, {0, 0, 200, 200}, {0, 0, 200, 200}, 0, -1, turned->GetID());
    ASSERT_TRUE(ViewPort_WindowToRoom(1, 100, 100, &p.x, &p.y));
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 100);
    Point q {};
    ASSERT_TRUE(ViewPort_WindowToRoom(1, 150, 100, &q.x, &q.y));
    EXPECT_EQ(q.x, 100);
    EXPECT_EQ(q.y, 150);
    s = ToScreen(1, static_cast<float>(q.x), static_cast<float>(q.y));
    EXPECT_NEAR(s.x, 150, 1);
    EXPECT_NEAR(s.y, 100, 1);
}

TEST_F(ViewPortTest, CameraMovedSinceItsLastBuildIsRebuiltFirst)
{
    LayerSystemOn = true;
    // Sizes of powers of two keep the matrices exact.
    CCamera* camera = NewCamera({0, 0, 512, 256});
    AddView(0, {0, 0, 640, 480}, {0, 0, 640, 480}, 0, -1, camera->GetID());
    camera->m_viewX = 200;
    camera->m_viewY = 100;
    camera->MarkDirty();
    Point p {};
    ASSERT_TRUE(ViewPort_WindowToRoom(0, 160, 120, &p.x, &p.y));
    EXPECT_EQ(p.x, 328);
    EXPECT_EQ(p.y, 164);
    camera->m_viewX = 0;
    camera->MarkDirty();
    const Point s = ToScreen(0, 128, 164);
    EXPECT_EQ(s.x, 160);
    EXPECT_EQ(s.y, 120);
}

TEST_F(ViewPortTest, CameraModeWithoutTheCameraKeepsThePortPoint)
{
    LayerSystemOn = true;
    AddView(0, {100, 40, 320, 240}, {0, 0, 640, 480}, 0, -1, 4321);
    Point p {};
    ASSERT_TRUE(ViewPort_WindowToRoom(0, 150, 60, &p.x, &p.y));
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 20);
    const Point s = ToScreen(0, 7.4f, 8.6f);
    EXPECT_EQ(s.x, 7);
    EXPECT_EQ(s.y, 9);
}

// In camera mode a point belongs to a view by its port, not by where its camera looks.
TEST_F(ViewPortTest, CameraModeDecidesMembershipByThePort)
{
    LayerSystemOn = true;
    CCamera* wide = NewCamera({0, 0, 1000, 800});
    CCamera* inset = NewCamera({900, 700, 100, 100});
    AddView(0, {0, 0, 640, 480}, {0, 0, 0, 0}, 0, -1, wide->GetID());
    AddView(1, {440, 280, 200, 200}, {0, 0, 0, 0}, 0, -1, inset->GetID());
    EXPECT_EQ(ViewPort_FindAtWindowPoint(540, 380), 1);
    Point p = ToRoom(540, 380);
    EXPECT_EQ(p.x, 950);
    EXPECT_EQ(p.y, 750);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(439, 380), 0);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(639, 479), 1);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(640, 380), -1);   // right edges are outside
    p = ToRoom(320, 240);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 400);

    // Letter-boxed: the bars come off the window point before the port test.
    SetWindow(1280, 720);
    g_KeepAspectRatio = true;
    EXPECT_EQ(ViewPort_FindAtWindowPoint(160 + 810, 540), 1);
    EXPECT_EQ(ViewPort_FindAtWindowPoint(160 + 650, 540), 0);
}

// ---------------------------------------------------------------------------
// Mouse positions

TEST_F(ViewPortTest, MousePositionsReadThroughTheViews)
{
    AddView(0, {0, 0, 640, 480}, {100, 50, 320, 240});
    g_MousePosX[0] = 64;
    g_MousePosY[0] = 48;
    g_MousePosX[3] = 320;
    g_MousePosY[3] = 240;
    EXPECT_EQ(GetViewsMouseX(0), 132);
    EXPECT_EQ(GetViewsMouseY(0), 74);
    EXPECT_EQ(GetViewsMouseX(3), 260);
    EXPECT_EQ(GetViewsMouseY(3), 170);
    for (int32_t bad : {10, -1, 99}) {
        EXPECT_EQ(GetViewsMouseX(bad), 0) << bad;
        EXPECT_EQ(GetViewsMouseY(bad), 0) << bad;
    }
    EXPECT_EQ(WindowMouseGetX(), 64);
    EXPECT_EQ(WindowMouseGetY(), 48);
    EXPECT_EQ(WindowViewMouseGetX(0), 132);
    EXPECT_EQ(WindowViewMouseGetY(0), 74);
    EXPECT_EQ(WindowViewMouseGetX(1), 0);    // unused entry
    EXPECT_EQ(WindowViewMouseGetY(40), 0);   // outside the table

    CurrentRoom = nullptr;
    EXPECT_EQ(GetViewsMouseX(3), 320);
    EXPECT_EQ(GetViewsMouseY(3), 240);
    CurrentRoom = room;
}

}  // namespace
