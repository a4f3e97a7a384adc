// Matrix helpers: products, rotations, the look-at view and the projections.
#include "Files/Code/Code_Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A row vector (x, y, z, 1) times m.
void Transform(const Matrix4& m, const float* p, float* out)
{
    for (int c = 0; c < 4; ++c) out[c] = p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c] + m.m[12 + c];
}

Matrix4 Sample()
{
    Matrix4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = static_cast<float>(i * 3 % 7) - 2.5f;
    return m;
}

TEST(MatrixTest, ProductsAgreeAndIdentityIsNeutral)
{
    Matrix4 a = Sample(), b, id, out, vec;
    Matrix_Transpose(&b, &a);
    Matrix_Identity(&id);
    Matrix_Multiply(&out, &a, &id);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out.m[i], a.m[i]);
    Matrix_Multiply(&out, &id, &a);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out.m[i], a.m[i]);
    Matrix_Multiply(&out, &a, &b);
    Matrix_MultiplyVectorised(&vec, &a, &b);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(vec.m[i], out.m[i]);
    // (a * b)[r][c] by hand for one element.
    EXPECT_FLOAT_EQ(out.m[1 * 4 + 2], a.m[4] * b.m[2] + a.m[5] * b.m[6] + a.m[6] * b.m[10] + a.m[7] * b.m[14]);
    EXPECT_FLOAT_EQ(b.m[1], a.m[4]);
}

TEST(MatrixTest, RotationsFollowTheirAxes)
{
    Matrix4 z, axis;
    Matrix_SetRotationZ(&z, 90);
    const float p[3] = {1, 0, 0};
    float q[4];
    Transform(z, p, q);
    EXPECT_NEAR(q[0], 0, 1e-6);
    EXPECT_NEAR(q[1], -1, 1e-6);
    EXPECT_FLOAT_EQ(q[3], 1);

    float direction[3] = {0, 0, 2};
    Matrix_SetRotationAxis(&axis, direction, 30);
    EXPECT_FLOAT_EQ(direction[2], 1);
    Matrix_SetRotationZ(&z, 30);
    EXPECT_FLOAT_EQ(axis.m[0], z.m[0]);
    EXPECT_FLOAT_EQ(axis.m[1], -z.m[1]);
    EXPECT_FLOAT_EQ(axis.m[4], -z.m[4]);
    EXPECT_FLOAT_EQ(axis.m[10], 1);

    Matrix4 x, y;
    Matrix_SetRotationX(&x, 90);
    Matrix_SetRotationY(&y, 90);
    EXPECT_NEAR(x.m[6], -1, 1e-6);
    EXPECT_NEAR(y.m[2], 1, 1e-6);
}

TEST(MatrixTest, LookAtAndProjections)
{
    Matrix4 m, id;
    Matrix_Identity(&id);
    const float eye[3] = {0, 0, 0}, target[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    Matrix_LookAt(&m, eye, target, up);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], id.m[i], 1e-6) << i;

    // A 2D camera over (320, 240) looking down +z maps its centre to the origin.
    const float eye2[3] = {320, 240, -16000}, target2[3] = {320, 240, 0};
    Matrix_LookAt(&m, eye2, target2, up);
    const float centre[3] = {320, 240, 0};
    float q[4];
    Transform(m, centre, q);
    EXPECT_NEAR(q[0], 0, 1e-3);
    EXPECT_NEAR(q[1], 0, 1e-3);
    EXPECT_NEAR(q[2], 16000, 1e-2);

    Matrix_SetOrthographic(&m, 640, -480, 1, 32000);
    EXPECT_FLOAT_EQ(m.m[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(m.m[5], 2.0f / -480);
    EXPECT_FLOAT_EQ(m.m[14], 1.0f / (1 - 32000));
    EXPECT_FLOAT_EQ(m.m[15], 1);

    struct Degenerate {
        void (*make)(Matrix4*);
    } identities[] = {{[](Matrix4* o) { Matrix_SetOrthographic(o, 0, 10, 1, 2); }},
                      {[](Matrix4* o) { Matrix_SetPerspective(o, 10, 10, 3, 3); }},
                      {[](Matrix4* o) { Matrix_SetPerspectiveFov(o, 1, 0, 1, 2); }}};
    for (const Degenerate& d : identities) {
        d.make(&m);
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i], id.m[i]);
    }
    Matrix_SetPerspective(&m, 2, 2, 1, 3);
    EXPECT_FLOAT_EQ(m.m[0], 1);
    EXPECT_FLOAT_EQ(m.m[10], 1.5f);
    EXPECT_FLOAT_EQ(m.m[11], 1);
    EXPECT_FLOAT_EQ(m.m[14], -1.5f);
    EXPECT_FLOAT_EQ(m.m[15], 0);
    Matrix_SetPerspectiveFov(&m, 3.14159265f / 2, 2, 1, 3);
    EXPECT_NEAR(m.m[0], 0.5f, 1e-6);
    EXPECT_NEAR(m.m[5], 1, 1e-6);
}

} // namespace
