// Text layout and drawing: draw font and alignment state, the default font, line splitting,
// measuring and the text-drawing back ends.
#include "Files/Graphics/Graphics_Text.h"

#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_ValueText.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Support/Support_Utf8.h"
#include "Files/Support/Support_Various.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <array>
#include <cmath>
#include <string>

const BuiltinFontRecord* g_BuiltinFontRecord = nullptr;

namespace {

constexpr int32_t kGlyphCount = kDefaultFontLast - kDefaultFontFirst + 1;
constexpr int32_t kNoWrapWidth = 10000000;
constexpr uint32_t kCR = 13, kLF = 10, kSpace = 32;

// 16 x 16 cells, 16 to a row; each glyph 8 pixels wide and advancing by 8.
constexpr std::array<uint8_t, kGlyphCount * 4> MakeDefaultGlyphs()
{
    std::array<uint8_t, kGlyphCount * 4> t {};
    for (int32_t i = 0; i < kGlyphCount; ++i) {
        t[4 * i] = static_cast<uint8_t>((i % 16) * 16);
        t[4 * i + 1] = static_cast<uint8_t>((i / 16) * 16);
        t[4 * i + 2] = 8;
        t[4 * i + 3] = 16;
    }
    return t;
}
constexpr std::array<uint8_t, kGlyphCount * 4> kDefaultGlyphs = MakeDefaultGlyphs();

const uint32_t kLetterM[2] = {'M', 0};

bool IsLineBreak(uint32_t c) { return c == kCR || c == kLF; }

void DestroyDefaultFont(CFontTQ* font) { delete font; }

// The script call stack as "name:line" lines, innermost first.
std::string CallStackText()
{
    std::string out;
    for (const StackTraceFrame* f = g_StackTraceHead; f; f = f->previous) {
        if (!out.empty()) out += '\n';
        out += f->name ? f->name : "<unknown>";
        out += ':';
        out += std::to_string(f->line);
    }
    return out;
}

// Ends the line s..end with a 0 and adds it to the list.
void AppendLine(TStringList* list, int32_t s, int32_t end)
{
    list->buffer[end] = 0;
    auto* node = static_cast<TStringListNode*>(MEM_ALLOC(sizeof(TStringListNode)));
    node->next = nullptr;
    node->line = list->buffer + s;
    if (list->tail)
        list->tail->next = node;
    else
        list->head = node;
    list->tail = node;
    ++list->count;
}

// The draw-font separation: negative means the height of "M".
int32_t Separation(CFontTQ* font, int32_t separation)
{
    return separation < 0 ? font->TextHeight(kLetterM) : separation;
}

// The shared walk of the plain and colour forms: vertical alignment, then each line placed by
// the horizontal alignment.
template <typename DrawLine>
void DrawLines(char* text, int32_t separation, int32_t width, float x, float y, DrawLine drawLine)
{
    SelectDrawFont();
    CFontTQ* font = g_DrawState.currentFont;
    TStringList list;
    SplitTextLines(text, width, &list);
    const int32_t sep = Separation(font, separation);
    if (g_DrawState.valign == 1)
        y -= static_cast<float>((sep * list.count) / 2);
    else if (g_DrawState.valign == 2)
        y -= static_cast<float>(sep * list.count);
    for (const TStringListNode* n = list.head; n; n = n->next) {
        if (n->line[0] != 0) {
            int32_t xoff = 0;   // left-aligned lines need no measuring
            if (g_DrawState.halign == 1)
                xoff = -(font->TextWidth(n->line) / 2);
            else if (g_DrawState.halign == 2)
                xoff = -font->TextWidth(n->line);
            drawLine(font, n->line, x + static_cast<float>(xoff), y);
        }
        y += static_cast<float>(sep);
    }
}

// The transformed walk: lines step along the rotated y axis by separation times yscale.
template <typename DrawLine>
void DrawLinesTransformed(char* text, int32_t separation, int32_t width, float x, float y, float xscale, float yscale,
                          float angle, DrawLine drawLine)
{
    SelectDrawFont();
    CFontTQ* font = g_DrawState.currentFont;
    TStringList list;
    SplitTextLines(text, width, &list);
    const float a = angle * 3.1415927f / 180.0f;
    const float sn = std::sin(a), cs = std::cos(a);
    const int32_t sep = Separation(font, separation);
    const float dx = static_cast<float>(sep) * yscale * sn, dy = static_cast<float>(sep) * yscale * cs;
    const float count = static_cast<float>(list.count);
    if (g_DrawState.valign == 1) {
        x -= count * dx * 0.5f;
        y -= count * dy * 0.5f;
    } else if (g_DrawState.valign == 2) {
        x -= count * dx;
        y -= count * dy;
    }
    for (const TStringListNode* n = list.head; n; n = n->next) {
        if (n->line[0] != 0) {
            float xoff = 0;   // left-aligned lines need no measuring
            if (g_DrawState.halign == 1)
                xoff = static_cast<float>(font->TextWidth(n->line)) * xscale * -0.5f;
            else if (g_DrawState.halign == 2)
                xoff = -(static_cast<float>(font->TextWidth(n->line)) * xscale);
            drawLine(font, n->line, x + cs * xoff, y - sn * xoff, xscale * font->m_xscale, yscale * font->m_yscale);
        }
        x += dx;
        y += dy;
    }
}

} // namespace

const uint8_t* DefaultFontGlyphs() { return kDefaultGlyphs.data(); }

void TStringList::Clear()
{
    for (TStringListNode* n = head; n;) {
        TStringListNode* next = n->next;
        MEM_FREE(n);
        n = next;
    }
    head = tail = nullptr;
    count = 0;
    if (buffer) MEM_FREE(buffer);
    buffer = nullptr;
}

const uint32_t* TStringList::Line(int32_t index) const
{
    if (index < 0) return nullptr;
    for (const TStringListNode* n = head; n; n = n->next, --index)
        if (index == 0) return n->line;
    return nullptr;
}

bool IsBreakSpace(uint32_t c)
{
    switch (c) {
    case 0: case 10: case 11: case 12: case 13: case 32: case 0x85: case 0x1680: case 0x180E:
    case 0x2028: case 0x2029: case 0x205F: case 0x3000:
        return true;
    default:
        return (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D);
    }
}

// The newer data gets the "builtin" record when its asset is present; otherwise the glyph table
// on the debug-text texture slot.
void CreateDefaultFont()
{
    if (g_DrawState.defaultFont) return;
    auto* font = new CFontTQ();
    if (IsGameDataMajorVersion2() && g_BuiltinFontRecord)
        font->CreateFromRecord(g_BuiltinFontRecord);
    else
        font->CreateFromGlyphData(DefaultFontGlyphs(), kDefaultFontFirst, kDefaultFontLast,
                                  g_DrawState.debugTextTexture);
    g_DrawState.defaultFont = font;
    g_DrawState.destroyDefaultFont = DestroyDefaultFont;
}

void SelectDrawFont()
{
    if (Font_Exists(g_DrawState.fontIndex)) {
        g_DrawState.currentFont = Font_Get(g_DrawState.fontIndex);
        return;
    }
    CreateDefaultFont();
    g_DrawState.currentFont = g_DrawState.defaultFont;
}

CFontTQ* GetCurrentTextFont() { return g_DrawState.currentFont; }

void SetDrawFont(int32_t index)
{
    if (!Font_Exists(index)) {
        index = -1;
        CreateDefaultFont();
    }
    g_DrawState.fontIndex = index;
}

int32_t GetDrawFont() { return g_DrawState.fontIndex; }

int32_t SetDrawHAlign(int32_t value)
{
    g_DrawState.halign = static_cast<uint32_t>(value) < 3 ? value : 0;
    return g_DrawState.halign;
}

int32_t SetDrawVAlign(int32_t value)
{
    g_DrawState.valign = static_cast<uint32_t>(value) < 3 ? value : 0;
    return g_DrawState.valign;
}

int32_t GetDrawHAlign() { return g_DrawState.halign; }
int32_t GetDrawVAlign() { return g_DrawState.valign; }

void DrawSetFontDirect(int32_t index) { SetDrawFont(index); }
void DrawSetHAlignDirect(int32_t value) { SetDrawHAlign(value); }
void DrawSetVAlignDirect(int32_t value) { SetDrawVAlign(value); }

// Decodes the text into one code-point buffer and cuts it into lines: CR, LF, CR LF and LF CR
// end a line; with a width, lines also wrap at the last space that fits (a longer word runs on).
void SplitTextLines(char* text, int32_t width, TStringList* list)
{
    list->Clear();
    if (!text) return;
    const bool wrap = width >= 0;
    const int32_t W = wrap ? width : kNoWrapWidth;
    int32_t n = ConvertHashNewlines(text);
    if (n <= 0) return;

    uint32_t* buf = static_cast<uint32_t*>(MEM_ALLOC((static_cast<size_t>(n) + 1) * sizeof(uint32_t)));
    const char* p = text;
    int32_t decoded = 0;
    while (decoded < n && *p) buf[decoded++] = DecodeUtf8Char(&p);
    n = decoded;   // never trust the count past the terminator
    buf[n] = 0;
    list->buffer = buf;
    if (n == 0) return;

    CFontTQ* font = g_DrawState.currentFont;
    int32_t s = 0;
    uint32_t c = buf[0];
    while (s < n) {
        if (!wrap) {
            int32_t e = s;
            while (e < n && !IsLineBreak(buf[e])) ++e;
            if (e > s) c = buf[e];
            // The second half of a CR LF or LF CR pair belongs to the previous break.
            if (IsLineBreak(buf[e]) && IsLineBreak(c) && buf[e] != c) {
                s = e + 1;
                continue;
            }
            c = buf[e];
            AppendLine(list, s, e);
            s = e + 1;
            continue;
        }

        int32_t i = s;
        while (i < n && buf[i] == kSpace) ++i;
        int32_t e = i;
        int32_t sum = 0;
        if (i < n && W > 0) {
            int32_t j = i;
            while (j < n && !IsLineBreak(buf[j])) {
                sum += font ? font->GetGlyphAdvance(buf[j]) : 0;
                ++j;
                if (sum >= W) break;
            }
            e = j;
            if (j > i) c = buf[e];
        }
        if (IsLineBreak(buf[e]) && IsLineBreak(c) && buf[e] != c) {
            s = e + 1;
            continue;
        }
        if (sum > W) --e;
        if (IsLineBreak(buf[e])) {
            c = buf[e];
            AppendLine(list, s, e);
            s = e + 1;
            continue;
        }
        if (e == s) {
            g_ProcessConsole.Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text, W,
                                    CallStackText().c_str());
            return;
        }
        int32_t b;
        if (e >= n) {
            b = n;
        } else if (IsBreakSpace(buf[e])) {
            b = e;
        } else {
            // Leading spaces are not break points: an indented long word stays on its line.
            b = -1;
            for (int32_t k = e - 1; k > i; --k)
                if (buf[k] == kSpace) {
                    b = k;
                    break;
                }
            if (b < 0) {
                b = e;
                while (!IsBreakSpace(buf[b])) ++b;   // buf[n] is 0, a break character
            }
        }
        c = buf[b];
        int32_t end = b;
        while (end > s && IsBreakSpace(buf[end - 1])) --end;
        AppendLine(list, s, end);
        s = b + 1;
    }
}

int32_t StringWidth(char* text, int32_t /*separation*/, int32_t width)
{
    SelectDrawFont();
    TStringList list;
    SplitTextLines(text, width, &list);
    int32_t widest = 0;
    for (const TStringListNode* n = list.head; n; n = n->next) {
        const int32_t w = g_DrawState.currentFont->TextWidth(n->line);
        if (w > widest) widest = w;
    }
    return widest;
}

int32_t StringHeight(char* text, int32_t separation, int32_t width)
{
    SelectDrawFont();
    TStringList list;
    SplitTextLines(text, width, &list);
    if (list.count == 0) return 0;
    CFontTQ* font = g_DrawState.currentFont;
    return font->TextHeight(kLetterM) + Separation(font, separation) * (list.count - 1);
}

void DrawText(char* text, int32_t separation, int32_t width, float x, float y)
{
    DrawLines(text, separation, width, x, y, [](CFontTQ* font, const uint32_t* line, float px, float py) {
        font->Draw(line, static_cast<int32_t>(DrawColourWord), px, py, GetDrawAlpha());
    });
}

void DrawTextTransformed(char* text, int32_t separation, int32_t width, float x, float y, float xscale,
                         float yscale, float angle)
{
    DrawLinesTransformed(text, separation, width, x, y, xscale, yscale, angle,
                         [angle](CFontTQ* font, const uint32_t* line, float px, float py, float sx, float sy) {
                             font->DrawTransformed(line, static_cast<int32_t>(DrawColourWord), px, py, sx, sy, angle,
                                                   GetDrawAlpha());
                         });
}

void DrawTextColour(char* text, int32_t separation, int32_t width, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                    float x, float y, float alpha)
{
    DrawLines(text, separation, width, x, y, [&](CFontTQ* font, const uint32_t* line, float px, float py) {
        font->DrawColour(line, c1, c2, c3, c4, px, py, alpha);
    });
}

void DrawTextTransformedColour(char* text, int32_t separation, int32_t width, int32_t c1, int32_t c2, int32_t c3,
                               int32_t c4, float x, float y, float xscale, float yscale, float angle, float alpha)
{
    DrawLinesTransformed(text, separation, width, x, y, xscale, yscale, angle,
                         [&](CFontTQ* font, const uint32_t* line, float px, float py, float sx, float sy) {
                             font->DrawColourTransformed(line, c1, c2, c3, c4, px, py, sx, sy, angle, alpha);
                         });
}

void ValueToCString(const RValue* value, int32_t initialSize, char** out)
{
    int32_t capacity = initialSize > 0 ? initialSize : 1;
    char* buffer = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(capacity)));
    buffer[0] = 0;
    char* cursor = buffer;
    AppendValueText(&cursor, &buffer, &capacity, value);
    const size_t length = static_cast<size_t>(cursor - buffer);
    *out = static_cast<char*>(MEM_REALLOC(buffer, length + 1));
}
