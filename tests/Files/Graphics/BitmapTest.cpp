// CPU bitmaps: construction from colours, gradients, images, copies and crops; background
// removal and smoothing; alpha masks, resizing, bounding boxes and conversion back to images.
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Platform/TBitmap.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class BitmapTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    static uint32_t At(const CBitmap32& b, int x, int y) { return b.GetData(nullptr)[y * b.GetWidth() + x]; }

    // A 24-bit image from colour words 0xRRGGBB, row by row.
    static TBitmap* Image24(int w, int h, const std::vector<uint32_t>& rgb)
    {
        TBitmap* image = TBitmap::Create();
        image->SetPixelFormat(6);
        image->SetWidth(w);
        image->SetHeight(h);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = nullptr;
            int32_t stride = 0;
            image->GetScanLine(y, &row, &stride);
            for (int x = 0; x < w; ++x) {
                const uint32_t c = rgb[static_cast<size_t>(y * w + x)];
                row[3 * x] = static_cast<uint8_t>(c);
                row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
                row[3 * x + 2] = static_cast<uint8_t>(c >> 16);
            }
        }
        return image;
    }
};

TEST_F(BitmapTest, ColourBitmaps)
{
    struct Case {
        int w, h;
        uint32_t colour;
        int expectedW, expectedH;
        uint32_t word;
    };
    const Case cases[] = {
        {0, 3, 0x0000FF, 1, 3, 0xFFFF0000u},   // red; width raised to 1
        {2, -4, 0xFF0000, 2, 1, 0xFF0000FFu},  // blue
        {3, 2, 0xAB123456, 3, 2, 0xFF563412u}, // top byte ignored
    };
    for (const Case& c : cases) {
        CBitmap32 b(c.w, c.h, c.colour);
        EXPECT_TRUE(b.IsValid());
        EXPECT_EQ(b.GetWidth(), c.expectedW);
        EXPECT_EQ(b.GetHeight(), c.expectedH);
        int32_t length = 0;
        b.GetData(&length);
        EXPECT_EQ(length, c.expectedW * c.expectedH * 4);
        EXPECT_EQ(At(b, c.expectedW - 1, c.expectedH - 1), c.word);
    }
}

TEST_F(BitmapTest, Gradients)
{
    // Kind 0 of width 4 from black to white: greys 0, 64, 128, 191 (ties to even).
    CBitmap32 across(4, 1, 0x000000, 0xFFFFFF, 0);
    const uint32_t greys[] = {0, 64, 128, 191};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(across, x, 0), 0xFF000000u | greys[x] * 0x010101u) << x;
    // Kind 1 runs down the rows.
    CBitmap32 down(1, 2, 0x0000FF, 0x000000, 1);
    EXPECT_EQ(At(down, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(down, 0, 1), 0xFF800000u);
    // Kind 2 goes from the border inwards; kind 4 towards the vertical centre line.
    CBitmap32 border(4, 4, 0x000000, 0xFFFFFF, 2);
    EXPECT_EQ(At(border, 0, 2), 0xFF000000u);
    EXPECT_EQ(At(border, 1, 1), 0xFF808080u);
    CBitmap32 centre(4, 1, 0x000000, 0xFFFFFF, 4);
    EXPECT_EQ(At(centre, 0, 0), 0xFF000000u);
    EXPECT_EQ(At(centre, 1, 0), 0xFF808080u);
    EXPECT_EQ(At(centre, 3, 0), 0xFF000000u);
    // Kind 3: concentric ellipses, the centre carries the last one.
    CBitmap32 ellipse(5, 5, 0x000000, 0xFFFFFF, 3);
    EXPECT_EQ(At(ellipse, 0, 0), 0xFF000000u);
    EXPECT_NE(At(ellipse, 2, 2), 0xFF000000u);
    // Unknown kinds stay black, still opaque.
    CBitmap32 other(2, 2, 0xFFFFFF, 0xFFFFFF, 9);
    EXPECT_EQ(At(other, 1, 1), 0xFF000000u);
}

TEST_F(BitmapTest, CopiesAndCrops)
{
    CBitmap32 source(100, 20, 0x00FF00);
    source.GetData(nullptr)[5 * 100 + 95] = 0x12345678;
    struct Case {
        int x, y, w, h;
        bool valid;
    };
    const Case cases[] = {{95, 0, 10, 10, false}, {90, 0, 10, 10, true}, {-1, 0, 2, 2, false},
                          {0, 15, 5, 6, false},  {0, 0, 100, 20, true}, {3, 3, 0, 2, false}};
    for (const Case& c : cases) {
        CBitmap32 crop(&source, c.x, c.y, c.w, c.h);
        EXPECT_EQ(crop.IsValid(), c.valid) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
    CBitmap32 crop(&source, 90, 0, 10, 10);
    EXPECT_EQ(At(crop, 5, 5), 0x12345678u);
    EXPECT_EQ(At(crop, 0, 0), 0xFF00FF00u);

    CBitmap32 copy(crop);
    EXPECT_EQ(At(copy, 5, 5), 0x12345678u);
    copy.GetData(nullptr)[0] = 0;
    EXPECT_EQ(At(crop, 0, 0), 0xFF00FF00u);   // the copy owns its pixels

    CBitmap32 invalid(&source, 95, 0, 10, 10);
    CBitmap32 copyOfInvalid(invalid);
    EXPECT_FALSE(copyOfInvalid.IsValid());
    EXPECT_EQ(copyOfInvalid.GetData(nullptr), nullptr);
}

TEST_F(BitmapTest, ImagesConvertWithBackgroundRemoval)
{
    const uint32_t M = 0xFF00FF, R = 0xFF0000, G = 0x00FF00;
    // The last row starts with magenta, the key. Pixel (1, 0) is magenta between magenta on the
    // left and red on the right.
    TBitmap* image = Image24(4, 3, {M, M, R, G,
                                    G, G, G, G,
                                    M, G, G, M});
    CBitmap32 plain(image, false, false);
    EXPECT_EQ(At(plain, 0, 0), 0xFFFF00FFu);
    EXPECT_EQ(At(plain, 3, 0), 0xFF00FF00u);

    CBitmap32 removed(image, true, false);
    EXPECT_EQ(At(removed, 1, 0) >> 24, 0u);
    EXPECT_EQ(At(removed, 1, 0), 0x00FF0000u);     // took red from its right neighbour
    EXPECT_EQ(At(removed, 0, 0), 0x0000FF00u);     // left neighbour transparent, right one too: below is green
    EXPECT_EQ(At(removed, 3, 2), 0x0000FF00u);
    EXPECT_EQ(At(removed, 2, 0), 0xFFFF0000u);

    // Smoothing: an opaque pixel next to one transparent pixel loses 0x20, next to two 0x40.
    CBitmap32 smooth(image, true, true);
    EXPECT_EQ(At(smooth, 3, 0) >> 24, 0xFFu);                  // no transparent neighbour
    EXPECT_EQ(At(smooth, 3, 1) >> 24, 0xDFu);                  // (3, 2)
    EXPECT_EQ(At(smooth, 2, 1) >> 24, 0xBFu);                  // (3, 2) and (1, 0)
    delete image;

    // Other pixel formats go through a copy; a format still not 24 or 32 bits is invalid.
    TBitmap* grey = TBitmap::Create();
    grey->SetPixelFormat(3);
    grey->SetWidth(2);
    grey->SetHeight(2);
    grey->GetScanLine(0, nullptr, nullptr);
    EXPECT_FALSE(CBitmap32(grey, false, false).IsValid());
    delete grey;
    EXPECT_FALSE(CBitmap32(nullptr, false, false).IsValid());
}

TEST_F(BitmapTest, KeepAlphaCopies32BitRows)
{
    CBitmap32 original(3, 2, 0x336699);
    original.GetData(nullptr)[1] = 0x80AABBCC;
    TBitmap* image = original.ToTBitmap32();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetPixelFormat(), 7);
    CBitmap32 back(image, false, false, true);
    EXPECT_EQ(At(back, 1, 0), 0x80AABBCCu);
    EXPECT_EQ(At(back, 2, 1), 0xFF996633u);
    CBitmap32 opaque(image, false, false, false);
    EXPECT_EQ(At(opaque, 1, 0), 0xFFAABBCCu);
    delete image;

    TBitmap* image24 = original.ToTBitmap24();
    EXPECT_EQ(image24->GetPixelFormat(), 6);
    EXPECT_FALSE(CBitmap32(image24, false, false, true).IsValid());   // keep alpha needs 32 bits
    CBitmap32 from24(image24, false, false);
    EXPECT_EQ(At(from24, 1, 0), 0xFFAABBCCu);
    delete image24;

    CBitmap32 invalid(nullptr, 0, 0, 1, 1);
    EXPECT_EQ(invalid.ToTBitmap24(), nullptr);
    EXPECT_EQ(invalid.ToTBitmap32(), nullptr);
}

TEST_F(BitmapTest, AlphaMaskResizeAndBounds)
{
    struct MaskCase {
        uint32_t mask;
        uint32_t alpha;
    };
    for (const MaskCase& c : {MaskCase {0xFFFFFF, 0xFF}, MaskCase {0x000000, 0x00}, MaskCase {0x306090, 0x60}}) {
        CBitmap32 b(3, 3, 0x123456);
        CBitmap32 mask(2, 2, c.mask);
        b.SetAlphaFromBitmap(&mask);
        EXPECT_EQ(At(b, 1, 1) >> 24, c.alpha) << std::hex << c.mask;
        EXPECT_EQ(At(b, 2, 2) >> 24, 0xFFu);   // outside the mask
        EXPECT_EQ(At(b, 1, 1) & 0xFFFFFF, 0x563412u);
    }

    struct ResizeCase {
        int fromW, fromH, toW, toH;
        std::vector<int> sourceIndexOfTarget;
    };
    const ResizeCase resizes[] = {
        {4, 1, 2, 1, {0, 2}},
        {2, 1, 4, 1, {0, 0, 1, 1}},
        {2, 2, 1, 3, {0, 0, 2}},
    };
    for (const ResizeCase& c : resizes) {
        CBitmap32 b(c.fromW, c.fromH, 0);
        for (int i = 0; i < c.fromW * c.fromH; ++i) b.GetData(nullptr)[i] = static_cast<uint32_t>(i + 1);
        b.Resize(c.toW, c.toH);
        int32_t length = 0;
        const uint32_t* p = b.GetData(&length);
        EXPECT_EQ(length, c.toW * c.toH * 4);
        for (size_t i = 0; i < c.sourceIndexOfTarget.size(); ++i)
            EXPECT_EQ(p[i], static_cast<uint32_t>(c.sourceIndexOfTarget[i] + 1)) << c.fromW << "x" << c.fromH << " -> " << i;
    }

    CBitmap32 b(6, 5, 0);
    for (int i = 0; i < 30; ++i) b.GetData(nullptr)[i] = 0x00FFFFFF;
    Bitmap32Rect* none = b.GetBoundingBox();
    EXPECT_EQ((std::vector<int32_t> {none->left, none->top, none->right, none->bottom}), (std::vector<int32_t> {5, 4, 0, 0}));
    MEM_FREE(none);
    b.GetData(nullptr)[1 * 6 + 4] = 0x01000000;
    b.GetData(nullptr)[3 * 6 + 2] = 0xFF000000;
    Bitmap32Rect* box = b.GetBoundingBox();
    EXPECT_EQ((std::vector<int32_t> {box->left, box->top, box->right, box->bottom}), (std::vector<int32_t> {2, 1, 4, 3}));
    MEM_FREE(box);
    CBitmap32 invalid(nullptr, 0, 0, 1, 1);
    Bitmap32Rect* empty = invalid.GetBoundingBox();
    EXPECT_EQ(empty->left + empty->top + empty->right + empty->bottom, 0);
    MEM_FREE(empty);
}

} // namespace
