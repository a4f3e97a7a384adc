// GL textures under a real GL context: lazy upload on first bind, mip chains, the data forms,
// stage bookkeeping, unloading, render targets and freeing.
#include "Common/GLTestContext.h"
#include "Files/Graphics_API/TextureTestSupport.h"

#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace texturetest;

namespace {

class TextureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }
    void SetUp() override
    {
        if (!gltest::AttachDevice()) GTEST_SKIP() << "no GL context";
    }
    void TearDown() override
    {
        while (g_TextureList && g_TextureList != g_DefaultTexture) g_TextureList->Free();
        for (GLTexture* t = g_TextureList; t;) {
            GLTexture* next = t->next;
            if (t != g_DefaultTexture) t->Free();
            t = next;
        }
        gltest::DetachDevice();
        g_RenderTargetFrameBuffer = 0;
    }

    // Binds on stage 0 while capturing the console.
    static std::string Bind(GLTexture* t, int32_t stage = 0)
    {
        testing::internal::CaptureStdout();
        SetTexture(stage, t);
        return testing::internal::GetCapturedStdout();
    }

    static std::vector<uint8_t> Raw(uint32_t w, uint32_t h, uint32_t format, const std::vector<uint8_t>& pixels)
    {
        std::vector<uint8_t> out = {'R', 'A', 'W', ' '};
        for (uint32_t v : {w, h, format})
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }
};

TEST_F(TextureTest, PngPageUploadsOnFirstBindOnly)
{
    PngSpec spec = PatternRGBA(8, 4);
    const std::vector<uint8_t> file = EncodePNG(spec);
    GLTexture* t = GLTexture::CreateFromData(file.data(), static_cast<int32_t>(file.size()), nullptr, 6, false);
    EXPECT_EQ(t->glName, -1);
    EXPECT_EQ(t->width, 8);
    EXPECT_EQ(t->flags & TEXTURE_FLAG_LOADED, 0u);

    const int32_t switches = g_TextureSwitchCount;
    const std::string out = Bind(t);
    EXPECT_NE(out.find("Texture #3 8,4"), std::string::npos) << out;
    ASSERT_GT(t->glName, 0);
    EXPECT_EQ(g_TextureSwitchCount, switches + 1);
    EXPECT_NE(t->flags & TEXTURE_FLAG_LOADED, 0u);
    EXPECT_NE(t->flags & TEXTURE_FLAG_FROM_PIXELS, 0u);
    EXPECT_EQ(g_TextureStages[0].texture, t);
    int w = 0, h = 0;
    EXPECT_EQ(ReadLevel(t, 0, &w, &h), spec.rows);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);

    // A second bind of the same texture is free; binding after an unload uploads again.
    const int32_t name = t->glName;
    EXPECT_EQ(Bind(t), "");
    EXPECT_EQ(t->glName, name);
    t->Unload();
    EXPECT_EQ(t->glName, -1);
    EXPECT_EQ(g_TextureStages[0].texture, nullptr);
    EXPECT_TRUE(g_TextureStages[0].needsRebind);
    EXPECT_NE(Bind(t).find("Texture #3"), std::string::npos);
    EXPECT_EQ(ReadLevel(t, 0), spec.rows);
}

TEST_F(TextureTest, MipChainOnlyWhenThePageAsksForIt)
{
    const std::vector<uint8_t> file = EncodePNG(PatternRGBA(4, 4));
    for (bool wanted : {false, true}) {
        SCOPED_TRACE(wanted);
        GLTexture* t = GLTexture::CreateFromData(file.data(), static_cast<int32_t>(file.size()), nullptr, 6, false);
        if (wanted) t->flags |= TEXTURE_FLAG_MIPS_WANTED;
        Bind(t);   // the default mip-enable state is mip_markedonly
        int w = 0, h = 0;
        const std::vector<uint8_t> level1 = ReadLevel(t, 1, &w, &h);
        EXPECT_EQ((t->flags & TEXTURE_FLAG_MIPS_BUILT) != 0, wanted);
        if (!wanted) {
            EXPECT_EQ(w, 0);
            continue;
        }
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 2);
        // Level 1 pixel (1, 0) averages source (2..3, 0..1): R = (32 + 48 + 32 + 48) >> 2.
        EXPECT_EQ(level1[4], 40);
        EXPECT_EQ(level1[5], 8);     // G = (0 + 0 + 16 + 16) >> 2
        EXPECT_EQ(level1[6], 3);     // B = (2 + 3 + 3 + 4) >> 2
        EXPECT_EQ(level1[7], 252);   // A = (253 + 252 + 253 + 252) >> 2
        ReadLevel(t, 2, &w, &h);
        EXPECT_EQ(w, 1);
        EXPECT_EQ(h, 1);
        // Once the stage's mip-enable state is off, the next bind uploads again without mips.
        const int32_t oldName = t->glName;
        RenderState_SetSampler(0, SS_MipEnable, kMipModeOff);
        RenderState_Flush();
        SetTexture(0, nullptr);
        EXPECT_NE(Bind(t).find("Texture #3"), std::string::npos);
        EXPECT_EQ(t->flags & TEXTURE_FLAG_MIPS_BUILT, 0u);
        EXPECT_GT(t->glName, 0);
        ReadLevel(t, 1, &w, &h);
        EXPECT_EQ(w, 0);
        (void)oldName;
        RenderState_SetSampler(0, SS_MipEnable, kMipModeMarkedOnly);
        RenderState_Flush();
    }
}

TEST_F(TextureTest, ReuploadRuleByMipMode)
{
    struct Case {
        uint32_t flags;
        bool hasGL;
        int32_t mode;
        bool expected;
    };
    const uint32_t W = TEXTURE_FLAG_MIPS_WANTED, B = TEXTURE_FLAG_MIPS_BUILT, P = TEXTURE_FLAG_FROM_PIXELS;
    const Case cases[] = {
        {0, false, kMipModeNever, true},  {0, false, kMipModeOff, true},   {B, true, kMipModeOff, true},
        {0, true, kMipModeOff, false},    {P, true, kMipModeOn, true},     {P | B, true, kMipModeOn, false},
        {0, true, kMipModeOn, false},     {W, true, kMipModeMarkedOnly, true}, {B, true, kMipModeMarkedOnly, true},
        {W | B, true, kMipModeMarkedOnly, false}, {0, true, kMipModeMarkedOnly, false}, {B, true, kMipModeNever, false},
    };
    for (const Case& c : cases) {
        GLTexture t;
        t.flags = c.flags;
        t.glName = c.hasGL ? 5 : -1;
        EXPECT_EQ(t.NeedsUpload(c.mode), c.expected) << std::hex << c.flags << " gl " << c.hasGL << " mode " << c.mode;
    }
}

TEST_F(TextureTest, MipChainOfThinImagesAveragesPairs)
{
    // 4 x 1 -> 2 x 1 -> 1 x 1, each the average of two pixels.
    std::vector<uint8_t> pixels = {0, 0, 0, 0, 100, 50, 10, 255, 20, 20, 20, 20, 40, 60, 80, 100};
    GLTexture* t = GLTexture::CreateFromPixels(pixels.data(), 4, 1, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(t->glName));
    t->BuildMipChain(4, 1, 4, pixels.data());
    int w = 0, h = 0;
    EXPECT_EQ(ReadLevel(t, 1, &w, &h), (std::vector<uint8_t> {50, 25, 5, 127, 30, 40, 50, 60}));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(ReadLevel(t, 2, &w, &h), (std::vector<uint8_t> {40, 32, 27, 93}));
    EXPECT_EQ(ReadLevel(t, 3, &w, &h).size(), 0u);

    GLTexture* one = GLTexture::CreateFromPixels(pixels.data(), 1, 1, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(one->glName));
    one->BuildMipChain(1, 1, 4, pixels.data());
    EXPECT_EQ(one->flags & TEXTURE_FLAG_MIPS_BUILT, 0u);
}

TEST_F(TextureTest, RawAndPvrForms)
{
    // RGBA8888 raw data uploads as it is, with a chain when mips are on.
    const std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<uint8_t> raw8888 = Raw(2, 2, 0, rgba);
    GLTexture* a = GLTexture::CreateFromData(raw8888.data(), static_cast<int32_t>(raw8888.size()), nullptr, 6, false);
    EXPECT_EQ(a->width, 2);
    a->Upload(false, kMipModeOn);
    EXPECT_EQ(ReadLevel(a, 0), rgba);
    EXPECT_NE(a->flags & TEXTURE_FLAG_MIPS_BUILT, 0u);

    // RGBA4444 uploads 16-bit pixels and never builds mips.
    const std::vector<uint8_t> raw4444 = Raw(2, 1, 1, {0x0F, 0xF0, 0xFF, 0x0F});
    TextureInfo info {};
    GLTexture* b = GLTexture::CreateFromData(raw4444.data(), static_cast<int32_t>(raw4444.size()), &info, 6, false);
    EXPECT_EQ(info.format, kTextureFormatRGBA4444);
    EXPECT_EQ(info.bitsPerPixel, 16);
    b->Upload(false, kMipModeOn);
    EXPECT_EQ(b->format, kTextureFormatRGBA4444);
    EXPECT_EQ(b->flags & (TEXTURE_FLAG_MIPS_BUILT | TEXTURE_FLAG_FROM_PIXELS), 0u);
    const std::vector<uint8_t> read = ReadLevel(b, 0);
    ASSERT_EQ(read.size(), 8u);
    // 0xF00F: R 0xF, G 0x0, B 0x0, A 0xF.
    EXPECT_EQ(read[0], 0xFF);
    EXPECT_EQ(read[1], 0x00);
    EXPECT_EQ(read[3], 0xFF);

    // RAW data shorter than its header says is refused without a GL texture.
    const std::vector<uint8_t> shortRaw = Raw(64, 64, 0, rgba);
    GLTexture* c = GLTexture::CreateFromData(shortRaw.data(), static_cast<int32_t>(shortRaw.size()), nullptr, 6, false);
    testing::internal::CaptureStdout();
    c->Upload(false, kMipModeOff);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("FAILED"), std::string::npos);
    EXPECT_EQ(c->glName, -1);

    // PVR: width at offset 8, height at offset 4, a GL texture without an image.
    std::vector<uint8_t> pvr(52, 0);
    pvr[4] = 32;
    pvr[8] = 64;
    memcpy(pvr.data() + 44, "PVR!", 4);
    GLTexture* d = GLTexture::CreateFromData(pvr.data(), static_cast<int32_t>(pvr.size()), nullptr, 6, false);
    EXPECT_EQ(d->width, 64);
    EXPECT_EQ(d->height, 32);
    d->Upload(false, kMipModeOff);
    EXPECT_GT(d->glName, 0);
    int w = -1;
    ReadLevel(d, 0, &w);
    EXPECT_EQ(w, 0);
}

TEST_F(TextureTest, UnknownDataIsReportedAndRetried)
{
    const uint8_t junk[] = {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0};
    GLTexture* t = GLTexture::CreateFromData(junk, sizeof junk, nullptr, 6, false);
    for (int i = 0; i < 2; ++i) {
        const std::string out = Bind(t);
        EXPECT_NE(out.find("FAILED: Unknown texture format. 12345678\n"), std::string::npos) << out;
        EXPECT_EQ(t->glName, -1);
    }
    const std::vector<uint8_t> broken = EncodePNG(PatternRGBA(8, 8));
    GLTexture* p = GLTexture::CreateFromData(broken.data(), static_cast<int32_t>(broken.size() / 2), nullptr, 6, false);
    EXPECT_NE(Bind(p).find("LoadTextureFromPNG :: a PNG error occured"), std::string::npos);
    EXPECT_EQ(p->glName, -1);
}

TEST_F(TextureTest, StageBookkeeping)
{
    // Null binds the default white texture once; a stage above 7 does nothing.
    const int32_t before = g_TextureSwitchCount;
    SetTexture(0, nullptr);
    SetTexture(0, nullptr);
    EXPECT_EQ(g_TextureSwitchCount, before + 1);
    EXPECT_EQ(g_TextureStages[0].texture, g_DefaultTexture);
    EXPECT_EQ(ReadLevel(g_DefaultTexture, 0), std::vector<uint8_t>(16 * 16 * 4, 0xFF));

    const std::vector<uint8_t> pixels(16, 0x80);
    GLTexture* t = GLTexture::CreateFromPixels(pixels.data(), 2, 2, nullptr);
    SetTexture(8, t);
    EXPECT_EQ(g_TextureSwitchCount, before + 1);

    // Stage 3: the active unit follows; forced mode binds again.
    SetTexture(3, t);
    EXPECT_EQ(g_ActiveTextureStage, 3);
    EXPECT_EQ(g_TextureStages[3].texture, t);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, t->glName);
    const int32_t afterStage3 = g_TextureSwitchCount;
    for (TextureStage& stage : g_TextureStages) stage.needsRebind = false;
    g_TextureStages[3].needsRebind = true;
    RebindDirtyTextureStages(4);
    EXPECT_EQ(g_TextureSwitchCount, afterStage3 + 1);
    EXPECT_FALSE(g_TextureStages[3].needsRebind);
    SelectTextureStage(0);
    EXPECT_EQ(g_ActiveTextureStage, 0);

    // Freeing forgets the texture on its stages and in the batch.
    g_Batch.texture = t;
    t->Free();
    EXPECT_EQ(g_Batch.texture, nullptr);
    EXPECT_EQ(g_TextureStages[3].texture, nullptr);
    EXPECT_TRUE(g_TextureStages[3].needsRebind);
}

TEST_F(TextureTest, PixelsReplacedAndRectanglesUpdated)
{
    std::vector<uint8_t> red(4 * 4 * 4), blue(2 * 2 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    for (size_t i = 0; i < blue.size(); i += 4) blue[i + 2] = blue[i + 3] = 255;
    TextureInfo info {};
    testing::internal::CaptureStdout();
    GLTexture* t = GLTexture::CreateFromPixels(red.data(), 4, 4, &info);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("finished(2)!!"), std::string::npos);
    EXPECT_GT(t->glName, 0);
    EXPECT_EQ(ReadLevel(t, 0), red);

    // A smaller image clears the rest; the GPU copy follows at the next bind.
    EXPECT_TRUE(t->ReplacePixels(2, 2, blue.data()));
    SetTexture(0, t);
    const std::vector<uint8_t> read = ReadLevel(t, 0);
    EXPECT_EQ(read[2], 255);                      // (0, 0) blue
    EXPECT_EQ(read[(0 * 4 + 3) * 4 + 3], 0);      // (3, 0) cleared

    // A rectangle of the CPU pixels is sent alone, clipped to the texture.
    for (int y = 0; y < 4; ++y) memset(t->pixels + (y * 4 + 3) * 4, 0x33, 4);
    EXPECT_TRUE(t->UpdateRect(3, 0, 5, 4));
    const std::vector<uint8_t> after = ReadLevel(t, 0);
    EXPECT_EQ(after[(2 * 4 + 3) * 4], 0x33);
    EXPECT_EQ(after[2], 255);
    GLTexture bare;
    EXPECT_FALSE(bare.UpdateRect(0, 0, 1, 1));
    EXPECT_FALSE(bare.ReplacePixels(2, 2, blue.data()));
}

TEST_F(TextureTest, RenderTargetsGetFrameBuffers)
{
    for (int32_t creation : {TEXTURE_CREATE_RENDER_TARGET, TEXTURE_CREATE_RENDER_TARGET | TEXTURE_CREATE_DEPTH_STENCIL}) {
        GLTexture* t = GLTexture::Create(30, 16, 1, creation, kTextureFormatSurface1);
        EXPECT_GT(t->glName, 0);
        EXPECT_GT(t->frameBuffer, 0);
        EXPECT_EQ(t->depthStencilBuffer > 0, (creation & TEXTURE_CREATE_DEPTH_STENCIL) != 0);
        EXPECT_NE(t->flags & TEXTURE_FLAG_NPOT, 0u);
        EXPECT_EQ(t->pixels, nullptr);
        // Bound for drawing while it is the target: refused.
        g_RenderTargetFrameBuffer = t->frameBuffer;
        EXPECT_NE(Bind(t).find("Trying to set texture that is also bound as surface - bailing..."), std::string::npos);
        EXPECT_NE(g_TextureStages[0].texture, t);
        g_RenderTargetFrameBuffer = 0;
        // After an unload the next bind makes it again, frame buffer included.
        t->Unload();
        Bind(t);
        EXPECT_GT(t->frameBuffer, 0);
        t->Free();
    }
    GLTexture* bare = GLTexture::Create(0, 5, 0, 0, 6);
    EXPECT_EQ(bare->width, 0);
    EXPECT_EQ(bare->pixels, nullptr);
}

TEST_F(TextureTest, NextTextureSizeIsAPowerOfTwoWithinTheMaximum)
{
    const int32_t max = GetMaxTextureSize();
    EXPECT_GE(max, 2048);
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {1024, 1024}, {max + 1, max}};
    for (const auto& [n, expected] : cases) EXPECT_EQ(NextTextureSize(n), expected) << n;
}

} // namespace
