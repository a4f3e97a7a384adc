// Room views: view following, view cameras with their cache, the view-port table fill and the
// back-buffer size of a room.
#include "Files/Room/Room_Views.h"

#include "Files/Code/Code_Matrix.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_ViewPort.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Header.h"
#include "Linux/Linux_Window.h"

#include <algorithm>
#include <cmath>

int32_t g_ViewCurrent = 0;
GuiSettings g_GuiSettings;
Matrix4 g_GuiInverse = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
float g_PortScaleX = 1.0f;
float g_PortScaleY = 1.0f;

namespace {

constexpr double kViewEpsilon = 1e-5;
constexpr float kDegreesToRadians = 0.017453292f;

struct CachedCamera {
    CCamera* camera = nullptr;   // holds the copied matrices, rectangle and angle
    int64_t stamp = -1;          // frame of last use; -1 unused
};
CachedCamera s_cache[VIEW_CAMERA_CACHE_SIZE];

int64_t FrameNumber() { return g_FrameTiming.frameCounter; }

bool Near(float a, float b) { return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= kViewEpsilon; }

// The view's target: the first live instance of the object (descendants included), or the
// instance of that id unless destroyed or deactivated.
CInstance* FindViewTarget(int32_t which)
{
    if (which < 0) return nullptr;
    if (which <= 99999) {
        CObjectDef* object = Object_Get(which);
        if (!object) return nullptr;
        for (CInstance* instance : object->m_instancesWithDescendants)
            if (instance->IsLive()) return instance;
        return nullptr;
    }
    CInstance* instance = FindInstanceById(which);
    return instance && instance->IsLive() ? instance : nullptr;
}

// New origin along one axis so that the target stays border pixels inside the view.
float FollowAxis(float origin, float size, int32_t border, float target)
{
    if (2.0f * static_cast<float>(border) >= size) return target - 0.5f * size;
    if (target - static_cast<float>(border) < origin) return target - static_cast<float>(border);
    if (target + static_cast<float>(border) > origin + size) return target + static_cast<float>(border) - size;
    return origin;
}

// Moves at most speed toward the wanted origin; a negative speed jumps at once.
float LimitSpeed(float from, float to, int32_t speed)
{
    if (speed < 0) return to;
    const float s = static_cast<float>(speed);
    if (to < from - s) return from - s;
    if (to > from + s) return from + s;
    return to;
}

// Legacy following of a view's object within the room.
void FollowViewObject(CView* view, const CRoom* room)
{
    CInstance* target = FindViewTarget(view->followedObject);
    if (!target) return;
    if (target->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) target->Compute_BoundingBox(true);
    const float px = std::floor(target->m_x), py = std::floor(target->m_y);
    float x = FollowAxis(view->viewX, view->viewWidth, view->hborder, px);
    float y = FollowAxis(view->viewY, view->viewHeight, view->vborder, py);
    x = std::max(0.0f, x);
    if (x + view->viewWidth > static_cast<float>(room->m_width)) x = static_cast<float>(room->m_width) - view->viewWidth;
    y = std::max(0.0f, y);
    if (y + view->viewHeight > static_cast<float>(room->m_height))
        y = static_cast<float>(room->m_height) - view->viewHeight;
    view->viewX = LimitSpeed(view->viewX, x, view->hspeed);
    view->viewY = LimitSpeed(view->viewY, y, view->vspeed);
}

}  // namespace

void UpdateViews()
{
    CRoom* room = CurrentRoom;
    if (!room) return;
    if (!room->m_viewsEnabled) {
        for (int32_t n = 0; n < ROOM_VIEW_COUNT; ++n) ViewPort_Clear(n);
        return;
    }
    for (int32_t n = 0; n < ROOM_VIEW_COUNT; ++n) {
        CView* view = room->m_views[n];
        if (!view || !view->visible) continue;
        if (LayerSystemOn) {
            g_ViewCurrent = n;
            if (view->cameraId != -1)
                if (CCamera* camera = g_CameraManager.GetCamera(view->cameraId)) camera->Update();
            g_ViewCurrent = 0;
        } else {
            FollowViewObject(view, room);
        }
    }
    float minX = 999999, minY = 999999, maxX = -999999, maxY = -999999;
    for (int32_t n = 0; n < ROOM_VIEW_COUNT; ++n) {
        ViewPort_Clear(n);
        const CView* view = room->m_views[n];
        if (!view || !view->visible) continue;
        minX = std::min(minX, static_cast<float>(view->portX));
        minY = std::min(minY, static_cast<float>(view->portY));
        maxX = std::max(maxX, static_cast<float>(view->portX + view->portWidth));
        maxY = std::max(maxY, static_cast<float>(view->portY + view->portHeight));
        // The view's surface id is the record's word after the followed object.
        ViewPort_Set(n, view->reserved, view->cameraId, static_cast<float>(view->portX), static_cast<float>(view->portY),
                     static_cast<float>(view->portWidth), static_cast<float>(view->portHeight), view->viewX,
                     view->viewY, view->viewWidth, view->viewHeight, view->angle);
    }
    g_PortScaleX = static_cast<float>(g_ApplicationSurface.width) / (maxX - minX);
    g_PortScaleY = static_cast<float>(g_ApplicationSurface.height) / (maxY - minY);
}

void ResetViewCameraCache()
{
    for (CachedCamera& entry : s_cache) entry.stamp = -1;
}

CCamera* FindCachedCamera(float x, float y, float width, float height, float angle)
{
    for (CachedCamera& entry : s_cache) {
        if (entry.stamp == -1 || !entry.camera) continue;
        const CCamera* c = entry.camera;
        if (Near(c->m_viewHeight, height) && Near(c->m_viewWidth, width) && Near(c->m_viewX, x) &&
            Near(c->m_viewY, y) && Near(c->m_angle, angle)) {
            entry.stamp = FrameNumber();
            return entry.camera;
        }
    }
    return nullptr;
}

// First unused entry, else the least recently used (lowest index on ties).
void StoreCameraInCache(const CCamera* camera)
{
    if (!camera) return;
    int32_t chosen = -1;
    for (int32_t i = 0; i < VIEW_CAMERA_CACHE_SIZE && chosen < 0; ++i)
        if (s_cache[i].stamp == -1) chosen = i;
    if (chosen < 0) {
        chosen = 0;
        for (int32_t i = 1; i < VIEW_CAMERA_CACHE_SIZE; ++i)
            if (s_cache[i].stamp < s_cache[chosen].stamp) chosen = i;
    }
    CachedCamera& entry = s_cache[chosen];
    if (!entry.camera) entry.camera = new CCamera();
    entry.camera->CopyFrom(camera);
    entry.stamp = FrameNumber();
}

void SetupCameraView(CCamera* camera, float x, float y, float width, float height, float angle)
{
    if (!camera) return;
    const float cx = x + 0.5f * width, cy = y + 0.5f * height;
    if (camera->IsSimple2D()) {
        if (const CCamera* cached = FindCachedCamera(x, y, width, height, angle)) {
            camera->CopyFrom(cached);
            camera->Apply();
            return;
        }
        camera->SetViewX(x);
        camera->SetViewY(y);
        camera->SetViewWidth(width);
        camera->SetViewHeight(height);
        camera->SetViewAngle(angle);
        camera->Build2DMatrices(cx, cy);
        camera->Apply();
        StoreCameraInCache(camera);
        return;
    }
    // A camera with its own projection: a look-at and perspective that show the rectangle
    // exactly on the plane z = 0; its view fields stay as they are.
    const float eye[3] = {cx, cy, -width};
    const float at[3] = {cx, cy, 0};
    const float up[3] = {std::sin(-angle * kDegreesToRadians), std::cos(-angle * kDegreesToRadians), 0};
    Matrix4 view, projection;
    Matrix_LookAt(&view, eye, at, up);
    Matrix_SetPerspective(&projection, 1.0f, width != 0 ? -height / width : 0.0f, 1.0f, 32000.0f);
    camera->SetMatrices(view, projection);
    camera->Apply();
    g_Current2DView = {x, y, width, height, angle};
    SetViewBounds(x, y, width, height, angle);
    MarkCullRectDirty();
}

CCamera* SetupDefaultCameraView(float x, float y, float width, float height, float angle)
{
    CCamera* camera = g_CameraManager.GetCamera(g_DefaultCameraId);
    SetupCameraView(camera, x, y, width, height, angle);
    if (camera) g_CameraManager.SetActiveCamera(camera->GetID());
    return g_CameraManager.GetActiveCamera();
}

void ChooseScreenSizeForRoom(const CRoom* room, int32_t* width, int32_t* height)
{
    if (!room->m_viewsEnabled) {
        *width = room->m_width;
        *height = room->m_height;
        return;
    }
    int32_t w = 8, h = 8;
    const CView* first = room->m_views[0];
    if (first && first->visible) {
        w = std::max(8, first->portX + first->portWidth);
        h = std::max(8, first->portY + first->portHeight);
    }
    for (int32_t n = 1; n < ROOM_VIEW_COUNT; ++n) {
        const CView* view = room->m_views[n];
        if (!view || !view->visible) continue;
        w = std::max(w, view->portX + view->portWidth);
        h = std::max(h, view->portY + view->portHeight);
    }
    *width = w;
    *height = h;
}

void UpdateScreenSizeForRoom()
{
    if (!CurrentRoom) return;
    int32_t w = 0, h = 0;
    ChooseScreenSizeForRoom(CurrentRoom, &w, &h);
    // No display known (no X connection yet): no clamp.
    if (GetDisplayWidth() > 0) w = std::min(w, GetDisplayWidth());
    if (GetDisplayHeight() > 0) h = std::min(h, GetDisplayHeight());
    if (w != GetRenderWidth() || h != GetRenderHeight()) SetScreenSize(w, h);
}

void ResetGuiSettings() { g_GuiSettings = GuiSettings{}; }

namespace {

constexpr float kUnsetOffset = 2147483648.0f;

float OffsetOrZero(float v) { return v == kUnsetOffset ? 0.0f : v; }

// The GUI extent along one axis: the setting, else the application surface's, else the window's.
float GuiExtent(int32_t setting, int32_t surfaceSize, int32_t windowSize)
{
    if (setting >= 0) return static_cast<float>(setting);
    if (g_ApplicationSurface.id == kApplicationSurfaceNone) return static_cast<float>(windowSize);
    return static_cast<float>(surfaceSize);
}

// Builds the GUI transform and makes it current: view matrix, inverse, cull rectangle.
void ApplyGuiTransform()
{
    Matrix4 view, inverse;
    float sx = 1, sy = 1, ox = 0, oy = 0;
    BuildGuiTransform(&view, &inverse, &sx, &sy, &ox, &oy);
    SetMatrix(MATRIX_VIEW, &view);
    g_GuiInverse = inverse;
    const float ww = static_cast<float>(g_WindowWidth), wh = static_cast<float>(g_WindowHeight);
    const IntRect visible {static_cast<int32_t>(std::floor((-0.5f * ww - ox) / sx)),
                           static_cast<int32_t>(std::floor((-0.5f * wh - oy) / sy)),
                           static_cast<int32_t>(std::ceil((0.5f * ww - ox) / sx)),
                           static_cast<int32_t>(std::ceil((0.5f * wh - oy) / sy))};
    g_CullRect = visible;
    g_ViewBounds = visible;
    MarkCullRectDirty();
}

}  // namespace

void BuildGuiTransform(Matrix4* view, Matrix4* inverse, float* scaleX, float* scaleY, float* offsetX, float* offsetY)
{
    Matrix_Identity(view);
    Matrix_Identity(inverse);
    const float ww = static_cast<float>(g_WindowWidth), wh = static_cast<float>(g_WindowHeight);
    const float gw = GuiExtent(g_GuiSettings.width, g_ApplicationSurface.width, g_WindowWidth);
    const float gh = GuiExtent(g_GuiSettings.height, g_ApplicationSurface.height, g_WindowHeight);
    int32_t l = 0, t = 0, r = g_WindowWidth, b = g_WindowHeight;
    GetAppSurfaceDrawRect(&l, &t, &r, &b);
    float sx, sy, ox, oy;
    if (g_GuiSettings.maximise) {
        ox = OffsetOrZero(g_GuiSettings.offsetX) - std::floor(ww * 0.5f);
        oy = OffsetOrZero(g_GuiSettings.offsetY) - std::floor(wh * 0.5f);
        sx = g_GuiSettings.scaleX;
        sy = g_GuiSettings.scaleY;
    } else {
        // No size to map onto yet (no window, no surface): one unit per pixel.
        sx = gw > 0 ? static_cast<float>(r - l) / gw : 1.0f;
        sy = gh > 0 ? static_cast<float>(b - t) / gh : 1.0f;
        ox = static_cast<float>(r - l) * -0.5f;
        oy = static_cast<float>(b - t) * -0.5f;
    }
    for (int32_t i : {0, 4, 8}) view->m[i] *= sx, inverse->m[i] *= 1.0f / sx;
    for (int32_t i : {1, 5, 9}) view->m[i] *= sy, inverse->m[i] *= 1.0f / sy;
    view->m[12] += ox;
    view->m[13] += oy;
    view->m[14] += 16000.0f;
    inverse->m[12] -= (ww * 0.5f + ox) / sx;
    inverse->m[13] -= (wh * 0.5f + oy) / sy;
    inverse->m[14] += -1.0f;
    *scaleX = sx;
    *scaleY = sy;
    *offsetX = ox;
    *offsetY = oy;
}

void UpdateGuiTransform() { ApplyGuiTransform(); }

void SetupGuiView()
{
    SetViewport(0, 0, g_WindowWidth, g_WindowHeight);
    Matrix4 projection;
    Matrix_SetOrthographic(&projection, static_cast<float>(g_WindowWidth),
                           -(static_cast<float>(g_WindowHeight) * static_cast<float>(RenderTargetOrientation)), 1.0f,
                           32000.0f);
    SetMatrix(MATRIX_PROJECTION, &projection);
    ApplyGuiTransform();
}
