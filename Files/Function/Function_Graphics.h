// The drawing built-in family: the shared draw state (colour, alpha, font, alignment, corner ids),
// the quad corner colours, clearing the render target and the draw-colour built-ins.
#ifndef RUNNER_FUNCTION_FUNCTION_GRAPHICS_H
#define RUNNER_FUNCTION_FUNCTION_GRAPHICS_H

#include "Files/Code/RValue.h"

#include <cstdint>

class QPObjectBase;
class CFontTQ;

// The draw state beside the colour words below (main thread only).
struct DrawState {
    int32_t alphaByte = 255;           // always the top byte of DrawColourWord
    int32_t fontIndex = -1;            // -1: the built-in default font
    int32_t halign = 0;                // 0 left, 1 centre, 2 right
    int32_t valign = 0;                // 0 top, 1 middle, 2 bottom
    int32_t circlePrecision = 24;      // kept by the shape code
    CFontTQ* defaultFont = nullptr;    // owned; made on demand by the text code
    void (*destroyDefaultFont)(CFontTQ*) = nullptr;   // set by whoever makes the default font
    CFontTQ* currentFont = nullptr;    // not owned
    int32_t debugTextTexture = -1;     // slot the legacy default font is built on; not owned
    // White corner colours cached for one alpha, plain and with corner ids.
    float whiteAlpha = 1.0f;
    uint32_t whitePlain[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t whiteCornerIds[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
    // Corner colours of the last non-white request.
    uint32_t scratch[4] = {};
};
extern DrawState g_DrawState;

// The draw colour with the draw alpha in its top byte (r | g << 8 | b << 16 | a << 24).
extern uint32_t DrawColourWord;
// What game end resets the draw colour to; the options chunk's "@@DrawColour" sets it.
extern uint32_t DefaultDrawColour;
// Quads carry their corner number in bit 0 of red and blue.
extern bool CornerIdFlag;

// Draw font -1, alignments 0, colour = DefaultDrawColour, alpha byte 255 (game end).
void ResetDrawState();
// Forgets the debug-text texture, destroys the default font, then ResetDrawState (shutdown).
void FreeDrawState();
// The options chunk's draw colour: both the default and the current colour word, taken as given
// (the alpha byte is left alone).
void SetDefaultDrawColour(uint32_t colour);

void SetDrawColour(int32_t colour);
void SetDrawAlpha(float alpha);
uint32_t GetDrawColour();
float GetDrawAlpha();
uint32_t MakeColour(int32_t red, int32_t green, int32_t blue);
// r + g * 256 + b * 65536 without masking: compiled code relies on parts spilling over.
int32_t MakeColourRGBDirect(int32_t r, int32_t g, int32_t b);

// The four corner colours (top-left, top-right, bottom-right, bottom-left) of a quad drawn in
// colour at alpha; valid until the next call.
const uint32_t* GetQuadColours(int32_t colour, float alpha);

// Clears colour, depth and stencil of the current target to the colour word.
void DrawClear(uint32_t colour);
void DrawClearAlpha(int32_t colour, float alpha);

// Registers the drawing built-ins (colour, shapes, text, sprites), one row per name, in the
// registry's order for the drawing area.
void InitGraphicsFunctions();

// The arguments of a routine that reads `needed` of them. Compiled code passes its arguments
// straight through and may pass fewer than the registered count: the missing ones then read as
// undefined (so the getters report a type error naming the built-in) instead of past the array.
class BuiltinArgs {
public:
    BuiltinArgs(RValue* args, int argc, int needed);
    BuiltinArgs(const BuiltinArgs&) = delete;
    BuiltinArgs& operator=(const BuiltinArgs&) = delete;
    RValue* Get() const { return m_args; }

private:
    static constexpr int kMaxArgs = 16;
    RValue m_padded[kMaxArgs];
    RValue* m_args;
};

void F_DrawGetPixel(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawGetPixelExt(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSetColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSetAlpha(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawGetColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawGetAlpha(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_MakeColourRGB(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_MakeColourHSV(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_ColourGetRed(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_ColourGetGreen(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_ColourGetBlue(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_ColourGetHue(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_ColourGetSaturation(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_ColourGetValue(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_MergeColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawClear(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawClearAlpha(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_ShaderEnableCornerId(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);

#endif
