// Window control on a real X window, observed through a second connection: caption, the
// fullscreen request, centring, position, size and hints, pointer, cursor values, colour helpers.
#include "Common/GLTestContext.h"

#include "Files/Graphics/Graphics_Window.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Linux/Linux_Events.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <string>
#include <vector>

namespace {

// The observing connection: the run's shared one.
Display* Observer() { return gltest::SharedDisplay(); }

Window GameWindow() { return static_cast<Window>(g_Window.window); }

class WindowControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        if (!Observer()) GTEST_SKIP() << "no X display";
        // The GL tests' context exists before the window's and is not current while the window
        // makes its own current.
        gltest::MakeContext();
        gltest::ReleaseContext();
        g_GameHeader.optionFlags = 0;
        g_GameHeader.headerMode = 0;
        g_OptionSettings.displayName = "Window Test";
        g_Options.showCursor = true;
        g_WindowFocused = false;
        g_WindowResizePending = false;
        CreateDesktopWindow(200, 100);
        ASSERT_NE(GameWindow(), 0u);
        Sync();
    }

    void TearDown() override
    {
        if (g_Window.display) DestroyGLWindow();
        g_GameHeader.optionFlags = 0;
        g_GameHeader.headerMode = 0;
        g_WindowFocused = false;
        g_WindowResizePending = false;
        g_NewWindowWidth = g_NewWindowHeight = -1;
    }

    // Both connections have had their requests processed.
    static void Sync()
    {
        XSync(g_Window.displayOps, False);
        XSync(Observer(), False);
    }

    static std::string Title()
    {
        char* name = nullptr;
        if (!XFetchName(Observer(), GameWindow(), &name) || !name) return "";
        std::string text = name;
        XFree(name);
        return text;
    }

    static XSizeHints Hints()
    {
        XSizeHints hints {};
        long supplied = 0;
        XGetWMNormalHints(Observer(), GameWindow(), &hints, &supplied);
        return hints;
    }

    static void Geometry(int* x, int* y, unsigned* w, unsigned* h)
    {
        Window root = 0, child = 0;
        int gx = 0, gy = 0;
        unsigned border = 0, depth = 0;
        XGetGeometry(Observer(), GameWindow(), &root, &gx, &gy, w, h, &border, &depth);
        XTranslateCoordinates(Observer(), GameWindow(), root, 0, 0, x, y, &child);
    }

    // The _NET_WM_STATE requests for the game window that reached the root window since the
    // observer started listening: data l[0] of each.
    static std::vector<long> StateRequests()
    {
        Sync();
        Display* d = Observer();
        const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
        const Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
        std::vector<long> requests;
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != ClientMessage || e.xclient.window != GameWindow()) continue;
            if (e.xclient.message_type != state || e.xclient.format != 32) continue;
            if (static_cast<Atom>(e.xclient.data.l[1]) != fullscreen || e.xclient.data.l[2] != 0) continue;
            requests.push_back(e.xclient.data.l[0]);
        }
        return requests;
    }
};

TEST_F(WindowControlTest, CaptionIsTakenOnlyInDisplayModesTwoAndThree)
{
    EXPECT_EQ(Title(), "Window Test");
    struct Case {
        int32_t mode;
        const char* text;
        bool taken;
    };
    const Case cases[] = {{1, "one", false}, {0, "zero", false}, {2, "two", true}, {4, "four", false}, {3, "three", true}};
    std::string expected = "Window Test";
    for (const Case& c : cases) {
        g_GameHeader.headerMode = c.mode;
        SetWindowCaption(c.text, false);
        Sync();
        if (c.taken) expected = c.text;
        EXPECT_EQ(Title(), expected) << c.mode;
        EXPECT_STREQ(GetWindowCaption(), expected.c_str()) << c.mode;
    }
    // Forced (window creation) in any mode; a missing text is kept as an empty one.
    g_GameHeader.headerMode = 1;
    SetWindowCaption("forced", true);
    Sync();
    EXPECT_EQ(Title(), "forced");
    SetWindowCaption(nullptr, true);
    EXPECT_STREQ(GetWindowCaption(), "");
}

TEST_F(WindowControlTest, FullscreenSendsOneRequestPerChangeAndFreezesTheWindow)
{
    XSelectInput(Observer(), RootWindow(Observer(), DefaultScreen(Observer())), SubstructureNotifyMask);
    Sync();
    StateRequests();   // whatever came before

    g_FullscreenChanged = false;
    SetFullscreen(true);
    SetFullscreen(true);
    EXPECT_EQ(StateRequests(), std::vector<long> {1});
    EXPECT_TRUE(IsFullscreen());
    EXPECT_TRUE(g_FullscreenChanged);
    // Not resizable: only the maximum size is hinted, as large as the root window.
    XSizeHints hints = Hints();
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMaxSize);
    EXPECT_EQ(hints.max_width, DisplayWidth(Observer(), DefaultScreen(Observer())));
    EXPECT_EQ(hints.max_height, DisplayHeight(Observer(), DefaultScreen(Observer())));

    // Size and position requests are ignored while fullscreen.
    int x0, y0, x1, y1;
    unsigned w0, h0, w1, h1;
    Geometry(&x0, &y0, &w0, &h0);
    SetWindowSize(320, 160);
    SetWindowPosition(x0 + 17, y0 + 9);
    Sync();
    Geometry(&x1, &y1, &w1, &h1);
    EXPECT_EQ(w1, w0);
    EXPECT_EQ(x1, x0);
    EXPECT_FALSE(g_WindowResizePending);

    SetFullscreen(false);
    EXPECT_EQ(StateRequests(), std::vector<long> {0});
    EXPECT_FALSE(IsFullscreen());
    hints = Hints();
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.min_width, 200);
    EXPECT_EQ(hints.max_height, 100);
    XSelectInput(Observer(), RootWindow(Observer(), DefaultScreen(Observer())), NoEventMask);
    Sync();
    StateRequests();
}

TEST_F(WindowControlTest, CentresOnTheFirstCrtcAndMoves)
{
    Display* d = Observer();
    XRRScreenResources* res = XRRGetScreenResources(d, RootWindow(d, DefaultScreen(d)));
    ASSERT_NE(res, nullptr);
    if (res->ncrtc == 0) {
        XRRFreeScreenResources(res);
        GTEST_SKIP() << "no CRTC";
    }
    XRRCrtcInfo* crtc = XRRGetCrtcInfo(d, res, res->crtcs[0]);
    ASSERT_NE(crtc, nullptr);
    const int ex = crtc->x + ((static_cast<int>(crtc->width) - 200) >> 1);
    const int ey = crtc->y + ((static_cast<int>(crtc->height) - 100) >> 1);
    XRRFreeCrtcInfo(crtc);
    XRRFreeScreenResources(res);

    SetWindowPosition(3, 4);
    EXPECT_EQ(GetWindowX(), 3);
    EXPECT_EQ(GetWindowY(), 4);
    WindowCentre();
    EXPECT_EQ(GetWindowX(), ex);
    EXPECT_EQ(GetWindowY(), ey);
    int x, y;
    unsigned w, h;
    Sync();
    Geometry(&x, &y, &w, &h);
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);

    SetWindowRectangle(40, 50, 200, 100);
    EXPECT_EQ(GetWindowX(), 40);
    EXPECT_EQ(GetWindowY(), 50);
    RecentreWindow();
    EXPECT_EQ(GetWindowX(), ex);
    EXPECT_FALSE(IsFullscreen());
}

TEST_F(WindowControlTest, SizeIsPendingForTheWindowCodeAndHinted)
{
    SetWindowSize(300, 150);
    EXPECT_TRUE(g_WindowResizePending);
    EXPECT_EQ(g_NewWindowWidth, 300);
    EXPECT_EQ(g_NewWindowHeight, 150);
    Sync();
    int x, y;
    unsigned w, h;
    Geometry(&x, &y, &w, &h);
    EXPECT_EQ(w, 300u);
    EXPECT_EQ(h, 150u);
    XSizeHints hints = Hints();
    EXPECT_EQ(hints.min_width, 300);
    EXPECT_EQ(hints.max_width, 300);
    EXPECT_EQ(hints.min_height, 150);

    // The current size asks for nothing new; a resizable window keeps its hints.
    g_WindowResizePending = false;
    SetWindowSize(g_WindowWidth, g_WindowHeight);
    EXPECT_FALSE(g_WindowResizePending);
    g_GameHeader.optionFlags = HEADER_FLAG_RESIZABLE;
    SetWindowSize(260, 120);
    Sync();
    Geometry(&x, &y, &w, &h);
    EXPECT_EQ(w, 260u);
    hints = Hints();
    EXPECT_EQ(hints.max_width, 200);   // the hints SetWindowSize(g_WindowWidth, ...) left

    EXPECT_EQ(GetWindowWidth(), g_ClientWidth);
    EXPECT_EQ(GetWindowHeight(), g_ClientHeight);
}

TEST_F(WindowControlTest, PointerMovesOnlyWithTheFocus)
{
    Display* d = Observer();
    auto pointer = [d](int* x, int* y) {
        Window root = 0, child = 0;
        int rx = 0, ry = 0;
        unsigned mask = 0;
        XQueryPointer(d, GameWindow(), &root, &child, &rx, &ry, x, y, &mask);
    };
    int x0, y0, x1, y1;
    Sync();
    pointer(&x0, &y0);
    SetMousePosition(x0 == 7 ? 8 : 7, 9);
    Sync();
    pointer(&x1, &y1);
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(y1, y0);

    g_WindowFocused = true;
    SetMousePosition(7, 9);
    Sync();
    pointer(&x1, &y1);
    EXPECT_EQ(x1, 7);
    EXPECT_EQ(y1, 9);
    EXPECT_EQ(GetVisibleRects(), 0);
}

TEST_F(WindowControlTest, CursorValuesFollowTheOptionAndTheRange)
{
    CreateBlankCursor();
    struct Step {
        bool option;
        int32_t value;
        int32_t expected;
    };
    const Step steps[] = {
        {true, -3, -3}, {true, 1, -3}, {true, -23, -3}, {true, -22, -22}, {true, -1, -1}, {true, 0, 0},
        {false, -5, -1}, {false, 0, -1}, {false, -23, -1}, {true, -13, -13},
    };
    for (const Step& s : steps) {
        g_Options.showCursor = s.option;
        SetWindowCursor(s.value);
        EXPECT_EQ(GetWindowCursor(), s.expected) << s.option << " " << s.value;
    }
    FreeCursors();
    Sync();
}

// Without a window. The window colour and size limits are put back to their start values
// afterwards, so that a repeated run starts from them again.
class WindowControlNoWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetWindowColour(0);
        SetWindowMinWidth(-1);
        SetWindowMaxWidth(-1);
        SetWindowMinHeight(-1);
        SetWindowMaxHeight(-1);
    }
};

TEST_F(WindowControlNoWindowTest, EverythingIsQuietWithoutAWindow)
{
    MemoryManager::Init();
    ASSERT_EQ(g_Window.window, 0u);
    EXPECT_EQ(GetWindowX(), 0);
    EXPECT_EQ(GetWindowY(), 0);
    const int32_t cursor = GetWindowCursor();
    g_Options.showCursor = true;
    SetWindowCursor(-3);
    EXPECT_EQ(GetWindowCursor(), cursor);
    WindowCentre();
    SetMousePosition(1, 1);
    SetWindowCaption("kept", true);
    EXPECT_STREQ(GetWindowCaption(), "kept");
}

TEST_F(WindowControlNoWindowTest, ColourAndLimitsAndHelpers)
{
    EXPECT_EQ(GetWindowColour(), 0u);   // 0xFF000000 at start, read as its low 24 bits
    SetWindowColour(0x123456);
    EXPECT_EQ(GetWindowColour(), 0x123456u);
    SetWindowColour(0x00ABCDEF);
    EXPECT_EQ(GetWindowColour(), 0xABCDEFu);

    EXPECT_EQ(GetWindowMinWidth(), -1);
    EXPECT_EQ(GetWindowMaxHeight(), -1);
    SetWindowMinWidth(10);
    SetWindowMaxWidth(20);
    SetWindowMinHeight(30);
    SetWindowMaxHeight(40);
    EXPECT_EQ(GetWindowMinWidth(), 10);
    EXPECT_EQ(GetWindowMaxWidth(), 20);
    EXPECT_EQ(GetWindowMinHeight(), 30);
    EXPECT_EQ(GetWindowMaxHeight(), 40);

    struct Alpha {
        float alpha;
        int32_t byte;
    };
    for (const Alpha& a : {Alpha {-1, 0}, Alpha {0, 0}, Alpha {0.5f, 127}, Alpha {1, 255}, Alpha {7, 255}})
        EXPECT_EQ(AlphaToByte(a.alpha), a.byte) << a.alpha;
    EXPECT_EQ(PackColourARGB(0x112, 0x34, 0x56, 0x78), 0x78123456u);
    EXPECT_EQ(ColourWithAlpha(0xAABBCCDDu, 0x11), 0x11BBCCDDu);
}

} // namespace
