// Room views: per-frame view following and camera updates, cameras pointed at view rectangles
// through a small cache, and the back-buffer size chosen for a room.
#ifndef RUNNER_ROOM_ROOM_VIEWS_H
#define RUNNER_ROOM_ROOM_VIEWS_H

#include "Files/Code/Code_Matrix.h"

#include <cstdint>

class CCamera;
class CRoom;

// The view whose camera script is running (0 outside the update).
extern int32_t g_ViewCurrent;
// Application-surface size over the extent of the visible ports; DrawRoom scales ports by them.
extern float g_PortScaleX, g_PortScaleY;

constexpr int32_t VIEW_CAMERA_CACHE_SIZE = 16;

// Once per frame: follow view objects (or update view cameras with layers), fill the
// view-port table and the port scale factors.
void UpdateViews();
// Points a camera at a rectangle (angle in degrees); null camera: nothing.
void SetupCameraView(CCamera* camera, float x, float y, float width, float height, float angle);
// SetupCameraView on the default camera, which then becomes active; answers the active camera.
CCamera* SetupDefaultCameraView(float x, float y, float width, float height, float angle);
// The cache of ready-built 2D cameras used by SetupCameraView.
void StoreCameraInCache(const CCamera* camera);
// The cached camera for that rectangle and angle (within 1e-5 each); null when none.
CCamera* FindCachedCamera(float x, float y, float width, float height, float angle);
// Forgets every cached camera (a fresh run, tests).
void ResetViewCameraCache();

// The back-buffer size a room asks for, before the display clamp.
void ChooseScreenSizeForRoom(const CRoom* room, int32_t* width, int32_t* height);
// Room start and after a load: sets the screen size for the current room when it changed.
void UpdateScreenSizeForRoom();

// GUI settings (display_set_gui_size / display_set_gui_maximise). Negative sizes: the
// application surface's size, or the window's while there is none.
struct GuiSettings {
    int32_t width = -1;
    int32_t height = -1;
    bool maximise = false;
    float offsetX = 2147483648.0f;   // this value: unset, counts as 0
    float offsetY = 2147483648.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};
extern GuiSettings g_GuiSettings;
// Window pixels to GUI coordinates.
extern Matrix4 g_GuiInverse;

// Back to the defaults (a new data file).
void ResetGuiSettings();
// The GUI view matrix and its inverse, with the scale and offset used.
void BuildGuiTransform(Matrix4* view, Matrix4* inverse, float* scaleX, float* scaleY, float* offsetX, float* offsetY);
// Rebuilds the GUI view matrix, the inverse and the cull rectangle (a change during the GUI passes).
void UpdateGuiTransform();
// The viewport, projection and view of the GUI passes.
void SetupGuiView();

#endif
