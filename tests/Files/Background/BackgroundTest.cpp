// Backgrounds read from data files written by the writer: the table with its holes and names,
// the tileset fields under both version rules, the damaged chunks the reader refuses, and the
// three drawing operations checked on the pixels read back.
#include "Common/LoadedDataGLTest.h"

#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Main.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Platform/ByteRead.h"
#include "tools/datafile/DataFileWriter.h"

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using datatest::FindChunk;
using datatest::Load;

constexpr int kSize = gltest::kSize;
using namespace gltest::pixel;

// A 16 x 16 page whose top-left 8 x 8 holds four 4 x 4 quadrants: red, green / blue, white.
std::vector<uint8_t> Page()
{
    return datatest::PagePNG(16, 16, [](int x, int y) -> uint32_t {
        if (x >= 8 || y >= 8) return 0;
        return y < 4 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite);
    });
}

// Backgrounds: 0 the quadrant image with a tileset block; 1 a hole; 2 a trimmed entry whose
// tileset block has version 1; 3 no image at all; 4 a second "bg_same".
std::vector<uint8_t> BuildFile(int32_t majorVersion)
{
    datafile::DataFileWriter w(nullptr, 0);
    w.Header().majorVersion = majorVersion;
    w.AddTexturePage({0, 0, Page()});
    const datafile::TexturePageEntrySpec quads = datatest::WholeEntry(0, 0, 8, 8);
    w.AddTexturePageEntry(quads);
    datafile::TexturePageEntrySpec trimmed = quads;
    trimmed.xoffset = 1;
    trimmed.originalWidth = 10;
    trimmed.originalHeight = 12;
    w.AddTexturePageEntry(trimmed);

    datafile::BackgroundSpec tiles;
    tiles.name = "bg_quads";
    tiles.transparent = true;
    tiles.smooth = false;
    tiles.preload = true;
    tiles.texturePageEntry = 0;
    tiles.tilesetVersion = 2;
    tiles.tileWidth = 4;
    tiles.tileHeight = 5;
    tiles.borderX = 1;
    tiles.borderY = 2;
    tiles.tileColumns = 3;
    tiles.framesPerTile = 2;
    tiles.tileCount = 3;
    tiles.frameTime = 250000;
    tiles.tileIds = {0, 0, 1, 2, 3, 4};
    w.AddBackground(tiles);
    w.AddEmptyBackgroundSlot();
    datafile::BackgroundSpec old = tiles;
    old.name = "bg_same";
    old.transparent = false;
    old.smooth = true;
    old.preload = false;
    old.texturePageEntry = 1;
    old.tilesetVersion = 1;
    w.AddBackground(old);
    datafile::BackgroundSpec none;
    none.name = "bg_noimage";
    w.AddBackground(none);
    datafile::BackgroundSpec twin = none;
    twin.name = "bg_same";
    w.AddBackground(twin);
    return datatest::Build(w);
}

class BackgroundDataTest : public datatest::LoadedDataGLTest {
protected:
    // The BGND reader alone over a file the test keeps.
    static bool LoadChunk(const std::vector<uint8_t>& file, std::string* error)
    {
        return datatest::ReadChunk(file, "BGND", &Background_Load, error);
    }
};

// Holes keep the later indices, names are found case-sensitively at their lowest index, and
// out-of-range indices read as absent; flags, sizes and entries come from each record.
TEST_F(BackgroundDataTest, TableNamesAndRecords)
{
    std::string out;
    ASSERT_TRUE(Load(BuildFile(2), &out)) << out;
    EXPECT_EQ(Background_Count(), 5);
    const struct {
        int32_t index;
        bool exists;
        const char* name;
    } slots[] = {{-1, false, "<undefined>"}, {0, true, "bg_quads"},   {1, false, "<undefined>"}, {2, true, "bg_same"},
                 {3, true, "bg_noimage"},    {4, true, "bg_same"},    {5, false, "<undefined>"}};
    for (const auto& s : slots) {
        SCOPED_TRACE(s.index);
        EXPECT_EQ(Background_Exists(s.index), s.exists);
        EXPECT_EQ(Background_Get(s.index) != nullptr, s.exists);
        EXPECT_STREQ(Background_GetName(s.index), s.name);
    }
    const std::tuple<const char*, int32_t> finds[] = {
        {"bg_quads", 0}, {"bg_same", 2}, {"bg_noimage", 3}, {"BG_SAME", -1}, {"<undefined>", -1}, {"", -1}};
    for (const auto& [name, index] : finds) EXPECT_EQ(Background_Find(name), index) << name;
    EXPECT_EQ(Background_Find(nullptr), -1);

    const CBackground* quads = Background_Get(0);
    EXPECT_TRUE(quads->m_transparent);
    EXPECT_FALSE(quads->m_smooth);
    EXPECT_TRUE(quads->m_preload);
    EXPECT_EQ(quads->GetWidth(), 8);
    EXPECT_EQ(quads->GetHeight(), 8);
    ASSERT_NE(quads->m_entry, nullptr);
    EXPECT_EQ(quads->GetTexture(), reinterpret_cast<intptr_t>(quads->m_entry));
    EXPECT_TRUE(Texture_Exists(quads->m_entry->texture));
    EXPECT_EQ(quads->m_textureSlot, -1);

    // The size is the entry's untrimmed size.
    const CBackground* trimmed = Background_Get(2);
    EXPECT_FALSE(trimmed->m_transparent);
    EXPECT_TRUE(trimmed->m_smooth);
    EXPECT_FALSE(trimmed->m_preload);
    EXPECT_EQ(trimmed->GetWidth(), 10);
    EXPECT_EQ(trimmed->GetHeight(), 12);

    const CBackground* none = Background_Get(3);
    EXPECT_EQ(none->m_entry, nullptr);
    EXPECT_EQ(none->GetWidth(), 0);
    EXPECT_EQ(none->GetHeight(), 0);
    EXPECT_EQ(none->GetTexture(), -1);

    Background_Free();
    EXPECT_EQ(Background_Count(), 0);
    EXPECT_EQ(Background_Get(0), nullptr);
    EXPECT_EQ(Background_Find("bg_quads"), -1);
}

// The tileset block is read only from data of major version 2 with tileset version 2 or more;
// otherwise every field stays 0 although the record holds them.
TEST_F(BackgroundDataTest, TilesetFieldsFollowBothVersions)
{
    for (int32_t major : {2, 1}) {
        SCOPED_TRACE(major);
        const std::vector<uint8_t> file = BuildFile(major);
        ASSERT_TRUE(Load(file));
        const CBackground* b = Background_Get(0);
        ASSERT_NE(b, nullptr);
        const bool read = major >= 2;
        const std::tuple<const char*, int64_t, int64_t> fields[] = {
            {"tile width", b->m_tileWidth, 4},     {"tile height", b->m_tileHeight, 5},
            {"border x", b->m_borderX, 1},         {"border y", b->m_borderY, 2},
            {"columns", b->m_tileColumns, 3},      {"frames per tile", b->m_framesPerTile, 2},
            {"tile count", b->m_tileCount, 3},     {"frame time", b->m_frameTime, 250000}};
        for (const auto& [name, value, written] : fields) EXPECT_EQ(value, read ? written : 0) << name;
        if (read) {
            ASSERT_NE(b->m_tileIds, nullptr);
            EXPECT_EQ(std::vector<uint32_t>(b->m_tileIds, b->m_tileIds + 6), (std::vector<uint32_t> {0, 0, 1, 2, 3, 4}));
            // The table is used in place inside the loaded file.
            const uint8_t* ids = reinterpret_cast<const uint8_t*>(b->m_tileIds);
            EXPECT_TRUE(ids > g_GameData.image && ids < g_GameData.image + g_GameData.size);
        } else {
            EXPECT_EQ(b->m_tileIds, nullptr);
        }
        // Tileset version 1: nothing read in either case.
        const CBackground* old = Background_Get(2);
        EXPECT_EQ(old->m_tileWidth, 0);
        EXPECT_EQ(old->m_tileCount, 0);
        EXPECT_EQ(old->m_frameTime, 0);
        EXPECT_EQ(old->m_tileIds, nullptr);
    }
}

// Every offset a record holds is checked before the table changes; a damaged chunk keeps the
// previous table and, through the chunk walk, fails the load with the reason.
TEST_F(BackgroundDataTest, DamagedChunkIsRefused)
{
    const std::vector<uint8_t> good = BuildFile(2);
    g_GameHeader.majorVersion = 2;
    std::string error;
    ASSERT_TRUE(LoadChunk(good, &error)) << error;
    const size_t payload = FindChunk(good, "BGND") + 8;
    const uint32_t record = ReadU32(good.data() + payload + 4);
    const uint32_t far = static_cast<uint32_t>(good.size()) + 4;
    auto patch = [](std::vector<uint8_t>& f, size_t at, uint32_t v) { memcpy(f.data() + at, &v, 4); };
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason;
    } cases[] = {
        {"count beyond the chunk", [&](auto& f) { patch(f, payload, 1000); }, "lists 1000 entries"},
        {"record outside", [&](auto& f) { patch(f, payload + 4, far); }, "record at"},
        {"record cut by the end", [&](auto& f) { patch(f, payload + 4, static_cast<uint32_t>(f.size()) - 8); }, "record at"},
        {"name outside", [&](auto& f) { patch(f, record, far); }, "name offset"},
        {"entry outside", [&](auto& f) { patch(f, record + 16, far); }, "texture page entry offset"},
        {"negative frames", [&](auto& f) { patch(f, record + 44, 0xFFFFFFFFu); }, "negative tile count"},
        {"negative count", [&](auto& f) { patch(f, record + 48, 0x80000000u); }, "negative tile count"},
        {"table past the end", [&](auto& f) { patch(f, record + 48, 0x10000000u); }, "tile id table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        error.clear();
        EXPECT_FALSE(LoadChunk(bad, &error));
        EXPECT_NE(error.find("chunk BGND"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The table read from the good file is untouched.
        EXPECT_EQ(Background_Count(), 5);
        EXPECT_STREQ(Background_GetName(0), "bg_quads");
        EXPECT_EQ(Background_Get(0)->m_tileCount, 3);
    }
    Background_Free();

    std::vector<uint8_t> bad = good;
    patch(bad, record + 16, far);
    std::string out;
    EXPECT_FALSE(Load(bad, &out));
    EXPECT_NE(out.find("Damaged game data file: chunk BGND"), std::string::npos) << out;
}

// A record without a tileset block is 20 bytes; in major-1 data nothing past +16 is read, so
// such a record may end at the file's end, while major-2 data needs the version word after it.
TEST_F(BackgroundDataTest, ShortRecordsOfOldDataAreSound)
{
    const std::vector<uint8_t> file = BuildFile(1);
    const size_t slot = FindChunk(file, "BGND") + 8 + 4 + 4 * 3;
    // Background 3 (no tileset block) moved to the last 20 bytes of the image.
    std::vector<uint8_t> cut = file;
    const uint32_t record = ReadU32(file.data() + slot);
    const uint32_t tail = static_cast<uint32_t>(cut.size());
    cut.insert(cut.end(), file.begin() + record, file.begin() + record + 20);
    memcpy(cut.data() + slot, &tail, 4);
    std::string error;
    g_GameHeader.majorVersion = 1;
    EXPECT_TRUE(LoadChunk(cut, &error)) << error;
    EXPECT_STREQ(Background_GetName(3), "bg_noimage");
    g_GameHeader.majorVersion = 2;
    EXPECT_FALSE(LoadChunk(cut, &error));
    EXPECT_NE(error.find("tileset version"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------
// Drawing

class BackgroundDrawTest : public BackgroundDataTest {
protected:
    void SetUp() override
    {
        BackgroundDataTest::SetUp();
        if (!m_gl) GTEST_SKIP() << "no GL display";
        ASSERT_TRUE(Load(BuildFile(2)));
        LayerSystemOn = false;
        gltest::StartDrawing({.nearestTexels = true});
    }
};

// A part of the image lands at (x, y) scaled and unrotated; the general form rotates by its
// angle in degrees and tints each corner.
TEST_F(BackgroundDrawTest, PartAndGeneralDrawTheRectangle)
{
    const CBackground* b = Background_Get(0);
    // The green quadrant scaled by 2: 10..17 both ways.
    EXPECT_TRUE(b->DrawPart(0xFFFFFF, 4, 0, 4, 4, 10, 10, 2, 2, 1));
    ExpectPixels("part", {{10, 10, kGreen}, {17, 17, kGreen}, {9, 10, kBlack}, {18, 10, kBlack}, {10, 9, kBlack},
                          {10, 18, kBlack}});

    Clear();
    // The whole image a quarter turn counter-clockwise about (32, 32): x 32..39, y 24..31, the
    // right column (green over white) on top.
    EXPECT_TRUE(b->DrawGeneral(-1, -1, -1, -1, 0, 0, 8, 8, 32, 32, 1, 1, 90, 1));
    ExpectPixels("rotated", {{33, 29, kRed}, {33, 25, kGreen}, {38, 29, kBlue}, {38, 25, kWhite}, {31, 28, kBlack},
                             {40, 28, kBlack}, {35, 23, kBlack}, {35, 32, kBlack}});

    Clear();
    // The white quadrant with every corner green (0xBBGGRR) stays green.
    EXPECT_TRUE(b->DrawGeneral(0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00, 4, 4, 4, 4, 20, 40, 1, 1, 0, 1));
    ExpectPixels("tinted", {{20, 40, kGreen}, {23, 43, kGreen}, {24, 40, kBlack}});
}

// Tiling repeats the image along the chosen axis over the view from its position.
TEST_F(BackgroundDrawTest, TiledRepeatsAlongItsAxes)
{
    const CBackground* b = Background_Get(0);
    EXPECT_TRUE(b->DrawTiled(true, false, 0xFFFFFF, 3, 40, 1, 1, 0, 0, kSize, kSize, 1));
    // Copies start at ..., -5, 3, 11, ...; only the row 40..47 is covered.
    ExpectPixels("horizontal", {{3, 40, kRed}, {7, 40, kGreen}, {11, 40, kRed}, {2, 40, kGreen}, {59, 41, kRed}, {59, 44, kBlue},
                                {3, 39, kBlack}, {3, 48, kBlack}});

    Clear();
    EXPECT_TRUE(b->DrawTiled(false, true, 0xFFFFFF, 20, 2, 1, 1, 0, 0, kSize, kSize, 1));
    ExpectPixels("vertical", {{20, 2, kRed}, {20, 10, kRed}, {24, 14, kWhite}, {20, 1, kBlue}, {19, 10, kBlack},
                              {28, 10, kBlack}});
}

// A room without layers draws its tiles from the background table, culled by the view, and
// its visible background records tiled over the view.
TEST_F(BackgroundDrawTest, RoomWithoutLayersDrawsItsTilesAndBackgrounds)
{
    CRoom* room = new CRoom();
    room->m_tiles = static_cast<RoomTile*>(MEM_ALLOC(2 * sizeof(RoomTile)));
    new (&room->m_tiles[0]) RoomTile {};
    new (&room->m_tiles[1]) RoomTile {};
    room->m_tileCount = 2;
    room->m_tiles[0].background = 0;   // the green quadrant at (10, 10)
    room->m_tiles[0].sourceLeft = 4;
    room->m_tiles[0].width = room->m_tiles[0].height = 4;
    room->m_tiles[0].x = room->m_tiles[0].y = 10;
    room->m_tiles[1] = room->m_tiles[0];   // outside the view: culled
    room->m_tiles[1].x = 100;
    CRoom* saved = CurrentRoom;
    CurrentRoom = room;
    DrawDepthSorted(IntRect {0, 0, 40, 40});
    ExpectPixels("tile", {{10, 10, kGreen}, {13, 13, kGreen}, {14, 10, kBlack}, {9, 10, kBlack}});

    Clear();
    room->m_showColour = false;
    room->m_backgrounds[0]->visible = true;
    room->m_backgrounds[0]->index = 0;
    room->m_backgrounds[0]->tileVertically = false;
    room->m_backgrounds[0]->x = 3;
    room->m_backgrounds[0]->y = 40;
    DrawTheRoom(IntRect {0, 0, kSize, kSize});
    FlushBatch();
    ExpectPixels("background", {{3, 40, kRed}, {7, 40, kGreen}, {11, 40, kRed}, {3, 48, kBlack}});
    CurrentRoom = saved;
    delete room;
}

// Without a texture-page entry nothing is drawn and each operation answers false.
TEST_F(BackgroundDrawTest, BackgroundWithoutImageDrawsNothing)
{
    const CBackground* none = Background_Get(3);
    EXPECT_FALSE(none->DrawPart(0xFFFFFF, 0, 0, 8, 8, 0, 0, 8, 8, 1));
    EXPECT_FALSE(none->DrawGeneral(-1, -1, -1, -1, 0, 0, 8, 8, 0, 0, 8, 8, 0, 1));
    EXPECT_FALSE(none->DrawTiled(true, true, 0xFFFFFF, 0, 0, 1, 1, 0, 0, kSize, kSize, 1));
    FlushBatch();
    EXPECT_EQ(g_Batch.count, 0);
    ExpectPixels("nothing", {{0, 0, kBlack}, {32, 32, kBlack}, {63, 63, kBlack}});
}

} // namespace
