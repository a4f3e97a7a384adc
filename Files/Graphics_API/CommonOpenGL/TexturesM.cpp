// GL textures: records, lazy upload from PNG, "RAW " and PVR data or CPU pixels, mip chains,
// texture stages and the default white texture.
#define GL_GLEXT_PROTOTYPES 1
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"

#include "Files/Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

TextureStage g_TextureStages[kTextureStageCount];
int32_t g_ActiveTextureStage = 0;
int32_t g_TextureSwitchCount = 0;
bool g_SetTextureForced = false;
GLTexture* g_TextureList = nullptr;
GLTexture* g_DefaultTexture = nullptr;
int32_t g_RenderTargetFrameBuffer = 0;
int32_t g_RenderTargetAttachments[4] = {0, 0, 0, 0};

namespace {

enum class DataForm { None, PNG, Raw, PVR, Unknown };

uint32_t ReadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

DataForm FormOf(const uint8_t* data, int32_t size)
{
    if (!data) return DataForm::None;
    if (size >= 4 && data[0] == 0x89 && memcmp(data + 1, "PNG", 3) == 0) return DataForm::PNG;
    if (size >= 4 && memcmp(data, "RAW ", 4) == 0) return DataForm::Raw;
    if (size >= 48 && memcmp(data + 44, "PVR!", 4) == 0) return DataForm::PVR;
    return DataForm::Unknown;
}

// GL calls are made only once the graphics device is initialised.
bool DeviceReady() { return g_GLDeviceInitialised; }

// The stage's sampler values onto the texture bound on the active stage.
void ApplySamplerTo(GLTexture* t)
{
    if (t) ApplyTextureSampler(g_ActiveTextureStage, t->sampler, (t->flags & TEXTURE_FLAG_MIPS_BUILT) != 0);
}

bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

void LinkTexture(GLTexture* t)
{
    t->next = g_TextureList;
    g_TextureList = t;
}

void UnlinkTexture(GLTexture* t)
{
    for (GLTexture** p = &g_TextureList; *p; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            return;
        }
    }
}

// Every stage that records the texture forgets it and must bind again.
void ForgetOnStages(const GLTexture* t)
{
    for (TextureStage& s : g_TextureStages) {
        if (s.texture == t) {
            s.texture = nullptr;
            s.needsRebind = true;
        }
    }
}

// After an upload bound another GL texture behind the stage's back, the stage's own is bound again.
void RestoreActiveStageBinding(const GLTexture* uploaded)
{
    TextureStage& s = g_TextureStages[g_ActiveTextureStage];
    if (s.texture && s.texture != uploaded && s.texture->glName > 0) {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.texture->glName));
    } else if (s.texture != uploaded) {
        s.needsRebind = true;
    }
}

// A RAW header's pixels must lie inside the data.
bool RawFits(const uint8_t* data, int32_t size, uint32_t w, uint32_t h, uint32_t bytesPerPixel)
{
    if (w == 0 || h == 0 || w > kMaxDecodedImageSide || h > kMaxDecodedImageSide) return false;
    return static_cast<uint64_t>(size) >= 16 + static_cast<uint64_t>(w) * h * bytesPerPixel && data != nullptr;
}

int32_t s_maxTextureSize = 0;

} // namespace

int32_t GetMaxTextureSize()
{
    if (s_maxTextureSize == 0 && DeviceReady()) {
        GLint n = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &n);
        if (n > 0) s_maxTextureSize = n;
    }
    return s_maxTextureSize > 0 ? s_maxTextureSize : 2048;
}

int32_t NextTextureSize(int32_t n)
{
    const int32_t max = GetMaxTextureSize();
    int32_t size = 1;
    while (size < n && size < max) size <<= 1;
    return size;
}

GLTexture* GLTexture::Create(int32_t width, int32_t height, int32_t mipLevels, int32_t creationFlags, int32_t format)
{
    if (DeviceReady() && g_DefaultTexture) BindDefaultTexture();
    auto* t = new GLTexture;
    t->format = format;
    LinkTexture(t);
    if (width <= 0 || height <= 0) return t;
    t->width = width;
    t->height = height;
    t->mipLevels = mipLevels;
    if (creationFlags & TEXTURE_CREATE_RENDER_TARGET) {
        t->renderTarget = true;
        if (creationFlags & TEXTURE_CREATE_DEPTH_STENCIL) t->flags |= TEXTURE_FLAG_DEPTH | TEXTURE_FLAG_STENCIL;
        if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) t->flags |= TEXTURE_FLAG_NPOT;
        if (DeviceReady()) {
            GLuint name = 0;
            glGenTextures(1, &name);
            t->glName = static_cast<int32_t>(name);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            t->flags |= TEXTURE_FLAG_LOADED;
            CreateTexture(t, width, height);
            RestoreActiveStageBinding(t);
        }
        return t;
    }
    t->ownedMemory = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(width) * height * 4 + 16));
    t->pixels = t->ownedMemory;
    return t;
}

GLTexture* GLTexture::CreateFromData(const void* data, int32_t size, TextureInfo* info, int32_t format, bool scalable)
{
    auto* t = new GLTexture;
    t->format = format;
    t->source = static_cast<const uint8_t*>(data);
    t->sourceSize = data ? size : 0;
    if (!scalable) t->flags |= TEXTURE_FLAG_NOSCALE;
    LinkTexture(t);
    switch (FormOf(t->source, t->sourceSize)) {
    case DataForm::PNG:
        getTextureInfo(t);
        break;
    case DataForm::Raw:
        if (t->sourceSize >= 16) {
            t->width = static_cast<int32_t>(ReadLE32(t->source + 4));
            t->height = static_cast<int32_t>(ReadLE32(t->source + 8));
            t->format = ReadLE32(t->source + 12) == 1 ? kTextureFormatRGBA4444 : kTextureFormatRGBA8888;
        }
        break;
    case DataForm::PVR:
        t->height = static_cast<int32_t>(ReadLE32(t->source + 4));
        t->width = static_cast<int32_t>(ReadLE32(t->source + 8));
        break;
    default:
        break;
    }
    if (info) {
        info->width = t->width;
        info->height = t->height;
        info->bitsPerPixel = t->format == kTextureFormatRGBA8888 ? 32 : 16;
        info->reserved = 0;
        info->format = t->format;
    }
    return t;
}

GLTexture* GLTexture::CreateFromPixels(const void* pixels, int32_t width, int32_t height, TextureInfo* info)
{
    GLTexture* t = Create(width, height, 0, 0, kTextureFormatRGBA8888);
    if (t->pixels && pixels) {
        const size_t bytes = static_cast<size_t>(width) * height * 4;
        memcpy(t->pixels, pixels, bytes);
        memset(t->pixels + bytes, 0, 16);
        if (DeviceReady()) t->Upload(false, kMipModeOff);
    }
    if (info) *info = TextureInfo {t->width, t->height, 32, 0, t->format};
    g_ProcessConsole.Output("finished(2)!!\n");
    return t;
}

// Rows are copied into the CPU buffer (cleared first when the image is smaller; clipped when
// it is larger). A texture already on the GPU is released so that its next bind sends the new
// pixels.
bool GLTexture::ReplacePixels(int32_t w, int32_t h, const void* data)
{
    if (width <= 0 || height <= 0 || !pixels || !data || w <= 0 || h <= 0) return false;
    if (w < width || h < height) memset(pixels, 0, static_cast<size_t>(width) * height * 4);
    const int32_t cols = w < width ? w : width;
    const int32_t rows = h < height ? h : height;
    const auto* in = static_cast<const uint8_t*>(data);
    for (int32_t y = 0; y < rows; ++y)
        memcpy(pixels + static_cast<size_t>(y) * width * 4, in + static_cast<size_t>(y) * w * 4, static_cast<size_t>(cols) * 4);
    if (glName <= 0) {
        if (DeviceReady()) Upload(false, kMipModeNever);
    } else {
        Unload();
    }
    g_ProcessConsole.Output("finished(2)!!\n");
    return true;
}

bool GLTexture::UpdateRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!pixels) return false;
    int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int32_t x1 = x + w > width ? width : x + w, y1 = y + h > height ? height : y + h;
    if (x1 <= x0 || y1 <= y0 || glName <= 0 || !DeviceReady()) return true;
    const int32_t cw = x1 - x0, ch = y1 - y0;
    auto* temp = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(cw) * ch * 4));
    for (int32_t row = 0; row < ch; ++row)
        memcpy(temp + static_cast<size_t>(row) * cw * 4, pixels + (static_cast<size_t>(y0 + row) * width + x0) * 4,
               static_cast<size_t>(cw) * 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(glName));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, cw, ch, GL_RGBA, GL_UNSIGNED_BYTE, temp);
    RestoreActiveStageBinding(this);
    MEM_FREE(temp);
    return true;
}

const uint8_t* GLTexture::GetSourcePixels(bool* decoded)
{
    if (decoded) *decoded = false;
    switch (FormOf(source, sourceSize)) {
    case DataForm::None:
        return pixels;
    case DataForm::PNG: {
        int32_t w = 0, h = 0;
        const uint32_t* p = DecodePNG(source, sourceSize, &w, &h, false);
        if (decoded) *decoded = true;
        return reinterpret_cast<const uint8_t*>(p);
    }
    case DataForm::Raw: {
        if (sourceSize < 16 || ReadLE32(source + 12) == 1) return nullptr;
        if (!RawFits(source, sourceSize, ReadLE32(source + 4), ReadLE32(source + 8), 4)) return nullptr;
        return source + 16;
    }
    case DataForm::PVR:
        return nullptr;
    default:
        g_ProcessConsole.Output("FAILED\n");
        return nullptr;
    }
}

// Level 0 of the bound GL texture from pixels, then the mip chain under the mode's rule.
void GLTexture::SendLevel0(const void* data, int32_t mipMode, bool rgba4444)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, rgba4444 ? 2 : 4);
    if (rgba4444) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, data);
        format = kTextureFormatRGBA4444;
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
        format = kTextureFormatRGBA8888;
        flags |= TEXTURE_FLAG_FROM_PIXELS;
        if (mipMode == kMipModeOn || (mipMode == kMipModeMarkedOnly && (flags & TEXTURE_FLAG_MIPS_WANTED)))
            BuildMipChain(width, height, 4, static_cast<const uint8_t*>(data));
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    (flags & TEXTURE_FLAG_MIPS_BUILT) ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
}

static GLuint GenerateAndBind(GLTexture* t)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    t->glName = static_cast<int32_t>(name);
    glBindTexture(GL_TEXTURE_2D, name);
    return name;
}

bool GLTexture::LoadTextureFromPNG(int32_t mipMode)
{
    int32_t w = 0, h = 0;
    const uint32_t* decodedPixels = DecodePNG(source, sourceSize, &w, &h, (flags & TEXTURE_FLAG_NOSCALE) == 0);
    if (!decodedPixels) {
        g_ProcessConsole.Output("LoadTextureFromPNG :: a PNG error occured\n");
        return false;
    }
    width = w;
    height = h;
    GenerateAndBind(this);
    SendLevel0(decodedPixels, mipMode, false);
    FreePNGDecoder();
    format = kTextureFormatRGBA8888;
    return true;
}

void GLTexture::Upload(bool bindDefaultFirst, int32_t mipMode)
{
    if (!DeviceReady()) return;
    if (bindDefaultFirst && g_DefaultTexture && this != g_DefaultTexture) BindDefaultTexture();
    flags &= ~TEXTURE_FLAG_MIPS_BUILT;
    bool made = false;
    switch (FormOf(source, sourceSize)) {
    case DataForm::PNG:
        g_ProcessConsole.Output("Texture #3 %d,%d\n", width, height);
        made = LoadTextureFromPNG(mipMode);
        break;
    case DataForm::Raw: {
        const uint32_t w = sourceSize >= 16 ? ReadLE32(source + 4) : 0;
        const uint32_t h = sourceSize >= 16 ? ReadLE32(source + 8) : 0;
        const bool is4444 = sourceSize >= 16 && ReadLE32(source + 12) == 1;
        if (!RawFits(source, sourceSize, w, h, is4444 ? 2 : 4)) {
            g_ProcessConsole.Output("FAILED: RAW texture data too short. %u,%u\n", w, h);
            break;
        }
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
        GenerateAndBind(this);
        g_TextureStages[g_ActiveTextureStage].needsRebind = true;
        SendLevel0(source + 16, mipMode, is4444);
        made = true;
        break;
    }
    case DataForm::PVR:
        width = static_cast<int32_t>(ReadLE32(source + 8));
        height = static_cast<int32_t>(ReadLE32(source + 4));
        format = kTextureFormatRGBA8888;
        GenerateAndBind(this);
        made = true;
        break;
    case DataForm::Unknown:
        g_ProcessConsole.Output("FAILED: Unknown texture format. %08x\n", sourceSize >= 4 ? ReadLE32(source) : 0u);
        break;
    case DataForm::None:
        g_ProcessConsole.Output("Texture #1 %d,%d\n", width, height);
        if (pixels && width > 0 && height > 0) {
            g_ProcessConsole.Output("Texture #2 %d,%d\n", width, height);
            GenerateAndBind(this);
            SendLevel0(pixels, mipMode, false);
            made = true;
        } else if (renderTarget && width > 0 && height > 0) {
            GenerateAndBind(this);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            CreateTexture(this, width, height);
            made = true;
        }
        break;
    }
    if (!made) return;
    flags |= TEXTURE_FLAG_LOADED;
    if (width <= 0 || height <= 0 || !IsPowerOfTwo(width) || !IsPowerOfTwo(height)) flags |= TEXTURE_FLAG_NPOT;
    sampler.force = true;
    RestoreActiveStageBinding(this);
}

// Each level halves the previous one (at least 1 x 1): 2 x 2 box averages per channel, or pairs
// along the other direction once the previous level is one pixel wide or high.
void GLTexture::BuildMipChain(int32_t w, int32_t h, int32_t bytesPerPixel, const uint8_t* level0)
{
    if (w <= 0 || h <= 0 || !level0 || bytesPerPixel != 4 || (w == 1 && h == 1)) return;
    const int32_t nw = w / 2 > 0 ? w / 2 : 1, nh = h / 2 > 0 ? h / 2 : 1;
    auto* a = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(nw) * nh * 4));
    auto* b = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(nw) * nh * 4));
    const uint8_t* src = level0;
    uint8_t* dst = a;
    int32_t level = 0;
    while (w > 1 || h > 1) {
        const int32_t dw = w / 2 > 0 ? w / 2 : 1, dh = h / 2 > 0 ? h / 2 : 1;
        for (int32_t y = 0; y < dh; ++y) {
            for (int32_t x = 0; x < dw; ++x) {
                uint8_t* out = dst + (static_cast<size_t>(y) * dw + x) * 4;
                for (int k = 0; k < 4; ++k) {
                    if (w == 1) {
                        out[k] = static_cast<uint8_t>((src[(static_cast<size_t>(2 * y) * w) * 4 + k] +
                                                       src[(static_cast<size_t>(2 * y + 1) * w) * 4 + k]) >> 1);
                    } else if (h == 1) {
                        out[k] = static_cast<uint8_t>((src[static_cast<size_t>(2 * x) * 4 + k] +
                                                       src[static_cast<size_t>(2 * x + 1) * 4 + k]) >> 1);
                    } else {
                        const size_t r0 = static_cast<size_t>(2 * y) * w, r1 = static_cast<size_t>(2 * y + 1) * w;
                        out[k] = static_cast<uint8_t>((src[(r0 + 2 * x) * 4 + k] + src[(r0 + 2 * x + 1) * 4 + k] +
                                                       src[(r1 + 2 * x) * 4 + k] + src[(r1 + 2 * x + 1) * 4 + k]) >> 2);
                    }
                }
            }
        }
        ++level;
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, dw, dh, 0, GL_RGBA, GL_UNSIGNED_BYTE, dst);
        w = dw;
        h = dh;
        src = dst;
        dst = dst == a ? b : a;
    }
    MEM_FREE(a);
    MEM_FREE(b);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level);
    flags |= TEXTURE_FLAG_MIPS_BUILT;
}

bool GLTexture::NeedsUpload(int32_t mipMode) const
{
    if (glName <= 0) return true;
    const bool wanted = (flags & TEXTURE_FLAG_MIPS_WANTED) != 0;
    const bool built = (flags & TEXTURE_FLAG_MIPS_BUILT) != 0;
    switch (mipMode) {
    case kMipModeOff:
        return built;
    case kMipModeOn:
        return (flags & TEXTURE_FLAG_FROM_PIXELS) && !built;
    case kMipModeMarkedOnly:
        return wanted != built;
    default:
        return false;
    }
}

// The applied mip-enable sampler state of a stage.
static int32_t StageMipMode(int32_t stage) { return RenderState_GetAppliedSampler(stage, SS_MipEnable); }

void GLTexture::Prefetch()
{
    const int32_t mode = StageMipMode(0);
    if (!NeedsUpload(mode)) return;
    if (glName > 0) Unload();
    Upload(false, mode);
}

void GLTexture::Unload()
{
    flags &= ~(TEXTURE_FLAG_LOADED | TEXTURE_FLAG_MIPS_BUILT);
    const bool context = DeviceReady();
    if (glName > 0) {
        const GLuint name = static_cast<GLuint>(glName);
        if (context) glDeleteTextures(1, &name);
        ForgetOnStages(this);
    }
    if (context && frameBuffer > 0) {
        const GLuint fb = static_cast<GLuint>(frameBuffer);
        glDeleteFramebuffers(1, &fb);
    }
    if (context && depthStencilBuffer > 0) {
        const GLuint rb = static_cast<GLuint>(depthStencilBuffer);
        glDeleteRenderbuffers(1, &rb);
    }
    if (context && stencilBuffer > 0) {
        const GLuint rb = static_cast<GLuint>(stencilBuffer);
        glDeleteRenderbuffers(1, &rb);
    }
    glName = frameBuffer = depthStencilBuffer = stencilBuffer = -1;
    sampler.force = true;
}

void GLTexture::Free()
{
    if (g_Batch.texture == this) g_Batch.texture = nullptr;
    ForgetOnStages(this);
    Unload();
    MEM_FREE(ownedMemory);
    ownedMemory = pixels = nullptr;
    if (g_DefaultTexture == this) g_DefaultTexture = nullptr;
    UnlinkTexture(this);
    delete this;
}

void SelectTextureStage(int32_t stage)
{
    if (stage < 0 || stage >= kTextureStageCount) return;
    if (stage != g_ActiveTextureStage) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
        g_ActiveTextureStage = stage;
    }
    ApplySamplerTo(g_TextureStages[stage].texture);
}

static bool IsCurrentRenderTarget(const GLTexture* t)
{
    if (t->frameBuffer > 0 && t->frameBuffer == g_RenderTargetFrameBuffer) return true;
    if (g_RenderTargetFrameBuffer == 0 || t->glName <= 0) return false;
    for (int i = 1; i < 4; ++i)
        if (g_RenderTargetAttachments[i] == t->glName) return true;
    return false;
}

void SetTexture(int32_t stage, GLTexture* texture)
{
    if (stage < 0 || stage >= kTextureStageCount) return;
    TextureStage& s = g_TextureStages[stage];
    GLTexture* wanted = texture ? texture : g_DefaultTexture;
    if (!g_SetTextureForced && s.texture == wanted && wanted && wanted->glName > 0) return;
    if (!DeviceReady()) return;
    if (stage != g_ActiveTextureStage) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
        g_ActiveTextureStage = stage;
    }
    if (texture) {
        if (IsCurrentRenderTarget(texture)) {
            g_ProcessConsole.Output("Trying to set texture that is also bound as surface - bailing...\n");
            return;
        }
        const int32_t mode = StageMipMode(stage);
        if (texture->NeedsUpload(mode)) {
            if (texture->glName > 0) texture->Unload();
            texture->Upload(false, mode);
        }
        ++g_TextureSwitchCount;
        glBindTexture(GL_TEXTURE_2D, texture->glName > 0 ? static_cast<GLuint>(texture->glName) : 0);
        s.texture = texture;
        s.needsRebind = false;
        ApplySamplerTo(texture);
        return;
    }
    if (!g_DefaultTexture) return;
    if (g_DefaultTexture->glName <= 0) g_DefaultTexture->Upload(false, kMipModeNever);
    ++g_TextureSwitchCount;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(g_DefaultTexture->glName));
    s.texture = g_DefaultTexture;
    s.needsRebind = false;
    ApplySamplerTo(g_DefaultTexture);
}

void RebindDirtyTextureStages(int32_t stageCount)
{
    const int32_t n = stageCount < kTextureStageCount ? stageCount : kTextureStageCount;
    g_SetTextureForced = true;
    for (int32_t i = 0; i < n; ++i) {
        if (!g_TextureStages[i].needsRebind) continue;
        SetTexture(i, g_TextureStages[i].texture);
        g_TextureStages[i].needsRebind = false;
    }
    g_SetTextureForced = false;
}

void MarkActiveStageDirty() { g_TextureStages[g_ActiveTextureStage].needsRebind = true; }

void BindDefaultTexture()
{
    if (!g_DefaultTexture || !DeviceReady()) return;
    TextureStage& s = g_TextureStages[g_ActiveTextureStage];
    if (s.texture != g_DefaultTexture) ++g_TextureSwitchCount;
    s.texture = g_DefaultTexture;
    if (g_DefaultTexture->glName <= 0) g_DefaultTexture->Upload(false, kMipModeNever);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(g_DefaultTexture->glName));
    s.needsRebind = false;
    ApplySamplerTo(g_DefaultTexture);
}

void InitDefaultTexture()
{
    FreeDefaultTexture();
    GLTexture* t = GLTexture::Create(16, 16, 1, 0, kTextureFormatRGBA8888);
    memset(t->pixels, 0xFF, 16 * 16 * 4);
    g_DefaultTexture = t;
    t->Upload(false, kMipModeNever);
    g_ProcessConsole.Output("finished(2)!!\n");
}

void FreeDefaultTexture()
{
    if (g_DefaultTexture) g_DefaultTexture->Free();
    g_DefaultTexture = nullptr;
}

void Texture_UnloadAll(bool)
{
    for (GLTexture* t = g_TextureList; t; t = t->next) t->Unload();
}
