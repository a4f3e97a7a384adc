// The texture slot table: small integer texture indices for GL textures, the hand-off from
// the data file's TXTR chunk, and the routines that draw textures and texture-page entries.
#ifndef RUNNER_GRAPHICS_GRAPHICS_TEXTURE_H
#define RUNNER_GRAPHICS_GRAPHICS_TEXTURE_H

#include <cstdint>
#include <string>

class GLTexture;
struct ChunkView;
class ImageBounds;
class CBitmap32;

// One texture index: the GL texture with the image size drawing uses for texture coordinates.
struct TextureSlot {
    GLTexture* texture;      // null once freed
    int16_t width;
    int16_t height;
    float inverseWidth;      // 1 / GL texture width
    float inverseHeight;     // 1 / GL texture height
    bool inUse;
};

// A rectangle on a texture page, used in place inside the game data image (TPAG chunk).
#pragma pack(push, 1)
struct TexturePageEntry {
    int16_t x, y;                   // rectangle on the page
    int16_t width, height;
    int16_t xoffset, yoffset;       // where the drawn rectangle starts inside the frame
    int16_t cropWidth, cropHeight;  // the drawn rectangle
    int16_t originalWidth, originalHeight;
    int16_t texture;                // page number in the file; after loading, the texture index
};
#pragma pack(pop)
static_assert(sizeof(TexturePageEntry) == 22, "texture page entries are 22 bytes");

// The table: never shrunk while the program runs.
extern TextureSlot** g_TextureSlots;
extern int32_t g_TextureSlotCount;
// The stage on which the batch binds its texture.
extern int32_t g_BaseTextureStage;
// The surface-depth switch of the surface built-ins: new surface textures get a depth-stencil
// buffer while it is on (surface_depth_disable stores its negation).
extern bool g_SurfaceDepthEnabled;
// Page number -> texture index of the last TXTR chunk read.
extern int32_t* g_TexturePageMap;
extern int32_t g_TexturePageMapCount;

int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, int32_t flag = 0, int32_t surfaceKind = 0);
int32_t Texture_CreateFromData(const void* data, int32_t size);
int32_t Texture_CreateFromDataFlagged(const void* data, int32_t size, bool scalable);
// Pixels when byteCount is width x height x 4 (uploaded at once), else encoded data.
int32_t Texture_CreateFromRGBA(int32_t width, int32_t height, const void* bytes, int32_t byteCount);
int32_t Texture_CreateFromBitmap32(CBitmap32* bitmap);
int32_t Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* alpha);
int32_t Texture_AddExisting(GLTexture* texture, int32_t width, int32_t height);

void Texture_Free(int32_t index);
bool Texture_Exists(int32_t index);
TextureSlot* Texture_GetSlot(int32_t index);
GLTexture* Texture_GetGL(int32_t index);
float Texture_GetUScale(int32_t index);
float Texture_GetVScale(int32_t index);
void Texture_Prefetch(int32_t index);
void Texture_Flush(int32_t index);
void Texture_FreeAll();
void Texture_FreeSlots();

// The texture index of a page number of the last TXTR chunk, -1 outside the map.
int32_t TexturePageMap_Lookup(int32_t page);
// The TXTR reader of the data-file dispatch: creates a texture per page and rewrites the TPAG
// entries' page numbers into texture indices. False (with the reason) for a damaged chunk.
bool ReadTexturesChunk(const ChunkView& chunk, const ImageBounds& image, std::string* error);
// Texture groups follow the page map; declared weak until the texture-group code is linked.
void TextureGroup_RemapTextures() __attribute__((weak));

// Drawing whole textures (by slot index) and texture-page entries as quads in the vertex batch.
// Angles are radians; corner colours run top-left, top-right, bottom-right, bottom-left. Each
// answers false for a null entry or an invalid texture index, true when it drew or clipped to
// nothing.
bool Texture_Draw(int32_t index, float x, float y);
bool TPE_Draw(TexturePageEntry* entry, float x, float y);
// The entry on the corners top-left (x1, y1), top-right, bottom-right, bottom-left (x4, y4).
bool TPE_DrawPos(const TexturePageEntry* entry, int32_t colour, float x1, float y1, float x2, float y2, float x3,
                 float y3, float x4, float y4, float alpha);
// Scaled and rotated about (x, y), with (xorig, yorig) of the image at that point.
bool Texture_DrawExt(int32_t index, int32_t colour, float xorig, float yorig, float x, float y, float xscale,
                     float yscale, float angle, float alpha);
bool TPE_DrawExt(TexturePageEntry* entry, int32_t colour, float xorig, float yorig, float x, float y, float xscale,
                 float yscale, float angle, float alpha);
// The rectangle (left, top, width, height) of the image with its top-left at (x, y).
bool Texture_DrawPart(int32_t index, int32_t colour, float left, float top, float width, float height, float x,
                      float y, float xscale, float yscale, float angle, float alpha);
bool TPE_DrawPart(const TexturePageEntry* entry, int32_t colour, float left, float top, float width, float height,
                  float x, float y, float xscale, float yscale, float angle, float alpha);
// As the part routines, with one colour per corner (c1 top-left to c4 bottom-left).
bool Texture_DrawGeneral(int32_t index, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float left, float top,
                         float width, float height, float x, float y, float xscale, float yscale, float angle,
                         float alpha);
bool TPE_DrawGeneral(const TexturePageEntry* entry, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float left,
                     float top, float width, float height, float x, float y, float xscale, float yscale, float angle,
                     float alpha);
// Tiles across the view rectangle in the chosen directions, one fan per tile.
bool Texture_DrawTiled(int32_t index, bool tileX, bool tileY, int32_t colour, float xorig, float yorig, float x,
                       float y, float xscale, float yscale, float viewLeft, float viewTop, float viewWidth,
                       float viewHeight, float alpha);
// Tiles across the culling rectangle in the chosen directions, in runs of batch vertices.
bool TPE_DrawTiled(TexturePageEntry* entry, bool tileX, bool tileY, int32_t colour, float xorig, float yorig, float x,
                   float y, float xscale, float yscale, float alpha);
// One quad of a GL texture on the four corners (top-left, top-right, bottom-right, bottom-left)
// with the texture rectangle (u0, v0)-(u1, v1) and the four corner colours.
void DrawQuadTextured(GLTexture* texture, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, float x1, float y1,
                      float x2, float y2, float x3, float y3, float x4, float y4, float u0, float v0, float u1,
                      float v1);

#endif
