// Tilemap elements drawn on a 64 x 64 pbuffer through the layers: tile words with their mirror,
// flip and rotate bits, the masks, empty and missing tiles, the animation frame, a trimmed
// tileset drawn through the background, and the vertices the batched path writes.
#include "Common/GLTestContext.h"
#include "Common/GameDataTestSupport.h"

#include "Files/Background/Background_Main.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Room/Room_LayerDraw.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_TilemapFunctions.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"
#include "TestSupport.h"
#include "tools/datafile/DataFileWriter.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSize = gltest::kSize;
// Pixels as read back: bytes R, G, B, A from the low byte up.
constexpr uint32_t R = 0xFF0000FFu, G = 0xFF00FF00u, B = 0xFFFF0000u, W = 0xFFFFFFFFu;
constexpr uint32_t Y = 0xFF00FFFFu, C = 0xFFFFFF00u, M = 0xFFFF00FFu, K = 0xFF000000u;

// The tileset image, 24 x 24: 8 x 8 tiles with a 2-pixel magenta gutter, two per row. Cell 0
// is magenta (never drawn), 1 has quadrants red, green / blue, white, 2 is yellow, 3 cyan.
uint32_t TilesetPixel(int x, int y)
{
    const int lx = x % 12, ly = y % 12;
    if (lx < 2 || lx >= 10 || ly < 2 || ly >= 10) return M;
    const int cell = (y / 12) * 2 + x / 12, tx = lx - 2, ty = ly - 2;
    switch (cell) {
    case 1: return ty < 4 ? (tx < 4 ? R : G) : (tx < 4 ? B : W);
    case 2: return Y;
    case 3: return C;
    default: return M;
    }
}

// The page: the tileset image at (8, 4) and a second copy at (36, 4).
constexpr int kPageW = 64, kPageH = 32;
std::vector<uint32_t> PagePixels()
{
    std::vector<uint32_t> p(kPageW * kPageH, 0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            p[static_cast<size_t>((4 + y) * kPageW + 8 + x)] = TilesetPixel(x, y);
            p[static_cast<size_t>((4 + y) * kPageW + 36 + x)] = TilesetPixel(x, y);
        }
    return p;
}

// Tilesets: 0 the image untrimmed; 1 the second copy trimmed by its left gutter column and its
// bottom gutter row; 2 the image without a column count; 3 a hole. Tiles (two frames each):
// 1 shows cell 1 then cell 2, 2 shows cell 3, 3 shows nothing.
std::vector<uint8_t> BuildTilesets()
{
    datafile::DataFileWriter w(nullptr, 0);
    w.Header().majorVersion = 2;
    const datafile::TexturePageEntrySpec plain = datatest::WholeEntry(8, 4, 24, 24);
    w.AddTexturePageEntry(plain);
    datafile::TexturePageEntrySpec trimmed = plain;
    trimmed.x = 38;
    trimmed.width = trimmed.height = trimmed.cropWidth = trimmed.cropHeight = 22;
    trimmed.xoffset = 2;
    w.AddTexturePageEntry(trimmed);

    datafile::BackgroundSpec ts;
    ts.name = "ts_plain";
    ts.texturePageEntry = 0;
    ts.tilesetVersion = 2;
    ts.tileWidth = ts.tileHeight = 8;
    ts.borderX = ts.borderY = 2;
    ts.tileColumns = 2;
    ts.framesPerTile = 2;
    ts.tileCount = 4;
    ts.tileIds = {0, 0, 1, 2, 3, 3, 0, 0};
    w.AddBackground(ts);
    datafile::BackgroundSpec cut = ts;
    cut.name = "ts_trimmed";
    cut.texturePageEntry = 1;
    w.AddBackground(cut);
    datafile::BackgroundSpec nogrid = ts;
    nogrid.name = "ts_nogrid";
    nogrid.tileColumns = 0;
    w.AddBackground(nogrid);
    w.AddEmptyBackgroundSlot();
    return datatest::Build(w);
}

class LayerTilemapDrawTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        if (!gltest::AttachDevice()) GTEST_SKIP() << "no GL display";
        RuntimeTest::SetUp();
        m_gl = true;
        if (!LayerPoolsCreated()) InitLayerPools();
        room = new CRoom;
        Room_SetCurrent(room);

        m_file = BuildTilesets();
        g_GameHeader.majorVersion = 2;
        std::string error;
        ASSERT_TRUE(datatest::ReadChunk(m_file, "BGND", &Background_Load, &error)) << error;
        const std::vector<uint32_t> page = PagePixels();
        m_page = Texture_CreateFromRGBA(kPageW, kPageH, page.data(), static_cast<int32_t>(page.size() * 4));
        for (int32_t i : {0, 1, 2}) Background_Get(i)->m_entry->texture = static_cast<int16_t>(m_page);

        gltest::StartDrawing({.nearestTexels = true});
    }

    void TearDown() override
    {
        if (!m_gl) return;
        FlushBatch();
        delete room;
        Room_SetCurrent(nullptr);
        datatest::FreeLoadedData();
        SetGlobalTileMask(TILE_MASK_DEFAULT);
        RuntimeTest::TearDown();
        gltest::DetachDevice();
    }

    // A tilemap of w x h cells (owned, zero-filled) on a new layer of the room.
    CLayerTilemapElement* Tilemap(int32_t tileset, int32_t w, int32_t h, CLayer** layerOut = nullptr)
    {
        CLayer* layer = CreateLayer(room, 0, "tiles");
        CLayerTilemapElement* map = NewTilemapElement();
        map->m_tileset = tileset;
        map->m_width = w;
        map->m_height = h;
        map->m_cells = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(sizeof(uint32_t) * static_cast<size_t>(w * h)));
        map->m_ownsCells = true;
        AddLayerElement(room, layer, map, true);
        if (layerOut) *layerOut = layer;
        return map;
    }

    static uint32_t Pixel(int x, int y) { return gltest::ReadPixel(x, y); }

    static std::vector<uint32_t> Screen()
    {
        FlushBatch();
        std::vector<uint32_t> all(kSize * kSize);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
        return all;
    }

    static void Clear() { gltest::FlushAndClear(); }

    // The four quadrant colours of the 8 x 8 cell at (x, y), one pixel in from each corner.
    static std::array<uint32_t, 4> Quadrants(int x, int y)
    {
        return {Pixel(x + 1, y + 1), Pixel(x + 6, y + 1), Pixel(x + 1, y + 6), Pixel(x + 6, y + 6)};
    }

    static std::string Hex(const std::array<uint32_t, 4>& q)
    {
        char text[64];
        snprintf(text, sizeof text, "%08x %08x / %08x %08x", q[0], q[1], q[2], q[3]);
        return text;
    }

    CRoom* room = nullptr;
    std::vector<uint8_t> m_file;
    int32_t m_page = -1;
    bool m_gl = false;
};

// Tile 1 under every combination of the three bits: the quadrants red, green / blue, white land
// mirrored, flipped and turned clockwise.
struct WordCase {
    uint32_t word;
    std::array<uint32_t, 4> quadrants;   // top-left, top-right, bottom-left, bottom-right
};
constexpr WordCase kTransforms[8] = {
    {0x00000001, {R, G, B, W}}, {0x10000001, {G, R, W, B}}, {0x20000001, {B, W, R, G}}, {0x40000001, {B, R, W, G}},
    {0x30000001, {W, B, G, R}}, {0x50000001, {W, G, B, R}}, {0x60000001, {R, B, G, W}}, {0x70000001, {G, W, R, B}},
};

// Row 0 holds the eight transforms; row 1 the words that draw nothing or a plain tile.
void FillTransformMap(CLayerTilemapElement* map)
{
    for (int c = 0; c < 8; ++c) map->m_cells[c] = kTransforms[c].word;
    const uint32_t second[8] = {0x70000000, 3, 2, 5, 0x00080002, 0, 0, 0};
    for (int c = 0; c < 8; ++c) map->m_cells[8 + c] = second[c];
}

// Drawn through the layers at layer offset + element position: each transform, the flag bits
// of an empty word, a tile whose frame entry is 0, a tile beyond the tileset's count, and
// bits 19-27, which carry nothing.
TEST_F(LayerTilemapDrawTest, WordsDrawTheirTileMirroredFlippedAndRotated)
{
    CLayer* layer = nullptr;
    CLayerTilemapElement* map = Tilemap(0, 8, 2, &layer);
    FillTransformMap(map);
    layer->m_yOffset = 16;
    map->m_y = 8;
    DrawLayers(IntRect {0, 0, kSize, kSize});
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(Hex(Quadrants(8 * c, 24)), Hex(kTransforms[c].quadrants)) << "word " << std::hex << kTransforms[c].word;
    const uint32_t second[8] = {K, K, C, K, C, K, K, K};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(Pixel(8 * c + 4, 36), second[c]) << "row 1 column " << c;
    EXPECT_EQ(Pixel(4, 23), K);
    EXPECT_EQ(Pixel(4, 40), K);
}

// A tileset trimmed on its page is drawn cell by cell through the background and gives the
// same picture as the untrimmed one.
TEST_F(LayerTilemapDrawTest, TrimmedTilesetDrawsTheSamePicture)
{
    TilesetTexture plain, trimmed;
    ASSERT_TRUE(GetTilesetTexture(Background_Get(0), &plain));
    ASSERT_TRUE(GetTilesetTexture(Background_Get(1), &trimmed));
    EXPECT_TRUE(plain.fastPath);
    EXPECT_FALSE(trimmed.fastPath);
    EXPECT_EQ(plain.texture, trimmed.texture);
    EXPECT_FLOAT_EQ(plain.uBorder, (8 + 2) / 64.0f);
    EXPECT_FLOAT_EQ(plain.vBorder, (4 + 2) / 32.0f);
    EXPECT_FLOAT_EQ(plain.uStep, 12 / 64.0f);
    EXPECT_FLOAT_EQ(plain.vTile, 8 / 32.0f);

    CLayerTilemapElement* map = Tilemap(0, 8, 2);
    FillTransformMap(map);
    map->m_y = 20;
    // Frame 0 uses the image's right column of cells, frame 1 the left one, whose gutter is
    // trimmed away on the page.
    for (float frame : {0.0f, 1.0f}) {
        SCOPED_TRACE(frame);
        map->m_frame = frame;
        map->m_tileset = 0;
        Clear();
        DrawLayers(IntRect {0, 0, kSize, kSize});
        const std::vector<uint32_t> fast = Screen();
        Clear();
        map->m_tileset = 1;
        DrawLayers(IntRect {0, 0, kSize, kSize});
        const std::vector<uint32_t> slow = Screen();
        int differing = 0, drawn = 0;
        for (size_t i = 0; i < fast.size(); ++i) {
            differing += fast[i] != slow[i];
            drawn += slow[i] != K;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(drawn, 8 * 64 + 2 * 64);
        if (frame == 0) EXPECT_EQ(Hex(Quadrants(8 * 5, 20)), Hex(kTransforms[5].quadrants));
        else EXPECT_EQ(Pixel(8 * 5, 20), Y);
    }
}

// The element's mask and the global mask both apply; a mask without the flag bits draws every
// tile plain, and a global mask of 0 draws nothing.
TEST_F(LayerTilemapDrawTest, ElementAndGlobalMasksApply)
{
    CLayerTilemapElement* map = Tilemap(0, 8, 2);
    FillTransformMap(map);
    const struct {
        uint32_t element, global;
        std::array<uint32_t, 4> mirrored, mirroredFlipped;   // columns 1 and 4
    } cases[] = {
        {TILE_MASK_DEFAULT, TILE_MASK_DEFAULT, {G, R, W, B}, {W, B, G, R}},
        {0x7FFFF, TILE_MASK_DEFAULT, {R, G, B, W}, {R, G, B, W}},
        {TILE_MASK_DEFAULT, 0x7FFFF, {R, G, B, W}, {R, G, B, W}},
        {0x6FFFFFFF, TILE_MASK_DEFAULT, {R, G, B, W}, {B, W, R, G}},
        {TILE_MASK_DEFAULT, 0x5FFFFFFF, {G, R, W, B}, {G, R, W, B}},
        {TILE_MASK_DEFAULT, 0, {K, K, K, K}, {K, K, K, K}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.element << " " << c.global);
        Clear();
        map->m_mask = c.element;
        SetGlobalTileMask(c.global);
        EXPECT_EQ(GetGlobalTileMask(), c.global);
        DrawLayers(IntRect {0, 0, kSize, kSize});
        EXPECT_EQ(Hex(Quadrants(8, 0)), Hex(c.mirrored));
        EXPECT_EQ(Hex(Quadrants(32, 0)), Hex(c.mirroredFlipped));
    }
}

// The animation frame, truncated, picks each tile's cell; a frame that runs past the tile
// table draws nothing.
TEST_F(LayerTilemapDrawTest, AnimationFramePicksTheCell)
{
    CLayerTilemapElement* map = Tilemap(0, 2, 1);
    map->m_cells[0] = 1;
    map->m_cells[1] = 2;
    const struct {
        float frame;
        uint32_t first, second;
    } cases[] = {{0, R, C}, {0.99f, R, C}, {1, Y, C}, {1.7f, Y, C}, {5, K, K}, {-9, K, K}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        Clear();
        map->m_frame = c.frame;
        DrawLayers(IntRect {0, 0, kSize, kSize});
        EXPECT_EQ(Pixel(1, 1), c.first);
        EXPECT_EQ(Pixel(12, 4), c.second);
    }
}

// The batched path visits only the cells under the cull rectangle, writes six vertices per
// drawn cell (reserved vertices of empty cells are given back), spans several reservation
// blocks, and takes z from the draw depth with a layer or from the caller without one.
TEST_F(LayerTilemapDrawTest, BatchedPathWritesOnlyVisibleCells)
{
    CLayer* layer = nullptr;
    CLayerTilemapElement* map = Tilemap(0, 1000, 4, &layer);
    for (int i = 0; i < 4000; ++i) map->m_cells[i] = 2;
    ResetBatch();
    // Columns 12..32 and rows 0..1: 21 x 2 cells.
    DrawTilemap(IntRect {100, 0, 260, 10}, layer, map, 0, 0, 0);
    EXPECT_EQ(g_Batch.count, 21 * 2 * 6);
    ResetBatch();

    // Even columns emptied: of columns 12..32 the 10 odd ones per row keep their vertices.
    for (int i = 0; i < 4000; i += 2) map->m_cells[i] = 0;
    DrawTilemap(IntRect {100, 0, 260, 10}, layer, map, 0, 0, 0);
    EXPECT_EQ(g_Batch.count, 10 * 2 * 6);
    ResetBatch();

    // 3000 visible cells need two reservation blocks; none is lost.
    CLayerTilemapElement* wide = Tilemap(0, 3000, 1);
    for (int i = 0; i < 3000; ++i) wide->m_cells[i] = 2;
    DrawTilemap(IntRect {0, 0, 8 * 3000, 8}, layer, wide, 0, 0, 0);
    EXPECT_EQ(g_Batch.count, 3000 * 6);
    ResetBatch();

    // z and origin: layer offset + element position at the draw depth, else the caller's.
    wide->m_x = 100;
    wide->m_y = 2;
    layer->m_xOffset = 4;
    g_DrawDepth = 7;
    const struct {
        CLayer* layer;
        IntRect cull;
        float x, y, depth;
        float x0, y0, z;
    } origins[] = {{layer, {104, 0, 120, 8}, 0, 0, -3, 104, 2, 7}, {nullptr, {5, 0, 21, 8}, 5, 6, -3, 5, 6, -3}};
    for (const auto& o : origins) {
        SCOPED_TRACE(o.layer ? "layer" : "no layer");
        DrawTilemap(o.cull, o.layer, wide, o.x, o.y, o.depth);
        ASSERT_EQ(g_Batch.count, 3 * 6);
        const auto* v = reinterpret_cast<const BatchVertex2D*>(g_Batch.memory);
        // Cell 0: top-left, then the top-right corner one tile to the right; the last cell's
        // bottom-right corner three tiles on.
        EXPECT_FLOAT_EQ(v[0].x, o.x0);
        EXPECT_FLOAT_EQ(v[0].y, o.y0);
        EXPECT_FLOAT_EQ(v[1].x, o.x0 + 8);
        EXPECT_FLOAT_EQ(v[17].x, o.x0 + 24);
        EXPECT_FLOAT_EQ(v[17].y, o.y0 + 8);
        for (int i = 0; i < 18; ++i) {
            EXPECT_FLOAT_EQ(v[i].z, o.z);
            EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
        }
        ResetBatch();
    }
    g_DrawDepth = 0;
}

// Missing tilesets, holes, a tileset without a tile grid and a tilemap without cells draw
// nothing and read nothing.
TEST_F(LayerTilemapDrawTest, UnusableTilesetsAndMapsDrawNothing)
{
    CLayer* layer = nullptr;
    CLayerTilemapElement* map = Tilemap(0, 4, 1, &layer);
    for (int i = 0; i < 4; ++i) map->m_cells[i] = 1;
    for (int32_t tileset : {-1, 2, 3, 4, 99}) {
        SCOPED_TRACE(tileset);
        map->m_tileset = tileset;
        ResetBatch();
        DrawTilemap(IntRect {0, 0, kSize, kSize}, layer, map, 0, 0, 0);
        EXPECT_EQ(g_Batch.count, 0);
    }
    map->m_tileset = 0;
    uint32_t* cells = map->m_cells;
    map->m_cells = nullptr;
    DrawTilemap(IntRect {0, 0, kSize, kSize}, layer, map, 0, 0, 0);
    EXPECT_EQ(g_Batch.count, 0);
    map->m_cells = cells;
    DrawTilemap(IntRect {0, 0, kSize, kSize}, layer, map, 0, 0, 0);
    EXPECT_EQ(g_Batch.count, 4 * 6);
}

} // namespace
