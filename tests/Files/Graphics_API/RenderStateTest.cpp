// Render states: recorded on request, sent to GL at the next flush and not before, and the state stack.
#include "Common/GLTestContext.h"

#include <string>

using gltest::GLTest;

namespace {

GLint GetInt(GLenum name)
{
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

class RenderStateTest : public GLTest {};

struct BlendCase {
    int32_t mode;
    GLint src, dest, srcAlpha, destAlpha;
};

TEST_F(RenderStateTest, BlendModesReachGLAtTheNextFlushOnly)
{
    const BlendCase cases[] = {
        {BM_Add, GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE},
        {BM_Max, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {BM_Subtract, GL_ZERO, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
        {BM_Normal, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {7, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    };
    for (const BlendCase& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        SetBlendMode(BM_Subtract == c.mode ? BM_Add : BM_Subtract);
        FlushBatch();
        const GLint before = GetInt(GL_BLEND_DST_RGB);
        Triangle(-1, -1, 1, -1, -1, 1, 0xFFFFFFFF);
        SetBlendMode(c.mode);
        EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), before);   // only recorded
        EXPECT_EQ(g_Batch.count, 3);
        Triangle(-1, -1, 1, -1, -1, 1, 0xFFFFFFFF);    // flushes the first triangle, then applies
        EXPECT_EQ(g_Batch.count, 3);
        EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), c.src);
        EXPECT_EQ(GetInt(GL_BLEND_DST_RGB), c.dest);
        EXPECT_EQ(GetInt(GL_BLEND_SRC_ALPHA), c.srcAlpha);
        EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), c.destAlpha);
        ResetBatch();
    }
}

TEST_F(RenderStateTest, QueuedVerticesDrawWithTheStateOfTheirTime)
{
    // Half-transparent white: blended over black on the left, written as it is on the right.
    Triangle(-1, -1, 0, -1, -1, 1, VertexColourWord(255, 255, 255, 128));
    RenderState_Set(RS_AlphaBlendEnable, 0);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    Triangle(0, -1, 1, -1, 1, 1, VertexColourWord(255, 255, 255, 128));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_NEAR(Red(Pixel(4, 60)), 128, 2);
    EXPECT_EQ(Red(Pixel(60, 60)), 255);
}

struct StateCase {
    int32_t id, value;
    GLenum query;
    GLint expected;   // for capabilities: 1 enabled, 0 disabled
    bool capability;
};

TEST_F(RenderStateTest, EachStateMapsToGL)
{
    const StateCase cases[] = {
        {RS_ZTestEnable, 1, GL_DEPTH_TEST, 1, true},
        {RS_ZTestEnable, 0, GL_DEPTH_TEST, 0, true},
        {RS_ZWriteEnable, 0, GL_DEPTH_WRITEMASK, GL_FALSE, false},
        {RS_ZFunc, 0, GL_DEPTH_FUNC, GL_ALWAYS, false},
        {RS_ZFunc, 8, GL_DEPTH_FUNC, GL_ALWAYS, false},
        {RS_ZFunc, 2, GL_DEPTH_FUNC, GL_LESS, false},
        {RS_ZFunc, 7, GL_DEPTH_FUNC, GL_GEQUAL, false},
        {RS_CullMode, 1, GL_CULL_FACE, 1, true},
        {RS_CullMode, 1, GL_FRONT_FACE, GL_CCW, false},
        {RS_CullMode, 2, GL_FRONT_FACE, GL_CW, false},
        {RS_CullMode, 0, GL_CULL_FACE, 0, true},
        {RS_SrcBlend, BF_SrcColour, GL_BLEND_SRC_RGB, GL_SRC_COLOR, false},
        {RS_SrcBlendAlpha, BF_SrcColour, GL_BLEND_SRC_ALPHA, GL_SRC_ALPHA, false},
        {RS_SrcBlendAlpha, BF_DestColour, GL_BLEND_SRC_ALPHA, GL_DST_ALPHA, false},
        {RS_DestBlend, 12, GL_BLEND_DST_RGB, GL_ZERO, false},
        {RS_DestBlend, 0, GL_BLEND_DST_RGB, GL_ZERO, false},
        {RS_DestBlend, BF_SrcAlphaSat, GL_BLEND_DST_RGB, GL_SRC_ALPHA_SATURATE, false},
        {RS_StencilEnable, 1, GL_STENCIL_TEST, 1, true},
        {RS_StencilFail, 7, GL_STENCIL_FAIL, GL_INCR, false},
        {RS_StencilZFail, 8, GL_STENCIL_PASS_DEPTH_FAIL, GL_DECR, false},
        {RS_StencilPass, 3, GL_STENCIL_PASS_DEPTH_PASS, GL_REPLACE, false},
        {RS_StencilPass, 99, GL_STENCIL_PASS_DEPTH_PASS, GL_KEEP, false},
        {RS_StencilFunc, 3, GL_STENCIL_FUNC, GL_EQUAL, false},
        {RS_StencilRef, 5, GL_STENCIL_REF, 5, false},
        {RS_StencilMask, 0x0F, GL_STENCIL_VALUE_MASK, 0x0F, false},
        {RS_StencilWriteMask, 0x3, GL_STENCIL_WRITEMASK, 0x3, false},
        {RS_AlphaBlendEnable, 0, GL_BLEND, 0, true},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.id) + " = " + std::to_string(c.value));
        RenderState_Set(c.id, c.value);
        FlushBatch();
        if (c.capability) EXPECT_EQ(glIsEnabled(c.query) ? 1 : 0, c.expected);
        else EXPECT_EQ(GetInt(c.query), c.expected);
    }
    RenderState_Set(RS_ColourWriteEnable, 0x5);
    FlushBatch();
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
}

TEST_F(RenderStateTest, CullFrontFaceFollowsTheTargetOrientation)
{
    RenderTargetOrientation = -1;
    RenderState_Set(RS_CullMode, 1);
    FlushBatch();
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
    RenderTargetOrientation = 1;
    RenderState_ForceAll();
    EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CCW);
}

TEST_F(RenderStateTest, ShaderSideStatesAndFogColour)
{
    RenderState_Set(RS_FogColour, 0x00FF8000);
    RenderState_Set(RS_AlphaRef, 77);
    RenderState_Set(RS_Lighting, 1);
    EXPECT_FALSE(g_GLRender.lighting);
    FlushBatch();
    EXPECT_TRUE(g_GLRender.lighting);
    EXPECT_EQ(g_GLRender.alphaRef, 77);
    EXPECT_FLOAT_EQ(g_GLRender.fogColour[0], 0.0f);
    EXPECT_NEAR(g_GLRender.fogColour[1], 0.50196f, 1e-5);
    EXPECT_FLOAT_EQ(g_GLRender.fogColour[2], 1.0f);
    EXPECT_FLOAT_EQ(g_GLRender.fogColour[3], 1.0f);
}

TEST_F(RenderStateTest, DirtyMasksTrackRequestedAgainstApplied)
{
    RenderState_Init();
    EXPECT_TRUE(RenderState_AnyDirty());
    FlushBatch();
    EXPECT_FALSE(RenderState_AnyDirty());
    RenderState_Set(RS_SrcBlend, BF_SrcAlpha);   // already applied
    EXPECT_EQ(g_RenderState.renderDirty, 0u);
    RenderState_Set(RS_SrcBlend, BF_One);
    EXPECT_EQ(g_RenderState.renderDirty, uint64_t {1} << RS_SrcBlend);
    RenderState_Set(RS_SrcBlend, BF_SrcAlpha);
    EXPECT_EQ(g_RenderState.renderDirty, 0u);
    EXPECT_FALSE(RenderState_AnyDirty());

    RenderState_SetSampler(3, SS_MagFilter, 0);       // bit 30
    RenderState_SetSampler(6, SS_AddressU, 0);        // bit 62
    RenderState_SetSampler(3, SS_MinFilter, 0);       // bit 31
    RenderState_SetSampler(3, SS_MinFilter, 1);
    EXPECT_EQ(g_RenderState.samplerDirty[0], (uint64_t {1} << 30) | (uint64_t {1} << 62));
    EXPECT_EQ(g_RenderState.samplerDirty[1], 0u);
    RenderState_SetSampler(7, SS_MipEnable, 0);       // bit 79
    EXPECT_EQ(g_RenderState.samplerDirty[1], uint64_t {1} << 15);
    EXPECT_TRUE(RenderState_AnyDirty());
    FlushBatch();
    EXPECT_EQ(RenderState_GetAppliedSampler(7, SS_MipEnable), 0);
    EXPECT_EQ(g_GLSampler[3].mag, 0);

    EXPECT_EQ(RenderState_Get(36), 0);
    EXPECT_EQ(RenderState_Get(-1), 0);
    EXPECT_EQ(RenderState_GetSampler(8, 0), 0);
    EXPECT_EQ(RenderState_GetSampler(0, 10), 0);
    EXPECT_EQ(RenderState_GetSampler(0, SS_MaxAniso), 16);
    EXPECT_FLOAT_EQ(FloatStateValue(RenderState_GetSampler(0, SS_MaxMip)), 16.0f);
    EXPECT_FLOAT_EQ(FloatStateValue(RenderState_Get(RS_FogEnd)), 1.0f);
}

TEST_F(RenderStateTest, StackHoldsThirtyTwoAndRefusesTheNext)
{
    const int32_t depth0 = g_RenderState.stackDepth;
    ASSERT_EQ(depth0, 0);
    for (int i = 0; i < 32; ++i) {
        RenderState_Set(RS_AlphaRef, i);
        RenderState_Push();
    }
    EXPECT_EQ(g_RenderState.stackDepth, 32);
    RenderState_Set(RS_AlphaRef, 200);
    testing::internal::CaptureStdout();
    RenderState_Push();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "GPU state stack has run out of space\n");
    EXPECT_EQ(g_RenderState.stackDepth, 32);
    EXPECT_EQ(g_RenderState.stack[31][RS_AlphaRef], 31);
    for (int i = 31; i >= 0; --i) {
        RenderState_Pop();
        EXPECT_EQ(RenderState_Get(RS_AlphaRef), i);
    }
    EXPECT_EQ(g_RenderState.stackDepth, 0);

    RenderState_Set(RS_AlphaRef, 99);
    testing::internal::CaptureStdout();
    RenderState_Pop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(g_RenderState.stackDepth, 0);
    EXPECT_EQ(RenderState_Get(RS_AlphaRef), 0);   // entry 0 requested again
}

TEST_F(RenderStateTest, PopAppliesAtTheNextFlushAndCostsNothingWhenUnchanged)
{
    RenderState_Push();
    RenderState_Set(RS_AlphaBlendEnable, 0);
    FlushBatch();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    RenderState_Pop();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(RenderState_AnyDirty());
    FlushBatch();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    RenderState_Push();
    RenderState_Pop();
    EXPECT_FALSE(RenderState_AnyDirty());
}

TEST_F(RenderStateTest, InterpolationAndRepeatRequestSamplersOfAllStages)
{
    SetTextureInterpolation(false);
    SetTextureRepeat(true);
    for (int stage = 0; stage < 8; ++stage) {
        EXPECT_EQ(RenderState_GetSampler(stage, SS_MagFilter), 0);
        EXPECT_EQ(RenderState_GetSampler(stage, SS_MinFilter), 0);
        EXPECT_EQ(RenderState_GetSampler(stage, SS_AddressU), 0);
        EXPECT_EQ(RenderState_GetSampler(stage, SS_AddressV), 0);
    }
    EXPECT_FALSE(GetTextureInterpolation());
    // A texture bound afterwards takes the point filter and repeat addressing.
    const uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    TextureInfo info {};
    GLTexture* t = GLTexture::CreateFromPixels(pixels, 2, 2, &info);
    FlushBatch();
    SetTexture(0, t);
    GLint filter = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(filter, GL_NEAREST);
    EXPECT_EQ(wrap, GL_REPEAT);
    SetTexture(0, nullptr);
    t->Free();
}

TEST_F(RenderStateTest, ClearHonoursFlagsAndViewport)
{
    glClearColor(0, 0, 0, 1);
    ClearBuffers(VertexColourWord(255, 0, 0, 255), 0, 4, 1.0f);   // no colour or depth bit: nothing
    EXPECT_EQ(Red(Pixel(1, 1)), 0);
    ClearBuffers(VertexColourWord(255, 0, 0, 255), 0, 2, 1.0f);   // depth and stencil only
    EXPECT_EQ(Red(Pixel(1, 1)), 0);
    SetGLViewport(0, 0, 32, 32);                                   // top-left quarter
    ClearBuffers(VertexColourWord(0, 255, 0, 255), 0, 1, 1.0f);
    EXPECT_EQ(Green(Pixel(10, 10)), 255);
    EXPECT_EQ(Green(Pixel(50, 10)), 0);
    EXPECT_EQ(Green(Pixel(10, 50)), 0);
    SetGLViewport(0, 0, 64, 64);
    ClearBuffers(VertexColourWord(0, 0, 255, 255), 0, 1, 1.0f);
    EXPECT_EQ(Blue(Pixel(50, 10)), 255);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
}

TEST_F(RenderStateTest, ClearByQuadKeepsStatesAndMatrices)
{
    g_ClearByQuad = true;
    RenderState_Set(RS_AlphaBlendEnable, 1);
    g_Matrices[4].m[0] = 0.5f;
    const uint32_t counter = g_MatrixChangeCounter;
    ClearBuffers(VertexColourWord(10, 20, 30, 255), 0, 1, 0.0f);
    g_ClearByQuad = false;
    const uint32_t p = Pixel(63, 0);
    EXPECT_EQ(Red(p), 10);
    EXPECT_EQ(Green(p), 20);
    EXPECT_EQ(Blue(p), 30);
    EXPECT_FLOAT_EQ(g_Matrices[4].m[0], 0.5f);
    EXPECT_NE(g_MatrixChangeCounter, counter);
    EXPECT_EQ(RenderState_Get(RS_AlphaBlendEnable), 1);
    EXPECT_EQ(g_RenderState.stackDepth, 0);
}

TEST_F(RenderStateTest, ReadScreenPixelsTopRowFirst)
{
    Triangle(-1, 1, 1, 1, -1, 0, VertexColourWord(255, 0, 0, 255));   // top half red (upper-left triangle)
    uint32_t* pixels = ReadScreenPixels(0, 0, 0, 0, 2, 2);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Red(pixels[0]), 255);
    MEM_FREE(pixels);
    pixels = ReadScreenPixels(0, 0, 0, 62, 2, 2);
    EXPECT_EQ(Red(pixels[0]), 0);
    MEM_FREE(pixels);
}

} // namespace
