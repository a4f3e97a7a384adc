// The background table: owned CBackground records and owned names by index, and the BGND reader.
#include "Files/Background/Background_Main.h"

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Support/Support_Utf8.h"
#include "Files/Run/Run_Header.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace {

CBackground** s_backgrounds = nullptr;
char** s_names = nullptr;
int32_t s_count = 0;

void FreeTable()
{
    for (int32_t i = 0; i < s_count; ++i) {
        if (s_backgrounds[i]) s_backgrounds[i]->FreeTexture();
        delete s_backgrounds[i];
        MEM_FREE(s_names[i]);
    }
    MEM_FREE(s_backgrounds);
    MEM_FREE(s_names);
    s_backgrounds = nullptr;
    s_names = nullptr;
    s_count = 0;
}

// The record's name as a memory-manager copy ("" for offset 0).
char* CopyName(const uint8_t* image, uint32_t offset)
{
    return Utf8CopyString(offset ? reinterpret_cast<const char*>(image + offset) : "");
}

// Follows every offset of one record as LoadFromChunk will: the fixed fields, the name, the
// texture-page entry and, when the tileset part is read, its fields and the whole tile id table.
bool RecordFits(const ImageBounds& image, uint64_t slot, uint32_t record, int32_t majorVersion, std::string* error)
{
    const uint8_t* base = image.Base();
    if (!image.Has(record, BACKGROUND_RECORD_BASE_SIZE))
        return DataDamage(error, "chunk BGND: background %llu: record at %llu runs past the file (%llu bytes)", slot, record,
                    image.Size());
    const uint32_t name = ReadU32(base + record);
    if (name && !image.IsString(name))
        return DataDamage(error, "chunk BGND: background %llu: name offset %llu outside the file (%llu bytes)", slot, name,
                    image.Size());
    const uint32_t entry = ReadU32(base + record + 16);
    if (entry && !image.Has(entry, sizeof(TexturePageEntry)))
        return DataDamage(error, "chunk BGND: background %llu: texture page entry offset %llu outside the file (%llu bytes)",
                    slot, entry, image.Size());
    if (majorVersion < 2) return true;
    if (!image.Has(record, BACKGROUND_RECORD_BASE_SIZE + 4))
        return DataDamage(error, "chunk BGND: background %llu: tileset version at %llu runs past the file (%llu bytes)", slot,
                    record + BACKGROUND_RECORD_BASE_SIZE, image.Size());
    if (ReadI32(base + record + BACKGROUND_RECORD_BASE_SIZE) < BACKGROUND_TILESET_MIN_VERSION) return true;
    if (!image.Has(record, BACKGROUND_RECORD_TILESET_SIZE))
        return DataDamage(error, "chunk BGND: background %llu: tileset fields at %llu run past the file (%llu bytes)", slot,
                    record, image.Size());
    const int32_t frames = ReadI32(base + record + 44);
    const int32_t tiles = ReadI32(base + record + 48);
    if (frames < 0 || tiles < 0)
        return DataDamage(error, "chunk BGND: background %llu: negative tile count %llu or frames per tile %llu", slot,
                    static_cast<uint32_t>(tiles), static_cast<uint32_t>(frames));
    const uint64_t table = 4 * static_cast<uint64_t>(tiles) * static_cast<uint64_t>(frames);
    if (!image.Has(static_cast<uint64_t>(record) + BACKGROUND_RECORD_TILESET_SIZE, table))
        return DataDamage(error, "chunk BGND: background %llu: tile id table of %llu bytes runs past the file (%llu bytes)",
                    slot, table, image.Size());
    return true;
}

} // namespace

void Background_Init() { FreeTable(); }

bool Background_Load(const ChunkView& c, const ImageBounds& image, std::string* error)
{
    uint64_t listed = 0;
    if (!CountedListFits(c, &listed, error)) return false;
    const auto count = static_cast<uint32_t>(listed);
    const int32_t major = g_GameHeader.majorVersion;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = ReadU32(c.payload + 4 + 4 * i);
        if (record && !RecordFits(image, i, record, major, error)) return false;
    }

    FreeTable();
    if (count == 0) return true;
    s_backgrounds = static_cast<CBackground**>(MEM_ALLOC_CLEAR(sizeof(CBackground*) * count));
    s_names = static_cast<char**>(MEM_ALLOC_CLEAR(sizeof(char*) * count));
    s_count = static_cast<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = ReadU32(c.payload + 4 + 4 * i);
        if (record == 0) continue;
        s_backgrounds[i] = new CBackground();
        s_backgrounds[i]->LoadFromChunk(image.Base() + record, image.Base(), major);
        s_names[i] = CopyName(image.Base(), ReadU32(image.Base() + record));
    }
    return true;
}

// Backgrounds of the data file draw from their texture-page entries and have no image of their
// own to upload, and no background is made while the game runs, so the pass changes nothing.
void Background_CreateTextures() {}

void Background_Free() { FreeTable(); }

int32_t Background_Count() { return s_count; }

bool Background_Exists(int32_t index) { return index >= 0 && index < s_count && s_backgrounds[index] != nullptr; }

CBackground* Background_Get(int32_t index) { return index >= 0 && index < s_count ? s_backgrounds[index] : nullptr; }

const char* Background_GetName(int32_t index)
{
    if (!Background_Exists(index)) return "<undefined>";
    return s_names[index];
}

int32_t Background_Find(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < s_count; ++i)
        if (s_backgrounds[i] && strcmp(s_names[i], name) == 0) return i;
    return -1;
}
