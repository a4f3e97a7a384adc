// Room drawing: the application surface upkeep, the pre-draw, view, post-draw, GUI and cursor
// passes of one frame, the draw-event passes over layers, and the legacy depth-merged drawing.
#include "Files/Room/Room_Draw.h"

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/Code_Event.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsDeviceM.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Graphics_API/RenderState.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_LayerDraw.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Views.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_Header.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Linux/Support_FileM.h"
#include "Linux/Linux_Window.h"

#include <algorithm>

ApplicationSurfaceSavedSize g_ApplicationSurfaceSaved;
bool g_CreatingApplicationSurface = false;
int32_t g_CursorSprite = -1;
GLTexture* g_ViewSurfaceTexture = nullptr;
int64_t g_RoomRenderTime = 0;
RoomLegacyDrawHooks g_RoomLegacyDrawHooks {};

namespace {

constexpr uint32_t kLiveVisibleMask = INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED;

bool LiveAndVisible(const CInstance* instance)
{
    return (instance->m_instanceFlags & kLiveVisibleMask) == INSTANCE_FLAG_VISIBLE;
}

// The instance's object and its event for (type, subtype); the event is null when either is missing.
struct FoundEvent {
    CObjectDef* object;
    ObjectEvent* event;
};
FoundEvent FindInstanceEvent(const CInstance* instance, int32_t type, int32_t subtype)
{
    CObjectDef* object = Object_Get(instance->m_objectIndex);
    return {object, object ? object->FindEvent(type, subtype) : nullptr};
}

void SetCull(const IntRect& rect)
{
    g_CullRect = rect;
    MarkCullRectDirty();
}

// The renderer's current cull rectangle, brought up to date.
IntRect CurrentCull()
{
    UpdateCullRect();
    return g_CullRect;
}

// One event pass over the room. Rooms with layers walk the layers only when someone can take
// the event: the layer script instance exists (layer scripts must run), or an object listed
// for the event has a live instance; an event only one instance has touches only its layer.
class DrawEventPass {
public:
    DrawEventPass(int32_t type, int32_t subtype, bool setDepth, bool clearFirst)
        : m_type(type), m_subtype(subtype), m_setDepth(setDepth), m_clearFirst(clearFirst)
    {
    }

    bool Run(const IntRect& rect)
    {
        SetCull(rect);
        CRoom* room = CurrentRoom;
        if (!room) return false;
        if (room->m_layers.count == 0) {
            for (CInstance* i = room->m_active.last; i; i = i->m_roomPrevious)
                if (LiveAndVisible(i)) Perform(i);
            return m_cleared;
        }
        CInstance* single = nullptr;
        if (!MustWalkLayers(&single)) {
            if (single) RunSingle(room, single);
            return m_cleared;
        }
        for (CLayer* layer = room->m_layers.last; layer; layer = layer->m_previous) {
            if (!layer->m_visible) continue;
            const bool shader = SelectLayerShader(layer);
            RunLayerScript(layer->m_id, &layer->m_beginScript, m_type, m_subtype);
            if (m_setDepth) SetLayerDrawDepth(layer);
            for (CLayerElement* e = layer->m_elements.first; e && e->m_kind == LAYER_ELEMENT_INSTANCE; e = e->m_next) {
                CInstance* i = static_cast<CLayerInstanceElement*>(e)->m_instance;
                if (!i) continue;
                if (i->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) break;
                if (LiveAndVisible(i)) Perform(i);
            }
            RunLayerScript(layer->m_id, &layer->m_endScript, m_type, m_subtype);
            if (shader) ResetLayerShader();
        }
        return m_cleared;
    }

private:
    // False with *single set: only that instance's layer; false without: nothing to do.
    bool MustWalkLayers(CInstance** single) const
    {
        if (LayerScriptInstance) return true;
        int32_t count = 0;
        const int32_t* objects = GetEventObjectList(m_type, m_subtype, &count);
        if (!objects || count == 0) return false;
        if (count == 1) {
            const CObjectDef* object = Object_Get(objects[0]);
            const CInstanceList::Node* first = object ? object->m_instances.First() : nullptr;
            if (!first || !first->instance || (first->instance->m_instanceFlags & INSTANCE_FLAG_DESTROYED)) return false;
            if (first->next) return true;
            *single = first->instance;
            return false;
        }
        for (int32_t k = 0; k < count; ++k) {
            const CObjectDef* object = Object_Get(objects[k]);
            const CInstanceList::Node* first = object ? object->m_instances.First() : nullptr;
            if (first && first->instance && !(first->instance->m_instanceFlags & INSTANCE_FLAG_DESTROYED)) return true;
        }
        return false;
    }

    void RunSingle(CRoom* room, CInstance* instance)
    {
        CLayer* layer = FindLayerById(room, instance->m_layerId);
        if (!layer || !layer->m_visible) return;
        const bool shader = SelectLayerShader(layer);
        RunLayerScript(layer->m_id, &layer->m_beginScript, m_type, m_subtype);
        if (LiveAndVisible(instance)) Perform(instance, m_setDepth ? layer : nullptr);
        RunLayerScript(layer->m_id, &layer->m_endScript, m_type, m_subtype);
        if (shader) ResetLayerShader();
    }

    // Runs the instance's event when its object has one, after the first-event clear; with a
    // layer its draw depth is set first.
    void Perform(CInstance* instance, const CLayer* depthLayer = nullptr)
    {
        const FoundEvent found = FindInstanceEvent(instance, m_type, m_subtype);
        if (!found.event) return;
        if (depthLayer) SetLayerDrawDepth(depthLayer);
        if (m_clearFirst && !m_cleared) {
            DrawClear(GetWindowColour());
            m_cleared = true;
        }
        PerformFoundInstanceEvent(instance, found.object, found.event, m_type, m_subtype);
    }

    int32_t m_type;
    int32_t m_subtype;
    bool m_setDepth;
    bool m_clearFirst;
    bool m_cleared = false;
};

// The legacy backgrounds (or foregrounds) of the room that exist and are visible.
void DrawRoomBackgrounds(const CRoom* room, const IntRect& rect, bool foregrounds)
{
    for (const RoomBackground* b : room->m_backgrounds) {
        if (!b || !b->visible || b->foreground != foregrounds) continue;
        if (const CBackground* background = Background_Get(b->index))
            background->DrawTiled(b->tileHorizontally, b->tileVertically, b->blend, b->x, b->y, b->xscale, b->yscale,
                                  static_cast<float>(rect.left), static_cast<float>(rect.top),
                                  static_cast<float>(rect.right - rect.left),
                                  static_cast<float>(rect.bottom - rect.top), b->alpha);
    }
}

// Clear as the room asks: colour with the show-colour flag, depth with depth drawing or the
// clear-view-background flag; depth and stencil always go with whatever is cleared.
void ClearForRoom(const CRoom* room)
{
    int32_t flags = 0;
    uint32_t colour = 0;
    if (room->m_clearViewBackground) flags |= 2;
    if (room->m_showColour) {
        flags |= 1;
        colour = static_cast<uint32_t>(room->m_colour) | 0xFF000000u;
    }
    if (flags == 0) return;
    const int64_t start = GetTimeMicroseconds();
    ClearBuffers(colour, 0, flags | 6, 1.0f);
    g_RoomRenderTime += GetTimeMicroseconds() - start;
}

// Keeps the application surface: made when requested and missing, resized when asked,
// freed when not requested. The in-use flag latches the request for this frame.
void KeepApplicationSurface()
{
    ApplicationSurfaceState& a = g_ApplicationSurface;
    if (a.enabled) {
        // Sized from the saved or window size when newly in use or never sized (start-up marks
        // the surface in use before it exists).
        if (!a.inUse || a.width <= 0 || a.height <= 0) {
            a.width = g_ApplicationSurfaceSaved.width > 0 ? g_ApplicationSurfaceSaved.width : g_WindowWidth;
            a.height = g_ApplicationSurfaceSaved.height > 0 ? g_ApplicationSurfaceSaved.height : g_WindowHeight;
        }
        if (a.id < 0 || !Surface_Exists(a.id)) {
            const int32_t w = a.width, h = a.height;
            g_CreatingApplicationSurface = true;
            const int32_t id = Surface_Create(w, h, -1);
            g_CreatingApplicationSurface = false;
            a.id = id >= 0 ? id : kApplicationSurfaceNone;
            a.width = w;
            a.height = h;
            g_RenderWidth = w;
            g_RenderHeight = h;
        }
        if (a.resizePending) {
            a.resizePending = false;
            if (a.id >= 0 && Surface_Resize(a.id, a.resizeWidth, a.resizeHeight)) {
                a.width = a.resizeWidth;
                a.height = a.resizeHeight;
            }
        }
        g_ApplicationSurfaceSaved.width = a.width;
        g_ApplicationSurfaceSaved.height = a.height;
    } else {
        if (a.id >= 0 && Surface_Exists(a.id)) Surface_Free(a.id, true);
        a.id = kApplicationSurfaceNone;
        a.width = g_WindowWidth;
        a.height = g_WindowHeight;
    }
    a.inUse = a.enabled && a.id >= 0;
}

// Every visible view, into its own surface or through its port scaled to the target.
void DrawViews(CRoom* room)
{
    if (room->m_clearDisplayBuffer) DrawClear(GetWindowColour());
    for (int32_t n = 0; n < ROOM_VIEW_COUNT; ++n) {
        g_ViewCurrent = n;
        CView* view = room->m_views[n];
        if (!view || !view->visible) continue;
        g_ViewSurfaceTexture = nullptr;
        const int32_t surface = view->reserved;
        bool onSurface = false;
        if (surface != -1 && Surface_Exists(surface)) {
            FlushBatch();
            if (LayerSystemOn) g_CameraManager.SetActiveCamera(view->cameraId);
            onSurface = Surface_SetTarget(0, surface);
        }
        if (onSurface) {
            g_ViewSurfaceTexture = Texture_GetGL(Surface_GetTexture(surface));
            SetViewport(0, 0, Surface_GetWidth(surface), Surface_GetHeight(surface));
        } else {
            SetViewport(static_cast<int32_t>(static_cast<float>(view->portX) * g_PortScaleX),
                        static_cast<int32_t>(static_cast<float>(view->portY) * g_PortScaleY),
                        static_cast<int32_t>(static_cast<float>(view->portWidth) * g_PortScaleX),
                        static_cast<int32_t>(static_cast<float>(view->portHeight) * g_PortScaleY));
        }
        CCamera* camera = nullptr;
        if (LayerSystemOn) {
            g_CameraManager.SetActiveCamera(view->cameraId);
            camera = g_CameraManager.GetActiveCamera();
            if (camera) {
                camera->RunBeginScript();
                camera->Apply();
            }
        } else {
            SetupView2D(view->viewX, view->viewY, view->viewWidth, view->viewHeight, view->angle);
        }
        DrawTheRoom(CurrentCull());
        if (onSurface) {
            g_ViewSurfaceTexture = nullptr;
            Surface_ResetTarget();
        }
        if (LayerSystemOn) {
            g_CameraManager.SetActiveCamera(view->cameraId);
            if (CCamera* c = g_CameraManager.GetActiveCamera()) c->RunEndScript();
            g_CameraManager.SetActiveCamera(-1);
        }
    }
    FlushBatch();
}

// Restores the GUI flag and view_current when a pass leaves by a script error.
struct FrameGuard {
    ~FrameGuard()
    {
        g_DrawingGUI = false;
        g_ViewCurrent = 0;
        g_ViewSurfaceTexture = nullptr;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Passes

void PerformDrawEventPass(const IntRect& rect, int32_t type, int32_t subtype)
{
    DrawEventPass(type, subtype, true, false).Run(rect);
}

bool PerformPreDrawEventPass(const IntRect& rect, int32_t type, int32_t subtype, bool clearFirst)
{
    return DrawEventPass(type, subtype, false, clearFirst).Run(rect);
}

// ---------------------------------------------------------------------------
// Legacy depth-merged drawing

// Instances (from the deep end of the active list), legacy tiles (sorted, deepest first) and
// particle systems merged by descending depth; at equal depth instances, then particle
// systems, then tiles. Every item's draw depth is its depth capped at 11000.
void DrawDepthSorted(const IntRect& rect)
{
    CRoom* room = CurrentRoom;
    if (!room) return;
    const RoomLegacyDrawHooks& h = g_RoomLegacyDrawHooks;
    CInstance* instance = room->m_active.last;
    int32_t tile = 0;
    const bool particles = h.particleMaxDepth && h.particleDrawAtDepth && h.particleDepthBelow;
    float particleDepth = particles ? h.particleMaxDepth() : -1e9f;
    auto nextInstance = [&] {
        while (instance && !LiveAndVisible(instance)) instance = instance->m_roomPrevious;
    };
    auto nextTile = [&] {
        while (tile < room->m_tileCount && !room->m_tiles[tile].visible) ++tile;
    };
    for (;;) {
        nextInstance();
        nextTile();
        const bool haveInstance = instance != nullptr;
        const bool haveTile = tile < room->m_tileCount;
        const bool haveParticles = particles && particleDepth > -1e8f;
        if (!haveInstance && !haveTile && !haveParticles) break;
        const float di = haveInstance ? instance->m_depth : -1e30f;
        const float dt = haveTile ? room->m_tiles[tile].depth : -1e30f;
        const float dp = haveParticles ? particleDepth : -1e30f;
        if (haveInstance && di >= dt && di >= dp) {
            CInstance* i = instance;
            instance = instance->m_roomPrevious;
            SetDrawDepth(std::min(di, ROOM_DRAW_DEPTH_ITEM_LIMIT));
            DrawInstanceDefault(i);
        } else if (haveParticles && dp >= dt) {
            SetDrawDepth(std::min(dp, ROOM_DRAW_DEPTH_ITEM_LIMIT));
            h.particleDrawAtDepth(dp);
            particleDepth = h.particleDepthBelow(dp);
        } else {
            const RoomTile& t = room->m_tiles[tile++];
            SetDrawDepth(std::min(dt, ROOM_DRAW_DEPTH_ITEM_LIMIT));
            const CBackground* background = Background_Get(t.background);
            if (!background || !MeetsCull(rect, t.x, t.y, static_cast<float>(t.width) * t.xscale,
                                          static_cast<float>(t.height) * t.yscale))
                continue;
            background->DrawPart(t.blend, static_cast<float>(t.sourceLeft), static_cast<float>(t.sourceTop),
                                 static_cast<float>(t.width), static_cast<float>(t.height), t.x, t.y, t.xscale,
                                 t.yscale, t.alpha);
        }
    }
    FlushBatch();
}

// ---------------------------------------------------------------------------
// One view of the room

void DrawTheRoom(const IntRect& rect)
{
    CRoom* room = CurrentRoom;
    if (!room) return;
    SetCull(rect);
    ClearForRoom(room);
    PerformDrawEventPass(rect, EVENT_DRAW, EVENT_DRAW_BEGIN);
    if (room->m_layers.count > 0) {
        DrawLayers(rect);
    } else {
        SetDrawDepth(ROOM_DRAW_DEPTH_BACKGROUNDS);
        DrawRoomBackgrounds(room, rect, false);
        DrawDepthSorted(rect);
        SetDrawDepth(ROOM_DRAW_DEPTH_FOREGROUNDS);
        DrawRoomBackgrounds(room, rect, true);
        SetDrawDepth(ROOM_DRAW_DEPTH_AFTER);
    }
    PerformDrawEventPass(rect, EVENT_DRAW, EVENT_DRAW_END);
}

// ---------------------------------------------------------------------------
// The application surface onto the window

void LetterboxRect(float sw, float sh, float width, float height, bool keepAspect, float* offsetX, float* offsetY,
                   float* drawnWidth, float* drawnHeight)
{
    float w = width, h = height, ox = 0, oy = 0;
    if (keepAspect && sw > 0 && sh > 0) {
        const float aspect = sw / sh;
        if (h > w / aspect) {
            const float drawn = (sh / sw) * w;
            oy = (h - drawn) * 0.5f;
            h = drawn;
        } else if (w / aspect > h) {
            const float drawn = aspect * h;
            ox = (w - drawn) * 0.5f;
            w = drawn;
        }
    }
    *offsetX = ox;
    *offsetY = oy;
    *drawnWidth = w;
    *drawnHeight = h;
}

void DrawApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                            bool resetStates)
{
    FlushBatch();
    if (!Texture_GetGL(Surface_GetTexture(surface))) return;
    const float sw = static_cast<float>(Surface_GetWidth(surface));
    const float sh = static_cast<float>(Surface_GetHeight(surface));
    if (resetStates) {
        ApplyRenderState(RS_CullMode, 0);
        ApplyRenderState(RS_ZTestEnable, 0);
        ApplyRenderState(RS_Lighting, 0);
        ApplyRenderState(RS_FogEnable, 0);
        ApplyRenderState(RS_AlphaBlendEnable, 0);
        ApplyRenderState(RS_AlphaTestEnable, 0);
        ApplyRenderState(RS_StencilEnable, 0);
    }
    float ox, oy, w, h;
    LetterboxRect(sw, sh, width, height, keepAspect, &ox, &oy, &w, &h);
    Surface_DrawStretched(surface, 0xFFFFFF, x + ox, y + oy, w, h, 1.0f);
    FlushBatch();
    if (resetStates) RenderState_ForceAll();
}

// ---------------------------------------------------------------------------
// The frame

void DrawRoom()
{
    CRoom* room = CurrentRoom;
    if (!room || !g_GLDeviceInitialised) return;
    FrameGuard guard;
    KeepApplicationSurface();
    ApplicationSurfaceState& app = g_ApplicationSurface;
    const int32_t ww = g_WindowWidth, wh = g_WindowHeight;
    const IntRect window {0, 0, ww, wh};

    SetViewport(0, 0, ww, wh);
    if (LayerSystemOn) SetupDefaultCameraView(0, 0, static_cast<float>(ww), static_cast<float>(wh), 0);
    else SetupView2D(0, 0, static_cast<float>(ww), static_cast<float>(wh), 0);
    g_PortScaleX = g_PortScaleY = 1;
    const bool clearFirst = room->m_clearViewBackground && app.inUse;
    const bool preCleared = PerformPreDrawEventPass(window, EVENT_DRAW, EVENT_DRAW_PRE, clearFirst);

    if (app.inUse) Surface_SetTarget(0, app.id);
    UpdateViews();
    if (room->m_layers.count == 0) room->SortTilesByDepth();
    g_ViewSurfaceTexture = nullptr;
    if (room->m_viewsEnabled) {
        DrawViews(room);
    } else {
        g_ViewCurrent = 0;
        FlushBatch();
        SetViewport(0, 0, app.width, app.height);
        const float rw = static_cast<float>(room->m_width), rh = static_cast<float>(room->m_height);
        if (LayerSystemOn) SetupDefaultCameraView(0, 0, rw, rh, 0);
        else SetupView2D(0, 0, rw, rh, 0);
        DrawTheRoom(CurrentCull());
    }
    g_ViewCurrent = 0;
    if (app.inUse) {
        const int64_t start = GetTimeMicroseconds();
        Surface_ResetTarget();
        g_RoomRenderTime += GetTimeMicroseconds() - start;
    }

    SetViewport(0, 0, ww, wh);
    SetupView2D(0, 0, static_cast<float>(ww), static_cast<float>(wh), 0);
    const float portX = g_PortScaleX, portY = g_PortScaleY;
    g_PortScaleX = g_PortScaleY = 1;
    if (clearFirst && !preCleared) DrawClear(GetWindowColour());
    PerformDrawEventPass(window, EVENT_DRAW, EVENT_DRAW_POST);
    if (!Surface_CheckStackBalanced()) return;
    g_PortScaleX = portX;
    g_PortScaleY = portY;
    if (LayerSystemOn) SetDrawDepth(0);

    if (app.autoDraw && app.inUse)
        DrawApplicationSurface(app.id, 0, 0, static_cast<float>(ww), static_cast<float>(wh), g_KeepAspectRatio, true);
    if (!LayerSystemOn) SetDrawDepth(0);

    g_DrawingGUI = true;
    SetupGuiView();
    PerformDrawEventPass(CurrentCull(), EVENT_DRAW, EVENT_DRAW_GUI_BEGIN);
    PerformDrawEventPass(CurrentCull(), EVENT_DRAW, EVENT_DRAW_GUI);
    PerformDrawEventPass(CurrentCull(), EVENT_DRAW, EVENT_DRAW_GUI_END);
    g_DrawingGUI = false;

    if (const CSprite* cursor = Sprite_Get(g_CursorSprite)) {
        Matrix4 view;
        Matrix_Identity(&view);
        view.m[12] = static_cast<float>(ww) * -0.5f;
        view.m[13] = static_cast<float>(wh) * -0.5f;
        view.m[14] = 16000;
        SetMatrix(MATRIX_VIEW, &view);
        const bool savedNoCull = g_NoCull;
        g_NoCull = true;
        cursor->DrawExt(static_cast<float>(g_FrameTiming.stepCounter), static_cast<float>(g_MousePosX[0]),
                        static_cast<float>(g_MousePosY[0]), 1, 1, 0, 0xFFFFFF, 1);
        g_NoCull = savedNoCull;
        FlushBatch();
    }
}
