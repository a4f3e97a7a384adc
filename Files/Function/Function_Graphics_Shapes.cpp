// Untextured shapes in the draw colour, the circle precision tables and the shape built-ins.
#include "Files/Function/Function_Graphics_Shapes.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"

#include <cmath>

float g_CircleCos[kMaxCirclePrecision + 1];
float g_CircleSin[kMaxCirclePrecision + 1];

namespace {

// Points, lines, triangles and outlines sit a hundredth of a pixel in, so that rasterisers
// agree on which pixel a whole coordinate lights.
constexpr float kPixelOffset = 0.01f;

// Shapes share the textured path: they draw with the 1 x 1 white texture (a null texture binds
// the white default texture when that one does not exist).
GLTexture* WhiteTexture() { return Texture_GetGL(g_WhitePixelTexture); }

uint32_t WithDrawAlpha(int32_t colour)
{
    return ColourWithAlpha(static_cast<uint32_t>(colour), g_DrawState.alphaByte);
}

// A whole number (after the pixel offset) moves on by 0.01 so that the edge falls between
// pixel centres.
float IntegralNudge(float v)
{
    const float f = std::floor(v);
    if (f >= -2147483648.0f && f < 2147483648.0f && static_cast<float>(static_cast<int32_t>(f)) == v) return v + 0.01f;
    return v;
}

BatchVertexColour* AllocColour(int32_t kind, int32_t count)
{
    return static_cast<BatchVertexColour*>(AllocVertices(kind, WhiteTexture(), 16, count));
}

BatchVertex2D* Alloc2D(int32_t kind, int32_t count)
{
    return static_cast<BatchVertex2D*>(AllocVertices(kind, WhiteTexture(), 24, count));
}

void Put(BatchVertex2D* v, float x, float y, uint32_t colour) { *v = BatchVertex2D {0, 0, colour, x, y, g_DrawDepth}; }

// The filled-rectangle rule: corners already grown by one pixel on the far side, sorted,
// nudged, written as a five-vertex fan with corner colours top-left, top-right, bottom-right,
// bottom-left.
void FilledRectangleFan(float x1, float y1, float x2, float y2, const uint32_t c[4])
{
    const float xmin = std::fmin(x1, x2), ymin = std::fmin(y1, y2);
    const float xmax = IntegralNudge(std::fmax(x1, x2)), ymax = IntegralNudge(std::fmax(y1, y2));
    BatchVertex2D* v = Alloc2D(PR_TriangleFan, 5);
    Put(v + 0, xmin, ymin, c[0]);
    Put(v + 1, xmax, ymin, c[1]);
    Put(v + 2, xmax, ymax, c[2]);
    Put(v + 3, xmin, ymax, c[3]);
    Put(v + 4, xmin, ymin, c[0]);
}

// Outline or fill of a rectangle with four whole corner words.
void RectangleWords(const uint32_t c[4], bool outline, float x1, float y1, float x2, float y2)
{
    if (!outline) {
        FilledRectangleFan(x1, y1, x2 + 1.0f, y2 + 1.0f, c);
        return;
    }
    x1 += kPixelOffset;
    y1 += kPixelOffset;
    x2 += kPixelOffset;
    y2 += kPixelOffset;
    const float xmin = std::fmin(x1, x2), ymin = std::fmin(y1, y2);
    const float xmax = IntegralNudge(std::fmax(x1, x2)), ymax = IntegralNudge(std::fmax(y1, y2));
    BatchVertex2D* v = Alloc2D(PR_LineStrip, 5);
    Put(v + 0, xmin, ymin, c[0]);
    Put(v + 1, xmax, ymin, c[1]);
    Put(v + 2, xmax, ymax, c[2]);
    Put(v + 3, xmin, ymax, c[3]);
    Put(v + 4, xmin, ymin, c[0]);
    // The corners as points: lit whatever the line rasteriser does at the ends.
    BatchVertex2D* p = Alloc2D(PR_PointList, 4);
    Put(p + 0, xmin, ymin, c[0]);
    Put(p + 1, xmax, ymin, c[1]);
    Put(p + 2, xmax, ymax, c[2]);
    Put(p + 3, xmin, ymax, c[3]);
}

void LineWords(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2)
{
    BatchVertexColour* v = AllocColour(PR_LineList, 2);
    v[0] = BatchVertexColour {x1 + kPixelOffset, y1 + kPixelOffset, g_DrawDepth, c1};
    v[1] = BatchVertexColour {x2 + kPixelOffset, y2 + kPixelOffset, g_DrawDepth, c2};
}

// A wide line as a fan of four corners: the start colour on the two start corners.
void WideLineWords(uint32_t c1, uint32_t c2, float x1, float y1, float x2, float y2, float width)
{
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (len == 0.0f) return;
    x1 += kPixelOffset;
    y1 += kPixelOffset;
    x2 += kPixelOffset;
    y2 += kPixelOffset;
    const float h = width * 0.5f;
    const float dx = (x2 - x1) * h / len, dy = (y2 - y1) * h / len;
    const float z = g_DrawDepth;
    BatchVertexColour* v = AllocColour(PR_TriangleFan, 4);
    v[0] = BatchVertexColour {x1 - dy, y1 + dx, z, c1};
    v[1] = BatchVertexColour {x2 - dy, y2 + dx, z, c2};
    v[2] = BatchVertexColour {x2 + dy, y2 - dx, z, c2};
    v[3] = BatchVertexColour {x1 + dy, y1 - dx, z, c1};
}

void TriangleWords(uint32_t c1, uint32_t c2, uint32_t c3, bool outline, float x1, float y1, float x2, float y2,
                   float x3, float y3)
{
    x1 += kPixelOffset;
    y1 += kPixelOffset;
    x2 += kPixelOffset;
    y2 += kPixelOffset;
    x3 += kPixelOffset;
    y3 += kPixelOffset;
    BatchVertex2D* v = Alloc2D(outline ? PR_LineStrip : PR_TriangleList, outline ? 4 : 3);
    Put(v + 0, x1, y1, c1);
    Put(v + 1, x2, y2, c2);
    Put(v + 2, x3, y3, c3);
    if (outline) Put(v + 3, x1, y1, c1);
}

void BuildCircleTables(int32_t precision)
{
    const float pi = 3.1415927f;
    for (int32_t k = 0; k <= precision; ++k) {
        const float angle = static_cast<float>(2 * k) * pi / static_cast<float>(precision);
        g_CircleCos[k] = std::cos(angle);
        g_CircleSin[k] = std::sin(angle);
    }
}

// The health bar's colour at amount (0..100): min to mid over the first half, mid to max over the second.
uint32_t HealthbarColour(int32_t minColour, int32_t midColour, int32_t maxColour, float amount)
{
    if (amount > 50.0f)
        return MergeColour(static_cast<uint32_t>(midColour), static_cast<uint32_t>(maxColour), (amount - 50.0f) / 50.0f);
    return MergeColour(static_cast<uint32_t>(minColour), static_cast<uint32_t>(midColour), amount / 50.0f);
}

} // namespace

void InitDrawPrimitives()
{
    g_DrawState.circlePrecision = 24;
    BuildCircleTables(24);
}

void SetCirclePrecision(int32_t n)
{
    if (n < 4) n = 4;
    else if (n > kMaxCirclePrecision) n = kMaxCirclePrecision;
    else n &= ~3;
    g_DrawState.circlePrecision = n;
    BuildCircleTables(n);
}

int32_t GetCirclePrecision() { return g_DrawState.circlePrecision; }

void DrawPoint(float x, float y)
{
    BatchVertexColour* v = AllocColour(PR_PointList, 1);
    v[0] = BatchVertexColour {x + kPixelOffset, y + kPixelOffset, g_DrawDepth, DrawColourWord};
}

void DrawPointColour(int32_t colour, float x, float y)
{
    BatchVertexColour* v = AllocColour(PR_PointList, 1);
    v[0] = BatchVertexColour {x + kPixelOffset, y + kPixelOffset, g_DrawDepth, WithDrawAlpha(colour)};
}

void DrawLine(float x1, float y1, float x2, float y2) { LineWords(DrawColourWord, DrawColourWord, x1, y1, x2, y2); }

void DrawLineColour(int32_t c1, int32_t c2, float x1, float y1, float x2, float y2)
{
    LineWords(WithDrawAlpha(c1), WithDrawAlpha(c2), x1, y1, x2, y2);
}

void DrawLineWidth(float x1, float y1, float x2, float y2, float width)
{
    WideLineWords(DrawColourWord, DrawColourWord, x1, y1, x2, y2, width);
}

void DrawLineWidthColour(int32_t c1, int32_t c2, float x1, float y1, float x2, float y2, float width)
{
    WideLineWords(WithDrawAlpha(c1), WithDrawAlpha(c2), x1, y1, x2, y2, width);
}

void DrawTriangle(bool outline, float x1, float y1, float x2, float y2, float x3, float y3)
{
    TriangleWords(DrawColourWord, DrawColourWord, DrawColourWord, outline, x1, y1, x2, y2, x3, y3);
}

void DrawTriangleColour(int32_t c1, int32_t c2, int32_t c3, bool outline, float x1, float y1, float x2, float y2,
                        float x3, float y3)
{
    TriangleWords(WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), outline, x1, y1, x2, y2, x3, y3);
}

void DrawRectangle(bool outline, float x1, float y1, float x2, float y2)
{
    const int32_t c = static_cast<int32_t>(DrawColourWord);
    DrawRectangleColour(c, c, c, c, outline, x1, y1, x2, y2);
}

void DrawRectangleColour(int32_t c1, int32_t c2, int32_t c3, int32_t c4, bool outline, float x1, float y1, float x2,
                         float y2)
{
    const uint32_t c[4] = {WithDrawAlpha(c1), WithDrawAlpha(c2), WithDrawAlpha(c3), WithDrawAlpha(c4)};
    RectangleWords(c, outline, x1, y1, x2, y2);
}

// Outline: a strip through the precision + 1 edge points. Filled: one triangle per step from
// the centre, so the centre colour blends out to the edge colour.
void DrawEllipseGeneral(uint32_t centreWord, uint32_t edgeWord, bool outline, float x1, float y1, float x2, float y2)
{
    const int32_t precision = g_DrawState.circlePrecision;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const float z = g_DrawDepth;
    if (outline) {
        BatchVertexColour* v = AllocColour(PR_LineStrip, precision + 1);
        for (int32_t k = 0; k <= precision; ++k)
            v[k] = BatchVertexColour {cx + g_CircleCos[k] * rx, cy + g_CircleSin[k] * ry, z, edgeWord};
        return;
    }
    BatchVertexColour* v = AllocColour(PR_TriangleList, precision * 3);
    for (int32_t k = 0; k < precision; ++k) {
        v[3 * k] = BatchVertexColour {cx, cy, z, centreWord};
        v[3 * k + 1] = BatchVertexColour {cx + g_CircleCos[k] * rx, cy + g_CircleSin[k] * ry, z, edgeWord};
        v[3 * k + 2] = BatchVertexColour {cx + g_CircleCos[k + 1] * rx, cy + g_CircleSin[k + 1] * ry, z, edgeWord};
    }
}

void DrawCircle(bool outline, float x, float y, float r)
{
    DrawEllipseGeneral(DrawColourWord, DrawColourWord, outline, x - r, y - r, x + r, y + r);
}

void DrawCircleColour(int32_t c1, int32_t c2, bool outline, float x, float y, float r)
{
    DrawEllipseGeneral(WithDrawAlpha(c1), WithDrawAlpha(c2), outline, x - r, y - r, x + r, y + r);
}

void DrawEllipse(bool outline, float x1, float y1, float x2, float y2)
{
    DrawEllipseGeneral(DrawColourWord, DrawColourWord, outline, x1, y1, x2, y2);
}

void DrawEllipseColour(int32_t c1, int32_t c2, bool outline, float x1, float y1, float x2, float y2)
{
    DrawEllipseGeneral(WithDrawAlpha(c1), WithDrawAlpha(c2), outline, x1, y1, x2, y2);
}

// A fan from the centre round four quarter arcs whose centres sit (hx, hy) from the middle;
// the outline overwrites the centre with the first edge point so the strip runs along the edge.
void DrawRoundRectGeneral(uint32_t centreWord, uint32_t edgeWord, bool outline, float x1, float y1, float x2, float y2,
                          float radiusX, float radiusY)
{
    const int32_t precision = g_DrawState.circlePrecision;
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    const float rx = std::fmin(w, radiusX), ry = std::fmin(h, radiusY);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    const float hx = w / 2 - rx / 2, hy = h / 2 - ry / 2;
    BatchVertex2D* v = Alloc2D(outline ? PR_LineStrip : PR_TriangleFan, precision + 6);
    Put(v, cx, cy, centreWord);
    int32_t at = 1;
    const int32_t n = precision / 4, half = precision / 2;
    auto arc = [&](int32_t from, int32_t to, float sx, float sy) {
        for (int32_t k = from; k <= to; ++k)
            Put(v + at++, cx + sx * hx + g_CircleCos[k] * rx / 2, cy + sy * hy + g_CircleSin[k] * ry / 2, edgeWord);
    };
    arc(0, n, 1, 1);
    arc(n, half, -1, 1);
    arc(half, 3 * n, -1, -1);
    arc(3 * n, precision, 1, -1);
    v[at] = v[1];
    if (outline) v[0] = v[1];
}

void DrawRoundRect(bool outline, float x1, float y1, float x2, float y2, float radiusX, float radiusY)
{
    DrawRoundRectGeneral(DrawColourWord, DrawColourWord, outline, std::fmin(x1, x2), std::fmin(y1, y2),
                         IntegralNudge(std::fmax(x1, x2)), IntegralNudge(std::fmax(y1, y2)), radiusX, radiusY);
}

void DrawRoundRectColour(int32_t c1, int32_t c2, bool outline, float x1, float y1, float x2, float y2, float radiusX,
                         float radiusY)
{
    DrawRoundRectGeneral(WithDrawAlpha(c1), WithDrawAlpha(c2), outline, std::fmin(x1, x2), std::fmin(y1, y2),
                         IntegralNudge(std::fmax(x1, x2)), IntegralNudge(std::fmax(y1, y2)), radiusX, radiusY);
}

void DrawArrow(float x1, float y1, float x2, float y2, float size)
{
    const float len = std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
    if (len == 0.0f) return;
    const float s = std::fmin(len, size);
    const float ax = (x2 - x1) * s / len, ay = (y2 - y1) * s / len;
    LineWords(DrawColourWord, DrawColourWord, x1, y1, x2, y2);
    BatchVertex2D* v = Alloc2D(PR_TriangleList, 3);
    Put(v + 0, x2 - ax - ay / 3 + kPixelOffset, y2 - ay + ax / 3 + kPixelOffset, DrawColourWord);
    Put(v + 1, x2 + kPixelOffset, y2 + kPixelOffset, DrawColourWord);
    Put(v + 2, x2 - ax + ay / 3 + kPixelOffset, y2 - ay - ax / 3 + kPixelOffset, DrawColourWord);
}

// Two light/dark triangles make the bevel; the face is a filled rectangle two pixels in.
void DrawButton(bool up, float x1, float y1, float x2, float y2)
{
    const uint32_t light = WithDrawAlpha(0xFFFFFF), dark = WithDrawAlpha(0x808080);
    const uint32_t first = up ? light : dark, second = up ? dark : light;
    const float ox1 = x1 + kPixelOffset, oy1 = y1 + kPixelOffset, ox2 = x2 + kPixelOffset, oy2 = y2 + kPixelOffset;
    BatchVertex2D* v = Alloc2D(PR_TriangleList, 6);
    Put(v + 0, ox1, oy1, first);
    Put(v + 1, ox2, oy1, first);
    Put(v + 2, ox1, oy2, first);
    Put(v + 3, ox1, oy2, second);
    Put(v + 4, ox2, oy1, second);
    Put(v + 5, ox2, oy2, second);
    const uint32_t face = WithDrawAlpha(static_cast<int32_t>(DrawColourWord));
    const uint32_t c[4] = {face, face, face, face};
    FilledRectangleFan(x1 + 2, y1 + 2, x2 - 2 + 1.0f, y2 - 2 + 1.0f, c);
}

void DrawHealthbar(int32_t backColour, int32_t minColour, int32_t midColour, int32_t maxColour, int32_t direction,
                   bool showBack, float x1, float y1, float x2, float y2, float amount, bool showBorder)
{
    if (showBack) {
        const uint32_t back = WithDrawAlpha(backColour);
        const uint32_t c[4] = {back, back, back, back};
        FilledRectangleFan(x1, y1, x2 + 1.0f, y2 + 1.0f, c);
        if (showBorder) DrawRectangleColour(0, 0, 0, 0, true, x1, y1, x2, y2);
    }
    amount = std::fmax(amount, 0.0f);
    amount = std::fmin(amount, 100.0f);
    if (amount == 0.0f) return;
    const float f = amount / 100.0f;
    switch (direction) {
    case 1: x1 = x2 - (x2 - x1) * f; break;
    case 2: y2 = y1 + (y2 - y1) * f; break;
    case 3: y1 = y2 - (y2 - y1) * f; break;
    default: x2 = x1 + (x2 - x1) * f; break;
    }
    const uint32_t bar = WithDrawAlpha(static_cast<int32_t>(HealthbarColour(minColour, midColour, maxColour, amount)));
    const uint32_t c[4] = {bar, bar, bar, bar};
    FilledRectangleFan(x1, y1, x2 + 1.0f, y2 + 1.0f, c);
    if (showBorder) DrawRectangleColour(0, 0, 0, 0, true, x1, y1, x2, y2);
}

// ---- built-ins

void F_DrawPoint(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawPoint(GetArgFloat(args, 0), GetArgFloat(args, 1));
}

void F_DrawPointColour(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawPointColour(GetArgInt32(args, 2), GetArgFloat(args, 0), GetArgFloat(args, 1));
}

void F_DrawLine(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawLine(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3));
}

void F_DrawLineColour(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawLineColour(GetArgInt32(args, 4), GetArgInt32(args, 5), GetArgFloat(args, 0), GetArgFloat(args, 1),
                   GetArgFloat(args, 2), GetArgFloat(args, 3));
}

void F_DrawLineWidth(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawLineWidth(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                  GetArgFloat(args, 4));
}

void F_DrawLineWidthColour(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawLineWidthColour(GetArgInt32(args, 5), GetArgInt32(args, 6), GetArgFloat(args, 0), GetArgFloat(args, 1),
                        GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4));
}

void F_DrawRectangle(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawRectangle(GetArgBool(args, 4), GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2),
                  GetArgFloat(args, 3));
}

void F_DrawRectangleColour(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawRectangleColour(GetArgInt32(args, 4), GetArgInt32(args, 5), GetArgInt32(args, 6), GetArgInt32(args, 7),
                        GetArgBool(args, 8), GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2),
                        GetArgFloat(args, 3));
}

void F_DrawRoundRect(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawRoundRect(GetArgBool(args, 4), GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2),
                  GetArgFloat(args, 3), 10, 10);
}

void F_DrawRoundRectExt(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawRoundRect(GetArgFloat(args, 6) > 0, GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2),
                  GetArgFloat(args, 3), GetArgFloat(args, 4), GetArgFloat(args, 5));
}

void F_DrawRoundRectColour(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawRoundRectColour(GetArgInt32(args, 4), GetArgInt32(args, 5), GetArgBool(args, 6), GetArgFloat(args, 0),
                        GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3), 10, 10);
}

void F_DrawRoundRectColourExt(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawRoundRectColour(GetArgInt32(args, 6), GetArgInt32(args, 7), GetArgBool(args, 8), GetArgFloat(args, 0),
                        GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3), GetArgFloat(args, 4),
                        GetArgFloat(args, 5));
}

void F_DrawTriangle(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawTriangle(GetArgFloat(args, 6) > 0, GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2),
                 GetArgFloat(args, 3), GetArgFloat(args, 4), GetArgFloat(args, 5));
}

void F_DrawTriangleColour(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawTriangleColour(GetArgInt32(args, 6), GetArgInt32(args, 7), GetArgInt32(args, 8), GetArgBool(args, 9),
                       GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                       GetArgFloat(args, 4), GetArgFloat(args, 5));
}

void F_DrawCircle(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawCircle(GetArgBool(args, 3), GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2));
}

void F_DrawCircleColour(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawCircleColour(GetArgInt32(args, 3), GetArgInt32(args, 4), GetArgBool(args, 5), GetArgFloat(args, 0),
                     GetArgFloat(args, 1), GetArgFloat(args, 2));
}

void F_DrawEllipse(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawEllipse(GetArgBool(args, 4), GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2),
                GetArgFloat(args, 3));
}

void F_DrawEllipseColour(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawEllipseColour(GetArgInt32(args, 4), GetArgInt32(args, 5), GetArgBool(args, 6), GetArgFloat(args, 0),
                      GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3));
}

void F_DrawArrow(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawArrow(GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
              GetArgFloat(args, 4));
}

void F_DrawButton(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    DrawButton(GetArgBool(args, 4), GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2),
               GetArgFloat(args, 3));
}

// x1, y1, x2, y2, amount, backcol, mincol, maxcol, direction, showback, showborder; the middle
// colour is the even mix of the two ends.
void F_DrawHealthbar(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    const int32_t minColour = GetArgInt32(args, 6), maxColour = GetArgInt32(args, 7);
    const int32_t mid = static_cast<int32_t>(
        MergeColour(static_cast<uint32_t>(minColour), static_cast<uint32_t>(maxColour), 0.5));
    DrawHealthbar(GetArgInt32(args, 5), minColour, mid, maxColour, GetArgInt32(args, 8), GetArgBool(args, 9),
                  GetArgFloat(args, 0), GetArgFloat(args, 1), GetArgFloat(args, 2), GetArgFloat(args, 3),
                  GetArgFloat(args, 4), GetArgBool(args, 10));
}

void F_DrawSetCirclePrecision(RValue*, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    SetCirclePrecision(GetArgInt32(args, 0));
}

void F_DrawGetCirclePrecision(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue*)
{
    *result = MakeReal(GetCirclePrecision());
}
