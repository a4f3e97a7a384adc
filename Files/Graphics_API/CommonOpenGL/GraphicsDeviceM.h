// The GL device: fixed state, the capability probe, the built-in GPU resources, the frame hooks,
// device release and the display queries this platform answers with constants.
#ifndef RUNNER_GRAPHICS_API_COMMONOPENGL_GRAPHICSDEVICEM_H
#define RUNNER_GRAPHICS_API_COMMONOPENGL_GRAPHICSDEVICEM_H

#include "Files/Code/Code_Matrix.h"

#include <cstdint>

struct GLCapabilities {
    int32_t majorVersion = 1;
    int32_t minorVersion = 0;
    char* glslVersion = nullptr;   // memory-manager copy, "0" when GL names none
    bool bufferObjects = true;
    bool nonPowerOfTwo = true;
    bool depth24 = true;
    bool packedDepthStencil = true;
    bool separateStencil8 = false;
    int32_t maxTextureSize = 2048;
    bool anisotropic = false;
    int32_t maxAnisotropy = 1;
};
extern GLCapabilities g_GLCapabilities;

// Option bits handed to InitGraphicsDevice.
constexpr uint32_t kDeviceOptionInterpolate = 1u << 3;
constexpr uint32_t kDeviceOptionKeepAspect = 1u << 4;

extern bool g_DeviceFrameOpen;
// Keep the aspect ratio (read by the view-port mapping and room drawing).
extern bool g_KeepAspectRatio;
extern bool g_VSync;

bool InitGraphicsDevice(void* window, int32_t width, int32_t height, uint32_t options);
void ProbeGLCapabilities();
// Answers what the capability probe makes of a GL version string (for GLES strings).
void ApplyGLVersionString(const char* version);
void GLBeginFrame();
void GLEndFrame();
bool PresentFrame();
bool GLResetDevice();
void ShutdownGraphicsDevice();
bool ShadersAvailable();
void SetVSync(bool on);
// Sets the given matrices (null: left alone) in the order world, view, projection.
void SetMatrices(const Matrix4* world, const Matrix4* view, const Matrix4* projection);

// Display back ends: no state on this platform.
int32_t Display_GetFrequency();
int32_t Display_GetColourDepth();
bool DisplayModeValid(int32_t width, int32_t height, int32_t depth, int32_t frequency);
// Called before a modal dialog or error box; nothing to do here.
void PrepareForDialog();

#endif
