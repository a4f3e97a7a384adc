// The 28 built-in GLSL 1.20 programs and the choice of program for each draw.
#ifndef RUNNER_GRAPHICS_API_COMMONOPENGL_BUILTINSHADERS_H
#define RUNNER_GRAPHICS_API_COMMONOPENGL_BUILTINSHADERS_H

#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"

#include <cstdint>

class GLProgram;

// Built-in program sets by vertex layout.
enum BuiltinProgramSetId { BPS_Textured, BPS_TexturedNormals, BPS_Lit, BPS_Untextured, BPS_Count };
// Variant bits.
constexpr int32_t kVariantFog = 1;
constexpr int32_t kVariantAlphaTest = 2;

struct BuiltinProgramSet {
    int32_t* ids;
    int32_t count;
};
// Program indices of a set (-1 = not compiled).
BuiltinProgramSet GetBuiltinProgramSet(int32_t set);

// Light count table, indexed by the larger of the enabled directional and point counts.
extern const int32_t kLightsUploaded[9];
extern const int32_t kLightClass[9];

// Attribute usage bits of a layout.
constexpr int32_t kMaskPosition = 1, kMaskColour = 2, kMaskTexCoord = 4, kMaskNormal = 8;

// The lights the built-in programs upload (ambient colour and eight lights, each directional or point).
struct LightEnvironment {
    float ambient[4] = {0, 0, 0, 1};
    float colour[8][4] = {};
    float posDir[8][4] = {};
    float range[8] = {};
    int32_t kind[8] = {};
    uint32_t enabledMask = 0;
    int32_t dirCount = 0;
    int32_t pointCount = 0;
    int32_t maxCount = 0;
    // As the lighting built-ins were given them: the ambient word, per-light enable values and
    // the lighting switch.
    uint32_t ambientWord = 0xFFFFFFFFu;
    float enabledValue[8] = {};
    bool lightingSwitch = false;
};
extern LightEnvironment g_Lights;
void SetAmbientLight(uint32_t colour);
void DefineDirectionalLight(int32_t index, uint32_t colour, float dx, float dy, float dz);
void DefinePointLight(int32_t index, uint32_t colour, float x, float y, float z, float range);
void EnableLight(int32_t index, bool on);

// Source of one built-in stage: header, the variant's defines, common part, main part.
char* BuildShaderSource(int32_t variant, const char* header, const char* common, const char* main, bool lit);
// Text parts of the built-in sources.
extern const char* const kVertexHeader;
extern const char* const kPixelHeader;
extern const char* const kVertexCommon;
extern const char* const kPixelCommon;
extern const char* const kVertexMainTextured;
extern const char* const kVertexMainLit;
extern const char* const kVertexMainUntextured;
extern const char* const kPixelMainTextured;
extern const char* const kPixelMainUntextured;

void CompileBuiltinShaders();
void InvalidateBuiltinShaders();

// Picks, activates and brings up to date the program of a draw and enables the attribute arrays
// it needs; null when nothing can draw this layout.
GLProgram* SelectProgramForFormat(int32_t formatCode);
class CVertexFormat;
// Attribute mask of a vertex format's usages.
int32_t MaskFromUsages(const CVertexFormat* format);
// Attribute mask of a format code (16, 24, 36 or a vertex format id).
int32_t AttributeMaskForFormat(int32_t formatCode);
// Locations enabled by the last selection; the draw disables them afterwards.
int32_t EnabledAttributeCount();
const int32_t* EnabledAttributes();
void DisableEnabledAttributes();

#endif
