// The game window under a real X server: creation, size hints, icon, and X events reaching the input state.
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Linux/Linux_Dialog.h"
#include "Linux/Linux_Events.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// One connection held for the whole run: an X server resets when its last client leaves, and a
// window opened during that reset would find no display.
Display* s_keepAlive = nullptr;

bool DisplayAvailable()
{
    if (!s_keepAlive) s_keepAlive = XOpenDisplay(nullptr);
    return s_keepAlive != nullptr;
}

int CountOf(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
    return n;
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        if (!DisplayAvailable()) GTEST_SKIP() << "no X display";
        g_GameHeader.optionFlags = 0;
        g_GameHeader.headerMode = 0;
        g_OptionSettings.displayName = "Window Test";
        g_FrameTiming.running = true;
        g_WindowFocused = g_PauseEventRequested = false;
        IO_Init();
    }

    void TearDown() override
    {
        if (g_Window.display) DestroyGLWindow();
        IO_End();
        g_FrameTiming.running = false;
        g_GameHeader.optionFlags = 0;
    }

    // Opens the game window and empties the queue of the events its creation caused.
    void Open(int32_t width, int32_t height, uint32_t flags = 0)
    {
        g_GameHeader.optionFlags = flags;
        CreateDesktopWindow(width, height);
        ASSERT_NE(g_Window.window, 0u);
        Flush();
        IO_Update();
    }

    Display* Dpy() { return g_Window.display; }
    Window Win() { return static_cast<Window>(g_Window.window); }

    // Round trip so that every event sent so far is in our queue, then one window-loop drain.
    void Flush()
    {
        XSync(Dpy(), False);
        DrainXEvents();
    }

    XEvent KeyEvent(int type, KeySym keysym, Time time)
    {
        XEvent e = {};
        e.xkey.type = type;
        e.xkey.display = Dpy();
        e.xkey.window = Win();
        e.xkey.root = DefaultRootWindow(Dpy());
        e.xkey.time = time;
        e.xkey.keycode = XKeysymToKeycode(Dpy(), keysym);
        e.xkey.same_screen = True;
        return e;
    }

    void Send(XEvent event, long mask = NoEventMask)
    {
        XSendEvent(Dpy(), event.xany.window ? event.xany.window : Win(), False, mask, &event);
    }

    void SendButton(int type, unsigned button, int x, int y)
    {
        XEvent e = {};
        e.xbutton.type = type;
        e.xbutton.display = Dpy();
        e.xbutton.window = Win();
        e.xbutton.root = DefaultRootWindow(Dpy());
        e.xbutton.button = button;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.same_screen = True;
        Send(e);
    }

    void SendConfigure(int width, int height)
    {
        XEvent e = {};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.display = Dpy();
        e.xconfigure.event = Win();
        e.xconfigure.window = Win();
        e.xconfigure.width = width;
        e.xconfigure.height = height;
        Send(e);
    }

    void SendClose(Window target)
    {
        XEvent e = {};
        e.xclient.type = ClientMessage;
        e.xclient.display = Dpy();
        e.xclient.window = target;
        e.xclient.message_type = XInternAtom(Dpy(), "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(g_Window.wmDeleteWindow);
        Send(e);
    }

    // The game window's top-left corner in root coordinates.
    void WindowOrigin(int* x, int* y)
    {
        Window child;
        XTranslateCoordinates(Dpy(), Win(), DefaultRootWindow(Dpy()), 0, 0, x, y, &child);
    }
};

TEST_F(WindowTest, KeysFromTheServerReachTheFrameState)
{
    Open(320, 240);
    int xtestEvent, xtestError, major, minor;
    if (!XTestQueryExtension(Dpy(), &xtestEvent, &xtestError, &major, &minor)) GTEST_SKIP() << "no XTest";
    XSetInputFocus(Dpy(), Win(), RevertToParent, CurrentTime);
    Flush();
    EXPECT_TRUE(g_WindowFocused);

    const KeyCode a = XKeysymToKeycode(Dpy(), XK_a);
    XTestFakeKeyEvent(Dpy(), a, True, 0);
    Flush();
    EXPECT_TRUE(g_PendingInput.keyDown['A']);
    EXPECT_FALSE(IsKeyDown('A')) << "the frame state changes only in the update";
    IO_Update();
    EXPECT_TRUE(IsKeyPressed('A'));
    EXPECT_TRUE(IsKeyDown('A'));
    EXPECT_STREQ(GetKeyboardString(), "a");
    IO_Update();
    EXPECT_FALSE(IsKeyPressed('A'));
    EXPECT_TRUE(IsKeyDown('A'));

    XTestFakeKeyEvent(Dpy(), a, False, 0);
    Flush();
    IO_Update();
    EXPECT_TRUE(IsKeyReleased('A'));
    EXPECT_FALSE(IsKeyDown('A'));
    IO_Update();
    EXPECT_FALSE(IsKeyReleased('A'));
}

TEST_F(WindowTest, AutoRepeatGivesNoReleasePressPairs)
{
    Open(320, 240);
    Send(KeyEvent(KeyPress, XK_b, 1000));
    Flush();
    IO_Update();
    EXPECT_TRUE(IsKeyPressed('B'));

    // Repeat pairs: a release and a press of the same key with the same time.
    for (Time t = 1100; t < 1400; t += 100) {
        Send(KeyEvent(KeyRelease, XK_b, t));
        Send(KeyEvent(KeyPress, XK_b, t));
    }
    Flush();
    IO_Update();
    EXPECT_TRUE(IsKeyDown('B'));
    EXPECT_FALSE(IsKeyPressed('B'));
    EXPECT_FALSE(IsKeyReleased('B'));
    EXPECT_STREQ(GetKeyboardString(), "b") << "repeats reach neither the keys nor the text";

    // A real release followed by a later press produces both.
    Send(KeyEvent(KeyRelease, XK_b, 1500));
    Send(KeyEvent(KeyPress, XK_b, 1600));
    Flush();
    IO_Update();
    EXPECT_TRUE(IsKeyReleased('B'));
    EXPECT_TRUE(IsKeyPressed('B'));
    EXPECT_TRUE(IsKeyDown('B'));

    Send(KeyEvent(KeyRelease, XK_b, 1700));
    Flush();
    IO_Update();
    EXPECT_TRUE(IsKeyReleased('B'));
    EXPECT_FALSE(IsKeyDown('B'));
}

TEST_F(WindowTest, F11TogglesFullscreenOnlyWithItsOptionFlag)
{
    Open(320, 240);
    Send(KeyEvent(KeyPress, XK_F11, 10));
    Flush();
    EXPECT_FALSE(IsFullscreen());
    g_GameHeader.optionFlags = HEADER_FLAG_F11_FULLSCREEN;
    Send(KeyEvent(KeyPress, XK_F11, 20));
    Flush();
    EXPECT_TRUE(IsFullscreen());
    IO_Update();
    EXPECT_TRUE(IsKeyDown(128));
}

TEST_F(WindowTest, ButtonMapAndPointerPosition)
{
    Open(320, 240);
    struct Row {
        unsigned xButton;
        int32_t button;   // runner button, 0: only the pointer moves
    } rows[] = {{1, 1}, {2, 3}, {3, 2}, {6, 0}, {7, 0}};
    int x = 5;
    for (const Row& r : rows) {
        SendButton(ButtonPress, r.xButton, x, x + 1);
        Flush();
        IO_Update();
        EXPECT_EQ(g_MousePosX[0], x) << "X button " << r.xButton;
        EXPECT_EQ(g_MousePosY[0], x + 1);
        EXPECT_EQ(GetMouseButton(0), r.button) << "X button " << r.xButton;
        for (int32_t b = 1; b <= 3; ++b) EXPECT_EQ(IsMouseButtonPressed(b, 0), b == r.button) << r.xButton << "/" << b;
        SendButton(ButtonRelease, r.xButton, x + 2, x + 3);
        Flush();
        IO_Update();
        EXPECT_EQ(g_MousePosX[0], x + 2);
        for (int32_t b = 1; b <= 3; ++b) EXPECT_EQ(IsMouseButtonReleased(b, 0), b == r.button) << r.xButton << "/" << b;
        x += 10;
    }
    // Wheel: X 4 up, X 5 down, each for one frame.
    SendButton(ButtonPress, 4, 0, 0);
    SendButton(ButtonPress, 5, 0, 0);
    Flush();
    IO_Update();
    EXPECT_TRUE(IsMouseWheelUp(0));
    EXPECT_TRUE(IsMouseWheelDown(0));
    IO_Update();
    EXPECT_FALSE(IsMouseWheelUp(0));
}

TEST_F(WindowTest, ServerPointerMotionAndButtons)
{
    Open(320, 240);
    int xtestEvent, xtestError, major, minor;
    if (!XTestQueryExtension(Dpy(), &xtestEvent, &xtestError, &major, &minor)) GTEST_SKIP() << "no XTest";
    int ox = 0, oy = 0;
    WindowOrigin(&ox, &oy);
    XTestFakeMotionEvent(Dpy(), DefaultScreen(Dpy()), ox + 37, oy + 21, 0);
    Flush();
    IO_Update();
    EXPECT_EQ(g_MousePosX[0], 37);
    EXPECT_EQ(g_MousePosY[0], 21);
    EXPECT_EQ(GetPointerRootX(), ox + 37);

    XTestFakeButtonEvent(Dpy(), 3, True, 0);   // the right button
    Flush();
    IO_Update();
    EXPECT_TRUE(IsMouseButtonPressed(2, 0));
    XTestFakeButtonEvent(Dpy(), 3, False, 0);
    Flush();
    IO_Update();
    EXPECT_TRUE(IsMouseButtonReleased(2, 0));
}

TEST_F(WindowTest, ConfigureWithTheSameSizeIsLoggedOnce)
{
    Open(320, 240);
    testing::internal::CaptureStdout();
    SendConfigure(300, 200);
    SendConfigure(300, 200);
    Flush();
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountOf(out, "Window Size w=300 h=200\n"), 1) << out;
    EXPECT_EQ(g_WindowWidth, 300);
    EXPECT_EQ(g_ClientHeight, 200);
    EXPECT_EQ(g_RenderWidth, 300);

    // A real resize by the server is seen too.
    testing::internal::CaptureStdout();
    XResizeWindow(Dpy(), Win(), 280, 190);
    Flush();
    fflush(stdout);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountOf(out, "Window Size w=280 h=190\n"), 1) << out;
    EXPECT_EQ(g_WindowHeight, 190);
}

TEST_F(WindowTest, CloseRequestStopsTheGameButTheDialogsDoesNot)
{
    Open(320, 240);
    testing::internal::CaptureStdout();
    SendClose(static_cast<Window>(g_Window.dialogWindow));
    Flush();
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_FrameTiming.running) << "the dialog window's close goes to the dialog";
    EXPECT_EQ(CountOf(out, "Dialog Window closed\n"), 1) << out;
    EXPECT_EQ(CountOf(out, "Window closed\n"), 1) << out;

    testing::internal::CaptureStdout();
    SendClose(Win());
    Flush();
    fflush(stdout);
    out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(g_FrameTiming.running);
    EXPECT_EQ(CountOf(out, "Window closed\n"), 1) << out;
}

TEST_F(WindowTest, DialogLoopDropsGameInputAndHonoursClose)
{
    Open(320, 240);
    ASSERT_FALSE(g_Window.dialog->IsOpen());
    Send(KeyEvent(KeyPress, XK_c, 5));
    SendButton(ButtonPress, 1, 3, 3);
    SendClose(Win());
    XSync(Dpy(), False);
    RunDialogLoop();   // no dialog open: exactly one drain
    EXPECT_FALSE(g_FrameTiming.running);
    EXPECT_EQ(XPending(Dpy()), 0);
    IO_Update();
    EXPECT_FALSE(IsKeyDown('C'));
    EXPECT_FALSE(IsMouseButtonDown(1, 0));
}

TEST_F(WindowTest, LastExposeTakesThePointerFromTheServer)
{
    Open(320, 240);
    XWarpPointer(Dpy(), None, DefaultRootWindow(Dpy()), 0, 0, 0, 0, 123, 45);
    SetPendingMousePosition(-1, -1);
    XEvent e = {};
    e.xexpose.type = Expose;
    e.xexpose.display = Dpy();
    e.xexpose.window = Win();
    e.xexpose.count = 1;   // more to come: ignored
    Send(e);
    Flush();
    EXPECT_EQ(g_PendingInput.mouseX, -1);
    e.xexpose.count = 0;
    Send(e);
    Flush();
    EXPECT_EQ(g_PendingInput.mouseX, 123);
    EXPECT_EQ(g_PendingInput.mouseY, 45);
}

TEST_F(WindowTest, FocusLossToAnotherWindowRequestsPause)
{
    Open(320, 240);
    XSetInputFocus(Dpy(), Win(), RevertToParent, CurrentTime);
    Flush();
    ASSERT_TRUE(g_WindowFocused);
    EXPECT_FALSE(g_PauseEventRequested);
    XSetInputFocus(Dpy(), DefaultRootWindow(Dpy()), RevertToParent, CurrentTime);
    Flush();
    EXPECT_FALSE(g_WindowFocused);
    EXPECT_TRUE(g_PauseEventRequested);
}

TEST_F(WindowTest, RequestLargerThanTheDisplayIsClamped)
{
    Open(40000, 30000);
    Display* d = Dpy();
    const int dw = DisplayWidth(d, 0), dh = DisplayHeight(d, 0);
    EXPECT_EQ(g_WindowWidth, dw);
    EXPECT_EQ(g_WindowHeight, dh);
    EXPECT_EQ(g_ClientWidth, dw);
    EXPECT_EQ(g_RequestedWidth, 40000);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(d, Win(), &attributes));
    EXPECT_EQ(attributes.width, dw);
    EXPECT_EQ(attributes.height, dh);
}

TEST_F(WindowTest, SizeHintsFollowTheResizableFlag)
{
    struct Row {
        uint32_t flags;
        bool fixed;
    } rows[] = {{0, true}, {HEADER_FLAG_RESIZABLE, false}, {HEADER_FLAG_VSYNC, true}};
    for (const Row& r : rows) {
        Open(300, 200, r.flags);
        XSizeHints hints = {};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(Dpy(), Win(), &hints, &supplied) || !r.fixed);
        EXPECT_EQ((hints.flags & PMinSize) != 0, r.fixed) << std::hex << r.flags;
        EXPECT_EQ((hints.flags & PMaxSize) != 0, r.fixed) << std::hex << r.flags;
        if (r.fixed) {
            EXPECT_EQ(hints.min_width, 300);
            EXPECT_EQ(hints.max_width, 300);
            EXPECT_EQ(hints.min_height, 200);
            EXPECT_EQ(hints.max_height, 200);
        }
        DestroyGLWindow();
        EXPECT_EQ(g_Window.display, nullptr);
    }
}

TEST_F(WindowTest, WindowHasTheCaptionAndTheCloseProtocol)
{
    Open(300, 200);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(Dpy(), Win(), &name));
    EXPECT_STREQ(name, "Window Test");
    XFree(name);
    Atom* protocols = nullptr;
    int count = 0;
    ASSERT_TRUE(XGetWMProtocols(Dpy(), Win(), &protocols, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(protocols[0], XInternAtom(Dpy(), "WM_DELETE_WINDOW", False));
    XFree(protocols);
    Window transientFor = 0;
    ASSERT_TRUE(XGetTransientForHint(Dpy(), static_cast<Window>(g_Window.dialogWindow), &transientFor));
    EXPECT_EQ(transientFor, Win());
}

// A 2 x 1 RGBA PNG: pixel bytes 01 02 03 04 and 80 FF 00 FF.
std::string TwoPixelPng()
{
    const uint8_t pixels[8] = {0x01, 0x02, 0x03, 0x04, 0x80, 0xFF, 0x00, 0xFF};
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels, 0, nullptr);
    out.resize(size);
    return out;
}

TEST_F(WindowTest, IconPropertySwapsRedAndBlue)
{
    namespace fs = std::filesystem;
    const fs::path old = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("window_icon_" + std::to_string(getpid()));
    fs::create_directories(dir / "assets");
    fs::current_path(dir);

    struct Case {
        std::string file;                      // empty: no icon.png
        std::vector<unsigned long> expected;   // empty: no icon property
    } cases[] = {{TwoPixelPng(), {2, 1, 0x04010203u, 0xFF80FF00u}}, {"not an image", {}}, {"", {}}};
    for (const Case& c : cases) {
        fs::remove(dir / "assets" / "icon.png");
        if (!c.file.empty()) std::ofstream(dir / "assets" / "icon.png", std::ios::binary) << c.file;
        Open(64, 64);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(Dpy(), Win(), XInternAtom(Dpy(), "_NET_WM_ICON", False), 0, 64, False, AnyPropertyType,
                           &type, &format, &items, &after, &data);
        std::vector<unsigned long> got;
        // Xlib hands 32-bit items back in longs, sign-extended.
        for (unsigned long i = 0; data && i < items; ++i)
            got.push_back(static_cast<uint32_t>(reinterpret_cast<unsigned long*>(data)[i]));
        if (data) XFree(data);
        EXPECT_EQ(got, c.expected);
        if (!c.expected.empty()) {
            EXPECT_EQ(type, XInternAtom(Dpy(), "CARDINAL", False));
            EXPECT_EQ(format, 32);
        }
        DestroyGLWindow();
    }
    fs::current_path(old);
    fs::remove_all(dir);
}

TEST_F(WindowTest, PendingWindowSizeIsAppliedByTheReset)
{
    Open(320, 240);
    SetWindowSize(256, 128);
    EXPECT_TRUE(g_WindowResizePending);
    EXPECT_EQ(g_NewWindowWidth, 256);
    GraphicsResetM();
    EXPECT_EQ(g_WindowWidth, 256);
    EXPECT_EQ(g_ClientHeight, 128);
    EXPECT_EQ(g_NewWindowWidth, -1);
    EXPECT_FALSE(g_WindowResizePending);
    EXPECT_NE(GetScreenTexture(), 0u);
    Flush();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(Dpy(), Win(), &attributes));
    EXPECT_EQ(attributes.width, 256);
    EXPECT_EQ(attributes.height, 128);
    ReleaseScreen();
    EXPECT_EQ(GetScreenTexture(), 0u);
}

TEST(LinuxPaths, ExecutablePathIsCached)
{
    MemoryManager::Init();
    const char* path = GetExecutablePath();
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
    EXPECT_EQ(GetExecutablePath(), path);
}

}  // namespace
