// The GPU render state block: requested and applied render and sampler states, dirty masks and the state stack.
#ifndef RUNNER_GRAPHICS_API_RENDERSTATE_H
#define RUNNER_GRAPHICS_API_RENDERSTATE_H

#include <cstdint>

class IBuffer;

// Render state numbers (slot 0 belongs to no state).
enum RenderStateId : int32_t {
    RS_ZTestEnable = 1,
    RS_Unused2 = 2,
    RS_Unused3 = 3,
    RS_ZWriteEnable = 4,
    RS_AlphaTestEnable = 5,
    RS_SrcBlend = 6,
    RS_DestBlend = 7,
    RS_CullMode = 8,
    RS_ZFunc = 9,
    RS_AlphaRef = 10,
    RS_AlphaFunc = 11,
    RS_AlphaBlendEnable = 12,
    RS_FogEnable = 13,
    RS_Unused14 = 14,
    RS_FogColour = 15,
    RS_Unused16 = 16,
    RS_FogStart = 17,
    RS_FogEnd = 18,
    RS_Unused19 = 19,
    RS_Unused20 = 20,
    RS_Lighting = 21,
    RS_Unused22 = 22,
    RS_Unused23 = 23,
    RS_ColourWriteEnable = 24,
    RS_StencilEnable = 25,
    RS_StencilFail = 26,
    RS_StencilZFail = 27,
    RS_StencilPass = 28,
    RS_StencilFunc = 29,
    RS_StencilRef = 30,
    RS_StencilMask = 31,
    RS_StencilWriteMask = 32,
    RS_SeparateAlphaBlendEnable = 33,
    RS_SrcBlendAlpha = 34,
    RS_DestBlendAlpha = 35,
};
constexpr int32_t kRenderStateCount = 36;

// Sampler state numbers, per texture stage.
enum SamplerStateId : int32_t {
    SS_MagFilter = 0,
    SS_MinFilter = 1,
    SS_AddressU = 2,
    SS_AddressV = 3,
    SS_MipFilter = 4,
    SS_MinMip = 5,
    SS_MaxMip = 6,
    SS_MipBias = 7,
    SS_MaxAniso = 8,
    SS_MipEnable = 9,
};
constexpr int32_t kSamplerStateCount = 10;
constexpr int32_t kTextureStageCount = 8;
constexpr int32_t kSamplerSlotCount = kSamplerStateCount * kTextureStageCount;
constexpr int32_t kRenderStateStackDepth = 32;

// Blend factor values and blend modes.
enum BlendFactor : int32_t {
    BF_Zero = 1,
    BF_One = 2,
    BF_SrcColour = 3,
    BF_InvSrcColour = 4,
    BF_SrcAlpha = 5,
    BF_InvSrcAlpha = 6,
    BF_DestAlpha = 7,
    BF_InvDestAlpha = 8,
    BF_DestColour = 9,
    BF_InvDestColour = 10,
    BF_SrcAlphaSat = 11,
};
enum BlendMode : int32_t { BM_Normal = 0, BM_Add = 1, BM_Max = 2, BM_Subtract = 3 };

// The one GPU state block; the field order is that of its saved form.
struct RenderStateBlock {
    uint64_t renderDirty;
    uint64_t samplerDirty[2];
    int32_t appliedRender[kRenderStateCount];
    int32_t appliedSampler[kSamplerSlotCount];
    int32_t requestedRender[kRenderStateCount];
    int32_t requestedSampler[kSamplerSlotCount];
    uint64_t anyDirty;
    int32_t stack[kRenderStateStackDepth][kRenderStateCount + kSamplerSlotCount];
    int32_t stackDepth;
};
extern RenderStateBlock g_RenderState;
// Shortcut flags: what SetTextureInterpolation and SetTextureRepeat were last given, per stage.
extern uint8_t g_TextureInterpolation[kTextureStageCount];
extern uint8_t g_TextureRepeat[kTextureStageCount];

// True while any render or sampler state waits for the next flush (one comparison).
inline bool RenderState_AnyDirty() { return g_RenderState.anyDirty != 0; }

void RenderState_Init();
void RenderState_Set(int32_t id, int32_t value);
void RenderState_SetSampler(int32_t stage, int32_t state, int32_t value);
int32_t RenderState_Get(int32_t id);
int32_t RenderState_GetSampler(int32_t stage, int32_t state);
int32_t RenderState_GetAppliedSampler(int32_t stage, int32_t state);
void RenderState_Push();
void RenderState_Pop();
void RenderState_Flush();
void RenderState_ForceAll();
int32_t RenderState_WriteToBuffer(IBuffer* buffer);
void SetBlendFactors(int32_t src, int32_t dest);
void SetBlendMode(int32_t mode);
void SetTextureInterpolation(bool on);
bool GetTextureInterpolation();
void SetTextureRepeat(bool on);
void RestoreDeviceRenderState();
// The display-change path: device reset, a full clear, every state sent again.
bool ResetGraphicsDevice();

// Float states hold the bit pattern of a 32-bit float.
int32_t FloatStateBits(float value);
float FloatStateValue(int32_t bits);

#endif
