// CPath: control points, the polyline generated from them with its lengths, and sampling.
#ifndef RUNNER_PATH_PATH_CLASS_H
#define RUNNER_PATH_PATH_CLASS_H

#include <cstdint>

// One control point; speed is the follower's speed factor in percent (100 = unchanged).
struct PathControlPoint {
    float x;
    float y;
    float speed;
};

// One point of the generated polyline; length is the distance along it from point 0.
struct PathGeneratedPoint {
    float x;
    float y;
    float speed;
    float length;
};

// PathKind
constexpr int32_t PATH_KIND_STRAIGHT = 0;
constexpr int32_t PATH_KIND_SMOOTH = 1;

// A path. The generated points and the length are rebuilt by every operation that changes
// the control points, kind, closed flag or precision, so readers always see a ready list.
// Both point lists come from the memory manager.
class CPath {
public:
    CPath() = default;
    ~CPath();
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // Releases both lists (kind, closed flag and precision stay) and rebuilds.
    void ClearPoints();
    // Appends a control point and answers its index.
    int32_t AddPoint(float x, float y, float speed);
    // Kind 0 or 1 (anything else is 0), closed flag, precision clamped to 0..8; each rebuilds.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    void SetPrecision(int32_t precision);

    // Position and speed factor at a fraction (clamped to 0..1) of the length; (0, 0, 100)
    // for a path without points.
    void GetPosition(float fraction, float* x, float* y, float* speed) const;
    float GetX(float fraction) const;
    float GetY(float fraction) const;
    float GetSpeed(float fraction) const;

    float GetLength() const { return m_length; }
    int32_t GetPointCount() const { return m_controlCount; }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    int32_t GetGeneratedCount() const { return m_generatedCount; }
    const PathGeneratedPoint& GetGenerated(int32_t index) const { return m_generated[index]; }

    // Generation by kind, then the lengths.
    void Recompute();

private:
    void GenerateStraight();
    void GenerateSmooth();
    // Appends the inner points of the quadratic curve p0 -> p2 with control point p1, halving
    // each leg longer than 4 units until depth runs out.
    void Subdivide(int32_t depth, const PathControlPoint& p0, const PathControlPoint& p1, const PathControlPoint& p2);
    void AddGeneratedPoint(float x, float y, float speed);
    void ComputeLength();

    int32_t m_controlCapacity = 0;
    PathControlPoint* m_control = nullptr;
    int32_t m_generatedCapacity = 0;
    PathGeneratedPoint* m_generated = nullptr;
    int32_t m_controlCount = 0;
    int32_t m_kind = PATH_KIND_STRAIGHT;
    bool m_closed = true;
    int32_t m_precision = 4;
    int32_t m_generatedCount = 0;
    float m_length = 0;
};

#endif
