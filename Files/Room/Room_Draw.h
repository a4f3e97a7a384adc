// Room drawing: one frame of the current room through its views into the application surface,
// the surface copied to the window, the draw-event passes, the GUI passes and the cursor.
#ifndef RUNNER_ROOM_ROOM_DRAW_H
#define RUNNER_ROOM_ROOM_DRAW_H

#include <cstdint>

class GLTexture;
struct IntRect;

// Draw-event subtypes of EVENT_DRAW.
constexpr int32_t EVENT_DRAW_NORMAL = 0;
constexpr int32_t EVENT_DRAW_GUI = 64;
constexpr int32_t EVENT_DRAW_BEGIN = 72;
constexpr int32_t EVENT_DRAW_END = 73;
constexpr int32_t EVENT_DRAW_GUI_BEGIN = 74;
constexpr int32_t EVENT_DRAW_GUI_END = 75;
constexpr int32_t EVENT_DRAW_PRE = 76;
constexpr int32_t EVENT_DRAW_POST = 77;

// Fixed draw depths of a room without layers.
constexpr float ROOM_DRAW_DEPTH_BACKGROUNDS = 12000;
constexpr float ROOM_DRAW_DEPTH_ITEM_LIMIT = 11000;
constexpr float ROOM_DRAW_DEPTH_FOREGROUNDS = -12000;
constexpr float ROOM_DRAW_DEPTH_AFTER = -13000;

// The size the application surface gets when it is switched on again (application_surface_enable
// copies the current size here when called while the surface is requested).
struct ApplicationSurfaceSavedSize {
    int32_t width = -1;
    int32_t height = -1;
};
extern ApplicationSurfaceSavedSize g_ApplicationSurfaceSaved;
// On only while DrawRoom creates the application surface.
extern bool g_CreatingApplicationSurface;
// cursor_sprite: drawn at the mouse after the GUI passes; -1 none.
extern int32_t g_CursorSprite;
// The GL texture of the surface the current view draws into (null outside such a view).
extern GLTexture* g_ViewSurfaceTexture;
// Microseconds spent clearing and resetting the application-surface target (debug overlay).
extern int64_t g_RoomRenderTime;

// What drawing a room without layers asks of the legacy background, tile and particle code;
// null entries skip that drawing.
struct RoomLegacyDrawHooks {
    // Deepest depth of the automatically drawn particle systems (below -1e9: none).
    float (*particleMaxDepth)();
    void (*particleDrawAtDepth)(float depth);
    float (*particleDepthBelow)(float depth);
};
extern RoomLegacyDrawHooks g_RoomLegacyDrawHooks;

// Draws the current room into the frame (the frame step calls it while drawing is enabled).
void DrawRoom();
// The room once for one view: clear, draw begin, layers or the depth-merged legacy contents, draw end.
void DrawTheRoom(const IntRect& rect);
// The event over the room's instances in layer order with the layers' shaders and scripts.
void PerformDrawEventPass(const IntRect& rect, int32_t type, int32_t subtype);
// As PerformDrawEventPass without draw depths; with clearFirst the window is cleared with the
// window colour just before the first instance event. Answers whether that clear happened.
bool PerformPreDrawEventPass(const IntRect& rect, int32_t type, int32_t subtype, bool clearFirst);
// Copies the surface into (x, y, width, height) of the current target, letter-boxed with keepAspect.
void DrawApplicationSurface(int32_t surface, float x, float y, float width, float height, bool keepAspect,
                            bool resetStates);
// The letter-boxed rectangle of a sw x sh image in width x height: offsets and drawn size.
void LetterboxRect(float sw, float sh, float width, float height, bool keepAspect, float* offsetX, float* offsetY,
                   float* drawnWidth, float* drawnHeight);
// The depth-merged drawing of a room without layers: instances, legacy tiles and particle systems.
void DrawDepthSorted(const IntRect& rect);

#endif
