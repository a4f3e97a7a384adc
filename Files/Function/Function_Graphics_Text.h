// The text built-ins: draw font and alignment, measuring and the draw_text family.
#ifndef RUNNER_FUNCTION_FUNCTION_GRAPHICS_TEXT_H
#define RUNNER_FUNCTION_FUNCTION_GRAPHICS_TEXT_H

#include "Files/Code/RValue.h"

class QPObjectBase;

void F_DrawGetFont(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSetFont(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawGetHAlign(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSetHAlign(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawGetVAlign(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSetVAlign(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_StringWidth(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_StringHeight(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_StringWidthExt(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_StringHeightExt(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawText(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawTextExt(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawTextTransformed(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawTextExtTransformed(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawTextColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawTextTransformedColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawTextExtColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawTextExtTransformedColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);

#endif
