// The texture slot table and the TXTR hand-off that fills it from the data file.
#include "Files/Graphics/Graphics_Texture.h"

#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cmath>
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
    Surface_ForgetAll();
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

// ---- Drawing textures and texture-page entries

namespace {

// Quad corners in the order top-left, top-right, bottom-right, bottom-left.
struct QuadCorners {
    float x[4];
    float y[4];
};

// The local rectangle (l, t)-(r, b) about the anchor (x, y), turned by angle radians; below the
// threshold the corners are placed without trigonometry.
QuadCorners PlaceQuad(float x, float y, float l, float t, float r, float b, float angle, float threshold)
{
    QuadCorners q;
    const float lx[4] = {l, r, r, l};
    const float ly[4] = {t, t, b, b};
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) {
            q.x[i] = x + lx[i];
            q.y[i] = y + ly[i];
        }
        return q;
    }
    const float s = std::sin(angle), c = std::cos(angle);
    for (int i = 0; i < 4; ++i) {
        q.x[i] = x + lx[i] * c + ly[i] * s;
        q.y[i] = y - lx[i] * s + ly[i] * c;
    }
    return q;
}

// Six vertices: top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
void WriteQuad(BatchVertex2D* v, const QuadCorners& q, float u0, float v0, float u1, float v1, const uint32_t c[4])
{
    const float z = g_DrawDepth;
    const float u[4] = {u0, u1, u1, u0};
    const float w[4] = {v0, v0, v1, v1};
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) {
        const int k = kOrder[i];
        v[i] = BatchVertex2D {u[k], w[k], c[k], q.x[k], q.y[k], z};
    }
}

// One quad into the batch with the slot's texture.
void EmitQuad(const TextureSlot* slot, const QuadCorners& q, float u0, float v0, float u1, float v1, const uint32_t c[4])
{
    auto* v = static_cast<BatchVertex2D*>(AllocVertices(PR_TriangleList, slot->texture, 24, 6));
    WriteQuad(v, q, u0, v0, u1, v1, c);
}

// alpha × 255 clamped to 0..255, truncated or rounded; NaN gives 0.
uint32_t AlphaByte(float alpha, bool round)
{
    float a = alpha * 255.0f;
    a = a > 255.0f ? 255.0f : (a > 0.0f ? a : 0.0f);
    return static_cast<uint32_t>(round ? std::lround(a) : static_cast<long>(a));
}

// The colour's low 24 bits with the alpha byte on top.
uint32_t ColourInPlace(int32_t colour, float alpha, bool round)
{
    return (static_cast<uint32_t>(colour) & 0xFFFFFFu) | AlphaByte(alpha, round) << 24;
}

// The slot an entry draws from; null for a null entry or an invalid index.
TextureSlot* EntrySlot(const TexturePageEntry* entry) { return entry ? Texture_GetSlot(entry->texture) : nullptr; }

// The page rectangle of an entry as texture coordinates.
void PageRect(const TexturePageEntry* e, const TextureSlot* s, float* u0, float* v0, float* u1, float* v1)
{
    *u0 = static_cast<float>(e->x) * s->inverseWidth;
    *v0 = static_cast<float>(e->y) * s->inverseHeight;
    *u1 = static_cast<float>(e->x + e->width) * s->inverseWidth;
    *v1 = static_cast<float>(e->y + e->height) * s->inverseHeight;
}

// A crop width or height of 0 is made 1 in the entry itself.
void FixEmptyCrop(TexturePageEntry* e)
{
    if (e->cropWidth == 0) e->cropWidth = 1;
    if (e->cropHeight == 0) e->cropHeight = 1;
}

// Clips a part rectangle against the entry's offset inside its frame, moving the anchor along
// the turned axes by what was cut away.
void ClipToOffset(const TexturePageEntry* e, float s, float c, float xscale, float yscale, float* left, float* top,
                  float* width, float* height, float* x, float* y)
{
    if (*left < e->xoffset) {
        const float d = static_cast<float>(e->xoffset) - *left;
        *width -= d;
        *x += c * d * xscale;
        *y -= s * d * yscale;
        *left = 0;
    } else {
        *left -= static_cast<float>(e->xoffset);
    }
    if (*top < e->yoffset) {
        const float d = static_cast<float>(e->yoffset) - *top;
        *height -= d;
        *x += s * d * xscale;
        *y += c * d * yscale;
        *top = 0;
    } else {
        *top -= static_cast<float>(e->yoffset);
    }
}

// First tile position and count along one axis of TPE_DrawTiled.
void TileAxis(bool tile, float pos, float size, int32_t lo, int32_t hi, float* first, int64_t* count)
{
    if (!tile) {
        *first = pos;
        *count = 1;
        return;
    }
    const float low = static_cast<float>(lo);
    *first = low + std::fmod(pos - low, size) - size;
    const double n = std::floor((size - 1.0 + static_cast<double>(hi - lo)) / size + 2.0);
    *count = n > 0 ? static_cast<int64_t>(n) : 0;
}

// Tile positions along one axis of Texture_DrawTiled: the first and the end (exclusive).
void TextureTileAxis(bool tile, float pos, int32_t size, float viewStart, float viewSize, int64_t* first, double* end)
{
    const int64_t p = std::lround(pos);
    *end = static_cast<double>(viewStart) + viewSize;
    if (!tile) {
        *first = p;
        return;
    }
    const int64_t r = p % size;
    int64_t start = r > 0 ? r : r + size;
    if (static_cast<double>(start) < viewStart) {
        // Steps of size until the view's start is reached, taken at once.
        const double steps = std::ceil((static_cast<double>(viewStart) - static_cast<double>(start)) / size);
        start += static_cast<int64_t>(steps) * size;
    }
    *first = start - size;
}

} // namespace

bool Texture_Draw(int32_t index, float x, float y)
{
    TextureSlot* s = Texture_GetSlot(index);
    if (!s) return false;
    const float w = s->width, h = s->height;
    const QuadCorners q = PlaceQuad(x, y, 0, 0, w, h, 0, 1);
    EmitQuad(s, q, 0, 0, w * s->inverseWidth, h * s->inverseHeight, GetQuadColours(0xFFFFFF, GetDrawAlpha()));
    return true;
}

bool TPE_Draw(TexturePageEntry* e, float x, float y)
{
    TextureSlot* s = EntrySlot(e);
    if (!s) return false;
    FixEmptyCrop(e);
    const float l = e->xoffset, t = e->yoffset;
    const QuadCorners q = PlaceQuad(x, y, l, t, l + e->cropWidth, t + e->cropHeight, 0, 1);
    float u0, v0, u1, v1;
    PageRect(e, s, &u0, &v0, &u1, &v1);
    EmitQuad(s, q, u0, v0, u1, v1, GetQuadColours(0xFFFFFF, GetDrawAlpha()));
    return true;
}

bool TPE_DrawPos(const TexturePageEntry* e, int32_t colour, float x1, float y1, float x2, float y2, float x3, float y3,
                 float x4, float y4, float alpha)
{
    TextureSlot* s = EntrySlot(e);
    if (!s) return false;
    const QuadCorners q = {{x1, x2, x3, x4}, {y1, y2, y3, y4}};
    float u0, v0, u1, v1;
    PageRect(e, s, &u0, &v0, &u1, &v1);
    EmitQuad(s, q, u0, v0, u1, v1, GetQuadColours(colour, alpha));
    return true;
}

bool Texture_DrawExt(int32_t index, int32_t colour, float xorig, float yorig, float x, float y, float xscale,
                     float yscale, float angle, float alpha)
{
    TextureSlot* s = Texture_GetSlot(index);
    if (!s) return false;
    if (s->width == 0 || s->height == 0) {
        s->width = s->height = 8;
        s->inverseWidth = s->inverseHeight = 0.125f;
    }
    const float w = s->width, h = s->height;
    const QuadCorners q =
        PlaceQuad(x, y, -xorig * xscale, -yorig * yscale, (w - xorig) * xscale, (h - yorig) * yscale, angle, 0.001f);
    const uint32_t c = ColourInPlace(colour, alpha, false);
    const uint32_t cs[4] = {c, c, c, c};
    EmitQuad(s, q, 0, 0, w * s->inverseWidth, h * s->inverseHeight, cs);
    return true;
}

bool TPE_DrawExt(TexturePageEntry* e, int32_t colour, float xorig, float yorig, float x, float y, float xscale,
                 float yscale, float angle, float alpha)
{
    TextureSlot* s = EntrySlot(e);
    if (!s) return false;
    FixEmptyCrop(e);
    const float l = -(xorig - e->xoffset) * xscale;
    const float r = e->cropWidth * xscale + l;
    const float t = -(yorig - e->yoffset) * yscale;
    const float b = e->cropHeight * yscale + t;
    const QuadCorners q = PlaceQuad(x, y, l, t, r, b, angle, 0.001f);
    float u0, v0, u1, v1;
    PageRect(e, s, &u0, &v0, &u1, &v1);
    EmitQuad(s, q, u0, v0, u1, v1, GetQuadColours(colour, alpha));
    return true;
}

bool Texture_DrawPart(int32_t index, int32_t colour, float left, float top, float width, float height, float x,
                      float y, float xscale, float yscale, float angle, float alpha)
{
    TextureSlot* s = Texture_GetSlot(index);
    if (!s) return false;
    const QuadCorners q = PlaceQuad(x, y, 0, 0, width * xscale, height * yscale, angle, 0.001f);
    const uint32_t c = ColourInPlace(colour, alpha, false);
    const uint32_t cs[4] = {c, c, c, c};
    EmitQuad(s, q, left * s->inverseWidth, top * s->inverseHeight, (left + width) * s->inverseWidth,
             (top + height) * s->inverseHeight, cs);
    return true;
}

bool TPE_DrawPart(const TexturePageEntry* e, int32_t colour, float left, float top, float width, float height, float x,
                  float y, float xscale, float yscale, float angle, float alpha)
{
    TextureSlot* s = EntrySlot(e);
    if (!s) return false;
    const float sn = std::sin(angle), cs = std::cos(angle);
    ClipToOffset(e, sn, cs, xscale, yscale, &left, &top, &width, &height, &x, &y);
    float w = width, h = height;
    if (e->cropWidth - left < w) w = e->cropWidth - left;
    if (e->cropHeight - top < h) h = e->cropHeight - top;
    if (w <= 0 || h <= 0) return true;
    const QuadCorners q = PlaceQuad(x, y, 0, 0, w * xscale, h * yscale, angle, 0.001f);
    const float rx = static_cast<float>(e->width) / e->cropWidth;
    const float ry = static_cast<float>(e->height) / e->cropHeight;
    EmitQuad(s, q, (e->x + left * rx) * s->inverseWidth, (e->y + top * ry) * s->inverseHeight,
             (e->x + (left + w) * rx) * s->inverseWidth, (e->y + (top + h) * ry) * s->inverseHeight,
             GetQuadColours(colour, alpha));
    return true;
}

bool Texture_DrawGeneral(int32_t index, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float left, float top,
                         float width, float height, float x, float y, float xscale, float yscale, float angle,
                         float alpha)
{
    TextureSlot* s = Texture_GetSlot(index);
    if (!s) return false;
    const QuadCorners q = PlaceQuad(x, y, 0, 0, width * xscale, height * yscale, angle, 0.0001f);
    const uint32_t cs[4] = {ColourInPlace(c1, alpha, false), ColourInPlace(c2, alpha, false),
                            ColourInPlace(c3, alpha, false), ColourInPlace(c4, alpha, false)};
    EmitQuad(s, q, left * s->inverseWidth, top * s->inverseHeight, (left + width) * s->inverseWidth,
             (top + height) * s->inverseHeight, cs);
    return true;
}

bool TPE_DrawGeneral(const TexturePageEntry* e, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float left, float top,
                     float width, float height, float x, float y, float xscale, float yscale, float angle, float alpha)
{
    TextureSlot* s = EntrySlot(e);
    if (!s) return false;
    ClipToOffset(e, std::sin(angle), std::cos(angle), xscale, yscale, &left, &top, &width, &height, &x, &y);
    const float w = e->cropWidth < width ? static_cast<float>(e->cropWidth) : width;
    const float h = e->cropHeight < height ? static_cast<float>(e->cropHeight) : height;
    const QuadCorners q = PlaceQuad(x, y, 0, 0, w * xscale, h * yscale, angle, 0.0001f);
    uint32_t cs[4] = {ColourInPlace(c1, alpha, true), ColourInPlace(c2, alpha, true), ColourInPlace(c3, alpha, true),
                      ColourInPlace(c4, alpha, true)};
    if (CornerIdFlag) {
        static constexpr uint32_t kIds[4] = {0, 1, 0x10000, 0x10001};
        for (int i = 0; i < 4; ++i) cs[i] = (cs[i] & 0xFFFEFFFEu) | kIds[i];
    }
    EmitQuad(s, q, (e->x + left) * s->inverseWidth, (e->y + top) * s->inverseHeight, (e->x + left + w) * s->inverseWidth,
             (e->y + top + h) * s->inverseHeight, cs);
    return true;
}

bool Texture_DrawTiled(int32_t index, bool tileX, bool tileY, int32_t colour, float xorig, float yorig, float x,
                       float y, float xscale, float yscale, float viewLeft, float viewTop, float viewWidth,
                       float viewHeight, float alpha)
{
    TextureSlot* s = Texture_GetSlot(index);
    if (!s) return false;
    const int32_t w = static_cast<int32_t>(s->width * xscale);
    const int32_t h = static_cast<int32_t>(s->height * yscale);
    if (w <= 0 || h <= 0) return false;
    int64_t col0 = 0, row0 = 0;
    double colEnd = 0, rowEnd = 0;
    TextureTileAxis(tileX, x, w, viewLeft, viewWidth, &col0, &colEnd);
    TextureTileAxis(tileY, y, h, viewTop, viewHeight, &row0, &rowEnd);
    const uint32_t c = ColourInPlace(colour, alpha, true);
    const float tw = s->width * xscale, th = s->height * yscale;
    const float u1 = s->width * s->inverseWidth, v1 = s->height * s->inverseHeight;
    const float z = g_DrawDepth;
    for (int64_t row = row0; static_cast<double>(row) < rowEnd; row += h) {
        for (int64_t col = col0; static_cast<double>(col) < colEnd; col += w) {
            const float px = static_cast<float>(col) - xorig * xscale;
            const float py = static_cast<float>(row) - yorig * yscale;
            auto* v = static_cast<BatchVertex2D*>(AllocVertices(PR_TriangleFan, s->texture, 24, 4));
            v[0] = BatchVertex2D {0, 0, c, px, py, z};
            v[1] = BatchVertex2D {u1, 0, c, px + tw, py, z};
            v[2] = BatchVertex2D {u1, v1, c, px + tw, py + th, z};
            v[3] = BatchVertex2D {0, v1, c, px, py + th, z};
            if (!tileX) break;
        }
        if (!tileY) break;
    }
    return true;
}

bool TPE_DrawTiled(TexturePageEntry* e, bool tileX, bool tileY, int32_t colour, float xorig, float yorig, float x,
                   float y, float xscale, float yscale, float alpha)
{
    TextureSlot* s = EntrySlot(e);
    if (!s) return false;
    if (xscale < 0.0001f || yscale < 0.0001f) return false;
    if (LayerSystemOn && !g_CameraManager.ActiveCameraIsSimple2D()) tileX = tileY = false;
    if (!tileX && !tileY) return TPE_DrawExt(e, colour, xorig, yorig, x, y, xscale, yscale, 0, alpha);

    const float a = e->originalWidth * xscale, b = e->originalHeight * yscale;
    // A frame of no size would tile without end.
    if ((tileX && !(a > 0)) || (tileY && !(b > 0))) return false;
    float firstX, firstY;
    int64_t columns, rows;
    TileAxis(tileX, x, a, g_CullRect.left, g_CullRect.right, &firstX, &columns);
    TileAxis(tileY, y, b, g_CullRect.top, g_CullRect.bottom, &firstY, &rows);

    const uint32_t* c = GetQuadColours(colour, alpha);
    float u0, v0, u1, v1;
    PageRect(e, s, &u0, &v0, &u1, &v1);
    const float ox = e->xoffset * xscale, oy = e->yoffset * yscale;
    const float cw = e->cropWidth * xscale, ch = e->cropHeight * yscale;
    const float z = g_DrawDepth;
    const int64_t runMax = (GetMaxBatchVertices() / 6) * 6;
    int64_t remaining = columns * rows * 6;
    int64_t cell = 0;
    while (remaining > 0) {
        const int32_t n = static_cast<int32_t>(remaining < runMax ? remaining : runMax);
        auto* v = static_cast<BatchVertex2D*>(AllocVertices(PR_TriangleList, s->texture, 24, n));
        for (int32_t i = 0; i < n; i += 6, ++cell) {
            const float cx = firstX + static_cast<float>(cell % columns) * a + ox;
            const float cy = firstY + static_cast<float>(cell / columns) * b + oy;
            const float l = cx, t = cy, r = cx + cw, btm = cy + ch;
            v[i + 0] = BatchVertex2D {u0, v1, c[0], l, btm, z};
            v[i + 1] = BatchVertex2D {u0, v0, c[1], l, t, z};
            v[i + 2] = BatchVertex2D {u1, v0, c[2], r, t, z};
            v[i + 3] = BatchVertex2D {u1, v0, c[2], r, t, z};
            v[i + 4] = BatchVertex2D {u1, v1, c[3], r, btm, z};
            v[i + 5] = BatchVertex2D {u0, v1, c[0], l, btm, z};
        }
        remaining -= n;
    }
    return true;
}

void DrawQuadTextured(GLTexture* texture, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, float x1, float y1,
                      float x2, float y2, float x3, float y3, float x4, float y4, float u0, float v0, float u1, float v1)
{
    const QuadCorners q = {{x1, x2, x3, x4}, {y1, y2, y3, y4}};
    const uint32_t cs[4] = {c0, c1, c2, c3};
    auto* v = static_cast<BatchVertex2D*>(AllocVertices(PR_TriangleList, texture, 24, 6));
    WriteQuad(v, q, u0, v0, u1, v1, cs);
}
