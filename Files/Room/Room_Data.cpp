// The ROOM chunk: bound checks over every offset it holds, the chunk reader and room loading.
#include "Files/Room/Room_Data.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Room/Room_LayerData.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Table.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Platform/ByteRead.h"
#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace {

// Record field offsets.
constexpr uint32_t kName = 0, kCaption = 4, kWidth = 8, kHeight = 12, kSpeed = 16, kPersistent = 20, kColour = 24,
                   kShowColour = 28, kCreationCode = 32, kFlags = 36, kBackgrounds = 40, kViews = 44, kInstances = 48,
                   kTiles = 52, kPhysics = 56, kGravityX = 76, kGravityY = 80, kPixelsToMetres = 84,
                   kLayers = 88;
// Flags words from this value on (record version 2) carry a layer list.
constexpr int32_t kLayersFromFlags = 0x20000;
// Bytes of a record the reader reads: through the tile list before format 6, through the
// pixels-to-metres scale from 6.
constexpr uint32_t kRecordBytesOld = 56, kRecordBytes = 88;
constexpr uint32_t kInstanceCreationCode = 16, kInstancePreCreationCode = 44;

constexpr uint32_t FLAG_VIEWS_ENABLED = 0x1, FLAG_CLEAR_DISPLAY_BUFFER = 0x2, FLAG_KEEP_VIEW_BACKGROUND = 0x4;

void WriteI32(uint8_t* p, int32_t v) { memcpy(p, &v, sizeof v); }

std::string Describe(const char* format, uint64_t a, uint64_t b)
{
    char text[200];
    snprintf(text, sizeof text, format, static_cast<unsigned long long>(a), static_cast<unsigned long long>(b));
    return text;
}

// A pointer list at `list` (0: empty) of at most `most` entries, each `entryBytes` long and
// inside the image.
bool ListFits(const ImageBounds& image, uint32_t list, int64_t most, uint32_t entryBytes, const char* what, std::string* error)
{
    if (list == 0) return true;
    if (!image.Has(list, 4)) {
        *error = Describe((std::string("ROOM: ") + what + " list offset %llu outside the file (%llu bytes)").c_str(), list, image.Size());
        return false;
    }
    const int32_t count = ReadI32(image.Base() + list);
    if (count < 0 || count > most || !image.Has(static_cast<uint64_t>(list) + 4, 4 * static_cast<uint64_t>(count))) {
        *error = Describe((std::string("ROOM: ") + what + " list at %llu has a bad count %llu").c_str(), list, static_cast<uint32_t>(count));
        return false;
    }
    for (int32_t k = 0; k < count; ++k) {
        const uint32_t entry = ReadU32(image.Base() + list + 4 + 4 * static_cast<uint64_t>(k));
        if (entry == 0 || !image.Has(entry, entryBytes)) {
            *error = Describe((std::string("ROOM: ") + what + " entry offset %llu outside the file (%llu bytes)").c_str(), entry, image.Size());
            return false;
        }
    }
    return true;
}

bool RecordFits(const ImageBounds& image, uint32_t record, std::string* error)
{
    const uint32_t bytes = g_GameHeader.version >= 6 ? kRecordBytes : kRecordBytesOld;
    if (!image.Has(record, bytes)) {
        *error = Describe("ROOM: room record at %llu runs past the file (%llu bytes)", record, image.Size());
        return false;
    }
    const uint8_t* r = image.Base() + record;
    const uint32_t name = ReadU32(r + kName), caption = ReadU32(r + kCaption);
    if (name == 0 || !image.IsString(name)) {
        *error = Describe("ROOM: room name offset %llu outside the file (%llu bytes)", name, image.Size());
        return false;
    }
    if (caption && !image.IsString(caption)) {
        *error = Describe("ROOM: room caption offset %llu outside the file (%llu bytes)", caption, image.Size());
        return false;
    }
    if (!(ListFits(image, ReadU32(r + kBackgrounds), ROOM_BACKGROUND_COUNT, ROOM_BACKGROUND_ENTRY_SIZE, "background", error) &&
          ListFits(image, ReadU32(r + kViews), ROOM_VIEW_COUNT, ROOM_VIEW_ENTRY_SIZE, "view", error) &&
          ListFits(image, ReadU32(r + kInstances), INT32_MAX, ROOM_INSTANCE_RECORD_SIZE, "instance", error) &&
          ListFits(image, ReadU32(r + kTiles), INT32_MAX, ROOM_TILE_RECORD_SIZE, "tile", error)))
        return false;
    if (ReadI32(r + kFlags) < kLayersFromFlags) return true;
    if (!image.Has(record, kLayers + 4)) {
        *error = Describe("ROOM: room record at %llu too short for its layer list (%llu bytes in the file)", record, image.Size());
        return false;
    }
    return ValidateRoomLayers(image, ReadU32(r + kLayers), error);
}

// Count and entry offsets of a pointer list; an offset of 0 is an empty list.
int32_t ListCount(const uint8_t* image, uint32_t list) { return list ? ReadI32(image + list) : 0; }
uint8_t* ListEntry(uint8_t* image, uint32_t list, int32_t k) { return image + ReadU32(image + list + 4 + 4 * static_cast<size_t>(k)); }

RoomRecordList* PointAtRecords(uint8_t* image, uint32_t list, int32_t count)
{
    RoomRecordList* records = RoomRecordList::Allocate(count);
    for (int32_t k = 0; k < count; ++k) records->Records()[k] = ListEntry(image, list, k);
    return records;
}

} // namespace

bool ValidateRoomsChunk(const uint8_t* payload, uint32_t length, const ImageBounds& image, std::string* error)
{
    if (length < 4) {
        *error = Describe("ROOM: chunk too short for its count: %llu bytes, %llu needed", length, 4);
        return false;
    }
    const uint32_t count = ReadU32(payload);
    if (count > (length - 4) / 4 || count > INT32_MAX) {
        *error = Describe("ROOM: chunk lists %llu rooms but holds only %llu bytes", count, length);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = ReadU32(payload + 4 + 4 * static_cast<uint64_t>(i));
        if (record && !RecordFits(image, record, error)) return false;
    }
    return true;
}

// The camera the last template view of this load was given (-1: none).
static int32_t s_lastTemplateCamera = -1;

// Slot i gets a new template and a copy of its name; offset 0 leaves the slot empty.
bool ReadRoomsChunk(const uint8_t* payload, uint32_t, uint8_t* image)
{
    const int32_t count = static_cast<int32_t>(ReadU32(payload));
    s_lastTemplateCamera = -1;
    Room_SetTableLength(count);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(payload + 4 + 4 * static_cast<size_t>(i));
        CRoom* room = nullptr;
        char* name = nullptr;
        if (offset) {
            room = new CRoom;
            room->LoadFromData(image + offset, image);
            name = DuplicateString(reinterpret_cast<const char*>(image + ReadU32(image + offset + kName)));
        }
        Room_SetTemplate(i, room, name);
    }
    // Cameras made later do not take the templates' slots.
    if (s_lastTemplateCamera >= 0) g_CameraManager.m_searchStart = s_lastTemplateCamera;
    return true;
}

bool CRoom::LoadFromData(uint8_t* record, uint8_t* image)
{
    MEM_FREE(m_caption);
    MEM_FREE(m_creationCodeText);
    Clear();
    ResetLayerMaps();
    m_roomData = record;
    MEM_FREE(m_name);
    m_name = DuplicateString(reinterpret_cast<const char*>(image + ReadU32(record + kName)));
    const uint32_t caption = ReadU32(record + kCaption);
    m_caption = caption ? DuplicateString(reinterpret_cast<const char*>(image + caption)) : nullptr;

    m_width = ReadI32(record + kWidth);
    m_height = ReadI32(record + kHeight);
    m_speed = ReadI32(record + kSpeed);
    m_colour = ReadI32(record + kColour);
    m_persistent = ReadI32(record + kPersistent) != 0;
    m_showColour = ReadI32(record + kShowColour) != 0;

    m_creationCodeText = DuplicateString("");
    const int32_t code = ReadI32(record + kCreationCode);
    m_creationCode = code != -1 ? new CCode(code, 0) : nullptr;

    const uint32_t flags = ReadU32(record + kFlags);
    m_viewsEnabled = (flags & FLAG_VIEWS_ENABLED) != 0;
    m_clearDisplayBuffer = (flags & FLAG_CLEAR_DISPLAY_BUFFER) != 0;
    m_clearViewBackground = (flags & FLAG_KEEP_VIEW_BACKGROUND) == 0;
    m_physicsWorldEnabled = false;

    if (g_GameHeader.version >= 6) {
        m_physicsWorldEnabled = ReadI32(record + kPhysics) != 0;
        m_physicsGravityX = static_cast<int32_t>(ReadF32(record + kGravityX));
        m_physicsGravityY = static_cast<int32_t>(ReadF32(record + kGravityY));
        m_physicsPixelsToMetres = ReadF32(record + kPixelsToMetres);
    }

    const uint32_t backgrounds = ReadU32(record + kBackgrounds);
    for (int32_t k = 0; k < ListCount(image, backgrounds) && k < ROOM_BACKGROUND_COUNT; ++k) {
        const uint8_t* e = ListEntry(image, backgrounds, k);
        RoomBackground& b = *m_backgrounds[k];
        b.visible = ReadI32(e) != 0;
        b.foreground = ReadI32(e + 4) != 0;
        b.index = ReadI32(e + 8);
        b.x = static_cast<float>(ReadI32(e + 12));
        b.y = static_cast<float>(ReadI32(e + 16));
        b.tileHorizontally = ReadI32(e + 20) != 0;
        b.tileVertically = ReadI32(e + 24) != 0;
        b.hspeed = static_cast<float>(ReadI32(e + 28));
        b.vspeed = static_cast<float>(ReadI32(e + 32));
        b.blend = 0xFFFFFF;
        b.alpha = 1;
    }

    const uint32_t views = ReadU32(record + kViews);
    for (int32_t k = 0; k < ListCount(image, views) && k < ROOM_VIEW_COUNT; ++k) {
        const uint8_t* e = ListEntry(image, views, k);
        CView& v = *m_views[k];
        v.visible = ReadI32(e) != 0;
        v.viewX = static_cast<float>(ReadI32(e + 4));
        v.viewY = static_cast<float>(ReadI32(e + 8));
        v.viewWidth = static_cast<float>(ReadI32(e + 12));
        v.viewHeight = static_cast<float>(ReadI32(e + 16));
        v.portX = ReadI32(e + 20);
        v.portY = ReadI32(e + 24);
        v.portWidth = ReadI32(e + 28);
        v.portHeight = ReadI32(e + 32);
        v.hborder = ReadI32(e + 36);
        v.vborder = ReadI32(e + 40);
        v.hspeed = ReadI32(e + 44);
        v.vspeed = ReadI32(e + 48);
        v.followedObject = ReadI32(e + 52);
        v.angle = 0;
        if (LayerSystemOn)
            if (CCamera* camera = g_CameraManager.CreateCameraFromView(&v)) {
                v.cameraId = camera->GetID();
                s_lastTemplateCamera = v.cameraId;
            }
    }

    // Instance records keep code-object table indices in place of code indices from now on.
    MEM_FREE(m_ownedInstanceRecords);
    m_ownedInstanceRecords = nullptr;
    const uint32_t instances = ReadU32(record + kInstances);
    const int32_t instanceCount = ListCount(image, instances);
    if (instanceCount != 0) {
        m_ownedInstanceRecords = PointAtRecords(image, instances, instanceCount);
        for (int32_t k = 0; k < instanceCount; ++k) {
            uint8_t* r = m_ownedInstanceRecords->At(k);
            WriteI32(r + kInstanceCreationCode, AddCodeObject(ReadI32(r + kInstanceCreationCode), 0));
            WriteI32(r + kInstancePreCreationCode, AddCodeObject(ReadI32(r + kInstancePreCreationCode), 0));
        }
    } else {
        WriteI32(record + kInstances, 0);
    }
    m_instanceRecords = m_ownedInstanceRecords;

    MEM_FREE(m_ownedTileRecords);
    const uint32_t tiles = ReadU32(record + kTiles);
    m_ownedTileRecords = PointAtRecords(image, tiles, ListCount(image, tiles));
    m_tileRecords = m_ownedTileRecords;

    if (static_cast<int32_t>(flags) >= kLayersFromFlags) {
        const uint32_t layers = ReadU32(record + kLayers);
        LoadRoomLayers(this, layers ? image + layers : nullptr, image);
    }
    return true;
}

// The loaded image is the loader's own writable copy; the reader rewrites code fields in it.
bool ReadRooms(const ChunkView& chunk, const ImageBounds& image, std::string* error)
{
    if (!ValidateRoomsChunk(chunk.payload, chunk.length, image, error)) return false;
    return ReadRoomsChunk(chunk.payload, chunk.length, const_cast<uint8_t*>(image.Base()));
}
