// One font: construction from a FONT record or a built-in record, glyph lookup, and drawing
// and measuring one line of code points.
#include "Files/Font/Font_Class.h"

#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Run_Frame.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kReplacementCode = 0x25AF;   // white vertical rectangle
constexpr float kDegreesToRadians = 0.017453292f;
// Below this angle (degrees) transformed text is drawn unrotated.
constexpr float kAngleThreshold = 0.001f;

char* CopyText(const char* text)
{
    if (!text) text = "";
    const size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC(n));
    memcpy(copy, text, n);
    return copy;
}

// (int)(alpha * 255) saturated to 0..255 (NaN gives 0) in the top byte over the colour.
uint32_t TextColourWord(int32_t colour, float alpha)
{
    const float a = alpha * 255.0f;
    const uint32_t byte = a >= 255.0f ? 255u : (a > 0.0f ? static_cast<uint32_t>(a) : 0u);
    return (static_cast<uint32_t>(colour) & 0xFFFFFFu) | byte << 24;
}

// Corner colours top-left, top-right, bottom-right, bottom-left; with corner ids on, bit 0 of
// red and of blue carry the corner number.
void CornerWords(uint32_t w, uint32_t out[4])
{
    if (!CornerIdFlag) {
        out[0] = out[1] = out[2] = out[3] = w;
        return;
    }
    const uint32_t base = w & 0xFFFEFFFEu;
    out[0] = base;
    out[1] = base | 1u;
    out[2] = base | 0x10000u;
    out[3] = base | 0x10001u;
}

FontGlyph* GlyphAt(const uint8_t* image, uint32_t offset)
{
    return reinterpret_cast<FontGlyph*>(const_cast<uint8_t*>(image + offset));
}

} // namespace

void GlyphCache::FreeCells()
{
    for (GlyphCell* c = head; c;) {
        GlyphCell* next = c->next;
        delete c;
        c = next;
    }
    head = tail = nullptr;
    cellCount = 0;
}

CFontTQ::CFontTQ() = default;

CFontTQ::~CFontTQ()
{
    Clear();
    m_glyphCache.FreeCells();
}

// The glyph count, character set, antialias level and page size stay for the constructor
// that follows to set.
void CFontTQ::Clear()
{
    MEM_FREE(m_name);
    m_name = nullptr;
    MEM_FREE(m_fileBytes);
    m_fileBytes = nullptr;
    m_fileLength = 0;
    MEM_FREE(m_glyphs);
    m_glyphs = nullptr;
    MEM_FREE(m_cacheCells);
    m_cacheCells = nullptr;
    if (m_textureIndex >= 0) Texture_Free(m_textureIndex);
    if (m_ownsEntry) MEM_FREE(m_entry);
    m_entry = nullptr;
    m_ownsEntry = false;
    m_size = 12;
    m_ascenderOffset = 0;
    m_bold = m_italic = false;
    m_first = 32;
    m_last = 128;
    m_xscale = m_yscale = 1;
    m_texelMargin = 0;
    m_spriteIndex = -1;
    m_textureIndex = -1;
    m_lineHeight = 0;
    m_valid = true;
}

// Records above version 16 carry the ascender offset at 40 and everything behind it moves
// down by 4 bytes. The chunk reader has checked every offset followed here.
void CFontTQ::LoadRecord(const uint8_t* record, const uint8_t* image, int32_t version)
{
    Clear();
    const bool withAscender = version > 16;
    const uint32_t entry = ReadU32(record + 28);
    m_entry = entry ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(image + entry)) : nullptr;
    const int32_t size = ReadI32(record + 8);
    if (withAscender && size < 0) {
        const uint32_t bits = static_cast<uint32_t>(size) & 0x7FFFFFFFu;
        memcpy(&m_size, &bits, sizeof m_size);
    } else {
        m_size = static_cast<float>(size);
    }
    m_ascenderOffset = withAscender ? ReadI32(record + 40) : 0;
    m_bold = ReadU32(record + 12) != 0;
    m_italic = ReadU32(record + 16) != 0;
    const uint32_t packed = ReadU32(record + 20);
    m_first = static_cast<int32_t>(packed & 0xFFFF);
    if ((packed >> 16) & 0xFF) m_charset = static_cast<int32_t>((packed >> 16) & 0xFF);
    if (packed >> 24) m_antialias = static_cast<int32_t>(packed >> 24) - 1;
    m_last = ReadI32(record + 24);
    m_pageWidth = m_entry ? m_entry->width : 0;
    m_pageHeight = m_entry ? m_entry->height : 0;
    m_xscale = ReadF32(record + 32);
    m_yscale = ReadF32(record + 36);
    const uint32_t list = withAscender ? 44 : 40;
    m_glyphCount = ReadI32(record + list);
    if (m_glyphCount > 0) {
        m_glyphs = static_cast<FontGlyph**>(MEM_ALLOC(sizeof(FontGlyph*) * static_cast<size_t>(m_glyphCount)));
        for (int32_t i = 0; i < m_glyphCount; ++i) {
            m_glyphs[i] = GlyphAt(image, ReadU32(record + list + 4 + 4 * static_cast<uint32_t>(i)));
            if (m_glyphs[i]->height > m_lineHeight) m_lineHeight = m_glyphs[i]->height;
        }
    } else {
        m_glyphCount = 0;
    }
    const uint32_t fontName = ReadU32(record + 4);
    m_name = CopyText(fontName ? reinterpret_cast<const char*>(image + fontName) : "");
}

// The page becomes a texture slot that lives for the run; the glyph records with their
// kerning pairs are copied into one block behind the pointer table.
void CFontTQ::CreateFromRecord(const BuiltinFontRecord* r)
{
    Clear();
    const int32_t slot = Texture_CreateFromData(r->png, r->pngLength);
    const TextureSlot* s = Texture_GetSlot(slot);
    if (!s || r->glyphCount < 0) {
        m_valid = false;
        return;
    }
    m_entry = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry)));
    *m_entry = TexturePageEntry {0, 0, s->width, s->height, 0, 0, s->width, s->height, s->width, s->height,
                                 static_cast<int16_t>(slot)};
    m_ownsEntry = true;
    m_pageWidth = s->width;
    m_pageHeight = s->height;
    m_size = static_cast<float>(r->size);
    m_bold = r->bold != 0;
    m_italic = r->italic != 0;
    m_first = static_cast<int32_t>(r->packed & 0xFFFF);
    if ((r->packed >> 16) & 0xFF) m_charset = static_cast<int32_t>((r->packed >> 16) & 0xFF);
    if (r->packed >> 24) m_antialias = static_cast<int32_t>(r->packed >> 24) - 1;
    m_last = r->last;
    m_xscale = r->xscale;
    m_yscale = r->yscale;
    m_glyphCount = r->glyphCount;
    size_t bytes = sizeof(FontGlyph*) * static_cast<size_t>(m_glyphCount);
    for (int32_t i = 0; i < m_glyphCount; ++i) bytes += 16 + 4 * static_cast<size_t>(r->glyphs[i].head.kerningCount);
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC(bytes ? bytes : 1));
    m_glyphs = reinterpret_cast<FontGlyph**>(block);
    uint8_t* at = block + sizeof(FontGlyph*) * static_cast<size_t>(m_glyphCount);
    for (int32_t i = 0; i < m_glyphCount; ++i) {
        const BuiltinFontGlyph& g = r->glyphs[i];
        memcpy(at, &g.head, 16);
        if (g.head.kerningCount) memcpy(at + 16, g.kerning, 4 * static_cast<size_t>(g.head.kerningCount));
        m_glyphs[i] = reinterpret_cast<FontGlyph*>(at);
        if (g.head.height > m_lineHeight) m_lineHeight = g.head.height;
        at += 16 + 4 * static_cast<size_t>(g.head.kerningCount);
    }
    m_name = CopyText(r->fontName);
}

// Glyph i (code first + i) takes {x, y, width, height} from four bytes; shift = width.
void CFontTQ::CreateFromGlyphData(const uint8_t* bytes, int32_t first, int32_t last, int32_t texture)
{
    m_name = CopyText("debug");
    m_size = 10;
    m_ascenderOffset = 0;
    m_bold = m_italic = false;
    m_charset = 0;
    m_antialias = 3;
    m_texelMargin = 0.5f;
    m_first = first;
    m_last = last;
    m_glyphCount = last >= first ? last - first + 1 : 0;
    const size_t count = static_cast<size_t>(m_glyphCount);
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(count * (sizeof(FontGlyph*) + 16) + 1));
    m_glyphs = reinterpret_cast<FontGlyph**>(block);
    auto* records = reinterpret_cast<FontGlyph*>(block + count * sizeof(FontGlyph*));
    for (int32_t i = 0; i < m_glyphCount; ++i) {
        const uint8_t* b = bytes + 4 * i;
        FontGlyph& g = records[i];
        g.code = static_cast<uint16_t>(first + i);
        g.x = b[0];
        g.y = b[1];
        g.width = b[2];
        g.height = b[3];
        g.shift = b[2];
        g.offset = 0;
        m_glyphs[i] = &g;
        if (g.height > m_lineHeight) m_lineHeight = g.height;
    }
    m_entry = static_cast<TexturePageEntry*>(MEM_ALLOC(sizeof(TexturePageEntry)));
    *m_entry = TexturePageEntry {0, 0, 256, 128, 0, 0, 256, 128, 256, 128, static_cast<int16_t>(texture)};
    m_ownsEntry = true;
    m_pageWidth = 256;
    m_pageHeight = 128;
}

FontGlyph* CFontTQ::Bisect(uint32_t code) const
{
    int32_t low = 0, high = m_glyphCount - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const uint32_t c = m_glyphs[middle]->code;
        if (c == code) return m_glyphs[middle];
        if (c < code) low = middle + 1;
        else high = middle - 1;
    }
    return nullptr;
}

// A glyph of a cache font that is not on the page is rendered into the cache first; every
// returned cache glyph has its cell stamped with the current frame.
FontGlyph* CFontTQ::FindGlyph(uint32_t code)
{
    FontGlyph* g = Bisect(code);
    if (!g && code != kReplacementCode) g = Bisect(kReplacementCode);
    if (!g || !m_cacheCells) return g;
    int32_t index = 0;
    while (index < m_glyphCount && m_glyphs[index] != g) ++index;
    const auto frame = static_cast<int32_t>(g_FrameTiming.frameCounter);
    if (g->NotCached() && GlyphCache_Load) m_cacheCells[index] = GlyphCache_Load(&m_glyphCache, g, frame, m_antialias != 0);
    if (m_cacheCells[index]) m_cacheCells[index]->frameStamp = frame;
    return g;
}

int32_t CFontTQ::GetGlyphAdvance(uint32_t code)
{
    const FontGlyph* g = FindGlyph(code);
    return g ? g->shift : 0;
}

intptr_t CFontTQ::GetTexture() const
{
    return m_entry ? reinterpret_cast<intptr_t>(m_entry) : static_cast<intptr_t>(m_textureIndex);
}

void CFontTQ::FreeTexture()
{
    Texture_Free(m_textureIndex);
    m_textureIndex = -1;
}

int32_t CFontTQ::PageSlot() const
{
    if (m_entry) return m_entry->texture;
    return m_textureIndex;
}

int32_t CFontTQ::TextWidth(const uint32_t* text)
{
    if (!text) return 0;
    int32_t w = 0;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = FindGlyph(*p);
        w = static_cast<int32_t>(static_cast<float>(w) + static_cast<float>(g ? g->shift : 0) * m_xscale);
    }
    return w;
}

int32_t CFontTQ::TextHeight(const uint32_t*) const
{
    return static_cast<int32_t>(static_cast<float>(m_lineHeight) * m_yscale);
}

void CFontTQ::Draw(const uint32_t* text, int32_t colour, float x, float y, float alpha)
{
    DrawQuads(text, colour, x, y, m_xscale, m_yscale, 0, alpha, false);
}

void CFontTQ::DrawTransformed(const uint32_t* text, int32_t colour, float x, float y, float xscale, float yscale,
                              float angle, float alpha)
{
    DrawQuads(text, colour, x, y, xscale, yscale, angle, alpha, true);
}

void CFontTQ::DrawColour(const uint32_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float x, float y,
                         float alpha)
{
    DrawGradient(text, c1, c2, c3, c4, x, y, m_xscale, m_yscale, 0, alpha, false);
}

void CFontTQ::DrawColourTransformed(const uint32_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float x,
                                    float y, float xscale, float yscale, float angle, float alpha)
{
    DrawGradient(text, c1, c2, c3, c4, x, y, xscale, yscale, angle, alpha, true);
}

// One quad of six vertices per glyph covering its image and one texel around it (plus the
// texel margin). The plain draw steps one pixel out unscaled; the transformed draw scales
// that step and, from the angle threshold on, runs the pen along the angle.
void CFontTQ::DrawQuads(const uint32_t* text, int32_t colour, float x, float y, float sx, float sy, float angle,
                        float alpha, bool transformed)
{
    if (!text || m_spriteIndex >= 0) return;
    const TextureSlot* s = Texture_GetSlot(PageSlot());
    if (!s) return;
    const float m = m_texelMargin;
    const bool rotated = transformed && std::fabs(angle) >= kAngleThreshold;
    const float r = angle * kDegreesToRadians;
    const float S = rotated ? std::sin(r) : 0.0f, C = rotated ? std::cos(r) : 1.0f;
    if (rotated) {
        x -= S * sy * static_cast<float>(m_ascenderOffset);
        y -= C * sy * static_cast<float>(m_ascenderOffset);
    } else {
        y -= static_cast<float>(m_ascenderOffset) * sy;
    }
    // Texture coordinates: relative to the entry with the margin, or to the slot without.
    const float ex = m_entry ? m_entry->x : 0, ey = m_entry ? m_entry->y : 0;
    const float um = m_entry ? m : 0.0f;
    uint32_t c[4];
    CornerWords(TextColourWord(colour, alpha), c);
    const float z = g_DrawDepth;
    float penX = x, penY = y;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = FindGlyph(*p);
        if (!g) continue;
        const float w = g->width, h = g->height, o = g->offset, shift = g->shift;
        float qx[4], qy[4];   // top-left, top-right, bottom-right, bottom-left
        if (rotated) {
            const float px = penX + C * sx * o - 1, py = penY - S * sx * o - 1;
            const float ax = C * (w + 2) * sx, ay = -S * (w + 2) * sx;
            const float dx = S * (h + 2) * sy, dy = C * (h + 2) * sy;
            qx[0] = px - m, qy[0] = py - m;
            qx[1] = px + ax - m, qy[1] = py + ay - m;
            qx[2] = px + ax + dx + m, qy[2] = py + ay + dy + m;
            qx[3] = px + dx + m, qy[3] = py + dy + m;
            penX += C * sx * shift;
            penY -= S * sx * shift;
        } else {
            const float left = transformed ? penX + (o - 1) * sx : penX + o * sx - 1;
            const float top = transformed ? penY - sy : penY - 1;
            qx[0] = qx[3] = left - m;
            qx[1] = qx[2] = left + m + (w + 2) * sx;
            qy[0] = qy[1] = top - m;
            qy[2] = qy[3] = top + m + (h + 2) * sy;
            penX += shift * sx;
        }
        const float u0 = (ex + g->x - 1 - um) * s->inverseWidth, u1 = (ex + g->x - 1 + w + 2 + um) * s->inverseWidth;
        const float v0 = (ey + g->y - 1 - um) * s->inverseHeight, v1 = (ey + g->y - 1 + h + 2 + um) * s->inverseHeight;
        auto* v = static_cast<BatchVertex2D*>(AllocVertices(PR_TriangleList, s->texture, 24, 6));
        v[0] = BatchVertex2D {u0, v0, c[0], qx[0], qy[0], z};
        v[1] = BatchVertex2D {u1, v0, c[1], qx[1], qy[1], z};
        v[2] = BatchVertex2D {u1, v1, c[2], qx[2], qy[2], z};
        v[3] = v[2];
        v[4] = BatchVertex2D {u0, v1, c[3], qx[3], qy[3], z};
        v[5] = v[0];
    }
}

// Colours spread over the whole line: each glyph's left and right edges take the mix at the
// fraction of the line width before and after it. Glyphs go through the general rectangle
// draw of the texture-page entry, or of the texture slot.
void CFontTQ::DrawGradient(const uint32_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float x, float y,
                           float sx, float sy, float angle, float alpha, bool transformed)
{
    if (!text || m_spriteIndex >= 0) return;
    if (!m_entry && m_textureIndex < 0) return;
    const float total = static_cast<float>(TextWidth(text));
    const float r = angle * kDegreesToRadians;
    const float S = transformed ? std::sin(r) : 0.0f, C = transformed ? std::cos(r) : 1.0f;
    if (transformed) {
        x -= S * sy * static_cast<float>(m_ascenderOffset);
        y -= C * sy * static_cast<float>(m_ascenderOffset);
    } else {
        y -= static_cast<float>(m_ascenderOffset) * m_yscale;
    }
    const uint32_t u1 = static_cast<uint32_t>(c1), u2 = static_cast<uint32_t>(c2);
    const uint32_t u3 = static_cast<uint32_t>(c3), u4 = static_cast<uint32_t>(c4);
    float penX = x, penY = y, d = 0;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = FindGlyph(*p);
        if (!g) continue;
        const float d2 = d + static_cast<float>(g->shift) * m_xscale;
        const auto tl = static_cast<int32_t>(MergeColour(u1, u2, d / total));
        const auto tr = static_cast<int32_t>(MergeColour(u1, u2, d2 / total));
        const auto br = static_cast<int32_t>(MergeColour(u4, u3, d2 / total));
        const auto bl = static_cast<int32_t>(MergeColour(u4, u3, d / total));
        const float left = static_cast<float>(g->x - 1), top = static_cast<float>(g->y - 1);
        const float w = static_cast<float>(g->width + 2), h = static_cast<float>(g->height + 2);
        float px, py, qsx, qsy, qa;
        if (transformed) {
            px = penX + static_cast<float>(g->offset - 1) * sx;
            py = penY - sy;
            qsx = sx;
            qsy = sy;
            qa = r;
            penX += C * static_cast<float>(g->shift) * sx;
            penY -= S * static_cast<float>(g->shift) * sx;
        } else {
            px = penX + static_cast<float>(g->offset - 1);
            py = penY - 1;
            qsx = m_entry ? m_xscale : 1.0f;
            qsy = m_entry ? m_yscale : 1.0f;
            qa = 0;
            penX += static_cast<float>(g->shift) * m_xscale;
        }
        if (m_entry)
            TPE_DrawGeneral(m_entry, tl, tr, br, bl, left, top, w, h, px, py, qsx, qsy, qa, alpha);
        else
            Texture_DrawGeneral(m_textureIndex, tl, tr, br, bl, left, top, w, h, px, py, qsx, qsy, qa, alpha);
        d = d2;
    }
}
