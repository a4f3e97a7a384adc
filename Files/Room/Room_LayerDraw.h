// Layer drawing: every layer of the current room with its depth, shader and begin and end
// scripts, and each element kind drawn in room coordinates under the caller's view.
#ifndef RUNNER_ROOM_ROOM_LAYERDRAW_H
#define RUNNER_ROOM_ROOM_LAYERDRAW_H

#include "Files/Code/RValue.h"

#include <cstdint>

class CBackground;
class CInstance;
class CLayer;
class GLTexture;
class CLayerElement;
struct IntRect;

// The depth layer_force_draw_depth imposes on every layer (clamped to -16000..16000 by the setter).
struct ForcedDrawDepthState {
    bool forced = false;
    float depth = 0;
};
extern ForcedDrawDepthState ForcedDrawDepth;

// The instance whose draw event is running (null outside one).
extern CInstance* DrawingInstance;

// Instance flag of an instance made by a sequence's instance track: the track draws it.
constexpr uint32_t INSTANCE_FLAG_SEQUENCE_TRACK = 0x10000;

// What layer drawing asks of subsystems that plug in later; null entries skip that drawing.
struct LayerDrawHooks {
    // shader_set with a shader index / shader_reset.
    void (*shaderSet)(int32_t shader);
    void (*shaderReset)();
    void (*drawParticleSystem)(int32_t system);
    void (*drawSequence)(const IntRect* cull, CLayer* layer, CLayerElement* element);
};
extern LayerDrawHooks g_LayerDrawHooks;

// Whether the rectangle x..x+w by y..y+h (either way round) meets the cull rectangle, edges inclusive.
bool MeetsCull(const IntRect& cull, float x, float y, float w, float h);
// Draws the current room's visible layers, deepest first; nothing without a room.
void DrawLayers(const IntRect& cull);
// Runs a layer's begin or end script under the event context (layer id, type, subtype).
void RunLayerScript(int32_t layerId, const RValue* script, int32_t type, int32_t subtype);
// Sets the draw depth a layer's contents take: the forced depth, else the layer's.
void SetLayerDrawDepth(const CLayer* layer);
// Selects the layer's shader; answers whether one was selected (to be reset afterwards).
bool SelectLayerShader(const CLayer* layer);
void ResetLayerShader();

void DrawBackgroundElement(const IntRect& cull, CLayer* layer, CLayerElement* element);
void DrawInstanceElement(CLayerElement* element);
void DrawLegacyTilesElement(const IntRect& cull, CLayer* layer, CLayerElement* element);
void DrawTileElement(const IntRect& cull, CLayer* layer, CLayerElement* element);
// One instance as a draw pass draws it: its draw event, else its sprite.
void DrawInstanceDefault(CInstance* instance);

// A tileset's texture with its tile grid in texture units: the first tile's top-left corner
// (the border), one tile's size, the step from one tile column or row to the next, the ratio
// of the stored image to the untrimmed one, and whether tiles may go straight into the batch.
struct TilesetTexture {
    GLTexture* texture = nullptr;
    float uBorder = 0, vBorder = 0;
    float uTile = 0, vTile = 0;
    float uStep = 0, vStep = 0;
    float xRatio = 1, yRatio = 1;
    bool fastPath = false;
};
// False when the tileset has no usable texture (no slot or page texture, or an image of no size).
bool GetTilesetTexture(const CBackground* tileset, TilesetTexture* out);
// Draws a tilemap element: with a layer at layer offset + element position and the current
// draw depth, without one at (x, y) with the given depth. Untrimmed tilesets write only the
// visible cells into the batch; trimmed ones draw every cell through the background.
void DrawTilemap(const IntRect& cull, CLayer* layer, CLayerElement* element, float x, float y, float depth);

#endif
