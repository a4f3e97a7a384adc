// Room records, rooms read back from a written ROOM chunk, the room table and order, and the
// room's instance lists.
#include "Common/GameDataTestSupport.h"
#include "Files/Code/Code_CodeObject.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Room/Room_Data.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Table.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Platform/ByteRead.h"
#include "Files/Object/SpriteFixture.h"
#include "TestSupport.h"
#include "tools/datafile/DataFileWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using datatest::Build;
using datatest::Bytes;
using datatest::FindChunk;
using datatest::Load;
using datatest::PutU32;

// ---------------------------------------------------------------------------
// The room record

class RoomRecordTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_savedLayers = LayerSystemOn;
    }
    void TearDown() override
    {
        LayerSystemOn = m_savedLayers;
        ResetCollisionTree();
        RuntimeTest::TearDown();
    }
    bool m_savedLayers = false;
};

TEST_F(RoomRecordTest, NewRoomHoldsTheDefaults)
{
    CRoom room;
    EXPECT_EQ(room.m_width, 640);
    EXPECT_EQ(room.m_height, 480);
    EXPECT_EQ(room.m_speed, 30);
    EXPECT_EQ(room.m_colour, 0xC0C0C0);
    EXPECT_TRUE(room.m_showColour);
    EXPECT_FALSE(room.m_persistent);
    EXPECT_FALSE(room.m_viewsEnabled);
    EXPECT_FALSE(room.m_clearDisplayBuffer);
    EXPECT_FALSE(room.m_clearViewBackground);
    EXPECT_EQ(room.m_lastTileIndex, -1);
    EXPECT_EQ(room.m_deactivated.deleteMode, 1);
    for (RoomBackground* b : room.m_backgrounds) {
        EXPECT_FALSE(b->visible);
        EXPECT_EQ(b->index, -1);
        EXPECT_TRUE(b->tileHorizontally && b->tileVertically);
        EXPECT_EQ(b->blend, 0xFFFFFF);
    }
    for (CView* v : room.m_views) {
        EXPECT_FALSE(v->visible);
        EXPECT_EQ(std::vector<float>({v->viewX, v->viewY, v->viewWidth, v->viewHeight}), std::vector<float>({0, 0, 640, 480}));
        EXPECT_EQ(std::vector<int32_t>({v->portX, v->portY, v->portWidth, v->portHeight, v->hborder, v->vborder, v->hspeed, v->vspeed}),
                  std::vector<int32_t>({0, 0, 640, 480, 32, 32, -1, -1}));
        EXPECT_EQ(v->reserved, -1);
        EXPECT_EQ(v->cameraId, -1);
    }
}

// The reserved word survives Clear; the camera id is reset only with layer-era data.
TEST_F(RoomRecordTest, ClearKeepsTheReservedWordAndResetsCamerasOnlyWithLayers)
{
    for (bool layers : {false, true}) {
        CRoom room;
        room.m_views[3]->reserved = 7;
        room.m_views[3]->cameraId = 5;
        room.m_views[3]->viewWidth = 100;
        room.m_width = 99;
        LayerSystemOn = layers;
        room.Clear();
        EXPECT_EQ(room.m_views[3]->reserved, 7);
        EXPECT_EQ(room.m_views[3]->cameraId, layers ? -1 : 5) << layers;
        EXPECT_EQ(room.m_views[3]->viewWidth, 640);
        EXPECT_EQ(room.m_width, 640);
    }
}

TEST_F(RoomRecordTest, TilesSortByDescendingDepthKeepingEqualDepthsInOrder)
{
    struct Case {
        std::vector<float> depths;
        std::vector<int32_t> ids;   // expected order of the tiles' ids (their original positions)
    };
    const Case cases[] = {
        {{5, 10, 10, 1}, {1, 2, 0, 3}},
        {{9, 7, 7, 2}, {0, 1, 2, 3}},
        {{1, 2, 3}, {2, 1, 0}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        CRoom room;
        const int32_t n = static_cast<int32_t>(c.depths.size());
        room.m_tiles = static_cast<RoomTile*>(MEM_ALLOC_CLEAR(sizeof(RoomTile) * (n ? n : 1)));
        room.m_tileCount = room.m_tileCapacity = n;
        for (int32_t i = 0; i < n; ++i) {
            room.m_tiles[i] = RoomTile {};
            room.m_tiles[i].depth = c.depths[static_cast<size_t>(i)];
            room.m_tiles[i].id = i;
        }
        room.SortTilesByDepth();
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < n; ++i) ids.push_back(room.m_tiles[i].id);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(RoomRecordTest, SequenceElementIdsGrowAndRemovalMovesTheLastIdIn)
{
    CRoom room;
    for (int32_t id : {1, 2, 3}) room.AddSequenceElementId(id);
    EXPECT_EQ(room.m_sequenceElementIdCapacity, 4);
    room.RemoveSequenceElementId(1);
    room.RemoveSequenceElementId(42);
    ASSERT_EQ(room.m_sequenceElementIdCount, 2);
    EXPECT_EQ(room.m_sequenceElementIds[0], 3);
    EXPECT_EQ(room.m_sequenceElementIds[1], 2);
}

TEST_F(RoomRecordTest, BackgroundsScrollBySpeedWithoutWrapping)
{
    CRoom room;
    room.m_backgrounds[2]->hspeed = 3;
    room.m_backgrounds[2]->vspeed = -700;
    room.ScrollBackgrounds();
    room.ScrollBackgrounds();
    EXPECT_FLOAT_EQ(room.m_backgrounds[2]->x, 6);
    EXPECT_FLOAT_EQ(room.m_backgrounds[2]->y, -1400);
    EXPECT_FLOAT_EQ(room.m_backgrounds[0]->x, 0);
}

TEST_F(RoomRecordTest, EmptyRoomDataPointsAtTwoEmptyLists)
{
    CRoom room;
    room.CreateEmptyRoomData();
    const uint8_t* data = room.m_roomData;
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(ReadI32(data + 16), 30);
    EXPECT_EQ(ReadU32(data + 48), 88u);
    EXPECT_EQ(ReadU32(data + 52), 96u);
    EXPECT_EQ(ReadI32(data + 0), 0);
    RoomRecordList* instances = nullptr;
    RoomRecordList* tiles = nullptr;
    memcpy(&instances, data + 88, sizeof instances);
    memcpy(&tiles, data + 96, sizeof tiles);
    ASSERT_NE(instances, nullptr);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(instances->count, 0);
    EXPECT_EQ(tiles->count, 0);
    EXPECT_EQ(room.m_tileRecords, tiles);
    EXPECT_EQ(room.m_instanceRecords, nullptr);
}

// ---------------------------------------------------------------------------
// Rooms from the ROOM chunk

const CompiledScriptEntry kTable[] = {
    {"room_create_a", nullptr, nullptr},
    {"inst_create_b", nullptr, nullptr},
    {"inst_pre_c", nullptr, nullptr},
};

class RoomDataTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_savedHasCode = g_GameHasCode;
        g_GameHasCode = true;
        m_savedLayers = LayerSystemOn;
        Room_Init();
    }
    void TearDown() override
    {
        datatest::FreeLoadedData();
        FreeCodeObjectTable();
        g_GameHasCode = m_savedHasCode;
        LayerSystemOn = m_savedLayers;
        ResetCollisionTree();
        RuntimeTest::TearDown();
    }

    // Room 0 with every field set, slot 1 empty, room 2 with only a name.
    static datafile::DataFileWriter Writer(uint8_t version)
    {
        datafile::DataFileWriter w(kTable, 3);
        w.Header().version = version;
        w.Header().roomOrder = {2, 0};
        datafile::RoomSpec r;
        r.name = "rmStart";
        r.caption = "The start";
        r.width = 1024;
        r.height = 600;
        r.speed = 45;
        r.persistent = true;
        r.colour = 0x102030;
        r.showColour = false;
        r.creationCode = "room_create_a";
        r.viewsEnabled = true;
        r.clearDisplayBuffer = true;
        r.clearViewBackground = false;
        r.backgrounds = {{true, true, 4, 10, -20, false, true, 2, -3, false}, {}};
        r.views = {{}, {true, 1, 2, 300, 200, 5, 6, 600, 400, 16, 24, 7, 8, 3}};
        r.instances = {{10, 20, 0, 100001, "inst_create_b", 2, 3, 0.5f, 4, 0x80FF0000, 90, ""},
                       {30, 40, 1, 100002, "", 1, 1, 1, 0, 0xFFFFFFFF, 0, "inst_pre_c"}};
        r.tiles = {{1, 2, 3, 4, 5, 6, 7, 8, 10000001, 1, 1, 0xFFFFFFFF}};
        r.physicsWorld = true;
        r.gravityX = 9.8f;
        r.gravityY = -2.5f;
        r.pixelsToMetres = 0.1f;
        w.AddRoom(r);
        w.AddEmptyRoomSlot();
        datafile::RoomSpec plain;
        plain.name = "rmPlain";
        w.AddRoom(plain);
        return w;
    }

    // Runs the dispatcher's ROOM entry over the file (in place); the reason goes to *error.
    static bool ReadRoomChunk(Bytes& file, uint8_t formatVersion, std::string* error = nullptr)
    {
        g_GameHeader.version = formatVersion;
        return datatest::ReadChunk(file, "ROOM", &ReadRooms, error);
    }

    // Offset of room i's record in the file.
    static uint32_t RecordOf(const Bytes& file, int32_t i) { return datatest::RecordOffset(file, "ROOM", i); }

    bool m_savedHasCode = false;
    bool m_savedLayers = false;
};

TEST_F(RoomDataTest, RecordFieldsReadBack)
{
    Bytes file = Build(Writer(14));
    const int32_t firstCode = AddCodeObject(-1, 0) + 1;
    ASSERT_TRUE(ReadRoomChunk(file, 14));
    ASSERT_EQ(Room_Count(), 3);
    CRoom* r = Room_Get(0);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->m_name, "rmStart");
    EXPECT_STREQ(r->m_caption, "The start");
    EXPECT_STREQ(r->m_creationCodeText, "");
    EXPECT_EQ(r->m_roomData, file.data() + RecordOf(file, 0));
    EXPECT_EQ(r->m_width, 1024);
    EXPECT_EQ(r->m_height, 600);
    EXPECT_EQ(r->m_speed, 45);
    EXPECT_TRUE(r->m_persistent);
    EXPECT_EQ(r->m_colour, 0x102030);
    EXPECT_FALSE(r->m_showColour);
    ASSERT_NE(r->m_creationCode, nullptr);
    EXPECT_EQ(r->m_creationCode->m_codeIndex, 0);
    EXPECT_TRUE(r->m_viewsEnabled);
    EXPECT_TRUE(r->m_clearDisplayBuffer);
    EXPECT_FALSE(r->m_clearViewBackground);
    EXPECT_TRUE(r->m_physicsWorldEnabled);
    EXPECT_EQ(r->m_physicsGravityX, 9);
    EXPECT_EQ(r->m_physicsGravityY, -2);
    EXPECT_FLOAT_EQ(r->m_physicsPixelsToMetres, 0.1f);

    const RoomBackground& b = *r->m_backgrounds[0];
    EXPECT_TRUE(b.visible && b.foreground && !b.tileHorizontally && b.tileVertically);
    EXPECT_EQ(b.index, 4);
    EXPECT_EQ(std::vector<float>({b.x, b.y, b.hspeed, b.vspeed, b.xscale, b.yscale, b.alpha}),
              std::vector<float>({10, -20, 2, -3, 1, 1, 1}));
    EXPECT_EQ(b.blend, 0xFFFFFF);
    EXPECT_EQ(r->m_backgrounds[1]->index, -1);   // written with the defaults
    EXPECT_EQ(r->m_backgrounds[2]->index, -1);   // not in the list

    const CView& v = *r->m_views[1];
    EXPECT_TRUE(v.visible);
    EXPECT_FALSE(r->m_views[0]->visible);
    EXPECT_EQ(std::vector<float>({v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.angle}), std::vector<float>({1, 2, 300, 200, 0}));
    EXPECT_EQ(std::vector<int32_t>({v.portX, v.portY, v.portWidth, v.portHeight, v.hborder, v.vborder, v.hspeed, v.vspeed, v.followedObject}),
              std::vector<int32_t>({5, 6, 600, 400, 16, 24, 7, 8, 3}));

    // Instance records stay in the image; their code fields now index the code-object table.
    ASSERT_NE(r->m_instanceRecords, nullptr);
    ASSERT_EQ(r->m_instanceRecords->count, 2);
    const uint8_t* i0 = r->m_instanceRecords->At(0);
    const uint8_t* i1 = r->m_instanceRecords->At(1);
    EXPECT_EQ(std::vector<int32_t>({ReadI32(i0), ReadI32(i0 + 4), ReadI32(i0 + 8), ReadI32(i0 + 12), ReadI32(i0 + 32)}),
              std::vector<int32_t>({10, 20, 0, 100001, 4}));
    EXPECT_FLOAT_EQ(ReadF32(i0 + 20), 2);
    EXPECT_FLOAT_EQ(ReadF32(i0 + 28), 0.5f);
    EXPECT_EQ(ReadU32(i0 + 36), 0x80FF0000u);
    EXPECT_FLOAT_EQ(ReadF32(i0 + 40), 90);
    const int32_t codes[] = {ReadI32(i0 + 16), ReadI32(i0 + 44), ReadI32(i1 + 16), ReadI32(i1 + 44)};
    EXPECT_EQ(std::vector<int32_t>(std::begin(codes), std::end(codes)),
              std::vector<int32_t>({firstCode, firstCode + 1, firstCode + 2, firstCode + 3}));
    ASSERT_NE(GetCodeObject(codes[0]), nullptr);
    EXPECT_EQ(GetCodeObject(codes[0])->m_codeIndex, 1);
    EXPECT_EQ(GetCodeObject(codes[1]), nullptr);   // -1 adds an empty entry
    EXPECT_EQ(GetCodeObject(codes[2]), nullptr);
    EXPECT_EQ(GetCodeObject(codes[3])->m_codeIndex, 2);

    ASSERT_NE(r->m_tileRecords, nullptr);
    ASSERT_EQ(r->m_tileRecords->count, 1);
    const uint8_t* t = r->m_tileRecords->At(0);
    EXPECT_EQ(std::vector<int32_t>({ReadI32(t), ReadI32(t + 28), ReadI32(t + 32)}), std::vector<int32_t>({1, 8, 10000001}));
}

TEST_F(RoomDataTest, EmptySlotsAndEmptyListsLoadAsNothing)
{
    Bytes file = Build(Writer(14));
    ASSERT_TRUE(ReadRoomChunk(file, 14));
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_EQ(Room_Get(1), nullptr);
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    CRoom* plain = Room_Get(2);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->m_caption, nullptr);
    EXPECT_EQ(plain->m_creationCode, nullptr);
    EXPECT_EQ(plain->m_instanceRecords, nullptr);
    EXPECT_EQ(ReadU32(file.data() + RecordOf(file, 2) + 48), 0u);   // instances offset cleared
    ASSERT_NE(plain->m_tileRecords, nullptr);
    EXPECT_EQ(plain->m_tileRecords->count, 0);
    EXPECT_TRUE(plain->m_clearViewBackground);
}

// The loader hands the ROOM chunk to the room reader; a damaged one stops the load.
TEST_F(RoomDataTest, LoaderReadsTheRoomChunk)
{
    Bytes file = Build(Writer(14));
    const bool loaded = Load(file);
    PutU32(file, RecordOf(file, 2), 0xFFFFFFF0);
    std::string out;
    const bool damaged = Load(file, &out);
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(damaged);
    EXPECT_NE(out.find("Damaged game data file: ROOM: room name offset"), std::string::npos) << out;
    datatest::FreeLoadedData();
    Bytes again = Build(Writer(14));
    ASSERT_TRUE(Load(again));
    EXPECT_EQ(Room_Count(), 3);
    EXPECT_STREQ(Room_GetName(2), "rmPlain");
    ASSERT_NE(Room_Get(0), nullptr);
    EXPECT_EQ(Room_Get(0)->m_roomData, g_GameData.image + RecordOf(again, 0));
}

// Before format 6 the physics words are not read; the flags word decides views and clearing.
TEST_F(RoomDataTest, FormatAndFlagsDecideWhatIsRead)
{
    Bytes file = Build(Writer(5));
    ASSERT_TRUE(ReadRoomChunk(file, 5));
    CRoom* r = Room_Get(0);
    EXPECT_FALSE(r->m_physicsWorldEnabled);
    EXPECT_EQ(r->m_physicsGravityX, 0);
    EXPECT_FLOAT_EQ(r->m_physicsPixelsToMetres, 0);

    struct Case {
        uint32_t flags;
        bool views, clearDisplay, clearViews;
    };
    const Case cases[] = {{0x00010001, true, false, true}, {0x00020004, false, false, false}, {0x00030006, false, true, false}};
    for (const Case& c : cases) {
        Bytes f = Build(Writer(14));
        PutU32(f, RecordOf(f, 2) + 36, c.flags);
        ASSERT_TRUE(ReadRoomChunk(f, 14));
        CRoom* p = Room_Get(2);
        EXPECT_EQ(p->m_viewsEnabled, c.views) << std::hex << c.flags;
        EXPECT_EQ(p->m_clearDisplayBuffer, c.clearDisplay) << std::hex << c.flags;
        EXPECT_EQ(p->m_clearViewBackground, c.clearViews) << std::hex << c.flags;
        Room_Init();
    }
}

// Each damage is refused with a reason and leaves the room table as it was.
TEST_F(RoomDataTest, DamagedPayloadsAreRefused)
{
    using Damage = std::function<void(Bytes&)>;
    auto recordField = [](int32_t room, uint32_t field, uint32_t value) {
        return [=](Bytes& f) { PutU32(f, RecordOf(f, room) + field, value); };
    };
    auto listEntry = [](uint32_t field, int32_t k, uint32_t value) {
        return [=](Bytes& f) { PutU32(f, ReadU32(f.data() + RecordOf(f, 0) + field) + 4 + 4 * static_cast<uint32_t>(k), value); };
    };
    auto listCount = [](uint32_t field, uint32_t value) {
        return [=](Bytes& f) { PutU32(f, ReadU32(f.data() + RecordOf(f, 0) + field), value); };
    };
    const std::pair<const char*, Damage> cases[] = {
        {"room count past the payload", [](Bytes& f) { PutU32(f, FindChunk(f, "ROOM") + 8, 0x40000000); }},
        {"record offset past the file", [](Bytes& f) { PutU32(f, FindChunk(f, "ROOM") + 12, static_cast<uint32_t>(f.size()) - 10); }},
        {"name offset 0", recordField(0, 0, 0)},
        {"name offset past the file", recordField(2, 0, 0xFFFFFFF0)},
        {"caption offset past the file", recordField(0, 4, 0x7FFFFFFF)},
        {"background list past the file", recordField(0, 40, 0xFFFFFFFF)},
        {"nine backgrounds", listCount(40, 9)},
        {"view entry past the file", listEntry(44, 1, 0xFFFFFF00)},
        {"view entry offset 0", listEntry(44, 0, 0)},
        {"negative instance count", listCount(48, 0xFFFFFFFF)},
        {"instance entry cut by the end", listEntry(48, 0, 0)},
        {"tile count past the file", listCount(52, 0x10000000)},
    };
    for (const auto& [what, damage] : cases) {
        Room_Init();
        Room_Add();
        Bytes file = Build(Writer(14));
        damage(file);
        std::string error;
        EXPECT_FALSE(ReadRoomChunk(file, 14, &error)) << what;
        EXPECT_NE(error.find("ROOM"), std::string::npos) << what << ": " << error;
        EXPECT_EQ(Room_Count(), 1) << what;
    }
    // The tail of the file: a last entry whose record is cut short by the end.
    Bytes file = Build(Writer(14));
    PutU32(file, FindChunk(file, "ROOM") + 12, static_cast<uint32_t>(file.size()) - 40);
    EXPECT_FALSE(ReadRoomChunk(file, 14));
}

// ---------------------------------------------------------------------------
// The room table

class RoomTableTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        Room_Init();
    }
    void TearDown() override
    {
        Room_FreeAll();
        ResetCollisionTree();
        RuntimeTest::TearDown();
    }
    static void Order(std::vector<int32_t> rooms) { Room_SetOrder(rooms.data(), static_cast<int32_t>(rooms.size())); }
};

TEST_F(RoomTableTest, NeighboursFollowTheRoomOrder)
{
    struct Case {
        std::vector<int32_t> order;
        int32_t room, next, previous;
    };
    const Case cases[] = {
        {{3, 1, 4}, 3, 1, 1},   // previous of the first: entry count-2
        {{3, 1, 4}, 1, 4, 3},
        {{3, 1, 4}, 4, 1, 1},   // next of the last: entry 1
        {{3, 1, 4}, 9, 1, 1},
        {{5, 2, 5, 7}, 5, 7, 2},
        {{6}, 6, -1, -1},
        {{}, 0, -1, -1},
    };
    for (const Case& c : cases) {
        Order(c.order);
        EXPECT_EQ(Room_Next(c.room), c.next) << c.room;
        EXPECT_EQ(Room_Previous(c.room), c.previous) << c.room;
    }
    Order({3, 1, 4});
    EXPECT_EQ(Room_First(), 3);
    EXPECT_EQ(Room_Last(), 4);
    Order({});
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
}

// The order's place in the header moves with the header version.
TEST_F(RoomTableTest, OrderIsReadWhereTheHeaderVersionPutsIt)
{
    for (uint8_t version : {7, 9, 10, 11, 12, 13, 14}) {
        datafile::DataFileWriter w(nullptr, 0);
        w.Header().version = version;
        w.Header().roomOrder = {4, 0, 2};
        Bytes file;
        std::string error;
        ASSERT_TRUE(w.Build(&file, &error)) << error;
        ASSERT_TRUE(Room_ReadOrder(file.data() + 16, ReadU32(file.data() + 12))) << int(version);
        EXPECT_EQ(Room_First(), 4) << int(version);
        EXPECT_EQ(Room_Next(0), 2) << int(version);
        EXPECT_EQ(Room_Last(), 2) << int(version);
        // A header cut inside the order is refused and leaves no order.
        EXPECT_FALSE(Room_ReadOrder(file.data() + 16, HeaderRoomOrderOffset(version) + 8)) << int(version);
        EXPECT_EQ(Room_First(), -1);
    }
}

TEST_F(RoomTableTest, LookupsAnswerNothingForMissingRooms)
{
    Room_SetTableLength(3);
    CRoom* a = new CRoom;
    Room_SetTemplate(0, a, strcpy(static_cast<char*>(MEM_ALLOC(4)), "rmA"));
    Room_SetTemplate(2, new CRoom, strcpy(static_cast<char*>(MEM_ALLOC(4)), "rmC"));
    EXPECT_EQ(Room_Count(), 3);
    EXPECT_EQ(Room_CountExisting(), 2);
    const std::pair<int32_t, bool> exists[] = {{-1, false}, {0, true}, {1, false}, {2, true}, {3, false}};
    for (auto [i, e] : exists) EXPECT_EQ(Room_Exists(i), e) << i;
    EXPECT_EQ(Room_Get(0), a);
    EXPECT_EQ(Room_Get(3), nullptr);
    EXPECT_STREQ(Room_GetName(2), "rmC");
    EXPECT_STREQ(Room_GetName(1), "<undefined>");
    EXPECT_STREQ(Room_GetName(7), "<undefined>");
    EXPECT_EQ(Room_Find("rmC"), 2);
    EXPECT_EQ(Room_Find("rmc"), -1);
    EXPECT_EQ(Room_Find("rm"), -1);

    // room_add takes the next index and names it from it.
    EXPECT_EQ(Room_Add(), 3);
    EXPECT_STREQ(Room_GetName(3), "__newroom3");
    ASSERT_NE(Room_Get(3), nullptr);
    EXPECT_EQ(ReadI32(Room_Get(3)->m_roomData + 16), 30);
    EXPECT_EQ(Room_Add(), 4);

    Room_FreeAll();
    EXPECT_EQ(Room_Count(), 0);
    EXPECT_FALSE(Room_Exists(0));
}

// ---------------------------------------------------------------------------
// Instance lists

class RoomInstancesTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        InitObjectTable();
        m_savedRoomHooks = g_RoomStateHooks;
        m_savedInstanceHooks = g_InstanceHooks;
        m_savedLastId = LastInstanceId;
        m_object = Object_Get(AddInternalObject());
        room = new CRoom;
        Room_SetCurrent(room);
        LastInstanceId = 100500;
        MarkedForRemovalCount = 0;
    }
    void TearDown() override
    {
        delete room;
        Room_SetCurrent(nullptr);
        g_RoomStateHooks = m_savedRoomHooks;
        g_InstanceHooks = m_savedInstanceHooks;
        LastInstanceId = m_savedLastId;
        MarkedForRemovalCount = 0;
        ResetCollisionTree();
        RuntimeTest::TearDown();
        Object_FreeAll();
    }

    CInstance* Make(int32_t depth) { return room->CreateInstanceWithDepth(depth, m_object->m_index, 0, 0); }

    // Ids of a list head to tail, checked against its tail-to-head walk and its count.
    std::vector<int32_t> Ids(const RoomInstanceList& list) const
    {
        std::vector<int32_t> forward, backward;
        for (CInstance* i = list.first; i; i = i->m_roomNext) forward.push_back(i->m_id);
        for (CInstance* i = list.last; i; i = i->m_roomPrevious) backward.insert(backward.begin(), i->m_id);
        EXPECT_EQ(forward, backward);
        EXPECT_EQ(static_cast<int32_t>(forward.size()), list.count);
        return forward;
    }

    CRoom* room = nullptr;
    CObjectDef* m_object = nullptr;
    RoomStateHooks m_savedRoomHooks {};
    InstanceHooks m_savedInstanceHooks {};
    int32_t m_savedLastId = 0;
};

TEST_F(RoomInstancesTest, ActiveListAscendsByDepthWithEqualDepthsInArrivalOrder)
{
    CInstance* a = Make(0);
    CInstance* b = Make(10);
    CInstance* c = Make(0);
    EXPECT_EQ(std::vector<int32_t>({a->m_id, b->m_id, c->m_id}), std::vector<int32_t>({100501, 100502, 100503}));
    EXPECT_EQ(LastInstanceId, 100503);
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>({a->m_id, c->m_id, b->m_id}));
    CInstance* head = Make(-5);
    CInstance* tail = Make(20);
    CInstance* middle = Make(10);
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>({head->m_id, a->m_id, c->m_id, b->m_id, middle->m_id, tail->m_id}));
    EXPECT_EQ(room->m_instanceCount, 6);
    EXPECT_EQ(FindInstanceById(middle->m_id), middle);
    EXPECT_FLOAT_EQ(middle->m_sortDepth, 10);
    EXPECT_EQ(Room_FirstActiveInstance(), head);
}

// A changed depth takes effect when the instance is relinked; it goes behind equal depths.
TEST_F(RoomInstancesTest, RelinkAfterADepthChangeMovesTheInstance)
{
    CInstance* a = Make(0);
    CInstance* b = Make(5);
    CInstance* c = Make(10);
    a->m_depth = 5;
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>({a->m_id, b->m_id, c->m_id}));
    room->RelinkByDepth(a);
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>({b->m_id, a->m_id, c->m_id}));
    c->m_depth = -1;
    g_InstanceHooks.relinkByDepth(c);
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>({c->m_id, b->m_id, a->m_id}));
}

TEST_F(RoomInstancesTest, ActivationPassMovesInstancesBetweenTheLists)
{
    CInstance* a = Make(0);
    CInstance* b = Make(5);
    CInstance* c = Make(5);
    CInstance* d = Make(10);
    // Deactivated and reactivated before the pass: stays in place.
    d->SetDeactivated(true);
    d->SetDeactivated(false);
    c->SetDeactivated(true);
    a->SetDeactivated(true);
    ProcessPendingActivations(room);
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>({b->m_id, d->m_id}));
    EXPECT_EQ(Ids(room->m_deactivated), std::vector<int32_t>({a->m_id, c->m_id}));   // in active-list order
    EXPECT_TRUE(c->m_instanceFlags & INSTANCE_FLAG_ON_DEACTIVATED_LIST);
    EXPECT_FALSE(m_object->m_instances.Contains(c));
    EXPECT_EQ(Room_FirstDeactivatedInstance(), a);
    EXPECT_EQ(FindInstanceById(c->m_id), c);

    // Reactivated: inserted by depth behind the equal depth, not at its old place.
    c->SetDeactivated(false);
    ProcessPendingActivations(room);
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>({b->m_id, c->m_id, d->m_id}));
    EXPECT_EQ(Ids(room->m_deactivated), std::vector<int32_t>({a->m_id}));
    EXPECT_FALSE(c->m_instanceFlags & INSTANCE_FLAG_ON_DEACTIVATED_LIST);
    EXPECT_TRUE(m_object->m_instances.Contains(c));

    // A later arrival goes to the tail of the deactivated list, whatever its depth.
    d->SetDeactivated(true);
    ProcessPendingActivations(room);
    EXPECT_EQ(Ids(room->m_deactivated), std::vector<int32_t>({a->m_id, d->m_id}));
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>({b->m_id, c->m_id}));
}

TEST_F(RoomInstancesTest, MarkedInstancesAreRemovedFromBothLists)
{
    CInstance* a = Make(0);
    CInstance* b = Make(1);
    CInstance* c = Make(2);
    CInstance* d = Make(3);
    d->SetDeactivated(true);
    ProcessPendingActivations(room);
    const int32_t bId = b->m_id, dId = d->m_id;
    for (CInstance* i : {b, d}) i->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    MarkedForRemovalCount = 2;
    RemoveMarkedInstances(room);
    EXPECT_EQ(MarkedForRemovalCount, 0);
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>({a->m_id, c->m_id}));
    EXPECT_EQ(Ids(room->m_deactivated), std::vector<int32_t>());
    EXPECT_EQ(FindInstanceById(bId), nullptr);
    EXPECT_EQ(FindInstanceById(dId), nullptr);
}

// A detached persistent instance leaves the room but keeps its object; an unlinked one
// leaves the list but stays findable by id.
TEST_F(RoomInstancesTest, DetachAndUnlinkLeaveTheInstanceAlive)
{
    CInstance* a = Make(0);
    CInstance* b = Make(1);
    room->DetachPersistentInstance(a);
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>({b->m_id}));
    EXPECT_EQ(a->m_object, m_object);
    EXPECT_EQ(FindInstanceById(a->m_id), nullptr);
    room->UnlinkInstance(b);
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>());
    EXPECT_EQ(FindInstanceById(b->m_id), b);
    InstanceMap_Remove(b);
    room->AddInstance(a);
    EXPECT_EQ(Ids(room->m_active), std::vector<int32_t>({a->m_id}));
}

// ---------------------------------------------------------------------------
// Clean-up events and the collision tree around room teardown

std::vector<int32_t> s_cleanedUp;

RValue* OnCleanUp(QPObjectBase* self, QPObjectBase*, RValue* r, int, RValue**)
{
    s_cleanedUp.push_back(static_cast<CInstance*>(self)->m_id);
    return r;
}

CompiledScriptEntry s_eventTable[] = {{"room_test_CleanUp", &OnCleanUp, nullptr}};

class RoomEventsTest : public testsupport::SpriteWorldTest {
protected:
    void SetUp() override
    {
        SpriteWorldTest::SetUp();
        Link(s_eventTable, 1);
        m_savedRoomHooks = g_RoomStateHooks;
        m_savedInstanceHooks = g_InstanceHooks;
        m_savedLayers = LayerSystemOn;
        LayerSystemOn = false;
        m_object = MakeObject();
        AddEvent(m_object, EVENT_CLEANUP, 0, 0);
        room = new CRoom;
        Room_SetCurrent(room);
        s_cleanedUp.clear();
    }
    void TearDown() override
    {
        LayerSystemOn = false;
        delete room;
        Room_SetCurrent(nullptr);
        g_RoomStateHooks = m_savedRoomHooks;
        g_InstanceHooks = m_savedInstanceHooks;
        LayerSystemOn = m_savedLayers;
        MarkedForRemovalCount = 0;
        ResetCollisionTree();
        SpriteWorldTest::TearDown();
    }

    // One instance of each kind: live, persistent, deactivated persistent, marked destroyed.
    std::vector<CInstance*> Mixed()
    {
        std::vector<CInstance*> made;
        for (int32_t k = 0; k < 4; ++k) made.push_back(room->CreateInstanceWithDepth(k, m_object->m_index, 0, 0));
        made[1]->m_instanceFlags |= INSTANCE_FLAG_PERSISTENT;
        made[2]->m_instanceFlags |= INSTANCE_FLAG_PERSISTENT;
        made[2]->SetDeactivated(true);
        made[3]->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
        return made;
    }

    CRoom* room = nullptr;
    CObjectDef* m_object = nullptr;
    RoomStateHooks m_savedRoomHooks {};
    InstanceHooks m_savedInstanceHooks {};
    bool m_savedLayers = false;
};

TEST_F(RoomEventsTest, PersistentCleanUpSkipsOthersAndTheDeactivatedList)
{
    std::vector<CInstance*> made = Mixed();
    ProcessPendingActivations(room);
    room->CleanUpPersistentInstances();
    EXPECT_EQ(s_cleanedUp, std::vector<int32_t>({made[1]->m_id}));
}

// With layer-era data the room's live instances get their clean-up event once each, and the
// room that was current is current again afterwards.
TEST_F(RoomEventsTest, DestroyingARoomCleansUpItsLiveInstances)
{
    for (bool layers : {false, true}) {
        CRoom* other = new CRoom;
        CRoom* keep = room;
        room = other;
        std::vector<CInstance*> made = Mixed();
        const int32_t live = made[0]->m_id;
        room = keep;
        s_cleanedUp.clear();
        LayerSystemOn = layers;
        delete other;
        EXPECT_EQ(s_cleanedUp, layers ? std::vector<int32_t>({live}) : std::vector<int32_t>()) << layers;
        EXPECT_EQ(CurrentRoom, room);
        EXPECT_EQ(FindInstanceById(live), nullptr);
    }
}

// Tearing down another room (a replaced template) leaves the current room's instances in
// the collision tree.
TEST_F(RoomEventsTest, DestroyingAnotherRoomKeepsTheCurrentRoomsTree)
{
    m_object->m_flags |= OBJFLAG_COLLISION_EVENTS;
    CInstance* a = room->CreateInstanceWithDepth(0, m_object->m_index, 5, 5);
    a->SetSpriteIndex(AddSprite(8, 8));
    auto inTree = [&] {
        UpdateCollisionTree();
        int32_t hits = 0;
        CollisionTree& tree = CollisionTreeInstance();
        tree.Search(tree.Root(), CollisionTree::Rect {0, 0, 100, 100}, hits, nullptr, nullptr);
        return hits;
    };
    ASSERT_EQ(inTree(), 1);
    delete new CRoom;
    EXPECT_EQ(inTree(), 1);
}

} // namespace
