// The texture slot table: creation into free slots, reuse after free, the creating operations,
// and TXTR pages read from a data file with the TPAG entries rewritten to texture indices.
#include "Common/GLTestContext.h"
#include "Common/GameDataTestSupport.h"
#include "Files/Graphics_API/TextureTestSupport.h"

#include "Files/Code/Code_GC.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"
#include "tools/datafile/DataFileWriter.h"

#include <string>

using namespace texturetest;

namespace {

using datatest::Load;

class TextureSlotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }
    void SetUp() override { m_gl = gltest::AttachDevice(); }
    void TearDown() override
    {
        Texture_FreeAll();
        if (m_gl) gltest::DetachDevice();
        g_SurfaceDepthEnabled = true;
    }
    bool m_gl = false;
};

TEST_F(TextureSlotTest, SlotsAreReusedAndInvalidIndicesTolerated)
{
    const int32_t a = Texture_CreateEmpty(4, 4, false);
    const int32_t b = Texture_CreateEmpty(8, 2, false);
    const int32_t c = Texture_CreateEmpty(2, 2, false);
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(c, a + 2);
    TextureSlot* slotA = Texture_GetSlot(a);
    ASSERT_NE(slotA, nullptr);
    EXPECT_EQ(Texture_GetSlot(b)->width, 8);
    EXPECT_FLOAT_EQ(Texture_GetSlot(b)->inverseWidth, 0.125f);
    EXPECT_FLOAT_EQ(Texture_GetUScale(b), 1.0f);
    EXPECT_EQ(Texture_GetGL(b)->slotIndex, b);

    Texture_Free(b);
    EXPECT_FALSE(Texture_Exists(b));
    EXPECT_EQ(Texture_GetGL(b), nullptr);
    const int32_t count = g_TextureSlotCount;
    EXPECT_EQ(Texture_CreateEmpty(16, 16, false), b);
    EXPECT_EQ(g_TextureSlotCount, count);
    EXPECT_EQ(Texture_GetSlot(a), slotA);   // slot records never move
    EXPECT_EQ(Texture_CreateEmpty(1, 1, false), c + 1);

    for (int32_t bad : {-1, g_TextureSlotCount, 100000}) {
        EXPECT_FALSE(Texture_Exists(bad));
        EXPECT_EQ(Texture_GetSlot(bad), nullptr);
        EXPECT_FLOAT_EQ(Texture_GetUScale(bad), 1.0f);
        EXPECT_FLOAT_EQ(Texture_GetVScale(bad), 1.0f);
        Texture_Free(bad);
    }
    Texture_FreeAll();
    EXPECT_EQ(g_TextureSlotCount, 0);
    EXPECT_EQ(Texture_CreateEmpty(2, 2, false), 0);
}

TEST_F(TextureSlotTest, PixelsOrEncodedDataByByteCount)
{
    if (!m_gl) GTEST_SKIP() << "no GL context";
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const int32_t uploaded = Texture_CreateFromRGBA(2, 2, pixels.data(), 16);
    GLTexture* t = Texture_GetGL(uploaded);
    ASSERT_GT(t->glName, 0);
    EXPECT_EQ(ReadLevel(t, 0), pixels);

    const int32_t encoded = Texture_CreateFromRGBA(2, 2, pixels.data(), 15);
    GLTexture* e = Texture_GetGL(encoded);
    EXPECT_EQ(e->glName, -1);
    EXPECT_EQ(e->source, pixels.data());
    EXPECT_EQ(e->sourceSize, 15);
    EXPECT_EQ(Texture_GetSlot(encoded)->width, 2);

    // A bitmap's pixels become a texture as they are.
    CBitmap32 bitmap(3, 2, 0x0000FF);
    const int32_t fromBitmap = Texture_CreateFromBitmap32(&bitmap);
    EXPECT_EQ(Texture_GetSlot(fromBitmap)->width, 3);
    const std::vector<uint8_t> read = ReadLevel(Texture_GetGL(fromBitmap), 0);
    ASSERT_EQ(read.size(), 24u);
    EXPECT_EQ(0, memcmp(read.data(), bitmap.GetData(nullptr), 24));
    EXPECT_EQ(Texture_CreateFromBitmap32(nullptr), -1);
}

TEST_F(TextureSlotTest, Alpha8GivesWhiteWithThatAlpha)
{
    if (!m_gl) GTEST_SKIP() << "no GL context";
    const uint8_t alpha[] = {128, 0, 255, 7};
    const int32_t index = Texture_CreateFromAlpha8(2, 2, alpha);
    ASSERT_TRUE(Texture_Exists(index));
    SetTexture(0, Texture_GetGL(index));
    const std::vector<uint8_t> read = ReadLevel(Texture_GetGL(index), 0);
    EXPECT_EQ(read, (std::vector<uint8_t> {255, 255, 255, 128, 255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 7}));
}

TEST_F(TextureSlotTest, SurfaceTexturesFollowTheDepthSwitch)
{
    if (!m_gl) GTEST_SKIP() << "no GL context";
    for (bool depth : {true, false}) {
        g_SurfaceDepthEnabled = depth;
        const int32_t index = Texture_CreateEmpty(32, 32, true, 0, 1);
        GLTexture* t = Texture_GetGL(index);
        EXPECT_EQ(t->format, kTextureFormatSurface1);
        EXPECT_GT(t->frameBuffer, 0);
        EXPECT_EQ(t->depthStencilBuffer > 0, depth);
    }
    EXPECT_EQ(Texture_GetGL(Texture_CreateEmpty(4, 4, true, 0, 2))->format, kTextureFormatSurface2);
}

// Data files with texture pages and page entries, loaded through the chunk walk.
class TexturePagesTest : public TextureSlotTest {
protected:
    void SetUp() override
    {
        TextureSlotTest::SetUp();
        g_GC.multithreaded = g_GC.requestedMultithreaded = false;
    }
    void TearDown() override
    {
        datatest::FreeLoadedData();
        TextureSlotTest::TearDown();
    }

    static std::vector<uint8_t> Build(int32_t majorVersion)
    {
        datafile::DataFileWriter w(nullptr, 0);
        w.Header().majorVersion = majorVersion;
        w.AddTexturePage({0, 3, EncodePNG(PatternRGBA(8, 4))});
        w.AddTexturePage({1, 0, EncodePNG(PatternRGBA(4, 4))});
        w.AddTexturePage({0, 0, {}});
        datafile::TexturePageEntrySpec e;
        e.width = 4;
        e.texture = 1;
        w.AddTexturePageEntry(e);
        e.texture = 0;
        w.AddTexturePageEntry(e);
        e.texture = 7;   // no such page
        w.AddTexturePageEntry(e);
        return datatest::Build(w);
    }

    static int16_t EntryTexture(int32_t i)
    {
        const uint32_t at = ReadChunkWord(g_GameData.texturePages + 4 + 4 * i);
        return reinterpret_cast<const TexturePageEntry*>(g_GameData.image + at)->texture;
    }
};

TEST_F(TexturePagesTest, PagesBecomeSlotsAndEntriesPointAtThem)
{
    // Two slots taken first, so that texture indices differ from page numbers.
    Texture_CreateEmpty(1, 1, false);
    Texture_CreateEmpty(1, 1, false);
    for (int32_t major : {2, 1}) {
        SCOPED_TRACE(major);
        std::string out;
        ASSERT_TRUE(Load(Build(major), &out)) << out;
        ASSERT_EQ(g_TexturePageMapCount, 3);
        const int32_t page0 = TexturePageMap_Lookup(0), page1 = TexturePageMap_Lookup(1);
        EXPECT_EQ(page0, 2);
        EXPECT_EQ(page1, 3);
        EXPECT_EQ(TexturePageMap_Lookup(3), -1);
        EXPECT_EQ(Texture_GetSlot(page0)->width, 8);
        EXPECT_EQ(Texture_GetSlot(page0)->height, 4);
        EXPECT_EQ(Texture_GetSlot(page1)->width, 4);
        GLTexture* t0 = Texture_GetGL(page0);
        GLTexture* t1 = Texture_GetGL(page1);
        // Mip levels are only written with layers; the scalable flag comes from bit 0.
        EXPECT_EQ((t0->flags & TEXTURE_FLAG_MIPS_WANTED) != 0, major >= 2);
        EXPECT_EQ(t0->mipLevels, major >= 2 ? 3 : 0);
        EXPECT_NE(t0->flags & TEXTURE_FLAG_NOSCALE, 0u);
        EXPECT_EQ(t1->flags & TEXTURE_FLAG_NOSCALE, 0u);
        EXPECT_EQ(Texture_GetGL(TexturePageMap_Lookup(2))->source, nullptr);
        // Entries now hold texture indices; the one naming a missing page is left alone.
        EXPECT_EQ(EntryTexture(0), page1);
        EXPECT_EQ(EntryTexture(1), page0);
        EXPECT_EQ(EntryTexture(2), 7);
        EXPECT_NE(out.find("what!!!!\n"), std::string::npos);

        if (!m_gl) continue;
        // Nothing is uploaded before the first bind; then the page wanting mips gets its chain.
        EXPECT_EQ(t0->glName, -1);
        EXPECT_EQ(t1->glName, -1);
        SetTexture(0, t0);
        ASSERT_GT(t0->glName, 0);
        EXPECT_EQ(t1->glName, -1);
        int w = 0, h = 0;
        EXPECT_EQ(ReadLevel(t0, 0, &w, &h), PatternRGBA(8, 4).rows);
        ReadLevel(t0, 1, &w, &h);
        EXPECT_EQ(w, major >= 2 ? 4 : 0);
        Script_Free();
        Object_FreeAll();
        FreeGameData();
        ResetHeader();
    }
}

TEST_F(TexturePagesTest, DamagedChunkIsRefused)
{
    std::vector<uint8_t> file = Build(2);
    const size_t txtr = datatest::FindChunk(file, "TXTR");
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
    };
    const uint32_t record1 = ReadChunkWord(file.data() + txtr + 12);
    const Case cases[] = {
        {"page count past the chunk", txtr + 8, 1000},
        {"record outside the file", txtr + 12, static_cast<uint32_t>(file.size())},
        {"data outside the file", record1 + 8, static_cast<uint32_t>(file.size() + 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> damaged = file;
        memcpy(damaged.data() + c.at, &c.value, 4);
        std::string out;
        EXPECT_FALSE(Load(damaged, &out));
        EXPECT_NE(out.find("TXTR"), std::string::npos) << out;
        FreeGameData();
    }
}

} // namespace
