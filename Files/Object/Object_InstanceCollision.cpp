// CInstance collision tests against instances, points, rectangles, ellipses and lines.
#include "Files/Object/Object_InstanceCollision.h"

#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceMath.h"
#include "Files/Sprite/Sprite_Main.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kPi = 3.1415927f;

// Normalised perpendicular (-dy, dx) / |d| of the edge a -> b; false for a zero-length edge.
bool EdgeAxis(const RotatedQuad::Corner& a, const RotatedQuad::Corner& b, double* ax, double* ay)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    double length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0)) return false;
    *ax = -dy / length;
    *ay = dx / length;
    return true;
}

// The quad's extent along an axis, projected in 64-bit and handed back in 32-bit.
void Project(const RotatedQuad& q, double ax, double ay, float* lo, float* hi)
{
    double mn = std::numeric_limits<double>::infinity(), mx = -mn;
    for (const RotatedQuad::Corner& k : q.c) {
        double d = k.x * ax + k.y * ay;
        mn = std::min(mn, d);
        mx = std::max(mx, d);
    }
    *lo = static_cast<float>(mn);
    *hi = static_cast<float>(mx);
}

// Strict overlap of two extents: touching counts as separated.
bool Overlaps(float loA, float hiA, float loB, float hiB) { return hiA > loB && loA < hiB; }

// A line's extent along an axis.
void ProjectLine(double x1, double y1, double x2, double y2, double ax, double ay, float* lo, float* hi)
{
    double a = x1 * ax + y1 * ay, b = x2 * ax + y2 * ay;
    *lo = static_cast<float>(std::min(a, b));
    *hi = static_cast<float>(std::max(a, b));
}

RotatedQuad RectangleQuad(double x1, double y1, double x2, double y2)
{
    return RotatedQuad {{{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}}};
}

SpriteRect BoxOf(const CInstance* i) { return {i->m_bboxLeft, i->m_bboxTop, i->m_bboxRight, i->m_bboxBottom}; }

bool HasFrames(const CSprite* sprite) { return sprite && sprite->m_frameCount >= 1; }

// Box rejection of the rectangle, ellipse and line tests: the shape's bounding rectangle
// against the integer box, whose right and bottom cover their whole pixel column and row.
bool BoxMeets(const CInstance* i, float x1, float y1, float x2, float y2)
{
    const double L = i->m_bboxLeft, T = i->m_bboxTop, R = i->m_bboxRight, B = i->m_bboxBottom;
    if (std::min(x1, x2) >= R + 1 || L > std::max(x1, x2)) return false;
    if (std::min(y1, y2) >= B + 1 || T > std::max(y1, y2)) return false;
    return true;
}

int32_t Frame(const CInstance* i) { return TruncToInt32(i->m_imageIndex); }

} // namespace

// ---------------------------------------------------------------------------
// Quads

bool QuadsOverlap(const RotatedQuad& a, const RotatedQuad& b)
{
    const RotatedQuad* owners[2] = {&a, &b};
    for (const RotatedQuad* q : owners) {
        for (int32_t e = 0; e < 2; ++e) {
            double ax, ay;
            if (!EdgeAxis(q->c[e], q->c[e + 1], &ax, &ay)) continue;
            float loA, hiA, loB, hiB;
            Project(a, ax, ay, &loA, &hiA);
            Project(b, ax, ay, &loB, &hiB);
            if (!Overlaps(loA, hiA, loB, hiB)) return false;
        }
    }
    return true;
}

bool QuadContainsPoint(const RotatedQuad& q, double px, double py)
{
    for (int32_t e = 0; e < 2; ++e) {
        double ax, ay;
        if (!EdgeAxis(q.c[e], q.c[e + 1], &ax, &ay)) continue;
        float lo, hi;
        Project(q, ax, ay, &lo, &hi);
        float p = static_cast<float>(px * ax + py * ay);
        if (!(lo < p && p < hi)) return false;
    }
    return true;
}

bool QuadOverlapsLine(const RotatedQuad& q, double x1, double y1, double x2, double y2)
{
    double axes[3][2];
    int32_t count = 0;
    for (int32_t e = 0; e < 2; ++e)
        if (EdgeAxis(q.c[e], q.c[e + 1], &axes[count][0], &axes[count][1])) ++count;
    if (EdgeAxis({x1, y1}, {x2, y2}, &axes[count][0], &axes[count][1])) ++count;
    for (int32_t k = 0; k < count; ++k) {
        float loQ, hiQ, loL, hiL;
        Project(q, axes[k][0], axes[k][1], &loQ, &hiQ);
        ProjectLine(x1, y1, x2, y2, axes[k][0], axes[k][1], &loL, &hiL);
        if (!Overlaps(loQ, hiQ, loL, hiL)) return false;
    }
    return true;
}

bool QuadOverlapsEllipse(const RotatedQuad& q, double cx, double cy, double rx, double ry)
{
    const double k = std::fabs(ry / rx), r = std::fabs(ry);
    RotatedQuad scaled = q;
    for (RotatedQuad::Corner& corner : scaled.c) corner.x *= k;
    cx *= k;
    for (int32_t e = 0; e < 2; ++e) {
        double ax, ay;
        if (!EdgeAxis(scaled.c[e], scaled.c[e + 1], &ax, &ay)) continue;
        float lo, hi;
        Project(scaled, ax, ay, &lo, &hi);
        double c = cx * ax + cy * ay;
        if (!Overlaps(lo, hi, static_cast<float>(c - r), static_cast<float>(c + r))) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Shapes of instances

CSprite* CInstance::GetShapeSprite() const { return Sprite_Get(m_maskIndex >= 0 ? m_maskIndex : m_spriteIndex); }

// The shape sprite's box, scaled about the origin, turned by the image angle (in 32-bit) and
// placed at the pixel corner (x - 0.5, y - 0.5).
RotatedQuad CInstance::GetRotatedQuad() const
{
    RotatedQuad q {};
    const CSprite* sprite = GetShapeSprite();
    const double px = static_cast<double>(m_x) - 0.5, py = static_cast<double>(m_y) - 0.5;
    if (!sprite) {
        for (RotatedQuad::Corner& corner : q.c) corner = {px, py};
        return q;
    }
    const SpriteRect& b = sprite->m_bbox;
    const float ox = static_cast<float>(sprite->m_originX), oy = static_cast<float>(sprite->m_originY);
    const float x0 = (static_cast<float>(std::min(b.left, b.right)) - ox) * m_xscale;
    const float x1 = (static_cast<float>(std::max(b.left, b.right)) - ox + 1) * m_xscale;
    const float y0 = (static_cast<float>(std::min(b.top, b.bottom)) - oy) * m_yscale;
    const float y1 = (static_cast<float>(std::max(b.top, b.bottom)) - oy + 1) * m_yscale;
    const float theta = (m_angle * kPi) / 180.0f;
    const float c = cosf(-theta), s = sinf(-theta);
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int32_t k = 0; k < 4; ++k) {
        const float cx = corners[k][0], cy = corners[k][1];
        q.c[k].x = static_cast<double>(cx * c - cy * s) + px;
        q.c[k].y = static_cast<double>(cx * s + cy * c) + py;
    }
    return q;
}

// Takes the box from the posed skeleton when the skeleton gives one.
bool CInstance::SkeletonBox()
{
    if (!m_skeleton) return false;
    SpriteRect r;
    if (!m_skeleton->GetBoundingBox(&r, m_imageIndex, m_x, m_y, m_xscale, m_yscale, m_angle)) return false;
    m_bboxLeft = r.left;
    m_bboxTop = r.top;
    m_bboxRight = r.right;
    m_bboxBottom = r.bottom;
    m_instanceFlags |= INSTANCE_FLAG_PRECISE;
    m_instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    return true;
}

void CInstance::PrepareShapeTest()
{
    GetSkeletonInstance();
    if (SkeletonBox()) return;
    if (m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(true);
}

// ---------------------------------------------------------------------------
// Point, rectangle, ellipse and line

bool CInstance::CollisionPoint(bool precise, float px, float py)
{
    PrepareShapeTest();
    const double L = m_bboxLeft, T = m_bboxTop, R = m_bboxRight, B = m_bboxBottom;
    if (!(L <= px && px < R + 1 && T <= py && py < B + 1)) return false;
    if (m_instanceFlags & INSTANCE_FLAG_DESTROYED) return false;
    CSprite* shape = GetShapeSprite();
    if (!HasFrames(shape)) return false;
    if (shape->m_rotatedRect && !QuadContainsPoint(GetRotatedQuad(), px, py)) return false;
    if (!precise || !shape->m_precise) return true;
    if (m_skeleton) return m_skeleton->CollidePoint(m_imageIndex, m_x, m_y, m_xscale, m_yscale, m_angle, px, py);
    return shape->PointInMask(Frame(this), BoxOf(this), RoundToInt32(m_x), RoundToInt32(m_y), RoundToInt32(px),
                              RoundToInt32(py), m_xscale, m_yscale, m_angle);
}

bool CInstance::CollisionRectangle(bool precise, float x1, float y1, float x2, float y2)
{
    PrepareShapeTest();
    if (!BoxMeets(this, x1, y1, x2, y2)) return false;
    if (m_instanceFlags & INSTANCE_FLAG_DESTROYED) return false;
    CSprite* shape = GetShapeSprite();
    if (!HasFrames(shape)) return false;
    if (shape->m_rotatedRect && !QuadsOverlap(GetRotatedQuad(), RectangleQuad(x1, y1, x2, y2))) return false;
    if (!precise || !(m_instanceFlags & INSTANCE_FLAG_PRECISE)) return true;
    if (m_skeleton)
        return m_skeleton->CollideRectangle(m_imageIndex, m_x, m_y, m_xscale, m_yscale, m_angle, x1, y1, x2, y2);
    SpriteRect rect {RoundToInt32(std::min(x1, x2)), RoundToInt32(std::min(y1, y2)), RoundToInt32(std::max(x1, x2)),
                     RoundToInt32(std::max(y1, y2))};
    return shape->RectangleInMask(Frame(this), BoxOf(this), RoundToInt32(m_x), RoundToInt32(m_y), rect, m_xscale,
                                  m_yscale, m_angle);
}

// An ellipse whose centre lies beyond both box ranges can only meet the box near a corner, so
// one of the box's corners must lie in it.
bool CInstance::CollisionEllipse(bool precise, float x1, float y1, float x2, float y2)
{
    PrepareShapeTest();
    if (!BoxMeets(this, x1, y1, x2, y2)) return false;
    if (m_instanceFlags & INSTANCE_FLAG_DESTROYED) return false;
    if (RoundToInt32(x1) == RoundToInt32(x2) || RoundToInt32(y1) == RoundToInt32(y2))
        return CollisionRectangle(precise, x1, y1, x2, y2);
    const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f;
    const int32_t L = m_bboxLeft, T = m_bboxTop, R = m_bboxRight, B = m_bboxBottom;
    const SpriteRect rect {RoundToInt32(std::min(x1, x2)), RoundToInt32(std::min(y1, y2)),
                           RoundToInt32(std::max(x1, x2)), RoundToInt32(std::max(y1, y2))};
    if ((cx < L || cx > R) && (cy < T || cy > B)) {
        const int64_t u = rect.left, v = rect.top, w = rect.right, z = rect.bottom;
        const double ex = static_cast<double>((w + u) / 2), rx = static_cast<double>((w - u) / 2);
        const double ey = static_cast<double>((z + v) / 2), ry = static_cast<double>((z - v) / 2);
        const int32_t corners[4][2] = {{L, T}, {L, B}, {R, T}, {R, B}};
        bool inside = false;
        for (const auto& k : corners) {
            const double dx = (k[0] - ex) / rx, dy = (k[1] - ey) / ry;
            if (dx * dx + dy * dy <= 1) {
                inside = true;
                break;
            }
        }
        if (!inside) return false;
    }
    CSprite* shape = GetShapeSprite();
    if (!HasFrames(shape)) return false;
    if (shape->m_rotatedRect &&
        !QuadOverlapsEllipse(GetRotatedQuad(), cx, cy, std::fabs(x1 - x2) * 0.5f, std::fabs(y2 - y1) * 0.5f))
        return false;
    if (!precise || !(m_instanceFlags & INSTANCE_FLAG_PRECISE)) return true;
    if (m_skeleton) return m_skeleton->CollideEllipse(m_imageIndex, m_x, m_y, m_xscale, m_yscale, m_angle, rect);
    return shape->EllipseInMask(Frame(this), BoxOf(this), RoundToInt32(m_x), RoundToInt32(m_y), rect, m_xscale,
                                m_yscale, m_angle);
}

// The line is clipped to the box's columns (right edge R + 1) before the finer tests.
bool CInstance::CollisionLine(bool precise, float x1, float y1, float x2, float y2)
{
    PrepareShapeTest();
    if (!BoxMeets(this, x1, y1, x2, y2)) return false;
    if (m_instanceFlags & INSTANCE_FLAG_DESTROYED) return false;
    float xa = x1, ya = y1, xb = x2, yb = y2;
    if (xb < xa) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    const float L = static_cast<float>(m_bboxLeft), R1 = static_cast<float>(m_bboxRight) + 1.0f;
    if (xa < L) {
        ya += (L - xa) * (yb - ya + 1) / (xb - xa + 1);
        xa = L;
    }
    if (xb > R1) {
        yb += (R1 - xb) * (yb - ya + 1) / (xb - xa + 1);
        xb = R1;
    }
    const float T = static_cast<float>(m_bboxTop), B1 = static_cast<float>(m_bboxBottom) + 1.0f;
    if ((ya < T && yb < T) || (ya >= B1 && yb >= B1)) return false;
    CSprite* shape = GetShapeSprite();
    if (!HasFrames(shape)) return false;
    if (shape->m_rotatedRect && !QuadOverlapsLine(GetRotatedQuad(), xa, ya, xb, yb)) return false;
    if (!precise || !(m_instanceFlags & INSTANCE_FLAG_PRECISE)) return true;
    if (m_skeleton) return m_skeleton->CollideLine(m_imageIndex, m_x, m_y, m_xscale, m_yscale, m_angle, xa, ya, xb, yb);
    return shape->LineInMask(Frame(this), BoxOf(this), RoundToInt32(m_x), RoundToInt32(m_y), RoundToInt32(xa),
                             RoundToInt32(ya), RoundToInt32(xb), RoundToInt32(yb), m_xscale, m_yscale, m_angle);
}

// ---------------------------------------------------------------------------
// Instance against instance

bool CInstance::Collision_Instance(CInstance* other, bool precise, bool refreshBoxes)
{
    CInstance* a = this;
    CInstance* b = other;
    if (!b || a == b) return false;
    if ((a->m_instanceFlags | b->m_instanceFlags) & INSTANCE_FLAG_DESTROYED) return false;
    if (a->GetSkeletonInstance() && a->m_maskIndex < 0) return a->CollisionSkeleton(b, precise);
    if (b->GetSkeletonInstance() && b->m_maskIndex < 0) return b->CollisionSkeleton(a, precise);
    if (refreshBoxes) {
        if (b->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) b->Compute_BoundingBox(true);
        if (a->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) a->Compute_BoundingBox(true);
    }
    if (!(b->m_bboxLeft <= a->m_bboxRight && b->m_bboxRight >= a->m_bboxLeft && b->m_bboxTop <= a->m_bboxBottom &&
          b->m_bboxBottom >= a->m_bboxTop))
        return false;
    CSprite* shapeA = a->GetShapeSprite();
    CSprite* shapeB = b->GetShapeSprite();
    if (!HasFrames(shapeA) || !HasFrames(shapeB)) return false;
    const bool anyRotated = shapeA->m_rotatedRect || shapeB->m_rotatedRect;
    const bool pixels = precise && (shapeA->m_precise || shapeB->m_precise);
    if (!anyRotated && !pixels) return true;
    if (!QuadsOverlap(a->GetRotatedQuad(), b->GetRotatedQuad())) return false;
    if (!pixels) return true;
    return PreciseCollision(shapeA, Frame(a), BoxOf(a), RoundToInt32(a->m_x), RoundToInt32(a->m_y), shapeB,
                            a->m_xscale, a->m_yscale, a->m_angle, b->m_xscale, b->m_yscale, b->m_angle, Frame(b),
                            BoxOf(b), RoundToInt32(b->m_x), RoundToInt32(b->m_y));
}

// This instance has a skeleton and no mask: boxes come from the skeletons where they can,
// and the finer test is the skeleton's own against the other skeleton or sprite.
bool CInstance::CollisionSkeleton(CInstance* other, bool precise)
{
    CInstance* b = other;
    b->GetSkeletonInstance();
    for (CInstance* i : {this, b}) {
        if (!i->SkeletonBox() && (i->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY)) i->Compute_BoundingBox(true);
    }
    if (!(b->m_bboxLeft <= m_bboxRight && b->m_bboxRight >= m_bboxLeft && b->m_bboxTop <= m_bboxBottom &&
          b->m_bboxBottom >= m_bboxTop))
        return false;
    CSprite* shapeB = b->GetShapeSprite();
    if (!HasFrames(shapeB)) return false;
    if (!precise) return true;
    CSprite* sprite = Sprite_Get(m_spriteIndex);
    if (!(sprite && sprite->m_precise) && !shapeB->m_precise) return true;
    if (!m_skeleton) return false;
    if (b->m_skeleton)
        return m_skeleton->CollideSkeleton(m_imageIndex, m_x, m_y, m_xscale, m_yscale, m_angle, b->m_skeleton,
                                           b->m_imageIndex, b->m_x, b->m_y, b->m_xscale, b->m_yscale, b->m_angle);
    return m_skeleton->CollideMask(m_imageIndex, m_x, m_y, m_xscale, m_yscale, m_angle, shapeB, BoxOf(b), Frame(b),
                                   RoundToInt32(b->m_x), RoundToInt32(b->m_y), b->m_xscale, b->m_yscale, b->m_angle);
}
