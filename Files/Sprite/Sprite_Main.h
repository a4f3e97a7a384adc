// The sprite table: every CSprite by index, and the lookups the other subsystems use.
#ifndef RUNNER_SPRITE_SPRITE_MAIN_H
#define RUNNER_SPRITE_SPRITE_MAIN_H

#include "Files/Sprite/Sprite_Class.h"

#include <cstdint>

// True when 0 <= index < count and the slot holds a sprite.
bool Sprite_Exists(int32_t index);
// The slot's sprite; null when the index is out of range or the slot is empty.
CSprite* Sprite_Get(int32_t index);
// Number of slots, empty ones included.
int32_t Sprite_Count();
// Appends a sprite under the next index; the table owns it from now on. Answers the index.
int32_t Sprite_Add(CSprite* sprite);
// Deletes every sprite and empties the table.
void Sprite_FreeAll();

#endif
