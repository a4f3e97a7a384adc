// Textured quads through the vertex batch beside the same vertices drawn by one raw glDrawArrays.
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Graphics_API/RenderState.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <vector>

namespace {

constexpr int kQuads = 2000;
constexpr int kSize = 256;

// A current GL context on a hidden pbuffer with the renderer's programs and a 4 x 4 texture;
// null texture pointer and false when there is no display.
struct BatchWorld {
    bool ready = false;
    GLTexture* texture = nullptr;

    BatchWorld()
    {
        MemoryManager::Init();
        Display* display = XOpenDisplay(nullptr);
        if (!display) return;
        const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                                  GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                                  GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, 0};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
        if (!configs || count == 0) return;
        const int size[] = {GLX_PBUFFER_WIDTH, kSize, GLX_PBUFFER_HEIGHT, kSize, 0};
        GLXPbuffer pbuffer = glXCreatePbuffer(display, configs[0], size);
        GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
        XFree(configs);
        if (!context || !glXMakeContextCurrent(display, pbuffer, pbuffer, context)) return;
        g_GLDeviceInitialised = true;
        g_WindowWidth = g_WindowHeight = kSize;
        InitDefaultTexture();
        CompileBuiltinShaders();
        RenderState_Init();
        RenderState_ForceAll();
        SetGLViewport(0, 0, kSize, kSize);
        uint32_t pixels[16];
        for (uint32_t& p : pixels) p = 0xFF8040C0;
        TextureInfo info {};
        texture = GLTexture::CreateFromPixels(pixels, 4, 4, &info);
        ready = GetBuiltinProgramSet(BPS_Textured).ids[0] >= 0;
    }
};

// Waits for the GPU by reading one pixel back (a finish would push the pbuffer through the X server).
inline void WaitForDraw()
{
    uint32_t pixel = 0;
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    benchmark::DoNotOptimize(pixel);
}

BatchWorld& World()
{
    static BatchWorld world;
    return world;
}

// Quad i as two triangles of 24-byte vertices: a small square on a grid over clip space.
inline void WriteQuad(BatchVertex2D* v, int i)
{
    const float x = -1.0f + static_cast<float>(i % 50) * 0.04f, y = -1.0f + static_cast<float>(i / 50 % 50) * 0.04f;
    const float w = 0.03f;
    const uint32_t c = 0xFFFFFFFF;
    v[0] = {0, 0, c, x, y + w, 0};
    v[1] = {1, 0, c, x + w, y + w, 0};
    v[2] = {0, 1, c, x, y, 0};
    v[3] = {1, 0, c, x + w, y + w, 0};
    v[4] = {1, 1, c, x + w, y, 0};
    v[5] = {0, 1, c, x, y, 0};
}

void BM_BatchTexturedQuads(benchmark::State& state)
{
    BatchWorld& w = World();
    if (!w.ready) {
        state.SkipWithError("no GL display");
        return;
    }
    const int64_t draws0 = g_DrawArrayCalls;
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i)
            WriteQuad(static_cast<BatchVertex2D*>(AllocVertices(PR_TriangleList, w.texture, 24, 6)), i);
        FlushBatch();
        WaitForDraw();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    state.counters["quads"] = kQuads;
    state.counters["draws_per_frame"] =
        static_cast<double>(g_DrawArrayCalls - draws0) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BatchTexturedQuads)->Unit(benchmark::kMicrosecond);

// The same vertices written into a plain array and drawn by one glDrawArrays with the same program.
void BM_RawDrawArraysQuads(benchmark::State& state)
{
    BatchWorld& w = World();
    if (!w.ready) {
        state.SkipWithError("no GL display");
        return;
    }
    std::vector<BatchVertex2D> vertices(static_cast<size_t>(kQuads) * 6);
    FlushBatch();
    SetTexture(0, w.texture);
    GLProgram* p = ShaderManager_GetProgram(GetBuiltinProgramSet(BPS_Textured).ids[0]);
    ShaderManager_UseProgram(p->m_program);
    glUniformMatrix4fv(p->m_uniformLocation[PU_Matrices], 5, GL_FALSE, g_Matrices[0].m);
    const auto pos = static_cast<GLuint>(p->m_attrPosition), col = static_cast<GLuint>(p->m_attrColour),
               tex = static_cast<GLuint>(p->m_attrTextureCoord);
    for (auto _ : state) {
        for (int i = 0; i < kQuads; ++i) WriteQuad(&vertices[static_cast<size_t>(i) * 6], i);
        glEnableVertexAttribArray(pos);
        glEnableVertexAttribArray(col);
        glEnableVertexAttribArray(tex);
        const auto* base = reinterpret_cast<const uint8_t*>(vertices.data());
        glVertexAttribPointer(pos, 3, GL_FLOAT, GL_FALSE, 24, base + 12);
        glVertexAttribPointer(col, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, base + 8);
        glVertexAttribPointer(tex, 2, GL_FLOAT, GL_FALSE, 24, base);
        glDrawArrays(GL_TRIANGLES, 0, kQuads * 6);
        glDisableVertexAttribArray(pos);
        glDisableVertexAttribArray(col);
        glDisableVertexAttribArray(tex);
        WaitForDraw();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
    state.counters["quads"] = kQuads;
}
BENCHMARK(BM_RawDrawArraysQuads)->Unit(benchmark::kMicrosecond);

} // namespace
