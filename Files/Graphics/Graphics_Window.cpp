// Window control on the one X11 game window: caption, fullscreen, centring, size, pointer,
// cursors, window colour and size limits, and the shared colour-word helpers.
#include "Files/Graphics/Graphics_Window.h"

#include "Files/Code/Code_Runtime.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Linux/Linux_Events.h"
#include "Linux/Linux_Window.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>

bool g_FullscreenChanged = false;
int32_t g_RenderWidth = 640;
int32_t g_RenderHeight = 480;

namespace {

char* s_caption = nullptr;          // memory-manager copy; null reads as ""
bool s_fullscreen = false;
int32_t s_cursor = 0;
Cursor s_fontCursor = 0;
Cursor s_blankCursor = 0;
Pixmap s_blankPixmap = 0;
uint32_t s_windowColour = 0xFF000000u;
int32_t s_minWidth = -1, s_maxWidth = -1, s_minHeight = -1, s_maxHeight = -1;

Display* Dpy() { return g_Window.displayOps; }
Window Win() { return static_cast<Window>(g_Window.window); }
bool HaveWindow() { return Dpy() && Win(); }
bool Resizable() { return (g_GameHeader.optionFlags & HEADER_FLAG_RESIZABLE) != 0; }

// Minimum and maximum size both (width, height): a window the user cannot resize.
void SetFixedSizeHints(int32_t width, int32_t height)
{
    XSizeHints* hints = XAllocSizeHints();
    if (!hints) return;
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(Dpy(), Win(), hints);
    XFree(hints);
}

// The window's top-left corner that centres it on the first CRTC; false without one.
bool CentreOnFirstCrtc(int32_t* x, int32_t* y)
{
    XRRScreenResources* res = XRRGetScreenResources(Dpy(), Win());
    if (!res) return false;
    bool found = false;
    if (res->ncrtc > 0) {
        if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(Dpy(), res, res->crtcs[0])) {
            *x = crtc->x + ((int32_t(crtc->width) - g_WindowWidth) >> 1);
            *y = crtc->y + ((int32_t(crtc->height) - g_WindowHeight) >> 1);
            found = true;
            XRRFreeCrtcInfo(crtc);
        }
    }
    XRRFreeScreenResources(res);
    return found;
}

// The platform hook behind the size-limit setters: nothing to do for an X11 window.
void ApplyWindowSizeLimits() {}

// The window's origin in root coordinates of the default screen; false without a window.
bool WindowOrigin(int32_t* x, int32_t* y)
{
    if (!HaveWindow()) return false;
    Display* dpy = Dpy();
    int rx = 0, ry = 0;
    Window child = 0;
    if (!XTranslateCoordinates(dpy, Win(), RootWindow(dpy, DefaultScreen(dpy)), 0, 0, &rx, &ry, &child)) return false;
    *x = rx;
    *y = ry;
    return true;
}

// X cursor-font shapes for cursor values 0 to -22, indexed by -value (-1 is the blank cursor).
constexpr unsigned kCursorShapes[23] = {68, 0, 68, 30, 152, 68, 120, 116, 120, 108, 114, 150,
                                        58, 0, 0, 0, 0, 0, 0, 150, 92, 58, 120};

}  // namespace

int32_t GetRenderWidth() { return g_RenderWidth; }
int32_t GetRenderHeight() { return g_RenderHeight; }

void SetWindowCaption(const char* text, bool force)
{
    const int32_t mode = g_GameHeader.headerMode;
    if (mode != 2 && mode != 3 && !force) return;
    char* copy = DuplicateString(text ? text : "");
    if (s_caption) MEM_FREE(s_caption);
    s_caption = copy;
    if (!HaveWindow()) return;
    XTextProperty property;
    char* list[1] = {s_caption};
    if (XStringListToTextProperty(list, 1, &property)) {
        XSetWMName(Dpy(), Win(), &property);
        XFree(property.value);
    }
}

const char* GetWindowCaption() { return s_caption ? s_caption : ""; }

// Toggles the window manager's fullscreen state of the game window.
void SetFullscreen(bool on)
{
    if (on == s_fullscreen) return;
    g_ProcessConsole.Output("Set Fullscreen %d\n", on ? 1 : 0);
    g_FullscreenChanged = true;
    s_fullscreen = on;
    if (!HaveWindow()) return;
    Display* dpy = Dpy();
    const int screen = DefaultScreen(dpy);
    if (!Resizable() && on) {
        XWindowAttributes root;
        if (XGetWindowAttributes(dpy, RootWindow(dpy, screen), &root)) {
            XSizeHints* hints = XAllocSizeHints();
            if (hints) {
                hints->flags = PMaxSize;
                hints->max_width = root.width;
                hints->max_height = root.height;
                XSetWMNormalHints(dpy, Win(), hints);
                XFree(hints);
            }
        }
    }
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = Win();
    event.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = on ? 1 : 0;
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False));
    event.xclient.data.l[2] = 0;
    XSendEvent(dpy, RootWindow(dpy, screen), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(dpy, False);
    if (!Resizable() && !on) SetFixedSizeHints(g_WindowWidth, g_WindowHeight);
}

bool IsFullscreen() { return s_fullscreen; }

void WindowCentre()
{
    if (!HaveWindow()) return;
    int32_t x = 0, y = 0;
    if (!CentreOnFirstCrtc(&x, &y)) return;
    g_ProcessConsole.Output("WindowCentre: %d,%d\n", x, y);
    XMoveWindow(Dpy(), Win(), x, y);
}

void SetWindowPosition(int32_t x, int32_t y)
{
    if (!HaveWindow() || s_fullscreen) return;
    XMoveWindow(Dpy(), Win(), x, y);
}

// Records a new size for the window code to apply and asks X for it.
void SetWindowSize(int32_t width, int32_t height)
{
    if (s_fullscreen) return;
    if (width != g_WindowWidth || height != g_WindowHeight) {
        g_NewWindowWidth = width;
        g_NewWindowHeight = height;
        g_WindowResizePending = true;
    }
    if (!HaveWindow()) return;
    if (!Resizable()) SetFixedSizeHints(width, height);
    XWindowChanges changes = {};
    changes.width = width;
    changes.height = height;
    XConfigureWindow(Dpy(), Win(), CWWidth | CWHeight, &changes);
}

void SetWindowRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    SetWindowPosition(x, y);
    SetWindowSize(width, height);
}

int32_t GetWindowX()
{
    int32_t x = 0, y = 0;
    return WindowOrigin(&x, &y) ? x : 0;
}

int32_t GetWindowY()
{
    int32_t x = 0, y = 0;
    return WindowOrigin(&x, &y) ? y : 0;
}

int32_t GetWindowWidth() { return GetWindowClientWidth(); }
int32_t GetWindowHeight() { return GetWindowClientHeight(); }

void SetMousePosition(int32_t x, int32_t y)
{
    if (!HaveWindow() || !g_WindowFocused) return;
    XWarpPointer(Dpy(), None, Win(), 0, 0, 0, 0, x, y);
    XFlush(Dpy());
}

int32_t GetVisibleRects() { return 0; }

void RecentreWindow()
{
    SetFullscreen(s_fullscreen);
    if (!HaveWindow() || s_fullscreen) return;
    int32_t x = 0, y = 0;
    if (CentreOnFirstCrtc(&x, &y)) SetWindowRectangle(x, y, g_WindowWidth, g_WindowHeight);
}

void SetWindowCursor(int32_t cursor)
{
    if (!HaveWindow()) return;
    const int32_t c = g_Options.showCursor ? cursor : -1;
    if (c < -22 || c > 0) return;
    if (c != s_cursor) {
        if (s_fontCursor) {
            XFreeCursor(Dpy(), s_fontCursor);
            s_fontCursor = 0;
        }
        if (c == -1) {
            if (s_blankCursor) XDefineCursor(Dpy(), Win(), s_blankCursor);
        } else {
            s_fontCursor = XCreateFontCursor(Dpy(), kCursorShapes[-c]);
            XDefineCursor(Dpy(), Win(), s_fontCursor);
        }
    }
    s_cursor = c;
}

int32_t GetWindowCursor() { return s_cursor; }

// An 8 x 8 empty pixmap cursor that hides the pointer.
void CreateBlankCursor()
{
    if (!HaveWindow()) return;
    static const char kZeroBits[8] = {};
    if (s_blankCursor) XFreeCursor(Dpy(), s_blankCursor);
    if (s_blankPixmap) XFreePixmap(Dpy(), s_blankPixmap);
    s_blankPixmap = XCreateBitmapFromData(Dpy(), Win(), kZeroBits, 8, 8);
    XColor black = {};
    s_blankCursor = XCreatePixmapCursor(Dpy(), s_blankPixmap, s_blankPixmap, &black, &black, 0, 0);
}

void FreeCursors()
{
    if (!HaveWindow()) return;
    if (s_blankPixmap) XFreePixmap(Dpy(), s_blankPixmap);
    if (s_blankCursor) XFreeCursor(Dpy(), s_blankCursor);
    if (s_fontCursor) XFreeCursor(Dpy(), s_fontCursor);
    s_blankPixmap = 0;
    s_blankCursor = s_fontCursor = 0;
    XUndefineCursor(Dpy(), Win());
}

void SetWindowColour(uint32_t colour) { s_windowColour = colour | 0xFF000000u; }
uint32_t GetWindowColour() { return s_windowColour & 0xFFFFFFu; }

void SetWindowMinWidth(int32_t width)
{
    s_minWidth = width;
    ApplyWindowSizeLimits();
}

void SetWindowMaxWidth(int32_t width)
{
    s_maxWidth = width;
    ApplyWindowSizeLimits();
}

void SetWindowMinHeight(int32_t height)
{
    s_minHeight = height;
    ApplyWindowSizeLimits();
}

void SetWindowMaxHeight(int32_t height)
{
    s_maxHeight = height;
    ApplyWindowSizeLimits();
}

int32_t GetWindowMinWidth() { return s_minWidth; }
int32_t GetWindowMaxWidth() { return s_maxWidth; }
int32_t GetWindowMinHeight() { return s_minHeight; }
int32_t GetWindowMaxHeight() { return s_maxHeight; }

int32_t AlphaToByte(float alpha)
{
    // NaN counts as 0 so that the conversion below stays defined.
    const float a = alpha > 1.0f ? 1.0f : (alpha > 0.0f ? alpha : 0.0f);
    return static_cast<int32_t>(a * 255.0f);
}

uint32_t PackColourARGB(int32_t x, int32_t y, int32_t z, int32_t a)
{
    return (static_cast<uint32_t>(x) & 0xFF) << 16 | (static_cast<uint32_t>(y) & 0xFF) << 8 |
           (static_cast<uint32_t>(z) & 0xFF) | static_cast<uint32_t>(a) << 24;
}

uint32_t ColourWithAlpha(uint32_t colour, int32_t a) { return (colour & 0xFFFFFFu) | static_cast<uint32_t>(a) << 24; }

void ResetWindowControlState()
{
    s_fullscreen = false;
    g_FullscreenChanged = false;
    s_blankPixmap = 0;
    s_blankCursor = s_fontCursor = 0;
    s_cursor = 0;
}
