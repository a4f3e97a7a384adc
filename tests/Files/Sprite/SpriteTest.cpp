// Sprites read from data files written by the writer: the record fields, names and masks, the
// damaged chunks the reader refuses, and drawing (origin, scale, rotation, tint, frame wrap,
// culling) checked on the pixels read back.
#include "Common/LoadedDataGLTest.h"

#include "Files/Code/Code_GC.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Files/Sprite/Sprite_Main.h"
#include "tools/datafile/DataFileWriter.h"

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using datatest::FindChunk;
using datatest::Load;

constexpr int kSize = gltest::kSize;
using namespace gltest::pixel;

// A 32 x 16 page: four 8 x 8 frames red, green, blue, white along the top; below them a 16 x 8
// image, red on the left half and green on the right.
std::vector<uint8_t> Page()
{
    return datatest::PagePNG(32, 16, [](int x, int y) -> uint32_t {
        if (y < 8) return x < 8 ? kRed : x < 16 ? kGreen : x < 24 ? kBlue : kWhite;
        return x >= 16 ? 0 : x < 8 ? kRed : kGreen;
    });
}

// Masks of an 8 x 8 sprite: a solid column at x = column.
std::vector<uint8_t> ColumnMask(int column)
{
    std::vector<uint8_t> m(64, 0);
    for (int y = 0; y < 8; ++y) m[static_cast<size_t>(y * 8 + column)] = 1;
    return m;
}

// Sprites: 0 four coloured frames with origin (4, 4) and one mask; 1 an empty slot; 2 the
// two-coloured 16 x 8 image with origin (8, 4); 3 three frames with three masks; 4 a sprite
// whose only frame is missing.
std::vector<uint8_t> BuildFile(int32_t majorVersion)
{
    datafile::DataFileWriter w(nullptr, 0);
    w.Header().majorVersion = majorVersion;
    w.AddTexturePage({0, 0, Page()});
    for (int16_t i = 0; i < 4; ++i) w.AddTexturePageEntry(datatest::WholeEntry(static_cast<int16_t>(8 * i), 0, 8, 8));
    w.AddTexturePageEntry(datatest::WholeEntry(0, 8, 16, 8));

    datafile::SpriteSpec colours;
    colours.name = "spr_colours";
    colours.width = colours.height = 8;
    colours.bboxLeft = 1;
    colours.bboxTop = 2;
    colours.bboxRight = 6;
    colours.bboxBottom = 7;
    colours.collisionKind = 1;
    colours.originX = colours.originY = 4;
    colours.playbackSpeed = 15;
    colours.playbackSpeedType = 1;
    colours.frames = {0, 1, 2, 3};
    colours.masks = {ColumnMask(2)};
    w.AddSprite(colours);
    w.AddEmptySpriteSlot();
    datafile::SpriteSpec two;
    two.name = "spr_halves";
    two.width = 16;
    two.height = 8;
    two.originX = 8;
    two.originY = 4;
    two.collisionKind = 2;
    two.smooth = true;
    two.frames = {4};
    w.AddSprite(two);
    datafile::SpriteSpec masked;
    masked.name = "spr_masks";
    masked.width = masked.height = 8;
    masked.collisionKind = 1;
    masked.frames = {0, 1, 2};
    masked.masks = {ColumnMask(0), ColumnMask(3), ColumnMask(7)};
    w.AddSprite(masked);
    datafile::SpriteSpec broken;
    broken.name = "spr_broken";
    broken.width = broken.height = 8;
    broken.frames = {-1};
    w.AddSprite(broken);
    return datatest::Build(w);
}

using SpriteDataTest = datatest::LoadedDataGLTest;

TEST_F(SpriteDataTest, RecordsTableAndNames)
{
    for (int32_t major : {2, 1}) {
        SCOPED_TRACE(major);
        ASSERT_TRUE(Load(BuildFile(major)));
        ASSERT_EQ(Sprite_Count(), 5);
        EXPECT_EQ(Sprite_CountLive(), 4);
        EXPECT_FALSE(Sprite_Exists(1));
        EXPECT_EQ(Sprite_Get(1), nullptr);
        EXPECT_EQ(Sprite_Get(5), nullptr);
        EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
        EXPECT_STREQ(Sprite_GetName(-1), "<undefined>");
        EXPECT_STREQ(Sprite_GetName(2), "spr_halves");
        EXPECT_EQ(Sprite_Find("spr_halves"), 2);
        EXPECT_EQ(Sprite_Find("spr_broken"), 4);
        EXPECT_EQ(Sprite_Find("spr_none"), -1);

        const CSprite* s = Sprite_Get(0);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->m_index, 0);
        EXPECT_STREQ(s->m_name, "spr_colours");
        EXPECT_EQ(s->m_width, 8);
        EXPECT_EQ(s->m_originX, 4);
        // The file holds left, right, bottom, top.
        EXPECT_EQ(s->m_bbox.left, 1);
        EXPECT_EQ(s->m_bbox.top, 2);
        EXPECT_EQ(s->m_bbox.right, 6);
        EXPECT_EQ(s->m_bbox.bottom, 7);
        EXPECT_EQ(s->m_frameCount, 4);
        EXPECT_EQ(s->m_kind, SPRITE_KIND_BITMAP);
        EXPECT_TRUE(s->m_precise);
        EXPECT_FALSE(s->m_rotatedRect);
        EXPECT_EQ(s->m_boundingRadius, 6);   // ceil(sqrt(32))
        // Playback fields exist only in files of major version 2 or more.
        EXPECT_FLOAT_EQ(s->m_playbackSpeed, major >= 2 ? 15.0f : 30.0f);
        EXPECT_EQ(s->m_playbackSpeedType, major >= 2 ? 1 : 0);
        // Frames are the file's own page entries: frame -1 is the last.
        ASSERT_EQ(s->m_frames.size(), 4u);
        EXPECT_EQ(s->GetFrameTexture(-1), reinterpret_cast<intptr_t>(s->m_frames[3]));
        EXPECT_EQ(s->m_frames[3]->x, 24);
        EXPECT_GE(reinterpret_cast<const uint8_t*>(s->m_frames[0]), g_GameData.image);
        EXPECT_LT(reinterpret_cast<const uint8_t*>(s->m_frames[0]), g_GameData.image + g_GameData.size);

        const CSprite* halves = Sprite_Get(2);
        EXPECT_TRUE(halves->m_rotatedRect);
        EXPECT_FALSE(halves->m_precise);
        EXPECT_TRUE(halves->m_smooth);
        EXPECT_FALSE(halves->MasksValid());
        EXPECT_EQ(Sprite_Get(4)->m_frames.at(0), nullptr);
        ResetHeader();
    }
}

// One mask serves every frame; as many masks as frames are separate, frame f using mask
// f mod 3, and each mask keeps its solid column.
TEST_F(SpriteDataTest, PackedMasksServePreciseTests)
{
    ASSERT_TRUE(Load(BuildFile(2)));
    const CSprite* one = Sprite_Get(0);
    EXPECT_FALSE(one->m_separateMasks);
    EXPECT_EQ(one->m_dataMaskCount, 1);
    ASSERT_TRUE(one->MasksValid());
    EXPECT_EQ(one->m_masks[0], ColumnMask(2));
    const CSprite* s = Sprite_Get(3);
    EXPECT_TRUE(s->m_separateMasks);
    ASSERT_EQ(s->m_masks.size(), 3u);
    const SpriteRect box {0, 0, 7, 7};
    const struct {
        int32_t frame;
        int32_t column;
    } cases[] = {{0, 0}, {1, 3}, {2, 7}, {5, 7}, {-1, 7}, {-2, 3}};
    for (const auto& c : cases) {
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(s->PointInMask(c.frame, box, 0, 0, x, 5, 1, 1, 0), x == c.column)
                << "frame " << c.frame << " column " << x;
    }
}

// The old record layout: the frame count at +56 and the frame list right after it, or, in files
// of major version 2, a 0 there with the count at +60.
TEST_F(SpriteDataTest, OldLayoutRecords)
{
    for (bool countAfter : {false, true}) {
        SCOPED_TRACE(countAfter);
        std::vector<uint8_t> image(200, 0);
        auto put = [&](size_t at, int32_t v) { memcpy(image.data() + at, &v, 4); };
        const size_t record = 8, entry = 160;
        put(record + 4, 10);     // width
        put(record + 8, 6);      // height
        put(record + 44, 7);     // collision kind: neither precise nor rotated
        put(record + 48, 3);     // origin
        size_t list = record + 60;
        if (countAfter) {
            put(record + 56, 0);
            put(record + 60, 2);
            list += 4;
        } else {
            put(record + 56, 2);
        }
        put(list, entry);
        put(list + 4, 0);
        put(list + 8, 0);        // no masks
        CSprite s;
        std::string error;
        ASSERT_TRUE(s.LoadFromData(ImageBounds(image.data(), image.size()), record, countAfter ? 2 : 1, &error))
            << error;
        EXPECT_EQ(s.m_frameCount, 2);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(s.m_frames.at(0)), image.data() + entry);
        EXPECT_EQ(s.m_frames.at(1), nullptr);
        EXPECT_FALSE(s.m_precise);
        EXPECT_FALSE(s.m_rotatedRect);
        EXPECT_FALSE(s.MasksValid());
        EXPECT_FLOAT_EQ(s.m_playbackSpeed, 30.0f);
    }
}

TEST_F(SpriteDataTest, BoundingRadiusReachesTheFarthestCorner)
{
    const struct {
        int32_t w, h, ox, oy, radius;
    } cases[] = {{32, 32, 16, 16, 23}, {32, 32, 0, 0, 46}, {8, 8, 40, 0, 41}, {1, 1, 0, 0, 2}};
    for (const auto& c : cases) {
        CSprite s;
        s.m_width = c.w;
        s.m_height = c.h;
        s.m_originX = c.ox;
        s.m_originY = c.oy;
        s.ComputeBoundingRadius();
        EXPECT_EQ(s.m_boundingRadius, c.radius) << c.w << "x" << c.h << " origin " << c.ox << "," << c.oy;
    }
}

// Each damage is refused with a message naming the chunk, and the sprites loaded before stay.
TEST_F(SpriteDataTest, DamagedChunkIsRefused)
{
    const std::vector<uint8_t> file = BuildFile(2);
    const size_t sprt = FindChunk(file, "SPRT");
    ASSERT_NE(sprt, 0u);
    const uint32_t record0 = ReadChunkWord(file.data() + sprt + 12);
    const uint32_t record3 = ReadChunkWord(file.data() + sprt + 24);
    const uint32_t size = static_cast<uint32_t>(file.size());
    // Record of version 3 in a major-2 file: frame count at +84, the list from +88.
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    };
    const Case cases[] = {
        {"count past the chunk", sprt + 8, 1000},
        {"record outside the file", sprt + 12, size - 10},
        {"name outside the file", record0, size + 5},
        {"negative size", record0 + 4, 0xFFFFFFF0u},
        {"frame count past the file", record0 + 84, 0x10000000u},
        {"negative frame count", record0 + 84, 0xFFFFFFFFu},
        {"frame entry outside the file", record0 + 88, size - 4},
        {"mask count past the file", record3 + 84 + 4 + 12, 100000},
        {"unknown kind", record0 + 64, 7},
    };
    // Every load empties the table first; a refused chunk builds no sprite at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load(file));
        ASSERT_EQ(Sprite_Count(), 5);   // one of the five slots is empty in the fixture
        std::vector<uint8_t> damaged = file;
        memcpy(damaged.data() + c.at, &c.value, 4);
        std::string out;
        EXPECT_FALSE(Load(damaged, &out));
        EXPECT_NE(out.find("SPRT"), std::string::npos) << out;
        EXPECT_EQ(Sprite_CountLive(), 0);
        EXPECT_EQ(Sprite_Get(0), nullptr);
    }
}

// ---------------------------------------------------------------------------
// Drawing

class SpriteDrawTest : public SpriteDataTest {
protected:
    void SetUp() override
    {
        SpriteDataTest::SetUp();
        if (!m_gl) GTEST_SKIP() << "no GL display";
        ASSERT_TRUE(Load(BuildFile(2)));
        LayerSystemOn = false;
        gltest::StartDrawing({.growBatch = true, .nearestTexels = true});
    }

    void TearDown() override
    {
        if (m_gl) {
            FlushBatch();
            RenderState_Set(RS_ZTestEnable, 0);
            FlushBatch();
            g_NoCull = false;
        }
        SpriteDataTest::TearDown();
    }
};

TEST_F(SpriteDrawTest, DrawsAtTheOriginScaledRotatedAndTinted)
{
    // Origin (4, 4) at (20, 20): the red frame covers 16..23.
    Sprite_Get(0)->Draw(0, 20, 20);
    ExpectPixels("plain", {{16, 16, kRed}, {23, 23, kRed}, {15, 20, kBlack}, {24, 20, kBlack}, {20, 15, kBlack},
                           {20, 24, kBlack}});

    const CSprite* halves = Sprite_Get(2);
    Clear();
    // Scale 2 about the origin (8, 4): x 16..47, y 24..39, red then green.
    halves->DrawExt(0, 32, 32, 2, 2, 0, 0xFFFFFF, 1);
    ExpectPixels("scaled", {{16, 24, kRed}, {31, 39, kRed}, {32, 24, kGreen}, {47, 39, kGreen}, {15, 30, kBlack},
                            {48, 30, kBlack}, {30, 23, kBlack}, {30, 40, kBlack}});

    Clear();
    // A quarter turn counter-clockwise: the right (green) half points up.
    halves->DrawExt(0, 32, 32, 1, 1, 90, 0xFFFFFF, 1);
    ExpectPixels("rotated", {{29, 25, kGreen}, {34, 30, kGreen}, {29, 34, kRed}, {34, 38, kRed}, {27, 32, kBlack},
                             {37, 32, kBlack}, {32, 22, kBlack}, {32, 41, kBlack}});

    Clear();
    // Mirrored: red on the right.
    halves->DrawExt(0, 32, 32, -1, 1, 0, 0xFFFFFF, 1);
    ExpectPixels("mirrored", {{25, 30, kGreen}, {38, 30, kRed}});

    Clear();
    // The white frame tinted by colours r | g << 8 | b << 16, and at half alpha over black.
    const CSprite* s = Sprite_Get(0);
    s->DrawExt(3, 10, 10, 1, 1, 0, 0x00FF00, 1);
    s->DrawExt(3, 30, 10, 1, 1, 0, 0x0000FF, 1);
    s->DrawExt(3, 50, 10, 1, 1, 0, 0xFFFFFF, 0.5f);
    ExpectPixels("tinted", {{10, 10, kGreen}, {30, 10, kRed}});
    const uint32_t half = Pixel(50, 10);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(static_cast<int>((half >> (8 * k)) & 0xFF), 128, 2) << "channel " << k;
}

// Instances give position, scale, angle, blend colour, alpha and the truncated image index; the
// simple form draws the same frame unscaled and untinted.
TEST_F(SpriteDrawTest, InstancesDrawWithTheirOwnTransform)
{
    if (!g_GlobalObject) GC_CreateRoots(16);
    CInstance* inst = CInstance::Create(100001, -1, false, 20, 20);
    inst->m_imageIndex = -1.5f;   // truncated to -1: the last (white) frame
    inst->m_xscale = inst->m_yscale = 2;
    inst->m_blend = 0x0000FF;
    const CSprite* s = Sprite_Get(0);
    s->DrawInstance(inst);
    ExpectPixels("instance", {{12, 12, kRed}, {27, 27, kRed}, {11, 20, kBlack}, {28, 20, kBlack}});
    Clear();
    s->DrawInstanceSimple(inst);
    ExpectPixels("simple", {{16, 16, kWhite}, {23, 23, kWhite}, {15, 20, kBlack}, {24, 20, kBlack}});
    Clear();
    inst->m_imageIndex = 5.9f;     // frame 1, green, through a half turn
    inst->m_xscale = inst->m_yscale = 1;
    inst->m_blend = 0xFFFFFF;
    inst->m_angle = 180;
    inst->m_x = -20;               // culled: the radius is 6
    s->DrawInstance(inst);
    EXPECT_EQ(g_Batch.count, 0);
    inst->m_x = 20;
    Sprite_Get(2)->DrawInstance(inst);
    // The half-turned halves sprite: green now on the left of the origin, red on the right.
    ExpectPixels("half turn", {{13, 20, kGreen}, {26, 20, kRed}});
    GC_RemoveRoot(inst);
    GC_CollectAll();
}

TEST_F(SpriteDrawTest, FramesWrapIncludingNegativeOnes)
{
    const CSprite* s = Sprite_Get(0);
    const uint32_t frameColour[] = {kRed, kGreen, kBlue, kWhite};
    const struct {
        int32_t frame;
        int expected;
    } ints[] = {{-1, 3}, {9, 1}, {-4, 0}, {-5, 3}, {4, 0}, {-2147483647 - 1, 0}};
    for (const auto& c : ints) {
        Clear();
        s->Draw(c.frame, 20, 20);
        EXPECT_EQ(Pixel(20, 20), frameColour[c.expected]) << "Draw frame " << c.frame;
    }
    const struct {
        float frame;
        int expected;
    } floats[] = {{-0.5f, 3}, {4.9f, 0}, {2.99f, 2}, {-6.0f, 2}, {1e9f, 0}};
    for (const auto& c : floats) {
        Clear();
        s->DrawExt(c.frame, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(Pixel(20, 20), frameColour[c.expected]) << "DrawExt frame " << c.frame;
    }
    // Stretched draws put the frame's top-left at the position, the last frame for -1.
    Clear();
    s->DrawStretched(-1, 0xFFFFFF, 40, 40, 16, 4, 1);
    ExpectPixels("stretched", {{40, 40, kWhite}, {55, 43, kWhite}, {56, 41, kBlack}, {45, 44, kBlack}});
    Clear();
    s->DrawStretched(0, 0xFFFFFF, 40, 40, 0, 4, 1);
    s->DrawStretched(0, 0xFFFFFF, 40, 40, 4, -1, 1);
    EXPECT_EQ(Pixel(40, 40), kBlack);

    // A sprite played by a sequence draws nothing for a negative frame.
    CSprite* played = Sprite_Get(0);
    played->m_sequenceKeys = {{0, 1}};
    Clear();
    played->Draw(-1, 20, 20);
    played->DrawExt(-1, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(Pixel(20, 20), kBlack);
    played->Draw(1, 20, 20);
    EXPECT_EQ(Pixel(20, 20), kGreen);
    played->m_sequenceKeys.clear();
}

// Culling: the radius (6 for the coloured sprite) around the position against the culling
// rectangle; what is culled queues no vertices.
TEST_F(SpriteDrawTest, CullsOutsideTheView)
{
    const CSprite* s = Sprite_Get(0);
    auto queued = [](auto draw) {
        ResetBatch();
        draw();
        const int32_t n = g_Batch.count;
        ResetBatch();
        return n > 0;
    };
    EXPECT_FALSE(queued([&] { s->Draw(0, -7, 20); }));
    EXPECT_TRUE(queued([&] { s->Draw(0, -6, 20); }));
    EXPECT_FALSE(queued([&] { s->Draw(0, 20, kSize + 7); }));
    EXPECT_FALSE(queued([&] { s->DrawExt(0, -15, 20, 1, 1, 0, 0xFFFFFF, 1); }));
    EXPECT_TRUE(queued([&] { s->DrawExt(0, -15, 20, 3, 1, 0, 0xFFFFFF, 1); }));
    EXPECT_TRUE(queued([&] { s->DrawExt(0, -15, 20, 1, -3, 0, 0xFFFFFF, 1); }));
    // A NaN position fails every comparison.
    EXPECT_FALSE(queued([&] { s->Draw(0, std::nanf(""), 20); }));

    // With the depth test on, only the scaled draw stops culling.
    RenderState_Set(RS_ZTestEnable, 1);
    EXPECT_TRUE(queued([&] { s->DrawExt(0, -100, 20, 1, 1, 0, 0xFFFFFF, 1); }));
    EXPECT_FALSE(queued([&] { s->Draw(0, -100, 20); }));
    RenderState_Set(RS_ZTestEnable, 0);

    g_NoCull = true;
    EXPECT_TRUE(queued([&] { s->Draw(0, -100, 20); }));
    g_NoCull = false;

    // Through an active camera that is not plain 2D, layer-mode files draw what looks culled.
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->m_simple2D = false;
    g_CameraManager.SetActiveCamera(camera->GetID());
    EXPECT_FALSE(queued([&] { s->Draw(0, -100, 20); }));
    LayerSystemOn = true;
    EXPECT_TRUE(queued([&] { s->Draw(0, -100, 20); }));
    camera->m_simple2D = true;
    EXPECT_FALSE(queued([&] { s->Draw(0, -100, 20); }));
    LayerSystemOn = false;
    g_CameraManager.SetActiveCamera(-1);
    g_CameraManager.DestroyCamera(camera->GetID());

    // A part rectangle is culled by the circle around its rotated centre.
    EXPECT_FALSE(queued([&] { s->DrawGeneral(0, -1, -1, -1, -1, 0, 0, 8, 8, -20, 20, 1, 1, 0, 1); }));
    EXPECT_TRUE(queued([&] { s->DrawGeneral(0, -1, -1, -1, -1, 0, 0, 8, 8, -9, 20, 1, 1, 0, 1); }));

    // A rectangle marked for recomputation is brought up to the view first.
    SetViewBounds(100, 100, kSize, kSize, 0);
    MarkCullRectDirty();
    EXPECT_FALSE(queued([&] { s->Draw(0, 20, 20); }));
    EXPECT_FALSE(g_CullRectDirty);
    EXPECT_EQ(g_CullRect.left, 99);
    EXPECT_TRUE(queued([&] { s->Draw(0, 120, 120); }));
}

TEST_F(SpriteDrawTest, MissingFrameTextureIsReportedOnTheConsole)
{
    testing::internal::CaptureStdout();
    Sprite_Get(4)->Draw(0, 20, 20);
    Sprite_Get(4)->DrawExt(0, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Error attempting to draw sprite spr_broken\nError attempting to draw sprite spr_broken\n");
    EXPECT_EQ(Pixel(20, 20), kBlack);

    // Parts and corner placement of a bitmap frame draw without a message.
    testing::internal::CaptureStdout();
    Clear();
    Sprite_Get(2)->DrawPart(0, 0xFFFFFF, 6, 0, 4, 8, 30, 30, 1, 1, 1);
    Sprite_Get(0)->DrawPos(1, 0xFFFFFF, 2, 2, 9, 2, 9, 9, 2, 9, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ExpectPixels("part", {{30, 30, kRed}, {31, 37, kRed}, {32, 30, kGreen}, {33, 37, kGreen}, {34, 30, kBlack},
                          {29, 30, kBlack}});
    ExpectPixels("pos", {{2, 2, kGreen}, {8, 8, kGreen}, {10, 5, kBlack}});
}

} // namespace
