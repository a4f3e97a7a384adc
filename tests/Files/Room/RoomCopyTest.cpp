// Layers read from a written ROOM chunk (and damaged ones refused), run-time copies of rooms,
// duplicates and assignments, placement records added by scripts, and saved layer blocks.
#include "Common/GameDataTestSupport.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_CodeObject.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Copy.h"
#include "Files/Room/Room_Data.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Table.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Files/Object/SpriteFixture.h"
#include "Platform/ByteRead.h"
#include "tools/datafile/DataFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using datatest::Build;
using datatest::Bytes;
using datatest::PutU32;

int32_t s_created = 0;

RValue* OnCreate(QPObjectBase*, QPObjectBase*, RValue* r, int, RValue**)
{
    ++s_created;
    return r;
}

CompiledScriptEntry s_table[] = {{"room_copy_Create", &OnCreate, nullptr}};

class RoomCopyTest : public testsupport::SpriteWorldTest {
protected:
    void SetUp() override
    {
        SpriteWorldTest::SetUp();
        Link(s_table, 1);
        m_savedHasCode = g_GameHasCode;
        g_GameHasCode = true;
        m_savedLayers = LayerSystemOn;
        m_savedLastId = LastInstanceId;
        m_savedHooks = g_RoomCopyHooks;
        m_savedRoomHooks = g_RoomStateHooks;
        m_savedInstanceHooks = g_InstanceHooks;
        LayerSystemOn = true;
        Room_Init();
        m_object = MakeObject();
        AddEvent(m_object, EVENT_CREATE, 0, 0);
        s_created = 0;
    }
    void TearDown() override
    {
        Room_SetCurrent(nullptr);
        delete m_runTime;
        Room_FreeAll();
        FreeCodeObjectTable();
        g_GameHasCode = m_savedHasCode;
        LayerSystemOn = m_savedLayers;
        LastInstanceId = m_savedLastId;
        g_RoomCopyHooks = m_savedHooks;
        g_RoomStateHooks = m_savedRoomHooks;
        g_InstanceHooks = m_savedInstanceHooks;
        ResetHeader();
        ResetCollisionTree();
        SpriteWorldTest::TearDown();
    }

    // Room 0 with instances, a legacy tile and five layers of every type; slot 1 empty;
    // room 2 plain.
    datafile::DataFileWriter Writer() const
    {
        datafile::DataFileWriter w(nullptr, 0);
        datafile::RoomSpec r;
        r.name = "rmLayers";
        r.caption = "Layers";
        r.width = 800;
        const int32_t o = m_object->m_index;
        r.instances = {{10, 20, o, 200001, "", 1, 1, 1, 2, 0x80FF0000, 0, ""},
                       {0, 0, -1, 200002, "", 1, 1, 1, 0, 0xFFFFFFFF, 0, ""},
                       {30, 40, o, 200003, "", 1, 1, 0.5f, 0, 0xFFFFFFFF, 0, ""},
                       {50, 60, o, 200004, "", 2, 1, 1, 0, 0xFFFFFFFF, 45, ""}};
        r.tiles = {{1, 2, 3, 4, 5, 6, 7, 8, 10000001, 1, 1, 0x00FFFFFF}};
        datafile::RoomLayerSpec instances;
        instances.name = "Instances";
        instances.id = 7;
        instances.type = 2;
        instances.depth = 100;
        instances.instances = {200001, 200003};
        datafile::RoomLayerSpec back;
        back.name = "Back";
        back.id = 3;
        back.type = 1;
        back.depth = 300;
        back.x = 1.5f;
        back.hspeed = -2;
        back.visible = false;
        back.background = {true, true, 5, true, false, true, 0x80123456, 1, 0.5f, 1};
        datafile::RoomLayerSpec assets;
        assets.name = "Assets";
        assets.id = 12;
        assets.type = 3;
        assets.depth = -50;
        assets.tiles = {{16, 32, 4, 8, 8, 16, 16, 0, 0, 2, 3, 0x40FFFFFF}, {48, 32, 4, 24, 8, 16, 16, 0, 0, 1, 1, 0xFFFFFFFF}};
        assets.sprites = {{"spr1", 6, 100, 200, 2, 2, 0xFF00FF00, 0.25f, 1, 3, 90}, {"spr2", 7}};
        assets.sequences = {{"seq1", 2, 5, 6, 1, 1, 0xFFFFFFFF, 1.5f, 0, 10, 0}};
        datafile::RoomLayerSpec tiles;
        tiles.name = "Tiles";
        tiles.id = 9;
        tiles.type = 4;
        tiles.depth = 200;
        tiles.tileset = 2;
        tiles.tilemapWidth = 3;
        tiles.tilemapHeight = 2;
        tiles.cells = {1, 2, 3, 4, 5, 0x10000006};
        datafile::RoomLayerSpec odd;
        odd.name = "Odd";
        odd.id = 5;
        odd.type = 5;
        odd.depth = 100;
        r.layers = {instances, back, assets, tiles, odd};
        w.AddRoom(r);
        w.AddEmptyRoomSlot();
        datafile::RoomSpec plain;
        plain.name = "rmPlain";
        w.AddRoom(plain);
        return w;
    }

    static uint32_t RecordOf(const Bytes& file, int32_t i) { return datatest::RecordOffset(file, "ROOM", i); }
    // Offset of layer k of room 0's layer list.
    static uint32_t LayerOf(const Bytes& file, int32_t k)
    {
        const uint32_t list = ReadU32(file.data() + RecordOf(file, 0) + 88);
        return ReadU32(file.data() + list + 4 + 4 * static_cast<size_t>(k));
    }

    static bool ReadRoomChunk(Bytes& file, std::string* error = nullptr)
    {
        g_GameHeader.version = 14;
        return datatest::ReadChunk(file, "ROOM", &ReadRooms, error);
    }

    // The template's run-time copy, made current, as room start makes it.
    CRoom* Enter(int32_t index)
    {
        Room_SetCurrent(nullptr);
        delete m_runTime;
        m_runTime = new CRoom;
        Room_SetCurrent(m_runTime);
        m_runTime->CopyFrom(Room_Get(index), false, true);
        return m_runTime;
    }

    static std::vector<std::string> LayerNames(CRoom* room)
    {
        std::vector<std::string> names;
        for (CLayer* l = room->m_layers.first; l; l = l->m_next) names.push_back(l->m_name ? l->m_name : "");
        return names;
    }
    static std::vector<int32_t> ElementIds(CLayer* layer)
    {
        std::vector<int32_t> ids;
        for (CLayerElement* e = layer->m_elements.first; e; e = e->m_next) ids.push_back(e->m_id);
        return ids;
    }
    static std::vector<int32_t> Kinds(CLayer* layer)
    {
        std::vector<int32_t> kinds;
        for (CLayerElement* e = layer->m_elements.first; e; e = e->m_next) kinds.push_back(e->m_kind);
        return kinds;
    }
    static std::vector<int32_t> CreatedIds(CRoom* room)
    {
        return std::vector<int32_t>(room->m_createdIds, room->m_createdIds + room->m_createdIdCount);
    }

    CObjectDef* m_object = nullptr;
    CRoom* m_runTime = nullptr;
    bool m_savedHasCode = false;
    bool m_savedLayers = false;
    int32_t m_savedLastId = 0;
    RoomCopyHooks m_savedHooks {};
    RoomStateHooks m_savedRoomHooks {};
    InstanceHooks m_savedInstanceHooks {};
};

// ---------------------------------------------------------------------------
// Layers from the ROOM chunk

TEST_F(RoomCopyTest, LayersAreReadFromTheRoomChunk)
{
    Bytes file = Build(Writer());
    const int32_t counter = ElementIdCounter;
    ASSERT_TRUE(ReadRoomChunk(file));
    CRoom* t = Room_Get(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(LayerNames(t), std::vector<std::string>({"Assets", "Instances", "Odd", "Tiles", "Back"}));
    EXPECT_GE(HighestLoadedLayerId, 12);
    EXPECT_EQ(ElementIdCounter, counter + 2 + 1 + 5 + 1);
    EXPECT_EQ(Room_Get(2)->m_layers.count, 0);

    // Names stay in the image.
    CLayer* back = FindLayerById(t, 3);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(back->m_name), file.data() + ReadU32(file.data() + LayerOf(file, 1)));
    EXPECT_FALSE(back->m_visible);
    EXPECT_FLOAT_EQ(back->m_xOffset, 1.5f);
    EXPECT_FLOAT_EQ(back->m_hspeed, -2);
    EXPECT_FALSE(back->m_dynamic);
    ASSERT_EQ(back->m_elements.count, 1);
    auto* bg = static_cast<CLayerBackgroundElement*>(back->m_elements.first);
    ASSERT_EQ(bg->m_kind, LAYER_ELEMENT_BACKGROUND);
    EXPECT_EQ(bg->m_name, back->m_name);
    const CLayerBackgroundData& d = *bg->m_background;
    EXPECT_TRUE(d.visible && d.foreground && d.htiled && !d.vtiled && d.stretch);
    EXPECT_EQ(d.spriteIndex, 5);
    EXPECT_EQ(d.blend, 0x123456u);
    EXPECT_FLOAT_EQ(d.alpha, 128.0f / 255);
    EXPECT_EQ(std::vector<float>({d.xscale, d.yscale, d.imageIndex, d.imageSpeed}), std::vector<float>({1, 1, 1, 0.5f}));
    EXPECT_EQ(d.speedType, 1);

    // Every element goes to the front: a template lists them in reverse record order.
    CLayer* inst = FindLayerByName(t, "instances");
    std::vector<int32_t> ids;
    for (CLayerElement* e = inst->m_elements.first; e; e = e->m_next) {
        auto* ie = static_cast<CLayerInstanceElement*>(e);
        EXPECT_EQ(ie->m_instance, nullptr);
        EXPECT_FALSE(ie->m_initialised);
        ids.push_back(ie->m_instanceId);
    }
    EXPECT_EQ(ids, std::vector<int32_t>({200003, 200001}));
    EXPECT_EQ(FindInstanceElement(t, 200001)->m_layer, inst);

    CLayer* assets = FindLayerById(t, 12);
    EXPECT_EQ(Kinds(assets), std::vector<int32_t>({LAYER_ELEMENT_SEQUENCE, LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_SPRITE,
                                                   LAYER_ELEMENT_TILE, LAYER_ELEMENT_TILE}));
    auto* spr1 = static_cast<CLayerSpriteElement*>(FindElementInLayerByName(assets, "SPR1"));
    ASSERT_NE(spr1, nullptr);
    EXPECT_EQ(spr1->m_spriteIndex, 6);
    EXPECT_EQ(std::vector<float>({spr1->m_x, spr1->m_y, spr1->m_xscale, spr1->m_imageSpeed, spr1->m_imageIndex, spr1->m_sequenceHead, spr1->m_angle}),
              std::vector<float>({100, 200, 2, 0.25f, 3, 3, 90}));
    EXPECT_EQ(spr1->m_blend, 0x00FF00u);
    EXPECT_FLOAT_EQ(spr1->m_alpha, 1);
    EXPECT_EQ(spr1->m_speedType, 1);
    auto* seq = static_cast<CLayerSequenceElement*>(assets->m_elements.first);
    EXPECT_STREQ(seq->m_name, "seq1");
    EXPECT_EQ(seq->m_sequenceIndex, 2);
    EXPECT_EQ(std::vector<float>({seq->m_x, seq->m_y, seq->m_speedScale, seq->m_headPosition}), std::vector<float>({5, 6, 1.5f, 10}));
    auto* tile = static_cast<CLayerTileElement*>(assets->m_elements.last);   // the first record
    EXPECT_TRUE(tile->m_visible);
    EXPECT_EQ(std::vector<int32_t>({tile->m_spriteIndex, tile->m_left, tile->m_top, tile->m_width, tile->m_height}),
              std::vector<int32_t>({4, 8, 8, 16, 16}));
    EXPECT_EQ(std::vector<float>({tile->m_x, tile->m_y, tile->m_xscale, tile->m_yscale}), std::vector<float>({16, 32, 2, 3}));
    EXPECT_FLOAT_EQ(tile->m_alpha, 64.0f / 255);
    EXPECT_EQ(tile->m_name, nullptr);

    CLayer* tiles = FindLayerById(t, 9);
    auto* map = static_cast<CLayerTilemapElement*>(tiles->m_elements.first);
    ASSERT_EQ(map->m_kind, LAYER_ELEMENT_TILEMAP);
    EXPECT_EQ(map->m_tileset, 2);
    EXPECT_EQ(map->m_width, 3);
    EXPECT_EQ(map->m_height, 2);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(map->m_cells), file.data() + LayerOf(file, 3) + 48);   // used in place
    EXPECT_FALSE(map->m_ownsCells);
    EXPECT_EQ(map->m_cells[5], 0x10000006u);
    EXPECT_EQ(map->m_mask, 0x7FFFFFFFu);
    EXPECT_EQ(FindLayerById(t, 5)->m_elements.count, 0);
}

// Each damage is refused with a reason, before anything is read.
TEST_F(RoomCopyTest, DamagedLayerRecordsAreRefused)
{
    using Damage = std::function<void(Bytes&)>;
    auto layerField = [](int32_t k, uint32_t field, uint32_t value) {
        return [=](Bytes& f) { PutU32(f, LayerOf(f, k) + field, value); };
    };
    auto assetList = [](uint32_t which, uint32_t at, uint32_t value) {
        return [=](Bytes& f) { PutU32(f, ReadU32(f.data() + LayerOf(f, 2) + 36 + which) + at, value); };
    };
    const std::pair<const char*, Damage> cases[] = {
        {"layer list past the file", [](Bytes& f) { PutU32(f, RecordOf(f, 0) + 88, static_cast<uint32_t>(f.size())); }},
        {"layer count past the file", [](Bytes& f) { PutU32(f, ReadU32(f.data() + RecordOf(f, 0) + 88), 0x10000000); }},
        {"negative layer count", [](Bytes& f) { PutU32(f, ReadU32(f.data() + RecordOf(f, 0) + 88), 0xFFFFFFFF); }},
        {"layer entry offset 0", [](Bytes& f) { PutU32(f, ReadU32(f.data() + RecordOf(f, 0) + 88) + 4, 0); }},
        {"layer name past the file", layerField(0, 0, 0xFFFFFF00)},
        {"negative instance count", layerField(0, 36, 0xFFFFFFFF)},
        {"instance ids past the file", layerField(0, 36, 0x20000000)},
        {"tilemap larger than the file", layerField(3, 40, 0x10000)},
        {"negative tilemap width", layerField(3, 40, 0xFFFFFFFF)},
        {"sprite list past the file", layerField(2, 40, 0xFFFFFFF0)},
        {"tile record offset 0", assetList(0, 4, 0)},
        {"sprite record past the file", assetList(4, 8, static_cast<uint32_t>(-40))},
        {"sprite name past the file", [](Bytes& f) {
             const uint32_t list = ReadU32(f.data() + LayerOf(f, 2) + 40);
             PutU32(f, ReadU32(f.data() + list + 4), 0x7FFFFFF0);
         }},
        {"background layer cut by the end", [](Bytes& f) {
             PutU32(f, f.size() - 32, 1);   // a type-1 header in the last 40 bytes
             PutU32(f, ReadU32(f.data() + RecordOf(f, 0) + 88) + 4, static_cast<uint32_t>(f.size()) - 40);
         }},
    };
    for (const auto& [what, damage] : cases) {
        Room_Init();
        Room_Add();
        Bytes file = Build(Writer());
        damage(file);
        std::string error;
        EXPECT_FALSE(ReadRoomChunk(file, &error)) << what;
        EXPECT_NE(error.find("ROOM: "), std::string::npos) << what << ": " << error;
        EXPECT_EQ(Room_Count(), 1) << what;
    }
    // A negative asset count is an empty list, not damage; a record of version 1 has no layers.
    Bytes file = Build(Writer());
    PutU32(file, ReadU32(file.data() + LayerOf(file, 2) + 36), 0xFFFFFFFF);
    ASSERT_TRUE(ReadRoomChunk(file));
    EXPECT_EQ(Kinds(FindLayerById(Room_Get(0), 12)).size(), 3u);
    Bytes old = Build(Writer());
    PutU32(old, RecordOf(old, 0) + 36, 0x10000);
    PutU32(old, RecordOf(old, 0) + 88, 0xFFFFFFFF);
    ASSERT_TRUE(ReadRoomChunk(old));
    EXPECT_EQ(Room_Get(0)->m_layers.count, 0);
}

// ---------------------------------------------------------------------------
// Run-time copies

TEST_F(RoomCopyTest, CopyCreatesPlacedInstancesWithoutEventsInOrder)
{
    Bytes file = Build(Writer());
    ASSERT_TRUE(ReadRoomChunk(file));
    CRoom* t = Room_Get(0);
    CRoom* r = Enter(0);
    EXPECT_EQ(CreatedIds(r), std::vector<int32_t>({200001, 200003, 200004}));
    EXPECT_EQ(s_created, 0);
    EXPECT_EQ(r->m_active.count, 3);
    EXPECT_STREQ(r->m_caption, "Layers");
    EXPECT_EQ(r->m_width, 800);
    EXPECT_EQ(r->m_roomData, t->m_roomData);
    EXPECT_EQ(r->m_instanceRecords, t->m_instanceRecords);

    CInstance* a = FindInstanceById(200001);
    CInstance* c = FindInstanceById(200003);
    CInstance* d = FindInstanceById(200004);
    ASSERT_TRUE(a && c && d);
    EXPECT_EQ(std::vector<float>({a->m_x, a->m_y, a->m_imageIndex, a->m_alpha}), std::vector<float>({10, 20, 2, 128.0f / 255}));
    EXPECT_EQ(a->m_blend, 0xFF0000u);
    EXPECT_FALSE(a->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED);
    EXPECT_TRUE(c->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED);
    EXPECT_FALSE(d->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED);
    EXPECT_FLOAT_EQ(d->m_angle, 45);
    EXPECT_FLOAT_EQ(c->m_imageSpeed, 0.5f);

    // The copy keeps the template's layer and element ids, in record order again.
    EXPECT_EQ(LayerNames(r), LayerNames(t));
    CLayer* inst = FindLayerById(r, 7);
    ASSERT_NE(inst, nullptr);
    EXPECT_NE(inst, FindLayerById(t, 7));
    std::vector<int32_t> templateIds = ElementIds(FindLayerById(t, 12));
    EXPECT_EQ(ElementIds(FindLayerById(r, 12)), std::vector<int32_t>(templateIds.rbegin(), templateIds.rend()));
    // Placed instances are bound to the elements the template holds for their ids.
    for (CInstance* i : {a, c}) {
        EXPECT_TRUE(i->m_instanceFlags & INSTANCE_FLAG_ON_LAYER);
        EXPECT_EQ(i->m_layerId, 7);
        EXPECT_FLOAT_EQ(i->m_depth, 100);
        EXPECT_EQ(FindInstanceElement(r, i->m_id)->m_id, FindInstanceElement(t, i->m_id)->m_id);
    }
    EXPECT_EQ(FindInstanceElement(t, 200001)->m_instance, nullptr);
    EXPECT_FALSE(d->m_instanceFlags & INSTANCE_FLAG_ON_LAYER);
    // The copy owns its tilemap cells; the template's stay in the image.
    auto* copied = static_cast<CLayerTilemapElement*>(FindLayerById(r, 9)->m_elements.first);
    auto* original = static_cast<CLayerTilemapElement*>(FindLayerById(t, 9)->m_elements.first);
    EXPECT_TRUE(copied->m_ownsCells);
    EXPECT_NE(copied->m_cells, original->m_cells);
    EXPECT_EQ(std::vector<uint32_t>(copied->m_cells, copied->m_cells + 6), std::vector<uint32_t>(original->m_cells, original->m_cells + 6));

    // Legacy tiles become live tiles.
    ASSERT_EQ(r->m_tileCount, 1);
    EXPECT_EQ(r->m_tiles[0].id, 10000001);
    EXPECT_FLOAT_EQ(r->m_tiles[0].depth, 8);
    EXPECT_FLOAT_EQ(r->m_tiles[0].alpha, 0);
    EXPECT_TRUE(r->m_tiles[0].visible);
    EXPECT_EQ(r->m_tiles[0].blend, 0xFFFFFF);

    // Room start binds the rest: the unplaced instance gets the dynamic layer of its depth.
    InitRoomLayers(r);
    EXPECT_TRUE(d->m_instanceFlags & INSTANCE_FLAG_ON_LAYER);
    EXPECT_TRUE(FindLayerById(r, d->m_layerId)->m_dynamic);
    EXPECT_EQ(FindLayerById(r, 7)->m_elements.count, 2);
    EXPECT_EQ(s_created, 0);
}

// An instance carried in from the previous room takes the place of its placement record.
TEST_F(RoomCopyTest, CarriedInstancesAreNotCreatedAgain)
{
    Bytes file = Build(Writer());
    ASSERT_TRUE(ReadRoomChunk(file));
    g_RoomCopyHooks.isCarriedInstanceId = [](int32_t id) { return id == 200003; };
    CRoom* r = Enter(0);
    EXPECT_EQ(CreatedIds(r), std::vector<int32_t>({200001, 200004}));
    EXPECT_EQ(FindInstanceById(200003), nullptr);
    // Its element waits unbound for the carried instance.
    EXPECT_EQ(FindInstanceElement(r, 200003)->m_instance, nullptr);
}

// Cameras of copied views are clones with the layer system on; -1 stays -1.
TEST_F(RoomCopyTest, CopiedViewsGetClonedCameras)
{
    CRoom source;
    source.m_views[0]->cameraId = 4;
    source.m_views[0]->viewWidth = 320;
    source.m_views[1]->cameraId = -1;
    source.m_views[0]->reserved = 77;
    g_RoomCopyHooks.cloneCamera = [](int32_t id) { return id + 100; };
    CRoom copy;
    copy.CopyFrom(&source, false, false);
    EXPECT_EQ(copy.m_views[0]->cameraId, 104);
    EXPECT_EQ(copy.m_views[1]->cameraId, -1);
    EXPECT_FLOAT_EQ(copy.m_views[0]->viewWidth, 320);
    EXPECT_EQ(copy.m_views[0]->reserved, -1);
}

// ---------------------------------------------------------------------------
// Duplicates, assignments and records added by scripts

TEST_F(RoomCopyTest, DuplicatesOwnTheirRecordsAndHoldNoInstances)
{
    Bytes file = Build(Writer());
    ASSERT_TRUE(ReadRoomChunk(file));
    CRoom* t = Room_Get(0);
    const int32_t n = Room_Duplicate(0);
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(Room_GetName(n), "__newroom3");
    CRoom* dup = Room_Get(n);
    ASSERT_NE(dup, nullptr);
    EXPECT_TRUE(dup->m_ownsRoomData);
    EXPECT_EQ(dup->m_active.count, 0);
    EXPECT_EQ(dup->m_tileCount, 1);
    EXPECT_EQ(dup->m_tiles, nullptr);
    ASSERT_NE(dup->m_instanceRecords, t->m_instanceRecords);
    ASSERT_EQ(dup->m_instanceRecords->count, 4);
    for (int64_t i = 0; i < 4; ++i) {
        EXPECT_NE(dup->m_instanceRecords->At(i), t->m_instanceRecords->At(i));
        EXPECT_EQ(memcmp(dup->m_instanceRecords->At(i), t->m_instanceRecords->At(i), 48), 0) << i;
    }
    EXPECT_EQ(ReadU32(dup->m_roomData + 48), 88u);
    EXPECT_EQ(ReadU32(dup->m_roomData + 52), 96u);
    EXPECT_EQ(LayerNames(dup), LayerNames(t));
    EXPECT_EQ(Room_Duplicate(1), -1);
    EXPECT_EQ(Room_Count(), 4);

    // Entering the duplicate creates the placed instances from its own records.
    CRoom* r = Enter(n);
    EXPECT_EQ(CreatedIds(r), std::vector<int32_t>({200001, 200003, 200004}));
    EXPECT_EQ(r->m_instanceRecords, dup->m_instanceRecords);
}

// The assigned template survives the replacement of its source and plays like it.
TEST_F(RoomCopyTest, AssignedTemplatesOutliveTheirSource)
{
    Bytes file = Build(Writer());
    ASSERT_TRUE(ReadRoomChunk(file));
    EXPECT_FALSE(Room_Assign(1, 0));
    EXPECT_FALSE(Room_Assign(2, 1));
    EXPECT_FALSE(Room_Assign(2, 9));
    ASSERT_TRUE(Room_Assign(2, 0));
    EXPECT_STREQ(Room_GetName(2), "rmPlain");
    EXPECT_EQ(Room_Get(2)->m_active.count, 0);
    EXPECT_EQ(FindInstanceById(200001), nullptr);
    ASSERT_TRUE(Room_Assign(0, 1 + 1));   // the source's own template replaced
    ASSERT_TRUE(Room_Assign(0, 0));       // and replaced by a copy of itself
    CRoom* r = Enter(2);
    EXPECT_EQ(CreatedIds(r), std::vector<int32_t>({200001, 200003, 200004}));
    EXPECT_EQ(r->m_width, 800);
    EXPECT_EQ(FindLayerById(r, 7)->m_elements.count, 2);
}

TEST_F(RoomCopyTest, InstanceRecordsAddedByScripts)
{
    Bytes file = Build(Writer());
    ASSERT_TRUE(ReadRoomChunk(file));
    LastInstanceId = 300000;
    EXPECT_EQ(Room_InstanceAdd(1, 0, 0, m_object->m_index), -1);
    const int32_t added = Room_Add();
    EXPECT_EQ(Room_InstanceAdd(added, 12.9f, -3.5f, m_object->m_index), 300001);
    EXPECT_EQ(Room_InstanceAdd(added, 1, 1, m_object->m_index), 300002);
    Room_InstanceClear(added);
    CRoom* t = Room_Get(added);
    ASSERT_EQ(t->m_instanceRecords->count, 2);
    const uint8_t* rec = t->m_instanceRecords->At(0);
    EXPECT_EQ(std::vector<int32_t>({ReadI32(rec), ReadI32(rec + 4), ReadI32(rec + 8), ReadI32(rec + 12), ReadI32(rec + 16), ReadI32(rec + 44)}),
              std::vector<int32_t>({12, -3, m_object->m_index, 300001, 0, 0}));
    EXPECT_EQ(ReadU32(rec + 36), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(ReadF32(rec + 28), 1);
    // The private room data points at the current list.
    RoomRecordList* listed = nullptr;
    memcpy(&listed, t->m_roomData + 88, sizeof listed);
    EXPECT_EQ(listed, t->m_instanceRecords);

    // A template read from the file keeps its records and gains the new one.
    EXPECT_EQ(Room_InstanceAdd(0, 5, 5, m_object->m_index), 300003);
    ASSERT_EQ(Room_Get(0)->m_instanceRecords->count, 5);
    EXPECT_EQ(ReadI32(Room_Get(0)->m_instanceRecords->At(2) + 12), 200003);
    CRoom* r = Enter(added);
    EXPECT_EQ(CreatedIds(r), std::vector<int32_t>({300001, 300002}));
}

TEST_F(RoomCopyTest, PointsIntoGameDataIncludesBothEnds)
{
    const uint8_t bytes[16] = {};
    GameData_LoadMemory(bytes, sizeof bytes);
    const uint8_t* image = g_GameData.image;
    EXPECT_TRUE(PointsIntoGameData(image));
    EXPECT_TRUE(PointsIntoGameData(image + 15));
    EXPECT_FALSE(PointsIntoGameData(image + 16));
    EXPECT_FALSE(PointsIntoGameData(image - 1));
    EXPECT_FALSE(PointsIntoGameData(bytes));
    FreeGameData();
    EXPECT_FALSE(PointsIntoGameData(image));
}

// ---------------------------------------------------------------------------
// Saved layer blocks

class LayerBlock {
public:
    LayerBlock() : m_buffer(16, buffer_grow, 1) {}
    LayerBlock& S32(int32_t v) { return Number(buffer_s32, v); }
    LayerBlock& U32(uint32_t v) { return Number(buffer_u32, v); }
    LayerBlock& F32(float v) { return Number(buffer_f32, v); }
    LayerBlock& Str(const char* s)
    {
        m_buffer.WriteString(s);
        return *this;
    }
    IBuffer* Rewound()
    {
        m_buffer.Seek(buffer_seek_start, 0);
        return &m_buffer;
    }
    int32_t Size() const { return m_buffer.m_usedSize; }

private:
    LayerBlock& Number(int32_t type, double v)
    {
        RValue value = MakeReal(v);
        m_buffer.Write(type, &value);
        return *this;
    }
    Buffer_Standard m_buffer;
};

// One layer with a background, a 3 x 2 tilemap, a sprite and two tiles.
void WriteBlock(LayerBlock& b)
{
    b.S32(44).Str("Saved").S32(-20).F32(1).F32(2).F32(3).F32(4).S32(1).S32(0).S32(12).S32(-1).S32(3);
    b.S32(1).S32(1).S32(0).S32(8).S32(1).S32(0).F32(2).F32(2).S32(1).S32(0x00FF00).F32(0.5f).F32(1.5f).F32(0.25f).S32(1);
    b.S32(1).S32(6).Str("Map").F32(0).F32(8).S32(3).S32(2).F32(0.5f);
    for (uint32_t c = 1; c <= 6; ++c) b.U32(c * 10);
    b.U32(0x1234);
    b.S32(1).S32(9).F32(0.5f).S32(1).F32(2).F32(3).F32(45).U32(0xFF).F32(0.75f).F32(10).F32(20);
    b.S32(2);
    for (int32_t k = 0; k < 2; ++k) b.S32(1).S32(4).F32(16.0f * k).F32(0).S32(16).S32(16).F32(1).F32(1).F32(0).U32(0xFFFFFF).F32(1).S32(0).S32(0);
}

TEST_F(RoomCopyTest, SavedLayerBlocksAreReadBack)
{
    CRoom* room = new CRoom;
    m_runTime = room;
    Room_SetCurrent(room);
    LayerBlock block;
    WriteBlock(block);
    DropLayerScriptInstance();
    ReadLayerFromBuffer(room, block.Rewound());
    CLayer* layer = FindLayerById(room, 44);
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->m_name, "Saved");
    EXPECT_EQ(layer->m_depth, -20);
    EXPECT_EQ(std::vector<float>({layer->m_xOffset, layer->m_yOffset, layer->m_hspeed, layer->m_vspeed}), std::vector<float>({1, 2, 3, 4}));
    EXPECT_TRUE(layer->m_visible);
    EXPECT_FALSE(layer->m_dynamic);
    EXPECT_DOUBLE_EQ(layer->m_beginScript.real, 12);
    EXPECT_DOUBLE_EQ(layer->m_endScript.real, -1);
    EXPECT_NE(LayerScriptInstance, nullptr);
    EXPECT_EQ(layer->m_shader, 3);
    // Elements in link order: the last linked of the plain kinds first.
    EXPECT_EQ(Kinds(layer), std::vector<int32_t>({LAYER_ELEMENT_TILE, LAYER_ELEMENT_TILE, LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_TILEMAP,
                                                  LAYER_ELEMENT_BACKGROUND}));
    std::vector<int32_t> ids = ElementIds(layer);
    EXPECT_NE(ids[0], ids[1]);
    for (CLayerElement* e = layer->m_elements.first; e; e = e->m_next) EXPECT_TRUE(e->m_initialised);
    auto* map = static_cast<CLayerTilemapElement*>(FindElementInLayerByName(layer, "map"));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(map->m_cells, map->m_cells + 6), std::vector<uint32_t>({10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(map->m_mask, 0x1234u);
    EXPECT_FLOAT_EQ(map->m_frame, 0.5f);
    auto* sprite = static_cast<CLayerSpriteElement*>(layer->m_elements.first->m_next->m_next);
    EXPECT_EQ(sprite->m_spriteIndex, 9);
    EXPECT_EQ(std::vector<float>({sprite->m_imageSpeed, sprite->m_xscale, sprite->m_angle, sprite->m_alpha, sprite->m_y}),
              std::vector<float>({0.5f, 2, 45, 0.75f, 20}));
    auto* bg = static_cast<CLayerBackgroundElement*>(layer->m_elements.last);
    EXPECT_EQ(bg->m_background->blend, 0x00FF00u);
    EXPECT_FLOAT_EQ(bg->m_background->imageSpeed, 0.25f);

    // Without a room the whole block is consumed and nothing is kept.
    LayerBlock again;
    WriteBlock(again);
    IBuffer* b = again.Rewound();
    const LayerPoolState before = GetLayerPoolState(LAYER_ELEMENT_TILE);
    ReadLayerFromBuffer(nullptr, b);
    EXPECT_EQ(b->m_position, again.Size());
    EXPECT_EQ(GetLayerPoolState(LAYER_ELEMENT_TILE).freeCount, before.freeCount);
    DropLayerScriptInstance();
}

} // namespace
