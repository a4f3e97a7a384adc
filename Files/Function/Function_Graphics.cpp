// The drawing built-in family: draw state, quad corner colours, clearing and the colour built-ins.
#include "Files/Function/Function_Graphics.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Function/Function_Graphics_Shapes.h"
#include "Files/Function/Function_Graphics_Sprites.h"
#include "Files/Function/Function_Graphics_Text.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_ViewPort.h"
#include "Files/Room/Room_Views.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

#include <cmath>

DrawState g_DrawState;
uint32_t DrawColourWord = 0xFF000000u;
uint32_t DefaultDrawColour = 0xFFFFFFFFu;
bool CornerIdFlag = false;

namespace {

// alpha × 255 truncated and saturated to 0..255 (NaN gives 0), for the corner colours.
uint32_t SaturatedAlphaByte(float alpha)
{
    const float a = alpha * 255.0f;
    if (a >= 255.0f) return 255;
    if (a > 0.0f) return static_cast<uint32_t>(a);
    return 0;
}

// The corner-id set of one colour word: red bit 0 and blue bit 0 give the corner number.
void CornerIdSet(uint32_t w, uint32_t top, uint32_t out[4])
{
    const uint32_t base = w & 0xFFFEFFFEu;
    out[0] = base;
    out[1] = base + 1;
    out[2] = base | 0x10000u;
    out[3] = top;
}

// Clears colour, depth and stencil (flags 7).
void ClearTarget(uint32_t colour) { ClearBuffers(colour, 0, 7, 1.0f); }

void SetReal(RValue* result, double d) { *result = MakeReal(d); }

// The frame-buffer pixel under a room point of the view being drawn.
uint32_t PixelAtRoomPoint(float x, float y)
{
    int32_t sx = 0, sy = 0;
    ViewPort_RoomToScreen(g_ViewCurrent, x, y, &sx, &sy);
    return GetScreenPixel(sx, sy);
}

} // namespace

void ResetDrawState()
{
    g_DrawState.fontIndex = -1;
    g_DrawState.halign = 0;
    g_DrawState.valign = 0;
    DrawColourWord = DefaultDrawColour;
    g_DrawState.alphaByte = 255;
}

void FreeDrawState()
{
    g_DrawState.debugTextTexture = -1;
    if (g_DrawState.defaultFont) {
        if (g_DrawState.destroyDefaultFont) g_DrawState.destroyDefaultFont(g_DrawState.defaultFont);
        if (g_DrawState.currentFont == g_DrawState.defaultFont) g_DrawState.currentFont = nullptr;
        g_DrawState.defaultFont = nullptr;
    }
    ResetDrawState();
}

void SetDefaultDrawColour(uint32_t colour)
{
    DefaultDrawColour = colour;
    DrawColourWord = colour;
}

void SetDrawColour(int32_t colour)
{
    DrawColourWord = (static_cast<uint32_t>(colour) & 0xFFFFFFu) | static_cast<uint32_t>(g_DrawState.alphaByte) << 24;
}

void SetDrawAlpha(float alpha)
{
    g_DrawState.alphaByte = AlphaToByte(alpha);
    DrawColourWord = ColourWithAlpha(DrawColourWord, g_DrawState.alphaByte);
}

uint32_t GetDrawColour() { return DrawColourWord; }

float GetDrawAlpha() { return static_cast<float>(g_DrawState.alphaByte) / 255.0f; }

uint32_t MakeColour(int32_t red, int32_t green, int32_t blue)
{
    return (static_cast<uint32_t>(red) & 0xFF) | (static_cast<uint32_t>(green) & 0xFF) << 8 |
           (static_cast<uint32_t>(blue) & 0xFF) << 16;
}

int32_t MakeColourRGBDirect(int32_t r, int32_t g, int32_t b)
{
    // Wrapping arithmetic: the sum of the parts as the compiled code expects it.
    return static_cast<int32_t>(static_cast<uint32_t>(r) + static_cast<uint32_t>(g) * 256u +
                                static_cast<uint32_t>(b) * 65536u);
}

// White, the common case, answers a set cached for the alpha unless it moved by more than
// 0.0001; any other colour rewrites the scratch set.
const uint32_t* GetQuadColours(int32_t colour, float alpha)
{
    const uint32_t c = static_cast<uint32_t>(colour) & 0xFFFFFFu;
    DrawState& s = g_DrawState;
    if (c == 0xFFFFFFu) {
        if (std::fabs(alpha - s.whiteAlpha) > 0.0001f) {
            s.whiteAlpha = alpha;
            const uint32_t w = SaturatedAlphaByte(alpha) << 24 | 0xFFFFFFu;
            for (uint32_t& v : s.whitePlain) v = w;
            CornerIdSet(w, w, s.whiteCornerIds);
        }
        return CornerIdFlag ? s.whiteCornerIds : s.whitePlain;
    }
    const uint32_t w = SaturatedAlphaByte(alpha) << 24 | c;
    if (CornerIdFlag)
        CornerIdSet(w, w | 0x10001u, s.scratch);
    else
        for (uint32_t& v : s.scratch) v = w;
    return s.scratch;
}

// A surface target whose texture is larger than the surface is cleared one column and row
// beyond it, so that filtering at its right and bottom edges samples the clear colour.
void DrawClear(uint32_t colour)
{
    FlushBatch();
    const int32_t target = Surface_GetTarget();
    if (target != -1 && Surface_Exists(target)) {
        const int32_t width = Surface_GetWidth(target), height = Surface_GetHeight(target);
        const IntRect view = g_Viewport;
        const GLTexture* texture = Texture_GetGL(Surface_GetTexture(target));
        if (view.left == 0 && view.top == 0 && view.right == width && view.bottom == height && texture &&
            (texture->width != width || texture->height != height)) {
            const int32_t w = texture->width < width + 1 ? texture->width : width + 1;
            const int32_t h = texture->height < height + 1 ? texture->height : height + 1;
            SetViewport(0, 0, w, h);
            ClearTarget(colour);
            SetViewport(view.left, view.top, view.right, view.bottom);
            return;
        }
    }
    ClearTarget(colour);
}

void DrawClearAlpha(int32_t colour, float alpha)
{
    DrawClear(static_cast<uint32_t>(colour) | static_cast<uint32_t>(AlphaToByte(alpha)) << 24);
}

void F_DrawGetPixel(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    SetReal(result, PixelAtRoomPoint(GetArgFloat(args, 0), GetArgFloat(args, 1)) & 0xFFFFFFu);
}

void F_DrawGetPixelExt(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    SetReal(result, PixelAtRoomPoint(GetArgFloat(args, 0), GetArgFloat(args, 1)));
}

void F_DrawSetColour(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args) { SetDrawColour(GetArgInt32(args, 0)); }

void F_DrawSetAlpha(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args) { SetDrawAlpha(GetArgFloat(args, 0)); }

void F_DrawGetColour(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue*)
{
    SetReal(result, DrawColourWord & 0xFFFFFFu);
}

void F_DrawGetAlpha(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue*)
{
    SetReal(result, static_cast<double>(GetDrawAlpha()));
}

void F_MakeColourRGB(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    SetReal(result, MakeColourRGBDirect(GetArgInt32(args, 0), GetArgInt32(args, 1), GetArgInt32(args, 2)));
}

void F_MakeColourHSV(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    float h = GetArgFloat(args, 0), s = GetArgFloat(args, 1), v = GetArgFloat(args, 2);
    ClampRGB255(&h, &s, &v);
    SetReal(result, HSVToColour(h, s, v) & 0xFFFFFFu);
}

void F_ColourGetRed(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    SetReal(result, static_cast<uint32_t>(GetArgInt32(args, 0)) & 0xFF);
}

void F_ColourGetGreen(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    SetReal(result, (static_cast<uint32_t>(GetArgInt32(args, 0)) >> 8) & 0xFF);
}

void F_ColourGetBlue(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    SetReal(result, (static_cast<uint32_t>(GetArgInt32(args, 0)) >> 16) & 0xFF);
}

void F_ColourGetHue(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    float h, s, v;
    ColourToHSV(static_cast<uint32_t>(GetArgInt32(args, 0)), &h, &s, &v);
    SetReal(result, h);
}

void F_ColourGetSaturation(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    float h, s, v;
    ColourToHSV(static_cast<uint32_t>(GetArgInt32(args, 0)), &h, &s, &v);
    SetReal(result, s);
}

void F_ColourGetValue(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    float h, s, v;
    ColourToHSV(static_cast<uint32_t>(GetArgInt32(args, 0)), &h, &s, &v);
    SetReal(result, v);
}

void F_MergeColour(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    const uint32_t c1 = static_cast<uint32_t>(GetArgInt32(args, 0));
    const uint32_t c2 = static_cast<uint32_t>(GetArgInt32(args, 1));
    SetReal(result, MergeColour(c1, c2, GetArgFloat(args, 2)));
}

void F_DrawClear(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawClear(static_cast<uint32_t>(GetArgInt32(args, 0)) | 0xFF000000u);
}

void F_DrawClearAlpha(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawClearAlpha(GetArgInt32(args, 0), GetArgFloat(args, 1));
}

void F_ShaderEnableCornerId(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    CornerIdFlag = GetArgBool(args, 0);
}

BuiltinArgs::BuiltinArgs(RValue* args, int argc, int needed) : m_args(args)
{
    if (argc >= needed) return;
    const int given = argc > 0 ? argc : 0;
    for (int i = 0; i < kMaxArgs; ++i) m_padded[i] = i < given ? args[i] : MakeUndefined();
    m_args = m_padded;
}

namespace {

struct GraphicsFunctionEntry {
    const char* name;
    BuiltinRoutine routine;
    int32_t argumentCount;
};

// Every drawing row in registration order. The display and window rows come first, the user
// primitive and texture rows after the shapes, the surface and skeleton rows after the sprites;
// those families take their places here as they are built.
const GraphicsFunctionEntry kGraphicsFunctions[] = {
    // Draw colour and pixels.
    {"draw_getpixel", &F_DrawGetPixel, 2},
    {"draw_getpixel_ext", &F_DrawGetPixelExt, 2},
    {"draw_set_color", &F_DrawSetColour, 1},
    {"draw_set_colour", &F_DrawSetColour, 1},
    {"draw_set_alpha", &F_DrawSetAlpha, 1},
    {"draw_get_color", &F_DrawGetColour, 0},
    {"draw_get_colour", &F_DrawGetColour, 0},
    {"draw_get_alpha", &F_DrawGetAlpha, 0},
    {"make_color_rgb", &F_MakeColourRGB, 3},
    {"make_colour_rgb", &F_MakeColourRGB, 3},
    {"make_color_hsv", &F_MakeColourHSV, 3},
    {"make_colour_hsv", &F_MakeColourHSV, 3},
    {"color_get_red", &F_ColourGetRed, 1},
    {"colour_get_red", &F_ColourGetRed, 1},
    {"color_get_green", &F_ColourGetGreen, 1},
    {"colour_get_green", &F_ColourGetGreen, 1},
    {"color_get_blue", &F_ColourGetBlue, 1},
    {"colour_get_blue", &F_ColourGetBlue, 1},
    {"color_get_hue", &F_ColourGetHue, 1},
    {"colour_get_hue", &F_ColourGetHue, 1},
    {"color_get_saturation", &F_ColourGetSaturation, 1},
    {"colour_get_saturation", &F_ColourGetSaturation, 1},
    {"color_get_value", &F_ColourGetValue, 1},
    {"colour_get_value", &F_ColourGetValue, 1},
    {"merge_color", &F_MergeColour, 3},
    {"merge_colour", &F_MergeColour, 3},
    {"draw_clear", &F_DrawClear, 1},
    {"draw_clear_alpha", &F_DrawClearAlpha, 2},
    // Shapes (draw_path joins after draw_healthbar with the paths).
    {"draw_point", &F_DrawPoint, 2},
    {"draw_line", &F_DrawLine, 4},
    {"draw_line_width", &F_DrawLineWidth, 5},
    {"draw_rectangle", &F_DrawRectangle, 5},
    {"draw_roundrect", &F_DrawRoundRect, 5},
    {"draw_roundrect_ext", &F_DrawRoundRectExt, 7},
    {"draw_triangle", &F_DrawTriangle, 7},
    {"draw_circle", &F_DrawCircle, 4},
    {"draw_ellipse", &F_DrawEllipse, 5},
    {"draw_arrow", &F_DrawArrow, 5},
    {"draw_button", &F_DrawButton, 5},
    {"draw_healthbar", &F_DrawHealthbar, 11},
    {"draw_point_color", &F_DrawPointColour, 3},
    {"draw_point_colour", &F_DrawPointColour, 3},
    {"draw_line_color", &F_DrawLineColour, 6},
    {"draw_line_colour", &F_DrawLineColour, 6},
    {"draw_line_width_color", &F_DrawLineWidthColour, 7},
    {"draw_line_width_colour", &F_DrawLineWidthColour, 7},
    {"draw_rectangle_color", &F_DrawRectangleColour, 9},
    {"draw_rectangle_colour", &F_DrawRectangleColour, 9},
    {"draw_roundrect_color", &F_DrawRoundRectColour, 7},
    {"draw_roundrect_colour", &F_DrawRoundRectColour, 7},
    {"draw_roundrect_color_ext", &F_DrawRoundRectColourExt, 9},
    {"draw_roundrect_colour_ext", &F_DrawRoundRectColourExt, 9},
    {"draw_triangle_color", &F_DrawTriangleColour, 10},
    {"draw_triangle_colour", &F_DrawTriangleColour, 10},
    {"draw_circle_color", &F_DrawCircleColour, 6},
    {"draw_circle_colour", &F_DrawCircleColour, 6},
    {"draw_ellipse_color", &F_DrawEllipseColour, 7},
    {"draw_ellipse_colour", &F_DrawEllipseColour, 7},
    {"draw_get_circle_precision", &F_DrawGetCirclePrecision, 0},
    {"draw_set_circle_precision", &F_DrawSetCirclePrecision, 1},
    // Text.
    {"draw_get_font", &F_DrawGetFont, 0},
    {"draw_set_font", &F_DrawSetFont, 1},
    {"draw_get_halign", &F_DrawGetHAlign, 0},
    {"draw_set_halign", &F_DrawSetHAlign, 1},
    {"draw_get_valign", &F_DrawGetVAlign, 0},
    {"draw_set_valign", &F_DrawSetVAlign, 1},
    {"string_width", &F_StringWidth, 1},
    {"string_height", &F_StringHeight, 1},
    {"string_width_ext", &F_StringWidthExt, 3},
    {"string_height_ext", &F_StringHeightExt, 3},
    {"draw_text", &F_DrawText, 3},
    {"draw_text_ext", &F_DrawTextExt, 5},
    {"draw_text_transformed", &F_DrawTextTransformed, 6},
    {"draw_text_ext_transformed", &F_DrawTextExtTransformed, 8},
    {"draw_text_color", &F_DrawTextColour, 8},
    {"draw_text_colour", &F_DrawTextColour, 8},
    {"draw_text_transformed_color", &F_DrawTextTransformedColour, 11},
    {"draw_text_transformed_colour", &F_DrawTextTransformedColour, 11},
    {"draw_text_ext_color", &F_DrawTextExtColour, 10},
    {"draw_text_ext_colour", &F_DrawTextExtColour, 10},
    {"draw_text_ext_transformed_color", &F_DrawTextExtTransformedColour, 13},
    {"draw_text_ext_transformed_colour", &F_DrawTextExtTransformedColour, 13},
    // Sprites.
    {"draw_self", &F_DrawSelf, 0},
    {"draw_sprite", &F_DrawSprite, 4},
    {"draw_sprite_ext", &F_DrawSpriteExt, 9},
    {"draw_sprite_pos", &F_DrawSpritePos, 11},
    {"draw_sprite_stretched", &F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", &F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", &F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", &F_DrawSpritePartExt, 12},
    {"draw_sprite_general", &F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", &F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", &F_DrawSpriteTiledExt, 8},
    {"shader_enable_corner_id", &F_ShaderEnableCornerId, 1},
};

} // namespace

void InitGraphicsFunctions()
{
    for (const GraphicsFunctionEntry& e : kGraphicsFunctions)
        RegisterBuiltinFunction(e.name, e.routine, e.argumentCount, 0);
}
