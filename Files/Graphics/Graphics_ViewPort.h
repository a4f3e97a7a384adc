// The view-port table: where each visible view looks in the room and lands on the application
// surface, the window <-> room mapping through it, the letter-box rectangle and mouse positions.
#ifndef RUNNER_GRAPHICS_GRAPHICS_VIEWPORT_H
#define RUNNER_GRAPHICS_GRAPHICS_VIEWPORT_H

#include <cstdint>

// One registered view: view rectangle in room units, port rectangle in application-surface
// pixels, angle in degrees, the surface it draws into (-1: the application surface) and its camera.
struct ViewPortEntry {
    uint8_t inUse;
    float viewX, viewY, viewWidth, viewHeight;
    float portX, portY, portWidth, portHeight;
    float angle;
    int32_t surfaceId;
    int32_t cameraId;
};

constexpr int32_t kViewPortCount = 32;
// Only the room's views (0 to 7) ever register a port.
constexpr int32_t kViewPortRoomViews = 8;

extern ViewPortEntry g_ViewPorts[kViewPortCount];
// The number of entries in use.
extern int32_t g_ViewPortsInUse;

// Every entry unused; the application surface enabled and in use (runner initialisation).
void InitViewPorts();
// Indices outside 0..31 are ignored.
void ViewPort_Set(int32_t index, int32_t surfaceId, int32_t cameraId, float portX, float portY, float portWidth,
                  float portHeight, float viewX, float viewY, float viewWidth, float viewHeight, float angle);
void ViewPort_Clear(int32_t index);

// A window point to room coordinates through one entry. False (outputs untouched) when the index
// is out of range, the entry unused or its port empty.
bool ViewPort_WindowToRoom(int32_t index, int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
// A room point to frame-buffer pixels through one entry; the rounded room point when the entry
// cannot map it.
void ViewPort_RoomToScreen(int32_t index, float roomX, float roomY, int32_t* x, int32_t* y);
// A window point to room coordinates through the room's visible views drawing to the
// application surface (the highest-numbered containing the point wins), else the whole room.
void WindowToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY);
// The index of the view port containing the window point, or -1.
int32_t ViewPort_FindAtWindowPoint(int32_t windowX, int32_t windowY);

// Mouse device 0..9 in room coordinates through the views (window position without a room);
// 0 for other devices.
int32_t GetViewsMouseX(int32_t device);
int32_t GetViewsMouseY(int32_t device);
// Mouse device 0 through one view port; 0 when that entry cannot convert.
int32_t WindowViewMouseGetX(int32_t view);
int32_t WindowViewMouseGetY(int32_t view);
// Mouse device 0 in window pixels.
int32_t WindowMouseGetX();
int32_t WindowMouseGetY();

// The window rectangle the application surface is shown in (letter-boxed when the aspect is kept).
void GetAppSurfaceDrawRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

#endif
