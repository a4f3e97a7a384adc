// Text layout and drawing: the draw font and alignment, the default font, splitting a text into
// lines (line breaks, legacy '#', wrapping), measuring and the four text-drawing back ends.
#ifndef RUNNER_GRAPHICS_GRAPHICS_TEXT_H
#define RUNNER_GRAPHICS_GRAPHICS_TEXT_H

#include "Files/Code/RValue.h"

#include <cstdint>

class CFontTQ;
struct BuiltinFontRecord;

// The lines of one split: nodes in order, each pointing at a 0-ended run of code points inside
// the one buffer the list owns.
struct TStringListNode {
    TStringListNode* next;
    uint32_t* line;
};
struct TStringList {
    TStringListNode* head = nullptr;
    TStringListNode* tail = nullptr;
    int32_t count = 0;
    uint32_t* buffer = nullptr;

    TStringList() = default;
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;
    ~TStringList() { Clear(); }

    // Frees the nodes and the code-point buffer.
    void Clear();
    // Line index (0-based) or null when out of range; walks the list.
    const uint32_t* Line(int32_t index) const;
};

// Code points at which a line may be broken (and which are dropped at the end of a wrapped line).
bool IsBreakSpace(uint32_t c);

// The font record of the newer default font; null until its asset is supplied, in which case the
// legacy glyph table is used in every data version.
extern const BuiltinFontRecord* g_BuiltinFontRecord;
// The legacy default font's glyphs 32..136, 4 bytes {x, y, width, height} each, laid out as
// 16 cells of 16 x 16 pixels per row on the 256 x 128 debug-text texture.
constexpr int32_t kDefaultFontFirst = 32;
constexpr int32_t kDefaultFontLast = 136;
const uint8_t* DefaultFontGlyphs();

// Makes the default font once (no-op when it exists).
void CreateDefaultFont();
// Current text font = the draw font when it exists, else the default font.
void SelectDrawFont();
// The font the last SelectDrawFont chose.
CFontTQ* GetCurrentTextFont();

// An index of no font is stored as -1.
void SetDrawFont(int32_t index);
int32_t GetDrawFont();
// Values outside 0..2 are stored as 0; answers what was stored.
int32_t SetDrawHAlign(int32_t value);
int32_t SetDrawVAlign(int32_t value);
int32_t GetDrawHAlign();
int32_t GetDrawVAlign();

// Compiled-code entries with the same validation.
void DrawSetFontDirect(int32_t index);
void DrawSetHAlignDirect(int32_t value);
void DrawSetVAlignDirect(int32_t value);

// Splits the UTF-8 text (rewritten in place by the legacy '#' rule) into lines; width < 0: no
// wrapping. Wrapping measures with the current text font (SelectDrawFont first).
void SplitTextLines(char* text, int32_t width, TStringList* list);

// Measuring with the draw font; separation < 0 means the height of "M".
int32_t StringWidth(char* text, int32_t separation, int32_t width);
int32_t StringHeight(char* text, int32_t separation, int32_t width);

// Drawing with the draw font, colour and alignment; the text may be rewritten in place.
void DrawText(char* text, int32_t separation, int32_t width, float x, float y);
void DrawTextTransformed(char* text, int32_t separation, int32_t width, float x, float y, float xscale,
                         float yscale, float angle);
void DrawTextColour(char* text, int32_t separation, int32_t width, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                    float x, float y, float alpha);
void DrawTextTransformedColour(char* text, int32_t separation, int32_t width, int32_t c1, int32_t c2, int32_t c3,
                               int32_t c4, float x, float y, float xscale, float yscale, float angle, float alpha);

// *out = a new memory-manager text of the value's text form, built in a buffer of initialSize
// grown as needed and shrunk to fit; the caller frees it.
void ValueToCString(const RValue* value, int32_t initialSize, char** out);

#endif
