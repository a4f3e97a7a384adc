// The X event drain of the window loop, the modal dialog pump and the executable's path.
#include "Linux/Linux_Events.h"

#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Header.h"
#include "Linux/Linux_Dialog.h"
#include "Linux/Linux_Window.h"
#include "Platform/Console.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

bool g_WindowFocused = false;
bool g_PauseEventRequested = false;
bool g_SplashActive = false;

namespace {

constexpr KeySym kKeysymF11 = 0xFFC8;

Display* Dpy() { return g_Window.display; }
Window GameWindow() { return static_cast<Window>(g_Window.window); }

bool IsDialogEvent(const XEvent& event)
{
    return g_Window.dialogWindow && event.xany.window == static_cast<Window>(g_Window.dialogWindow);
}

bool IsCloseRequest(const XEvent& event)
{
    return event.type == ClientMessage && g_Window.wmDeleteWindow &&
           static_cast<unsigned long>(event.xclient.data.l[0]) == g_Window.wmDeleteWindow;
}

// The pointer's root-window position becomes the pending mouse position.
void QueryPointerIntoPending()
{
    Window root, child;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (XQueryPointer(Dpy(), GameWindow(), &root, &child, &rx, &ry, &wx, &wy, &mask)) SetPendingMousePosition(rx, ry);
}

// The key symbol and the one text character of a key event (0 when it produces no text).
KeySym LookupKey(XKeyEvent* key, char* ch)
{
    char buffer[1] = {0};
    KeySym keysym = 0;
    const int n = XLookupString(key, buffer, 1, &keysym, nullptr);
    *ch = n > 0 ? buffer[0] : 0;
    return keysym;
}

void HandleKeyPress(XKeyEvent* key)
{
    char ch = 0;
    const KeySym keysym = LookupKey(key, &ch);
    KeyDownKeysym(static_cast<uint32_t>(keysym), static_cast<int8_t>(ch));
    // Typed text is Latin-1 here: the byte is the code point (a signed char would make it negative).
    AddKeyboardChar(static_cast<unsigned char>(ch));
    if (keysym == kKeysymF11 && (g_GameHeader.optionFlags & HEADER_FLAG_F11_FULLSCREEN)) SetFullscreen(!IsFullscreen());
}

// A release directly followed by a press of the same key at the same time is auto-repeat:
// both are dropped.
void HandleKeyRelease(XEvent& event)
{
    if (XEventsQueued(Dpy(), QueuedAfterReading) > 0) {
        XEvent next;
        XPeekEvent(Dpy(), &next);
        if (next.type == KeyPress && next.xkey.time == event.xkey.time && next.xkey.keycode == event.xkey.keycode) {
            XNextEvent(Dpy(), &next);
            return;
        }
    }
    char ch = 0;
    const KeySym keysym = LookupKey(&event.xkey, &ch);
    KeyUpKeysym(static_cast<uint32_t>(keysym), static_cast<int8_t>(ch));
}

void HandleConfigure(const XConfigureEvent& configure)
{
    if (configure.window != GameWindow()) return;
    if (configure.width == g_Window.lastConfiguredWidth && configure.height == g_Window.lastConfiguredHeight) return;
    g_Window.lastConfiguredWidth = configure.width;
    g_Window.lastConfiguredHeight = configure.height;
    g_WindowWidth = g_ClientWidth = g_RenderWidth = configure.width;
    g_WindowHeight = g_ClientHeight = g_RenderHeight = configure.height;
    OnWindowResized(configure.width, configure.height);
    g_ProcessConsole.Output("Window Size w=%d h=%d\n", configure.width, configure.height);
    g_FullscreenChanged = false;
}

}  // namespace

int32_t MapXButton(uint32_t xButton)
{
    static const int32_t kMap[6] = {0, 1, 3, 2, 4, 5};
    return xButton >= 1 && xButton <= 5 ? kMap[xButton] : 0;
}

void DrainXEvents()
{
    Display* dpy = Dpy();
    if (!dpy) return;
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (IsDialogEvent(event)) {
            if (g_Window.dialog) g_Window.dialog->HandleEvent(&event);
            continue;
        }
        switch (event.type) {
        case KeyPress:
            HandleKeyPress(&event.xkey);
            break;
        case KeyRelease:
            HandleKeyRelease(event);
            break;
        case ButtonPress:
        case ButtonRelease: {
            SetPendingMousePosition(event.xbutton.x, event.xbutton.y);
            const int32_t button = MapXButton(event.xbutton.button);
            if (button != 0) {
                if (event.type == ButtonPress)
                    MouseButtonDown(button);
                else
                    MouseButtonUp(button);
            }
            break;
        }
        case MotionNotify:
            SetPendingMousePosition(event.xmotion.x, event.xmotion.y);
            break;
        case FocusIn:
            g_WindowFocused = true;
            break;
        case FocusOut: {
            g_WindowFocused = false;
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(dpy, &focus, &revert);
            if (focus != GameWindow()) g_PauseEventRequested = true;
            break;
        }
        case Expose:
            if (event.xexpose.count == 0) {
                QueryPointerIntoPending();
                RunFrame();
                SwapGLBuffers();
            }
            break;
        case ConfigureNotify:
            HandleConfigure(event.xconfigure);
            break;
        case ClientMessage:
            if (IsCloseRequest(event)) {
                g_ProcessConsole.Output("Window closed\n");
                g_FrameTiming.running = false;
            }
            break;
        default:
            break;
        }
    }
    if (g_Window.dialog && g_Window.dialog->IsOpen()) g_Window.dialog->UpdateCaret();
}

void RunDialogLoop()
{
    Display* dpy = Dpy();
    if (!dpy) return;
    bool lastPass = false;
    while ((g_FrameTiming.running || g_SplashActive) && !g_ErrorEnded && !lastPass) {
        while (XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (IsDialogEvent(event)) {
                if (g_Window.dialog) g_Window.dialog->HandleEvent(&event);
            } else if (IsCloseRequest(event)) {
                g_ProcessConsole.Output("Window closed\n");
                g_FrameTiming.running = false;
            } else if (event.type == Expose && event.xexpose.count == 0) {
                QueryPointerIntoPending();
                SwapGLBuffers();
            }
        }
        if (g_Window.dialog && g_Window.dialog->IsOpen())
            g_Window.dialog->UpdateCaret();
        else
            lastPass = true;
        SwapGLBuffers();
    }
}

void ProcessMessages() {}

const char* GetExecutablePath()
{
    static char* s_path = nullptr;
    if (s_path) return s_path;
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    buffer[n > 0 ? n : 0] = 0;
    g_ProcessConsole.Output("ExeName= %s\n", buffer);
    s_path = DuplicateString(buffer);
    return s_path;
}
