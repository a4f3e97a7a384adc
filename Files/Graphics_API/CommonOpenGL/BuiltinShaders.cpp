// The built-in programs: their GLSL sources, compilation, and the per-draw choice of program.
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"

#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/ShaderManagerM.h"
#include "Platform/MemoryManager.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int32_t s_textured[4] = {-1, -1, -1, -1};
int32_t s_texturedNormals[4] = {-1, -1, -1, -1};
int32_t s_lit[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t s_untextured[4] = {-1, -1, -1, -1};

int32_t s_enabled[16];
int32_t s_enabledCount = 0;

void EnableAttribute(int32_t location)
{
    if (location < 0) return;
    for (int32_t i = 0; i < s_enabledCount; ++i)
        if (s_enabled[i] == location) return;
    if (s_enabledCount >= 16) return;
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    s_enabled[s_enabledCount++] = location;
}

} // namespace

const int32_t kLightsUploaded[9] = {1, 1, 2, 4, 4, 8, 8, 8, 8};
const int32_t kLightClass[9] = {0, 0, 1, 2, 2, 3, 3, 3, 3};

LightEnvironment g_Lights;

// Colour word r | g << 8 | b << 16 as floats with alpha 1.
static void ColourWordToFloats(uint32_t colour, float* out)
{
    out[0] = static_cast<float>(colour & 0xFF) / 255.0f;
    out[1] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

void SetAmbientLight(uint32_t colour) { ColourWordToFloats(colour, g_Lights.ambient); }

void DefineDirectionalLight(int32_t index, uint32_t colour, float dx, float dy, float dz)
{
    const int32_t n = index & 7;
    ColourWordToFloats(colour, g_Lights.colour[n]);
    g_Lights.posDir[n][0] = dx;
    g_Lights.posDir[n][1] = dy;
    g_Lights.posDir[n][2] = dz;
    g_Lights.posDir[n][3] = 0.0f;
    g_Lights.range[n] = 1000000.0f;
    g_Lights.kind[n] = 0;
}

void DefinePointLight(int32_t index, uint32_t colour, float x, float y, float z, float range)
{
    const int32_t n = index & 7;
    ColourWordToFloats(colour, g_Lights.colour[n]);
    g_Lights.posDir[n][0] = x;
    g_Lights.posDir[n][1] = y;
    g_Lights.posDir[n][2] = z;
    g_Lights.posDir[n][3] = 1.0f;
    g_Lights.range[n] = range > 0 ? range : 0.001f;
    g_Lights.kind[n] = 1;
}

// Sets or clears the light's enable bit and recounts the enabled lights of each kind.
void EnableLight(int32_t index, bool on)
{
    const uint32_t bit = 1u << (index & 7);
    if (on) g_Lights.enabledMask |= bit;
    else g_Lights.enabledMask &= ~bit;
    g_Lights.enabledValue[index & 7] = on ? 1.0f : 0.0f;
    g_Lights.dirCount = g_Lights.pointCount = 0;
    for (int n = 0; n < 8; ++n) {
        if (!(g_Lights.enabledMask & (1u << n))) continue;
        if (g_Lights.kind[n] == 0) ++g_Lights.dirCount;
        else if (g_Lights.kind[n] == 1) ++g_Lights.pointCount;
    }
    g_Lights.maxCount = g_Lights.dirCount > g_Lights.pointCount ? g_Lights.dirCount : g_Lights.pointCount;
}

const char* const kVertexHeader = "#version 120\n#define LOWPREC \n";
const char* const kPixelHeader = "#version 120\n#define HIGHPREC \n#define LOWPREC \n";

const char* const kVertexCommon =
    "#define MATRIX_VIEW 0\n"
    "#define MATRIX_PROJECTION 1\n"
    "#define MATRIX_WORLD 2\n"
    "#define MATRIX_WORLD_VIEW 3\n"
    "#define MATRIX_WORLD_VIEW_PROJECTION 4\n"
    "#define MATRICES_MAX 5\n"
    "uniform mat4 tq_Matrices[MATRICES_MAX];\n"
    "uniform bool tq_LightingEnabled;\n"
    "uniform bool tq_VS_FogEnabled;\n"
    "uniform float tq_FogStart;\n"
    "uniform float tq_RcpFogRange;\n"
    "#ifndef MAX_VS_LIGHTS\n"
    "#define MAX_VS_LIGHTS 8\n"
    "#endif\n"
    "struct LightEnv {\n"
    "    vec4 ambientcol;\n"
    "    vec4 m_dirLights_dir[MAX_VS_LIGHTS];\n"
    "    vec4 m_dirLights_diffusecol[MAX_VS_LIGHTS];\n"
    "    vec4 m_pointLights_posrange[MAX_VS_LIGHTS];\n"
    "    vec4 m_pointLights_diffusecol[MAX_VS_LIGHTS];\n"
    "};\n"
    "uniform LightEnv u_LightEnv;\n"
    "float CalcFogFactor(vec4 pos)\n"
    "{\n"
    "#ifdef USE_FOG\n"
    "    vec4 viewpos = tq_Matrices[MATRIX_WORLD_VIEW] * pos;\n"
    "    return (viewpos.z - tq_FogStart) * tq_RcpFogRange;\n"
    "#else\n"
    "    return 0.0;\n"
    "#endif\n"
    "}\n"
    "vec4 DoDirLight(vec3 ws_normal, vec4 dir, vec4 diffusecol)\n"
    "{\n"
    "    float ndotl = max(0.0, dot(ws_normal, dir.xyz));\n"
    "    return ndotl * diffusecol;\n"
    "}\n"
    "vec4 DoPointLight(vec3 ws_pos, vec3 ws_normal, vec4 posrange, vec4 diffusecol)\n"
    "{\n"
    "    vec3 diffvec = ws_pos - posrange.xyz;\n"
    "    float veclen = length(diffvec);\n"
    "    diffvec /= veclen;\n"
    "    float atten = veclen < posrange.w ? 1.0 : 0.0;\n"
    "    float ndotl = max(0.0, dot(ws_normal, diffvec));\n"
    "    return ndotl * atten * diffusecol;\n"
    "}\n"
    "vec4 DoLighting(vec4 vertexcolour, vec4 objectspacepos, vec3 objectspacenormal)\n"
    "{\n"
    "    vec3 wsnormal = -normalize((tq_Matrices[MATRIX_WORLD] * vec4(objectspacenormal, 0.0)).xyz);\n"
    "    vec3 wspos = (tq_Matrices[MATRIX_WORLD] * objectspacepos).xyz;\n"
    "    vec4 accumcol = vec4(0.0);\n"
    "    for (int i = 0; i < MAX_VS_LIGHTS; i++)\n"
    "        accumcol += DoDirLight(wsnormal, u_LightEnv.m_dirLights_dir[i], u_LightEnv.m_dirLights_diffusecol[i]);\n"
    "    for (int i = 0; i < MAX_VS_LIGHTS; i++)\n"
    "        accumcol += DoPointLight(wspos, wsnormal, u_LightEnv.m_pointLights_posrange[i], u_LightEnv.m_pointLights_diffusecol[i]);\n"
    "    accumcol *= vertexcolour;\n"
    "    accumcol += u_LightEnv.ambientcol;\n"
    "    accumcol = min(vec4(1.0), accumcol);\n"
    "    accumcol.a = vertexcolour.a;\n"
    "    return accumcol;\n"
    "}\n";

const char* const kVertexMainTextured =
    "attribute vec3 in_Position;\n"
    "attribute vec2 in_TextureCoord;\n"
    "attribute LOWPREC vec4 in_Colour;\n"
    "varying vec2 v_vTexcoord;\n"
    "varying LOWPREC vec4 v_vColour;\n"
    "varying float v_fFog;\n"
    "void main()\n"
    "{\n"
    "    vec4 pos = vec4(in_Position, 1.0);\n"
    "    gl_Position = tq_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;\n"
    "    gl_PointSize = 1.0;\n"
    "    v_vTexcoord = in_TextureCoord;\n"
    "    v_vColour = in_Colour;\n"
    "    v_fFog = CalcFogFactor(pos);\n"
    "}\n";

const char* const kVertexMainLit =
    "attribute vec3 in_Position;\n"
    "attribute vec3 in_Normal;\n"
    "attribute vec2 in_TextureCoord;\n"
    "attribute LOWPREC vec4 in_Colour;\n"
    "varying vec2 v_vTexcoord;\n"
    "varying LOWPREC vec4 v_vColour;\n"
    "varying float v_fFog;\n"
    "void main()\n"
    "{\n"
    "    vec4 pos = vec4(in_Position, 1.0);\n"
    "    gl_Position = tq_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;\n"
    "    gl_PointSize = 1.0;\n"
    "    v_vTexcoord = in_TextureCoord;\n"
    "    v_vColour = DoLighting(in_Colour, pos, in_Normal);\n"
    "    v_fFog = CalcFogFactor(pos);\n"
    "}\n";

const char* const kVertexMainUntextured =
    "attribute vec3 in_Position;\n"
    "attribute LOWPREC vec4 in_Colour;\n"
    "varying LOWPREC vec4 v_vColour;\n"
    "varying float v_fFog;\n"
    "void main()\n"
    "{\n"
    "    vec4 pos = vec4(in_Position, 1.0);\n"
    "    gl_Position = tq_Matrices[MATRIX_WORLD_VIEW_PROJECTION] * pos;\n"
    "    gl_PointSize = 1.0;\n"
    "    v_vColour = in_Colour;\n"
    "    v_fFog = CalcFogFactor(pos);\n"
    "}\n";

const char* const kPixelCommon =
    "uniform sampler2D tq_BaseTexture;\n"
    "uniform bool tq_PS_FogEnabled;\n"
    "uniform LOWPREC vec4 tq_FogColour;\n"
    "uniform bool tq_AlphaTestEnabled;\n"
    "uniform LOWPREC float tq_AlphaRefValue;\n"
    "void DoAlphaTest(vec4 colour)\n"
    "{\n"
    "#ifdef USE_ALPHATEST\n"
    "    if (colour.a <= tq_AlphaRefValue) discard;\n"
    "#endif\n"
    "}\n"
    "vec4 DoFog(vec4 colour, float fogval)\n"
    "{\n"
    "#ifdef USE_FOG\n"
    "    return vec4(mix(colour.rgb, tq_FogColour.rgb, clamp(fogval, 0.0, 1.0)), colour.a);\n"
    "#else\n"
    "    return colour;\n"
    "#endif\n"
    "}\n";

const char* const kPixelMainTextured =
    "varying HIGHPREC vec2 v_vTexcoord;\n"
    "varying LOWPREC vec4 v_vColour;\n"
    "varying float v_fFog;\n"
    "void main()\n"
    "{\n"
    "    vec4 colour = v_vColour * texture2D(tq_BaseTexture, v_vTexcoord);\n"
    "    DoAlphaTest(colour);\n"
    "    colour = DoFog(colour, v_fFog);\n"
    "    gl_FragColor = colour;\n"
    "}\n";

const char* const kPixelMainUntextured =
    "varying LOWPREC vec4 v_vColour;\n"
    "varying float v_fFog;\n"
    "void main()\n"
    "{\n"
    "    vec4 colour = v_vColour;\n"
    "    DoAlphaTest(colour);\n"
    "    colour = DoFog(colour, v_fFog);\n"
    "    gl_FragColor = colour;\n"
    "}\n";

// Header, then the variant's defines, the common part and the main part, in one new block.
char* BuildShaderSource(int32_t variant, const char* header, const char* common, const char* main, bool lit)
{
    char defines[96];
    defines[0] = '\0';
    if (variant & kVariantFog) std::strcat(defines, "#define USE_FOG\n");
    if (variant & kVariantAlphaTest) std::strcat(defines, "#define USE_ALPHATEST\n");
    if (lit) {
        char line[40];
        std::snprintf(line, sizeof line, "%s%d\n", "#define MAX_VS_LIGHTS ", 1 << ((variant >> 2) & 3));
        std::strcat(defines, line);
    }
    const size_t length = std::strlen(header) + std::strlen(defines) + std::strlen(common) + std::strlen(main) + 1;
    char* text = static_cast<char*>(MEM_ALLOC(length));
    std::snprintf(text, length, "%s%s%s%s", header, defines, common, main);
    return text;
}

BuiltinProgramSet GetBuiltinProgramSet(int32_t set)
{
    switch (set) {
    case BPS_Textured: return {s_textured, 4};
    case BPS_TexturedNormals: return {s_texturedNormals, 4};
    case BPS_Lit: return {s_lit, 16};
    case BPS_Untextured: return {s_untextured, 4};
    default: return {nullptr, 0};
    }
}

// Compiles every set not compiled yet, variants in order; a failed variant keeps -1.
void CompileBuiltinShaders()
{
    struct SetSource {
        int32_t set;
        const char* vertexMain;
        const char* pixelMain;
        bool lit;
    };
    static const SetSource sets[] = {
        {BPS_Textured, kVertexMainTextured, kPixelMainTextured, false},
        {BPS_TexturedNormals, kVertexMainTextured, kPixelMainTextured, false},
        {BPS_Lit, kVertexMainLit, kPixelMainTextured, true},
        {BPS_Untextured, kVertexMainUntextured, kPixelMainUntextured, false},
    };
    for (const SetSource& s : sets) {
        BuiltinProgramSet set = GetBuiltinProgramSet(s.set);
        if (set.ids[0] != -1) continue;
        for (int32_t v = 0; v < set.count; ++v) {
            char* vs = BuildShaderSource(v, kVertexHeader, kVertexCommon, s.vertexMain, s.lit);
            char* ps = BuildShaderSource(v, kPixelHeader, kPixelCommon, s.pixelMain, s.lit);
            set.ids[v] = ShaderManager_CreateProgram(vs, ps, nullptr, 0, nullptr);
            MEM_FREE(vs);
            MEM_FREE(ps);
        }
    }
}

void InvalidateBuiltinShaders()
{
    for (int32_t s = 0; s < BPS_Count; ++s) {
        BuiltinProgramSet set = GetBuiltinProgramSet(s);
        for (int32_t v = 0; v < set.count; ++v) set.ids[v] = -1;
    }
}

int32_t AttributeMaskForFormat(int32_t formatCode)
{
    if (formatCode == 16) return kMaskPosition | kMaskColour;
    if (formatCode == 24) return kMaskPosition | kMaskColour | kMaskTexCoord;
    if (!(formatCode & kVertexFormatIdBit)) return 15;
    const CVertexFormat* format = VertexFormat_Get(formatCode);
    return format ? MaskFromUsages(format) : 0;
}

int32_t MaskFromUsages(const CVertexFormat* format)
{
    int32_t mask = 0;
    for (int32_t i = 0; i < format->m_attributeCount; ++i) {
        switch (format->m_attributes[i].usage) {
        case 1: mask |= kMaskPosition; break;
        case 2: mask |= kMaskColour; break;
        case 3: mask |= kMaskNormal; break;
        case 4: mask |= kMaskTexCoord; break;
        default: break;
        }
    }
    return mask;
}

int32_t EnabledAttributeCount() { return s_enabledCount; }
const int32_t* EnabledAttributes() { return s_enabled; }

void DisableEnabledAttributes()
{
    for (int32_t i = 0; i < s_enabledCount; ++i) glDisableVertexAttribArray(static_cast<GLuint>(s_enabled[i]));
    s_enabledCount = 0;
}

// Enables the declared attributes of a program that a vertex format feeds: matched by usage
// and usage index, or the first ones in order when the list carries no usages.
static void EnableDeclaredAttributes(const GLProgram* program, const CVertexFormat* format)
{
    if (program->m_declaredUsage) {
        for (int32_t i = 0; i < program->m_declaredCount; ++i) {
            if (program->m_declaredLocation[i] < 0) continue;
            for (int32_t a = 0; a < format->m_attributeCount; ++a) {
                if (format->m_attributes[a].usage == program->m_declaredUsage[i] &&
                    format->m_glAttributes[a].usageIndex == program->m_declaredUsageIndex[i]) {
                    EnableAttribute(program->m_declaredLocation[i]);
                    break;
                }
            }
        }
        return;
    }
    const int32_t n = program->m_declaredCount < format->m_attributeCount ? program->m_declaredCount : format->m_attributeCount;
    for (int32_t i = 0; i < n; ++i) EnableAttribute(program->m_declaredLocation[i]);
}

GLProgram* SelectProgramForFormat(int32_t formatCode)
{
    s_enabledCount = 0;
    const int32_t mask = AttributeMaskForFormat(formatCode);

    GLProgram* program = nullptr;
    bool lit = false;
    int32_t lightCount = 0;
    const int32_t applied = ShaderManager_AppliedProgram();
    GLProgram* user = applied >= 0 ? ShaderManager_GetProgram(applied) : nullptr;
    if (user) {
        program = user;
    } else {
        const int32_t v = (g_GLRender.fog ? kVariantFog : 0) | (g_GLRender.alphaTest ? kVariantAlphaTest : 0);
        int32_t id = -1;
        if (mask == 15) {
            if (g_GLRender.lighting) {
                const int32_t n = g_Lights.maxCount < 0 ? 0 : (g_Lights.maxCount > 8 ? 8 : g_Lights.maxCount);
                id = s_lit[v | (kLightClass[n] << 2)];
                lit = true;
                lightCount = kLightsUploaded[n];
            } else {
                id = s_texturedNormals[v];
            }
        } else if (mask == 7) {
            id = s_textured[v];
        } else if (mask == 3) {
            id = s_untextured[v];
        } else {
            return nullptr;
        }
        if (id < 0) return nullptr;
        program = ShaderManager_GetProgram(id);
        if (!program) return nullptr;
        ShaderManager_UseProgram(program->m_program);
        if (program->m_matrixCounter != static_cast<int32_t>(g_MatrixChangeCounter)) {
            if (program->m_uniformLocation[PU_Matrices] >= 0)
                glUniformMatrix4fv(program->m_uniformLocation[PU_Matrices], 5, GL_FALSE, g_Matrices[0].m);
            program->m_matrixCounter = static_cast<int32_t>(g_MatrixChangeCounter);
        }
    }

    if (g_GLRender.fog) program->SetFogUniforms();
    if (g_GLRender.alphaTest) {
        if (program->m_uniformLocation[PU_AlphaTestEnabled] >= 0) glUniform1i(program->m_uniformLocation[PU_AlphaTestEnabled], 1);
        if (program->m_uniformLocation[PU_AlphaRefValue] >= 0)
            glUniform1f(program->m_uniformLocation[PU_AlphaRefValue], static_cast<float>(g_GLRender.alphaRef) / 255.0f);
    }
    if (lit) program->SetLightUniforms(lightCount);

    const CVertexFormat* format = (formatCode & kVertexFormatIdBit) ? VertexFormat_Get(formatCode) : nullptr;
    if (format && program->m_declaredCount > 0) {
        EnableDeclaredAttributes(program, format);
    } else {
        if (mask & kMaskPosition) EnableAttribute(program->m_attrPosition);
        if (mask & kMaskNormal) EnableAttribute(program->m_attrNormal);
        if (mask & kMaskColour) EnableAttribute(program->m_attrColour);
        if (mask & kMaskTexCoord) EnableAttribute(program->m_attrTextureCoord);
    }
    return program;
}

// Fog uniforms of this program from the applied fog states, each where the program has it.
void GLProgram::SetFogUniforms()
{
    const int32_t* loc = m_uniformLocation;
    if (loc[PU_VS_FogEnabled] >= 0) glUniform1i(loc[PU_VS_FogEnabled], g_GLRender.fog ? 1 : 0);
    if (loc[PU_PS_FogEnabled] >= 0) glUniform1i(loc[PU_PS_FogEnabled], g_GLRender.fog ? 1 : 0);
    if (loc[PU_FogStart] >= 0) glUniform1f(loc[PU_FogStart], g_GLRender.fogStart);
    const float range = g_GLRender.fogEnd - g_GLRender.fogStart;
    if (loc[PU_RcpFogRange] >= 0) glUniform1f(loc[PU_RcpFogRange], range > 0.0f ? 1.0f / range : 1.0f);
    if (loc[PU_FogColour] >= 0) glUniform4fv(loc[PU_FogColour], 1, g_GLRender.fogColour);
}

// Enabled lights into n directional and n point slots; unused slots add nothing.
void GLProgram::SetLightUniforms(int32_t n)
{
    if (n < 1) n = 1;
    if (n > 8) n = 8;
    float dirDir[8][4], dirCol[8][4], pointPos[8][4], pointCol[8][4];
    for (int32_t i = 0; i < 8; ++i) {
        dirDir[i][0] = 0, dirDir[i][1] = 1, dirDir[i][2] = 0, dirDir[i][3] = 1;
        pointPos[i][0] = 0, pointPos[i][1] = 1, pointPos[i][2] = 0, pointPos[i][3] = 1;
        for (int c = 0; c < 4; ++c) dirCol[i][c] = pointCol[i][c] = 0;
    }
    int32_t nd = 0, np = 0;
    for (int32_t l = 0; l < 8; ++l) {
        if (!(g_Lights.enabledMask & (1u << l))) continue;
        if (g_Lights.kind[l] == 0 && nd < n) {
            for (int c = 0; c < 3; ++c) dirDir[nd][c] = g_Lights.posDir[l][c];
            dirDir[nd][3] = g_Lights.range[l];
            std::memcpy(dirCol[nd], g_Lights.colour[l], sizeof dirCol[nd]);
            ++nd;
        } else if (g_Lights.kind[l] == 1 && np < n) {
            for (int c = 0; c < 3; ++c) pointPos[np][c] = g_Lights.posDir[l][c];
            pointPos[np][3] = g_Lights.range[l];
            std::memcpy(pointCol[np], g_Lights.colour[l], sizeof pointCol[np]);
            ++np;
        }
    }
    const int32_t* loc = m_uniformLocation;
    if (loc[PU_LightAmbient] >= 0) glUniform4fv(loc[PU_LightAmbient], 1, g_Lights.ambient);
    if (loc[PU_DirLightsDir] >= 0) glUniform4fv(loc[PU_DirLightsDir], n, dirDir[0]);
    if (loc[PU_DirLightsColour] >= 0) glUniform4fv(loc[PU_DirLightsColour], n, dirCol[0]);
    if (loc[PU_PointLightsPosRange] >= 0) glUniform4fv(loc[PU_PointLightsPosRange], n, pointPos[0]);
    if (loc[PU_PointLightsColour] >= 0) glUniform4fv(loc[PU_PointLightsColour], n, pointCol[0]);
}
