// The sprite drawing built-ins and the typed sprite-drawing entries compiled code calls.
#ifndef RUNNER_FUNCTION_FUNCTION_GRAPHICS_SPRITES_H
#define RUNNER_FUNCTION_FUNCTION_GRAPHICS_SPRITES_H

#include "Files/Code/RValue.h"

#include <cstdint>

class CInstance;
class QPObjectBase;

// The instance a skeleton sprite is being drawn for; draw_self sets it for the length of its draw.
extern CInstance* SkeletonDrawInstance;

// Compiled-code entries. A negative subimg takes self's image_index truncated toward zero; a
// sprite that Sprite_Get does not know is the fatal "Unable to render sprite %d\n".
void DrawSpriteDirect(QPObjectBase* self, int32_t sprite, int32_t subimg, float x, float y);
void DrawSpriteExtDirect(QPObjectBase* self, int32_t sprite, int32_t subimg, float x, float y, float xscale,
                         float yscale, float angle, int32_t colour, float alpha);
// Draws vector and skeleton sprites too (the sprite dispatches by kind).
void DrawSpritePartDirect(QPObjectBase* self, int32_t sprite, int32_t subimg, float left, float top, float width,
                          float height, float x, float y);

// Built-ins (no result). A negative subimg takes the caller's image_index rounded down.
void F_DrawSelf(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSprite(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSpriteExt(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSpritePos(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSpriteStretched(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSpriteStretchedExt(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSpritePart(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSpritePartExt(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSpriteGeneral(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSpriteTiled(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSpriteTiledExt(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);

#endif
