// The sprite table: owned CSprite pointers and owned names by sprite index, the name map, and
// the SPRT chunk reader.
#include "Files/Sprite/Sprite_Main.h"

#include "Files/Run/Run_GameData.h"
#include "Files/Support/Support_Utf8.h"
#include "Files/Run/Run_Header.h"
#include "Platform/ByteRead.h"
#include "Platform/HashMap.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

CSprite** s_sprites = nullptr;
char** s_names = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;
// Name -> index; the keys are the table's own name copies.
CHashMap<const char*, int32_t, CStrKeyTraits> s_nameMap;

// Grows both arrays to at least `capacity` slots; the memory manager zero-fills the growth.
void Reserve(int32_t capacity)
{
    if (capacity <= s_capacity) return;
    s_sprites = static_cast<CSprite**>(MEM_REALLOC(s_sprites, sizeof(CSprite*) * static_cast<size_t>(capacity)));
    s_names = static_cast<char**>(MEM_REALLOC(s_names, sizeof(char*) * static_cast<size_t>(capacity)));
    s_capacity = capacity;
}

void FreeNames()
{
    for (int32_t i = 0; i < s_count; ++i) {
        MEM_FREE(s_names[i]);
        s_names[i] = nullptr;
    }
    s_nameMap.Clear();
}

void FreeArrays()
{
    MEM_FREE(s_sprites);
    MEM_FREE(s_names);
    s_sprites = nullptr;
    s_names = nullptr;
    s_count = 0;
    s_capacity = 0;
}

} // namespace

bool Sprite_Exists(int32_t index) { return index >= 0 && index < s_count && s_sprites[index] != nullptr; }

CSprite* Sprite_Get(int32_t index) { return index >= 0 && index < s_count ? s_sprites[index] : nullptr; }

const char* Sprite_GetName(int32_t index)
{
    if (!Sprite_Exists(index)) return "<undefined>";
    return s_names[index] ? s_names[index] : "";
}

int32_t Sprite_Find(const char* name)
{
    if (name == nullptr) return -1;
    const auto* slot = s_nameMap.Find(name);
    return slot ? slot->value : -1;
}

int32_t Sprite_Count() { return s_count; }

int32_t Sprite_CountLive()
{
    int32_t live = 0;
    for (int32_t i = 0; i < s_count; ++i) live += s_sprites[i] != nullptr;
    return live;
}

// The arrays grow by half their size (at least 16 slots).
int32_t Sprite_Add(CSprite* sprite)
{
    if (s_count >= s_capacity) Reserve(s_capacity < 16 ? 16 : s_capacity + s_capacity / 2);
    const int32_t index = s_count++;
    s_sprites[index] = sprite;
    s_names[index] = nullptr;
    if (sprite) sprite->m_index = index;
    return index;
}

void Sprite_Reset()
{
    for (int32_t i = 0; i < s_count; ++i) delete s_sprites[i];
    FreeNames();
    FreeArrays();
}

void Sprite_FreeAll() { Sprite_Reset(); }

// Every record is read into a sprite of its own first; only when all of them fit does the
// table change, so a damaged chunk leaves the sprites that were there.
bool ReadSpritesChunk(const ChunkView& chunk, const ImageBounds& image, std::string* error)
{
    uint64_t listed = 0;
    if (!CountedListFits(chunk, &listed, error)) return false;
    const auto n = static_cast<uint32_t>(listed);
    struct Loaded {
        CSprite* sprite;
        const char* name;
    };
    std::vector<Loaded> loaded(n, Loaded {nullptr, nullptr});
    auto discard = [&] {
        for (Loaded& l : loaded) delete l.sprite;
        return false;
    };
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t record = ReadU32(chunk.payload + 4 + 4 * static_cast<size_t>(i));
        if (record == 0) continue;
        if (!image.Has(record, 4)) {
            DataDamage(error, "chunk SPRT: sprite record offset %llu outside the file (%llu bytes)", record, image.Size());
            return discard();
        }
        const uint32_t name = ReadU32(image.Base() + record);
        if (name != 0 && !image.IsString(name)) {
            DataDamage(error, "chunk SPRT: sprite name offset %llu outside the file (%llu bytes)", name, image.Size());
            return discard();
        }
        loaded[i].sprite = new CSprite();
        loaded[i].name = name ? reinterpret_cast<const char*>(image.Base() + name) : "";
        if (!loaded[i].sprite->LoadFromData(image, record, g_GameHeader.majorVersion, error)) return discard();
    }

    Sprite_Reset();
    Reserve(static_cast<int32_t>(n));
    s_count = static_cast<int32_t>(n);
    if (!s_nameMap.IsInitialised()) s_nameMap.Init(128);
    for (uint32_t i = 0; i < n; ++i) {
        if (!loaded[i].sprite) continue;
        const int32_t index = static_cast<int32_t>(i);
        char* copy = Utf8CopyString(loaded[i].name);
        s_nameMap.Insert(copy, index);
        s_sprites[i] = loaded[i].sprite;
        s_names[i] = copy;
        loaded[i].sprite->m_index = index;
        loaded[i].sprite->m_name = copy;
    }
    return true;
}
