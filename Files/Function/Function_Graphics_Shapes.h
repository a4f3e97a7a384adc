// Untextured shapes drawn in the draw colour straight into the vertex batch, the circle
// precision with its cosine and sine tables, and the shape built-ins.
#ifndef RUNNER_FUNCTION_FUNCTION_GRAPHICS_SHAPES_H
#define RUNNER_FUNCTION_FUNCTION_GRAPHICS_SHAPES_H

#include "Files/Code/RValue.h"

#include <cstdint>

class QPObjectBase;

// Largest circle precision; the tables hold precision + 1 entries.
constexpr int32_t kMaxCirclePrecision = 64;

// cos and sin of 2k * pi / precision for k = 0..precision (entry precision repeats entry 0).
extern float g_CircleCos[kMaxCirclePrecision + 1];
extern float g_CircleSin[kMaxCirclePrecision + 1];

// Start-up: precision 24 and its tables.
void InitDrawPrimitives();
// Below 4 gives 4, above 64 gives 64, otherwise rounded down to a multiple of 4; rebuilds the tables.
void SetCirclePrecision(int32_t n);
int32_t GetCirclePrecision();

// Colours below are script colours (low 24 bits used) and take the draw alpha, unless a
// parameter says it is a whole colour word.
void DrawPoint(float x, float y);
void DrawPointColour(int32_t colour, float x, float y);
void DrawLine(float x1, float y1, float x2, float y2);
void DrawLineColour(int32_t c1, int32_t c2, float x1, float y1, float x2, float y2);
// A line width wide; equal end points draw nothing.
void DrawLineWidth(float x1, float y1, float x2, float y2, float width);
void DrawLineWidthColour(int32_t c1, int32_t c2, float x1, float y1, float x2, float y2, float width);
void DrawTriangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3);
void DrawTriangleColour(int32_t c1, int32_t c2, int32_t c3, bool outline, float x1, float y1, float x2, float y2,
                        float x3, float y3);
// A filled rectangle covers x1..x2 and y1..y2 inclusive (the far corner grows by one pixel).
void DrawRectangle(bool outline, float x1, float y1, float x2, float y2);
// Corner colours top-left, top-right, bottom-right, bottom-left.
void DrawRectangleColour(int32_t c1, int32_t c2, int32_t c3, int32_t c4, bool outline, float x1, float y1, float x2,
                         float y2);
// The ellipse inside the box; centreWord and edgeWord are whole colour words (alpha included).
void DrawEllipseGeneral(uint32_t centreWord, uint32_t edgeWord, bool outline, float x1, float y1, float x2, float y2);
void DrawCircle(bool outline, float x, float y, float r);
void DrawCircleColour(int32_t c1, int32_t c2, bool outline, float x, float y, float r);
void DrawEllipse(bool outline, float x1, float y1, float x2, float y2);
void DrawEllipseColour(int32_t c1, int32_t c2, bool outline, float x1, float y1, float x2, float y2);
// Corners already sorted (min, max); colours are whole colour words.
void DrawRoundRectGeneral(uint32_t centreWord, uint32_t edgeWord, bool outline, float x1, float y1, float x2, float y2,
                          float radiusX, float radiusY);
void DrawRoundRect(bool outline, float x1, float y1, float x2, float y2, float radiusX, float radiusY);
void DrawRoundRectColour(int32_t c1, int32_t c2, bool outline, float x1, float y1, float x2, float y2, float radiusX,
                         float radiusY);
// A line with a head of at most size pixels at (x2, y2); equal end points draw nothing.
void DrawArrow(float x1, float y1, float x2, float y2, float size);
void DrawButton(bool up, float x1, float y1, float x2, float y2);
// amount 0..100; direction 0 from the left, 1 from the right, 2 from the top, 3 from the bottom.
void DrawHealthbar(int32_t backColour, int32_t minColour, int32_t midColour, int32_t maxColour, int32_t direction,
                   bool showBack, float x1, float y1, float x2, float y2, float amount, bool showBorder);


void F_DrawPoint(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawPointColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawLine(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawLineColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawLineWidth(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawLineWidthColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawRectangle(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawRectangleColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawRoundRect(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawRoundRectExt(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawRoundRectColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawRoundRectColourExt(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawTriangle(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawTriangleColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawCircle(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawCircleColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawEllipse(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawEllipseColour(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawArrow(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawButton(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawHealthbar(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawSetCirclePrecision(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);
void F_DrawGetCirclePrecision(RValue* result, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args);

#endif
