// The layer manager: layers and layer elements, their pools, the room's id maps over them,
// layers read from room data and copied between rooms, and instances on layers.
#ifndef RUNNER_ROOM_ROOM_LAYERS_H
#define RUNNER_ROOM_ROOM_LAYERS_H

#include "Files/Code/Code_Object.h"
#include "Files/Code/RValue.h"
#include "Files/Room/Room_LayerList.h"

#include <cstdint>

class CRoom;
class CInstance;
class CLayer;
class IBuffer;
class QPObjectBase;

// LayerElementKind
constexpr int32_t LAYER_ELEMENT_BACKGROUND = 1;
constexpr int32_t LAYER_ELEMENT_INSTANCE = 2;
constexpr int32_t LAYER_ELEMENT_LEGACY_TILES = 3;
constexpr int32_t LAYER_ELEMENT_SPRITE = 4;
constexpr int32_t LAYER_ELEMENT_TILEMAP = 5;
constexpr int32_t LAYER_ELEMENT_PARTICLES = 6;
constexpr int32_t LAYER_ELEMENT_TILE = 7;
constexpr int32_t LAYER_ELEMENT_SEQUENCE = 8;

// Layer types of the room data's layer records.
constexpr int32_t LAYER_TYPE_BACKGROUND = 1;
constexpr int32_t LAYER_TYPE_INSTANCES = 2;
constexpr int32_t LAYER_TYPE_ASSETS = 3;
constexpr int32_t LAYER_TYPE_TILES = 4;

// An instance id that RemoveLayerElement never destroys.
constexpr int32_t LAYER_INSTANCE_ID_KEEP = -14;
// Sequence parameters that the layer_sequence built-ins have overridden.
constexpr uint32_t SEQUENCE_OVERRIDE_POSITION = 0x4000;
constexpr uint32_t SEQUENCE_OVERRIDE_SCALE = 0x8000;
constexpr uint32_t SEQUENCE_OVERRIDE_ANGLE = 0x80000;

// The part common to every element kind.
class CLayerElement {
public:
    explicit CLayerElement(int32_t kind) : m_kind(kind) {}
    int32_t m_kind;
    int32_t m_id = -1;
    bool m_initialised = false;
    const char* m_name = nullptr;
    bool m_ownsName = false;   // names read from saved games are the element's own copies
    CLayer* m_layer = nullptr;
    CLayerElement* m_next = nullptr;
    CLayerElement* m_previous = nullptr;
};

// The record a background element owns.
struct CLayerBackgroundData {
    bool visible = false;
    bool foreground = false;
    int32_t spriteIndex = 0;
    bool htiled = false;
    bool vtiled = false;
    float xscale = 0;
    float yscale = 0;
    bool stretch = false;
    uint32_t blend = 0;
    float alpha = 0;
    float imageIndex = 0;
    float imageSpeed = 0;
    int32_t speedType = 0;
};

class CLayerBackgroundElement : public CLayerElement {
public:
    CLayerBackgroundElement() : CLayerElement(LAYER_ELEMENT_BACKGROUND) {}
    CLayerBackgroundData* m_background = nullptr;   // owned
};

class CLayerInstanceElement : public CLayerElement {
public:
    CLayerInstanceElement() : CLayerElement(LAYER_ELEMENT_INSTANCE) {}
    int32_t m_instanceId = -1;
    CInstance* m_instance = nullptr;   // null while unbound
};

// A drawable legacy tile inside a tile block.
struct LayerDrawTile {
    float x = 0;
    float y = 0;
    int32_t background = 0;
    int32_t left = 0, top = 0, width = 0, height = 0;
    float depth = 0;
    int32_t id = 0;
    float xscale = 0;
    float yscale = 0;
    int32_t blend = 0;
    float alpha = 0;
    bool inUse = false;
};

constexpr int32_t LAYER_TILE_BLOCK_SIZE = 32;
// Bytes of one legacy tile record in a legacy-tiles element's tile array.
constexpr int32_t LAYER_LEGACY_TILE_RECORD_SIZE = 48;

class CLayerTileBlock {
public:
    LayerDrawTile tiles[LAYER_TILE_BLOCK_SIZE];
    int32_t used = 0;
    CLayerTileBlock* m_next = nullptr;
    CLayerTileBlock* m_previous = nullptr;
};

class CLayerLegacyTilesElement : public CLayerElement {
public:
    CLayerLegacyTilesElement() : CLayerElement(LAYER_ELEMENT_LEGACY_TILES) {}
    // One owned block: int32 count, count pointers to 48-byte tile records, the records.
    uint8_t* m_tileArray = nullptr;
    int32_t m_tileCount = 0;
    LinkedList<CLayerTileBlock> m_blocks;   // delete mode 0
};

class CLayerSpriteElement : public CLayerElement {
public:
    CLayerSpriteElement() : CLayerElement(LAYER_ELEMENT_SPRITE) {}
    int32_t m_spriteIndex = -1;
    float m_sequenceHead = 0;
    float m_sequenceDirection = 1;
    float m_imageIndex = 0;
    float m_imageSpeed = 1;
    int32_t m_speedType = 0;
    float m_xscale = 1;
    float m_yscale = 1;
    float m_angle = 0;
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1;
    float m_x = 0;
    float m_y = 0;
};

class CLayerTilemapElement : public CLayerElement {
public:
    CLayerTilemapElement() : CLayerElement(LAYER_ELEMENT_TILEMAP) {}
    int32_t m_tileset = -1;
    float m_x = 0;
    float m_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    float m_frame = 0;
    uint32_t* m_cells = nullptr;
    uint32_t m_mask = 0x7FFFFFFF;
    // The cells are this element's own block (else they lie in the game data image).
    bool m_ownsCells = false;
};

class CLayerParticleElement : public CLayerElement {
public:
    CLayerParticleElement() : CLayerElement(LAYER_ELEMENT_PARTICLES) {}
    int32_t m_systemIndex = -1;
};

class CLayerTileElement : public CLayerElement {
public:
    CLayerTileElement() : CLayerElement(LAYER_ELEMENT_TILE) {}
    bool m_visible = false;
    int32_t m_spriteIndex = -1;
    float m_x = 0;
    float m_y = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    float m_xscale = 1;
    float m_yscale = 1;
    float m_spare = 0;   // carried by saved games only
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1;
    int32_t m_left = 0;
    int32_t m_top = 0;
};

class CLayerSequenceElement : public CLayerElement {
public:
    CLayerSequenceElement() : CLayerElement(LAYER_ELEMENT_SEQUENCE) {}
    int32_t m_sequenceIndex = -1;
    int32_t m_instanceId = -1;
    float m_speedScale = 1;
    int32_t m_speedType = 0;
    float m_xscale = 1;
    float m_yscale = 1;
    float m_angle = 0;
    uint32_t m_blend = 0xFFFFFFFF;
    float m_alpha = 1;
    float m_x = 0;
    float m_y = 0;
    float m_headPosition = 0;
    uint32_t m_overridden = 0;
};

class CLayer {
public:
    CLayer();
    int32_t m_id = -1;
    int32_t m_depth = 0;
    float m_xOffset = 0;
    float m_yOffset = 0;
    float m_hspeed = 0;
    float m_vspeed = 0;
    bool m_visible = true;
    bool m_beingDestroyed = false;
    bool m_dynamic = false;
    // Owned when m_ownsName is set; otherwise it lies in the game data image.
    char* m_name = nullptr;
    bool m_ownsName = false;
    RValue m_beginScript;
    RValue m_endScript;
    int32_t m_shader = -1;
    LinkedList<CLayerElement> m_elements;   // delete mode 1
    CLayer* m_next = nullptr;
    CLayer* m_previous = nullptr;
    QPObjectBase* m_proxy = nullptr;   // collector proxy of the script values
};

// ---- process-wide state
// Every element id comes from here; starts at 0 and is never reset.
extern int32_t ElementIdCounter;
extern int32_t LastLayerId;
extern int32_t HighestLoadedLayerId;
// The room index the layer built-ins act on; -1 for the current room.
extern int32_t LayerTargetRoom;
// The instance that layer scripts given as script indices run on; null until needed.
extern CInstance* LayerScriptInstance;

void SetHighestLoadedLayerId(int32_t id);

// ---- layers
CLayer* CreateLayer(CRoom* room, int32_t depth, const char* name);
CLayer* CreateDynamicLayer(CRoom* room, int32_t depth);
void InsertLayer(CRoom* room, CLayer* layer);
CLayer* FindLayerById(CRoom* room, int32_t id);
// Name match ignoring ASCII case, layers in depth order; unnamed layers never match.
CLayer* FindLayerByName(CRoom* room, const char* name);
CLayer* FindLayerAtDepth(CRoom* room, int32_t depth, bool dynamicOnly);
int32_t GetLayerDepthById(CRoom* room, int32_t id);
int32_t GetLayerCount(CRoom* room);
CLayer* GetLayerByIndex(CRoom* room, int32_t index);
void SetLayerName(CLayer* layer, const char* name);
// Moves the layer to its new depth; with merge, a dynamic layer raised onto another dynamic
// layer of that depth is merged into it (and released).
void SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
void SetLayerDepthById(CRoom* room, int32_t id, int32_t depth, bool merge);
// Removes every element (destroying the instances of instance elements) and the layer.
void DestroyLayer(CRoom* room, int32_t id);
// Removes every element (instances kept) and layer; frees the slot arrays of the three maps.
void ClearRoomLayers(CRoom* room);
CRoom* GetRoomTargetForLayers();

// ---- elements
int32_t AddLayerElement(CRoom* room, CLayer* layer, CLayerElement* element, bool initialiseNow);
int32_t AddLayerElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool initialiseNow, bool dynamic);
void LinkLayerElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atEnd);
CLayerElement* FindLayerElementById(CRoom* room, int32_t id, CLayer** outLayer = nullptr);
CLayerElement* FindLayerElementByName(CRoom* room, const char* name, CLayer** outLayer = nullptr);
CLayerElement* FindElementInLayerByName(CLayer* layer, const char* name);
CLayerElement* FindElementInLayerById(CLayer* layer, int32_t id);
void RemoveLayerElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance);
void DeleteLayerElement(CRoom* room, int32_t id, bool destroyEmptyDynamicLayer, bool destroyInstance);
void MoveLayerElement(CRoom* room, CLayerElement* element, CLayer* layer);
void MoveDeactivatedElementsToTail(CLayer* layer);
void InitLayerElement(CRoom* room, CLayer* layer, CLayerElement* element);
void ResetLayerElement(CRoom* room, CLayerElement* element);
// Room start: initialise every element, put every instance of the id map on a layer, move
// deactivated instance elements to the ends of their layers. Only with the layer system on.
void InitRoomLayers(CRoom* room);
// Room end: every element reset; the layer script instance dropped.
void ResetRoomLayers(CRoom* room);

// ---- pools
CLayer* NewLayer();
void ReleaseLayer(CLayer* layer);
CLayerBackgroundElement* NewBackgroundElement();
CLayerInstanceElement* NewInstanceElement();
CLayerLegacyTilesElement* NewLegacyTilesElement();
CLayerSpriteElement* NewSpriteElement();
CLayerTilemapElement* NewTilemapElement();
CLayerParticleElement* NewParticleSystemElement();
CLayerTileElement* NewTileElement();
CLayerSequenceElement* NewSequenceElement();
void ReleaseBackgroundElement(CLayerBackgroundElement* element);
void ReleaseInstanceElement(CLayerInstanceElement* element);
void ReleaseLegacyTilesElement(CLayerLegacyTilesElement* element);
void ReleaseSpriteElement(CLayerSpriteElement* element);
void ReleaseTilemapElement(CLayerTilemapElement* element);
void ReleaseParticleElement(CLayerParticleElement* element);
void ReleaseTileElement(CLayerTileElement* element);
void ReleaseSequenceElement(CLayerSequenceElement* element);
// Gives any element back to the pool of its kind.
void ReleaseLayerElement(CLayerElement* element);
// (n + 31) / 32 blocks from the block pool appended to the list.
void AllocateTileBlocks(LinkedList<CLayerTileBlock>& list, int32_t tileCount);
void ReleaseTileBlocks(CLayerLegacyTilesElement* element);
// Creates every pool and drops a leftover layer script instance; the room-data reader calls
// it the first time it reads layers.
void InitLayerPools();
bool LayerPoolsCreated();
// Frees every pooled record (records still linked in rooms stay valid and return to a pool
// made anew) and drops the layer script instance. For shutdown.
void FreeLayerPools();

// What a pool holds, for diagnostics: created, records on its free list, next batch size,
// records it ever made.
struct LayerPoolState {
    bool created;
    int32_t freeCount;
    int32_t batchSize;
    int32_t madeCount;
};
// Pools by number: 0 layers, 1..8 the element kinds, 9 tile blocks.
LayerPoolState GetLayerPoolState(int32_t pool);

// ---- legacy-tiles and sequence elements
void InitLegacyTilesElement(CLayerLegacyTilesElement* element);
void InitSequenceElement(CRoom* room, CLayerSequenceElement* element);

// What the layer manager asks of the sequence subsystem; null entries mean no sequences.
struct LayerSequenceHooks {
    // A new sequence instance (its id through instanceId); null when none can be made.
    QPObjectBase* (*newInstance)(int32_t sequenceIndex, float headPosition, float speedScale, int32_t* instanceId);
    // Runs a sequence instance event (0 create, 12 clean-up) of the instance of that id.
    void (*runEvent)(int32_t instanceId, int32_t event);
    void (*destroyInstance)(int32_t instanceId);
};
extern LayerSequenceHooks g_LayerSequenceHooks;

// ---- layers from room data and copies
// Builds a template's layers from its layer list (a pointer into the image) and the image.
// The list must have passed ValidateRoomLayers.
void LoadRoomLayers(CRoom* room, const uint8_t* list, const uint8_t* image);
// Copies of the source's layers and elements (same ids), linked into the room.
void CopyRoomLayers(CRoom* room, CRoom* source);
// One saved layer block: a new layer (linked into the room when one is given) with its
// background, tilemap, sprite and tile elements.
void ReadLayerFromBuffer(CRoom* room, IBuffer* buffer);
void ReadBackgroundDataFromBuffer(CLayerBackgroundData* data, IBuffer* buffer);

// ---- layer scripts
// Keeps a layer's begin and end script values alive for the collector: a root from the first
// method stored in one of them until the layer lets it go.
class Layer_GCProxy final : public QPObjectBase {
public:
    explicit Layer_GCProxy(CLayer* layer);
    ~Layer_GCProxy() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeToList(bool keepMap, GCNodeList* list) override;

    CLayer* m_layer;   // null once the layer let go of it
};
// The layer is forgotten and the proxy leaves the collector's roots (null: nothing).
void UnbindLayerProxy(QPObjectBase* proxy);
// Checked ("%s :: invalid script reference"), then stored; a method gives the layer its proxy.
void SetLayerScriptBegin(CLayer* layer, const RValue* value);
void SetLayerScriptEnd(CLayer* layer, const RValue* value);
// Makes the layer script instance when it does not exist yet.
void EnsureLayerScriptInstance();
// Drops the layer script instance (left to the collector).
void DropLayerScriptInstance();

// ---- instances on layers
void PlaceInstanceOnLayer(CRoom* room, CInstance* instance);
void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
void RepositionInstanceElement(CRoom* room, CInstance* instance);
void RemoveInstanceFromLayer(CRoom* room, CInstance* instance);
void DetachInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
void RemoveRoomInstanceElement(CRoom* room, CLayer* layer, int32_t instanceId);
void UpdateInstanceLayerForDepth(CRoom* room, CInstance* instance);
int32_t GetInstanceLayerId(CRoom* room, int32_t instanceId);
// The room's instance element for an instance id; null when none.
CLayerInstanceElement* FindInstanceElement(CRoom* room, int32_t instanceId);
void InitInstanceElement(CRoom* room, CLayer* layer, CLayerInstanceElement* element);
void ResetInstanceElement(CLayerInstanceElement* element);

#endif
