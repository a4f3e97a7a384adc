// The texture slot table: small integer texture indices for GL textures, and the hand-off from
// the data file's TXTR chunk.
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

#endif
