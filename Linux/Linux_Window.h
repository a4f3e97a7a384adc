// The X11 game window with its GLX context, the dialog window, the display sizes and the buffer swap.
#ifndef RUNNER_LINUX_LINUX_WINDOW_H
#define RUNNER_LINUX_LINUX_WINDOW_H

#include <cstdint>

// Xlib and GLX handle types, declared here so that users of this header need not include Xlib
// (whose macros clash with ordinary names).
struct _XDisplay;
struct __GLXcontextRec;
class CXDialog;

// The one window record of the process; zeroed by DestroyGLWindow.
struct LinuxWindow {
    _XDisplay* display;          // used by the event pump and the buffer swap
    _XDisplay* displayOps;       // the same connection, used by the window operations
    int32_t screen;
    unsigned long window;        // the game window
    unsigned long dialogWindow;
    CXDialog* dialog;
    __GLXcontextRec* context;
    unsigned long colormap;
    unsigned long wmDeleteWindow; // the WM_DELETE_WINDOW atom
    bool doubleBuffered;
    // XGetGeometry of the game window
    int32_t geometryX, geometryY;
    uint32_t geometryWidth, geometryHeight, depth;
    // the size of the last ConfigureNotify that changed it
    int32_t lastConfiguredWidth, lastConfiguredHeight;
    // video modes: the desktop mode line and the mode matching the requested size
    int32_t desktopModeWidth, desktopModeHeight;
    int32_t modeIndex;
};
extern LinuxWindow g_Window;

// Size values shared with the renderer.
extern int32_t g_DisplayWidth, g_DisplayHeight;     // first CRTC (XRandR)
extern float g_DpiX, g_DpiY;
extern int32_t g_WindowWidth, g_WindowHeight;
extern int32_t g_ClientWidth, g_ClientHeight;
extern int32_t g_NewWindowWidth, g_NewWindowHeight; // -1 when no size is pending
extern bool g_WindowResizePending;
extern int32_t g_RequestedWidth, g_RequestedHeight; // the header's size
extern int32_t g_DeviceWidth, g_DeviceHeight;       // the real device size
extern int32_t g_ScreenWidth, g_ScreenHeight;       // splash and GUI drawing size
// Set at every end of frame: no swap while a room change is pending.
extern bool g_SwapAllowed;


// Opens the display, sizes the window to at most the display and creates it. Without a display
// it writes "Cannot open X Display\n" to standard error and exits with status 1.
void CreateDesktopWindow(int32_t width, int32_t height);
// Creates the game window, the GL context and the dialog window; false only when the display
// offers no GL visual at all.
bool CreateGLWindow(const char* caption, int32_t width, int32_t height);
void DestroyGLWindow();
// Swap interval through the first GLX extension that offers it.
void SetVsync(bool on);
void ReadDisplaySize();
int32_t GetDisplayWidth();
int32_t GetDisplayHeight();
int32_t GetWindowClientWidth();
int32_t GetWindowClientHeight();
// Applies a pending window size, then the window mode again.
void GraphicsResetM();
// The screen render texture of (width, height); exits with status -1 when it cannot be made.
void CreateScreen(int32_t width, int32_t height);
void ReleaseScreen();
// The GL name of the screen render texture (0 for none).
uint32_t GetScreenTexture();
// The pointer in root-window coordinates; 0 without display or window.
int32_t GetPointerRootX();
int32_t GetPointerRootY();
// Warps the pointer to root coordinates while the game window has the input focus.
void SetPointerPosition(int32_t x, int32_t y);
// End of frame: swapping is allowed unless a room change is pending.
void UpdateSwapAllowed();
// Swaps the GL buffers when the visual is double-buffered.
void SwapGLBuffers();
// The window loop's swap after a frame: double-buffered and the frame allowed it.
void SwapBuffersIfAllowed();
// Empty hooks: called after a window resize and by the runner's shutdown.
void OnWindowResized(int32_t width, int32_t height);
void KillGLScene();

#endif
