// Window control: caption, fullscreen, centring, position and size, cursors and the render size.
#ifndef RUNNER_GRAPHICS_GRAPHICS_WINDOW_H
#define RUNNER_GRAPHICS_GRAPHICS_WINDOW_H

#include <cstdint>

// Fullscreen changed since the window code last looked (cleared by its configure handler).
extern bool g_FullscreenChanged;

// Size of the area a frame is drawn into (640 x 480 at start).
extern int32_t g_RenderWidth, g_RenderHeight;
int32_t GetRenderWidth();
int32_t GetRenderHeight();

// Keeps the caption and sets the window's title; without force only in display modes 2 and 3.
void SetWindowCaption(const char* text, bool force);
const char* GetWindowCaption();
// Asks the window manager for or out of fullscreen (_NET_WM_STATE); nothing when unchanged.
void SetFullscreen(bool on);
bool IsFullscreen();
// Centres the window on the first CRTC of the screen.
void WindowCentre();
void SetWindowPosition(int32_t x, int32_t y);
void SetWindowSize(int32_t width, int32_t height);
void SetWindowRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
// After a window reset: the fullscreen state again, a windowed window centred.
void RecentreWindow();
inline void RefreshWindowMode() { RecentreWindow(); }
// Cursor shapes 0 to -22 (-1 hides the pointer); -1 whatever the value while the cursor option is off.
void SetWindowCursor(int32_t cursor);
int32_t GetWindowCursor();
void CreateBlankCursor();
void FreeCursors();
// The window is gone: fullscreen off and cursor handles forgotten, without X calls.
void ResetWindowControlState();

#endif
