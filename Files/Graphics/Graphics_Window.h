// Window control: caption, fullscreen, centring, position and size, pointer, cursors, window
// colour, size limits, the render size and the small colour-word helpers drawing code shares.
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
// The window's origin in root coordinates; 0 without a window.
int32_t GetWindowX();
int32_t GetWindowY();
// The window client size.
int32_t GetWindowWidth();
int32_t GetWindowHeight();
// Moves the pointer to (x, y) in window coordinates, only while the window has the input focus.
void SetMousePosition(int32_t x, int32_t y);
// Visible window rectangles are not reported on this platform: always 0.
int32_t GetVisibleRects();
// After a window reset: the fullscreen state again, a windowed window centred.
void RecentreWindow();
inline void RefreshWindowMode() { RecentreWindow(); }
// Cursor shapes 0 to -22 (-1 hides the pointer); -1 whatever the value while the cursor option is off.
void SetWindowCursor(int32_t cursor);
int32_t GetWindowCursor();
void CreateBlankCursor();
void FreeCursors();
// The window colour: stored with alpha 0xFF, read back as its low 24 bits.
void SetWindowColour(uint32_t colour);
uint32_t GetWindowColour();
// Size limits: kept (-1 until set) but not applied on this platform.
void SetWindowMinWidth(int32_t width);
void SetWindowMaxWidth(int32_t width);
void SetWindowMinHeight(int32_t height);
void SetWindowMaxHeight(int32_t height);
int32_t GetWindowMinWidth();
int32_t GetWindowMaxWidth();
int32_t GetWindowMinHeight();
int32_t GetWindowMaxHeight();
// The window is gone: fullscreen off and cursor handles forgotten, without X calls.
void ResetWindowControlState();

// Colour-word helpers. AlphaToByte: alpha clamped to 0..1, times 255, truncated.
int32_t AlphaToByte(float alpha);
// (x & 0xFF) << 16 | (y & 0xFF) << 8 | (z & 0xFF) | a << 24.
uint32_t PackColourARGB(int32_t x, int32_t y, int32_t z, int32_t a);
// The colour's low 24 bits with a as the top byte.
uint32_t ColourWithAlpha(uint32_t colour, int32_t a);

#endif
