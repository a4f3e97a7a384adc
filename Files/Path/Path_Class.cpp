// CPath: control points, straight and smooth polyline generation, lengths and sampling.
#include "Files/Path/Path_Class.h"

#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>

CPath::~CPath()
{
    MEM_FREE(m_control);
    MEM_FREE(m_generated);
}

void CPath::ClearPoints()
{
    MEM_FREE(m_control);
    MEM_FREE(m_generated);
    m_control = nullptr;
    m_generated = nullptr;
    m_controlCount = m_controlCapacity = 0;
    m_generatedCount = m_generatedCapacity = 0;
    Recompute();
}

// Grows the control list to the new count + 5 when it is full.
int32_t CPath::AddPoint(float x, float y, float speed)
{
    int32_t count = m_controlCount + 1;
    if (m_controlCount >= m_controlCapacity) {
        m_controlCapacity = count + 5;
        m_control = static_cast<PathControlPoint*>(
            MEM_REALLOC(m_control, sizeof(PathControlPoint) * static_cast<size_t>(m_controlCapacity)));
    }
    m_control[m_controlCount] = {x, y, speed};
    m_controlCount = count;
    Recompute();
    return count - 1;
}

void CPath::SetKind(int32_t kind)
{
    m_kind = kind == PATH_KIND_SMOOTH ? PATH_KIND_SMOOTH : PATH_KIND_STRAIGHT;
    Recompute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Recompute();
}

void CPath::SetPrecision(int32_t precision)
{
    m_precision = std::clamp(precision, 0, 8);
    Recompute();
}

void CPath::Recompute()
{
    if (m_kind == PATH_KIND_SMOOTH)
        GenerateSmooth();
    else
        GenerateStraight();
    ComputeLength();
}

void CPath::AddGeneratedPoint(float x, float y, float speed)
{
    int32_t old = m_generatedCount;
    if (old >= m_generatedCapacity) {
        m_generated = static_cast<PathGeneratedPoint*>(
            MEM_REALLOC(m_generated, sizeof(PathGeneratedPoint) * static_cast<size_t>(old + 11)));
        m_generatedCapacity = old + 11;
    }
    m_generated[old] = {x, y, speed, 0};
    m_generatedCount = old + 1;
}

void CPath::GenerateStraight()
{
    m_generatedCount = 0;
    if (m_controlCount == 0) return;
    for (int32_t k = 0; k < m_controlCount; ++k) AddGeneratedPoint(m_control[k].x, m_control[k].y, m_control[k].speed);
    if (m_closed) AddGeneratedPoint(m_control[0].x, m_control[0].y, m_control[0].speed);
}

namespace {

PathControlPoint Mid(const PathControlPoint& a, const PathControlPoint& b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.speed + b.speed) * 0.5f};
}

} // namespace

// Corners at every inner control point (and, closed, at every point); each corner is a curve
// from the middle of the edge before it to the middle of the edge after it.
void CPath::GenerateSmooth()
{
    m_generatedCount = 0;
    const int32_t n = m_controlCount;
    if (n == 0) return;
    if (!m_closed) AddGeneratedPoint(m_control[0].x, m_control[0].y, m_control[0].speed);
    const int32_t last = m_closed ? n - 1 : n - 3;
    for (int32_t i = 0; i <= last; ++i) {
        const PathControlPoint& a = m_control[i % n];
        const PathControlPoint& b = m_control[(i + 1) % n];
        const PathControlPoint& c = m_control[(i + 2) % n];
        Subdivide(m_precision, Mid(a, b), b, {(c.x + b.x) * 0.5f, (c.y + b.y) * 0.5f, (c.speed + b.speed) * 0.5f});
    }
    if (m_closed) {
        // A closed path whose corners made no point (precision 0) has nothing to repeat.
        if (m_generatedCount > 0) {
            PathGeneratedPoint first = m_generated[0];
            AddGeneratedPoint(first.x, first.y, first.speed);
        }
    } else {
        AddGeneratedPoint(m_control[n - 1].x, m_control[n - 1].y, m_control[n - 1].speed);
    }
}

void CPath::Subdivide(int32_t depth, const PathControlPoint& p0, const PathControlPoint& p1,
                      const PathControlPoint& p2)
{
    if (depth == 0) return;
    PathControlPoint q {((p1.x + (p0.x + p1.x)) + p2.x) * 0.25f, ((p1.y + (p0.y + p1.y)) + p2.y) * 0.25f,
                        ((p1.speed + (p0.speed + p1.speed)) + p2.speed) * 0.25f};
    float ax = p1.x - p0.x, ay = p1.y - p0.y;
    if (ax * ax + ay * ay > 16.0f) Subdivide(depth - 1, p0, Mid(p0, p1), q);
    AddGeneratedPoint(q.x, q.y, q.speed);
    float bx = p1.x - p2.x, by = p1.y - p2.y;
    if (bx * bx + by * by > 16.0f) Subdivide(depth - 1, q, Mid(p1, p2), p2);
}

void CPath::ComputeLength()
{
    m_length = 0;
    if (m_generatedCount < 1) return;
    m_generated[0].length = 0;
    for (int32_t k = 1; k < m_generatedCount; ++k) {
        float dx = m_generated[k].x - m_generated[k - 1].x, dy = m_generated[k].y - m_generated[k - 1].y;
        m_length = m_length + sqrtf(dx * dx + dy * dy);
        m_generated[k].length = m_length;
    }
}

// Walks the stretches from the first point on every call; a distance that falls exactly on
// a point lands in the later stretch.
void CPath::GetPosition(float fraction, float* x, float* y, float* speed) const
{
    *x = 0;
    *y = 0;
    *speed = 100;
    const int32_t g = m_generatedCount;
    if (g == 0) return;
    const PathGeneratedPoint* p = m_generated;
    if (g == 1 || m_length == 0) {
        *x = p[0].x;
        *y = p[0].y;
        *speed = p[0].speed;
        return;
    }
    float f = std::min(1.0f, std::max(0.0f, fraction));
    if (f == 0 || f == 1) {
        const PathGeneratedPoint& end = f == 0 ? p[0] : p[g - 1];
        *x = end.x;
        *y = end.y;
        *speed = end.speed;
        return;
    }
    float d = f * m_length;
    int32_t i = 0;
    while (i < g - 2 && d >= p[i + 1].length) ++i;
    float span = p[i + 1].length - p[i].length;
    if (span == 0) {
        *x = p[i].x;
        *y = p[i].y;
        *speed = p[i].speed;
        return;
    }
    float u = d - p[i].length;
    *x = (p[i + 1].x - p[i].x) * u / span + p[i].x;
    *y = (p[i + 1].y - p[i].y) * u / span + p[i].y;
    *speed = (p[i + 1].speed - p[i].speed) * u / span + p[i].speed;
}

float CPath::GetX(float fraction) const
{
    float x, y, s;
    GetPosition(fraction, &x, &y, &s);
    return x;
}

float CPath::GetY(float fraction) const
{
    float x, y, s;
    GetPosition(fraction, &x, &y, &s);
    return y;
}

float CPath::GetSpeed(float fraction) const
{
    float x, y, s;
    GetPosition(fraction, &x, &y, &s);
    return s;
}
