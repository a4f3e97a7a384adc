// Layers from room data: the bound checks of a ROOM entry's layer list, building a template's
// layers from it, copying a room's layers, and reading a saved layer block.
#include "Files/Room/Room_LayerData.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Value.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_GameData.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace {

// Layer record fields.
constexpr uint32_t kName = 0, kId = 4, kType = 8, kDepth = 12, kX = 16, kY = 20, kHSpeed = 24, kVSpeed = 28,
                   kVisible = 32, kData = 36;
constexpr uint64_t kBackgroundLayerBytes = 76, kAssetsLayerBytes = 48, kTilemapLayerBytes = 48;
constexpr uint32_t kTileRecordBytes = 48, kSpriteRecordBytes = 44, kSequenceRecordBytes = 44;

// A name field: 0 for none, else a string inside the image.
bool NameFits(const ImageBounds& image, uint32_t name)
{
    return name == 0 || image.IsString(name);
}

// An asset list (count, then record offsets); offset 0 or a count of 0 or less is empty.
bool AssetListFits(const ImageBounds& image, uint32_t list, uint32_t recordBytes, bool named, std::string* error)
{
    if (list == 0) return true;
    if (!image.Has(list, 4)) return DataDamage(error, "ROOM: layer asset list offset %llu outside the file (%llu bytes)", list, image.Size());
    const int32_t count = ReadI32(image.Base() + list);
    if (count <= 0) return true;
    if (!image.Has(static_cast<uint64_t>(list) + 4, 4 * static_cast<uint64_t>(count)))
        return DataDamage(error, "ROOM: layer asset list at %llu has a bad count %llu", list, static_cast<uint32_t>(count));
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t r = ReadU32(image.Base() + list + 4 + 4 * static_cast<uint64_t>(k));
        if (r == 0 || !image.Has(r, recordBytes))
            return DataDamage(error, "ROOM: layer asset record offset %llu outside the file (%llu bytes)", r, image.Size());
        if (named && !NameFits(image, ReadU32(image.Base() + r)))
            return DataDamage(error, "ROOM: layer asset name offset %llu outside the file (%llu bytes)", ReadU32(image.Base() + r), image.Size());
    }
    return true;
}

bool LayerRecordFits(const ImageBounds& image, uint32_t record, std::string* error)
{
    if (record == 0 || !image.Has(record, kData))
        return DataDamage(error, "ROOM: layer record offset %llu outside the file (%llu bytes)", record, image.Size());
    const uint8_t* r = image.Base() + record;
    if (!NameFits(image, ReadU32(r + kName)))
        return DataDamage(error, "ROOM: layer name offset %llu outside the file (%llu bytes)", ReadU32(r + kName), image.Size());
    switch (ReadI32(r + kType)) {
    case LAYER_TYPE_BACKGROUND:
        if (!image.Has(record, kBackgroundLayerBytes))
            return DataDamage(error, "ROOM: background layer at %llu runs past the file (%llu bytes)", record, image.Size());
        return true;
    case LAYER_TYPE_INSTANCES: {
        if (!image.Has(record, kData + 4))
            return DataDamage(error, "ROOM: instance layer at %llu runs past the file (%llu bytes)", record, image.Size());
        const int32_t n = ReadI32(r + kData);
        if (n < 0 || !image.Has(static_cast<uint64_t>(record) + kData + 4, 4 * static_cast<uint64_t>(n)))
            return DataDamage(error, "ROOM: instance layer at %llu has a bad count %llu", record, static_cast<uint32_t>(n));
        return true;
    }
    case LAYER_TYPE_ASSETS:
        if (!image.Has(record, kAssetsLayerBytes))
            return DataDamage(error, "ROOM: assets layer at %llu runs past the file (%llu bytes)", record, image.Size());
        return AssetListFits(image, ReadU32(r + kData), kTileRecordBytes, false, error) &&
               AssetListFits(image, ReadU32(r + kData + 4), kSpriteRecordBytes, true, error) &&
               AssetListFits(image, ReadU32(r + kData + 8), kSequenceRecordBytes, true, error);
    case LAYER_TYPE_TILES: {
        if (!image.Has(record, kTilemapLayerBytes))
            return DataDamage(error, "ROOM: tile layer at %llu runs past the file (%llu bytes)", record, image.Size());
        const int32_t w = ReadI32(r + kData + 4), h = ReadI32(r + kData + 8);
        if (w < 0 || h < 0 ||
            !image.Has(static_cast<uint64_t>(record) + kTilemapLayerBytes, 4 * static_cast<uint64_t>(w) * static_cast<uint64_t>(h)))
            return DataDamage(error, "ROOM: tile layer at %llu has bad cell counts (%llu cells)", record,
                        static_cast<uint64_t>(static_cast<uint32_t>(w)) * static_cast<uint32_t>(h));
        return true;
    }
    default: return true;
    }
}

// Colours of room data: blend in the low 24 bits, alpha in the top byte.
uint32_t BlendOf(uint32_t colour) { return colour & 0xFFFFFF; }
float AlphaOf(uint32_t colour) { return static_cast<float>(colour >> 24) / 255.0f; }

const char* StringAt(const uint8_t* image, uint32_t offset)
{
    return offset ? reinterpret_cast<const char*>(image + offset) : nullptr;
}

// Links a freshly read element with the next element id.
void LinkNew(CRoom* room, CLayer* layer, CLayerElement* element)
{
    element->m_id = ElementIdCounter++;
    LinkLayerElement(room, layer, element, false);
}

void ReadAssets(CRoom* room, CLayer* layer, const uint8_t* image, const uint8_t* r)
{
    auto forEach = [&](uint32_t list, auto fn) {
        if (list == 0) return;
        const int32_t count = ReadI32(image + list);
        for (int32_t k = 0; k < count; ++k) fn(image + ReadU32(image + list + 4 + 4 * static_cast<size_t>(k)));
    };
    forEach(ReadU32(r + kData), [&](const uint8_t* t) {
        CLayerTileElement* e = NewTileElement();
        e->m_visible = true;
        e->m_x = static_cast<float>(ReadI32(t));
        e->m_y = static_cast<float>(ReadI32(t + 4));
        e->m_spriteIndex = ReadI32(t + 8);
        e->m_left = ReadI32(t + 12);
        e->m_top = ReadI32(t + 16);
        e->m_width = ReadI32(t + 20);
        e->m_height = ReadI32(t + 24);
        e->m_xscale = ReadF32(t + 36);
        e->m_yscale = ReadF32(t + 40);
        e->m_blend = BlendOf(ReadU32(t + 44));
        e->m_alpha = AlphaOf(ReadU32(t + 44));
        e->m_spare = 0;
        LinkNew(room, layer, e);
    });
    forEach(ReadU32(r + kData + 4), [&](const uint8_t* s) {
        CLayerSpriteElement* e = NewSpriteElement();
        e->m_name = StringAt(image, ReadU32(s));
        e->m_spriteIndex = ReadI32(s + 4);
        e->m_x = static_cast<float>(ReadI32(s + 8));
        e->m_y = static_cast<float>(ReadI32(s + 12));
        e->m_xscale = ReadF32(s + 16);
        e->m_yscale = ReadF32(s + 20);
        e->m_blend = BlendOf(ReadU32(s + 24));
        e->m_alpha = AlphaOf(ReadU32(s + 24));
        e->m_imageSpeed = ReadF32(s + 28);
        e->m_speedType = ReadI32(s + 32);
        e->m_imageIndex = ReadF32(s + 36);
        e->m_sequenceHead = e->m_imageIndex;
        e->m_angle = ReadF32(s + 40);
        LinkNew(room, layer, e);
    });
    forEach(ReadU32(r + kData + 8), [&](const uint8_t* s) {
        CLayerSequenceElement* e = NewSequenceElement();
        e->m_name = StringAt(image, ReadU32(s));
        e->m_sequenceIndex = ReadI32(s + 4);
        e->m_x = static_cast<float>(ReadI32(s + 8));
        e->m_y = static_cast<float>(ReadI32(s + 12));
        e->m_xscale = ReadF32(s + 16);
        e->m_yscale = ReadF32(s + 20);
        e->m_blend = BlendOf(ReadU32(s + 24));
        e->m_alpha = AlphaOf(ReadU32(s + 24));
        e->m_speedScale = ReadF32(s + 28);
        e->m_speedType = ReadI32(s + 32);
        e->m_headPosition = ReadF32(s + 36);
        e->m_angle = ReadF32(s + 40);
        LinkNew(room, layer, e);
    });
}

// The numeric value of a script reference; -1 for kinds that hold no number.
int64_t ScriptNumber(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL: return static_cast<int64_t>(v->real);
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return v->v64;
    default: return -1;
    }
}

bool NeedsScriptInstance(const RValue* v) { return v->Kind() == VALUE_OBJECT || ScriptNumber(v) >= 0; }

CLayerElement* CopyElement(const CLayerElement* source)
{
    switch (source->m_kind) {
    case LAYER_ELEMENT_BACKGROUND: {
        auto* s = static_cast<const CLayerBackgroundElement*>(source);
        if (!s->m_background) return nullptr;
        CLayerBackgroundElement* e = NewBackgroundElement();
        e->m_background = static_cast<CLayerBackgroundData*>(MEM_ALLOC(sizeof(CLayerBackgroundData)));
        *e->m_background = *s->m_background;
        return e;
    }
    case LAYER_ELEMENT_INSTANCE: {
        CLayerInstanceElement* e = NewInstanceElement();
        e->m_instanceId = static_cast<const CLayerInstanceElement*>(source)->m_instanceId;
        return e;
    }
    case LAYER_ELEMENT_LEGACY_TILES: {
        auto* s = static_cast<const CLayerLegacyTilesElement*>(source);
        if (!s->m_tileArray && !s->m_blocks.first) return nullptr;
        CLayerLegacyTilesElement* e = NewLegacyTilesElement();
        e->m_tileCount = s->m_tileCount;
        if (s->m_tileArray) {
            const int32_t n = ReadI32(s->m_tileArray);
            const size_t pointers = sizeof(uint8_t*) * static_cast<size_t>(n > 0 ? n : 0);
            e->m_tileArray = static_cast<uint8_t*>(MEM_ALLOC(4 + pointers + LAYER_LEGACY_TILE_RECORD_SIZE * static_cast<size_t>(n > 0 ? n : 0)));
            memcpy(e->m_tileArray, s->m_tileArray, 4);
            uint8_t* records = e->m_tileArray + 4 + pointers;
            for (int32_t i = 0; i < n; ++i) {
                const uint8_t* from = nullptr;
                memcpy(&from, s->m_tileArray + 4 + sizeof(uint8_t*) * static_cast<size_t>(i), sizeof from);
                uint8_t* to = records + LAYER_LEGACY_TILE_RECORD_SIZE * static_cast<size_t>(i);
                memcpy(to, from, LAYER_LEGACY_TILE_RECORD_SIZE);
                memcpy(e->m_tileArray + 4 + sizeof(uint8_t*) * static_cast<size_t>(i), &to, sizeof to);
            }
        }
        for (const CLayerTileBlock* b = s->m_blocks.first; b; b = b->m_next) {
            AllocateTileBlocks(e->m_blocks, 1);
            CLayerTileBlock* copy = e->m_blocks.last;
            memcpy(copy->tiles, b->tiles, sizeof b->tiles);
            copy->used = b->used;
        }
        if (s->m_blocks.first) e->m_initialised = true;
        return e;
    }
    case LAYER_ELEMENT_SPRITE: {
        auto* s = static_cast<const CLayerSpriteElement*>(source);
        CLayerSpriteElement* e = NewSpriteElement();
        e->m_spriteIndex = s->m_spriteIndex;
        e->m_imageIndex = s->m_imageIndex;
        e->m_imageSpeed = s->m_imageSpeed;
        e->m_speedType = s->m_speedType;
        e->m_xscale = s->m_xscale;
        e->m_yscale = s->m_yscale;
        e->m_angle = s->m_angle;
        e->m_blend = s->m_blend;
        e->m_alpha = s->m_alpha;
        e->m_x = s->m_x;
        e->m_y = s->m_y;
        e->m_sequenceHead = s->m_imageIndex;
        return e;
    }
    case LAYER_ELEMENT_TILEMAP: {
        auto* s = static_cast<const CLayerTilemapElement*>(source);
        CLayerTilemapElement* e = NewTilemapElement();
        e->m_tileset = s->m_tileset;
        e->m_x = s->m_x;
        e->m_y = s->m_y;
        e->m_width = s->m_width;
        e->m_height = s->m_height;
        e->m_frame = s->m_frame;
        const size_t cells = s->m_width > 0 && s->m_height > 0 ? static_cast<size_t>(s->m_width) * static_cast<size_t>(s->m_height) : 0;
        if (cells && s->m_cells) {
            e->m_cells = static_cast<uint32_t*>(MEM_ALLOC(cells * sizeof(uint32_t)));
            memcpy(e->m_cells, s->m_cells, cells * sizeof(uint32_t));
            e->m_ownsCells = true;
        }
        return e;
    }
    case LAYER_ELEMENT_PARTICLES: {
        CLayerParticleElement* e = NewParticleSystemElement();
        e->m_systemIndex = static_cast<const CLayerParticleElement*>(source)->m_systemIndex;
        return e;
    }
    case LAYER_ELEMENT_TILE: {
        auto* s = static_cast<const CLayerTileElement*>(source);
        CLayerTileElement* e = NewTileElement();
        e->m_visible = s->m_visible;
        e->m_spriteIndex = s->m_spriteIndex;
        e->m_x = s->m_x;
        e->m_y = s->m_y;
        e->m_width = s->m_width;
        e->m_height = s->m_height;
        e->m_xscale = s->m_xscale;
        e->m_yscale = s->m_yscale;
        e->m_spare = s->m_spare;
        e->m_blend = s->m_blend;
        e->m_alpha = s->m_alpha;
        e->m_left = s->m_left;
        e->m_top = s->m_top;
        return e;
    }
    case LAYER_ELEMENT_SEQUENCE: {
        auto* s = static_cast<const CLayerSequenceElement*>(source);
        CLayerSequenceElement* e = NewSequenceElement();
        e->m_sequenceIndex = s->m_sequenceIndex;
        e->m_instanceId = s->m_instanceId;
        e->m_speedScale = s->m_speedScale;
        e->m_speedType = s->m_speedType;
        e->m_xscale = s->m_xscale;
        e->m_yscale = s->m_yscale;
        e->m_angle = s->m_angle;
        e->m_blend = s->m_blend;
        e->m_alpha = s->m_alpha;
        e->m_x = s->m_x;
        e->m_y = s->m_y;
        e->m_headPosition = s->m_headPosition;
        return e;
    }
    default: return nullptr;
    }
}

// ---- saved layer blocks: every field goes through the buffer's scratch value.
double GetNumber(IBuffer* buffer, int32_t dataType)
{
    buffer->Read(dataType, &buffer->m_scratch);
    const double v = ValueToReal(&buffer->m_scratch);
    FreeAndUndefine(&buffer->m_scratch);
    return v;
}
int32_t GetS32(IBuffer* b) { return static_cast<int32_t>(GetNumber(b, buffer_s32)); }
uint32_t GetU32(IBuffer* b) { return static_cast<uint32_t>(static_cast<int64_t>(GetNumber(b, buffer_u32))); }
float GetF32(IBuffer* b) { return static_cast<float>(GetNumber(b, buffer_f32)); }
bool GetBool(IBuffer* b) { return GetNumber(b, buffer_s32) > 0.5; }

// Fills an element read without a room, then gives it back: nothing can hold it.
void Keep(CRoom* room, CLayer* layer, CLayerElement* element, bool current)
{
    if (room) AddLayerElement(room, layer, element, current);
    else ReleaseLayerElement(element);
}

} // namespace

bool ValidateRoomLayers(const ImageBounds& image, uint32_t list, std::string* error)
{
    if (list == 0) return true;
    if (!image.Has(list, 4)) return DataDamage(error, "ROOM: layer list offset %llu outside the file (%llu bytes)", list, image.Size());
    const int32_t count = ReadI32(image.Base() + list);
    if (count < 0 || !image.Has(static_cast<uint64_t>(list) + 4, 4 * static_cast<uint64_t>(count)))
        return DataDamage(error, "ROOM: layer list at %llu has a bad count %llu", list, static_cast<uint32_t>(count));
    for (int32_t k = 0; k < count; ++k)
        if (!LayerRecordFits(image, ReadU32(image.Base() + list + 4 + 4 * static_cast<uint64_t>(k)), error)) return false;
    return true;
}

// Every element is linked at the front of its list (none is bound yet), so a template lists
// each layer's elements in the reverse of the record order.
void LoadRoomLayers(CRoom* room, const uint8_t* list, const uint8_t* image)
{
    if (!room || !list) return;
    if (!LayerPoolsCreated()) InitLayerPools();
    const int32_t count = ReadI32(list);
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* r = image + ReadU32(list + 4 + 4 * static_cast<size_t>(k));
        CLayer* layer = NewLayer();
        layer->m_name = const_cast<char*>(StringAt(image, ReadU32(r + kName)));
        layer->m_ownsName = false;
        layer->m_id = ReadI32(r + kId);
        layer->m_depth = ReadI32(r + kDepth);
        layer->m_xOffset = ReadF32(r + kX);
        layer->m_yOffset = ReadF32(r + kY);
        layer->m_hspeed = ReadF32(r + kHSpeed);
        layer->m_vspeed = ReadF32(r + kVSpeed);
        layer->m_visible = ReadI32(r + kVisible) != 0;
        switch (ReadI32(r + kType)) {
        case LAYER_TYPE_BACKGROUND: {
            CLayerBackgroundElement* e = NewBackgroundElement();
            auto* d = static_cast<CLayerBackgroundData*>(MEM_ALLOC_CLEAR(sizeof(CLayerBackgroundData)));
            d->xscale = d->yscale = 1.0f;
            d->visible = ReadI32(r + 36) != 0;
            d->foreground = ReadI32(r + 40) != 0;
            d->spriteIndex = ReadI32(r + 44);
            d->htiled = ReadI32(r + 48) != 0;
            d->vtiled = ReadI32(r + 52) != 0;
            d->stretch = ReadI32(r + 56) != 0;
            d->blend = BlendOf(ReadU32(r + 60));
            d->alpha = AlphaOf(ReadU32(r + 60));
            d->imageIndex = ReadF32(r + 64);
            d->imageSpeed = ReadF32(r + 68);
            d->speedType = ReadI32(r + 72);
            e->m_background = d;
            e->m_name = layer->m_name;
            LinkNew(room, layer, e);
            break;
        }
        case LAYER_TYPE_INSTANCES: {
            const int32_t n = ReadI32(r + kData);
            for (int32_t i = 0; i < n; ++i) {
                CLayerInstanceElement* e = NewInstanceElement();
                e->m_instanceId = ReadI32(r + kData + 4 + 4 * static_cast<size_t>(i));
                LinkNew(room, layer, e);
            }
            break;
        }
        case LAYER_TYPE_ASSETS: ReadAssets(room, layer, image, r); break;
        case LAYER_TYPE_TILES: {
            CLayerTilemapElement* e = NewTilemapElement();
            e->m_tileset = ReadI32(r + kData);
            e->m_width = ReadI32(r + kData + 4);
            e->m_height = ReadI32(r + kData + 8);
            e->m_cells = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(r + kTilemapLayerBytes));
            e->m_ownsCells = false;
            e->m_name = layer->m_name;
            LinkNew(room, layer, e);
            break;
        }
        default: break;
        }
        InsertLayer(room, layer);
        if (layer->m_id > HighestLoadedLayerId) HighestLoadedLayerId = layer->m_id;
    }
}

void CopyRoomLayers(CRoom* room, CRoom* source)
{
    if (!room || !source) return;
    ClearRoomLayers(room);
    room->ResetLayerMaps();
    for (CLayer* s = source->m_layers.first; s; s = s->m_next) {
        CLayer* layer = NewLayer();
        layer->m_id = s->m_id;
        layer->m_depth = s->m_depth;
        layer->m_xOffset = s->m_xOffset;
        layer->m_yOffset = s->m_yOffset;
        layer->m_hspeed = s->m_hspeed;
        layer->m_vspeed = s->m_vspeed;
        layer->m_visible = s->m_visible;
        SetLayerScriptBegin(layer, &s->m_beginScript);
        SetLayerScriptEnd(layer, &s->m_endScript);
        if (NeedsScriptInstance(&s->m_beginScript) || NeedsScriptInstance(&s->m_endScript)) EnsureLayerScriptInstance();
        layer->m_shader = s->m_shader;
        if (s->m_ownsName) {
            layer->m_name = static_cast<char*>(MEM_ALLOC(strlen(s->m_name) + 1));
            strcpy(layer->m_name, s->m_name);
            layer->m_ownsName = true;
        } else {
            layer->m_name = s->m_name;
        }
        for (const CLayerElement* se = s->m_elements.first; se; se = se->m_next) {
            CLayerElement* e = CopyElement(se);
            if (!e) continue;
            e->m_id = se->m_id;
            if (se->m_kind != LAYER_ELEMENT_INSTANCE && se->m_kind != LAYER_ELEMENT_LEGACY_TILES && se->m_name) {
                if (se->m_ownsName) {
                    char* copy = static_cast<char*>(MEM_ALLOC(strlen(se->m_name) + 1));
                    strcpy(copy, se->m_name);
                    e->m_name = copy;
                    e->m_ownsName = true;
                } else {
                    e->m_name = se->m_name;
                }
            }
            LinkLayerElement(room, layer, e, false);
        }
        room->m_layers.PushBack(layer);
        room->m_layerMap.Insert(layer->m_id, layer);
    }
}

void ReadBackgroundDataFromBuffer(CLayerBackgroundData* d, IBuffer* b)
{
    if (!d || !b) return;
    d->visible = GetBool(b);
    d->foreground = GetBool(b);
    d->spriteIndex = GetS32(b);
    d->htiled = GetBool(b);
    d->vtiled = GetBool(b);
    d->xscale = GetF32(b);
    d->yscale = GetF32(b);
    d->stretch = GetBool(b);
    d->blend = static_cast<uint32_t>(GetS32(b));
    d->alpha = GetF32(b);
    d->imageIndex = GetF32(b);
    d->imageSpeed = GetF32(b);
    d->speedType = GetS32(b);
}

// Element ids are not saved: each element read gets a new one. Without a room the whole
// block is read and nothing is kept.
void ReadLayerFromBuffer(CRoom* room, IBuffer* b)
{
    if (!b) return;
    CLayer* layer = NewLayer();
    layer->m_id = GetS32(b);
    layer->m_name = b->ReadString();
    layer->m_ownsName = layer->m_name != nullptr;
    layer->m_depth = GetS32(b);
    layer->m_xOffset = GetF32(b);
    layer->m_yOffset = GetF32(b);
    layer->m_hspeed = GetF32(b);
    layer->m_vspeed = GetF32(b);
    layer->m_visible = GetBool(b);
    layer->m_dynamic = GetBool(b);
    const RValue begin = MakeReal(GetS32(b));
    const RValue end = MakeReal(GetS32(b));
    SetLayerScriptBegin(layer, &begin);
    SetLayerScriptEnd(layer, &end);
    if (begin.real >= 0 || end.real >= 0) EnsureLayerScriptInstance();
    layer->m_shader = GetS32(b);
    if (room) InsertLayer(room, layer);
    const bool current = room && room == CurrentRoom;

    for (int32_t n = GetS32(b); n > 0; --n) {
        CLayerBackgroundElement* e = NewBackgroundElement();
        e->m_background = static_cast<CLayerBackgroundData*>(MEM_ALLOC_CLEAR(sizeof(CLayerBackgroundData)));
        ReadBackgroundDataFromBuffer(e->m_background, b);
        Keep(room, layer, e, current);
    }
    for (int32_t n = GetS32(b); n > 0; --n) {
        CLayerTilemapElement* e = NewTilemapElement();
        e->m_tileset = GetS32(b);
        e->m_name = b->ReadString();
        e->m_ownsName = e->m_name != nullptr;
        e->m_x = GetF32(b);
        e->m_y = GetF32(b);
        e->m_width = GetS32(b);
        e->m_height = GetS32(b);
        e->m_frame = GetF32(b);
        // A damaged block must not ask for more cells than the buffer still holds.
        const uint64_t cells = e->m_width > 0 && e->m_height > 0 ? static_cast<uint64_t>(e->m_width) * static_cast<uint64_t>(e->m_height) : 0;
        const uint64_t left = b->m_size > b->m_position ? static_cast<uint64_t>(b->m_size - b->m_position) : 0;
        if (cells > left / 4) {
            e->m_width = e->m_height = 0;
        } else if (cells) {
            e->m_cells = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(cells * sizeof(uint32_t)));
            e->m_ownsCells = true;
            for (uint64_t i = 0; i < cells; ++i) e->m_cells[i] = GetU32(b);
        }
        e->m_mask = GetU32(b);
        Keep(room, layer, e, current);
    }
    for (int32_t n = GetS32(b); n > 0; --n) {
        CLayerSpriteElement* e = NewSpriteElement();
        e->m_spriteIndex = GetS32(b);
        e->m_imageSpeed = GetF32(b);
        e->m_speedType = GetS32(b);
        e->m_xscale = GetF32(b);
        e->m_yscale = GetF32(b);
        e->m_angle = GetF32(b);
        e->m_blend = GetU32(b);
        e->m_alpha = GetF32(b);
        e->m_x = GetF32(b);
        e->m_y = GetF32(b);
        Keep(room, layer, e, current);
    }
    for (int32_t n = GetS32(b); n > 0; --n) {
        CLayerTileElement* e = NewTileElement();
        e->m_visible = GetBool(b);
        e->m_spriteIndex = GetS32(b);
        e->m_x = GetF32(b);
        e->m_y = GetF32(b);
        e->m_width = GetS32(b);
        e->m_height = GetS32(b);
        e->m_xscale = GetF32(b);
        e->m_yscale = GetF32(b);
        e->m_spare = GetF32(b);
        e->m_blend = GetU32(b);
        e->m_alpha = GetF32(b);
        e->m_left = GetS32(b);
        e->m_top = GetS32(b);
        Keep(room, layer, e, current);
    }
    if (!room) ReleaseLayer(layer);
}
