// The GPU render state block: requests are recorded and marked dirty; the flush sends them to GL.
#include "Files/Graphics_API/RenderState.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsDeviceM.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Run_Header.h"
#include "Platform/Console.h"

#include <cstring>

RenderStateBlock g_RenderState;
uint8_t g_TextureInterpolation[kTextureStageCount];
uint8_t g_TextureRepeat[kTextureStageCount];

namespace {

const int32_t kRenderDefaults[kRenderStateCount] = {
    0,          // 0: no state
    0, 3, 2, 1, 0, BF_SrcAlpha, BF_InvSrcAlpha, 0, 4, 0,  // 1..10
    5, 1, 0, 0, 0, 0, 0, 0x3F800000, 0, 0,                 // 11..20 (17 fog start 0.0, 18 fog end 1.0)
    0, 0, 3, 15, 0, 1, 1, 1, 8, 0,                         // 21..30
    -1, -1, 0, BF_SrcAlpha, BF_InvSrcAlpha,                // 31..35
};
// magfilter, minfilter, addressu, addressv, mipfilter, minmip 0.0, maxmip 16.0, bias 0.0, maxaniso, mipenable
const int32_t kSamplerDefaults[kSamplerStateCount] = {1, 1, 1, 1, 1, 0, 0x41800000, 0, 16, 2};

void RecomputeAnyDirty()
{
    RenderStateBlock& b = g_RenderState;
    b.anyDirty = b.renderDirty | ((b.samplerDirty[0] | b.samplerDirty[1]) ? 1u : 0u);
}

// Records a requested render value, its dirty bit from the comparison with the applied value.
void MarkRender(int32_t id, int32_t value)
{
    RenderStateBlock& b = g_RenderState;
    if (value == b.requestedRender[id]) return;
    const uint64_t bit = uint64_t {1} << id;
    if (value == b.appliedRender[id]) b.renderDirty &= ~bit;
    else b.renderDirty |= bit;
    b.requestedRender[id] = value;
    RecomputeAnyDirty();
}

void MarkSampler(int32_t k, int32_t value)
{
    RenderStateBlock& b = g_RenderState;
    if (value == b.requestedSampler[k]) return;
    const uint64_t bit = uint64_t {1} << (k & 63);
    uint64_t& word = b.samplerDirty[k >> 6];
    if (value == b.appliedSampler[k]) word &= ~bit;
    else word |= bit;
    b.requestedSampler[k] = value;
    RecomputeAnyDirty();
}

struct StaticInit {
    StaticInit() { RenderState_Init(); }
} s_staticInit;

} // namespace

int32_t FloatStateBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FloatStateValue(int32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Defaults into the applied and requested values, everything dirty; the stack is left alone.
void RenderState_Init()
{
    RenderStateBlock& b = g_RenderState;
    for (int i = 0; i < kTextureStageCount; ++i) {
        g_TextureInterpolation[i] = 1;
        g_TextureRepeat[i] = 0;
    }
    b.renderDirty = ~uint64_t {0};
    b.samplerDirty[0] = b.samplerDirty[1] = ~uint64_t {0};
    for (int i = 0; i < kRenderStateCount; ++i) b.appliedRender[i] = kRenderDefaults[i];
    for (int k = 0; k < kSamplerSlotCount; ++k) b.appliedSampler[k] = kSamplerDefaults[k % kSamplerStateCount];
    std::memcpy(b.requestedRender, b.appliedRender, sizeof b.requestedRender);
    std::memcpy(b.requestedSampler, b.appliedSampler, sizeof b.requestedSampler);
    b.anyDirty = ~uint64_t {0};
}

void RenderState_Set(int32_t id, int32_t value)
{
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kRenderStateCount)) return;
    MarkRender(id, value);
}

void RenderState_SetSampler(int32_t stage, int32_t state, int32_t value)
{
    if (static_cast<uint32_t>(stage) >= kTextureStageCount || static_cast<uint32_t>(state) >= kSamplerStateCount) return;
    MarkSampler(stage * kSamplerStateCount + state, value);
}

int32_t RenderState_Get(int32_t id)
{
    if (static_cast<uint32_t>(id) >= static_cast<uint32_t>(kRenderStateCount)) return 0;
    return g_RenderState.requestedRender[id];
}

int32_t RenderState_GetSampler(int32_t stage, int32_t state)
{
    if (static_cast<uint32_t>(stage) >= kTextureStageCount || static_cast<uint32_t>(state) >= kSamplerStateCount) return 0;
    return g_RenderState.requestedSampler[stage * kSamplerStateCount + state];
}

int32_t RenderState_GetAppliedSampler(int32_t stage, int32_t state)
{
    if (static_cast<uint32_t>(stage) >= kTextureStageCount || static_cast<uint32_t>(state) >= kSamplerStateCount) return 0;
    return g_RenderState.appliedSampler[stage * kSamplerStateCount + state];
}

void RenderState_Push()
{
    RenderStateBlock& b = g_RenderState;
    if (b.stackDepth >= kRenderStateStackDepth) {
        g_ProcessConsole.Output("GPU state stack has run out of space\n");
        return;
    }
    int32_t* entry = b.stack[b.stackDepth];
    std::memcpy(entry, b.requestedRender, sizeof b.requestedRender);
    std::memcpy(entry + kRenderStateCount, b.requestedSampler, sizeof b.requestedSampler);
    ++b.stackDepth;
}

// Requests the values of the entry below the top; an empty stack requests entry 0 again.
void RenderState_Pop()
{
    RenderStateBlock& b = g_RenderState;
    if (b.stackDepth <= 0) {
        g_ProcessConsole.Output("Attempting to drop below bottom of GPU state stack\n");
        b.stackDepth = 0;
    } else {
        --b.stackDepth;
    }
    const int32_t* entry = b.stack[b.stackDepth];
    for (int32_t id = 0; id < kRenderStateCount; ++id) MarkRender(id, entry[id]);
    for (int32_t k = 0; k < kSamplerSlotCount; ++k) MarkSampler(k, entry[kRenderStateCount + k]);
}

// Sends each dirty state to GL in increasing order, then nothing is pending.
void RenderState_Flush()
{
    RenderStateBlock& b = g_RenderState;
    if (b.renderDirty) {
        for (int32_t id = 0; id < kRenderStateCount; ++id) {
            if (!(b.renderDirty & (uint64_t {1} << id))) continue;
            ApplyRenderState(id, b.requestedRender[id]);
            b.appliedRender[id] = b.requestedRender[id];
        }
        b.renderDirty = 0;
    }
    if (b.samplerDirty[0] | b.samplerDirty[1]) {
        for (int32_t k = 0; k < kSamplerSlotCount; ++k) {
            if (!(b.samplerDirty[k >> 6] & (uint64_t {1} << (k & 63)))) continue;
            ApplySamplerState(k / kSamplerStateCount, k % kSamplerStateCount, b.requestedSampler[k]);
            b.appliedSampler[k] = b.requestedSampler[k];
        }
        b.samplerDirty[0] = b.samplerDirty[1] = 0;
    }
    b.anyDirty = 0;
}

void RenderState_ForceAll()
{
    RenderStateBlock& b = g_RenderState;
    b.renderDirty = ~uint64_t {0};
    b.samplerDirty[0] = b.samplerDirty[1] = ~uint64_t {0};
    b.anyDirty = ~uint64_t {0};
    RenderState_Flush();
}

int32_t RenderState_WriteToBuffer(IBuffer* buffer)
{
    if (buffer) buffer->WriteRaw(&g_RenderState.requestedRender[1], 4, kRenderStateCount - 1);
    return kRenderStateCount - 1;
}

void SetBlendFactors(int32_t src, int32_t dest)
{
    RenderState_Set(RS_SrcBlend, src);
    RenderState_Set(RS_DestBlend, dest);
    RenderState_Set(RS_SrcBlendAlpha, src);
    RenderState_Set(RS_DestBlendAlpha, dest);
}

void SetBlendMode(int32_t mode)
{
    switch (mode) {
    case BM_Add: SetBlendFactors(BF_SrcAlpha, BF_One); break;
    case BM_Max: SetBlendFactors(BF_SrcAlpha, BF_InvSrcColour); break;
    case BM_Subtract: SetBlendFactors(BF_Zero, BF_InvSrcColour); break;
    default: SetBlendFactors(BF_SrcAlpha, BF_InvSrcAlpha); break;
    }
}

void SetTextureInterpolation(bool on)
{
    for (int32_t stage = 0; stage < kTextureStageCount; ++stage) g_TextureInterpolation[stage] = on ? 1 : 0;
    for (int32_t stage = 0; stage < kTextureStageCount; ++stage) {
        RenderState_SetSampler(stage, SS_MagFilter, on ? 1 : 0);
        RenderState_SetSampler(stage, SS_MinFilter, on ? 1 : 0);
    }
}

bool GetTextureInterpolation() { return g_TextureInterpolation[0] != 0; }

void SetTextureRepeat(bool on)
{
    for (int32_t stage = 0; stage < kTextureStageCount; ++stage) g_TextureRepeat[stage] = on ? 1 : 0;
    for (int32_t stage = 0; stage < kTextureStageCount; ++stage) {
        RenderState_SetSampler(stage, SS_AddressU, on ? 0 : 1);
        RenderState_SetSampler(stage, SS_AddressV, on ? 0 : 1);
    }
}

// After the device was created or reset: blending on, depth test and fog off, the white
// texture on stage 0, the interpolation option, then every state sent again.
void RestoreDeviceRenderState()
{
    if (!g_GLDeviceInitialised) return;
    g_BaseTextureStage = 0;
    RenderState_Set(RS_AlphaBlendEnable, 1);
    RenderState_Set(RS_ZTestEnable, 0);
    RenderState_Set(RS_FogEnable, 0);
    SetTexture(0, nullptr);
    SetTextureInterpolation(g_DeviceInterpolateTexels);
    FlushBatch();
    SetTextureRepeat(g_TextureRepeat[0] != 0);
    RenderState_ForceAll();
}

// After a display change: surfaces go, the device applies its pending size, everything is
// cleared and every state is sent again.
bool ResetGraphicsDevice()
{
    Surface_FreeAll();
    RenderTarget_Reset();
    if (!GLResetDevice()) return false;
    ClearBuffers(0, 0, 7, 1.0f);
    if (LayerSystemOn)
        RenderState_ForceAll();
    else
        RestoreDeviceRenderState();
    return true;
}
