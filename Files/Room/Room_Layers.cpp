// The layer manager: pools of layers and elements, the depth-ordered layer list of a room,
// element ordering inside a layer, the id maps with their one-entry cache, room start and end.
#include "Files/Room/Room_Layers.h"

#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_TilemapFunctions.h"
#include "Files/Room/Room_Table.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Instances.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

int32_t ElementIdCounter = 0;
int32_t LastLayerId = 0;
int32_t HighestLoadedLayerId = 0;
int32_t LayerTargetRoom = -1;
LayerSequenceHooks g_LayerSequenceHooks {};

CLayer::CLayer()
{
    m_beginScript = MakeReal(-1);
    m_endScript = MakeReal(-1);
    m_elements.deleteMode = 1;
}

namespace {

// ---------------------------------------------------------------------------
// Pools: typed free lists whose batches double; records are never given back to the heap
// before FreeLayerPools.

template <class T>
class Pool {
    // Free lists are chained through the record's own links (of its base kind for elements).
    using Node = std::remove_pointer_t<decltype(T::m_next)>;

public:
    explicit Pool(int32_t initial) : m_initial(initial) {}

    void Create()
    {
        if (m_created) return;
        m_created = true;
        m_batch = m_initial;
        Allocate(m_initial);
        m_free.deleteMode = 3;
    }
    // The record most recently put on the free list; an empty list first gets a batch.
    T* Take()
    {
        if (!m_created) Create();
        if (!m_free.first) {
            Allocate(m_batch);
            m_batch *= 2;
        }
        return static_cast<T*>(m_free.PopFront());
    }
    // Back to the pool defaults and onto the free list.
    void Give(T* record)
    {
        if constexpr (std::is_base_of_v<CLayerElement, T>) {
            if (record->m_ownsName) MEM_FREE(const_cast<char*>(record->m_name));
        }
        record->~T();
        new (record) T();
        if (!m_created) Create();
        m_free.PushFront(record);
    }
    void FreeAll()
    {
        while (Node* node = m_free.PopFront()) {
            T* record = static_cast<T*>(node);
            record->~T();
            MEM_FREE(record);
        }
        m_created = false;
        m_batch = m_initial;
    }
    LayerPoolState State() const { return {m_created, m_free.count, m_batch, m_made}; }

private:
    void Allocate(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            void* memory = MEM_ALLOC(sizeof(T));
            m_free.PushFront(new (memory) T());
            ++m_made;
        }
    }

    LinkedList<Node> m_free;
    int32_t m_initial;
    int32_t m_batch = 0;
    int32_t m_made = 0;
    bool m_created = false;
};

Pool<CLayer> s_layers(32);
Pool<CLayerBackgroundElement> s_backgrounds(32);
Pool<CLayerInstanceElement> s_instances(256);
Pool<CLayerLegacyTilesElement> s_legacyTiles(32);
Pool<CLayerSpriteElement> s_sprites(64);
Pool<CLayerTilemapElement> s_tilemaps(32);
Pool<CLayerParticleElement> s_particles(32);
Pool<CLayerTileElement> s_tiles(1024);
Pool<CLayerSequenceElement> s_sequences(32);
Pool<CLayerTileBlock> s_blocks(32);
// Set by InitLayerPools, cleared by FreeLayerPools (single pools may also be made on first use).
bool s_poolsCreated = false;

// ASCII case-insensitive equality; a null text matches nothing.
bool NameEquals(const char* a, const char* b)
{
    if (!a || !b) return false;
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
        if (x == 0) return true;
    }
}

char* CopyText(const char* text)
{
    if (!text) return nullptr;
    const size_t n = strlen(text) + 1;
    char* copy = static_cast<char*>(MEM_ALLOC(n));
    memcpy(copy, text, n);
    return copy;
}

bool IsActiveInstanceElement(const CLayerElement* e)
{
    if (e->m_kind != LAYER_ELEMENT_INSTANCE) return false;
    const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->m_instance;
    return i && !(i->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED);
}

bool IsDeactivatedInstanceElement(const CLayerElement* e)
{
    if (e->m_kind != LAYER_ELEMENT_INSTANCE) return false;
    const CInstance* i = static_cast<const CLayerInstanceElement*>(e)->m_instance;
    return i && (i->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED);
}

// A new layer's id lies above every id handed out or read from room data.
int32_t NextLayerId()
{
    const int32_t id = (LastLayerId > HighestLoadedLayerId ? LastLayerId : HighestLoadedLayerId) + 1;
    LastLayerId = id;
    return id;
}

void UnlinkLayer(CRoom* room, CLayer* layer)
{
    room->m_layers.Remove(layer);
    room->m_layerMap.Delete(layer->m_id);
}

// The instance element's entry leaves the instance map only when it names this element.
void DropInstanceMapEntry(CRoom* room, CLayerInstanceElement* element)
{
    auto* slot = room->m_instanceElementMap.Find(element->m_instanceId);
    if (slot && slot->value == element) room->m_instanceElementMap.Delete(element->m_instanceId);
}

} // namespace

void SetHighestLoadedLayerId(int32_t id) { HighestLoadedLayerId = id; }

// ---------------------------------------------------------------------------
// Pool operations

CLayer* NewLayer() { return s_layers.Take(); }

// A name of the data image stays; the proxy is unbound; the record goes back with an empty list.
void ReleaseLayer(CLayer* layer)
{
    if (!layer) return;
    if (layer->m_ownsName) MEM_FREE(layer->m_name);
    UnbindLayerProxy(layer->m_proxy);
    layer->m_proxy = nullptr;
    FreeValue(&layer->m_beginScript);
    FreeValue(&layer->m_endScript);
    layer->m_elements.Reset();
    s_layers.Give(layer);
}

CLayerBackgroundElement* NewBackgroundElement() { return s_backgrounds.Take(); }
CLayerInstanceElement* NewInstanceElement() { return s_instances.Take(); }
CLayerLegacyTilesElement* NewLegacyTilesElement() { return s_legacyTiles.Take(); }
CLayerSpriteElement* NewSpriteElement() { return s_sprites.Take(); }
CLayerTilemapElement* NewTilemapElement() { return s_tilemaps.Take(); }
CLayerParticleElement* NewParticleSystemElement() { return s_particles.Take(); }
CLayerTileElement* NewTileElement() { return s_tiles.Take(); }
CLayerSequenceElement* NewSequenceElement() { return s_sequences.Take(); }

void ReleaseBackgroundElement(CLayerBackgroundElement* element)
{
    MEM_FREE(element->m_background);
    s_backgrounds.Give(element);
}
void ReleaseInstanceElement(CLayerInstanceElement* element) { s_instances.Give(element); }
void ReleaseLegacyTilesElement(CLayerLegacyTilesElement* element)
{
    MEM_FREE(element->m_tileArray);
    ReleaseTileBlocks(element);
    s_legacyTiles.Give(element);
}
void ReleaseSpriteElement(CLayerSpriteElement* element) { s_sprites.Give(element); }
void ReleaseTilemapElement(CLayerTilemapElement* element)
{
    if (element->m_ownsCells) MEM_FREE(element->m_cells);
    s_tilemaps.Give(element);
}
void ReleaseParticleElement(CLayerParticleElement* element) { s_particles.Give(element); }
void ReleaseTileElement(CLayerTileElement* element) { s_tiles.Give(element); }
void ReleaseSequenceElement(CLayerSequenceElement* element) { s_sequences.Give(element); }

void ReleaseLayerElement(CLayerElement* e)
{
    switch (e->m_kind) {
    case LAYER_ELEMENT_BACKGROUND: ReleaseBackgroundElement(static_cast<CLayerBackgroundElement*>(e)); break;
    case LAYER_ELEMENT_INSTANCE: ReleaseInstanceElement(static_cast<CLayerInstanceElement*>(e)); break;
    case LAYER_ELEMENT_LEGACY_TILES: ReleaseLegacyTilesElement(static_cast<CLayerLegacyTilesElement*>(e)); break;
    case LAYER_ELEMENT_SPRITE: ReleaseSpriteElement(static_cast<CLayerSpriteElement*>(e)); break;
    case LAYER_ELEMENT_TILEMAP: ReleaseTilemapElement(static_cast<CLayerTilemapElement*>(e)); break;
    case LAYER_ELEMENT_PARTICLES: ReleaseParticleElement(static_cast<CLayerParticleElement*>(e)); break;
    case LAYER_ELEMENT_TILE: ReleaseTileElement(static_cast<CLayerTileElement*>(e)); break;
    case LAYER_ELEMENT_SEQUENCE: ReleaseSequenceElement(static_cast<CLayerSequenceElement*>(e)); break;
    default: break;
    }
}

void AllocateTileBlocks(LinkedList<CLayerTileBlock>& list, int32_t tileCount)
{
    const int32_t n = tileCount > 0 ? (tileCount + LAYER_TILE_BLOCK_SIZE - 1) / LAYER_TILE_BLOCK_SIZE : 0;
    for (int32_t i = 0; i < n; ++i) list.PushBack(s_blocks.Take());
}

void ReleaseTileBlocks(CLayerLegacyTilesElement* element)
{
    while (CLayerTileBlock* block = element->m_blocks.PopFront()) s_blocks.Give(block);
}

// Made the first time room data is read; a leftover script instance is dropped.
void InitLayerPools()
{
    s_poolsCreated = true;
    s_layers.Create();
    s_backgrounds.Create();
    s_instances.Create();
    s_legacyTiles.Create();
    s_sprites.Create();
    s_tilemaps.Create();
    s_particles.Create();
    s_tiles.Create();
    s_sequences.Create();
    s_blocks.Create();
    DropLayerScriptInstance();
    SetGlobalTileMask(TILE_MASK_DEFAULT);
}

bool LayerPoolsCreated() { return s_poolsCreated; }

void FreeLayerPools()
{
    s_poolsCreated = false;
    s_layers.FreeAll();
    s_backgrounds.FreeAll();
    s_instances.FreeAll();
    s_legacyTiles.FreeAll();
    s_sprites.FreeAll();
    s_tilemaps.FreeAll();
    s_particles.FreeAll();
    s_tiles.FreeAll();
    s_sequences.FreeAll();
    s_blocks.FreeAll();
    DropLayerScriptInstance();
}

LayerPoolState GetLayerPoolState(int32_t pool)
{
    switch (pool) {
    case 0: return s_layers.State();
    case LAYER_ELEMENT_BACKGROUND: return s_backgrounds.State();
    case LAYER_ELEMENT_INSTANCE: return s_instances.State();
    case LAYER_ELEMENT_LEGACY_TILES: return s_legacyTiles.State();
    case LAYER_ELEMENT_SPRITE: return s_sprites.State();
    case LAYER_ELEMENT_TILEMAP: return s_tilemaps.State();
    case LAYER_ELEMENT_PARTICLES: return s_particles.State();
    case LAYER_ELEMENT_TILE: return s_tiles.State();
    case LAYER_ELEMENT_SEQUENCE: return s_sequences.State();
    case 9: return s_blocks.State();
    default: return {false, 0, 0, 0};
    }
}

// The record i of a legacy-tiles element's tile array (through its pointer).
static const uint8_t* LegacyTileRecord(const uint8_t* array, int32_t i)
{
    const uint8_t* record = nullptr;
    memcpy(&record, array + 4 + sizeof(uint8_t*) * static_cast<size_t>(i), sizeof record);
    return record;
}

// ---------------------------------------------------------------------------
// Layers

CLayer* CreateLayer(CRoom* room, int32_t depth, const char* name)
{
    CLayer* layer = NewLayer();
    layer->m_id = NextLayerId();
    layer->m_depth = depth;
    layer->m_name = CopyText(name);
    layer->m_ownsName = layer->m_name != nullptr;
    if (room) InsertLayer(room, layer);
    return layer;
}

CLayer* CreateDynamicLayer(CRoom* room, int32_t depth)
{
    CLayer* layer = CreateLayer(room, depth, nullptr);
    layer->m_dynamic = true;
    return layer;
}

// Before the first layer of strictly greater depth: equal depths keep insertion order.
void InsertLayer(CRoom* room, CLayer* layer)
{
    if (!room || !layer) return;
    CLayer* before = room->m_layers.first;
    while (before && before->m_depth <= layer->m_depth) before = before->m_next;
    room->m_layers.InsertBefore(before, layer);
    room->m_layerMap.Insert(layer->m_id, layer);
}

CLayer* FindLayerById(CRoom* room, int32_t id)
{
    if (!room) return nullptr;
    auto* slot = room->m_layerMap.Find(id);
    return slot ? slot->value : nullptr;
}

CLayer* FindLayerByName(CRoom* room, const char* name)
{
    if (!room || !name) return nullptr;
    for (CLayer* l = room->m_layers.first; l; l = l->m_next)
        if (NameEquals(l->m_name, name)) return l;
    return nullptr;
}

CLayer* FindLayerAtDepth(CRoom* room, int32_t depth, bool dynamicOnly)
{
    if (!room) return nullptr;
    for (CLayer* l = room->m_layers.first; l; l = l->m_next)
        if (l->m_depth == depth && (!dynamicOnly || l->m_dynamic)) return l;
    return nullptr;
}

int32_t GetLayerDepthById(CRoom* room, int32_t id)
{
    CLayer* layer = FindLayerById(room, id);
    return layer ? layer->m_depth : -1;
}

int32_t GetLayerCount(CRoom* room) { return room ? room->m_layers.count : 0; }

CLayer* GetLayerByIndex(CRoom* room, int32_t index)
{
    if (!room || index < 0) return nullptr;
    CLayer* l = room->m_layers.first;
    for (int32_t i = 0; l && i < index; ++i) l = l->m_next;
    return l;
}

void SetLayerName(CLayer* layer, const char* name)
{
    if (!layer) return;
    if (layer->m_ownsName) MEM_FREE(layer->m_name);
    layer->m_name = CopyText(name);
    layer->m_ownsName = layer->m_name != nullptr;
}

// Lowered: before the layers that already have the new depth. Raised: after them, or merged
// into the first dynamic one when merging is asked for and the layer is dynamic.
void SetLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge)
{
    if (!room || !layer || layer->m_depth == depth) return;
    const int32_t old = layer->m_depth;
    layer->m_depth = depth;
    if (depth < old) {
        CLayer* after = layer->m_previous;
        while (after && !(after->m_depth < depth)) after = after->m_previous;
        if (after == layer->m_previous) return;
        room->m_layers.Remove(layer);
        room->m_layers.InsertAfter(after, layer);
        return;
    }
    CLayer* before = layer->m_next;
    while (before && !(before->m_depth > depth)) {
        if (merge && layer->m_dynamic && before->m_dynamic && before->m_depth == depth) {
            CLayer* into = before;
            for (CLayerElement* e = layer->m_elements.first; e; e = e->m_next) {
                e->m_layer = into;
                if (e->m_kind == LAYER_ELEMENT_INSTANCE) {
                    CInstance* i = static_cast<CLayerInstanceElement*>(e)->m_instance;
                    if (i) i->m_layerId = into->m_id;
                }
            }
            if (layer->m_elements.first) {
                if (into->m_elements.last) into->m_elements.last->m_next = layer->m_elements.first;
                else into->m_elements.first = layer->m_elements.first;
                layer->m_elements.first->m_previous = into->m_elements.last;
                into->m_elements.last = layer->m_elements.last;
                into->m_elements.count += layer->m_elements.count;
            }
            layer->m_elements.Reset();
            MoveDeactivatedElementsToTail(into);
            UnlinkLayer(room, layer);
            ReleaseLayer(layer);
            return;
        }
        before = before->m_next;
    }
    if (before == layer->m_next) return;
    room->m_layers.Remove(layer);
    room->m_layers.InsertBefore(before, layer);
}

void SetLayerDepthById(CRoom* room, int32_t id, int32_t depth, bool merge)
{
    SetLayerDepth(room, FindLayerById(room, id), depth, merge);
}

// A nested call for the same layer (from an instance's destroy event) does nothing.
void DestroyLayer(CRoom* room, int32_t id)
{
    CLayer* layer = FindLayerById(room, id);
    if (!layer || layer->m_beingDestroyed) return;
    layer->m_beingDestroyed = true;
    while (CLayerElement* e = layer->m_elements.first) RemoveLayerElement(room, layer, e, true);
    UnlinkLayer(room, layer);
    layer->m_beingDestroyed = false;
    ReleaseLayer(layer);
}

void ClearRoomLayers(CRoom* room)
{
    if (!room) return;
    while (CLayer* layer = room->m_layers.first) {
        while (CLayerElement* e = layer->m_elements.first) RemoveLayerElement(room, layer, e, false);
        UnlinkLayer(room, layer);
        ReleaseLayer(layer);
    }
    room->m_layerMap.Free();
    room->m_elementMap.Free();
    room->m_instanceElementMap.Free();
    room->m_lastElementFound = nullptr;
}

CRoom* GetRoomTargetForLayers()
{
    if (LayerTargetRoom != -1) {
        if (CRoom* room = Room_Get(LayerTargetRoom)) return room;
    }
    return CurrentRoom;
}

// ---------------------------------------------------------------------------
// Elements

// Active instance elements first, then the other kinds, then deactivated instance elements.
void LinkLayerElement(CRoom* room, CLayer* layer, CLayerElement* element, bool atEnd)
{
    if (!room || !layer || !element) return;
    LinkedList<CLayerElement>& list = layer->m_elements;
    if (atEnd) {
        list.PushBack(element);
    } else if (element->m_kind == LAYER_ELEMENT_INSTANCE) {
        list.PushFront(element);
    } else {
        CLayerElement* after = nullptr;
        for (CLayerElement* e = list.first; e && IsActiveInstanceElement(e); e = e->m_next) after = e;
        list.InsertAfter(after, element);
    }
    element->m_layer = layer;
    room->m_elementMap.Insert(element->m_id, element);
    if (element->m_kind == LAYER_ELEMENT_INSTANCE) {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        room->m_instanceElementMap.Insert(ie->m_instanceId, ie);
    }
}

int32_t AddLayerElement(CRoom* room, CLayer* layer, CLayerElement* element, bool initialiseNow)
{
    if (!room || !layer || !element) return -1;
    element->m_id = ElementIdCounter++;
    LinkLayerElement(room, layer, element, false);
    if (initialiseNow && !element->m_initialised) InitLayerElement(room, layer, element);
    return element->m_id;
}

int32_t AddLayerElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool initialiseNow, bool dynamic)
{
    if (!room || !element) return -1;
    CLayer* found = nullptr;
    for (CLayer* l = room->m_layers.first; l && l->m_depth <= depth; l = l->m_next)
        if (l->m_depth == depth && (!dynamic || l->m_dynamic)) {
            found = l;
            break;
        }
    if (!found && dynamic) found = CreateDynamicLayer(room, depth);
    if (!found) return -1;
    return AddLayerElement(room, found, element, initialiseNow);
}

// The cache first; a map hit becomes the cached element.
CLayerElement* FindLayerElementById(CRoom* room, int32_t id, CLayer** outLayer)
{
    if (!room) return nullptr;
    CLayerElement* found = nullptr;
    if (room->m_lastElementFound && room->m_lastElementFound->m_id == id) {
        found = room->m_lastElementFound;
    } else if (auto* slot = room->m_elementMap.Find(id)) {
        found = slot->value;
        room->m_lastElementFound = found;
    }
    if (found && outLayer) *outLayer = found->m_layer;
    return found;
}

CLayerElement* FindLayerElementByName(CRoom* room, const char* name, CLayer** outLayer)
{
    if (!room) return nullptr;
    for (CLayer* l = room->m_layers.first; l; l = l->m_next)
        if (CLayerElement* e = FindElementInLayerByName(l, name)) {
            if (outLayer) *outLayer = l;
            return e;
        }
    return nullptr;
}

CLayerElement* FindElementInLayerByName(CLayer* layer, const char* name)
{
    if (!layer || !name) return nullptr;
    for (CLayerElement* e = layer->m_elements.first; e; e = e->m_next)
        if (NameEquals(e->m_name, name)) return e;
    return nullptr;
}

CLayerElement* FindElementInLayerById(CLayer* layer, int32_t id)
{
    if (!layer) return nullptr;
    for (CLayerElement* e = layer->m_elements.first; e; e = e->m_next)
        if (e->m_id == id) return e;
    return nullptr;
}

// The element leaves the maps, loses its run-time part, takes its instance off the layer
// (destroying it when asked) and goes back to its pool. It is unlinked from the layer it is
// really on, which the caller's layer argument is expected to be.
void RemoveLayerElement(CRoom* room, CLayer* layer, CLayerElement* element, bool destroyInstance)
{
    if (!room || !layer || !element) return;
    room->m_elementMap.Delete(element->m_id);
    if (room->m_lastElementFound == element) room->m_lastElementFound = nullptr;
    ResetLayerElement(room, element);
    if (element->m_kind == LAYER_ELEMENT_INSTANCE) {
        auto* ie = static_cast<CLayerInstanceElement*>(element);
        DropInstanceMapEntry(room, ie);
        if (ie->m_instance) {
            ie->m_instance->m_instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
            ie->m_instance->m_layerId = -1;
            ie->m_instance = nullptr;
        }
        if (destroyInstance && ie->m_instanceId != LAYER_INSTANCE_ID_KEEP) {
            CInstance* instance = FindInstanceById(ie->m_instanceId);
            if (instance && instance->IsLive()) DestroyInstance(instance);
        }
    }
    if (element->m_layer) element->m_layer->m_elements.Remove(element);
    ReleaseLayerElement(element);
}

void DeleteLayerElement(CRoom* room, int32_t id, bool destroyEmptyDynamicLayer, bool destroyInstance)
{
    CLayerElement* element = FindLayerElementById(room, id);
    if (!element || !element->m_layer) return;
    CLayer* layer = element->m_layer;
    RemoveLayerElement(room, layer, element, destroyInstance);
    if (destroyEmptyDynamicLayer && layer->m_dynamic && layer->m_elements.count == 0) DestroyLayer(room, layer->m_id);
}

// An emptied dynamic layer stays.
void MoveLayerElement(CRoom* room, CLayerElement* element, CLayer* layer)
{
    if (!room || !element || !layer || element->m_layer == layer) return;
    if (element->m_layer) element->m_layer->m_elements.Remove(element);
    CInstance* instance = nullptr;
    if (element->m_kind == LAYER_ELEMENT_INSTANCE) {
        instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
        if (instance) {
            instance->m_layerId = layer->m_id;
            instance->m_instanceFlags |= INSTANCE_FLAG_ON_LAYER;
        }
    }
    LinkLayerElement(room, layer, element, false);
    if (instance) RepositionInstanceElement(room, instance);
}

// Walks back from the last element so every deactivated instance element ends at the tail.
void MoveDeactivatedElementsToTail(CLayer* layer)
{
    if (!layer) return;
    CLayerElement* tail = layer->m_elements.last;
    for (CLayerElement* e = tail; e;) {
        CLayerElement* previous = e->m_previous;
        if (e != layer->m_elements.last && IsDeactivatedInstanceElement(e)) {
            layer->m_elements.Remove(e);
            layer->m_elements.PushBack(e);
        }
        e = previous;
    }
}

void InitLayerElement(CRoom* room, CLayer* layer, CLayerElement* element)
{
    if (!element || element->m_initialised) return;
    switch (element->m_kind) {
    case LAYER_ELEMENT_INSTANCE: InitInstanceElement(room, layer, static_cast<CLayerInstanceElement*>(element)); break;
    case LAYER_ELEMENT_LEGACY_TILES: InitLegacyTilesElement(static_cast<CLayerLegacyTilesElement*>(element)); break;
    case LAYER_ELEMENT_SEQUENCE: InitSequenceElement(room, static_cast<CLayerSequenceElement*>(element)); break;
    default: element->m_initialised = true; break;
    }
}

void ResetLayerElement(CRoom* room, CLayerElement* element)
{
    if (!element || !element->m_initialised) return;
    switch (element->m_kind) {
    case LAYER_ELEMENT_SEQUENCE: {
        auto* se = static_cast<CLayerSequenceElement*>(element);
        if (room) room->RemoveSequenceElementId(se->m_id);
        if (g_LayerSequenceHooks.runEvent) g_LayerSequenceHooks.runEvent(se->m_instanceId, 12);
        if (g_LayerSequenceHooks.destroyInstance) g_LayerSequenceHooks.destroyInstance(se->m_instanceId);
        break;
    }
    case LAYER_ELEMENT_LEGACY_TILES: ReleaseTileBlocks(static_cast<CLayerLegacyTilesElement*>(element)); break;
    case LAYER_ELEMENT_INSTANCE: ResetInstanceElement(static_cast<CLayerInstanceElement*>(element)); break;
    default: break;
    }
    element->m_initialised = false;
}

// Tile i goes to block i / 32, slot i mod 32.
void InitLegacyTilesElement(CLayerLegacyTilesElement* element)
{
    const int32_t n = element->m_tileArray ? ReadI32(element->m_tileArray) : 0;
    element->m_tileCount = n;
    ReleaseTileBlocks(element);
    AllocateTileBlocks(element->m_blocks, n);
    CLayerTileBlock* block = element->m_blocks.first;
    for (int32_t i = 0; i < n && block; ++i) {
        const uint8_t* r = LegacyTileRecord(element->m_tileArray, i);
        LayerDrawTile& t = block->tiles[i % LAYER_TILE_BLOCK_SIZE];
        t.x = static_cast<float>(ReadI32(r));
        t.y = static_cast<float>(ReadI32(r + 4));
        t.background = ReadI32(r + 8);
        t.left = ReadI32(r + 12);
        t.top = ReadI32(r + 16);
        t.width = ReadI32(r + 20);
        t.height = ReadI32(r + 24);
        t.depth = static_cast<float>(ReadI32(r + 28));
        t.id = ReadI32(r + 32);
        t.xscale = ReadF32(r + 36);
        t.yscale = ReadF32(r + 40);
        const uint32_t colour = static_cast<uint32_t>(ReadI32(r + 44));
        t.blend = static_cast<int32_t>(colour & 0xFFFFFF);
        t.alpha = static_cast<float>(colour >> 24) / 255.0f;
        t.inUse = true;
        ++block->used;
        if (i % LAYER_TILE_BLOCK_SIZE == LAYER_TILE_BLOCK_SIZE - 1) block = block->m_next;
    }
    element->m_initialised = true;
}

// Without a sequence instance the element stays uninitialised; the next room start tries again.
void InitSequenceElement(CRoom* room, CLayerSequenceElement* element)
{
    int32_t instanceId = -1;
    QPObjectBase* instance = g_LayerSequenceHooks.newInstance
                                 ? g_LayerSequenceHooks.newInstance(element->m_sequenceIndex, element->m_headPosition,
                                                                    element->m_speedScale, &instanceId)
                                 : nullptr;
    if (!instance) {
        g_ProcessConsole.Output("Couldn't create new sequence instance for layer element\n");
        return;
    }
    if (room) room->AddSequenceElementId(element->m_id);
    element->m_instanceId = instanceId;
    if (g_LayerSequenceHooks.runEvent) g_LayerSequenceHooks.runEvent(instanceId, 0);
    element->m_initialised = true;
}

namespace {

void PlaceOnLayer(CInstance* instance, void* room) { PlaceInstanceOnLayer(static_cast<CRoom*>(room), instance); }

} // namespace

// Initialising an instance element may release a stale element of the same instance, so
// the elements are walked by id, in layer and list order, and looked up again one by one.
void InitRoomLayers(CRoom* room)
{
    if (!room || !LayerSystemOn) return;
    std::vector<int32_t> ids;
    for (CLayer* l = room->m_layers.first; l; l = l->m_next)
        for (CLayerElement* e = l->m_elements.first; e; e = e->m_next) ids.push_back(e->m_id);
    for (int32_t id : ids) {
        auto* slot = room->m_elementMap.Find(id);
        CLayerElement* e = slot ? slot->value : nullptr;
        if (e && !e->m_initialised) InitLayerElement(room, e->m_layer, e);
    }
    InstanceMap_ForEach(&PlaceOnLayer, room);
    for (CLayer* l = room->m_layers.first; l; l = l->m_next) MoveDeactivatedElementsToTail(l);
}

void ResetRoomLayers(CRoom* room)
{
    if (!room) return;
    for (CLayer* l = room->m_layers.first; l; l = l->m_next)
        for (CLayerElement* e = l->m_elements.first; e; e = e->m_next) ResetLayerElement(room, e);
    DropLayerScriptInstance();
}
