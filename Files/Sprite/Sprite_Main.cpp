// The sprite table: a growable array of owned CSprite pointers indexed by sprite index.
#include "Files/Sprite/Sprite_Main.h"

#include "Platform/MemoryManager.h"

namespace {

CSprite** s_sprites = nullptr;
int32_t s_count = 0;
int32_t s_capacity = 0;

} // namespace

bool Sprite_Exists(int32_t index) { return index >= 0 && index < s_count && s_sprites[index] != nullptr; }

CSprite* Sprite_Get(int32_t index) { return index >= 0 && index < s_count ? s_sprites[index] : nullptr; }

int32_t Sprite_Count() { return s_count; }

// The array grows by half its size (at least 16 slots); the memory manager zero-fills growth.
int32_t Sprite_Add(CSprite* sprite)
{
    if (s_count >= s_capacity) {
        int32_t capacity = s_capacity < 16 ? 16 : s_capacity + s_capacity / 2;
        s_sprites = static_cast<CSprite**>(MEM_REALLOC(s_sprites, sizeof(CSprite*) * static_cast<size_t>(capacity)));
        s_capacity = capacity;
    }
    int32_t index = s_count++;
    s_sprites[index] = sprite;
    if (sprite) sprite->m_index = index;
    return index;
}

void Sprite_FreeAll()
{
    for (int32_t i = 0; i < s_count; ++i) delete s_sprites[i];
    MEM_FREE(s_sprites);
    s_sprites = nullptr;
    s_count = 0;
    s_capacity = 0;
}
