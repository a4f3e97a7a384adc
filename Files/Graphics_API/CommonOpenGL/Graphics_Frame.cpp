// Matrices, the 2D view, viewport, culling rectangle, draw depth and screen size; the renderer's
// start-up and shutdown and the frame bracket.
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"

#include "Files/Code/Code_Common.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsDeviceM.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Graphics_API/RenderState.h"
#include "Files/Run/Run_Header.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#include <cmath>

Matrix4 g_Matrices[5] = {
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
uint32_t g_MatrixChangeCounter = 0;
IntRect g_Viewport;
ViewRect g_Current2DView;
IntRect g_ViewBounds;
IntRect g_CullRect;
bool g_CullRectDirty = true;
bool g_NoCull = false;
float g_DrawDepth = 0;
int32_t g_ScreenWidth2D = 0, g_ScreenHeight2D = 0;
int32_t g_WhitePixelTexture = -1;

namespace {

// Uploads the five slots to the current user shader; the built-in programs take them when the
// batch selects a program and the counter has moved.
void UploadToUserShader()
{
    if (CShader* shader = Shader_Current()) Shader_SetUniformMatrix(shader->m_uniformMatrices, 5, g_Matrices[0].m);
}

} // namespace

void GetMatrix(int32_t n, Matrix4* out) { *out = g_Matrices[n]; }

void SetMatrix(int32_t n, const Matrix4* m)
{
    if (!g_GLDeviceInitialised) return;
    FlushBatch();
    g_Matrices[n] = *m;
    if (n == MATRIX_PROJECTION) {
        Matrix_Multiply(&g_Matrices[MATRIX_WORLD_VIEW_PROJECTION], &g_Matrices[MATRIX_WORLD_VIEW], &g_Matrices[MATRIX_PROJECTION]);
        // The front face depends on the render target's orientation.
        ApplyRenderState(RS_CullMode, g_GLRender.cullMode);
    } else {
        Matrix_Multiply(&g_Matrices[MATRIX_WORLD_VIEW], &g_Matrices[MATRIX_WORLD], &g_Matrices[MATRIX_VIEW]);
        Matrix_Multiply(&g_Matrices[MATRIX_WORLD_VIEW_PROJECTION], &g_Matrices[MATRIX_WORLD_VIEW], &g_Matrices[MATRIX_PROJECTION]);
    }
    UploadToUserShader();
    ++g_MatrixChangeCounter;
}

// Adjugate over determinant; an exactly singular matrix is left as it was.
bool Matrix_Invert(Matrix4* matrix)
{
    const float* m = matrix->m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0) return false;
    const float scale = 1.0f / det;
    for (int i = 0; i < 16; ++i) matrix->m[i] = inv[i] * scale;
    return true;
}

void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!g_GLDeviceInitialised) return;
    FlushBatch();
    g_Viewport = {x, y, width, height};
    SetGLViewport(x, y, width, height);
}

void SetViewBounds(float x, float y, float w, float h, float angle)
{
    IntRect& b = g_ViewBounds;
    if (std::fabs(angle) < 0.001f) {
        b.left = static_cast<int32_t>(x - 0.999f);
        b.top = static_cast<int32_t>(y - 0.999f);
        b.right = static_cast<int32_t>((x + w) + 0.999f);
        b.bottom = static_cast<int32_t>((y + h) + 0.999f);
        return;
    }
    const float r = angle * 0.017453292f;
    const float s = std::fabs(std::sin(r)), c = std::fabs(std::cos(r));
    const float W = c * w + s * h, H = s * w + c * h;
    b.left = static_cast<int32_t>((w - W) * 0.5f + x);
    b.right = static_cast<int32_t>((W + w) * 0.5f + x);
    b.top = static_cast<int32_t>((h - H) * 0.5f + y);
    b.bottom = static_cast<int32_t>((H + h) * 0.5f + y);
}

void SetupView2D(float x, float y, float w, float h, float angle)
{
    g_Current2DView = {x, y, w, h, angle};
    SetViewBounds(x, y, w, h, angle);
    const float cx = w * 0.5f + x, cy = h * 0.5f + y;
    const float b = angle * -0.017453292f;
    const float eye[3] = {cx, cy, -16000}, target[3] = {cx, cy, 0}, up[3] = {std::sin(b), std::cos(b), 0};
    Matrix4 view, projection;
    Matrix_LookAt(&view, eye, target, up);
    Matrix_SetOrthographic(&projection, w, -(static_cast<float>(RenderTargetOrientation) * h), 1, 32000);
    SetMatrix(MATRIX_VIEW, &view);
    SetMatrix(MATRIX_PROJECTION, &projection);
}

void MarkCullRectDirty() { g_CullRectDirty = true; }

void UpdateCullRect()
{
    if (!g_CullRectDirty) return;
    Matrix4 m = g_Matrices[MATRIX_WORLD];
    if (!Matrix_Invert(&m)) m = g_Matrices[MATRIX_WORLD];
    const float xs[2] = {static_cast<float>(g_ViewBounds.left), static_cast<float>(g_ViewBounds.right)};
    const float ys[2] = {static_cast<float>(g_ViewBounds.top), static_cast<float>(g_ViewBounds.bottom)};
    bool first = true;
    for (float y : ys)
        for (float x : xs) {
            const int32_t px = static_cast<int32_t>(m.m[0] * x + m.m[4] * y + m.m[12]);
            const int32_t py = static_cast<int32_t>(m.m[1] * x + m.m[5] * y + m.m[13]);
            if (first || px < g_CullRect.left) g_CullRect.left = px;
            if (first || py < g_CullRect.top) g_CullRect.top = py;
            if (first || px > g_CullRect.right) g_CullRect.right = px;
            if (first || py > g_CullRect.bottom) g_CullRect.bottom = py;
            first = false;
        }
    g_CullRectDirty = false;
}

void SetDrawDepth(float z)
{
    if (!LayerSystemOn) {
        g_DrawDepth = 0;
        return;
    }
    if (z < -16000) z = -16000;
    if (z > 16000) z = 16000;
    g_DrawDepth = z;
}

void SetScreenSize(int32_t width, int32_t height)
{
    if (GetDisplayWidth() > 0 && GetDisplayWidth() < width) width = GetDisplayWidth();
    if (GetDisplayHeight() > 0 && GetDisplayHeight() < height) height = GetDisplayHeight();
    if (width == g_ScreenWidth2D && height == g_ScreenHeight2D) return;
    g_ScreenWidth2D = width;
    g_ScreenHeight2D = height;
    if (g_GLDeviceInitialised) {
        FlushBatch();
        g_Viewport = {0, 0, width, height};
        SetGLViewport(0, 0, width, height);
    }
    SetupView2D(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

void GetScreenSize(int32_t* width, int32_t* height)
{
    *width = g_ScreenWidth2D;
    *height = g_ScreenHeight2D;
}

bool InitGraphics(void* window, int32_t width, int32_t height, uint32_t options)
{
    if (GetDisplayWidth() > 0 && GetDisplayWidth() < width) width = GetDisplayWidth();
    if (GetDisplayHeight() > 0 && GetDisplayHeight() < height) height = GetDisplayHeight();
    g_ScreenWidth2D = width;
    g_ScreenHeight2D = height;
    const int32_t depth = Display_GetColourDepth();
    if (depth != 16 && depth != 32) {
        ShowMessage("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your "
                    "display properties and run again.");
        return false;
    }
    const bool result = InitGraphicsDevice(window, width, height, options);
    Matrix4 identity;
    Matrix_Identity(&identity);
    SetMatrix(MATRIX_WORLD, &identity);
    Texture_FreeSlots();
    RenderState_Init();
    RestoreDeviceRenderState();
    ClearBuffers(0, 0, 7, 1.0f);
    const int32_t w = g_WindowWidth, h = g_WindowHeight;
    if (g_GLDeviceInitialised) {
        FlushBatch();
        g_Viewport = {0, 0, w, h};
        SetGLViewport(0, 0, w, h);
    }
    SetupView2D(0, 0, static_cast<float>(w), static_cast<float>(h), 0);
    if (g_WhitePixelTexture < 0) {
        const uint32_t white = 0xFFFFFFFFu;
        const int32_t slot = Texture_CreateFromRGBA(1, 1, &white, 4);
        if (Texture_Exists(slot)) g_WhitePixelTexture = slot;
    }
    return result;
}

void ShutdownGraphics()
{
    if (g_WhitePixelTexture >= 0) {
        Texture_Free(g_WhitePixelTexture);
        g_WhitePixelTexture = -1;
    }
    Surface_FreeAll();
}

bool Start_Frame()
{
    if (!g_GLDeviceInitialised) return false;
    GLBeginFrame();
    return true;
}

bool End_Frame(bool present)
{
    if (!g_GLDeviceInitialised) return false;
    GLEndFrame();
    if (present) PresentFrame();
    return true;
}

uint32_t GetScreenPixel(int32_t x, int32_t y)
{
    uint32_t* pixels = ReadScreenPixels(g_ScreenWidth2D, g_ScreenHeight2D, x, y, 1, 1);
    const uint32_t pixel = pixels ? pixels[0] : 0;
    MEM_FREE(pixels);
    return pixel;
}
