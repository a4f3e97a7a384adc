// The one GL context of a test process (a 64 x 64 GLX pbuffer), the renderer state drawing tests
// start from, pixel read-back, and a fixture that draws in clip space.
#ifndef RUNNER_TESTS_COMMON_GLTESTCONTEXT_H
#define RUNNER_TESTS_COMMON_GLTESTCONTEXT_H

// gtest first: Xlib's macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Graphics_API/RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>

// Xlib's own name for a connection; the X headers stay out of the test files that need none.
typedef struct _XDisplay Display;

namespace gltest {

// Side of the pbuffer, and the window size the renderer is told by default.
constexpr int kSize = 64;

// Opaque pixels as ReadPixel answers them: bytes R, G, B, A from the low byte up.
namespace pixel {
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
} // namespace pixel

// The process's one X connection, opened on first use with the filter that lets Mesa's refused
// MIT-SHM PutImage on a pbuffer pass (every other X error still ends the run). Null without a
// display. Tests that watch a window of their own read its events through this connection.
Display* SharedDisplay();

// Makes the pbuffer context current, creating it on the first call; false when there is no
// display or no pbuffer config. A context some window made current in between is replaced.
bool MakeContext();

// Leaves no context current, so that the code under test can make its window's own current.
void ReleaseContext();

// The context made current and the device made usable: the device flag on, render states at
// their defaults, texture stages empty and a fresh default texture. False without a context.
bool AttachDevice();
// Frees the default texture and turns the device flag off again.
void DetachDevice();

// How ResetRenderer sets the matrices and the viewport.
enum class View {
    ClipSpace,   // every matrix slot the identity, the GL viewport alone set
    Window2D,    // world identity, the recorded viewport and the 2D view of the whole window
};

struct RendererReset {
    View view = View::Window2D;
    bool resetTargets = false;    // the render-target stack emptied down to the window first
    bool growBatch = false;       // room for a few thousand vertices first, as after a run's first frames
    bool nearestTexels = false;   // texture interpolation off: exact colours up to every edge
};

// The renderer state a draw test starts from: window and 2D screen kSize square, rows counted
// from the top, the built-in programs, an empty batch from stage 0, every render state sent to
// GL, matrices and viewport as `reset.view` says, draw depth 0. Call after AttachDevice.
void ResetRenderer(const RendererReset& reset = {});

// The whole target cleared to opaque black (colour, depth and stencil) with the scissor test
// off; `scissorAfter` turns the scissor test back on.
void ClearTarget(bool scissorAfter = false);

// The pixel at (x, y) of the kSize-square target counted from the top left, as bytes R, G, B, A
// from the low byte up; queued vertices are drawn first.
uint32_t ReadPixel(int x, int y);

// Queued vertices drawn, then the whole target cleared as ClearTarget does.
void FlushAndClear();

// The state sprite, background and tile draws start from: the renderer reset as `reset` says,
// the culling rectangle the whole target and culling on, corner ids off, draw alpha 1, the
// target cleared and the batch sent.
void StartDrawing(const RendererReset& reset);

// Each (x, y, colour) checked against ReadPixel; `where` names the case in a failure.
void ExpectPixels(const std::string& where, std::initializer_list<std::tuple<int, int, uint32_t>> pixels);

// A clip-space drawing test: the device attached, the renderer reset with identity matrices
// and the target cleared before each test; skipped without a display.
class GLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        m_device = AttachDevice();
        if (!m_device) GTEST_SKIP() << "no GL display";
        ResetRenderer({View::ClipSpace});
        ClearTarget(true);
    }

    void TearDown() override
    {
        if (!m_device) return;
        FlushBatch();
        DetachDevice();
    }

    bool m_device = false;

    static uint32_t Pixel(int x, int y) { return ReadPixel(x, y); }
    static int Red(uint32_t p) { return static_cast<int>(p & 0xFF); }
    static int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
    static int Blue(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }

    // A triangle in clip space through the batch, 16-byte coloured vertices.
    static void Triangle(float x0, float y0, float x1, float y1, float x2, float y2, uint32_t colour, int kind = PR_TriangleList)
    {
        auto* v = static_cast<BatchVertexColour*>(AllocVertices(kind, nullptr, 16, 3));
        v[0] = {x0, y0, 0, colour};
        v[1] = {x1, y1, 0, colour};
        v[2] = {x2, y2, 0, colour};
    }
    // A clip-space rectangle as two triangles of 24-byte textured vertices.
    static void Quad(GLTexture* texture, float x0, float y0, float x1, float y1, uint32_t colour)
    {
        auto* v = static_cast<BatchVertex2D*>(AllocVertices(PR_TriangleList, texture, 24, 6));
        v[0] = {0, 0, colour, x0, y1, 0};
        v[1] = {1, 0, colour, x1, y1, 0};
        v[2] = {0, 1, colour, x0, y0, 0};
        v[3] = {1, 0, colour, x1, y1, 0};
        v[4] = {1, 1, colour, x1, y0, 0};
        v[5] = {0, 1, colour, x0, y0, 0};
    }
};

} // namespace gltest

#endif
