// The GL side of the render state: render and sampler states to GL, viewport, clears and screen read-back.
#ifndef RUNNER_GRAPHICS_API_COMMONOPENGL_GRAPHICS_FUNCTIONSM_H
#define RUNNER_GRAPHICS_API_COMMONOPENGL_GRAPHICS_FUNCTIONSM_H

#include "Files/Graphics_API/CommonOpenGL/RenderTargetM.h"

#include <cstdint>

// GL-side render values: the blend factors and stencil settings last sent, and the values the
// built-in programs read instead of fixed-function state.
struct GLRenderValues {
    uint32_t blendSrc = 0, blendDest = 0, blendSrcAlpha = 0, blendDestAlpha = 0;
    int32_t stencilFail = 0, stencilZFail = 0, stencilPass = 0;
    int32_t stencilFunc = 0, stencilRef = 0, stencilMask = 0;
    int32_t cullMode = 0;
    bool alphaTest = false;
    int32_t alphaRef = 0;
    bool fog = false;
    float fogColour[4] = {0, 0, 0, 0};
    float fogStart = 0, fogEnd = 0;
    bool lighting = false;
};
extern GLRenderValues g_GLRender;

// GL-side sampler values of one texture stage.
struct GLSamplerValues {
    int32_t mag = 0, min = 0, addressU = 0, addressV = 0, mipFilter = 0, maxAniso = 0;
    float minLod = 0, maxLod = 0, lodBias = 0;
};
extern GLSamplerValues g_GLSampler[8];
// Incremented by every sampler state sent to GL.
extern uint32_t g_SamplerGeneration;

// The sampler parameters last set on one GL texture; each texture record keeps one.
struct TextureSamplerRecord {
    int32_t mag = 0, min = 0, mipFilter = 0, addressU = 0, addressV = 0, maxAniso = 0;
    float lodBias = 0, minLod = 0, maxLod = 0;
    bool force = true;
    uint32_t generation = 0;
};

struct GLViewportRecord {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
extern GLViewportRecord g_GLViewport;

// Device values this code consults (kept by the graphics device): initialised, the texel
// interpolation option, and the sampler features of the context.
extern bool g_GLDeviceInitialised;
extern bool g_DeviceInterpolateTexels;
extern bool g_DeviceLodBias;
extern bool g_DeviceLodClamp;
extern bool g_DeviceAnisotropic;
extern int32_t g_DeviceMaxAnisotropy;
// Set by the command-line flag -intel: clears draw a quad instead of glClear.
extern bool g_ClearByQuad;

// State value to GL enum mappings.
uint32_t BlendFactorToGL(int32_t value, bool alpha);
uint32_t CompareFuncToGL(int32_t value);
uint32_t StencilOpToGL(int32_t value);
uint32_t MipMinFilterToGL(int32_t mipFilter, int32_t minification);

void ApplyRenderState(int32_t id, int32_t value);
void ApplySamplerState(int32_t stage, int32_t state, int32_t value);
// Applies the active stage's sampler values to the texture bound there, whose remembered
// parameters are given; hasMips when the texture carries a mip chain.
void ApplyTextureSampler(int32_t stage, TextureSamplerRecord& remembered, bool hasMips);
void SetGLViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// Flags bit 0 clears colour, bit 1 depth and stencil; colour is r | g << 8 | b << 16 | a << 24.
void ClearBuffers(uint32_t colour, int32_t stencil, int32_t flags, float depth);
// Width x height RGBA pixels of the target being drawn, top row first; the caller frees them.
uint32_t* ReadScreenPixels(int32_t, int32_t, int32_t x, int32_t y, int32_t width, int32_t height);

class GLTexture;
// Writes width x height RGBA words into the texture at (x, y), clipped to it.
void WriteTexturePixels(const uint32_t* pixels, GLTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Binds a frame buffer (0: the window) for the call site named.
void GLBindFrameBuffer(int32_t frameBuffer, const char* site);

#endif
