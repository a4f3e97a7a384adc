// CBackground: reading one BGND record and the three ways a background is drawn.
#include "Files/Background/Background_Class.h"

#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/ByteRead.h"

// Size from the entry's original (untrimmed) size; flags nonzero = true; the tileset part
// under the version rule, the tile id table used in place.
void CBackground::LoadFromChunk(const uint8_t* record, const uint8_t* image, int32_t majorVersion)
{
    m_transparent = ReadU32(record + 4) != 0;
    m_smooth = ReadU32(record + 8) != 0;
    m_preload = ReadU32(record + 12) != 0;
    const uint32_t entry = ReadU32(record + 16);
    m_entry = entry ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image + entry)) : nullptr;
    m_width = m_entry ? m_entry->originalWidth : 0;
    m_height = m_entry ? m_entry->originalHeight : 0;
    if (majorVersion < 2 || ReadI32(record + 20) < BACKGROUND_TILESET_MIN_VERSION) return;
    m_tileWidth = ReadI32(record + 24);
    m_tileHeight = ReadI32(record + 28);
    m_borderX = ReadI32(record + 32);
    m_borderY = ReadI32(record + 36);
    m_tileColumns = ReadI32(record + 40);
    m_framesPerTile = ReadI32(record + 44);
    m_tileCount = ReadI32(record + 48);
    m_frameTime = ReadI64(record + 56);
    m_tileIds = reinterpret_cast<const uint32_t*>(record + BACKGROUND_RECORD_TILESET_SIZE);
}

void CBackground::FreeTexture()
{
    if (m_textureSlot >= 0) Texture_Free(m_textureSlot);
    m_textureSlot = -1;
}

intptr_t CBackground::GetTexture() const
{
    return m_entry ? reinterpret_cast<intptr_t>(m_entry) : static_cast<intptr_t>(m_textureSlot);
}

bool CBackground::DrawPart(int32_t colour, float left, float top, float width, float height, float x, float y,
                           float xscale, float yscale, float alpha) const
{
    if (m_entry) return TPE_DrawPart(m_entry, colour, left, top, width, height, x, y, xscale, yscale, 0, alpha);
    return Texture_DrawPart(m_textureSlot, colour, left, top, width, height, x, y, xscale, yscale, 0, alpha);
}

// Degrees to radians in single precision, as every caller of the page routines does.
bool CBackground::DrawGeneral(int32_t c1, int32_t c2, int32_t c3, int32_t c4, float left, float top, float width,
                              float height, float x, float y, float xscale, float yscale, float angle, float alpha) const
{
    const float radians = angle * 3.1415927f / 180.0f;
    if (m_entry)
        return TPE_DrawGeneral(m_entry, c1, c2, c3, c4, left, top, width, height, x, y, xscale, yscale, radians, alpha);
    return Texture_DrawGeneral(m_textureSlot, c1, c2, c3, c4, left, top, width, height, x, y, xscale, yscale, radians,
                               alpha);
}

// The entry tiles over the current view from origin (0, 0); the area goes only to the slot form.
bool CBackground::DrawTiled(bool tileX, bool tileY, int32_t colour, float x, float y, float xscale, float yscale,
                            float areaLeft, float areaTop, float areaWidth, float areaHeight, float alpha) const
{
    if (m_entry) return TPE_DrawTiled(m_entry, tileX, tileY, colour, 0, 0, x, y, xscale, yscale, alpha);
    return Texture_DrawTiled(m_textureSlot, tileX, tileY, colour, 0, 0, x, y, xscale, yscale, areaLeft, areaTop,
                             areaWidth, areaHeight, alpha);
}
