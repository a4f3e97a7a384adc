// GL programs of the renderer: compile and link, attribute and uniform tables, program switching and uniform writes.
#ifndef RUNNER_GRAPHICS_API_COMMONOPENGL_SHADERMANAGERM_H
#define RUNNER_GRAPHICS_API_COMMONOPENGL_SHADERMANAGERM_H

#include <cstdint>

// A sampler of a program and the texture stage it is tied to.
struct ProgramSampler {
    char* name = nullptr;
    int32_t location = -1;
    int32_t stage = 0;
};

// A user uniform of a program as GL reports it.
struct ProgramUniform {
    char* name = nullptr;
    int32_t location = -1;
    int32_t glType = 0x8B52; // GL_FLOAT_VEC4
    int32_t rowWidth = 4;
    int32_t rows = 1;
    int32_t elementSize = 4;
    int32_t arraySize = 1;
};

// Indices of the uniforms the renderer writes itself.
enum ProgramUniformSlot {
    PU_Matrices,
    PU_BaseTexture,
    PU_LightingEnabled,
    PU_VS_FogEnabled,
    PU_FogStart,
    PU_RcpFogRange,
    PU_PS_FogEnabled,
    PU_FogColour,
    PU_AlphaTestEnabled,
    PU_AlphaRefValue,
    PU_LightAmbient,
    PU_DirLightsDir,
    PU_DirLightsColour,
    PU_PointLightsPosRange,
    PU_PointLightsColour,
    PU_Count
};

// One compiled program of the shader manager.
class GLProgram {
public:
    GLProgram(const char* vertexSource, const char* fragmentSource);
    ~GLProgram();
    GLProgram(const GLProgram&) = delete;
    GLProgram& operator=(const GLProgram&) = delete;

    // Compiles both stages, links, looks up attributes and uniforms; false on any failure.
    bool Link(char** errorOut, int32_t attributeCount, const char* const* names);
    void BuildUniformTables();
    void SetAttributeNames(int32_t count, const char* const* names);
    // Built-in uniform uploads of the built-in programs.
    void SetFogUniforms();
    void SetLightUniforms(int32_t lightCount);

    int32_t m_vertexShader = 0;
    int32_t m_fragmentShader = 0;
    int32_t m_program = 0;
    char* m_vertexSource = nullptr;
    char* m_fragmentSource = nullptr;

    ProgramSampler* m_samplers = nullptr;
    int32_t m_samplerCount = 0;

    int32_t m_attrPosition = -1;
    int32_t m_attrNormal = -1;
    int32_t m_attrTextureCoord = -1;
    int32_t m_attrColour = -1;

    // Declared attribute list: GL location, usage kind and usage index per name.
    int32_t m_declaredCount = 0;
    int32_t* m_declaredLocation = nullptr;
    int32_t* m_declaredUsage = nullptr;
    int32_t* m_declaredUsageIndex = nullptr;

    int32_t m_uniformLocation[PU_Count];

    ProgramUniform* m_uniforms = nullptr;
    int32_t m_uniformCount = 0;

    int32_t m_matrixCounter = -1;

private:
    void FreeDeclared();
    void FreeTables();
};

// The shader resource record of the game's shaders (the table and the chunk reader belong to
// the shader resources); the fields the program switch and the uniform writers use.
class CShader {
public:
    int32_t m_index = -1;
    const char* m_name = nullptr;
    int32_t m_type = 0;
    // First pair, GLSL pair, third pair, fourth pair; vertex before fragment.
    const char* m_sources[8] = {};
    const void* m_blocks[6] = {};
    int32_t m_blockValues[4] = {};
    char* m_errorText = nullptr;
    int32_t m_attributeCount = 0;
    const char** m_attributeNames = nullptr;
    int32_t m_programIndex = -1;
    int32_t m_baseTextureStage = -1;
    int32_t m_uniformMatrices = -1;
    int32_t m_uniformLightsDirection = -1;
    int32_t m_uniformLightsPosRange = -1;
    int32_t m_uniformLightsColour = -1;
    int32_t m_uniformAmbientColour = -1;
    int32_t m_uniformLightingEnabled = -1;
};

// Shader manager: the program table.
int32_t ShaderManager_CreateProgram(const char* vertexSource, const char* fragmentSource, char** errorOut,
                                    int32_t attributeCount, const char* const* attributeNames);
GLProgram* ShaderManager_GetProgram(int32_t index);
int32_t ShaderManager_ProgramCount();
// glUseProgram unless the id is already bound.
void ShaderManager_UseProgram(int32_t programId);
int32_t ShaderManager_BoundProgram();
// Deferred program switch, applied by the flush after the batch is drawn.
void ShaderManager_RequestProgram(int32_t index);
void ShaderManager_ApplyPendingProgram();
bool ShaderManager_SwitchPending();
int32_t ShaderManager_AppliedProgram();
void ShaderManager_RestoreAll();
void ShaderManager_ReleaseAll();
void ShaderManager_FreeAll();
// Uniform writers: nothing for location -1 or no data, otherwise a batch flush first.
void ShaderManager_SetUniformF(int32_t location, int32_t rowWidth, int32_t count, const float* values);
void ShaderManager_SetUniformI(int32_t location, int32_t rowWidth, int32_t count, const int32_t* values);
void ShaderManager_SetUniformMatrix(int32_t location, int32_t rows, int32_t count, const float* values);
// One stage; answers the GL shader id or 0.
int32_t CompileShaderStage(uint32_t type, const char* source, char** errorOut);

// Shader level: the current game shader.
bool Shader_Load(CShader* shader);
void Shader_SelectProgram(CShader* shader);
void Shader_SetPending(CShader* shader);
void Shader_Apply();
CShader* Shader_Current();
CShader* Shader_Pending();
bool Shader_ChangePending();
int32_t Shader_GetUniform(CShader* shader, const char* name);
int32_t Shader_GetSamplerIndex(CShader* shader, const char* name);
bool Shader_SetUniformI(int32_t handle, int32_t count, double a, double b, double c, double d);
bool Shader_SetUniformF(int32_t handle, int32_t count, double a, double b, double c, double d);
bool Shader_SetUniformIArray(int32_t handle, int32_t count, const int32_t* values);
bool Shader_SetUniformFArray(int32_t handle, int32_t count, const float* values);
bool Shader_SetUniformMatrix(int32_t handle, int32_t count, const float* values);

// The device answers shaders as supported (an OpenGL 2 context).
inline bool ShadersSupported() { return true; }

#endif
