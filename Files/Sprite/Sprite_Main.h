// The sprite table: every CSprite by index with its name, the name lookup, and the SPRT chunk.
#ifndef RUNNER_SPRITE_SPRITE_MAIN_H
#define RUNNER_SPRITE_SPRITE_MAIN_H

#include "Files/Sprite/Sprite_Class.h"

#include <cstdint>
#include <string>

struct ChunkView;
class ImageBounds;

// True when 0 <= index < count and the slot holds a sprite.
bool Sprite_Exists(int32_t index);
// The slot's sprite; null when the index is out of range or the slot is empty.
CSprite* Sprite_Get(int32_t index);
// The sprite's name; "<undefined>" when Sprite_Exists is false.
const char* Sprite_GetName(int32_t index);
// The index of the sprite with that name; -1 when there is none.
int32_t Sprite_Find(const char* name);
// Number of slots, empty ones included.
int32_t Sprite_Count();
// Number of filled slots.
int32_t Sprite_CountLive();
// Appends a sprite under the next index; the table owns it from now on. Answers the index.
int32_t Sprite_Add(CSprite* sprite);
// Deletes every sprite and name and empties the table and the name map.
void Sprite_Reset();
// Shutdown: frees every name and every sprite's textures, deletes the sprites, empties the table.
void Sprite_FreeAll();

// The SPRT reader of the data-file dispatch: replaces the table with the chunk's sprites, whose
// frames are texture-page entries used in place. The whole chunk is checked before the table
// changes; a damaged chunk answers false with the reason and leaves the table as it was.
bool ReadSpritesChunk(const ChunkView& chunk, const ImageBounds& image, std::string* error);

#endif
