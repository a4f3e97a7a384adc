// The sprite drawing built-ins (draw_self, draw_sprite and its family) and the typed entries of compiled code.
#include "Files/Function/Function_Graphics_Sprites.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Object.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceMath.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sprite/Sprite_Main.h"

#include <cmath>

CInstance* SkeletonDrawInstance = nullptr;

namespace {

constexpr int32_t kWhite = 0xFFFFFF;

// The caller's image_index; anything that is not an instance has none and counts as frame 0.
float CallerImageIndex(QPObjectBase* self)
{
    if (!self || self->m_objectKind != OBJECT_KIND_INSTANCE) return 0.0f;
    return static_cast<CInstance*>(self)->GetImageIndex();
}

// Built-ins: a negative subimg is the caller's image_index rounded down.
int32_t BuiltinFrame(QPObjectBase* self, int32_t subimg)
{
    return subimg < 0 ? TruncToInt32(std::floor(static_cast<double>(CallerImageIndex(self)))) : subimg;
}

// Compiled-code entries: a negative subimg is the image_index truncated toward zero.
int32_t DirectFrame(QPObjectBase* self, int32_t subimg)
{
    return subimg < 0 ? TruncToInt32(static_cast<double>(CallerImageIndex(self))) : subimg;
}

// The sprite of a built-in; a missing one is reported and answers null.
CSprite* BuiltinSprite(int32_t index)
{
    if (!Sprite_Exists(index)) {
        ReportFatalError("Trying to draw non-existing sprite.");
        return nullptr;
    }
    return Sprite_Get(index);
}

// The sprite of a compiled-code entry; a missing one is reported and answers null.
CSprite* DirectSprite(int32_t index)
{
    CSprite* sprite = Sprite_Get(index);
    if (!sprite) ReportFatalError("Unable to render sprite %d\n", index);
    return sprite;
}

// The bitmap-only built-ins refuse vector and skeleton sprites, naming themselves.
bool IsBitmapSprite(const CSprite* sprite, const char* builtin)
{
    if (sprite->m_kind == SPRITE_KIND_VECTOR) {
        ReportFatalError("%s: not supported for vector sprites", builtin);
        return false;
    }
    if (sprite->m_kind == SPRITE_KIND_SKELETON) {
        ReportFatalError("%s: not supported for skeleton based sprites", builtin);
        return false;
    }
    return true;
}

// Script colours use their low 24 bits.
int32_t ArgColour(RValue* args, int i) { return GetArgInt32(args, i) & kWhite; }

// Sprite (argument 0) and frame (argument 1) of the common built-ins; null when nothing is drawn.
CSprite* SpriteAndFrame(QPObjectBase* self, RValue* args, int32_t* frame)
{
    CSprite* sprite = BuiltinSprite(GetArgInt32(args, 0));
    if (sprite) *frame = BuiltinFrame(self, GetArgInt32(args, 1));
    return sprite;
}

// The tiled built-ins cover the current room; without one they do nothing, not even check the sprite.
void DrawTiledBuiltin(QPObjectBase* self, int argc, RValue* given, bool ext)
{
    if (!CurrentRoom) return;
    BuiltinArgs a(given, argc, ext ? 8 : 4);
    RValue* args = a.Get();
    int32_t frame = 0;
    const CSprite* sprite = SpriteAndFrame(self, args, &frame);
    if (!sprite) return;
    const float x = GetArgFloat(args, 2), y = GetArgFloat(args, 3);
    float xscale = 1, yscale = 1, alpha = GetDrawAlpha();
    int32_t colour = kWhite;
    if (ext) {
        xscale = GetArgFloat(args, 4);
        yscale = GetArgFloat(args, 5);
        colour = ArgColour(args, 6);
        alpha = GetArgFloat(args, 7);
    }
    sprite->DrawTiled(frame, true, true, x, y, xscale, yscale, 0, 0, static_cast<float>(CurrentRoom->m_width),
                      static_cast<float>(CurrentRoom->m_height), colour, alpha);
}

} // namespace

void DrawSpriteDirect(QPObjectBase* self, int32_t sprite, int32_t subimg, float x, float y)
{
    const int32_t frame = DirectFrame(self, subimg);
    if (const CSprite* s = DirectSprite(sprite)) s->Draw(frame, x, y);
}

void DrawSpriteExtDirect(QPObjectBase* self, int32_t sprite, int32_t subimg, float x, float y, float xscale,
                         float yscale, float angle, int32_t colour, float alpha)
{
    const int32_t frame = DirectFrame(self, subimg);
    if (const CSprite* s = DirectSprite(sprite))
        s->DrawExt(static_cast<float>(frame), x, y, xscale, yscale, angle, colour & kWhite, alpha);
}

void DrawSpritePartDirect(QPObjectBase* self, int32_t sprite, int32_t subimg, float left, float top, float width,
                          float height, float x, float y)
{
    const int32_t frame = DirectFrame(self, subimg);
    if (const CSprite* s = DirectSprite(sprite))
        s->DrawPart(frame, kWhite, left, top, width, height, x, y, 1, 1, GetDrawAlpha());
}

// The caller drawn as the room would draw it, but with its image_index unrounded.
void F_DrawSelf(RValue*, QPObjectBase* self, QPObjectBase*, int, RValue*)
{
    if (!self || self->m_objectKind != OBJECT_KIND_INSTANCE) {
        ReportFatalError("Trying to draw non-existing sprite.");
        return;
    }
    CInstance* instance = static_cast<CInstance*>(self);
    const CSprite* sprite = Sprite_Get(instance->m_spriteIndex);
    if (!sprite) {
        ReportFatalError("Trying to draw non-existing sprite.");
        return;
    }
    CInstance* saved = SkeletonDrawInstance;
    SkeletonDrawInstance = instance;
    sprite->DrawExt(instance->GetImageIndex(), instance->m_x, instance->m_y, instance->m_xscale, instance->m_yscale,
                    instance->m_angle, static_cast<int32_t>(instance->m_blend), instance->m_alpha);
    SkeletonDrawInstance = saved;
}

void F_DrawSprite(RValue*, QPObjectBase* self, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 4);
    RValue* args = a.Get();
    int32_t frame = 0;
    if (const CSprite* s = SpriteAndFrame(self, args, &frame)) s->Draw(frame, GetArgFloat(args, 2), GetArgFloat(args, 3));
}

void F_DrawSpriteExt(RValue*, QPObjectBase* self, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 9);
    RValue* args = a.Get();
    int32_t frame = 0;
    const CSprite* s = SpriteAndFrame(self, args, &frame);
    if (!s) return;
    s->DrawExt(static_cast<float>(frame), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
               GetArgFloat(args, 5), GetArgFloat(args, 6), ArgColour(args, 7), GetArgFloat(args, 8));
}

// The four corners in order; subimg is passed as given, without the image_index rule.
void F_DrawSpritePos(RValue*, QPObjectBase*, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 11);
    RValue* args = a.Get();
    const CSprite* s = BuiltinSprite(GetArgInt32(args, 0));
    if (!s || !IsBitmapSprite(s, "draw_sprite_pos")) return;
    float p[8];
    for (int i = 0; i < 8; ++i) p[i] = GetArgFloat(args, 2 + i);
    s->DrawPos(GetArgInt32(args, 1), static_cast<int32_t>(0xFFFFFFFFu), p[0], p[1], p[2], p[3], p[4], p[5], p[6],
               p[7], GetArgFloat(args, 10));
}

void F_DrawSpriteStretched(RValue*, QPObjectBase* self, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 6);
    RValue* args = a.Get();
    int32_t frame = 0;
    const CSprite* s = SpriteAndFrame(self, args, &frame);
    if (!s) return;
    s->DrawStretched(frame, kWhite, GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                     GetArgFloat(args, 5), GetDrawAlpha());
}

void F_DrawSpriteStretchedExt(RValue*, QPObjectBase* self, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 8);
    RValue* args = a.Get();
    int32_t frame = 0;
    const CSprite* s = SpriteAndFrame(self, args, &frame);
    if (!s) return;
    s->DrawStretched(frame, ArgColour(args, 6), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                     GetArgFloat(args, 5), GetArgFloat(args, 7));
}

void F_DrawSpritePart(RValue*, QPObjectBase* self, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 8);
    RValue* args = a.Get();
    int32_t frame = 0;
    const CSprite* s = SpriteAndFrame(self, args, &frame);
    if (!s || !IsBitmapSprite(s, "draw_sprite_part")) return;
    s->DrawPart(frame, kWhite, GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7), 1, 1, GetDrawAlpha());
}

void F_DrawSpritePartExt(RValue*, QPObjectBase* self, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 12);
    RValue* args = a.Get();
    int32_t frame = 0;
    const CSprite* s = SpriteAndFrame(self, args, &frame);
    if (!s || !IsBitmapSprite(s, "draw_sprite_part_ext")) return;
    s->DrawPart(frame, ArgColour(args, 10), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                GetArgFloat(args, 5), GetArgFloat(args, 6), GetArgFloat(args, 7), GetArgFloat(args, 8),
                GetArgFloat(args, 9), GetArgFloat(args, 11));
}

void F_DrawSpriteGeneral(RValue*, QPObjectBase* self, QPObjectBase*, int argc, RValue* given)
{
    BuiltinArgs a(given, argc, 16);
    RValue* args = a.Get();
    int32_t frame = 0;
    const CSprite* s = SpriteAndFrame(self, args, &frame);
    if (!s || !IsBitmapSprite(s, "draw_sprite_general")) return;
    s->DrawGeneral(frame, ArgColour(args, 11), ArgColour(args, 12), ArgColour(args, 13), ArgColour(args, 14),
                   GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4), GetArgFloat(args, 5),
                   GetArgFloat(args, 6), GetArgFloat(args, 7), GetArgFloat(args, 8), GetArgFloat(args, 9),
                   GetArgFloat(args, 10), GetArgFloat(args, 15));
}

void F_DrawSpriteTiled(RValue*, QPObjectBase* self, QPObjectBase*, int argc, RValue* args)
{
    DrawTiledBuiltin(self, argc, args, false);
}

void F_DrawSpriteTiledExt(RValue*, QPObjectBase* self, QPObjectBase*, int argc, RValue* args)
{
    DrawTiledBuiltin(self, argc, args, true);
}
