// One font: its glyph records, the image they are cut from, and drawing and measuring one line
// of text given as 32-bit code points.
#ifndef RUNNER_FONT_FONT_CLASS_H
#define RUNNER_FONT_FONT_CLASS_H

#include <cstdint>
#include <cstring>

struct TexturePageEntry;
class GLTexture;

// The glyph record: the same 16 bytes in the data file, in built-in font records and in
// memory, followed by its kerning pairs {int16 preceding code, int16 adjustment}. Packed:
// data-file records are used in place at whatever offset the file gives.
#pragma pack(push, 1)
struct FontGlyph {
    uint16_t code;       // Basic Multilingual Plane only
    int16_t x, y;        // image rectangle (x = y = -1: a FreeType glyph not in the cache)
    int16_t width;       // pixels; for sprite fonts the frame index
    int16_t height;
    int16_t shift;       // pen advance
    int16_t offset;      // added to the pen to place the image's left edge
    uint16_t kerningCount;

    // Kerning pair i (no bounds check; i < kerningCount).
    void KerningPair(int32_t i, int16_t* preceding, int16_t* adjustment) const
    {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(this) + 16 + 4 * i;
        memcpy(preceding, p, 2);
        memcpy(adjustment, p + 2, 2);
    }
    bool NotCached() const { return static_cast<uint16_t>(x) == 0xFFFF && static_cast<uint16_t>(y) == 0xFFFF; }
};
#pragma pack(pop)
static_assert(sizeof(FontGlyph) == 16, "glyph records are 16 bytes");

// One cell of a glyph cache page and the cache itself, held by FreeType fonts only. The
// cache's rendering lives with the FreeType code.
struct GlyphCell {
    GlyphCell* next = nullptr;
    GlyphCell* previous = nullptr;
    FontGlyph* glyph = nullptr;   // null while free
    int32_t x = 0, y = 0;         // top-left pixel on the page
    int32_t frameStamp = 0;       // frame of the last use while a glyph is held
};

struct GlyphCache {
    GlyphCell* head = nullptr;    // loaded most recently
    GlyphCell* tail = nullptr;    // loaded longest ago
    GLTexture* page = nullptr;
    int32_t pageTextureIndex = -1;
    int32_t cellCount = 0;
    void* face = nullptr;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t pageWidth = 0, pageHeight = 0;
    int32_t spacingX = 2, spacingY = 2;

    // Deletes every cell and empties the list.
    void FreeCells();
};

// Renders a glyph that is not cached into the cache and answers the cell now holding it.
// Defined with the FreeType glyph cache; absent (null) until that code is linked.
GlyphCell* GlyphCache_Load(GlyphCache* cache, FontGlyph* glyph, int32_t frame, bool smooth) __attribute__((weak));

// A built-in font record: the fields of a data-file font record with the glyphs and their
// kerning pairs given by pointer and the page as PNG bytes.
struct BuiltinFontGlyph {
    FontGlyph head;                  // kerningCount pairs follow at kerning
    const int16_t* kerning;          // 2 * head.kerningCount values
};
struct BuiltinFontRecord {
    const char* resourceName;
    const char* fontName;
    int32_t size;
    uint32_t bold;
    uint32_t italic;
    uint32_t packed;                 // first | character set << 16 | (antialias + 1) << 24
    int32_t last;
    float xscale, yscale;
    int32_t glyphCount;
    const BuiltinFontGlyph* glyphs;
    int32_t kerningTotal;
    const uint8_t* png;
    int32_t pngLength;
};

class CFontTQ {
public:
    CFontTQ();
    virtual ~CFontTQ();
    CFontTQ(const CFontTQ&) = delete;
    CFontTQ& operator=(const CFontTQ&) = delete;

    // Frees what the font owns and resets the fields to their defaults.
    void Clear();

    // Constructors; a failure clears m_valid.
    // One FONT record at record (offsets relative to image) in the layout of format version.
    void LoadRecord(const uint8_t* record, const uint8_t* image, int32_t version);
    // A built-in font: the PNG becomes a texture slot; glyphs and kerning are copied.
    void CreateFromRecord(const BuiltinFontRecord* record);
    // The legacy built-in font: 4 bytes {x, y, width, height} per code first..last on a 256 x 128 texture.
    void CreateFromGlyphData(const uint8_t* bytes, int32_t first, int32_t last, int32_t texture);

    // The glyph of code, else the U+25AF glyph, else null; loads uncached glyphs of a cache font.
    FontGlyph* FindGlyph(uint32_t code);
    // The glyph's shift, 0 without a glyph.
    int32_t GetGlyphAdvance(uint32_t code);

    // One line of code points (ended by 0). Colours are script colours, alpha 0..1, angles in
    // degrees. The colour forms spread colour 1 top-left, 2 top-right, 3 bottom-right and 4
    // bottom-left over the whole line.
    void Draw(const uint32_t* text, int32_t colour, float x, float y, float alpha);
    void DrawTransformed(const uint32_t* text, int32_t colour, float x, float y, float xscale, float yscale,
                         float angle, float alpha);
    void DrawColour(const uint32_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float x, float y,
                    float alpha);
    void DrawColourTransformed(const uint32_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float x, float y,
                               float xscale, float yscale, float angle, float alpha);
    // Sum of the scaled shifts, truncated at every step; 0 for null.
    int32_t TextWidth(const uint32_t* text);
    // Line height times the y scale, truncated; the text is not looked at.
    int32_t TextHeight(const uint32_t* text) const;

    const char* GetFontName() const { return m_name; }
    float GetSize() const { return m_size; }
    bool GetBold() const { return m_bold; }
    bool GetItalic() const { return m_italic; }
    int32_t GetFirst() const { return m_first; }
    int32_t GetLast() const { return m_last; }
    // The texture-page entry when there is one, else the texture index.
    intptr_t GetTexture() const;
    // Frees the slot at the texture index and forgets it.
    void FreeTexture();

    char* m_name = nullptr;
    TexturePageEntry* m_entry = nullptr;
    FontGlyph** m_glyphs = nullptr;
    uint8_t* m_fileBytes = nullptr;
    int32_t m_fileLength = 0;
    GlyphCache m_glyphCache;
    GlyphCell** m_cacheCells = nullptr;
    float m_size = 12;
    int32_t m_ascenderOffset = 0;
    int32_t m_charset = 0;
    int32_t m_antialias = 0;
    int32_t m_first = 32;
    int32_t m_last = 128;
    int32_t m_spriteIndex = -1;
    int32_t m_pageWidth = 0;
    int32_t m_pageHeight = 0;
    int32_t m_lineHeight = 0;
    int32_t m_textureIndex = -1;
    int32_t m_glyphCount = 0;
    float m_xscale = 1;
    float m_yscale = 1;
    float m_texelMargin = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_valid = true;
    // The entry was made by a built-in constructor and is freed with the font.
    bool m_ownsEntry = false;

private:
    // Bisection of the glyph table for code; null when absent.
    FontGlyph* Bisect(uint32_t code) const;
    // The texture slot the glyphs are cut from (entry's page, else the texture index); -1 for none.
    int32_t PageSlot() const;
    void DrawQuads(const uint32_t* text, int32_t colour, float x, float y, float xscale, float yscale, float angle,
                   float alpha, bool transformed);
    void DrawGradient(const uint32_t* text, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float x, float y,
                      float xscale, float yscale, float angle, float alpha, bool transformed);
};

#endif
