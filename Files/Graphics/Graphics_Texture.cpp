// The texture slot table and the TXTR hand-off that fills it from the data file.
#include "Files/Graphics/Graphics_Texture.h"

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

TextureSlot** g_TextureSlots = nullptr;
int32_t g_TextureSlotCount = 0;
int32_t g_BaseTextureStage = 0;
bool g_SurfaceDepthEnabled = true;
int32_t* g_TexturePageMap = nullptr;
int32_t g_TexturePageMapCount = 0;

namespace {

// The first slot not in use, or a new one appended (the array grows by one entry).
int32_t TakeSlot()
{
    for (int32_t i = 0; i < g_TextureSlotCount; ++i)
        if (!g_TextureSlots[i]->inUse) return i;
    g_TextureSlots = static_cast<TextureSlot**>(
        MEM_REALLOC(g_TextureSlots, sizeof(TextureSlot*) * static_cast<size_t>(g_TextureSlotCount + 1)));
    g_TextureSlots[g_TextureSlotCount] = static_cast<TextureSlot*>(MEM_ALLOC_CLEAR(sizeof(TextureSlot)));
    return g_TextureSlotCount++;
}

// Puts a record into a free slot with the drawing size and the reciprocals of the GL size.
int32_t FillSlot(GLTexture* texture, int32_t width, int32_t height, int32_t glWidth, int32_t glHeight)
{
    const int32_t index = TakeSlot();
    TextureSlot* s = g_TextureSlots[index];
    s->texture = texture;
    s->width = static_cast<int16_t>(width);
    s->height = static_cast<int16_t>(height);
    s->inverseWidth = glWidth > 0 ? 1.0f / static_cast<float>(glWidth) : 0.0f;
    s->inverseHeight = glHeight > 0 ? 1.0f / static_cast<float>(glHeight) : 0.0f;
    s->inUse = true;
    if (texture) texture->slotIndex = index;
    return index;
}

uint32_t ReadWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

std::string Damage(const char* format, uint64_t a, uint64_t b)
{
    char text[200];
    snprintf(text, sizeof text, format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    return text;
}

// Pages of an earlier TXTR read point into an image that is gone: their textures are freed.
void FreePreviousPages()
{
    for (int32_t i = 0; i < g_TexturePageMapCount; ++i) Texture_Free(g_TexturePageMap[i]);
    MEM_FREE(g_TexturePageMap);
    g_TexturePageMap = nullptr;
    g_TexturePageMapCount = 0;
}

} // namespace

TextureSlot* Texture_GetSlot(int32_t index)
{
    if (index < 0 || index >= g_TextureSlotCount || !g_TextureSlots[index]->inUse) return nullptr;
    return g_TextureSlots[index];
}

bool Texture_Exists(int32_t index) { return Texture_GetSlot(index) != nullptr; }

GLTexture* Texture_GetGL(int32_t index)
{
    TextureSlot* s = Texture_GetSlot(index);
    return s ? s->texture : nullptr;
}

int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, int32_t, int32_t surfaceKind)
{
    int32_t flags = 0;
    if (renderTarget) flags = TEXTURE_CREATE_RENDER_TARGET | (g_SurfaceDepthEnabled ? TEXTURE_CREATE_DEPTH_STENCIL : 0);
    const int32_t format =
        surfaceKind == 1 ? kTextureFormatSurface1 : surfaceKind == 2 ? kTextureFormatSurface2 : kTextureFormatRGBA8888;
    GLTexture* t = GLTexture::Create(width, height, 1, flags, format);
    return FillSlot(t, width, height, t->width, t->height);
}

int32_t Texture_CreateFromDataFlagged(const void* data, int32_t size, bool scalable)
{
    TextureInfo info {};
    GLTexture* t = GLTexture::CreateFromData(data, size, &info, kTextureFormatRGBA8888, scalable);
    return FillSlot(t, info.width, info.height, info.width, info.height);
}

int32_t Texture_CreateFromData(const void* data, int32_t size) { return Texture_CreateFromDataFlagged(data, size, false); }

int32_t Texture_CreateFromRGBA(int32_t width, int32_t height, const void* bytes, int32_t byteCount)
{
    GLTexture* t;
    if (width > 0 && height > 0 && static_cast<int64_t>(byteCount) == static_cast<int64_t>(width) * height * 4)
        t = GLTexture::CreateFromPixels(bytes, width, height, nullptr);
    else
        t = GLTexture::CreateFromData(bytes, byteCount, nullptr, kTextureFormatRGBA8888, false);
    return FillSlot(t, width, height, t->width, t->height);
}

int32_t Texture_CreateFromBitmap32(CBitmap32* bitmap)
{
    if (!bitmap) return -1;
    int32_t length = 0;
    const uint32_t* pixels = bitmap->GetData(&length);
    return Texture_CreateFromRGBA(bitmap->GetWidth(), bitmap->GetHeight(), pixels, length);
}

int32_t Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* alpha)
{
    if (width <= 0 || height <= 0 || !alpha) return -1;
    const size_t n = static_cast<size_t>(width) * height;
    auto* pixels = static_cast<uint32_t*>(MEM_ALLOC(n * 4));
    for (size_t i = 0; i < n; ++i) pixels[i] = 0x00FFFFFFu | (static_cast<uint32_t>(alpha[i]) << 24);
    const int32_t index = Texture_CreateEmpty(width, height, false);
    GLTexture* t = Texture_GetGL(index);
    if (!t || !t->ReplacePixels(width, height, pixels)) {
        Texture_Free(index);
        MEM_FREE(pixels);
        return -1;
    }
    MEM_FREE(pixels);
    return index;
}

int32_t Texture_AddExisting(GLTexture* texture, int32_t width, int32_t height)
{
    return FillSlot(texture, width, height, width, height);
}

void Texture_Free(int32_t index)
{
    TextureSlot* s = Texture_GetSlot(index);
    if (!s) return;
    if (s->texture) s->texture->Free();
    s->texture = nullptr;
    s->inUse = false;
}

float Texture_GetUScale(int32_t index)
{
    TextureSlot* s = Texture_GetSlot(index);
    return s ? static_cast<float>(s->width) * s->inverseWidth : 1.0f;
}

float Texture_GetVScale(int32_t index)
{
    TextureSlot* s = Texture_GetSlot(index);
    return s ? static_cast<float>(s->height) * s->inverseHeight : 1.0f;
}

void Texture_Prefetch(int32_t) {}
void Texture_Flush(int32_t) {}

void Texture_FreeAll()
{
    for (int32_t i = 0; i < g_TextureSlotCount; ++i) {
        TextureSlot* s = g_TextureSlots[i];
        if (s->inUse && s->texture) s->texture->Free();
        MEM_FREE(s);
    }
    MEM_FREE(g_TextureSlots);
    g_TextureSlots = nullptr;
    g_TextureSlotCount = 0;
    MEM_FREE(g_TexturePageMap);
    g_TexturePageMap = nullptr;
    g_TexturePageMapCount = 0;
}

void Texture_FreeSlots()
{
    for (int32_t i = 0; i < g_TextureSlotCount; ++i) MEM_FREE(g_TextureSlots[i]);
    MEM_FREE(g_TextureSlots);
    g_TextureSlots = nullptr;
    g_TextureSlotCount = 0;
    MEM_FREE(g_TexturePageMap);
    g_TexturePageMap = nullptr;
    g_TexturePageMapCount = 0;
}

int32_t TexturePageMap_Lookup(int32_t page)
{
    return page >= 0 && page < g_TexturePageMapCount ? g_TexturePageMap[page] : -1;
}

// Page records are {flags, mip levels, data offset} in layer mode, else {flags, data offset}.
// A page's data size is the chunk length, cut at the end of the image.
bool ReadTexturesChunk(const ChunkView& c, const ImageBounds& image, std::string* error)
{
    if (c.length < 4) {
        *error = Damage("chunk TXTR too short for its count: %llu bytes, %llu needed", c.length, 4);
        return false;
    }
    const uint64_t count = ReadWord(c.payload);
    if (count > (c.length - 4) / 4) {
        *error = Damage("chunk TXTR lists %llu pages but holds only %llu bytes", count, c.length);
        return false;
    }
    const uint64_t recordSize = LayerSystemOn ? 12 : 8;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t record = ReadWord(c.payload + 4 + 4 * i);
        if (!image.Has(record, recordSize)) {
            *error = Damage("chunk TXTR: page record offset %llu outside the file (%llu bytes)", record, image.Size());
            return false;
        }
        const uint32_t data = ReadWord(image.Base() + record + recordSize - 4);
        if (data != 0 && data >= image.Size()) {
            *error = Damage("chunk TXTR: page data offset %llu outside the file (%llu bytes)", data, image.Size());
            return false;
        }
    }
    FreePreviousPages();
    g_TexturePageMap = static_cast<int32_t*>(MEM_ALLOC_CLEAR(sizeof(int32_t) * (count > 0 ? count : 1)));
    g_TexturePageMapCount = static_cast<int32_t>(count);
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* record = image.Base() + ReadWord(c.payload + 4 + 4 * i);
        const uint32_t flags = ReadWord(record);
        const uint32_t mips = LayerSystemOn ? ReadWord(record + 4) : 0;
        const uint32_t data = ReadWord(record + recordSize - 4);
        const uint64_t left = data != 0 ? image.Size() - data : 0;
        const int32_t size = static_cast<int32_t>(left < c.length ? left : c.length);
        const int32_t slot = Texture_CreateFromDataFlagged(data != 0 ? image.Base() + data : nullptr, size, (flags & 1) != 0);
        g_TexturePageMap[i] = slot;
        if (mips != 0) {
            GLTexture* t = Texture_GetGL(slot);
            t->flags |= TEXTURE_FLAG_MIPS_WANTED;
            t->mipLevels = static_cast<int32_t>(mips);
        }
    }
    // The texture page entries are rewritten in place from page numbers to texture indices.
    if (g_GameData.texturePages && g_GameData.texturePagesLength >= 4) {
        const uint32_t entries = ReadWord(g_GameData.texturePages);
        for (uint32_t i = 0; i < entries && 4 + 4 * static_cast<uint64_t>(i) + 4 <= g_GameData.texturePagesLength; ++i) {
            const uint32_t at = ReadWord(g_GameData.texturePages + 4 + 4 * i);
            if (!image.Has(at, sizeof(TexturePageEntry))) continue;
            auto* entry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image.Base()) + at);
            const int32_t slot = TexturePageMap_Lookup(entry->texture);
            if (slot < 0) {
                g_ProcessConsole.Output("what!!!!\n");
                continue;
            }
            entry->texture = static_cast<int16_t>(slot);
        }
    }
    if (TextureGroup_RemapTextures) TextureGroup_RemapTextures();
    return true;
}
