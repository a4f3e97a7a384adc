// Game shaders through the shader manager: compile errors, sampler stages, uniform lookup and
// writes, attribute usages and the program switch relative to the batch.
#include "Common/GLTestContext.h"

#include "Files/Code/Code_Error.h"

#include <string>

using gltest::GLTest;

namespace {

const char* const kVertex =
    "#version 120\n"
    "attribute vec3 in_Position;\n"
    "attribute vec2 in_TextureCoord;\n"
    "attribute vec4 in_Colour;\n"
    "attribute vec4 in_Extra;\n"
    "uniform mat4 tq_Matrices[5];\n"
    "varying vec2 v_uv;\n"
    "varying vec4 v_col;\n"
    "void main() { gl_Position = tq_Matrices[4] * vec4(in_Position, 1.0); v_uv = in_TextureCoord; v_col = in_Colour * in_Extra.w; }\n";

const char* const kFragment =
    "#version 120\n"
    "uniform sampler2D u_mask;\n"
    "uniform sampler2D tq_BaseTexture;\n"
    "uniform sampler2D u_noise;\n"
    "uniform vec4 u_pair[2];\n"
    "uniform vec2 u_vec2;\n"
    "uniform vec3 u_vec3;\n"
    "uniform mat4 u_mats[2];\n"
    "uniform ivec2 u_ivec;\n"
    "uniform vec4 u_tint;\n"
    "varying vec2 v_uv;\n"
    "varying vec4 v_col;\n"
    "void main() {\n"
    "  vec4 t = texture2D(u_mask, v_uv) + texture2D(tq_BaseTexture, v_uv) + texture2D(u_noise, v_uv);\n"
    "  vec4 junk = u_pair[0] + u_pair[1] + vec4(u_vec2, u_vec3.xy) + u_mats[1][0] + vec4(float(u_ivec.x));\n"
    "  gl_FragColor = u_tint;\n"
    "  if (t.x + junk.x + v_col.x > 1e30) gl_FragColor = t + junk;\n"
    "}\n";

const char* const kFragmentNoBase =
    "#version 120\n"
    "uniform sampler2D u_mask;\n"
    "uniform sampler2D u_noise;\n"
    "varying vec2 v_uv;\n"
    "varying vec4 v_col;\n"
    "void main() { gl_FragColor = texture2D(u_mask, v_uv) + texture2D(u_noise, v_uv) + 0.0 * v_col; }\n";

class ShaderManagerTest : public GLTest {
protected:
    void TearDown() override
    {
        if (!IsSkipped()) {
            Shader_SetPending(nullptr);
            Shader_Apply();
        }
        GLTest::TearDown();
    }
    static CShader* Load(CShader& shader, const char* vertex, const char* fragment, int count = 0, const char** names = nullptr)
    {
        shader.m_sources[2] = vertex;
        shader.m_sources[3] = fragment;
        shader.m_attributeCount = count;
        shader.m_attributeNames = names;
        Shader_Load(&shader);
        return &shader;
    }
    static void Use(CShader* shader)
    {
        Shader_SetPending(shader);
        if (Shader_ChangePending()) Shader_Apply();
    }
    static float Read(CShader* shader, const char* name, int component)
    {
        GLProgram* p = ShaderManager_GetProgram(shader->m_programIndex);
        float v[32] = {};
        glGetUniformfv(static_cast<GLuint>(p->m_program), glGetUniformLocation(static_cast<GLuint>(p->m_program), name), v);
        return v[component];
    }
};

TEST_F(ShaderManagerTest, CompileErrorIsReportedStoredAndDrawsFallBackToBuiltins)
{
    CShader shader;
    testing::internal::CaptureStdout();
    Load(shader, kVertex, "#version 120\nvoid main() { gl_FragColor = vec4(1.0) }\n");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error compiling shader:\n"), std::string::npos);
    EXPECT_NE(out.find("gl_FragColor = vec4(1.0) }"), std::string::npos);  // the source follows the log
    EXPECT_NE(out.find("Copying error "), std::string::npos);
    EXPECT_EQ(shader.m_programIndex, -1);
    ASSERT_NE(shader.m_errorText, nullptr);
    EXPECT_GT(std::strlen(shader.m_errorText), 0u);
    MEM_FREE(shader.m_errorText);

    const int32_t before = ShaderManager_ProgramCount();
    EXPECT_EQ(ShaderManager_CreateProgram("", kFragment, nullptr, 0, nullptr), -1);
    EXPECT_EQ(ShaderManager_CreateProgram(kVertex, nullptr, nullptr, 0, nullptr), -1);
    EXPECT_EQ(ShaderManager_ProgramCount(), before);

    Use(&shader);
    EXPECT_EQ(g_BaseTextureStage, 0);
    Triangle(-1, -1, 3, -1, -1, 3, VertexColourWord(0, 0, 255, 255));
    EXPECT_EQ(Blue(Pixel(10, 10)), 255);
}

TEST_F(ShaderManagerTest, SamplersTakeStagesWithBaseTextureFirst)
{
    CShader with, without;
    Load(with, kVertex, kFragment);
    Load(without, kVertex, kFragmentNoBase);
    ASSERT_GE(with.m_programIndex, 0);
    ASSERT_GE(without.m_programIndex, 0);
    EXPECT_EQ(Shader_GetSamplerIndex(&with, "tq_BaseTexture"), 0);
    const int mask = Shader_GetSamplerIndex(&with, "u_mask"), noise = Shader_GetSamplerIndex(&with, "u_noise");
    EXPECT_TRUE((mask == 1 && noise == 2) || (mask == 2 && noise == 1));   // GL's enumeration order
    EXPECT_EQ(with.m_baseTextureStage, 0);
    EXPECT_EQ(without.m_baseTextureStage, -1);
    EXPECT_EQ(Shader_GetSamplerIndex(&without, "u_mask") + Shader_GetSamplerIndex(&without, "u_noise"), 1);
    Use(&without);
    EXPECT_EQ(g_BaseTextureStage, -1);
    Use(&with);
    EXPECT_EQ(g_BaseTextureStage, 0);
}

TEST_F(ShaderManagerTest, UniformHandlesMatchByLocation)
{
    CShader shader;
    Load(shader, kVertex, kFragment);
    const int32_t pair = Shader_GetUniform(&shader, "u_pair");
    EXPECT_GE(pair, 0);
    EXPECT_EQ(Shader_GetUniform(&shader, "u_pair[0]"), pair);
    EXPECT_EQ(Shader_GetUniform(&shader, "u_pair[1]"), -1);
    EXPECT_EQ(Shader_GetUniform(&shader, "u_mask"), -1);
    EXPECT_EQ(Shader_GetUniform(&shader, "nothing"), -1);
    EXPECT_GE(shader.m_uniformMatrices, 0);
}

TEST_F(ShaderManagerTest, UniformWritesFollowWidthsAndArraySizes)
{
    CShader shader;
    Load(shader, kVertex, kFragment);
    const int32_t pair = Shader_GetUniform(&shader, "u_pair"), vec2 = Shader_GetUniform(&shader, "u_vec2");
    const int32_t vec3 = Shader_GetUniform(&shader, "u_vec3"), mats = Shader_GetUniform(&shader, "u_mats");
    EXPECT_FALSE(Shader_SetUniformF(vec2, 2, 1, 2, 0, 0));   // no current shader
    Use(&shader);

    EXPECT_TRUE(Shader_SetUniformF(vec2, 3, 1.5, 2.5, 9, 0));
    EXPECT_FLOAT_EQ(Read(&shader, "u_vec2", 0), 1.5f);
    EXPECT_FLOAT_EQ(Read(&shader, "u_vec2", 1), 2.5f);

    const float six[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(Shader_SetUniformFArray(pair, 6, six));
    EXPECT_FLOAT_EQ(Read(&shader, "u_pair[1]", 0), 5.0f);
    EXPECT_FLOAT_EQ(Read(&shader, "u_pair[1]", 1), 6.0f);
    EXPECT_FLOAT_EQ(Read(&shader, "u_pair[1]", 2), 0.0f);
    EXPECT_FLOAT_EQ(Read(&shader, "u_pair[1]", 3), 0.0f);

    const float nine[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    {
        ErrorProbe probe;
        Shader_SetUniformFArray(pair, 9, nine);
        EXPECT_TRUE(probe.Failed());
    }
    EXPECT_FLOAT_EQ(Read(&shader, "u_pair[0]", 0), 1.0f);   // nothing written

    int32_t ints[32];
    for (int i = 0; i < 32; ++i) ints[i] = i;
    EXPECT_TRUE(Shader_SetUniformIArray(mats, 32, ints));
    EXPECT_FLOAT_EQ(Read(&shader, "u_mats[1]", 0), 16.0f);
    EXPECT_FLOAT_EQ(Read(&shader, "u_mats[1]", 15), 31.0f);

    EXPECT_FALSE(Shader_SetUniformMatrix(vec3, 1, six));
    EXPECT_FALSE(Shader_SetUniformF(-1, 1, 0, 0, 0, 0));
    EXPECT_FALSE(Shader_SetUniformF(10000, 1, 0, 0, 0, 0));
}

TEST_F(ShaderManagerTest, ShaderSwitchSeparatesQueuedVertices)
{
    CShader shader;
    Load(shader, kVertex, kFragment);
    Use(&shader);
    ASSERT_TRUE(Shader_SetUniformF(Shader_GetUniform(&shader, "u_tint"), 4, 1, 0, 1, 1));
    Use(nullptr);
    // Left half with the built-ins (green), then the game shader (magenta tint) on the right half.
    Triangle(-1, -1, 0, -1, -1, 1, VertexColourWord(0, 255, 0, 255));
    Shader_SetPending(&shader);
    EXPECT_EQ(g_Batch.count, 3);          // nothing drawn before the switch is applied
    Shader_Apply();
    EXPECT_EQ(g_Batch.count, 0);
    Triangle(0, -1, 1, -1, 1, 1, VertexColourWord(0, 255, 0, 255));
    const uint32_t left = Pixel(4, 60), right = Pixel(60, 60);
    EXPECT_EQ(Green(left), 255);
    EXPECT_EQ(Red(left), 0);
    EXPECT_EQ(Red(right), 255);
    EXPECT_EQ(Blue(right), 255);
    EXPECT_EQ(Green(right), 0);
}

TEST_F(ShaderManagerTest, RequestingTheAppliedProgramCancelsASwitch)
{
    CShader shader;
    Load(shader, kVertex, kFragment);
    ShaderManager_RequestProgram(shader.m_programIndex);
    EXPECT_TRUE(ShaderManager_SwitchPending());
    ShaderManager_RequestProgram(-1);
    EXPECT_FALSE(ShaderManager_SwitchPending());
    FlushBatch();
    EXPECT_EQ(ShaderManager_AppliedProgram(), -1);
}

TEST_F(ShaderManagerTest, DeclaredAttributesGetUsageKindAndIndex)
{
    const char* names[] = {"in_Position", "in_TextureCoord", "in_Extra", "in_Colour"};
    CShader shader;
    Load(shader, kVertex, kFragment, 4, names);
    GLProgram* p = ShaderManager_GetProgram(shader.m_programIndex);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_declaredCount, 4);
    const int32_t kinds[4][2] = {{1, 0}, {4, 0}, {4, 1}, {2, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p->m_declaredUsage[i], kinds[i][0]) << names[i];
        EXPECT_EQ(p->m_declaredUsageIndex[i], kinds[i][1]) << names[i];
        EXPECT_GE(p->m_declaredLocation[i], 0) << names[i];
    }
    const char* colourNames[] = {"in_Colour16", "in_Color", "in_Color3", "in_Colour17", "in_Normal"};
    CShader other;
    Load(other, kVertex, kFragment, 5, colourNames);
    GLProgram* q = ShaderManager_GetProgram(other.m_programIndex);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_declaredUsage[0], 2);
    EXPECT_EQ(q->m_declaredUsage[1], 2);
    EXPECT_EQ(q->m_declaredUsage[2], 2);
    EXPECT_EQ(q->m_declaredUsage[3], 4);
    EXPECT_EQ(q->m_declaredUsage[4], 3);
    EXPECT_EQ(q->m_declaredUsageIndex[2], 2);
}

} // namespace
