// CSprite: mask lookups and the precise pixel tests; the minimal skeleton records.
#include "Files/Sprite/Sprite_Class.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float kPi = 3.1415927f;

// The column (or row) that v names after truncation toward zero, when it lies in [0, limit).
// Tested on the float first, so huge or NaN values never reach the integer conversion.
bool TruncIndex(float v, int32_t limit, int32_t* out)
{
    if (!(v > -1.0f && v < static_cast<float>(limit))) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// The column (or row) that v names after flooring, when it lies in [0, limit).
bool FloorIndex(float v, int32_t limit, int32_t* out)
{
    if (!(v >= 0.0f && v < static_cast<float>(limit))) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Sine and cosine of the angle that undoes an image angle (degrees).
void UndoAngle(float angle, float* s, float* c)
{
    float a = (-angle * kPi) / 180.0f;
    *s = sinf(a);
    *c = cosf(a);
}

} // namespace

float PositiveFmod(float a, float b)
{
    if (b <= 0) return a;
    return fmodf(fmodf(a, b) + b, b);
}

// ---------------------------------------------------------------------------
// Skeleton records

void CSkeletonInstance::Init(CSkeletonSprite* data)
{
    m_frame = 0;
    m_data = data;
}

void CSkeletonInstance::Free()
{
    m_frame = 0;
    m_data = nullptr;
}

float CSkeletonInstance::GetFrameCount(const CSprite*, int32_t track) const
{
    if (track != 0 || !m_data) return 0;
    return m_data->m_animationFrames;
}

bool CSkeletonInstance::GetBoundingBox(SpriteRect*, float, float, float, float, float, float) const { return false; }

bool CSkeletonInstance::CollidePoint(float, float, float, float, float, float, float, float) const { return false; }

bool CSkeletonInstance::CollideLine(float, float, float, float, float, float, float, float, float, float) const
{
    return false;
}

bool CSkeletonInstance::CollideRectangle(float, float, float, float, float, float, float, float, float, float) const
{
    return false;
}

bool CSkeletonInstance::CollideEllipse(float, float, float, float, float, float, const SpriteRect&) const
{
    return false;
}

bool CSkeletonInstance::CollideMask(float, float, float, float, float, float, const CSprite*, const SpriteRect&,
                                    int32_t, int32_t, int32_t, float, float, float) const
{
    return false;
}

bool CSkeletonInstance::CollideSkeleton(float, float, float, float, float, float, const CSkeletonInstance*, float,
                                        float, float, float, float, float) const
{
    return false;
}

// ---------------------------------------------------------------------------
// Masks

CSprite::~CSprite() { delete m_skeleton; }

int32_t CSprite::MaskNumber(int32_t frame) const
{
    int32_t n = static_cast<int32_t>(m_masks.size());
    if (n <= 0) return frame;
    return ((frame % n) + n) % n;
}

bool CSprite::MaskSolid(int32_t mask, int32_t fx, int32_t fy) const
{
    if (mask < 0 || mask >= static_cast<int32_t>(m_masks.size())) return false;
    if (fx < 0 || fy < 0 || fx >= m_width || fy >= m_height) return false;
    const std::vector<uint8_t>& pixels = m_masks[static_cast<size_t>(mask)];
    size_t at = static_cast<size_t>(fy) * static_cast<size_t>(m_width) + static_cast<size_t>(fx);
    return at < pixels.size() && pixels[at] != 0;
}

// The opening of the shape tests: a sprite without masks answers true (its box already
// passed), one without frames false; otherwise the frame becomes its mask number.
bool CSprite::FrameOpening(int32_t& frame, bool& answer) const
{
    if (!MasksValid()) {
        answer = true;
        return false;
    }
    if (m_frameCount < 1) {
        answer = false;
        return false;
    }
    frame = MaskNumber(frame);
    return true;
}

// Maps an offset from the placed sprite's pixel corner (dx, dy) into the frame by undoing
// angle and scale, flooring, and reads the mask there.
bool CSprite::MapFloor(int32_t mask, float dx, float dy, float s, float c, float xscale, float yscale) const
{
    int32_t fx, fy;
    if (!FloorIndex((s * dy + c * dx) / xscale + static_cast<float>(m_originX), m_width, &fx)) return false;
    if (!FloorIndex((dy * c - dx * s) / yscale + static_cast<float>(m_originY), m_height, &fy)) return false;
    return MaskSolid(mask, fx, fy);
}

bool CSprite::PointInMask(int32_t frame, const SpriteRect&, int32_t x, int32_t y, int32_t px, int32_t py,
                          float xscale, float yscale, float angle) const
{
    bool answer;
    if (!FrameOpening(frame, answer)) return answer;
    float dx = static_cast<float>(px) - (static_cast<float>(x) - 0.5f);
    float dy = static_cast<float>(py) - (static_cast<float>(y) - 0.5f);
    float s = 0, c = 1;
    if (!(fabsf(angle) < 0.0001f)) UndoAngle(angle, &s, &c);
    return MapFloor(frame, dx, dy, s, c, xscale, yscale);
}

bool CSprite::RectangleInMask(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, const SpriteRect& rect,
                              float xscale, float yscale, float angle) const
{
    bool answer;
    if (!FrameOpening(frame, answer)) return answer;
    const int64_t l = std::max(box.left, rect.left), r = std::min(box.right, rect.right);
    const int64_t t = std::max(box.top, rect.top), b = std::min(box.bottom, rect.bottom);
    const float hx = static_cast<float>(x) - 0.5f, hy = static_cast<float>(y) - 0.5f;
    const bool plain = xscale == 1 && yscale == 1 && fabsf(angle) < 0.0001f;
    float s = 0, c = 1;
    if (!plain) UndoAngle(angle, &s, &c);
    for (int64_t i = l; i <= r; ++i) {
        for (int64_t j = t; j <= b; ++j) {
            float dx = static_cast<float>(i) - hx, dy = static_cast<float>(j) - hy;
            if (plain) {
                // Truncation: the column and row just before the frame read column and row 0.
                int32_t fx, fy;
                if (!TruncIndex(dx + static_cast<float>(m_originX), m_width, &fx)) continue;
                if (!TruncIndex(dy + static_cast<float>(m_originY), m_height, &fy)) continue;
                if (MaskSolid(frame, fx, fy)) return true;
            } else if (MapFloor(frame, dx, dy, s, c, xscale, yscale)) {
                return true;
            }
        }
    }
    return false;
}

bool CSprite::EllipseInMask(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, const SpriteRect& rect,
                            float xscale, float yscale, float angle) const
{
    bool answer;
    if (!FrameOpening(frame, answer)) return answer;
    const int64_t l = std::max(box.left, rect.left), r = std::min(box.right, rect.right);
    const int64_t t = std::max(box.top, rect.top), b = std::min(box.bottom, rect.bottom);
    const float cx = static_cast<float>((static_cast<int64_t>(rect.left) + rect.right) / 2);
    const float cy = static_cast<float>((static_cast<int64_t>(rect.top) + rect.bottom) / 2);
    const float rx = static_cast<float>((static_cast<int64_t>(rect.right) - rect.left) / 2);
    const float ry = static_cast<float>((static_cast<int64_t>(rect.bottom) - rect.top) / 2);
    const bool plain = xscale == 1 && yscale == 1 && fabsf(angle) < 0.0001f;
    const float hx = static_cast<float>(x) - 0.5f, hy = static_cast<float>(y) - 0.5f;
    float s = 0, c = 1;
    if (!plain) UndoAngle(angle, &s, &c);
    for (int64_t i = l; i <= r; ++i) {
        for (int64_t j = t; j <= b; ++j) {
            float ex = (static_cast<float>(i) - cx) / rx, ey = (static_cast<float>(j) - cy) / ry;
            if (!(ex * ex + ey * ey <= 1.0f)) continue;
            if (plain) {
                int64_t fx = i - x + m_originX, fy = j - y + m_originY;
                if (fx < 0 || fy < 0 || fx >= m_width || fy >= m_height) continue;
                if (MaskSolid(frame, static_cast<int32_t>(fx), static_cast<int32_t>(fy))) return true;
            } else if (MapFloor(frame, static_cast<float>(i) - hx, static_cast<float>(j) - hy, s, c, xscale,
                                yscale)) {
                return true;
            }
        }
    }
    return false;
}

// Lines that are not horizontal or vertical are stepped along their longer axis, one pixel
// row (or column) at a time, inside the instance's box.
bool CSprite::LineInMask(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, float xscale, float yscale, float angle) const
{
    if (x1 == x2 || y1 == y2) {
        SpriteRect rect {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        return RectangleInMask(frame, box, x, y, rect, xscale, yscale, angle);
    }
    bool answer;
    if (!FrameOpening(frame, answer)) return answer;
    float s, c;
    UndoAngle(angle, &s, &c);
    const float hx = static_cast<float>(x) - 0.5f, hy = static_cast<float>(y) - 0.5f;
    if (std::llabs(static_cast<int64_t>(x2) - x1) < std::llabs(static_cast<int64_t>(y2) - y1)) {
        const bool firstLow = y1 < y2;
        const int32_t lowY = firstLow ? y1 : y2, highY = firstLow ? y2 : y1;
        const float x0 = static_cast<float>(firstLow ? x1 : x2), xEnd = static_cast<float>(firstLow ? x2 : x1);
        const float span = static_cast<float>(static_cast<int64_t>(highY) - lowY);
        for (int64_t j = std::max(box.top, lowY); j <= std::min(box.bottom, highY); ++j) {
            float lx = x0 + static_cast<float>(j - lowY) * (xEnd - x0) / span;
            if (MapFloor(frame, lx - hx, static_cast<float>(j) - hy, s, c, xscale, yscale)) return true;
        }
    } else {
        const bool firstLow = x1 < x2;
        const int32_t lowX = firstLow ? x1 : x2, highX = firstLow ? x2 : x1;
        const float y0 = static_cast<float>(firstLow ? y1 : y2), yEnd = static_cast<float>(firstLow ? y2 : y1);
        const float span = static_cast<float>(static_cast<int64_t>(highX) - lowX);
        for (int64_t i = std::max(box.left, lowX); i <= std::min(box.right, highX); ++i) {
            float ly = y0 + static_cast<float>(i - lowX) * (yEnd - y0) / span;
            if (MapFloor(frame, static_cast<float>(i) - hx, ly - hy, s, c, xscale, yscale)) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Sprite against sprite

namespace {

// How room pixels map into both frames: exactly (all scales 1, both angles 0), scaled (both
// angles 0) or rotated.
enum class PixelForm { Exact, Scaled, Rotated };

// One placed sprite of a precise test.
struct Placed {
    const CSprite* sprite;
    int32_t mask;   // mask number, or -1 when the sprite has no masks
    int32_t x, y;
    float xscale, yscale;
    float s, c;
    int32_t m, n;   // 1 when the scale on that axis is negative

    // Maps room pixel (i, j) into the frame; false when it falls outside the frame.
    bool Map(PixelForm form, int64_t i, int64_t j, int32_t* fx, int32_t* fy) const
    {
        const CSprite* sp = sprite;
        switch (form) {
        case PixelForm::Exact: {
            int64_t X = i - x + sp->m_originX, Y = j - y + sp->m_originY;
            if (X < 0 || Y < 0 || X >= sp->m_width || Y >= sp->m_height) return false;
            *fx = static_cast<int32_t>(X);
            *fy = static_cast<int32_t>(Y);
            return true;
        }
        case PixelForm::Scaled: {
            float vx = static_cast<float>(sp->m_originX) + static_cast<float>(i - x + m) / xscale;
            float vy = static_cast<float>(sp->m_originY) + static_cast<float>(j - y + n) / yscale;
            return TruncIndex(vx, sp->m_width, fx) && TruncIndex(vy, sp->m_height, fy);
        }
        case PixelForm::Rotated:
        default: {
            float dx = static_cast<float>(i - x + m), dy = static_cast<float>(j - y + n);
            float vx = (s * dy + c * dx) / xscale + static_cast<float>(sp->m_originX);
            float vy = (c * dy - s * dx) / yscale + static_cast<float>(sp->m_originY);
            return FloorIndex(vx, sp->m_width, fx) && FloorIndex(vy, sp->m_height, fy);
        }
        }
    }
};

Placed Place(const CSprite* sprite, int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle)
{
    Placed p {sprite, sprite->MasksValid() ? sprite->MaskNumber(frame) : -1, x, y, xscale, yscale, 0, 1,
              xscale < 0 ? 1 : 0, yscale < 0 ? 1 : 0};
    UndoAngle(angle, &p.s, &p.c);
    return p;
}

} // namespace

bool PreciseCollision(const CSprite* spriteA, int32_t frameA, const SpriteRect& boxA, int32_t xA, int32_t yA,
                      const CSprite* spriteB, float xscaleA, float yscaleA, float angleA, float xscaleB,
                      float yscaleB, float angleB, int32_t frameB, const SpriteRect& boxB, int32_t xB, int32_t yB)
{
    if (!spriteA || !spriteB || spriteA->m_frameCount < 1 || spriteB->m_frameCount < 1) return false;
    if (xscaleA == 0 || yscaleA == 0 || xscaleB == 0 || yscaleB == 0) return false;
    const int64_t left = std::max(boxA.left, boxB.left), right = std::min(boxA.right, boxB.right);
    const int64_t top = std::max(boxA.top, boxB.top), bottom = std::min(boxA.bottom, boxB.bottom);
    if (left > right || top > bottom) return false;

    PixelForm form = PixelForm::Rotated;
    if (angleA == 0 && angleB == 0) {
        form = xscaleA == 1 && yscaleA == 1 && xscaleB == 1 && yscaleB == 1 ? PixelForm::Exact : PixelForm::Scaled;
    }
    const Placed a = Place(spriteA, frameA, xA, yA, xscaleA, yscaleA, angleA);
    const Placed b = Place(spriteB, frameB, xB, yB, xscaleB, yscaleB, angleB);
    for (int64_t i = left; i <= right; ++i) {
        for (int64_t j = top; j <= bottom; ++j) {
            int32_t fx, fy;
            if (!a.Map(form, i, j, &fx, &fy)) continue;
            if (a.mask >= 0 && !spriteA->MaskSolid(a.mask, fx, fy)) continue;
            if (!b.Map(form, i, j, &fx, &fy)) continue;
            if (b.mask < 0 || spriteB->MaskSolid(b.mask, fx, fy)) return true;
        }
    }
    return false;
}
