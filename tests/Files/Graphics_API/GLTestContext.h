// A 64 x 64 GLX pbuffer made current for the GL tests, and the renderer state they start from.
#ifndef RUNNER_TESTS_GRAPHICS_API_GLTESTCONTEXT_H
#define RUNNER_TESTS_GRAPHICS_API_GLTESTCONTEXT_H

#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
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

#include <gtest/gtest.h>

#include <cstring>

namespace gltest {

constexpr int kSize = 64;

// Creates the context once per process; false when there is no display or no pbuffer config.
bool MakeContext();

// Everything a draw needs: the device flag, the window size rows count from, the default
// texture, the built-in programs, default render states sent to GL and identity matrices.
class GLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void SetUp() override
    {
        if (!MakeContext()) GTEST_SKIP() << "no GL display";
        g_GLDeviceInitialised = true;
        g_WindowWidth = g_WindowHeight = kSize;
        RenderTargetOrientation = 1;
        if (!g_DefaultTexture) InitDefaultTexture();
        CompileBuiltinShaders();
        ResetBatch();
        g_BaseTextureStage = 0;
        RenderState_Init();
        RenderState_ForceAll();
        for (Matrix4& m : g_Matrices) Matrix_Identity(&m);
        ++g_MatrixChangeCounter;
        SetGLViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 1);
        glDisable(GL_SCISSOR_TEST);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
    }

    void TearDown() override
    {
        if (MakeContext()) FlushBatch();
    }

    // The pixel at (x, y) counted from the top left, as bytes R, G, B, A in one word.
    static uint32_t Pixel(int x, int y)
    {
        FlushBatch();
        uint32_t p = 0;
        glReadPixels(x, kSize - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
        return p;
    }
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
