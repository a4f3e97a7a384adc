// The font table and the FONT chunk reader.
#include "Files/Font/Font_Main.h"

#include "Files/Run/Run_GameData.h"
#include "Files/Support/Support_Utf8.h"
#include "Files/Run/Run_Header.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace {

CFontTQ** s_fonts = nullptr;
char** s_names = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

void FreeTable()
{
    for (int32_t i = 0; i < s_count; ++i) {
        delete s_fonts[i];
        MEM_FREE(s_names[i]);
    }
    MEM_FREE(s_fonts);
    MEM_FREE(s_names);
    s_fonts = nullptr;
    s_names = nullptr;
    s_count = s_capacity = 0;
}

// The record's name as a memory-manager copy ("" for offset 0).
char* CopyName(const uint8_t* image, uint32_t offset)
{
    return Utf8CopyString(offset ? reinterpret_cast<const char*>(image + offset) : "");
}

// Size of the fixed part of a record, up to and including the glyph count.
uint32_t RecordFixedSize(int32_t version) { return version > 16 ? 48 : 44; }

// Follows every offset of one record as the font code will: names, the texture-page entry,
// the glyph list, each glyph record with its kerning pairs, and the ascending code order the
// bisection relies on.
bool RecordFits(const ImageBounds& image, uint64_t slot, uint32_t record, int32_t version, std::string* error)
{
    const uint8_t* base = image.Base();
    const uint32_t fixed = RecordFixedSize(version);
    if (!image.Has(record, fixed))
        return DataDamage(error, "chunk FONT: font %llu: record at %llu runs past the file (%llu bytes)", slot, record,
                    image.Size());
    for (uint32_t field : {0u, 4u}) {
        const uint32_t text = ReadU32(base + record + field);
        if (text && !image.IsString(text))
            return DataDamage(error, "chunk FONT: font %llu: name offset %llu outside the file (%llu bytes)", slot, text,
                        image.Size());
    }
    const uint32_t entry = ReadU32(base + record + 28);
    if (entry && !image.Has(entry, 22))
        return DataDamage(error, "chunk FONT: font %llu: texture page entry offset %llu outside the file (%llu bytes)", slot,
                    entry, image.Size());
    const int32_t glyphs = ReadI32(base + record + fixed - 4);
    if (glyphs < 0) return DataDamage(error, "chunk FONT: font %llu: negative glyph count %llu", slot, static_cast<uint32_t>(glyphs));
    if (!image.Has(static_cast<uint64_t>(record) + fixed, 4 * static_cast<uint64_t>(glyphs)))
        return DataDamage(error, "chunk FONT: font %llu: %llu glyph offsets run past the file (%llu bytes)", slot,
                    static_cast<uint64_t>(glyphs), image.Size());
    uint32_t previous = 0;
    for (int32_t i = 0; i < glyphs; ++i) {
        const uint32_t glyph = ReadU32(base + record + fixed + 4 * static_cast<uint32_t>(i));
        if (glyph == 0 || !image.Has(glyph, 16))
            return DataDamage(error, "chunk FONT: font %llu: glyph record offset %llu outside the file (%llu bytes)", slot,
                        glyph, image.Size());
        const uint32_t code = static_cast<uint32_t>(base[glyph]) | static_cast<uint32_t>(base[glyph + 1]) << 8;
        const uint32_t pairs = static_cast<uint32_t>(base[glyph + 14]) | static_cast<uint32_t>(base[glyph + 15]) << 8;
        if (!image.Has(glyph, 16 + 4 * static_cast<uint64_t>(pairs)))
            return DataDamage(error, "chunk FONT: font %llu: kerning pairs of the glyph at %llu run past the file (%llu bytes)",
                        slot, glyph, image.Size());
        if (i > 0 && code < previous)
            return DataDamage(error, "chunk FONT: font %llu: glyph codes out of order (%llu after %llu)", slot, code, previous);
        previous = code;
    }
    return true;
}

} // namespace

void Font_Init() { FreeTable(); }

bool Font_Load(const ChunkView& c, const ImageBounds& image, std::string* error)
{
    uint64_t listed = 0;
    if (!CountedListFits(c, &listed, error)) return false;
    const auto count = static_cast<uint32_t>(listed);
    const int32_t version = g_GameHeader.version;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = ReadU32(c.payload + 4 + 4 * i);
        if (record && !RecordFits(image, i, record, version, error)) return false;
    }

    FreeTable();
    if (count == 0) return true;
    s_fonts = static_cast<CFontTQ**>(MEM_ALLOC_CLEAR(sizeof(CFontTQ*) * count));
    s_names = static_cast<char**>(MEM_ALLOC_CLEAR(sizeof(char*) * count));
    s_count = s_capacity = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = ReadU32(c.payload + 4 + 4 * i);
        if (record == 0) continue;
        s_fonts[i] = new CFontTQ();
        s_fonts[i]->LoadRecord(image.Base() + record, image.Base(), version);
        s_names[i] = CopyName(image.Base(), ReadU32(image.Base() + record));
    }
    return true;
}

void Font_Shutdown()
{
    for (int32_t i = 0; i < s_count; ++i)
        if (s_fonts[i]) s_fonts[i]->FreeTexture();
    FreeTable();
}

int32_t Font_Count() { return s_count; }

int32_t Font_CountLoaded()
{
    int32_t n = 0;
    for (int32_t i = 0; i < s_count; ++i) n += s_fonts[i] != nullptr;
    return n;
}

bool Font_Exists(int32_t index) { return index >= 0 && index < s_count && s_fonts[index] != nullptr; }

const char* Font_GetName(int32_t index) { return Font_Exists(index) && s_names[index] ? s_names[index] : "<undefined>"; }

int32_t Font_Find(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < s_count; ++i)
        if (s_fonts[i] && s_names[i] && strcmp(s_names[i], name) == 0) return i;
    return -1;
}

CFontTQ* Font_Get(int32_t index) { return Font_Exists(index) ? s_fonts[index] : nullptr; }

bool Font_Delete(int32_t index)
{
    if (!Font_Exists(index)) return false;
    delete s_fonts[index];
    MEM_FREE(s_names[index]);
    s_fonts[index] = nullptr;
    s_names[index] = nullptr;
    return true;
}

int32_t CodePointStringLength(const uint32_t* text)
{
    int32_t n = 0;
    if (text)
        while (text[n]) ++n;
    return n;
}
