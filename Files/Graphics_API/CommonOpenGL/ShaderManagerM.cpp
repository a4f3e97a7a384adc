// The shader manager: GL programs, their attribute, sampler and uniform tables, the deferred
// program switch, uniform writes and the current game shader.
#include "Files/Graphics_API/CommonOpenGL/ShaderManagerM.h"

#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

namespace {

GLProgram** s_programs = nullptr;
int32_t s_programCount = 0;

int32_t s_appliedProgram = -1;
int32_t s_requestedProgram = -1;
bool s_switchPending = false;
int32_t s_boundProgram = -1;

CShader* s_currentShader = nullptr;
CShader* s_pendingShader = nullptr;
bool s_shaderChange = false;

const char* const kUniformNames[PU_Count] = {
    "tq_Matrices",
    "tq_BaseTexture",
    "tq_LightingEnabled",
    "tq_VS_FogEnabled",
    "tq_FogStart",
    "tq_RcpFogRange",
    "tq_PS_FogEnabled",
    "tq_FogColour",
    "tq_AlphaTestEnabled",
    "tq_AlphaRefValue",
    "u_LightEnv.ambientcol",
    "u_LightEnv.m_dirLights_dir",
    "u_LightEnv.m_dirLights_diffusecol",
    "u_LightEnv.m_pointLights_posrange",
    "u_LightEnv.m_pointLights_diffusecol",
};

char* CopyText(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC(n));
    std::memcpy(copy, text, n);
    return copy;
}

void StoreError(char** errorOut, const char* text)
{
    if (!errorOut) return;
    g_ProcessConsole.Output("Copying error %s\n", text);
    MEM_FREE(*errorOut);
    *errorOut = CopyText(text);
}

// The GL info log of a shader or program (a reported length of 1 or less reads 1024 bytes).
char* ReadLog(GLuint object, bool program)
{
    GLint length = 0;
    if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) length = 1024;
    char* log = static_cast<char*>(MEM_ALLOC_CLEAR(static_cast<size_t>(length)));
    if (program) glGetProgramInfoLog(object, length, nullptr, log);
    else glGetShaderInfoLog(object, length, nullptr, log);
    return log;
}

void TypeShape(GLenum type, int32_t* width, int32_t* rows)
{
    switch (type) {
    case GL_INT:
    case GL_FLOAT:
    case GL_BOOL: *width = 1; break;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_BOOL_VEC2:
    case GL_FLOAT_MAT2: *width = 2; break;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_BOOL_VEC3:
    case GL_FLOAT_MAT3: *width = 3; break;
    default: *width = 4; break;
    }
    switch (type) {
    case GL_FLOAT_MAT2: *rows = 2; break;
    case GL_FLOAT_MAT3: *rows = 3; break;
    case GL_FLOAT_MAT4: *rows = 4; break;
    default: *rows = 1; break;
    }
}

// Usage kind of a declared attribute name: position, colour, normal, else texture coordinates.
int32_t UsageOfName(const char* name)
{
    if (std::strcmp(name, "in_Position") == 0) return 1;
    if (std::strcmp(name, "in_Normal") == 0) return 3;
    const char* colourPrefixes[] = {"in_Colour", "in_Color"};
    for (const char* prefix : colourPrefixes) {
        const size_t n = std::strlen(prefix);
        if (std::strncmp(name, prefix, n) != 0) continue;
        const char* rest = name + n;
        if (*rest == '\0') return 2;
        bool digits = true;
        int value = 0, count = 0;
        for (const char* c = rest; *c; ++c, ++count) {
            if (*c < '0' || *c > '9') {
                digits = false;
                break;
            }
            value = value * 10 + (*c - '0');
        }
        if (digits && count <= 2 && value <= 16 && !(count == 2 && rest[0] == '0')) return 2;
    }
    return 4;
}

// The uniform-table entry a handle names in the current shader's program, or null.
ProgramUniform* CurrentUniform(int32_t handle)
{
    if (handle < 0 || !ShadersSupported() || !s_currentShader) return nullptr;
    GLProgram* program = ShaderManager_GetProgram(s_currentShader->m_programIndex);
    if (!program || handle >= program->m_uniformCount) return nullptr;
    return &program->m_uniforms[handle];
}

} // namespace

GLProgram::GLProgram(const char* vertexSource, const char* fragmentSource)
    : m_vertexSource(CopyText(vertexSource)), m_fragmentSource(CopyText(fragmentSource))
{
    for (int32_t& location : m_uniformLocation) location = -1;
}

GLProgram::~GLProgram()
{
    if (m_program > 0) glDeleteProgram(static_cast<GLuint>(m_program));
    if (m_vertexShader > 0) glDeleteShader(static_cast<GLuint>(m_vertexShader));
    if (m_fragmentShader > 0) glDeleteShader(static_cast<GLuint>(m_fragmentShader));
    if (s_boundProgram == m_program) s_boundProgram = -1;
    MEM_FREE(m_vertexSource);
    MEM_FREE(m_fragmentSource);
    FreeTables();
    FreeDeclared();
}

void GLProgram::FreeDeclared()
{
    MEM_FREE(m_declaredLocation);
    MEM_FREE(m_declaredUsage);
    MEM_FREE(m_declaredUsageIndex);
    m_declaredLocation = m_declaredUsage = m_declaredUsageIndex = nullptr;
    m_declaredCount = 0;
}

void GLProgram::FreeTables()
{
    for (int32_t i = 0; i < m_samplerCount; ++i) MEM_FREE(m_samplers[i].name);
    delete[] m_samplers;
    m_samplers = nullptr;
    m_samplerCount = 0;
    for (int32_t i = 0; i < m_uniformCount; ++i) MEM_FREE(m_uniforms[i].name);
    delete[] m_uniforms;
    m_uniforms = nullptr;
    m_uniformCount = 0;
}

int32_t CompileShaderStage(uint32_t type, const char* source, char** errorOut)
{
    const GLuint shader = glCreateShader(type);
    if (shader == 0) {
        StoreError(errorOut, "Could not create GL shader object\n");
        return 0;
    }
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status) return static_cast<int32_t>(shader);
    char* log = ReadLog(shader, false);
    g_ProcessConsole.Output("Error compiling shader:\n%s\n", log);
    g_ProcessConsole.Output("\n%s\n", source);
    StoreError(errorOut, log);
    MEM_FREE(log);
    glDeleteShader(shader);
    return 0;
}

bool GLProgram::Link(char** errorOut, int32_t attributeCount, const char* const* names)
{
    m_vertexShader = CompileShaderStage(GL_VERTEX_SHADER, m_vertexSource, errorOut);
    if (m_vertexShader == 0) return false;
    m_fragmentShader = CompileShaderStage(GL_FRAGMENT_SHADER, m_fragmentSource, errorOut);
    if (m_fragmentShader == 0) return false;
    const GLuint program = glCreateProgram();
    if (program == 0) {
        StoreError(errorOut, "Could not create GL program object\n");
        return false;
    }
    m_program = static_cast<int32_t>(program);
    glAttachShader(program, static_cast<GLuint>(m_vertexShader));
    glAttachShader(program, static_cast<GLuint>(m_fragmentShader));
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (!status) {
        char* log = ReadLog(program, true);
        g_ProcessConsole.Output("Error linking program:\n%s\n", log);
        StoreError(errorOut, log);
        MEM_FREE(log);
        return false;
    }
    m_attrPosition = glGetAttribLocation(program, "in_Position");
    m_attrNormal = glGetAttribLocation(program, "in_Normal");
    m_attrTextureCoord = glGetAttribLocation(program, "in_TextureCoord");
    m_attrColour = glGetAttribLocation(program, "in_Colour");
    for (int32_t i = 0; i < PU_Count; ++i) m_uniformLocation[i] = glGetUniformLocation(program, kUniformNames[i]);
    BuildUniformTables();
    if (attributeCount > 0 && names) SetAttributeNames(attributeCount, names);
    return true;
}

// Samplers (tq_BaseTexture on stage 0, the rest after it in GL order) and user uniforms.
void GLProgram::BuildUniformTables()
{
    const GLuint program = static_cast<GLuint>(m_program);
    ShaderManager_UseProgram(m_program);
    GLint active = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    char name[128];
    GLint size = 0;
    GLenum type = 0;
    int32_t samplers = 0, uniforms = 0;
    bool hasBase = false;
    for (GLint i = 0; i < active; ++i) {
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        if (type == GL_SAMPLER_2D) {
            ++samplers;
            if (std::strcmp(name, "tq_BaseTexture") == 0) hasBase = true;
        } else if (type != GL_SAMPLER_CUBE) {
            ++uniforms;
        }
    }
    FreeTables();
    m_samplers = samplers ? new ProgramSampler[samplers] : nullptr;
    m_samplerCount = samplers;
    int32_t nextStage = hasBase ? 1 : 0;
    for (GLint i = 0; i < active; ++i) {
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        if (type != GL_SAMPLER_2D) continue;
        const int32_t stage = (hasBase && std::strcmp(name, "tq_BaseTexture") == 0) ? 0 : nextStage++;
        ProgramSampler& s = m_samplers[stage];
        s.name = CopyText(name);
        s.location = glGetUniformLocation(program, name);
        s.stage = stage;
        glUniform1i(s.location, stage);
    }
    m_uniforms = uniforms ? new ProgramUniform[uniforms] : nullptr;
    m_uniformCount = uniforms;
    int32_t u = 0;
    for (GLint i = 0; i < active; ++i) {
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        if (type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE) continue;
        ProgramUniform& e = m_uniforms[u++];
        e.name = CopyText(name);
        e.location = glGetUniformLocation(program, name);
        e.glType = static_cast<int32_t>(type);
        TypeShape(type, &e.rowWidth, &e.rows);
        e.elementSize = e.rowWidth * e.rows;
        e.arraySize = size;
    }
    if (s_boundProgram != 0) {
        glUseProgram(0);
        s_boundProgram = 0;
    }
}

void GLProgram::SetAttributeNames(int32_t count, const char* const* names)
{
    FreeDeclared();
    if (count <= 0 || !names) return;
    m_declaredLocation = static_cast<int32_t*>(MEM_ALLOC_CLEAR(sizeof(int32_t) * static_cast<size_t>(count)));
    m_declaredUsage = static_cast<int32_t*>(MEM_ALLOC_CLEAR(sizeof(int32_t) * static_cast<size_t>(count)));
    m_declaredUsageIndex = static_cast<int32_t*>(MEM_ALLOC_CLEAR(sizeof(int32_t) * static_cast<size_t>(count)));
    m_declaredCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names[i] ? names[i] : "";
        m_declaredLocation[i] = glGetAttribLocation(static_cast<GLuint>(m_program), name);
        m_declaredUsage[i] = UsageOfName(name);
        int32_t index = 0;
        for (int32_t j = 0; j < i; ++j)
            if (m_declaredUsage[j] == m_declaredUsage[i]) ++index;
        m_declaredUsageIndex[i] = index;
    }
}

int32_t ShaderManager_CreateProgram(const char* vertexSource, const char* fragmentSource, char** errorOut,
                                    int32_t attributeCount, const char* const* attributeNames)
{
    if (!vertexSource || !*vertexSource || !fragmentSource || !*fragmentSource) return -1;
    auto* program = new GLProgram(vertexSource, fragmentSource);
    if (!program->Link(errorOut, attributeCount, attributeNames)) {
        delete program;
        return -1;
    }
    s_programs = static_cast<GLProgram**>(MEM_REALLOC(s_programs, sizeof(GLProgram*) * static_cast<size_t>(s_programCount + 1)));
    s_programs[s_programCount] = program;
    return s_programCount++;
}

GLProgram* ShaderManager_GetProgram(int32_t index)
{
    if (index < 0 || index >= s_programCount) return nullptr;
    return s_programs[index];
}

int32_t ShaderManager_ProgramCount() { return s_programCount; }

void ShaderManager_UseProgram(int32_t programId)
{
    if (programId == s_boundProgram) return;
    glUseProgram(static_cast<GLuint>(programId < 0 ? 0 : programId));
    s_boundProgram = programId;
}

int32_t ShaderManager_BoundProgram() { return s_boundProgram; }

void ShaderManager_RequestProgram(int32_t index)
{
    if (index == s_requestedProgram) return;
    s_switchPending = index != s_appliedProgram;
    s_requestedProgram = index;
}

void ShaderManager_ApplyPendingProgram()
{
    if (!s_switchPending) return;
    GLProgram* program = ShaderManager_GetProgram(s_requestedProgram);
    if (program) {
        s_appliedProgram = s_requestedProgram;
        ShaderManager_UseProgram(program->m_program);
    } else {
        s_appliedProgram = -1;
    }
    s_switchPending = false;
}

bool ShaderManager_SwitchPending() { return s_switchPending; }
int32_t ShaderManager_AppliedProgram() { return s_appliedProgram; }

// Rebuilds released programs from their kept sources and makes the applied one current again.
void ShaderManager_RestoreAll()
{
    for (int32_t i = 0; i < s_programCount; ++i) {
        GLProgram* p = s_programs[i];
        if (p->m_program != -1) continue;
        p->m_program = p->m_vertexShader = p->m_fragmentShader = 0;
        p->m_matrixCounter = -1;
        p->Link(nullptr, 0, nullptr);
    }
    GLProgram* applied = ShaderManager_GetProgram(s_appliedProgram);
    if (applied) ShaderManager_UseProgram(applied->m_program);
    else s_appliedProgram = -1;
    if (s_requestedProgram != s_appliedProgram) {
        s_requestedProgram = s_appliedProgram;
        s_switchPending = false;
    }
}

void ShaderManager_ReleaseAll()
{
    if (s_boundProgram != 0) {
        glUseProgram(0);
        s_boundProgram = 0;
    }
    for (int32_t i = 0; i < s_programCount; ++i) {
        GLProgram* p = s_programs[i];
        if (p->m_program != -1) glDeleteProgram(static_cast<GLuint>(p->m_program));
        if (p->m_vertexShader != -1) glDeleteShader(static_cast<GLuint>(p->m_vertexShader));
        if (p->m_fragmentShader != -1) glDeleteShader(static_cast<GLuint>(p->m_fragmentShader));
        p->m_program = p->m_vertexShader = p->m_fragmentShader = -1;
    }
}

void ShaderManager_FreeAll()
{
    for (int32_t i = 0; i < s_programCount; ++i) delete s_programs[i];
    MEM_FREE(s_programs);
    s_programs = nullptr;
    s_programCount = 0;
    s_appliedProgram = s_requestedProgram = -1;
    s_switchPending = false;
}

void ShaderManager_SetUniformF(int32_t location, int32_t rowWidth, int32_t count, const float* values)
{
    if (location == -1 || !values) return;
    FlushBatch();
    switch (rowWidth) {
    case 1: glUniform1fv(location, count, values); break;
    case 2: glUniform2fv(location, count, values); break;
    case 3: glUniform3fv(location, count, values); break;
    case 4: glUniform4fv(location, count, values); break;
    default: break;
    }
}

void ShaderManager_SetUniformI(int32_t location, int32_t rowWidth, int32_t count, const int32_t* values)
{
    if (location == -1 || !values) return;
    FlushBatch();
    switch (rowWidth) {
    case 1: glUniform1iv(location, count, values); break;
    case 2: glUniform2iv(location, count, values); break;
    case 3: glUniform3iv(location, count, values); break;
    case 4: glUniform4iv(location, count, values); break;
    default: break;
    }
}

void ShaderManager_SetUniformMatrix(int32_t location, int32_t rows, int32_t count, const float* values)
{
    if (location == -1 || !values) return;
    FlushBatch();
    switch (rows) {
    case 2: glUniformMatrix2fv(location, count, GL_FALSE, values); break;
    case 3: glUniformMatrix3fv(location, count, GL_FALSE, values); break;
    case 4: glUniformMatrix4fv(location, count, GL_FALSE, values); break;
    default: break;
    }
}

bool Shader_Load(CShader* shader)
{
    if (!shader) return false;
    if (!ShadersSupported()) {
        g_ProcessConsole.Output("NOGL2!!! Shader_Load\n");
        return false;
    }
    const int32_t index = ShaderManager_CreateProgram(shader->m_sources[2], shader->m_sources[3], &shader->m_errorText,
                                                      shader->m_attributeCount, shader->m_attributeNames);
    if (index < 0) {
        shader->m_programIndex = -1;
        return false;
    }
    shader->m_programIndex = index;
    shader->m_baseTextureStage = Shader_GetSamplerIndex(shader, "tq_BaseTexture");
    shader->m_uniformMatrices = Shader_GetUniform(shader, "tq_Matrices");
    shader->m_uniformLightsDirection = Shader_GetUniform(shader, "tq_Lights_Direction");
    shader->m_uniformLightsPosRange = Shader_GetUniform(shader, "tq_Lights_PosRange");
    shader->m_uniformLightsColour = Shader_GetUniform(shader, "tq_Lights_Colour");
    shader->m_uniformAmbientColour = Shader_GetUniform(shader, "tq_AmbientColour");
    shader->m_uniformLightingEnabled = Shader_GetUniform(shader, "tq_LightingEnabled");
    return true;
}

void Shader_SelectProgram(CShader* shader) { ShaderManager_RequestProgram(shader ? shader->m_programIndex : -1); }

void Shader_SetPending(CShader* shader)
{
    if (shader == s_pendingShader) return;
    s_shaderChange = shader != s_currentShader;
    s_pendingShader = shader;
}

// Draws what is queued with the old shader, then makes the pending one current and uploads
// its matrices and lights.
void Shader_Apply()
{
    FlushBatch();
    s_shaderChange = false;
    s_currentShader = s_pendingShader;
    Shader_SelectProgram(s_currentShader);
    CShader* shader = s_currentShader;
    if (!shader) {
        g_BaseTextureStage = 0;
        return;
    }
    Shader_SetUniformMatrix(shader->m_uniformMatrices, 5, g_Matrices[0].m);
    g_BaseTextureStage = shader->m_programIndex < 0 ? 0 : (shader->m_baseTextureStage == 0 ? 0 : -1);
    const uint32_t a = g_Lights.ambientWord;
    const float ambient[4] = {static_cast<float>(a & 0xFF) / 255.0f, static_cast<float>((a >> 8) & 0xFF) / 255.0f,
                              static_cast<float>((a >> 16) & 0xFF) / 255.0f, static_cast<float>((a >> 24) & 0xFF) / 255.0f};
    Shader_SetUniformFArray(shader->m_uniformAmbientColour, 4, ambient);
    float directions[32], colours[32], posRange[32];
    for (int32_t n = 0; n < 8; ++n) {
        const bool directional = g_Lights.kind[n] == 0;
        for (int32_t c = 0; c < 4; ++c) {
            directions[n * 4 + c] = directional ? g_Lights.posDir[n][c] : 0.0f;
            posRange[n * 4 + c] = directional ? 0.0f : (c < 3 ? g_Lights.posDir[n][c] : g_Lights.range[n]);
            colours[n * 4 + c] = (c < 3 ? g_Lights.colour[n][c] : 1.0f) * g_Lights.enabledValue[n];
        }
    }
    Shader_SetUniformFArray(shader->m_uniformLightsDirection, 32, directions);
    Shader_SetUniformFArray(shader->m_uniformLightsColour, 32, colours);
    Shader_SetUniformFArray(shader->m_uniformLightsPosRange, 32, posRange);
    Shader_SetUniformI(shader->m_uniformLightingEnabled, 1, g_Lights.lightingSwitch ? 1 : 0, 0, 0, 0);
}

CShader* Shader_Current() { return s_currentShader; }
CShader* Shader_Pending() { return s_pendingShader; }
bool Shader_ChangePending() { return s_shaderChange; }

// Index of the uniform-table entry at the name's GL location (so "a" and "a[0]" match).
int32_t Shader_GetUniform(CShader* shader, const char* name)
{
    if (!shader || !ShadersSupported() || !name) return -1;
    GLProgram* program = ShaderManager_GetProgram(shader->m_programIndex);
    if (!program || !program->m_uniforms) return -1;
    const GLint location = glGetUniformLocation(static_cast<GLuint>(program->m_program), name);
    if (location < 0) return -1;
    for (int32_t i = 0; i < program->m_uniformCount; ++i)
        if (program->m_uniforms[i].location == location) return i;
    return -1;
}

int32_t Shader_GetSamplerIndex(CShader* shader, const char* name)
{
    if (!shader || !ShadersSupported() || !name) return -1;
    GLProgram* program = ShaderManager_GetProgram(shader->m_programIndex);
    if (!program || !program->m_samplers) return -1;
    for (int32_t i = 0; i < program->m_samplerCount; ++i)
        if (std::strcmp(program->m_samplers[i].name, name) == 0) return program->m_samplers[i].stage;
    return -1;
}

bool Shader_SetUniformI(int32_t handle, int32_t count, double a, double b, double c, double d)
{
    ProgramUniform* e = CurrentUniform(handle);
    if (!e) return false;
    const int32_t k = count < e->rowWidth ? count : e->rowWidth;
    const double in[4] = {a, b, c, d};
    int32_t element[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < k && i < 4; ++i) element[i] = static_cast<int32_t>(std::trunc(in[i]));
    if (k >= 1 && k <= 4) ShaderManager_SetUniformI(e->location, k, 1, element);
    return true;
}

bool Shader_SetUniformF(int32_t handle, int32_t count, double a, double b, double c, double d)
{
    ProgramUniform* e = CurrentUniform(handle);
    if (!e) return false;
    const int32_t k = count < e->rowWidth ? count : e->rowWidth;
    const double in[4] = {a, b, c, d};
    float element[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < k && i < 4; ++i) element[i] = static_cast<float>(in[i]);
    if (k >= 1 && k <= 4) ShaderManager_SetUniformF(e->location, k, 1, element);
    return true;
}

bool Shader_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values)
{
    ProgramUniform* e = CurrentUniform(handle);
    if (!e) return false;
    if (e->rows < 2) {
        if (e->rowWidth > 0) ShaderManager_SetUniformI(e->location, e->rowWidth, count / e->rowWidth, values);
        return true;
    }
    if (e->elementSize == 0) return true;
    const int32_t m = count / e->elementSize;
    if (m == 0) return true;
    const int32_t n = m * e->elementSize;
    float* floats = static_cast<float*>(MEM_ALLOC(sizeof(float) * static_cast<size_t>(n)));
    for (int32_t i = 0; i < n; ++i) floats[i] = static_cast<float>(values[i]);
    ShaderManager_SetUniformMatrix(e->location, e->rows, m, floats);
    MEM_FREE(floats);
    return true;
}

bool Shader_SetUniformFArray(int32_t handle, int32_t count, const float* values)
{
    ProgramUniform* e = CurrentUniform(handle);
    if (!e) return false;
    if (e->rows >= 2) {
        const int32_t m = e->elementSize ? count / e->elementSize : 0;
        if (m > 0) ShaderManager_SetUniformMatrix(e->location, e->rows, m, values);
        return true;
    }
    const int32_t capacity = e->rowWidth * e->rows * e->arraySize;
    if (count == capacity) {
        ShaderManager_SetUniformF(e->location, e->rowWidth, count / e->rowWidth, values);
    } else if (count > capacity) {
        ReportFatalError("shader_set_uniform_f_array: Array too large for shader");
    } else if (count > 0) {
        const int32_t elements = (count + e->rowWidth - 1) / e->rowWidth;
        const size_t n = static_cast<size_t>(elements) * static_cast<size_t>(e->rowWidth);
        float* padded = static_cast<float*>(MEM_ALLOC_CLEAR(sizeof(float) * n));
        std::memcpy(padded, values, sizeof(float) * static_cast<size_t>(count));
        ShaderManager_SetUniformF(e->location, e->rowWidth, elements, padded);
        MEM_FREE(padded);
    }
    return true;
}

bool Shader_SetUniformMatrix(int32_t handle, int32_t count, const float* values)
{
    ProgramUniform* e = CurrentUniform(handle);
    if (!e || e->rowWidth != 4) return false;
    ShaderManager_SetUniformMatrix(e->location, 4, count, values);
    return true;
}
