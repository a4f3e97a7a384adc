// Texture pixels written, read back from the source or from GL, and copied between textures.
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Common/GLTestContext.h"

#include <algorithm>
#include <vector>

namespace {

using gltest::GLTest;

class TextureReadbackTest : public GLTest {
protected:
    // A 4 x 4 texture whose pixel (x, y) is the word x | y << 8 | 0xFF << 24, uploaded to GL.
    static GLTexture* Pattern()
    {
        std::vector<uint32_t> pixels(16);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) pixels[y * 4 + x] = static_cast<uint32_t>(x * 40) | (y * 40) << 8 | 0xFF000000u;
        return GLTexture::CreateFromPixels(pixels.data(), 4, 4, nullptr);
    }
    static uint32_t Word(const uint8_t* block, int index)
    {
        uint32_t v;
        memcpy(&v, block + index * 4, 4);
        return v;
    }
};

TEST_F(TextureReadbackTest, GetPixelsReadsARectangleBackFromGL)
{
    GLTexture* t = Pattern();
    ASSERT_GE(t->glName, 0);
    uint8_t* block = t->GetPixels(1, 2, 2, 2);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Word(block, 0), 40u | 80u << 8 | 0xFF000000u);
    EXPECT_EQ(Word(block, 1), 80u | 80u << 8 | 0xFF000000u);
    EXPECT_EQ(Word(block, 2), 40u | 120u << 8 | 0xFF000000u);
    MemoryManager::Free(block);
    EXPECT_EQ(t->GetPixels(0, 0, 0, 3), nullptr);
    t->Free();
}

TEST_F(TextureReadbackTest, WritesAreClippedToTheTexture)
{
    GLTexture* t = Pattern();
    const uint32_t red[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    struct Case {
        int x, y;
        std::vector<int> written;   // pixel indices that turn red
    } cases[] = {{-1, -1, {0}}, {3, 3, {15}}, {1, 1, {5, 6, 9, 10}}, {4, 0, {}}};
    for (const Case& c : cases) {
        GLTexture* fresh = Pattern();
        WriteTexturePixels(red, fresh, c.x, c.y, 2, 2);
        uint8_t* block = fresh->GetPixels(0, 0, 4, 4);
        ASSERT_NE(block, nullptr);
        for (int i = 0; i < 16; ++i) {
            const bool isRed = Word(block, i) == 0xFF0000FFu;
            EXPECT_EQ(isRed, std::find(c.written.begin(), c.written.end(), i) != c.written.end()) << c.x << "," << c.y << " #" << i;
        }
        MemoryManager::Free(block);
        fresh->Free();
    }
    t->Free();
}

TEST_F(TextureReadbackTest, CopyRectFromDrawsIntoARenderTarget)
{
    GLTexture* source = Pattern();
    GLTexture* target = GLTexture::Create(8, 8, 1, TEXTURE_CREATE_RENDER_TARGET, kTextureFormatRGBA8888);
    ASSERT_GT(target->frameBuffer, 0);
    RenderState_Set(RS_AlphaBlendEnable, 0);
    target->CopyRectFrom(2, 3, source, 1, 1, 2, 2);
    uint8_t* block = target->ReadPixels(0, 0, 8, 8);
    ASSERT_NE(block, nullptr);
    // Rows come in GL order; the copy's (2, 3) lands at GL row 3 with the render target's flip.
    EXPECT_EQ(Word(block, 3 * 8 + 2), 40u | 40u << 8 | 0xFF000000u);
    EXPECT_EQ(Word(block, 4 * 8 + 3), 80u | 80u << 8 | 0xFF000000u);
    EXPECT_EQ(Word(block, 0) & 0xFFFFFFu, 0u);
    MemoryManager::Free(block);
    EXPECT_EQ(RenderTargetOrientation, 1);
    target->Free();
    source->Free();
}

} // namespace
