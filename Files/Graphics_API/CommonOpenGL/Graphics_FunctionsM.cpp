// Render and sampler states sent to GL, the viewport and scissor, clears and the screen read-back.
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Graphics_API/RenderState.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

GLRenderValues g_GLRender;
GLSamplerValues g_GLSampler[8];
uint32_t g_SamplerGeneration = 0;
GLViewportRecord g_GLViewport;
bool g_GLDeviceInitialised = false;
bool g_DeviceInterpolateTexels = false;
bool g_DeviceLodBias = true;
bool g_DeviceLodClamp = true;
bool g_DeviceAnisotropic = false;
int32_t g_DeviceMaxAnisotropy = 1;
bool g_ClearByQuad = false;

namespace {

const GLenum kColourFactors[12] = {GL_ZERO,      GL_ZERO,          GL_ONE,          GL_SRC_COLOR,
                                   GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                   GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
const GLenum kAlphaFactors[12] = {GL_ZERO,      GL_ZERO,          GL_ONE,          GL_SRC_ALPHA,
                                  GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                  GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};

void SendBlendFunc()
{
    glBlendFuncSeparate(g_GLRender.blendSrc, g_GLRender.blendDest, g_GLRender.blendSrcAlpha, g_GLRender.blendDestAlpha);
}

void SendStencilOp()
{
    glStencilOp(StencilOpToGL(g_GLRender.stencilFail), StencilOpToGL(g_GLRender.stencilZFail),
                StencilOpToGL(g_GLRender.stencilPass));
}

void SendStencilFunc()
{
    glStencilFunc(CompareFuncToGL(g_GLRender.stencilFunc), g_GLRender.stencilRef,
                  static_cast<GLuint>(g_GLRender.stencilMask));
}

void Toggle(GLenum cap, bool on)
{
    if (on) glEnable(cap);
    else glDisable(cap);
}

// A float differs when it compares unequal; NaN always differs.
bool FloatChanged(float a, float b) { return !(a == b); }

} // namespace

uint32_t BlendFactorToGL(int32_t value, bool alpha)
{
    if (value < 1 || value > 11) return GL_ZERO;
    return alpha ? kAlphaFactors[value] : kColourFactors[value];
}

uint32_t CompareFuncToGL(int32_t value)
{
    if (value >= 1 && value <= 7) return GL_NEVER + static_cast<uint32_t>(value - 1);
    return GL_ALWAYS;
}

uint32_t StencilOpToGL(int32_t value)
{
    switch (value) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;
    case 5: return GL_DECR;
    case 6: return GL_INVERT;
    case 7: return GL_INCR;
    case 8: return GL_DECR;
    default: return GL_KEEP;
    }
}

uint32_t MipMinFilterToGL(int32_t mipFilter, int32_t minification)
{
    static const GLenum table[2][3] = {
        {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST},
        {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
    };
    const int32_t row = mipFilter == 0 ? 0 : 1;
    const int32_t col = minification < 0 || minification > 2 ? 1 : minification;
    return table[row][col];
}

// One render state to GL, or into the values the built-in programs read.
void ApplyRenderState(int32_t id, int32_t value)
{
    switch (id) {
    case RS_ZTestEnable: Toggle(GL_DEPTH_TEST, value != 0); break;
    case RS_ZWriteEnable: glDepthMask(value != 0 ? GL_TRUE : GL_FALSE); break;
    case RS_AlphaTestEnable: g_GLRender.alphaTest = value != 0; break;
    case RS_SrcBlend:
        g_GLRender.blendSrc = BlendFactorToGL(value, false);
        SendBlendFunc();
        break;
    case RS_DestBlend:
        g_GLRender.blendDest = BlendFactorToGL(value, false);
        SendBlendFunc();
        break;
    case RS_CullMode:
        g_GLRender.cullMode = value;
        if (value == 1) {
            glEnable(GL_CULL_FACE);
            glFrontFace(RenderTargetOrientation == 1 ? GL_CCW : GL_CW);
        } else if (value == 2) {
            glEnable(GL_CULL_FACE);
            glFrontFace(RenderTargetOrientation == 1 ? GL_CW : GL_CCW);
        } else {
            glDisable(GL_CULL_FACE);
        }
        break;
    case RS_ZFunc: glDepthFunc(CompareFuncToGL(value)); break;
    case RS_AlphaRef: g_GLRender.alphaRef = value; break;
    case RS_AlphaBlendEnable: Toggle(GL_BLEND, value != 0); break;
    case RS_FogEnable: g_GLRender.fog = value != 0; break;
    case RS_FogColour: {
        const float s = 0.003921569f;
        g_GLRender.fogColour[0] = static_cast<float>(value & 0xFF) * s;
        g_GLRender.fogColour[1] = static_cast<float>((value >> 8) & 0xFF) * s;
        g_GLRender.fogColour[2] = static_cast<float>((value >> 16) & 0xFF) * s;
        g_GLRender.fogColour[3] = 1.0f;
        break;
    }
    case RS_FogStart: g_GLRender.fogStart = FloatStateValue(value); break;
    case RS_FogEnd: g_GLRender.fogEnd = FloatStateValue(value); break;
    case RS_Lighting: g_GLRender.lighting = value != 0; break;
    case RS_ColourWriteEnable:
        glColorMask((value & 1) ? GL_TRUE : GL_FALSE, (value & 2) ? GL_TRUE : GL_FALSE, (value & 4) ? GL_TRUE : GL_FALSE,
                    (value & 8) ? GL_TRUE : GL_FALSE);
        break;
    case RS_StencilEnable: Toggle(GL_STENCIL_TEST, value != 0); break;
    case RS_StencilFail: g_GLRender.stencilFail = value, SendStencilOp(); break;
    case RS_StencilZFail: g_GLRender.stencilZFail = value, SendStencilOp(); break;
    case RS_StencilPass: g_GLRender.stencilPass = value, SendStencilOp(); break;
    case RS_StencilFunc: g_GLRender.stencilFunc = value, SendStencilFunc(); break;
    case RS_StencilRef: g_GLRender.stencilRef = value, SendStencilFunc(); break;
    case RS_StencilMask: g_GLRender.stencilMask = value, SendStencilFunc(); break;
    case RS_StencilWriteMask: glStencilMask(static_cast<GLuint>(value)); break;
    case RS_SrcBlendAlpha:
        g_GLRender.blendSrcAlpha = BlendFactorToGL(value, true);
        SendBlendFunc();
        break;
    case RS_DestBlendAlpha:
        g_GLRender.blendDestAlpha = BlendFactorToGL(value, true);
        SendBlendFunc();
        break;
    default: break;
    }
}

// Stores the stage's GL-side value, advances the generation and re-selects the stage so that
// the texture bound there takes the new values.
void ApplySamplerState(int32_t stage, int32_t state, int32_t value)
{
    if (static_cast<uint32_t>(stage) >= 8) return;
    GLSamplerValues& s = g_GLSampler[stage];
    switch (state) {
    case SS_MagFilter: s.mag = value; break;
    case SS_MinFilter: s.min = value; break;
    case SS_AddressU: s.addressU = value; break;
    case SS_AddressV: s.addressV = value; break;
    case SS_MipFilter: s.mipFilter = value; break;
    case SS_MinMip: s.minLod = FloatStateValue(value); break;
    case SS_MaxMip: s.maxLod = FloatStateValue(value); break;
    case SS_MipBias: s.lodBias = FloatStateValue(value); break;
    case SS_MaxAniso: s.maxAniso = value; break;
    default: break;
    }
    ++g_SamplerGeneration;
    SelectTextureStage(stage);
}

// Sets on the texture of the active unit only the parameters that differ from what it
// remembers (or all after its creation); skipped while its generation is current.
void ApplyTextureSampler(int32_t stage, TextureSamplerRecord& t, bool hasMips)
{
    if (static_cast<uint32_t>(stage) >= 8) return;
    if (!t.force && t.generation == g_SamplerGeneration) return;
    const GLSamplerValues& s = g_GLSampler[stage];
    const bool force = t.force;
    if (force || s.mag != t.mag) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s.mag == 1 ? GL_LINEAR : GL_NEAREST);
        t.mag = s.mag;
    }
    if (hasMips) {
        if (force || s.min != t.min || s.mipFilter != t.mipFilter) {
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(MipMinFilterToGL(s.mipFilter, s.min)));
            t.min = s.min;
            t.mipFilter = s.mipFilter;
        }
        if (g_DeviceLodBias && (force || FloatChanged(s.lodBias, t.lodBias))) {
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, s.lodBias);
            t.lodBias = s.lodBias;
        }
        if (g_DeviceAnisotropic) {
            if (s.mipFilter == 2) {
                if (force || s.maxAniso != t.maxAniso) {
                    const int32_t a = s.maxAniso < g_DeviceMaxAnisotropy ? s.maxAniso : g_DeviceMaxAnisotropy;
                    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<GLfloat>(a));
                    t.maxAniso = s.maxAniso;
                }
            } else if (force || t.maxAniso != 1) {
                glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
                t.maxAniso = 1;
            }
        }
        if (g_DeviceLodClamp) {
            if (force || FloatChanged(s.minLod, t.minLod)) {
                glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, s.minLod);
                t.minLod = s.minLod;
            }
            if (force || FloatChanged(s.maxLod, t.maxLod)) {
                glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, s.maxLod);
                t.maxLod = s.maxLod;
            }
        }
    } else if (force || s.min != t.min) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s.min == 1 ? GL_LINEAR : GL_NEAREST);
        t.min = s.min;
    }
    if (force || s.addressU != t.addressU) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s.addressU == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        t.addressU = s.addressU;
    }
    if (force || s.addressV != t.addressV) {
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s.addressV == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
        t.addressV = s.addressV;
    }
    t.force = false;
    t.generation = g_SamplerGeneration;
}

// Viewport and scissor together; rows count from the bottom of the window when drawing to it.
void SetGLViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    g_GLViewport = {x, y, width, height};
    if (RenderTargetOrientation == 1) y = g_WindowHeight - y - height;
    glEnable(GL_SCISSOR_TEST);
    glViewport(x, y, width, height);
    glScissor(x, y, width, height);
}

// Clear by drawing a quad over the whole target with identity matrices and no user shader.
static void ClearByDrawing(uint32_t colour, int32_t flags, float depth)
{
    Matrix4 saved[5];
    std::memcpy(saved, g_Matrices, sizeof saved);
    RenderState_Push();
    CShader* shader = Shader_Current();
    Shader_SetPending(nullptr);
    Shader_Apply();
    RenderState_Set(RS_ZTestEnable, 0);
    RenderState_Set(RS_AlphaBlendEnable, 0);
    RenderState_Set(RS_AlphaTestEnable, 0);
    RenderState_Set(RS_Lighting, 0);
    RenderState_Set(RS_CullMode, 0);
    RenderState_Set(RS_ColourWriteEnable, (flags & 1) ? 15 : 0);
    RenderState_Set(RS_ZWriteEnable, (flags & 2) ? 1 : 0);
    FlushBatch();
    for (Matrix4& m : g_Matrices) Matrix_Identity(&m);
    ++g_MatrixChangeCounter;
    auto* v = static_cast<BatchVertexColour*>(AllocVertices(PR_TriangleStrip, nullptr, 16, 4));
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], depth, colour};
    FlushBatch();
    RenderState_Pop();
    std::memcpy(g_Matrices, saved, sizeof saved);
    ++g_MatrixChangeCounter;
    Shader_SetPending(shader);
    Shader_Apply();
}

void ClearBuffers(uint32_t colour, int32_t stencil, int32_t flags, float depth)
{
    if (flags == 0 || !g_GLDeviceInitialised) return;
    FlushBatch();
    if (g_ClearByQuad) {
        ClearByDrawing(colour, flags, depth);
        return;
    }
    RenderState_Push();
    RenderState_Set(RS_ColourWriteEnable, 15);
    RenderState_Set(RS_AlphaBlendEnable, 0);
    RenderState_Set(RS_StencilWriteMask, -1);
    RenderState_Set(RS_ZWriteEnable, 1);
    RenderState_Set(RS_StencilEnable, 1);
    GLbitfield mask = 0;
    if (flags & 1) {
        glClearColor(static_cast<float>(colour & 0xFF) / 255.0f, static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                     static_cast<float>((colour >> 16) & 0xFF) / 255.0f, static_cast<float>((colour >> 24) & 0xFF) / 255.0f);
        mask = GL_COLOR_BUFFER_BIT;
    }
    if (flags & 2) {
        glClearDepth(1.0);
        glClearStencil(stencil);
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    RenderState_Flush();
    const GLViewportRecord& vp = g_GLViewport;
    const int32_t W = g_WindowWidth, H = g_WindowHeight;
    if (vp.x == 0 && vp.y == 0 && (vp.width == W || vp.height == W) && (vp.height == H || vp.width == H)) {
        glDisable(GL_SCISSOR_TEST);
        if (mask) glClear(mask);
        glEnable(GL_SCISSOR_TEST);
    } else if (mask) {
        glClear(mask);
    }
    RenderState_Pop();
}

// Reads a rectangle whose y counts from the top of the window; rows are turned top first.
uint32_t* ReadScreenPixels(int32_t, int32_t, int32_t x, int32_t y, int32_t width, int32_t height)
{
    FlushBatch();
    if (width <= 0 || height <= 0) return nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    auto* result = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(rowBytes * static_cast<size_t>(height)));
    auto* temp = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(rowBytes * static_cast<size_t>(height)));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, g_WindowHeight - (y + height), width, height, GL_RGBA, GL_UNSIGNED_BYTE, temp);
    for (int32_t i = 0; i < height; ++i)
        std::memcpy(result + rowBytes * static_cast<size_t>(i), temp + rowBytes * static_cast<size_t>(height - 1 - i), rowBytes);
    MEM_FREE(temp);
    return reinterpret_cast<uint32_t*>(result);
}

// ---------------------------------------------------------------------------
// Frame buffers, texture read-back, writes and copies

void GLBindFrameBuffer(int32_t frameBuffer, const char*)
{
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(frameBuffer > 0 ? frameBuffer : 0));
}

uint8_t* GLTexture::GetPixels(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0) return nullptr;
    if (frameBuffer < 0 && (g_TextureGlobalScale != 1 || glName < 0)) {
        bool decoded = false;
        const uint8_t* src = GetSourcePixels(&decoded);
        if (src) {
            auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(w) * h * 4));
            // Rows wholly or partly outside the source stay zero.
            for (int32_t row = 0; row < h; ++row) {
                const int32_t sy = y + row;
                if (sy < 0 || sy >= height) continue;
                for (int32_t col = 0; col < w; ++col) {
                    const int32_t sx = x + col;
                    if (sx < 0 || sx >= width) continue;
                    memcpy(block + (static_cast<size_t>(row) * w + col) * 4, src + (static_cast<size_t>(sy) * width + sx) * 4, 4);
                }
            }
            if (decoded) FreePNGDecoder();
            return block;
        }
    }
    if (glName < 0) return nullptr;
    FlushBatch();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glFlush();
    GLuint temporary = 0;
    glGenFramebuffers(1, &temporary);
    GLBindFrameBuffer(static_cast<int32_t>(temporary), "GLTexture::GetPixels");
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(glName), 0);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(w) * h * 4));
    glFlush();
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, block);
    glDeleteFramebuffers(1, &temporary);
    GLBindFrameBuffer(g_RenderTargetFrameBuffer, "GLTexture::GetPixels");
    return block;
}

uint8_t* GLTexture::ReadPixels(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0) return nullptr;
    FlushBatch();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glFlush();
    auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(w) * h * 4));
    GLBindFrameBuffer(frameBuffer, "GLTexture::ReadPixels");
    glFlush();
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, block);
    GLBindFrameBuffer(g_RenderTargetFrameBuffer, "GLTexture::ReadPixels");
    return block;
}

void WriteTexturePixels(const uint32_t* pixels, GLTexture* texture, int32_t x, int32_t y, int32_t w, int32_t h)
{
    FlushBatch();
    if (!texture || !pixels || texture->glName < 0) return;
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    int32_t cw = w + std::min(x, 0);
    if (x0 + cw > texture->width) cw = texture->width - x0;
    int32_t ch = h + std::min(y, 0);
    if (y0 + ch > texture->height) ch = texture->height - y0;
    if (cw <= 0 || ch <= 0) return;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture->glName));
    MarkActiveStageDirty();
    if (x >= 0 && y >= 0 && cw == w && ch == h) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        return;
    }
    const int32_t skip = y < 0 ? -y : 0;
    for (int32_t i = 0; i < ch; ++i)
        glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0 + i, cw, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels + static_cast<size_t>(skip) * w + (x0 - x) + static_cast<size_t>(i) * w);
}

// The copy draws a textured quad into this target with a view of the whole texture.
void GLTexture::CopyRectFrom(int32_t x, int32_t y, GLTexture* source, int32_t sx, int32_t sy, int32_t w, int32_t h)
{
    if (!source || source->width <= 0 || source->height <= 0) return;
    FlushBatch();
    const Matrix4 saved[3] = {g_Matrices[0], g_Matrices[1], g_Matrices[2]};
    const GLViewportRecord savedViewport = g_GLViewport;
    GLBindFrameBuffer(frameBuffer, "GLTexture::CopyRectFrom");
    const int32_t orientation = RenderTargetOrientation;
    RenderTargetOrientation = -1;
    const float cx = static_cast<float>(width) / 2, cy = static_cast<float>(height) / 2;
    const float eye[3] = {cx, cy, -16000}, target[3] = {cx, cy, 0}, up[3] = {0, 1, 0};
    Matrix4 view, projection;
    Matrix_LookAt(&view, eye, target, up);
    SetMatrix(MATRIX_VIEW, &view);
    MarkCullRectDirty();
    Matrix_SetOrthographic(&projection, static_cast<float>(width), static_cast<float>(height), 1, 32000);
    SetMatrix(MATRIX_PROJECTION, &projection);
    MarkCullRectDirty();
    g_NoCull = true;
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    RenderTargetOrientation = orientation;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y), fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float sw = static_cast<float>(source->width), sh = static_cast<float>(source->height);
    DrawQuadTextured(source, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, fx, fy, fx + fw, fy, fx + fw, fy + fh, fx,
                     fy + fh, sx / sw, sy / sh, (sx + fw) / sw, (sy + fh) / sh);
    FlushBatch();
    g_Matrices[0] = saved[0];
    g_Matrices[1] = saved[1];
    g_Matrices[2] = saved[2];
    SetMatrix(MATRIX_WORLD, &saved[2]);
    SetMatrix(MATRIX_VIEW, &saved[0]);
    SetMatrix(MATRIX_PROJECTION, &saved[1]);
    SetGLViewport(savedViewport.x, savedViewport.y, savedViewport.width, savedViewport.height);
    GLBindFrameBuffer(g_RenderTargetFrameBuffer, "GLTexture::CopyRectFrom");
}
