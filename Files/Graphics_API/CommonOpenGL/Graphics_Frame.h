// Matrices, the 2D view, viewport, culling rectangle, draw depth, screen size, the renderer's
// start-up and shutdown and the frame bracket around every rendered frame.
#ifndef RUNNER_GRAPHICS_API_COMMONOPENGL_GRAPHICS_FRAME_H
#define RUNNER_GRAPHICS_API_COMMONOPENGL_GRAPHICS_FRAME_H

#include "Files/Code/Code_Matrix.h"

#include <cstdint>

// Matrix slots: view, projection, world, world-view, world-view-projection.
constexpr int32_t MATRIX_VIEW = 0;
constexpr int32_t MATRIX_PROJECTION = 1;
constexpr int32_t MATRIX_WORLD = 2;
constexpr int32_t MATRIX_WORLD_VIEW = 3;
constexpr int32_t MATRIX_WORLD_VIEW_PROJECTION = 4;

// The five slots and the counter of matrix changes (the program selection compares it).
extern Matrix4 g_Matrices[5];
extern uint32_t g_MatrixChangeCounter;

struct ViewRect {
    float x = -1, y = -1, width = -1, height = -1, angle = -1;
};
struct IntRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

extern IntRect g_Viewport;             // left, top = x, y; right, bottom = width, height
extern ViewRect g_Current2DView;
extern IntRect g_ViewBounds;
extern IntRect g_CullRect;
extern bool g_CullRectDirty;
// While set, sprite drawing does not cull.
extern bool g_NoCull;
// The z of every 2D vertex.
extern float g_DrawDepth;
extern int32_t g_ScreenWidth2D, g_ScreenHeight2D;
// The 1 x 1 white texture untextured shapes draw with: its slot (-1 when none).
extern int32_t g_WhitePixelTexture;

void GetMatrix(int32_t n, Matrix4* out);
// n is 0, 1 or 2; flushes the batch, recomputes the products, counts the change.
void SetMatrix(int32_t n, const Matrix4* m);
bool Matrix_Invert(Matrix4* m);
void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void SetupView2D(float x, float y, float width, float height, float angle);
void SetViewBounds(float x, float y, float width, float height, float angle);
void MarkCullRectDirty();
void UpdateCullRect();
void SetDrawDepth(float z);
void SetScreenSize(int32_t width, int32_t height);
void GetScreenSize(int32_t* width, int32_t* height);

// The renderer's start-up (false: display depth refused) and shutdown.
bool InitGraphics(void* window, int32_t width, int32_t height, uint32_t options);
void ShutdownGraphics();

// Opens a frame; false without a graphics device.
bool Start_Frame();
// Closes a frame; present says whether it is to be shown. False without a device.
bool End_Frame(bool present);

// One pixel of the frame being drawn, bytes r, g, b, a from the low byte up.
uint32_t GetScreenPixel(int32_t x, int32_t y);

#endif
