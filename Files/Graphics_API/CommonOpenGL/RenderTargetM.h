// Render targets: frame buffers of render-target textures and the stack of targets that
// surfaces push and pop, with extra colour attachments and the vertical orientation.
#ifndef RUNNER_GRAPHICS_API_COMMONOPENGL_RENDERTARGETM_H
#define RUNNER_GRAPHICS_API_COMMONOPENGL_RENDERTARGETM_H

#include <cstdint>

class GLTexture;

// +1 while drawing to the window, -1 while a texture is the target: the vertical scale of the
// 2D projection, the viewport rows and the front face follow it.
extern int32_t RenderTargetOrientation;

// The stack: the base entry (the window) and at most 99 pushed targets.
constexpr int32_t kRenderTargetStackSize = 100;
constexpr int32_t kRenderTargetMaxAttachments = 4;

struct RenderTargetEntry {
    int32_t frameBuffer = 0;                                  // 0 the window, -1 none
    int32_t attachments[kRenderTargetMaxAttachments] = {};    // GL texture at COLOR_ATTACHMENT0 + i (1..3), 0 none
    int32_t width = 0;
    int32_t height = 0;
};

// The frame buffer of a render-target texture that already has its GL texture, with its
// depth-stencil buffer when the texture wants one; the target is cleared once.
void CreateTexture(GLTexture* texture, int32_t width, int32_t height);

// Pushes a copy of the top entry; false (nothing changed) when 99 targets are pushed.
bool PushRenderTarget();
// Detaches the top entry's extra attachments and makes the entry below current; false at depth 0.
bool PopRenderTarget();
// Binds a frame buffer as the top entry's target of the given size.
void BindFrameBuffer(int32_t frameBuffer, int32_t width, int32_t height);
// Index 0: the texture's frame buffer becomes the target; 1..3: the texture is attached as an
// extra colour attachment of a texture target. False for an index out of range.
bool SetRenderTargetTexture(int32_t index, GLTexture* texture);
// The draw buffers of the top entry: the window's own, or attachment 0 and every set extra one.
void UpdateDrawBuffers();

// Number of pushed targets (0 = only the window).
int32_t RenderTarget_GetDepth();
// The top entry (the base entry before the first use).
const RenderTargetEntry& RenderTarget_GetTop();
// The size of the current target.
int32_t RenderTarget_GetWidth();
int32_t RenderTarget_GetHeight();
// Forgets the stack so that its next use starts again from the window (device reset, tests);
// binds the window's frame buffer when the device is up.
void RenderTarget_Reset();

#endif
