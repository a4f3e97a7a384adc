// The built-in programs under a real GL context: compilation, the choice per draw and uniform uploads.
#include "Common/GLTestContext.h"

#include "Files/Graphics/Graphics_VertexFormat.h"

#include <string>

using gltest::GLTest;

namespace {

class BuiltinShaderTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped()) return;
        for (int n = 0; n < 8; ++n) EnableLight(n, false);
    }
    void TearDown() override
    {
        for (int n = 0; n < 8; ++n) EnableLight(n, false);
        GLTest::TearDown();
    }
    static void Request(int32_t id, int32_t value)
    {
        RenderState_Set(id, value);
        FlushBatch();
    }
    static float UniformFloat(GLProgram* p, const char* name, int component = 0)
    {
        float v[16] = {};
        glGetUniformfv(static_cast<GLuint>(p->m_program), glGetUniformLocation(static_cast<GLuint>(p->m_program), name), v);
        return v[component];
    }
};

TEST_F(BuiltinShaderTest, EveryProgramCompilesWithItsAttributesAndUniforms)
{
    for (int s = 0; s < BPS_Count; ++s) {
        BuiltinProgramSet set = GetBuiltinProgramSet(s);
        for (int v = 0; v < set.count; ++v) {
            SCOPED_TRACE("set " + std::to_string(s) + " variant " + std::to_string(v));
            GLProgram* p = ShaderManager_GetProgram(set.ids[v]);
            ASSERT_NE(p, nullptr);
            EXPECT_GT(p->m_program, 0);
            EXPECT_GE(p->m_attrPosition, 0);
            EXPECT_GE(p->m_attrColour, 0);
            EXPECT_EQ(p->m_attrTextureCoord >= 0, s != BPS_Untextured);
            EXPECT_EQ(p->m_attrNormal >= 0, s == BPS_Lit);
            EXPECT_GE(p->m_uniformLocation[PU_Matrices], 0);
            EXPECT_EQ(p->m_uniformLocation[PU_BaseTexture] >= 0, s != BPS_Untextured);
            EXPECT_EQ(p->m_uniformLocation[PU_AlphaRefValue] >= 0, (v & kVariantAlphaTest) != 0);
            EXPECT_EQ(p->m_uniformLocation[PU_FogStart] >= 0, (v & kVariantFog) != 0);
            EXPECT_EQ(p->m_uniformLocation[PU_FogColour] >= 0, (v & kVariantFog) != 0);
            EXPECT_EQ(p->m_uniformLocation[PU_DirLightsColour] >= 0, s == BPS_Lit);
            EXPECT_EQ(p->m_uniformLocation[PU_PointLightsPosRange] >= 0, s == BPS_Lit);
            EXPECT_EQ(p->m_samplerCount, s == BPS_Untextured ? 0 : 1);
        }
    }
}

TEST_F(BuiltinShaderTest, SourcesCarryTheVariantDefinesInOrder)
{
    char* text = BuildShaderSource(kVariantFog | kVariantAlphaTest | (2 << 2), kVertexHeader, "C\n", "M\n", true);
    EXPECT_STREQ(text, "#version 120\n#define LOWPREC \n#define USE_FOG\n#define USE_ALPHATEST\n#define MAX_VS_LIGHTS 4\nC\nM\n");
    MEM_FREE(text);
    text = BuildShaderSource(0, kPixelHeader, "C\n", "M\n", false);
    EXPECT_STREQ(text, "#version 120\n#define HIGHPREC \n#define LOWPREC \nC\nM\n");
    MEM_FREE(text);
}

struct SelectionCase {
    int32_t format;
    bool fog, alphaTest, lighting;
    int32_t directional, point;   // enabled lights
    int32_t set;                  // -1: nothing draws
    int32_t variant;
};

TEST_F(BuiltinShaderTest, ProgramChosenByLayoutFogAlphaTestAndLights)
{
    const SelectionCase cases[] = {
        {16, false, false, false, 0, 0, BPS_Untextured, 0},
        {16, true, true, false, 0, 0, BPS_Untextured, 3},
        {24, false, false, false, 0, 0, BPS_Textured, 0},
        {24, true, false, false, 0, 0, BPS_Textured, 1},
        {24, false, true, false, 0, 0, BPS_Textured, 2},
        {24, true, true, true, 1, 1, BPS_Textured, 3},   // lighting does not touch 24-byte vertices
        {36, false, false, false, 0, 0, BPS_TexturedNormals, 0},
        {36, true, true, false, 0, 0, BPS_TexturedNormals, 3},
        {36, false, false, true, 0, 0, BPS_Lit, 0},
        {36, false, false, true, 1, 0, BPS_Lit, 0},
        {36, false, false, true, 2, 0, BPS_Lit, 1 << 2},
        {36, true, true, true, 1, 3, BPS_Lit, 3 | (2 << 2)},
        {36, false, true, true, 5, 0, BPS_Lit, 2 | (3 << 2)},
        {99, false, false, false, 0, 0, BPS_TexturedNormals, 0},  // unknown codes draw as 36-byte vertices
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + " variant " + std::to_string(c.variant));
        for (int n = 0; n < 8; ++n) EnableLight(n, false);
        int n = 0;
        for (int i = 0; i < c.directional; ++i, ++n) {
            DefineDirectionalLight(n, 0xFFFFFF, 0, 0, 1);
            EnableLight(n, true);
        }
        for (int i = 0; i < c.point; ++i, ++n) {
            DefinePointLight(n, 0xFFFFFF, 0, 0, 0, 10);
            EnableLight(n, true);
        }
        RenderState_Set(RS_FogEnable, c.fog);
        RenderState_Set(RS_AlphaTestEnable, c.alphaTest);
        RenderState_Set(RS_Lighting, c.lighting);
        FlushBatch();
        GLProgram* chosen = SelectProgramForFormat(c.format);
        DisableEnabledAttributes();
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen, ShaderManager_GetProgram(GetBuiltinProgramSet(c.set).ids[c.variant]));
        EXPECT_EQ(ShaderManager_BoundProgram(), chosen->m_program);
    }
}

TEST_F(BuiltinShaderTest, VertexFormatsChooseByUsageAndUncoveredMasksDrawNothing)
{
    auto make = [](std::initializer_list<std::pair<int, int>> attributes) {
        RValue r = MakeUndefined();
        F_VertexFormatBegin(&r, nullptr, nullptr, 0, nullptr);
        for (auto [type, usage] : attributes) {
            RValue args[2] = {MakeReal(type), MakeReal(usage)};
            F_VertexFormatAddCustom(&r, nullptr, nullptr, 2, args);
        }
        F_VertexFormatEnd(&r, nullptr, nullptr, 0, nullptr);
        return static_cast<int32_t>(r.real);
    };
    const int32_t colourOnly = make({{VAT_Float3, VU_Position}, {VAT_Colour, VU_Colour}});
    const int32_t textured = make({{VAT_Float2, VU_Position}, {VAT_Colour, VU_Colour}, {VAT_Float2, VU_TextureCoord}});
    const int32_t full = make({{VAT_Float3, VU_Position}, {VAT_Float3, VU_Normal}, {VAT_Colour, VU_Colour}, {VAT_Float2, VU_TextureCoord}});
    const int32_t noColour = make({{VAT_Float3, VU_Position}, {VAT_Float2, VU_TextureCoord}});
    EXPECT_EQ(SelectProgramForFormat(colourOnly), ShaderManager_GetProgram(GetBuiltinProgramSet(BPS_Untextured).ids[0]));
    EXPECT_EQ(EnabledAttributeCount(), 2);
    DisableEnabledAttributes();
    EXPECT_EQ(SelectProgramForFormat(textured), ShaderManager_GetProgram(GetBuiltinProgramSet(BPS_Textured).ids[0]));
    EXPECT_EQ(EnabledAttributeCount(), 3);
    DisableEnabledAttributes();
    EXPECT_EQ(SelectProgramForFormat(full), ShaderManager_GetProgram(GetBuiltinProgramSet(BPS_TexturedNormals).ids[0]));
    DisableEnabledAttributes();
    EXPECT_EQ(AttributeMaskForFormat(noColour), 5);
    EXPECT_EQ(SelectProgramForFormat(noColour), nullptr);
    EXPECT_EQ(EnabledAttributeCount(), 0);
    EXPECT_EQ(SelectProgramForFormat(0x1000000 | 0xFFFF), nullptr);
}

TEST_F(BuiltinShaderTest, FogAndAlphaUniformsUploadedWhileOn)
{
    RenderState_Set(RS_FogEnable, 1);
    RenderState_Set(RS_AlphaTestEnable, 1);
    RenderState_Set(RS_AlphaRef, 51);
    RenderState_Set(RS_FogColour, 0x00FF8000);
    RenderState_Set(RS_FogStart, FloatStateBits(10.0f));
    RenderState_Set(RS_FogEnd, FloatStateBits(14.0f));
    FlushBatch();
    GLProgram* p = SelectProgramForFormat(24);
    DisableEnabledAttributes();
    ASSERT_EQ(p, ShaderManager_GetProgram(GetBuiltinProgramSet(BPS_Textured).ids[3]));
    EXPECT_FLOAT_EQ(UniformFloat(p, "tq_AlphaRefValue"), 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(UniformFloat(p, "tq_FogStart"), 10.0f);
    EXPECT_FLOAT_EQ(UniformFloat(p, "tq_RcpFogRange"), 0.25f);
    EXPECT_NEAR(UniformFloat(p, "tq_FogColour", 0), 0.0f, 1e-6);
    EXPECT_NEAR(UniformFloat(p, "tq_FogColour", 1), 0.50196f, 1e-4);
    EXPECT_NEAR(UniformFloat(p, "tq_FogColour", 2), 1.0f, 1e-6);

    RenderState_Set(RS_FogEnd, FloatStateBits(10.0f));
    FlushBatch();
    SelectProgramForFormat(24);
    DisableEnabledAttributes();
    EXPECT_FLOAT_EQ(UniformFloat(p, "tq_RcpFogRange"), 1.0f);
}

TEST_F(BuiltinShaderTest, MatricesUploadOncePerChangeAndProgram)
{
    GLProgram* p = SelectProgramForFormat(16);
    DisableEnabledAttributes();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_matrixCounter, static_cast<int32_t>(g_MatrixChangeCounter));
    g_Matrices[4].m[0] = 2.0f;  // changed without the counter: not uploaded
    SelectProgramForFormat(16);
    DisableEnabledAttributes();
    float value[16] = {};
    const GLint wvp = glGetUniformLocation(static_cast<GLuint>(p->m_program), "tq_Matrices[4]");
    glGetUniformfv(static_cast<GLuint>(p->m_program), wvp, value);
    EXPECT_FLOAT_EQ(value[0], 1.0f);
    ++g_MatrixChangeCounter;
    SelectProgramForFormat(16);
    DisableEnabledAttributes();
    glGetUniformfv(static_cast<GLuint>(p->m_program), wvp, value);
    EXPECT_FLOAT_EQ(value[0], 2.0f);
    EXPECT_EQ(p->m_matrixCounter, static_cast<int32_t>(g_MatrixChangeCounter));
}

TEST_F(BuiltinShaderTest, LitDrawUploadsFilledAndZeroSlots)
{
    DefineDirectionalLight(0, 0x0000FF, 0, 0, 1);
    EnableLight(0, true);
    for (int n = 1; n <= 3; ++n) {
        DefinePointLight(n, 0x00FF00, static_cast<float>(n), 0, 0, 50);
        EnableLight(n, true);
    }
    RenderState_Set(RS_Lighting, 1);
    FlushBatch();
    GLProgram* p = SelectProgramForFormat(36);
    DisableEnabledAttributes();
    ASSERT_EQ(p, ShaderManager_GetProgram(GetBuiltinProgramSet(BPS_Lit).ids[2 << 2]));
    const GLuint id = static_cast<GLuint>(p->m_program);
    float v[4];
    glGetUniformfv(id, glGetUniformLocation(id, "u_LightEnv.m_dirLights_diffusecol[0]"), v);
    EXPECT_FLOAT_EQ(v[0], 1.0f);
    for (int slot = 1; slot < 4; ++slot) {
        glGetUniformfv(id, glGetUniformLocation(id, ("u_LightEnv.m_dirLights_diffusecol[" + std::to_string(slot) + "]").c_str()), v);
        EXPECT_FLOAT_EQ(v[0] + v[1] + v[2] + v[3], 0.0f) << slot;
    }
    glGetUniformfv(id, glGetUniformLocation(id, "u_LightEnv.m_pointLights_posrange[2]"), v);
    EXPECT_FLOAT_EQ(v[0], 3.0f);
    EXPECT_FLOAT_EQ(v[3], 50.0f);
    EXPECT_EQ(glGetUniformLocation(id, "u_LightEnv.m_pointLights_posrange[4]"), -1);  // MAX_VS_LIGHTS 4
}

TEST_F(BuiltinShaderTest, LitPixelIsAmbientPlusDirectionalLight)
{
    SetAmbientLight(0x000040);   // red 0x40
    DefineDirectionalLight(0, 0x00FF00, 0, 0, 1);
    EnableLight(0, true);
    RenderState_Set(RS_Lighting, 1);
    auto* v = static_cast<BatchVertexNormal*>(AllocVertices(PR_TriangleList, nullptr, 36, 3));
    // The lit shader negates the world normal: a normal of (0, 0, -1) faces the light.
    v[0] = {-1, -1, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0};
    v[1] = {3, -1, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0};
    v[2] = {-1, 3, 0, 0, 0, -1, 0xFFFFFFFF, 0, 0};
    const uint32_t p = Pixel(32, 32);
    EXPECT_NEAR(Red(p), 0x40, 2);
    EXPECT_NEAR(Green(p), 255, 2);
    EXPECT_NEAR(Blue(p), 0, 2);
    SetAmbientLight(0);
}

} // namespace
