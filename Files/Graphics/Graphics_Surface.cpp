// Surfaces: the table by id over render-target textures, the surface target stack with its saved
// viewport, view and targets, surface drawing through the texture routines, and read-back.
#include "Files/Graphics/Graphics_Surface.h"

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Object/Object_Hash.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Room/Room_Views.h"
#include "Files/Run/Run_Header.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstring>

ApplicationSurfaceState g_ApplicationSurface;
bool g_DrawingGUI = false;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

CHash<Surface>* s_table = nullptr;
int32_t s_nextId = 0;
int32_t s_targets[kSurfaceTargetStages] = {-1, -1, -1, -1};
SurfaceStackEntry s_stack[kSurfaceStackLimit];
int32_t s_stackCount = 0;

// The table exists from its first use to program exit.
CHash<Surface>& Table()
{
    if (!s_table) s_table = new CHash<Surface>(128);
    return *s_table;
}

bool DeviceReady() { return g_GLDeviceInitialised; }
bool CameraMode() { return LayerSystemOn; }

bool IsCurrentTarget(int32_t id)
{
    for (int32_t t : s_targets)
        if (t == id) return true;
    return false;
}

// ---- The cameras the surface stack works through.

// Points the default camera at a rectangle and makes it the active camera; without one the
// rectangle becomes the 2D view.
void PointDefaultCamera(float x, float y, float w, float h, float angle)
{
    if (!g_CameraManager.GetCamera(g_DefaultCameraId)) {
        SetupView2D(x, y, w, h, angle);
        return;
    }
    SetupDefaultCameraView(x, y, w, h, angle);
}

// The view the entry saves: the active camera's in camera mode, else the current 2D view.
void SaveView(SurfaceStackEntry& e)
{
    CCamera* camera = CameraMode() ? g_CameraManager.GetActiveCamera() : nullptr;
    if (camera) {
        e.viewX = camera->GetViewX();
        e.viewY = camera->GetViewY();
        e.viewWidth = camera->GetViewWidth();
        e.viewHeight = camera->GetViewHeight();
        e.viewAngle = camera->GetViewAngle();
        e.viewMatrix = camera->GetViewMat();
        e.projectionMatrix = camera->GetProjMat();
        return;
    }
    e.viewX = g_Current2DView.x;
    e.viewY = g_Current2DView.y;
    e.viewWidth = g_Current2DView.width;
    e.viewHeight = g_Current2DView.height;
    e.viewAngle = g_Current2DView.angle;
}

// Restores the entry's view: onto the active camera in camera mode, else as the 2D view.
// In camera mode without an active camera the 2D view is restored, so that the projection
// follows the target's orientation again.
void RestoreView(const SurfaceStackEntry& e)
{
    CCamera* camera = CameraMode() ? g_CameraManager.GetActiveCamera() : nullptr;
    if (!camera) {
        SetupView2D(e.viewX, e.viewY, e.viewWidth, e.viewHeight, e.viewAngle);
        return;
    }
    SetupCameraView(camera, e.viewX, e.viewY, e.viewWidth, e.viewHeight, e.viewAngle);
    camera->SetMatrices(e.viewMatrix, e.projectionMatrix);
    camera->Apply();
}


// Takes a surface out of the current targets before its texture goes: stage 0 by popping the
// stack (as often as it was pushed onto itself), other stages by clearing the stage.
void LeaveTargets(int32_t id)
{
    while (s_stackCount > 0 && IsCurrentTarget(id)) {
        if (!Surface_ResetTarget()) break;
    }
    for (int32_t& t : s_targets)
        if (t == id) t = -1;
}

// The entry is removed from the table and deleted.
void DeleteEntry(int32_t id) { delete Table().Delete(id); }

} // namespace

int32_t Surface_Create(int32_t width, int32_t height, int32_t id)
{
    Surface* s;
    if (id < 0) {
        id = s_nextId;
        while (Table().Find(id)) ++id;
        s_nextId = id + 1;
        s = new Surface {id, 0, 0, 0};
        Table().Insert(id, s);
    } else {
        s = Table().Find(id);
        if (!s) return -1;
        // A texture still held is released first rather than lost.
        if (s->texture >= 0 && Texture_Exists(s->texture)) Surface_ReleaseTexture(id);
    }
    const int32_t slot = width > 0 && height > 0 ? Texture_CreateEmpty(width, height, true) : -1;
    GLTexture* texture = Texture_GetGL(slot);
    bool made = texture && texture->width > 0 && texture->height > 0;
    if (made && DeviceReady() && (texture->glName <= 0 || texture->frameBuffer <= 0)) made = false;
    if (!made) {
        if (slot >= 0) Texture_Free(slot);
        if (id == g_ApplicationSurface.id) {
            g_ApplicationSurface.width = 1;
            g_ApplicationSurface.height = 1;
        }
        DeleteEntry(id);
        return -1;
    }
    s->texture = slot;
    s->width = width;
    s->height = height;
    if (id == g_ApplicationSurface.id) {
        g_ApplicationSurface.width = width;
        g_ApplicationSurface.height = height;
    }
    return id;
}

bool Surface_Exists(int32_t id) { return Table().Find(id) != nullptr; }

Surface* Surface_Get(int32_t id) { return Table().Find(id); }

int32_t Surface_GetWidth(int32_t id)
{
    if (id == g_ApplicationSurface.id) return g_ApplicationSurface.width;
    const Surface* s = Surface_Get(id);
    return s ? s->width : -1;
}

int32_t Surface_GetHeight(int32_t id)
{
    if (id == g_ApplicationSurface.id) return g_ApplicationSurface.height;
    const Surface* s = Surface_Get(id);
    return s ? s->height : -1;
}

int32_t Surface_GetTexture(int32_t id)
{
    const Surface* s = Surface_Get(id);
    return s ? s->texture : -1;
}

void Surface_Free(int32_t id, bool force)
{
    if (id == g_ApplicationSurface.id && !force) return;
    FlushBatch();
    Surface* s = Surface_Get(id);
    if (!s) return;
    LeaveTargets(id);
    if (s->texture >= 0) Texture_Free(s->texture);
    DeleteEntry(id);
}

void Surface_FreeAll()
{
    FlushBatch();
    CHash<Surface>& table = Table();
    table.Walk([](int32_t key, Surface* s) {
        LeaveTargets(key);
        if (s->texture >= 0) Texture_Free(s->texture);
    });
    Surface_ForgetAll();
}

void Surface_ForgetAll()
{
    CHash<Surface>& table = Table();
    table.Walk([](int32_t, Surface* s) { delete s; });
    table.Clear();
    g_ApplicationSurface.id = kApplicationSurfaceNone;
}

bool Surface_IsOnStack(int32_t id)
{
    if (IsCurrentTarget(id)) return true;
    for (int32_t i = 0; i < s_stackCount; ++i)
        for (int32_t t : s_stack[i].savedTargets)
            if (t == id) return true;
    return false;
}

bool Surface_ReleaseTexture(int32_t id)
{
    FlushBatch();
    Surface* s = Surface_Get(id);
    if (!s) return false;
    LeaveTargets(id);
    if (s->texture >= 0) Texture_Free(s->texture);
    s->texture = -1;
    s->width = 0;
    s->height = 0;
    if (id == g_ApplicationSurface.id) {
        g_ApplicationSurface.width = 1;
        g_ApplicationSurface.height = 1;
    }
    return true;
}

bool Surface_Resize(int32_t id, int32_t width, int32_t height)
{
    static const char* const kInUse =
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface stack.";
    if (Surface_IsOnStack(id)) {
        ReportFatalErrorText(kInUse);
        return false;
    }
    if (!Surface_ReleaseTexture(id)) return false;
    return Surface_Create(width, height, id) >= 0;
}

bool Surface_SetTarget(int32_t stage, int32_t id)
{
    if (stage < 0 || stage >= kSurfaceTargetStages) return false;
    if (id != s_targets[stage]) {
        if (!DeviceReady()) return false;
        FlushBatch();
    }
    Surface* s = Surface_Get(id);
    if (!s) {
        ReportFatalError("Trying to set a surface target that does not exist.");
        return false;
    }
    GLTexture* texture = Texture_GetGL(s->texture);
    if (!texture) return false;
    if (s_stackCount >= kSurfaceStackLimit) {
        ReportFatalError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (stage != 0) {
        if (id == s_targets[stage]) return true;
        s_targets[stage] = id;
        return SetRenderTargetTexture(stage, texture);
    }

    SurfaceStackEntry& e = s_stack[s_stackCount];
    e.viewportX = g_Viewport.left;
    e.viewportY = g_Viewport.top;
    e.viewportWidth = g_Viewport.right;
    e.viewportHeight = g_Viewport.bottom;
    SaveView(e);
    e.noCull = g_NoCull ? 1 : 0;
    std::memcpy(e.savedTargets, s_targets, sizeof e.savedTargets);
    ++s_stackCount;

    // The same surface again: the entry stays pushed so that the matching reset pops it
    // without touching GL.
    if (id == s_targets[0]) return true;

    if (!PushRenderTarget()) {
        ReportFatalError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!SetRenderTargetTexture(0, texture)) {
        // The target did not change, so the matching reset will not pop the render target.
        PopRenderTarget();
        return false;
    }
    SetViewport(0, 0, s->width, s->height);
    const float w = static_cast<float>(s->width), h = static_cast<float>(s->height);
    if (CameraMode()) PointDefaultCamera(0, 0, w, h, 0);
    else SetupView2D(0, 0, w, h, 0);
    s_targets[0] = id;
    MarkCullRectDirty();
    return true;
}

bool Surface_ResetTarget()
{
    if (s_stackCount == 0) {
        ReportFatalError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    const SurfaceStackEntry& e = s_stack[s_stackCount - 1];
    const bool changed = std::memcmp(e.savedTargets, s_targets, sizeof s_targets) != 0;
    if (changed) {
        if (!DeviceReady()) return false;
        FlushBatch();
        if (!PopRenderTarget()) return false;
    }
    --s_stackCount;
    std::memcpy(s_targets, e.savedTargets, sizeof s_targets);
    g_NoCull = e.noCull != 0;

    if (s_stackCount == 0 && g_DrawingGUI) {
        SetupGuiView();
        if (changed) MarkCullRectDirty();
        return true;
    }
    if (!changed) return true;
    SetViewport(e.viewportX, e.viewportY, e.viewportWidth, e.viewportHeight);
    RestoreView(e);
    MarkCullRectDirty();
    return true;
}

int32_t Surface_GetTarget() { return s_targets[0]; }

int32_t Surface_GetTargetExt(int32_t stage)
{
    if (stage < 0 || stage >= kSurfaceTargetStages) return -1;
    return s_targets[stage];
}

int32_t Surface_GetStackDepth() { return s_stackCount; }

bool Surface_CheckStackBalanced()
{
    if (s_stackCount == 0) return true;
    ReportFatalError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    return false;
}

bool Surface_Draw(int32_t id, float x, float y)
{
    const Surface* s = Surface_Get(id);
    return s && Texture_Draw(s->texture, x, y);
}

bool Surface_DrawExt(int32_t id, int32_t colour, float x, float y, float xscale, float yscale, float angle, float alpha)
{
    const Surface* s = Surface_Get(id);
    return s && Texture_DrawExt(s->texture, colour, 0, 0, x, y, xscale, yscale, angle * kDegreesToRadians, alpha);
}

bool Surface_DrawStretched(int32_t id, int32_t colour, float x, float y, float width, float height, float alpha)
{
    const Surface* s = Surface_Get(id);
    if (!s) return false;
    if (width <= 0 || height <= 0 || s->width <= 0 || s->height <= 0) return false;
    return Texture_DrawExt(s->texture, colour, 0, 0, x, y, width / static_cast<float>(s->width),
                           height / static_cast<float>(s->height), 0, alpha);
}

bool Surface_DrawPart(int32_t id, int32_t colour, float left, float top, float width, float height, float x, float y,
                      float xscale, float yscale, float alpha)
{
    const Surface* s = Surface_Get(id);
    if (!s) {
        ReportFatalError("Trying to use non-existing surface.");
        return false;
    }
    return Texture_DrawPart(s->texture, colour, left, top, width, height, x, y, xscale, yscale, 0, alpha);
}

bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha)
{
    const Surface* s = Surface_Get(id);
    return s && Texture_DrawGeneral(s->texture, c1, c2, c3, c4, left, top, width, height, x, y, xscale, yscale,
                                    angle * kDegreesToRadians, alpha);
}

bool Surface_DrawTiled(int32_t id, bool tileX, bool tileY, int32_t colour, float x, float y, float xscale, float yscale,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha)
{
    const Surface* s = Surface_Get(id);
    return s && Texture_DrawTiled(s->texture, tileX, tileY, colour, 0, 0, x, y, xscale, yscale, areaLeft, areaTop,
                                  areaWidth, areaHeight, alpha);
}

// Reads the part of the rectangle inside the GL texture; the rest of the bitmap stays zero.
TBitmap* Surface_ReadToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!DeviceReady()) return nullptr;
    FlushBatch();
    const Surface* s = Surface_Get(id);
    GLTexture* texture = s ? Texture_GetGL(s->texture) : nullptr;
    if (!texture || width <= 0 || height <= 0) return nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    uint8_t* block;
    if (x < 0 || y < 0 || x + width > texture->width || y + height > texture->height) {
        g_ProcessConsole.Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y,
                                width, height);
        block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(rowBytes * static_cast<size_t>(height)));
        const int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
        const int32_t x1 = x + width < texture->width ? x + width : texture->width;
        const int32_t y1 = y + height < texture->height ? y + height : texture->height;
        if (x1 > x0 && y1 > y0) {
            const int32_t iw = x1 - x0, ih = y1 - y0;
            uint8_t* inside = texture->ReadPixels(x0, y0, iw, ih);
            if (inside) {
                for (int32_t row = 0; row < ih; ++row)
                    std::memcpy(block + static_cast<size_t>(y0 - y + row) * rowBytes + static_cast<size_t>(x0 - x) * 4,
                                inside + static_cast<size_t>(row) * iw * 4, static_cast<size_t>(iw) * 4);
                MEM_FREE(inside);
            }
        }
    } else {
        block = texture->ReadPixels(x, y, width, height);
        if (!block) return nullptr;
    }
    TBitmap* bitmap = TBitmap::Create();
    bitmap->SetPixelFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* out = nullptr;
        int32_t stride = 0;
        bitmap->GetScanLine(row, &out, &stride);
        std::memcpy(out, block + static_cast<size_t>(row) * rowBytes, rowBytes);
    }
    MEM_FREE(block);
    return bitmap;
}
