// The X11 game window and GLX context: creation, sizes, vsync, the screen texture and teardown.
#include "Linux/Linux_Window.h"

#include "Files/Graphics_API/JPEG_Main.h"

#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/Linux/IO_Files.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Code/Code_Common.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Linux/Linux_Dialog.h"
#include "Linux/Linux_Events.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/xf86vmode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

LinuxWindow g_Window;

int32_t g_DisplayWidth = 0, g_DisplayHeight = 0;
float g_DpiX = 96.0f, g_DpiY = 96.0f;
int32_t g_WindowWidth = 0, g_WindowHeight = 0;
int32_t g_ClientWidth = 0, g_ClientHeight = 0;
int32_t g_NewWindowWidth = -1, g_NewWindowHeight = -1;
bool g_WindowResizePending = false;
int32_t g_RequestedWidth = 0, g_RequestedHeight = 0;
int32_t g_DeviceWidth = 0, g_DeviceHeight = 0;
int32_t g_ScreenWidth = 0, g_ScreenHeight = 0;
bool g_SwapAllowed = true;

namespace {

// Key and button presses and releases, pointer motion, exposure, structure and focus changes.
constexpr long kWindowEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                  PointerMotionMask | ExposureMask | StructureNotifyMask | FocusChangeMask;
static_assert(kWindowEventMask == 0x22804F);

constexpr int32_t kDialogWidth = 480;
constexpr int32_t kDialogHeight = 240;

GLuint s_screenTexture = 0;
CXDialog s_dialog;   // the one dialog of the run, set up again with every window

Display* Dpy() { return g_Window.display; }

int s_doubleBufferedAttributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 4, GLX_GREEN_SIZE, 4,
                                    GLX_BLUE_SIZE, 4, GLX_DEPTH_SIZE, 24, None};
int s_singleBufferedAttributes[] = {GLX_RGBA, GLX_RED_SIZE, 4, GLX_GREEN_SIZE, 4, GLX_BLUE_SIZE, 4,
                                    GLX_DEPTH_SIZE, 16, None};

// The _NET_WM_ICON data of an RGBA image: width, height, then each pixel as 0xAARRGGBB.
long* BuildIconProperty(const uint32_t* pixels, int32_t width, int32_t height, int32_t* count)
{
    const int64_t n = int64_t(width) * height;
    auto* data = static_cast<long*>(MEM_ALLOC(size_t(n + 2) * sizeof(long)));
    data[0] = width;
    data[1] = height;
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t p = pixels[i];
        data[i + 2] = static_cast<long>((p & 0xFF00FF00u) | ((p & 0xFFu) << 16) | ((p >> 16) & 0xFFu));
    }
    *count = static_cast<int32_t>(n + 2);
    return data;
}

// "icon.png" from the bundle as icon property data; null without the file or when it does not decode.
long* LoadWindowIcon(int32_t* count)
{
    int32_t size = 0;
    char* file = ReadBundleFile("icon.png", &size);
    if (!file) return nullptr;
    long* data = nullptr;
    int32_t w = 0, h = 0;
    const uint32_t* pixels = DecodePNG(file, size, &w, &h, false);
    // Icon sizes are bounded so that the property stays a sane size.
    if (pixels && w > 0 && h > 0 && w <= 4096 && h <= 4096) {
        g_ProcessConsole.Output("Icon: w=%d h=%d\n", w, h);
        data = BuildIconProperty(pixels, w, h, count);
    }
    MEM_FREE(file);
    return data;
}

void ReleaseIconDecoder() { FreePNGDecoder(); }

// Finds the desktop mode and the last mode of the requested size through XF86VidMode.
void ReadVideoModes(int32_t width, int32_t height)
{
    int major = 0, minor = 0;
    if (!XF86VidModeQueryVersion(Dpy(), &major, &minor)) return;
    g_ProcessConsole.Output("XF86VidModeExtension-Version %d.%d\n", major, minor);
    int count = 0;
    XF86VidModeModeInfo** modes = nullptr;
    if (!XF86VidModeGetAllModeLines(Dpy(), g_Window.screen, &count, &modes) || !modes) return;
    g_Window.modeIndex = 0;
    if (count > 0) {
        g_Window.desktopModeWidth = modes[0]->hdisplay;
        g_Window.desktopModeHeight = modes[0]->vdisplay;
    }
    for (int i = 0; i < count; ++i)
        if (modes[i]->hdisplay == width && modes[i]->vdisplay == height) g_Window.modeIndex = i;
    XFree(modes);
}

// A window with the game window's visual, colormap and event mask.
Window MakeWindow(XVisualInfo* visual, int32_t x, int32_t y, int32_t width, int32_t height)
{
    XSetWindowAttributes attributes = {};
    attributes.colormap = g_Window.colormap;
    attributes.border_pixel = 0;
    attributes.event_mask = kWindowEventMask;
    return XCreateWindow(Dpy(), RootWindow(Dpy(), visual->screen), x, y, unsigned(width), unsigned(height), 0,
                         visual->depth, InputOutput, visual->visual, CWBorderPixel | CWColormap | CWEventMask,
                         &attributes);
}

// The one dialog window: 480 x 240, centred over the game window, transient for it.
void CreateDialogWindow(XVisualInfo* visual, const char* caption, int32_t width, int32_t height)
{
    Window dialog = MakeWindow(visual, (width - kDialogWidth) / 2, (height - kDialogHeight) / 2, kDialogWidth,
                               kDialogHeight);
    g_Window.dialogWindow = dialog;
    XSetStandardProperties(Dpy(), dialog, caption, caption, None, nullptr, 0, nullptr);
    Atom protocol = static_cast<Atom>(g_Window.wmDeleteWindow);
    XSetWMProtocols(Dpy(), dialog, &protocol, 1);
    XSetTransientForHint(Dpy(), dialog, static_cast<Window>(g_Window.window));
    XSync(Dpy(), False);
    s_dialog = CXDialog{};
    g_Window.dialog = &s_dialog;
    s_dialog.Init(Dpy(), dialog, kDialogWidth, kDialogHeight);
}

bool HasExtension(const char* list, const char* name)
{
    g_ProcessConsole.Output("Checking for %s\n", name);
    if (!list) return false;
    const size_t n = strlen(name);
    for (const char* p = strstr(list, name); p; p = strstr(p + 1, name)) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == ' ' || p[n] == 0;
        if (startOk && endOk) return true;
    }
    return false;
}

}  // namespace

void CreateDesktopWindow(int32_t width, int32_t height)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        static const char kMessage[] = "Cannot open X Display\n";
        (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        exit(1);
    }
    printf("display=%p\n", static_cast<void*>(display));
    g_Window.display = display;
    g_Window.screen = DefaultScreen(display);

    const int32_t pw = DisplayWidth(display, 0), ph = DisplayHeight(display, 0);
    const int32_t mw = DisplayWidthMM(display, 0), mh = DisplayHeightMM(display, 0);
    g_DisplayWidth = pw;
    g_DisplayHeight = ph;
    g_ProcessConsole.Output("Display Size(Pixels): %d,%d\n", pw, ph);
    if (mw > 0) g_DpiX = float(pw / (mw * 0.03937008));
    if (mh > 0) g_DpiY = float(ph / (mh * 0.03937008));

    g_RequestedWidth = width;
    g_RequestedHeight = height;
    const int32_t w = width < pw ? width : pw;
    const int32_t h = height < ph ? height : ph;
    g_WindowWidth = g_ClientWidth = g_DeviceWidth = w;
    g_WindowHeight = g_ClientHeight = g_DeviceHeight = h;
    g_RenderWidth = width;
    g_RenderHeight = height;
    g_ProcessConsole.Output("CreateDesktopWindow %d,%d\n", w, h);

    const std::string& caption =
        g_OptionSettings.displayName.empty() ? g_GameHeader.displayName : g_OptionSettings.displayName;
    CreateGLWindow(caption.c_str(), w, h);
}

// Creates the GL context, the game window (with its icon, protocols and size hints) and the
// dialog window, and applies vsync and fullscreen from the header's option flags.
bool CreateGLWindow(const char* caption, int32_t width, int32_t height)
{
    puts("Win #1");
    SetWindowCaption(caption, true);
    Display* dpy = Dpy();
    g_Window.screen = DefaultScreen(dpy);

    ReadVideoModes(width, height);

    XVisualInfo* visual = glXChooseVisual(dpy, g_Window.screen, s_doubleBufferedAttributes);
    if (visual) {
        g_ProcessConsole.Output("Got Doublebuffered Visual!\n");
        g_Window.doubleBuffered = true;
    } else {
        visual = glXChooseVisual(dpy, g_Window.screen, s_singleBufferedAttributes);
        g_ProcessConsole.Output("Only Singlebuffered Visual!\n");
        g_Window.doubleBuffered = false;
    }
    if (!visual) {
        g_ProcessConsole.Output("No GL visual available\n");
        return false;
    }
    int glxMajor = 0, glxMinor = 0;
    glXQueryVersion(dpy, &glxMajor, &glxMinor);
    g_ProcessConsole.Output("glX-Version %d.%d\n", glxMajor, glxMinor);
    g_Window.context = glXCreateContext(dpy, visual, nullptr, GL_TRUE);
    g_Window.colormap = XCreateColormap(dpy, RootWindow(dpy, visual->screen), visual->visual, AllocNone);

    int32_t iconCount = 0;
    long* icon = LoadWindowIcon(&iconCount);

    Window window = MakeWindow(visual, 0, 0, width, height);
    g_Window.window = window;
    XSync(dpy, False);
    Atom wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    g_Window.wmDeleteWindow = wmDelete;
    XSetWMProtocols(dpy, window, &wmDelete, 1);
    XSync(dpy, False);
    g_ProcessConsole.Output("Creating window of width %d, height %d\n", width, height);
    XSetStandardProperties(dpy, window, caption, caption, None, nullptr, 0, nullptr);
    XSync(dpy, False);
    if (icon) {
        XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), XInternAtom(dpy, "CARDINAL", False),
                        32, PropModeReplace, reinterpret_cast<unsigned char*>(icon), iconCount);
        XSync(dpy, False);
    }
    XMapRaised(dpy, window);
    XSync(dpy, False);

    g_Window.displayOps = dpy;
    ReadDisplaySize();
    WindowCentre();
    if (icon) {
        ReleaseIconDecoder();
        MEM_FREE(icon);
    }

    if (g_Window.context) glXMakeCurrent(dpy, window, g_Window.context);
    Window root = 0;
    int gx = 0, gy = 0;
    unsigned gw = 0, gh = 0, border = 0, depth = 0;
    XGetGeometry(dpy, window, &root, &gx, &gy, &gw, &gh, &border, &depth);
    g_Window.geometryX = gx;
    g_Window.geometryY = gy;
    g_Window.geometryWidth = gw;
    g_Window.geometryHeight = gh;
    g_Window.depth = depth;
    g_ProcessConsole.Output("Depth %d\n", int(depth));
    if (g_Window.context && glXIsDirect(dpy, g_Window.context))
        g_ProcessConsole.Output("Congrats, you have Direct Rendering!\n");
    else
        g_ProcessConsole.Output("Sorry, no Direct Rendering possible!\n");

    const uint32_t flags = g_GameHeader.optionFlags;
    if (flags & HEADER_FLAG_FULLSCREEN) {
        g_ProcessConsole.Output("Setting dimensions to %d by %d\n", g_DisplayWidth, g_DisplayHeight);
        g_ScreenWidth = g_DisplayWidth;
        g_ScreenHeight = g_DisplayHeight;
    } else {
        g_ScreenWidth = width;
        g_ScreenHeight = height;
        if (!(flags & HEADER_FLAG_RESIZABLE)) {
            XSizeHints* hints = XAllocSizeHints();
            if (hints) {
                hints->flags = PMinSize | PMaxSize;
                hints->min_width = hints->max_width = width;
                hints->min_height = hints->max_height = height;
                XSetWMNormalHints(dpy, window, hints);
                XFree(hints);
            }
        }
    }

    SetVsync((flags & HEADER_FLAG_VSYNC) != 0);
    if (g_Window.doubleBuffered) g_ProcessConsole.Output("DOUBLE BUFFERED\n");

    CreateDialogWindow(visual, caption, width, height);
    XFree(visual);

    if (flags & HEADER_FLAG_FULLSCREEN) {
        SetFullscreen(true);
        g_ProcessConsole.Output("DeviceWidth/h %d by %d\n", g_DeviceWidth, g_DeviceHeight);
        g_ProcessConsole.Output("ClientWidth/h %d by %d\n", g_ClientWidth, g_ClientHeight);
        g_ProcessConsole.Output("RealDeviceWidth/h %d by %d\n", g_DeviceWidth, g_DeviceHeight);
        g_ProcessConsole.Output("WindowWidth/h %d by %d\n", g_WindowWidth, g_WindowHeight);
    }
    return true;
}

void DestroyGLWindow()
{
    Display* dpy = Dpy();
    if (g_Window.context && dpy) {
        if (!glXMakeCurrent(dpy, None, nullptr)) g_ProcessConsole.Output("Could not release drawing context.\n");
        glXDestroyContext(dpy, g_Window.context);
    }
    // The dialog object outlives the window; with its window gone it shows nothing.
    s_dialog.ReleaseXResources();
    if (dpy) {
        XSync(dpy, True);
        if (g_Window.dialogWindow) XDestroyWindow(dpy, static_cast<Window>(g_Window.dialogWindow));
        if (g_Window.window) XDestroyWindow(dpy, static_cast<Window>(g_Window.window));
        XCloseDisplay(dpy);
    }
    s_screenTexture = 0;   // went with the context
    g_Window = LinuxWindow{};
    ResetWindowControlState();
}

void SetVsync(bool on)
{
    Display* dpy = Dpy();
    if (!dpy || !g_Window.window) return;
    g_ProcessConsole.Output("sync = %d\n", on ? 1 : 0);
    const char* extensions = glXQueryExtensionsString(dpy, g_Window.screen);
    g_ProcessConsole.Output("**** GLX Extensions ***\n%s\n", extensions ? extensions : "");
    using SwapEXT = void (*)(Display*, GLXDrawable, int);
    using SwapSGI = int (*)(int);
    using SwapMESA = int (*)(unsigned);
    if (HasExtension(extensions, "GLX_EXT_swap_control")) {
        if (auto f = reinterpret_cast<SwapEXT>(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")))) {
            f(dpy, static_cast<GLXDrawable>(g_Window.window), on ? 1 : 0);
            g_ProcessConsole.Output("Vsync: GLX_EXT\n");
            return;
        }
    }
    if (HasExtension(extensions, "GLX_SGI_swap_control")) {
        if (auto f = reinterpret_cast<SwapSGI>(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalSGI")))) {
            // This extension cannot turn the interval off.
            if (on) f(1);
            g_ProcessConsole.Output("Vsync: GLX_SGI\n");
            return;
        }
    }
    if (HasExtension(extensions, "GLX_MESA_swap_control")) {
        if (auto f = reinterpret_cast<SwapMESA>(glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")))) {
            f(on ? 1u : 0u);
            g_ProcessConsole.Output("Vsync: GLX_MESA\n");
            return;
        }
    }
    g_ProcessConsole.Output("Sync to vblank: Unable to switch on\n");
}

// The display size from the first CRTC; the screen's size stays when XRandR has none.
void ReadDisplaySize()
{
    Display* dpy = Dpy();
    if (!dpy || !g_Window.window) return;
    if (XRRScreenResources* res = XRRGetScreenResources(dpy, static_cast<Window>(g_Window.window))) {
        if (res->ncrtc > 0) {
            if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(dpy, res, res->crtcs[0])) {
                if (crtc->width > 0 && crtc->height > 0) {
                    g_DisplayWidth = int32_t(crtc->width);
                    g_DisplayHeight = int32_t(crtc->height);
                }
                XRRFreeCrtcInfo(crtc);
            }
        }
        XRRFreeScreenResources(res);
    }
    g_ProcessConsole.Output("sw=%d wh=%d\n", g_DisplayWidth, g_DisplayHeight);
}

int32_t GetDisplayWidth() { return g_DisplayWidth; }
int32_t GetDisplayHeight() { return g_DisplayHeight; }
int32_t GetWindowClientWidth() { return g_ClientWidth; }
int32_t GetWindowClientHeight() { return g_ClientHeight; }

void GraphicsResetM()
{
    g_ProcessConsole.Output(
        "GraphicsResetM called with g_NewWindowWidth=%d g_NewWindowHeight=%d g_WindowWidth=%d g_WindowHeight=%d "
        "g_ClientWidth=%d g_ClientHeight=%d\n",
        g_NewWindowWidth, g_NewWindowHeight, g_WindowWidth, g_WindowHeight, g_ClientWidth, g_ClientHeight);
    if (g_NewWindowWidth != -1 && g_NewWindowHeight != -1) {
        const int32_t w = g_NewWindowWidth, h = g_NewWindowHeight;
        g_WindowWidth = g_ClientWidth = g_RequestedWidth = w;
        g_WindowHeight = g_ClientHeight = g_RequestedHeight = h;
        g_NewWindowWidth = g_NewWindowHeight = -1;
        g_WindowResizePending = false;
        CreateScreen(w, h);
    }
    RefreshWindowMode();
}

// The screen size (the display's in fullscreen) and a new screen render texture of (w, h).
void CreateScreen(int32_t width, int32_t height)
{
    CreateBlankCursor();
    const bool full = IsFullscreen();
    g_ScreenWidth = full ? g_DisplayWidth : width;
    g_ScreenHeight = full ? g_DisplayHeight : height;
    g_ProcessConsole.Output(
        "This is where it would have set them fullscreen= %d, they are %d,%d    displaywidth/h %d,%d\n", full ? 1 : 0,
        width, height, g_DisplayWidth, g_DisplayHeight);
    g_ClientWidth = g_ScreenWidth;
    g_ClientHeight = g_ScreenHeight;

    bool made = false;
    if (g_Window.context && width > 0 && height > 0) {
        if (s_screenTexture) glDeleteTextures(1, &s_screenTexture);
        s_screenTexture = 0;
        while (glGetError() != GL_NO_ERROR) {
        }
        glGenTextures(1, &s_screenTexture);
        glBindTexture(GL_TEXTURE_2D, s_screenTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        made = s_screenTexture != 0 && glGetError() == GL_NO_ERROR;
    }
    if (!made) {
        char text[160];
        snprintf(text, sizeof text,
                 "Unable to create a screen that is %d x %d - please ensure settings are correct", width, height);
        ShowMessage(text);
        exit(-1);
    }
}

void ReleaseScreen()
{
    if (s_screenTexture && g_Window.context) glDeleteTextures(1, &s_screenTexture);
    s_screenTexture = 0;
    FreeCursors();
}

uint32_t GetScreenTexture() { return s_screenTexture; }

int32_t GetPointerRootX()
{
    if (!Dpy() || !g_Window.window) return 0;
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(Dpy(), static_cast<Window>(g_Window.window), &root, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
    return rx;
}

int32_t GetPointerRootY()
{
    if (!Dpy() || !g_Window.window) return 0;
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(Dpy(), static_cast<Window>(g_Window.window), &root, &child, &rx, &ry, &wx, &wy, &mask)) return 0;
    return ry;
}

void SetPointerPosition(int32_t x, int32_t y)
{
    if (!Dpy() || !g_Window.window || !g_WindowFocused) return;
    XWarpPointer(Dpy(), None, RootWindow(Dpy(), g_Window.screen), 0, 0, 0, 0, x, y);
}

void UpdateSwapAllowed() { g_SwapAllowed = NewRoomCode < 0; }

void SwapGLBuffers()
{
    if (g_Window.doubleBuffered && Dpy() && g_Window.window)
        glXSwapBuffers(Dpy(), static_cast<GLXDrawable>(g_Window.window));
}

void SwapBuffersIfAllowed()
{
    if (g_SwapAllowed) SwapGLBuffers();
}

void OnWindowResized(int32_t, int32_t) {}
void KillGLScene() {}
