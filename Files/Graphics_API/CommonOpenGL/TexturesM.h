// GL textures: the texture record, lazy upload with mip chains, the texture stages and the
// default white texture.
#ifndef RUNNER_GRAPHICS_API_COMMONOPENGL_TEXTURESM_H
#define RUNNER_GRAPHICS_API_COMMONOPENGL_TEXTURESM_H

#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Files/Graphics_API/RenderState.h"

#include <cstdint>

// Texture formats.
constexpr int32_t kTextureFormatRGBA8888 = 6;
constexpr int32_t kTextureFormatRGBA4444 = 11;
constexpr int32_t kTextureFormatSurface1 = 12;
constexpr int32_t kTextureFormatSurface2 = 13;

// Record flags.
constexpr uint32_t TEXTURE_FLAG_DEPTH = 0x1;          // with 0x8: a depth-stencil buffer is wanted
constexpr uint32_t TEXTURE_FLAG_NOSCALE = 0x2;        // the global texture scale does not apply
constexpr uint32_t TEXTURE_FLAG_NPOT = 0x4;           // width or height is not a power of two
constexpr uint32_t TEXTURE_FLAG_STENCIL = 0x8;
constexpr uint32_t TEXTURE_FLAG_MIPS_WANTED = 0x10;   // the data file asks for a mip chain
constexpr uint32_t TEXTURE_FLAG_MIPS_BUILT = 0x20;
constexpr uint32_t TEXTURE_FLAG_FROM_PIXELS = 0x40;   // the last upload came from pixels in memory
constexpr uint32_t TEXTURE_FLAG_LOADED = 0x80;

// Creation flags of GLTexture::Create.
constexpr int32_t TEXTURE_CREATE_RENDER_TARGET = 2;
constexpr int32_t TEXTURE_CREATE_DEPTH_STENCIL = 4;

// Mip modes of an upload: never, off, on, when the texture wants them.
constexpr int32_t kMipModeNever = -1;
constexpr int32_t kMipModeOff = 0;
constexpr int32_t kMipModeOn = 1;
constexpr int32_t kMipModeMarkedOnly = 2;

// What a record made from encoded data reports.
struct TextureInfo {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;   // 32 for format 6, else 16
    int32_t reserved;       // 0
    int32_t format;
};

class GLTexture {
public:
    int32_t format = kTextureFormatRGBA8888;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipLevels = 0;
    int32_t slotIndex = -1;
    uint32_t flags = 0;
    int32_t glName = -1;
    int32_t frameBuffer = -1;
    int32_t depthStencilBuffer = -1;
    int32_t stencilBuffer = -1;
    TextureSamplerRecord sampler;    // GL sampler parameters last set on it
    uint8_t* ownedMemory = nullptr;  // CPU pixel buffer: width x height x 4 + 16 bytes
    uint8_t* pixels = nullptr;       // into ownedMemory, bytes R, G, B, A
    const uint8_t* source = nullptr; // encoded data, not owned
    int32_t sourceSize = 0;
    GLTexture* next = nullptr;
    bool renderTarget = false;       // made by Create with creation flag 2

    // A bare record (size 0), an ordinary texture with a CPU pixel buffer, or a render target
    // created at once with its frame buffer.
    static GLTexture* Create(int32_t width, int32_t height, int32_t mipLevels, int32_t creationFlags, int32_t format);
    // Records the encoded data without copying or uploading; the size comes from its header.
    static GLTexture* CreateFromData(const void* data, int32_t size, TextureInfo* info, int32_t format, bool scalable);
    // A texture of these pixels (bytes R, G, B, A), uploaded at once without mips.
    static GLTexture* CreateFromPixels(const void* pixels, int32_t width, int32_t height, TextureInfo* info);

    bool ReplacePixels(int32_t width, int32_t height, const void* pixels);
    bool UpdateRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // The source decoded, or the CPU pixels; *decoded is set when the caller must call
    // FreePNGDecoder afterwards.
    const uint8_t* GetSourcePixels(bool* decoded);
    void Upload(bool bindDefaultFirst, int32_t mipMode);
    void Unload();
    void Free();
    void Prefetch();
    // Whether a bind with this mip mode must upload (again).
    bool NeedsUpload(int32_t mipMode) const;
    // Sends the mip levels 1.. of a level-0 image to the bound GL texture.
    void BuildMipChain(int32_t width, int32_t height, int32_t bytesPerPixel, const uint8_t* pixels);

    // Read-back and copies (Graphics_FunctionsM.cpp). A rectangle of the pixels (bytes R, G, B, A)
    // in a new memory-manager block: from the source when there is no GL side (or the global
    // texture scale is not 1), else read back from GL; null when there is nothing to read.
    uint8_t* GetPixels(int32_t x, int32_t y, int32_t w, int32_t h);
    // A rectangle of a render target's own frame buffer; rows in GL order.
    uint8_t* ReadPixels(int32_t x, int32_t y, int32_t w, int32_t h);
    // Draws a rectangle of source into this render-target texture at (x, y).
    void CopyRectFrom(int32_t x, int32_t y, GLTexture* source, int32_t sx, int32_t sy, int32_t w, int32_t h);

private:
    bool LoadTextureFromPNG(int32_t mipMode);
    void SendLevel0(const void* pixels, int32_t mipMode, bool rgba4444);
};

// One of the eight texture stages.
struct TextureStage {
    GLTexture* texture = nullptr;   // last bound; null = none
    bool needsRebind = true;
};
extern TextureStage g_TextureStages[kTextureStageCount];
extern int32_t g_ActiveTextureStage;
// +1 for every bind SetTexture performs and when the default texture replaces another.
extern int32_t g_TextureSwitchCount;
// Set by the batch around its rebinding loop: SetTexture binds even a texture already recorded.
extern bool g_SetTextureForced;
// The newest record of the list of all textures.
extern GLTexture* g_TextureList;
extern GLTexture* g_DefaultTexture;

void SetTexture(int32_t stage, GLTexture* texture);
void SelectTextureStage(int32_t stage);
void BindDefaultTexture();
void InitDefaultTexture();
void FreeDefaultTexture();
// Releases the GL objects of every record on the list; sources and CPU pixels stay.
void Texture_UnloadAll(bool all);
// The smallest power of two >= n, capped at the maximum texture size.
int32_t NextTextureSize(int32_t n);
int32_t GetMaxTextureSize();

// Rebinds, in forced mode, every stage below the count whose needs-rebind flag is set.
void RebindDirtyTextureStages(int32_t stageCount);
// Sets the needs-rebind flag of the active texture stage.
void MarkActiveStageDirty();

// ---- Hand-offs to the render-target code.
// The frame buffer of the top render target and its extra colour attachments 1..3 (0 = none),
// kept current by the render-target stack; a texture bound there is not bound for drawing.
extern int32_t g_RenderTargetFrameBuffer;
extern int32_t g_RenderTargetAttachments[4];
// CreateTexture (the frame buffer of a render-target texture) lives with the render targets.

#endif
