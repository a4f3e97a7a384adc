// Room copies (run-time rooms, duplicates), placement records added by scripts, the
// template-editing back ends and the game-data pointer test.
#include "Files/Room/Room_Copy.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Table.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"

#include <cstring>

RoomCopyHooks g_RoomCopyHooks {};

namespace {

// Placement record fields.
constexpr uint32_t kX = 0, kY = 4, kObject = 8, kId = 12, kCreationCode = 16, kXScale = 20, kYScale = 24, kImageSpeed = 28,
                   kImageIndex = 32, kColour = 36, kRotation = 40, kPreCreationCode = 44;
constexpr uint32_t kRecordSpeed = 16, kRecordInstances = 48, kRecordTiles = 52;

char* CopyText(const char* text) { return text ? DuplicateString(text) : nullptr; }

void PutI32(uint8_t* p, int32_t v) { memcpy(p, &v, sizeof v); }
void PutU32(uint8_t* p, uint32_t v) { memcpy(p, &v, sizeof v); }
void PutF32(uint8_t* p, float v) { memcpy(p, &v, sizeof v); }

// One block: the count, count + extra pointers, then the 48-byte records they point at; the
// first records are copies of `from` (none for null), the extra ones zeroed.
RoomRecordList* MakeRecordBlock(RoomRecordList* from, int64_t extra)
{
    const int64_t kept = from ? from->count : 0;
    const int64_t n = kept + extra;
    const size_t pointers = sizeof(uint8_t*) * static_cast<size_t>(n);
    auto* list = static_cast<RoomRecordList*>(
        MEM_ALLOC_CLEAR(sizeof(RoomRecordList) + pointers + ROOM_INSTANCE_RECORD_SIZE * static_cast<size_t>(n)));
    list->count = n;
    uint8_t* records = reinterpret_cast<uint8_t*>(list->Records()) + pointers;
    for (int64_t i = 0; i < n; ++i) {
        uint8_t* r = records + ROOM_INSTANCE_RECORD_SIZE * static_cast<size_t>(i);
        list->Records()[i] = r;
        if (i < kept && from->At(i)) memcpy(r, from->At(i), ROOM_INSTANCE_RECORD_SIZE);
    }
    return list;
}

// The duplicate's own room data: the 88-byte record with the source's speed and the pointers
// to its private record lists (at 88 and 96), whose markers the record holds.
void MakePrivateRoomData(CRoom* room, CRoom* source)
{
    if (room->m_instanceRecords != room->m_ownedInstanceRecords) MEM_FREE(room->m_instanceRecords);
    if (room->m_tileRecords != room->m_ownedTileRecords) MEM_FREE(room->m_tileRecords);
    MEM_FREE(room->m_roomData);
    MEM_FREE(room->m_ownedInstanceRecords);
    MEM_FREE(room->m_ownedTileRecords);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(ROOM_EMPTY_DATA_SIZE + 2 * sizeof(RoomRecordList*)));
    if (source->m_roomData) PutI32(block + kRecordSpeed, ReadI32(source->m_roomData + kRecordSpeed));
    PutU32(block + kRecordInstances, ROOM_EMPTY_DATA_SIZE);
    PutU32(block + kRecordTiles, ROOM_EMPTY_DATA_SIZE + 8);
    room->m_ownedInstanceRecords = MakeRecordBlock(source->m_instanceRecords, 0);
    room->m_ownedTileRecords = MakeRecordBlock(source->m_tileRecords, 0);
    memcpy(block + ROOM_EMPTY_DATA_SIZE, &room->m_ownedInstanceRecords, sizeof(RoomRecordList*));
    memcpy(block + ROOM_EMPTY_DATA_SIZE + 8, &room->m_ownedTileRecords, sizeof(RoomRecordList*));
    room->m_roomData = block;
    room->m_instanceRecords = room->m_ownedInstanceRecords;
    room->m_tileRecords = room->m_ownedTileRecords;
    room->m_tileCount = static_cast<int32_t>(room->m_ownedTileRecords->count);
}

// A live instance from a placement record, bound to the element the room holds for its id,
// registered in the room. No event runs.
CInstance* CreateFromRecord(CRoom* room, const uint8_t* r)
{
    const int32_t objectIndex = ReadI32(r + kObject);
    CInstance* instance = CInstance::Create(ReadI32(r + kId), objectIndex, true, static_cast<float>(ReadI32(r + kX)),
                                            static_cast<float>(ReadI32(r + kY)));
    instance->m_creationCode = GetCodeObject(ReadI32(r + kCreationCode));
    instance->m_preCreationCode = GetCodeObject(ReadI32(r + kPreCreationCode));
    instance->SetImageXScale(ReadF32(r + kXScale));
    instance->SetImageYScale(ReadF32(r + kYScale));
    instance->m_imageSpeed = ReadF32(r + kImageSpeed);
    const float index = static_cast<float>(ReadI32(r + kImageIndex));
    instance->m_imageIndex = instance->m_sequenceHead = instance->m_sequenceHeadPrevious = index;
    const uint32_t colour = ReadU32(r + kColour);
    instance->m_blend = colour & 0xFFFFFF;
    instance->m_alpha = static_cast<float>(colour >> 24) / 255.0f;
    instance->UpdateUntransformedFlag();
    instance->SetImageAngle(ReadF32(r + kRotation));
    EventContext.object = objectIndex;
    if (CLayerInstanceElement* element = FindInstanceElement(room, instance->m_id); element && element->m_layer)
        AddInstanceToLayer(room, element->m_layer, instance);
    GC_AddRoot(instance);
    room->InsertByDepth(instance);
    InstanceMap_Insert(instance);
    AddToCollisionTree(instance);
    return instance;
}

// A copy of a live instance of another room, as an instance of the internal object that takes
// over the source's whole state. Its on-layer flag is dropped: it is on none of this room's
// layers until room start places it (its layer id is kept as the wanted layer).
CInstance* CopyLiveInstance(CInstance* source, bool joinObjectLists)
{
    CInstance* copy = CInstance::Create(source->m_id, g_InternalObjectIndex, false, 0, 0);
    copy->CopyFrom(source, joinObjectLists);
    copy->m_instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    GC_AddRoot(copy);
    return copy;
}

} // namespace

bool PointsIntoGameData(const void* pointer)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    const uint8_t* image = g_GameData.image;
    return image && p && p >= image && static_cast<size_t>(p - image) < g_GameData.size;
}

void CRoom::CopyFrom(CRoom* source, bool clearFirst, bool createInstances)
{
    if (clearFirst) {
        Clear();
        ResetLayerMaps();
    }
    if (!source) return;

    MEM_FREE(m_caption);
    m_caption = CopyText(source->m_caption);
    m_width = source->m_width;
    m_height = source->m_height;
    m_speed = source->m_speed;
    m_persistent = source->m_persistent;
    m_colour = source->m_colour;
    m_showColour = source->m_showColour;
    MEM_FREE(m_creationCodeText);
    m_creationCodeText = CopyText(source->m_creationCodeText);
    m_creationCode = source->m_creationCode;
    m_physicsWorldEnabled = source->m_physicsWorldEnabled;
    m_physicsGravityX = source->m_physicsGravityX;
    m_physicsGravityY = source->m_physicsGravityY;
    m_physicsPixelsToMetres = source->m_physicsPixelsToMetres;

    for (int32_t k = 0; k < ROOM_BACKGROUND_COUNT; ++k) *m_backgrounds[k] = *source->m_backgrounds[k];
    m_viewsEnabled = source->m_viewsEnabled;
    m_clearDisplayBuffer = source->m_clearDisplayBuffer;
    m_clearViewBackground = source->m_clearViewBackground;

    for (int32_t k = 0; k < ROOM_VIEW_COUNT; ++k) {
        CView& to = *m_views[k];
        const CView& from = *source->m_views[k];
        const int32_t reserved = to.reserved, camera = to.cameraId;
        to = from;
        to.reserved = reserved;
        to.cameraId = camera;
        if (LayerSystemOn)
            to.cameraId = from.cameraId != -1 && g_RoomCopyHooks.cloneCamera ? g_RoomCopyHooks.cloneCamera(from.cameraId) : -1;
    }

    CopyRoomLayers(this, source);

    if (m_ownsRoomData) {
        MakePrivateRoomData(this, source);
    } else {
        m_roomData = source->m_roomData;
        m_instanceRecords = source->m_instanceRecords;
        m_tileRecords = source->m_tileRecords;
    }

    if (createInstances && source->m_roomData) {
        m_tileCount = source->m_tileRecords ? static_cast<int32_t>(source->m_tileRecords->count) : 0;
        if (RoomRecordList* records = source->m_instanceRecords) {
            MEM_FREE(m_createdIds);
            m_createdIds = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * static_cast<size_t>(records->count > 0 ? records->count : 1)));
            m_createdIdCount = 0;
            for (int64_t i = 0; i < records->count; ++i) {
                const uint8_t* r = records->At(i);
                if (!r || ReadI32(r + kObject) < 0) continue;
                if (g_RoomCopyHooks.isCarriedInstanceId && g_RoomCopyHooks.isCarriedInstanceId(ReadI32(r + kId))) continue;
                m_createdIds[m_createdIdCount++] = CreateFromRecord(this, r)->m_id;
            }
        }
        if (RoomRecordList* tiles = source->m_tileRecords; tiles && tiles->count > 0) {
            MEM_FREE(m_tiles);
            m_tileCount = m_tileCapacity = static_cast<int32_t>(tiles->count);
            m_tiles = static_cast<RoomTile*>(MEM_ALLOC(sizeof(RoomTile) * static_cast<size_t>(m_tileCount)));
            for (int32_t i = 0; i < m_tileCount; ++i) {
                const uint8_t* t = tiles->At(i);
                RoomTile& tile = m_tiles[i];
                tile = RoomTile {};
                tile.x = static_cast<float>(ReadI32(t));
                tile.y = static_cast<float>(ReadI32(t + 4));
                tile.background = ReadI32(t + 8);
                tile.sourceLeft = ReadI32(t + 12);
                tile.sourceTop = ReadI32(t + 16);
                tile.width = ReadI32(t + 20);
                tile.height = ReadI32(t + 24);
                tile.depth = static_cast<float>(ReadI32(t + 28));
                tile.id = ReadI32(t + 32);
                tile.xscale = ReadF32(t + 36);
                tile.yscale = ReadF32(t + 40);
                const uint32_t colour = ReadU32(t + 44);
                tile.blend = static_cast<int32_t>(colour & 0xFFFFFF);
                tile.alpha = static_cast<float>(colour >> 24) / 255.0f;
                tile.visible = true;
            }
        }
    }

    if (!createInstances && !m_ownsRoomData) {
        MEM_FREE(m_tiles);
        m_tiles = nullptr;
        m_tileCount = m_tileCapacity = source->m_tileCount;
        if (m_tileCount > 0) {
            m_tiles = static_cast<RoomTile*>(MEM_ALLOC(sizeof(RoomTile) * static_cast<size_t>(m_tileCount)));
            memcpy(static_cast<void*>(m_tiles), source->m_tiles, sizeof(RoomTile) * static_cast<size_t>(m_tileCount));
        }
    }

    for (CInstance* i = source->m_active.first; i; i = i->m_roomNext) {
        CInstance* copy = CopyLiveInstance(i, true);
        InsertByDepth(copy);
        InstanceMap_Insert(copy);
    }
    for (CInstance* i = source->m_deactivated.first; i; i = i->m_roomNext) {
        CInstance* copy = CopyLiveInstance(i, false);
        AppendDeactivated(copy);
        copy->m_instanceFlags |= INSTANCE_FLAG_ON_DEACTIVATED_LIST;
        InstanceMap_Insert(copy);
    }
}

// The new record goes last in a new block holding copies of the old records; the old list is
// freed when this room owns it. A room with private room data points its record at the new list.
int32_t CRoom::AddInstanceRecord(int32_t objectIndex, float x, float y)
{
    RoomRecordList* list = MakeRecordBlock(m_instanceRecords, 1);
    uint8_t* r = list->At(list->count - 1);
    const int32_t id = ++LastInstanceId;
    PutI32(r + kX, static_cast<int32_t>(x));
    PutI32(r + kY, static_cast<int32_t>(y));
    PutI32(r + kObject, objectIndex);
    PutI32(r + kId, id);
    PutI32(r + kCreationCode, 0);
    PutF32(r + kXScale, 1);
    PutF32(r + kYScale, 1);
    PutF32(r + kImageSpeed, 1);
    PutI32(r + kImageIndex, 0);
    PutU32(r + kColour, 0xFFFFFFFF);
    PutF32(r + kRotation, 0);
    PutI32(r + kPreCreationCode, 0);

    if (m_ownsRoomData && m_instanceRecords && m_instanceRecords != m_ownedInstanceRecords) MEM_FREE(m_instanceRecords);
    MEM_FREE(m_ownedInstanceRecords);
    m_ownedInstanceRecords = m_instanceRecords = list;
    if (m_ownsRoomData && m_roomData && ReadU32(m_roomData + kRecordInstances) == ROOM_EMPTY_DATA_SIZE)
        memcpy(m_roomData + ROOM_EMPTY_DATA_SIZE, &m_ownedInstanceRecords, sizeof(RoomRecordList*));
    return id;
}

void CRoom::ClearInstanceRecords() {}

// ---------------------------------------------------------------------------
// Template editing: each looks the template up and does nothing when it does not exist.

void Room_SetWidth(int32_t room, int32_t width)
{
    if (CRoom* r = Room_Get(room)) r->m_width = width;
}

void Room_SetHeight(int32_t room, int32_t height)
{
    if (CRoom* r = Room_Get(room)) r->m_height = height;
}

void Room_SetCaption(int32_t room, const char* caption)
{
    CRoom* r = Room_Get(room);
    if (!r) return;
    MEM_FREE(r->m_caption);
    r->m_caption = CopyText(caption);
}

void Room_SetPersistent(int32_t room, bool persistent)
{
    if (CRoom* r = Room_Get(room)) r->m_persistent = persistent;
}

void Room_SetBackgroundColour(int32_t room, int32_t colour, bool show)
{
    CRoom* r = Room_Get(room);
    if (!r) return;
    r->m_colour = colour;
    r->m_showColour = show;
}

void Room_SetViewport(int32_t room, int32_t view, bool visible, int32_t x, int32_t y, int32_t width, int32_t height)
{
    CRoom* r = Room_Get(room);
    if (!r || view < 0 || view >= ROOM_VIEW_COUNT) return;
    CView& v = *r->m_views[view];
    v.visible = visible;
    v.portX = x;
    v.portY = y;
    v.portWidth = width;
    v.portHeight = height;
}

void Room_GetViewport(int32_t room, int32_t view, int32_t out[5])
{
    for (int32_t k = 0; k < 5; ++k) out[k] = 0;
    CRoom* r = Room_Get(room);
    if (!r || view < 0 || view >= ROOM_VIEW_COUNT) return;
    const CView& v = *r->m_views[view];
    out[0] = v.visible ? 1 : 0;
    out[1] = v.portX;
    out[2] = v.portY;
    out[3] = v.portWidth;
    out[4] = v.portHeight;
}

void Room_SetViewEnabled(int32_t room, bool enabled)
{
    if (CRoom* r = Room_Get(room)) r->m_viewsEnabled = enabled;
}

int32_t Room_GetCamera(int32_t room, int32_t view)
{
    CRoom* r = Room_Get(room);
    if (!r || view < 0 || view >= ROOM_VIEW_COUNT) return -1;
    return r->m_views[view]->cameraId;
}

void Room_SetCamera(int32_t room, int32_t view, int32_t camera)
{
    CRoom* r = Room_Get(room);
    if (!r || view < 0 || view >= ROOM_VIEW_COUNT) return;
    r->m_views[view]->cameraId = camera;
}

int32_t Room_InstanceAdd(int32_t room, float x, float y, int32_t objectIndex)
{
    CRoom* r = Room_Get(room);
    return r ? r->AddInstanceRecord(objectIndex, x, y) : -1;
}

void Room_InstanceClear(int32_t room)
{
    if (CRoom* r = Room_Get(room)) r->ClearInstanceRecords();
}
