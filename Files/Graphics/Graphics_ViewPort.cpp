// The view-port table and the mappings between window, application surface, room and frame buffer.
#include "Files/Graphics/Graphics_ViewPort.h"

#include "Files/Code/Code_Matrix.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsDeviceM.h"
#include "Files/IO/IO_Main.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Views.h"
#include "Files/Run/Run_Header.h"
#include "Linux/Linux_Window.h"

#include <cmath>
#include <limits>

ViewPortEntry g_ViewPorts[kViewPortCount];
int32_t g_ViewPortsInUse = 0;

namespace {

bool IndexInRange(int32_t index) { return index >= 0 && index < kViewPortCount; }

// Float to int toward zero; NaN gives 0 and values beyond the int range saturate, so a
// degenerate matrix or scale never reaches an undefined conversion.
int32_t ToInt(float v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Rounded to nearest (ties to even), saturating like ToInt.
int32_t Round(float v) { return ToInt(std::nearbyint(v)); }

// The letter-box bars: whole-pixel offsets of the application surface inside the window client
// area, with the drawn size. No bars unless the aspect is kept and the surface is in use.
struct Letterbox {
    enum class Bars { None, TopBottom, LeftRight };
    Bars bars = Bars::None;
    int32_t xoff = 0, yoff = 0;
    float width = 0, height = 0;   // drawn size
};

Letterbox ComputeLetterbox()
{
    const float cw = static_cast<float>(GetWindowClientWidth());
    const float ch = static_cast<float>(GetWindowClientHeight());
    Letterbox box;
    box.width = cw;
    box.height = ch;
    if (!g_KeepAspectRatio || !g_ApplicationSurface.inUse) return box;
    float ox = 0, oy = 0;
    LetterboxRect(static_cast<float>(g_ApplicationSurface.width), static_cast<float>(g_ApplicationSurface.height), cw,
                  ch, true, &ox, &oy, &box.width, &box.height);
    box.xoff = static_cast<int32_t>(ox);
    box.yoff = static_cast<int32_t>(oy);
    if (box.height < ch) box.bars = Letterbox::Bars::TopBottom;
    else if (box.width < cw) box.bars = Letterbox::Bars::LeftRight;
    return box;
}

// Application-surface pixels per window pixel along one axis. A surface of no size yet or a
// window with no room left between the bars maps one to one.
float SurfacePerWindow(int32_t surfaceSize, int32_t clientSize, int32_t offset)
{
    const float span = static_cast<float>(clientSize) - 2.0f * static_cast<float>(offset);
    if (surfaceSize <= 0 || span <= 0) return 1.0f;
    return static_cast<float>(surfaceSize) / span;
}

// The window point on the application surface, port scale removed (before the port offset).
void WindowToSurface(const Letterbox& box, int32_t wx, int32_t wy, int32_t* sx, int32_t* sy)
{
    const float fx = SurfacePerWindow(g_ApplicationSurface.width, GetWindowClientWidth(), box.xoff) / g_PortScaleX;
    const float fy = SurfacePerWindow(g_ApplicationSurface.height, GetWindowClientHeight(), box.yoff) / g_PortScaleY;
    *sx = ToInt(fx * static_cast<float>(wx - box.xoff));
    *sy = ToInt(fy * static_cast<float>(wy - box.yoff));
}

// A window offset scaled from the space between the bars onto the whole room: offset × room
// size / span; one to one when no window space is known.
int32_t ScaleToRoom(int32_t offset, int32_t roomSize, int32_t clientSize, int32_t barOffset)
{
    const float span = static_cast<float>(clientSize) - 2.0f * static_cast<float>(barOffset);
    if (span <= 0) return offset;
    return ToInt(static_cast<float>(offset) * static_cast<float>(roomSize) / span);
}

bool InHalfOpen(float v, float start, float size) { return v >= start && v < start + size; }

// Entries that take part in the window mapping: in use, one of the room's visible views, drawing
// to the application surface.
bool MapsWindow(const CRoom* room, int32_t n)
{
    const ViewPortEntry& e = g_ViewPorts[n];
    const CView* view = room->m_views[n];
    return e.inUse && view && view->visible && e.surfaceId == -1;
}

bool AnyWindowPort(const CRoom* room)
{
    for (int32_t n = 0; n < kViewPortRoomViews; ++n)
        if (MapsWindow(room, n)) return true;
    return false;
}

// Converts through entry n and says whether the point belongs to it: in camera mode the surface
// point lies in the port, otherwise the room point lies in the view rectangle.
bool ConvertAndContains(const Letterbox& box, int32_t n, int32_t wx, int32_t wy, int32_t* rx, int32_t* ry)
{
    if (!ViewPort_WindowToRoom(n, wx, wy, rx, ry)) return false;
    const ViewPortEntry& e = g_ViewPorts[n];
    if (LayerSystemOn) {
        int32_t sx = 0, sy = 0;
        WindowToSurface(box, wx, wy, &sx, &sy);
        return InHalfOpen(static_cast<float>(sx), e.portX, e.portWidth) &&
               InHalfOpen(static_cast<float>(sy), e.portY, e.portHeight);
    }
    return InHalfOpen(static_cast<float>(*rx), e.viewX, e.viewWidth) &&
           InHalfOpen(static_cast<float>(*ry), e.viewY, e.viewHeight);
}

}  // namespace

void InitViewPorts()
{
    for (ViewPortEntry& e : g_ViewPorts) e.inUse = 0;
    g_ViewPortsInUse = 0;
    g_ApplicationSurface.enabled = true;
    g_ApplicationSurface.inUse = true;
}

void ViewPort_Set(int32_t index, int32_t surfaceId, int32_t cameraId, float portX, float portY, float portWidth,
                  float portHeight, float viewX, float viewY, float viewWidth, float viewHeight, float angle)
{
    if (!IndexInRange(index)) return;
    ViewPortEntry& e = g_ViewPorts[index];
    if (!e.inUse) ++g_ViewPortsInUse;
    e.inUse = 1;
    e.viewX = viewX;
    e.viewY = viewY;
    e.viewWidth = viewWidth;
    e.viewHeight = viewHeight;
    e.portX = portX;
    e.portY = portY;
    e.portWidth = portWidth;
    e.portHeight = portHeight;
    e.angle = angle;
    e.surfaceId = surfaceId;
    e.cameraId = cameraId;
}

void ViewPort_Clear(int32_t index)
{
    if (!IndexInRange(index)) return;
    ViewPortEntry& e = g_ViewPorts[index];
    if (e.inUse) --g_ViewPortsInUse;
    e.inUse = 0;
}

// Window -> application surface -> port-relative pixel; then the camera's inverse
// view-projection in camera mode, or the view rectangle (rotated about its centre) otherwise.
bool ViewPort_WindowToRoom(int32_t index, int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    if (!IndexInRange(index)) return false;
    const ViewPortEntry& e = g_ViewPorts[index];
    if (!e.inUse || e.portWidth == 0 || e.portHeight == 0) return false;

    int32_t px = 0, py = 0;
    WindowToSurface(ComputeLetterbox(), windowX, windowY, &px, &py);
    px -= ToInt(e.portX);
    py -= ToInt(e.portY);
    const float fx = static_cast<float>(px), fy = static_cast<float>(py);

    if (LayerSystemOn) {
        CCamera* camera = g_CameraManager.GetCamera(e.cameraId);
        if (!camera) {
            *roomX = px;
            *roomY = py;
            return true;
        }
        const Matrix4 m = camera->GetInvViewProjMat();
        const float u = fx / e.portWidth * 2.0f - 1.0f;
        const float v = fy / e.portHeight * 2.0f - 1.0f;
        *roomX = ToInt(m.m[4] * v + m.m[0] * u + m.m[12] + 0.5f);
        *roomY = ToInt(m.m[5] * v + m.m[1] * u + m.m[13] + 0.5f);
        return true;
    }

    const float cx = fx * e.viewWidth / e.portWidth;
    const float cy = fy * e.viewHeight / e.portHeight;
    if (std::fabs(e.angle) < 0.0001f) {
        *roomX = Round(cx + e.viewX);
        *roomY = Round(cy + e.viewY);
        return true;
    }
    const float r = e.angle * -3.1415927f / 180.0f;
    const float hw = e.viewWidth * 0.5f, hh = e.viewHeight * 0.5f;
    const float c = std::cos(r), s = std::sin(r);
    *roomX = Round(hw + e.viewX + c * (cx - hw) + s * (cy - hh));
    *roomY = Round(hh + e.viewY - s * (cx - hw) + c * (cy - hh));
    return true;
}

// Room point -> frame-buffer pixel: the camera's view-projection in camera mode, otherwise the
// view rectangle scaled onto the port and rotated about the port's centre.
void ViewPort_RoomToScreen(int32_t index, float roomX, float roomY, int32_t* x, int32_t* y)
{
    *x = Round(roomX);
    *y = Round(roomY);
    if (!IndexInRange(index)) return;
    const ViewPortEntry& e = g_ViewPorts[index];
    if (!e.inUse || e.viewWidth == 0 || e.viewHeight == 0) return;

    if (LayerSystemOn) {
        CCamera* camera = g_CameraManager.GetCamera(e.cameraId);
        if (!camera) return;
        const Matrix4 p = camera->GetViewProjMat();
        const float w = roomY * p.m[7] + roomX * p.m[3] + p.m[15];
        *x = ToInt(((p.m[4] * roomY + p.m[0] * roomX + p.m[12]) / w * 0.5f + 0.5f) * e.portWidth + e.portX);
        *y = ToInt(((p.m[5] * roomY + p.m[1] * roomX + p.m[13]) / w * 0.5f + 0.5f) * e.portHeight + e.portY);
        return;
    }

    const float dx = (roomX - e.viewX) * e.portWidth / e.viewWidth;
    const float dy = (roomY - e.viewY) * e.portHeight / e.viewHeight;
    if (std::fabs(e.angle) < 0.01f) {
        *x = Round(dx + e.portX);
        *y = Round(dy + e.portY);
        return;
    }
    const float r = e.angle * 3.1415927f / 180.0f;
    const float hw = e.portWidth * 0.5f, hh = e.portHeight * 0.5f;
    const float c = std::cos(r), s = std::sin(r);
    *x = Round(hw + e.portX + c * (dx - hw) + s * (dy - hh));
    *y = Round(hh + e.portY - s * (dx - hw) + c * (dy - hh));
}

// Without views drawing to the application surface the window spans the whole room; otherwise
// the highest-numbered view containing the point converts it, else the lowest-numbered one.
void WindowToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY)
{
    const Letterbox box = ComputeLetterbox();
    const CRoom* room = CurrentRoom;
    if (!room) {
        *roomX = windowX - box.xoff;
        *roomY = windowY - box.yoff;
        return;
    }
    if (!AnyWindowPort(room)) {
        *roomX = ScaleToRoom(windowX - box.xoff, room->m_width, GetWindowClientWidth(), box.xoff);
        *roomY = ScaleToRoom(windowY - box.yoff, room->m_height, GetWindowClientHeight(), box.yoff);
        return;
    }
    int32_t rx = 0, ry = 0;
    for (int32_t n = kViewPortRoomViews - 1; n >= 0; --n) {
        if (MapsWindow(room, n) && ConvertAndContains(box, n, windowX, windowY, &rx, &ry)) break;
    }
    *roomX = rx;
    *roomY = ry;
}

int32_t ViewPort_FindAtWindowPoint(int32_t windowX, int32_t windowY)
{
    const CRoom* room = CurrentRoom;
    if (!room || !AnyWindowPort(room)) return -1;
    const Letterbox box = ComputeLetterbox();
    for (int32_t n = kViewPortRoomViews - 1; n >= 0; --n) {
        int32_t rx = 0, ry = 0;
        if (MapsWindow(room, n) && ConvertAndContains(box, n, windowX, windowY, &rx, &ry)) return n;
    }
    return -1;
}

namespace {

bool DeviceInRange(int32_t device) { return device >= 0 && device < kMouseDevices; }

// The device's position through the views (the window position without a room).
void ViewsMouse(int32_t device, int32_t* x, int32_t* y)
{
    *x = g_MousePosX[device];
    *y = g_MousePosY[device];
    if (CurrentRoom) WindowToRoom(g_MousePosX[device], g_MousePosY[device], x, y);
}

}  // namespace

int32_t GetViewsMouseX(int32_t device)
{
    if (!DeviceInRange(device)) return 0;
    int32_t x = 0, y = 0;
    ViewsMouse(device, &x, &y);
    return x;
}

int32_t GetViewsMouseY(int32_t device)
{
    if (!DeviceInRange(device)) return 0;
    int32_t x = 0, y = 0;
    ViewsMouse(device, &x, &y);
    return y;
}

int32_t WindowViewMouseGetX(int32_t view)
{
    int32_t x = 0, y = 0;
    return ViewPort_WindowToRoom(view, g_MousePosX[0], g_MousePosY[0], &x, &y) ? x : 0;
}

int32_t WindowViewMouseGetY(int32_t view)
{
    int32_t x = 0, y = 0;
    return ViewPort_WindowToRoom(view, g_MousePosX[0], g_MousePosY[0], &x, &y) ? y : 0;
}

int32_t WindowMouseGetX() { return g_MousePosX[0]; }
int32_t WindowMouseGetY() { return g_MousePosY[0]; }

// The whole client area, or the letter-boxed band the surface is stretched into.
void GetAppSurfaceDrawRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    const Letterbox box = ComputeLetterbox();
    *left = box.xoff;
    *top = box.yoff;
    *right = GetWindowClientWidth();
    *bottom = GetWindowClientHeight();
    if (box.bars == Letterbox::Bars::TopBottom) *bottom = ToInt(static_cast<float>(box.yoff) + box.height);
    if (box.bars == Letterbox::Bars::LeftRight) *right = ToInt(static_cast<float>(box.xoff) + box.width);
}
