// 4 x 4 matrix helpers on plain float arrays: no allocation, every output element written.
#include "Files/Code/Code_Matrix.h"

#include <cmath>
#include <immintrin.h>

namespace {

constexpr float kDegToRad = 0.017453292f;

void Zero(Matrix4* out)
{
    for (float& v : out->m) v = 0;
}

void Normalise(float* v)
{
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const float inv = 1.0f / len;
    v[0] *= inv;
    v[1] *= inv;
    v[2] *= inv;
}

void Cross(float* out, const float* a, const float* b)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

void Matrix_Identity(Matrix4* out)
{
    for (int i = 0; i < 16; ++i) out->m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Matrix_Multiply(Matrix4* out, const Matrix4* a, const Matrix4* b)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r * 4 + c] = a->m[r * 4] * b->m[c] + a->m[r * 4 + 1] * b->m[4 + c] + a->m[r * 4 + 2] * b->m[8 + c] +
                                a->m[r * 4 + 3] * b->m[12 + c];
}

void Matrix_MultiplyVectorised(Matrix4* out, const Matrix4* a, const Matrix4* b)
{
    const __m128 b0 = _mm_loadu_ps(b->m), b1 = _mm_loadu_ps(b->m + 4), b2 = _mm_loadu_ps(b->m + 8),
                 b3 = _mm_loadu_ps(b->m + 12);
    for (int r = 0; r < 4; ++r) {
        const float* row = a->m + r * 4;
        __m128 sum = _mm_mul_ps(_mm_set1_ps(row[0]), b0);
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(row[1]), b1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(row[2]), b2));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(row[3]), b3));
        _mm_storeu_ps(out->m + r * 4, sum);
    }
}

void Matrix_Transpose(Matrix4* out, const Matrix4* in)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out->m[r * 4 + c] = in->m[c * 4 + r];
}

void Matrix_SetRotationX(Matrix4* out, float degrees)
{
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    Matrix_Identity(out);
    out->m[5] = c;
    out->m[6] = -s;
    out->m[9] = s;
    out->m[10] = c;
}

void Matrix_SetRotationY(Matrix4* out, float degrees)
{
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    Matrix_Identity(out);
    out->m[0] = c;
    out->m[2] = s;
    out->m[8] = -s;
    out->m[10] = c;
}

void Matrix_SetRotationZ(Matrix4* out, float degrees)
{
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    Matrix_Identity(out);
    out->m[0] = c;
    out->m[1] = -s;
    out->m[4] = s;
    out->m[5] = c;
}

void Matrix_SetRotationAxis(Matrix4* out, float* axis, float degrees)
{
    const float len = std::sqrt(axis[2] * axis[2] + (axis[1] * axis[1] + axis[0] * axis[0]));
    const float inv = 1.0f / len;
    axis[0] *= inv;
    axis[1] *= inv;
    axis[2] *= inv;
    const float x = axis[0], y = axis[1], z = axis[2];
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a), t = 1 - c;
    float* m = out->m;
    m[0] = t * x * x + c, m[1] = t * x * y + z * s, m[2] = t * x * z - y * s, m[3] = 0;
    m[4] = t * x * y - z * s, m[5] = t * y * y + c, m[6] = t * y * z + x * s, m[7] = 0;
    m[8] = t * x * z + y * s, m[9] = t * y * z - x * s, m[10] = t * z * z + c, m[11] = 0;
    m[12] = m[13] = m[14] = 0, m[15] = 1;
}

void Matrix_LookAt(Matrix4* out, const float* eye, const float* target, const float* up)
{
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    Normalise(f);
    float u[3] = {up[0], up[1], up[2]};
    Normalise(u);
    float s[3];
    Cross(s, u, f);
    Normalise(s);
    float v[3];
    Cross(v, f, s);
    Normalise(v);
    float* m = out->m;
    m[0] = s[0], m[4] = s[1], m[8] = s[2];
    m[1] = v[0], m[5] = v[1], m[9] = v[2];
    m[2] = f[0], m[6] = f[1], m[10] = f[2];
    m[3] = m[7] = m[11] = 0;
    m[12] = -Dot(s, eye), m[13] = -Dot(v, eye), m[14] = -Dot(f, eye), m[15] = 1;
}

void Matrix_SetPerspectiveFov(Matrix4* out, float fov, float aspect, float zNear, float zFar)
{
    if (fov == 0 || aspect == 0 || zNear == zFar) return Matrix_Identity(out);
    const float e = std::tan(fov * 0.5f);
    Zero(out);
    out->m[0] = 1 / e / aspect;
    out->m[5] = 1 / e;
    out->m[10] = zFar / (zFar - zNear);
    out->m[11] = 1;
    out->m[14] = -(zNear * zFar) / (zFar - zNear);
}

void Matrix_SetPerspective(Matrix4* out, float width, float height, float zNear, float zFar)
{
    if (width == 0 || height == 0 || zNear == zFar) return Matrix_Identity(out);
    Zero(out);
    out->m[0] = 2 * zNear / width;
    out->m[5] = 2 * zNear / height;
    out->m[10] = zFar / (zFar - zNear);
    out->m[11] = 1;
    out->m[14] = -(zNear * zFar) / (zFar - zNear);
}

void Matrix_SetOrthographic(Matrix4* out, float width, float height, float zNear, float zFar)
{
    if (width == 0 || height == 0 || zNear == zFar) return Matrix_Identity(out);
    Zero(out);
    out->m[0] = 2 / width;
    out->m[5] = 2 / height;
    out->m[10] = 1 / (zFar - zNear);
    out->m[14] = zNear / (zNear - zFar);
    out->m[15] = 1;
}
