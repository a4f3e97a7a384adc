// CBackground: a named image on a texture page with its option flags and, for tilesets, the tile grid.
#ifndef RUNNER_BACKGROUND_BACKGROUND_CLASS_H
#define RUNNER_BACKGROUND_BACKGROUND_CLASS_H

#include <cstdint>

struct TexturePageEntry;

// Size of a BGND record up to the tile id table, and up to the tileset fields.
constexpr uint32_t BACKGROUND_RECORD_BASE_SIZE = 20;
constexpr uint32_t BACKGROUND_RECORD_TILESET_SIZE = 64;
// The tileset fields of a record are read from this tileset record version on.
constexpr int32_t BACKGROUND_TILESET_MIN_VERSION = 2;

class CBackground {
public:
    // Fills the background from its BGND record; image is the loaded data file the record's
    // offsets point into. The tileset fields are read only for data of major version 2 or more
    // whose record carries tileset version 2 or more. The reader checks the offsets first.
    void LoadFromChunk(const uint8_t* record, const uint8_t* image, int32_t majorVersion);
    // Frees the texture slot of its own, when it holds one.
    void FreeTexture();

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // The texture-page entry when there is one, else the texture slot number (-1).
    intptr_t GetTexture() const;

    // The rectangle (left, top, width, height) of the image at (x, y), scaled, not rotated.
    bool DrawPart(int32_t colour, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, float alpha) const;
    // The same rectangle with four corner colours (top-left, top-right, bottom-right,
    // bottom-left) and a rotation in degrees.
    bool DrawGeneral(int32_t c1, int32_t c2, int32_t c3, int32_t c4, float left, float top, float width, float height,
                     float x, float y, float xscale, float yscale, float angle, float alpha) const;
    // The image repeated from (x, y) along the axes whose flag is set; the area is used only
    // when the background has a texture slot rather than an entry.
    bool DrawTiled(bool tileX, bool tileY, int32_t colour, float x, float y, float xscale, float yscale,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha) const;

    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_transparent = false;
    bool m_smooth = false;
    bool m_preload = false;
    int32_t m_textureSlot = -1;
    TexturePageEntry* m_entry = nullptr;   // inside the loaded data file, not owned

    // Tileset description; all 0 unless the record carries it.
    int32_t m_tileWidth = 0;
    int32_t m_tileHeight = 0;
    int32_t m_borderX = 0;
    int32_t m_borderY = 0;
    int32_t m_tileColumns = 0;
    int32_t m_framesPerTile = 0;
    int32_t m_tileCount = 0;
    int64_t m_frameTime = 0;               // microseconds per animation frame
    const uint32_t* m_tileIds = nullptr;   // tile count x frames per tile, inside the data file
};

#endif
