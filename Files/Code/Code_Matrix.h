// 4 x 4 matrices: products, transposes, rotations, a look-at view and projections.
#ifndef RUNNER_CODE_CODE_MATRIX_H
#define RUNNER_CODE_CODE_MATRIX_H

// Element i at position i, m0..m3 the first row; points are row vectors on the left, so the
// translation lies in m12..m14.
struct Matrix4 {
    float m[16];
};

void Matrix_Identity(Matrix4* out);
// out = a * b; out must be neither a nor b.
void Matrix_Multiply(Matrix4* out, const Matrix4* a, const Matrix4* b);
// The same product a row at a time, four lanes wide.
void Matrix_MultiplyVectorised(Matrix4* out, const Matrix4* a, const Matrix4* b);
void Matrix_Transpose(Matrix4* out, const Matrix4* in);
// Rotations about the axes, in degrees.
void Matrix_SetRotationX(Matrix4* out, float degrees);
void Matrix_SetRotationY(Matrix4* out, float degrees);
void Matrix_SetRotationZ(Matrix4* out, float degrees);
// About an arbitrary axis, which is normalised in place.
void Matrix_SetRotationAxis(Matrix4* out, float* axis, float degrees);
// A left-handed view matrix looking from eye at target.
void Matrix_LookAt(Matrix4* out, const float* eye, const float* target, const float* up);
void Matrix_SetPerspectiveFov(Matrix4* out, float fov, float aspect, float zNear, float zFar);
void Matrix_SetPerspective(Matrix4* out, float width, float height, float zNear, float zFar);
void Matrix_SetOrthographic(Matrix4* out, float width, float height, float zNear, float zFar);

#endif
