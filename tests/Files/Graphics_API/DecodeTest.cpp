// PNG, JPEG and GIF decoding from memory: expansions to RGBA, the global scale, the decoder
// cache and refusal of damaged or truncated data.
#include "Files/Graphics_API/TextureTestSupport.h"

#include "Files/Graphics_API/JPEG_Main.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace texturetest;

namespace {

using RGBA = std::array<uint8_t, 4>;

RGBA PixelAt(const void* pixels, int width, int x, int y)
{
    const auto* p = static_cast<const uint8_t*>(pixels) + 4 * (static_cast<size_t>(y) * width + x);
    return {p[0], p[1], p[2], p[3]};
}

class DecodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }
    void TearDown() override
    {
        FreePNGDecoder();
        g_TextureGlobalScale = 1;
    }
};

struct PngCase {
    const char* name;
    PngSpec spec;
    std::vector<RGBA> expected;   // the first pixels of row 0
};

PngSpec Spec(int w, int h, int type, int depth, std::vector<uint8_t> rows)
{
    PngSpec s;
    s.width = w;
    s.height = h;
    s.colourType = type;
    s.bitDepth = depth;
    s.rows = std::move(rows);
    return s;
}

std::vector<PngCase> PngCases()
{
    std::vector<PngCase> cases;
    cases.push_back({"rgba", Spec(2, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 5, 6, 7, 8}), {{1, 2, 3, 4}, {5, 6, 7, 8}}});
    cases.push_back({"rgb gets opaque alpha", Spec(2, 1, PNG_COLOR_TYPE_RGB, 8, {10, 20, 30, 40, 50, 60}),
                     {{10, 20, 30, 255}, {40, 50, 60, 255}}});
    cases.push_back({"grey", Spec(2, 1, PNG_COLOR_TYPE_GRAY, 8, {0x40, 0xC0}), {{0x40, 0x40, 0x40, 255}, {0xC0, 0xC0, 0xC0, 255}}});
    cases.push_back({"grey with alpha", Spec(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {0x40, 0x80}), {{0x40, 0x40, 0x40, 0x80}}});
    cases.push_back({"grey 1 bit", Spec(2, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80}), {{255, 255, 255, 255}, {0, 0, 0, 255}}});
    cases.push_back({"grey 16 bit", Spec(1, 1, PNG_COLOR_TYPE_GRAY, 16, {0xCD, 0x40}), {{0x40, 0x40, 0x40, 255}}});
    cases.push_back({"rgba 16 bit", Spec(1, 1, PNG_COLOR_TYPE_RGBA, 16, {0xCD, 0xAB, 0x34, 0x12, 0x00, 0xFF, 0x00, 0x80}),
                     {{0xAB, 0x12, 0xFF, 0x80}}});
    PngSpec palette = Spec(3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2});
    palette.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    cases.push_back({"palette without tRNS", palette, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}});
    palette.transparency = {0x00, 0x80};
    cases.push_back({"palette with tRNS", palette, {{255, 0, 0, 0}, {0, 255, 0, 0x80}, {0, 0, 255, 255}}});
    PngSpec interlaced = PatternRGBA(9, 9);
    interlaced.interlaced = true;
    cases.push_back({"interlaced", interlaced, {{0, 0, 0, 255}, {16, 0, 1, 254}, {32, 0, 2, 253}}});
    return cases;
}

TEST_F(DecodeTest, PngFormatsExpandToRGBA)
{
    for (const PngCase& c : PngCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = EncodePNG(c.spec);
        int32_t w = 0, h = 0;
        const uint32_t* pixels = DecodePNG(file.data(), static_cast<int32_t>(file.size()), &w, &h, false);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(w, c.spec.width);
        EXPECT_EQ(h, c.spec.height);
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(PixelAt(pixels, w, static_cast<int>(i), 0), c.expected[i]) << i;
        FreePNGDecoder();
    }
}

TEST_F(DecodeTest, InterlacedPngRowsComeOutInOrder)
{
    PngSpec s = PatternRGBA(9, 9);
    s.interlaced = true;
    const std::vector<uint8_t> file = EncodePNG(s);
    int32_t w = 0, h = 0;
    const uint32_t* pixels = DecodePNG(file.data(), static_cast<int32_t>(file.size()), &w, &h, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(0, memcmp(pixels, s.rows.data(), s.rows.size()));
}

TEST_F(DecodeTest, DamagedPngIsRefused)
{
    const std::vector<uint8_t> good = EncodePNG(PatternRGBA(16, 16));
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, "Not a PNG\n"});
    cases.push_back({"signature only", std::vector<uint8_t>(good.begin(), good.begin() + 8), "ReadPNG :: a PNG error occured\n"});
    cases.push_back({"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 20), "ReadPNG :: a PNG error occured\n"});
    cases.push_back({"cut in the image data", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),
                     "ReadPNG :: a PNG error occured\n"});
    std::vector<uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 0x5A;
    cases.push_back({"image data changed", flipped, "ReadPNG :: a PNG error occured\n"});
    std::vector<uint8_t> wrong = good;
    wrong[1] = 'X';
    cases.push_back({"wrong signature", wrong, "Not a PNG\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t w = 7, h = 7;
        testing::internal::CaptureStdout();
        const uint32_t* pixels = DecodePNG(c.data.data(), static_cast<int32_t>(c.data.size()), &w, &h, false);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(w, -1);
        EXPECT_EQ(h, -1);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // A failed decode leaves no cached decoder behind: the next good image decodes.
    int32_t w = 0, h = 0;
    EXPECT_NE(DecodePNG(good.data(), static_cast<int32_t>(good.size()), &w, &h, false), nullptr);
    EXPECT_EQ(w, 16);
}

TEST_F(DecodeTest, CachedDecoderAnswersTheFirstImageUntilFreed)
{
    const std::vector<uint8_t> a = EncodePNG(PatternRGBA(4, 2));
    const std::vector<uint8_t> b = EncodePNG(PatternRGBA(3, 3));
    int32_t w = 0, h = 0;
    const uint32_t* first = DecodePNG(a.data(), static_cast<int32_t>(a.size()), &w, &h, false);
    const uint32_t* second = DecodePNG(b.data(), static_cast<int32_t>(b.size()), &w, &h, false);
    EXPECT_EQ(first, second);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    FreePNGDecoder();
    DecodePNG(b.data(), static_cast<int32_t>(b.size()), &w, &h, false);
    EXPECT_EQ(w, 3);
    FreePNGDecoder();
    FreePNGDecoder();   // a second release does nothing
}

TEST_F(DecodeTest, GlobalScaleHalvesScalableImages)
{
    struct Case {
        int32_t scale, width, height;
        bool apply;
        int32_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {4, 256, 256, true, 64, 64}, {2, 256, 256, true, 128, 128}, {8, 64, 32, true, 8, 4},
        {4, 256, 256, false, 256, 256}, {4, 1, 512, true, 1, 512}, {4, 8, 1, true, 8, 1}, {1, 16, 16, true, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.width << "x" << c.height);
        g_TextureGlobalScale = c.scale;
        const std::vector<uint8_t> file = EncodePNG(PatternRGBA(c.width, c.height));
        int32_t w = 0, h = 0;
        ASSERT_NE(DecodePNG(file.data(), static_cast<int32_t>(file.size()), &w, &h, c.apply), nullptr);
        EXPECT_EQ(w, c.expectedWidth);
        EXPECT_EQ(h, c.expectedHeight);
        FreePNGDecoder();
    }
}

TEST_F(DecodeTest, HalvingAveragesTwoByTwoBlocks)
{
    // 4 x 2 -> 2 x 1: each output pixel is the per-channel sum of its block shifted right by 2.
    const uint8_t source[] = {0, 0, 0, 0,   4, 8, 12, 255,   100, 100, 100, 100,   200, 200, 200, 200,
                              8, 0, 0, 0,   4, 8, 12, 255,   101, 100, 100, 100,   200, 200, 200, 201};
    uint8_t image[sizeof source];
    memcpy(image, source, sizeof source);
    HalfTexture(2, 1, image, 4, 2, image);
    EXPECT_EQ(PixelAt(image, 2, 0, 0), (RGBA {4, 4, 6, 127}));
    EXPECT_EQ(PixelAt(image, 2, 1, 0), (RGBA {150, 150, 150, 150}));
}

TEST_F(DecodeTest, TextureInfoReadsOnlyThePngHeader)
{
    const std::vector<uint8_t> file = EncodePNG(PatternRGBA(12, 5));
    TextureInfo info {};
    GLTexture* t = GLTexture::CreateFromData(file.data(), static_cast<int32_t>(file.size()), &info, 6, true);
    EXPECT_EQ(t->width, 12);
    EXPECT_EQ(t->height, 5);
    EXPECT_EQ(info.bitsPerPixel, 32);
    t->Free();
    // A header cut short keeps the record's old size and names the failing step.
    GLTexture cut;
    cut.width = 3;
    cut.source = file.data();
    cut.sourceSize = 20;
    testing::internal::CaptureStdout();
    getTextureInfo(&cut);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("getTextureInfo :: a PNG error occured"), std::string::npos);
    EXPECT_EQ(cut.width, 3);
}

TEST_F(DecodeTest, JpegGreyAndColour)
{
    struct Case {
        const char* name;
        int components;
        std::vector<uint8_t> pixel;
        RGBA expected;
    };
    const Case cases[] = {
        {"grey", 1, {0x40}, {0x40, 0x40, 0x40, 0xFF}},
        {"colour", 3, {200, 100, 50}, {200, 100, 50, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int w = 16, h = 8;
        std::vector<uint8_t> pixels;
        for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
        const std::vector<uint8_t> file = EncodeJPEG(w, h, c.components, pixels);
        int32_t dw = 0, dh = 0;
        uint8_t* out = DecodeJPEG(file.data(), static_cast<int32_t>(file.size()), &dw, &dh);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(PixelAt(out, dw, 5, 3)[k], c.expected[k], c.components == 1 ? 0 : 2) << k;
        MEM_FREE(out);
    }
}

TEST_F(DecodeTest, DamagedJpegIsRefused)
{
    std::vector<uint8_t> pixels(32 * 32 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> good = EncodeJPEG(32, 32, 3, pixels);
    std::vector<std::vector<uint8_t>> cases;
    cases.emplace_back(good.begin(), good.begin() + 2);                    // SOI only
    cases.emplace_back(good.begin(), good.begin() + good.size() / 3);      // cut in the tables or scan
    cases.emplace_back(good.begin(), good.end() - 40);                     // cut near the end of the scan
    std::vector<uint8_t> marker = good;
    marker[good.size() / 2] = 0xFF;
    marker[good.size() / 2 + 1] = 0xD9;                                     // an early end-of-image
    cases.push_back(marker);
    cases.push_back(std::vector<uint8_t>(64, 0x11));                        // not a JPEG
    for (size_t i = 0; i < cases.size(); ++i) {
        int32_t w = -5, h = -5;
        EXPECT_EQ(DecodeJPEG(cases[i].data(), static_cast<int32_t>(cases[i].size()), &w, &h), nullptr) << i;
        EXPECT_EQ(w, -5) << i;
    }
    int32_t w = 0, h = 0;
    uint8_t* out = DecodeJPEG(good.data(), static_cast<int32_t>(good.size()), &w, &h);
    EXPECT_NE(out, nullptr);
    MEM_FREE(out);
}

TEST_F(DecodeTest, GifTransparencyFollowsTheControlBlockFlag)
{
    const std::vector<GifColorType> colours = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
    const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0};
    struct Case {
        const char* name;
        int gce;
        bool local;
        RGBA index1;
    };
    const Case cases[] = {
        {"transparent index 1", 1, false, {40, 50, 60, 0}},
        {"flag clear", 0, false, {40, 50, 60, 255}},
        {"no control block", -1, false, {40, 50, 60, 255}},
        {"local colour table", 1, true, {40, 50, 60, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = EncodeGIF(4, 2, colours, indices, c.gce, 1, c.local);
        int32_t w = 0, h = 0;
        uint8_t* out = DecodeGIF(file.data(), static_cast<int32_t>(file.size()), &w, &h);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(w, 4);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(PixelAt(out, w, 0, 0), (RGBA {10, 20, 30, 255}));
        EXPECT_EQ(PixelAt(out, w, 1, 0), c.index1);
        EXPECT_EQ(PixelAt(out, w, 3, 1), (RGBA {10, 20, 30, 255}));
        EXPECT_EQ(PixelAt(out, w, 2, 1), c.index1);
        MEM_FREE(out);
    }
}

TEST_F(DecodeTest, GifImageIsPlacedAtItsOffset)
{
    const std::vector<GifColorType> colours = {{0, 0, 0}, {255, 0, 0}};
    const std::vector<uint8_t> indices = {1, 1, 1, 1};   // a 2 x 2 red image at (1, 1) of a 4 x 3 screen
    const std::vector<uint8_t> file = EncodeGIF(4, 3, colours, indices, -1, 0, false, 1, 1, 2, 2);
    int32_t w = 0, h = 0;
    uint8_t* out = DecodeGIF(file.data(), static_cast<int32_t>(file.size()), &w, &h);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(PixelAt(out, w, 0, 0), (RGBA {0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(out, w, 1, 1), (RGBA {255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(out, w, 2, 2), (RGBA {255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(out, w, 3, 2), (RGBA {0, 0, 0, 0}));
    MEM_FREE(out);
}

TEST_F(DecodeTest, DamagedGifIsRefused)
{
    const std::vector<GifColorType> colours = {{1, 2, 3}, {4, 5, 6}};
    std::vector<uint8_t> indices(64 * 64);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i * 31 / 7) & 1);
    const std::vector<uint8_t> good = EncodeGIF(64, 64, colours, indices, -1, 0);
    const std::vector<std::vector<uint8_t>> cases = {
        std::vector<uint8_t>(good.begin(), good.begin() + 6),                     // signature only
        std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),       // cut in the raster
        std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0},  // empty screen
        std::vector<uint8_t>(40, 0x47),                                            // not a GIF
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        int32_t w = -5, h = -5;
        EXPECT_EQ(DecodeGIF(cases[i].data(), static_cast<int32_t>(cases[i].size()), &w, &h), nullptr) << i;
        EXPECT_EQ(w, -5) << i;
    }
    int32_t w = 0, h = 0;
    uint8_t* out = DecodeGIF(good.data(), static_cast<int32_t>(good.size()), &w, &h);
    EXPECT_NE(out, nullptr);
    MEM_FREE(out);
}

} // namespace
