// Surfaces: off-screen render-target images by id, the surface target stack, drawing surfaces
// as textures, reading them back, and the application-surface state.
#ifndef RUNNER_GRAPHICS_GRAPHICS_SURFACE_H
#define RUNNER_GRAPHICS_GRAPHICS_SURFACE_H

#include "Files/Code/Code_Matrix.h"

#include <cstdint>

class TBitmap;

// One surface: its texture slot (-1 once released) and the size asked for.
struct Surface {
    int32_t id;
    int32_t texture;
    int32_t width;
    int32_t height;
};

// What a stage-0 target change saves and the matching reset restores.
struct SurfaceStackEntry {
    int32_t viewportX, viewportY, viewportWidth, viewportHeight;
    float viewX, viewY, viewWidth, viewHeight, viewAngle;
    Matrix4 viewMatrix;         // the active camera's, in camera mode
    Matrix4 projectionMatrix;
    uint8_t noCull;
    int32_t savedTargets[4];
};

// At most this many stage-0 targets are pushed.
constexpr int32_t kSurfaceStackLimit = 17;
constexpr int32_t kSurfaceTargetStages = 4;
// The application-surface id meaning "none".
constexpr int32_t kApplicationSurfaceNone = static_cast<int32_t>(0xFEEEDEADu);

// The application surface: an ordinary surface whose id and size the room drawing also keeps.
// The surface table writes only the id (to none when all surfaces go) and the size.
struct ApplicationSurfaceState {
    int32_t id = kApplicationSurfaceNone;
    int32_t width = -1;
    int32_t height = -1;
    bool enabled = true;          // application_surface_enable
    bool inUse = false;           // the enabled flag latched for this frame
    bool autoDraw = true;         // copied to the window automatically
    bool resizePending = false;
    int32_t resizeWidth = 0;
    int32_t resizeHeight = 0;
};
extern ApplicationSurfaceState g_ApplicationSurface;
// On while the room drawing runs the draw-GUI events: a reset that empties the stack then
// restores the GUI view.
extern bool g_DrawingGUI;

// A new surface (id < 0) or a new texture for an existing one (id >= 0); the id or -1.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id);
bool Surface_Exists(int32_t id);
Surface* Surface_Get(int32_t id);
// Width and height: the application-surface state's for its id, -1 when absent.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
int32_t Surface_GetTexture(int32_t id);
// The application surface only when force is set.
void Surface_Free(int32_t id, bool force);
// Every surface (display reset, renderer shutdown); the application surface id becomes none.
void Surface_FreeAll();
// Empties the table without freeing textures: for the texture table's own release, which
// frees every texture itself.
void Surface_ForgetAll();
// Whether the id is a current target or saved in any stack entry.
bool Surface_IsOnStack(int32_t id);
// Frees the texture but keeps the entry (texture -1, size 0).
bool Surface_ReleaseTexture(int32_t id);
bool Surface_Resize(int32_t id, int32_t width, int32_t height);

// Stage 0 pushes the stack and points the view at the surface; stages 1..3 attach extra
// colour targets to the current surface target.
bool Surface_SetTarget(int32_t stage, int32_t id);
bool Surface_ResetTarget();
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int32_t stage);
// Number of pushed stage-0 targets.
int32_t Surface_GetStackDepth();
// The end-of-drawing check: false after reporting the unbalanced-stack error when entries
// are still pushed.
bool Surface_CheckStackBalanced();

// Drawing surfaces as textures; angles in degrees. False (nothing drawn) for a missing surface.
bool Surface_Draw(int32_t id, float x, float y);
bool Surface_DrawExt(int32_t id, int32_t colour, float x, float y, float xscale, float yscale, float angle, float alpha);
bool Surface_DrawStretched(int32_t id, int32_t colour, float x, float y, float width, float height, float alpha);
bool Surface_DrawPart(int32_t id, int32_t colour, float left, float top, float width, float height, float x, float y,
                      float xscale, float yscale, float alpha);
bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                         float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float alpha);
bool Surface_DrawTiled(int32_t id, bool tileX, bool tileY, int32_t colour, float x, float y, float xscale, float yscale,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha);

// A rectangle of the surface as a new 32-bit bitmap (the caller deletes it); null when the
// device is not ready or the surface has no texture. Parts outside the texture read as zero.
TBitmap* Surface_ReadToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

#endif
