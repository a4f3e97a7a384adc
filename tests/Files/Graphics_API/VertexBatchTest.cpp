// The vertex batch: when it flushes, strip joining, growth, and what the draws put on screen.
#include "Common/GLTestContext.h"

#include "Files/Graphics/Graphics_VertexFormat.h"

#include <string>

using gltest::GLTest;

namespace {

class VertexBatchTest : public GLTest {
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        if (IsSkipped()) return;
        // Room for a few thousand vertices, as after the first frames of a run.
        AllocVertices(PR_TriangleList, nullptr, 36, 1024);
        ResetBatch();
        draws0 = g_DrawArrayCalls;
    }
    int64_t Draws() const { return g_DrawArrayCalls - draws0; }
    static GLTexture* SolidTexture(uint32_t pixel)
    {
        const uint32_t pixels[4] = {pixel, pixel, pixel, pixel};
        TextureInfo info {};
        return GLTexture::CreateFromPixels(pixels, 2, 2, &info);
    }
    // Strip vertices numbered by their x so that copies can be told apart.
    static void Strip(int n, float first)
    {
        auto* v = static_cast<BatchVertexColour*>(AllocVertices(PR_TriangleStrip, nullptr, 16, n));
        for (int i = 0; i < n; ++i) v[i] = {first + static_cast<float>(i), 0, 0, 0xFFFFFFFF};
    }
    static float VertexX(int i) { return reinterpret_cast<BatchVertexColour*>(g_Batch.memory)[i].x; }
    int64_t draws0 = 0;
};

TEST_F(VertexBatchTest, SameKindTextureAndFormatShareOneDraw)
{
    GLTexture* a = SolidTexture(0xFFFFFFFF);
    GLTexture* b = SolidTexture(0xFFFFFFFF);
    AllocVertices(PR_TriangleList, nullptr, 24, 1000);   // capacity for more than one quad
    ResetBatch();
    FlushBatch();
    draws0 = g_DrawArrayCalls;
    Quad(a, -1, -1, 0, 0, 0xFFFFFFFF);
    Quad(a, 0, 0, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(Draws(), 0);
    EXPECT_EQ(g_Batch.count, 12);
    FlushBatch();
    EXPECT_EQ(Draws(), 1);

    struct Step {
        const char* what;
        int kind;
        GLTexture* texture;
        int format;
    };
    const Step changes[][2] = {
        {{"texture", PR_TriangleList, a, 24}, {"texture", PR_TriangleList, b, 24}},
        {{"kind", PR_TriangleList, a, 24}, {"kind", PR_LineList, a, 24}},
        {{"format", PR_TriangleList, nullptr, 24}, {"format", PR_TriangleList, nullptr, 16}},
        {{"line strip", PR_LineStrip, a, 24}, {"line strip", PR_LineStrip, a, 24}},
        {{"fan", PR_TriangleFan, a, 24}, {"fan", PR_TriangleFan, a, 24}},
    };
    for (const auto& pair : changes) {
        SCOPED_TRACE(pair[0].what);
        draws0 = g_DrawArrayCalls;
        for (const Step& s : pair) {
            auto* v = static_cast<uint8_t*>(AllocVertices(s.kind, s.texture, s.format, 6));
            std::memset(v, 0, static_cast<size_t>(6 * s.format));
        }
        EXPECT_EQ(Draws(), 1);   // the first was flushed by the change
        EXPECT_EQ(g_Batch.count, 6);
        FlushBatch();
        EXPECT_EQ(Draws(), 2);
    }
    a->Free();
    b->Free();
}

TEST_F(VertexBatchTest, FlushCounterCountsFlushesOfASetKind)
{
    const int32_t before = g_Batch.flushCounter;
    FlushBatch();   // empty: kind -1
    EXPECT_EQ(g_Batch.flushCounter, before);
    AllocVertices(PR_TriangleList, nullptr, 16, 0);
    FlushBatch();   // kind set, nothing to draw
    EXPECT_EQ(g_Batch.flushCounter, before + 1);
    EXPECT_EQ(Draws(), 0);
}

TEST_F(VertexBatchTest, PendingStateFlushesBeforeNewVertices)
{
    Triangle(-1, -1, 1, -1, -1, 1, 0xFFFFFFFF);
    RenderState_Set(RS_ZWriteEnable, 0);
    Triangle(-1, -1, 1, -1, -1, 1, 0xFFFFFFFF);
    EXPECT_EQ(Draws(), 1);
    RenderState_Set(RS_ZWriteEnable, 1);
    RenderState_Set(RS_ZWriteEnable, 0);   // back to the applied value: nothing pending
    Triangle(-1, -1, 1, -1, -1, 1, 0xFFFFFFFF);
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(g_Batch.count, 6);
}

TEST_F(VertexBatchTest, FlushesWhenFewerThanThreeVerticesWouldRemain)
{
    AllocVertices(PR_TriangleList, nullptr, 16, 3);
    const int32_t capacity = g_Batch.capacityVertices;
    ASSERT_GT(capacity, 6);
    AllocVertices(PR_TriangleList, nullptr, 16, capacity - 3 - 3);   // exactly 3 left: no flush
    EXPECT_EQ(Draws(), 0);
    EXPECT_EQ(g_Batch.count, capacity - 3);
    AllocVertices(PR_TriangleList, nullptr, 16, 3);
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(g_Batch.count, 3);
    ResetBatch();
}

TEST_F(VertexBatchTest, StripsJoinWithBridgesKeepingTheWinding)
{
    Strip(4, 0);
    Strip(4, 100);
    EXPECT_EQ(g_Batch.count, 10);
    EXPECT_EQ(Draws(), 0);
    FlushBatch();
    EXPECT_EQ(Draws(), 1);
    const float evenJoin[10] = {0, 1, 2, 3, 3, 100, 100, 101, 102, 103};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(VertexX(i), evenJoin[i]) << i;

    Strip(3, 0);
    Strip(4, 100);
    EXPECT_EQ(g_Batch.count, 10);
    Strip(2, 200);   // completes the second join at this allocation
    const float oddJoin[10] = {0, 1, 2, 2, 100, 100, 100, 101, 102, 103};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(VertexX(i), oddJoin[i]) << i;
    EXPECT_EQ(g_Batch.count, 14);
    ResetBatch();
}

TEST_F(VertexBatchTest, GrowthReservesForTheNextBatchOfTheSameSize)
{
    // The held vertices only matter when a flush is forced by capacity; start from a batch
    // whose capacity is below 12,000 vertices.
    ResetBatch();
    if (g_Batch.capacity / 16 >= 12000) GTEST_SKIP() << "batch already grown";
    AllocVertices(PR_TriangleList, nullptr, 16, 6000);
    AllocVertices(PR_TriangleList, nullptr, 16, 6000);
    EXPECT_GE(g_Batch.capacity, 12000 * 16);
    EXPECT_EQ(g_Batch.capacity & (g_Batch.capacity - 1), 0);
    EXPECT_EQ(g_Batch.count, 6000);
    ResetBatch();

    // 10,000 held and 10,000 asked exceed 16,384: growth only for the request (in a bigger stride).
    AllocVertices(PR_TriangleList, nullptr, 36, 10000);
    const int32_t afterFirst = g_Batch.capacity;
    AllocVertices(PR_TriangleList, nullptr, 36, 10000);
    EXPECT_EQ(g_Batch.capacity, afterFirst);
    EXPECT_LT(g_Batch.capacity, 20000 * 36);
    ResetBatch();
    EXPECT_EQ(GetMaxBatchVertices(), 16384);
    EXPECT_EQ(GetMaxBatchBytes(), 589824);
}

TEST_F(VertexBatchTest, ARunOfSmallAllocationsGrowsIntoOneDraw)
{
    // The first frames may be cut while the batch grows; then the same frame is one draw.
    for (int frame = 0; frame < 3; ++frame) {
        draws0 = g_DrawArrayCalls;
        for (int i = 0; i < 2000; ++i) std::memset(AllocVertices(PR_TriangleList, nullptr, 24, 6), 0, 6 * 24);
        FlushBatch();
    }
    EXPECT_EQ(Draws(), 1);
}

TEST_F(VertexBatchTest, ColouredTrianglesReachThePixels)
{
    // Four quadrants: red, green, blue, and one triangle of a list of two per quadrant.
    const uint32_t colours[4] = {VertexColourWord(255, 0, 0, 255), VertexColourWord(0, 255, 0, 255),
                                 VertexColourWord(0, 0, 255, 255), VertexColourWord(255, 255, 0, 255)};
    const float origin[4][2] = {{-1, 0}, {0, 0}, {-1, -1}, {0, -1}};
    for (int q = 0; q < 4; ++q) {
        const float x = origin[q][0], y = origin[q][1];
        Triangle(x, y, x + 1, y, x, y + 1, colours[q]);
        Triangle(x + 1, y, x + 1, y + 1, x, y + 1, colours[q]);
    }
    EXPECT_EQ(Draws(), 0);
    const uint32_t tl = Pixel(16, 16), tr = Pixel(48, 16), bl = Pixel(16, 48), br = Pixel(48, 48);
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(tl & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(tr & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(bl & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(br & 0xFFFFFF, 0x00FFFFu);
}

// One draw of thousands of vertices, whole or (on a software rasterizer) in runs: every cell of
// a 32 x 32 grid of 2 x 2 pixel quads (6,144 vertices) must land with its own colour, and a
// quad listed last must cover what came before it.
TEST_F(VertexBatchTest, LongTriangleListsDrawEveryTriangleInOrder)
{
    const bool saved = g_DeviceSoftwareRasterizer;
    for (bool software : {false, true}) {
        SCOPED_TRACE(software ? "in runs" : "whole");
        g_DeviceSoftwareRasterizer = software;
        gltest::ClearTarget();
        draws0 = g_DrawArrayCalls;
        constexpr int kCells = 32, kVertices = kCells * kCells * 6 + 6;
        auto* v = static_cast<BatchVertexColour*>(AllocVertices(PR_TriangleList, nullptr, 16, kVertices));
        auto quad = [&v](float px0, float py0, float px1, float py1, uint32_t colour) {
            const float x0 = px0 / 32 - 1, x1 = px1 / 32 - 1, y0 = 1 - py0 / 32, y1 = 1 - py1 / 32;
            const BatchVertexColour c[6] = {{x0, y0, 0, colour}, {x1, y0, 0, colour}, {x0, y1, 0, colour},
                                            {x0, y1, 0, colour}, {x1, y0, 0, colour}, {x1, y1, 0, colour}};
            for (const BatchVertexColour& corner : c) *v++ = corner;
        };
        for (int cy = 0; cy < kCells; ++cy)
            for (int cx = 0; cx < kCells; ++cx)
                quad(static_cast<float>(cx * 2), static_cast<float>(cy * 2), static_cast<float>(cx * 2 + 2),
                     static_cast<float>(cy * 2 + 2), VertexColourWord(cx * 8, cy * 8, 200, 255));
        quad(30, 30, 34, 34, 0xFFFFFFFF);
        FlushBatch();
        EXPECT_EQ(Draws(), 1);
        for (int cy = 0; cy < kCells; ++cy)
            for (int cx = 0; cx < kCells; ++cx) {
                const int px = cx * 2, py = cy * 2;
                const uint32_t p = Pixel(px, py);
                if (px >= 30 && px < 34 && py >= 30 && py < 34) {
                    EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu) << "cell " << cx << "," << cy;
                    continue;
                }
                EXPECT_EQ(Red(p), cx * 8) << "cell " << cx << "," << cy;
                EXPECT_EQ(Green(p), cy * 8) << "cell " << cx << "," << cy;
                EXPECT_EQ(Blue(p), 200) << "cell " << cx << "," << cy;
            }
    }
    g_DeviceSoftwareRasterizer = saved;
}

TEST_F(VertexBatchTest, TexturedQuadsTakeTheTextureOrTheWhiteDefault)
{
    GLTexture* t = SolidTexture(VertexColourWord(0, 0, 255, 255));
    Quad(t, -1, -1, 0, 1, 0xFFFFFFFF);                                 // left: blue texture
    Quad(nullptr, 0, -1, 1, 1, VertexColourWord(255, 128, 0, 255));    // right: default white × orange
    const uint32_t left = Pixel(10, 30), right = Pixel(50, 30);
    EXPECT_EQ(left & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Red(right), 255);
    EXPECT_NEAR(Green(right), 128, 1);
    EXPECT_EQ(Blue(right), 0);
    EXPECT_EQ(Draws(), 2);
    t->Free();
}

TEST_F(VertexBatchTest, ScriptFormatDrawsThroughTheBuiltinTexturedProgram)
{
    RValue r = MakeUndefined();
    F_VertexFormatBegin(&r, nullptr, nullptr, 0, nullptr);
    F_VertexFormatAddPosition(&r, nullptr, nullptr, 0, nullptr);
    F_VertexFormatAddColour(&r, nullptr, nullptr, 0, nullptr);
    F_VertexFormatAddTexcoord(&r, nullptr, nullptr, 0, nullptr);
    F_VertexFormatEnd(&r, nullptr, nullptr, 0, nullptr);
    const int32_t id = static_cast<int32_t>(r.real);
    const CVertexFormat* f = VertexFormat_Get(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_byteSize, 20);
    struct V {
        float x, y;
        uint32_t colour;
        float u, v;
    };
    auto* v = static_cast<V*>(AllocVertices(PR_TriangleList, nullptr, id, 3));
    EXPECT_EQ(g_Batch.stride, 20);
    v[0] = {-1, -1, VertexColourWord(0, 255, 0, 255), 0, 0};
    v[1] = {3, -1, VertexColourWord(0, 255, 0, 255), 0, 0};
    v[2] = {-1, 3, VertexColourWord(0, 255, 0, 255), 0, 0};
    EXPECT_EQ(Pixel(32, 32) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Draws(), 1);
}

TEST_F(VertexBatchTest, UnknownFormatIdIsReportedAndDrawsNothing)
{
    testing::internal::CaptureStdout();
    void* v = AllocVertices(PR_TriangleList, nullptr, 0x1000000 | 0x7FFF, 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Invalid vertex format: 0x1007fff\n");
    std::memset(v, 0, 3);
    EXPECT_EQ(g_Batch.stride, 1);
    FlushBatch();
    EXPECT_EQ(Draws(), 0);
}

TEST_F(VertexBatchTest, EmptyFlushStillAppliesPendingStates)
{
    ResetBatch();
    RenderState_Set(RS_ZTestEnable, 1);
    FlushBatch();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(RenderState_AnyDirty());
}

TEST_F(VertexBatchTest, NoAttributeArrayStaysEnabledAfterADraw)
{
    Quad(nullptr, -1, -1, 1, 1, 0xFFFFFFFF);
    FlushBatch();
    for (GLuint i = 0; i < 8; ++i) {
        GLint enabled = 1;
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, 0) << i;
    }
}

TEST_F(VertexBatchTest, FrozenBufferDrawsFromItsBufferObject)
{
    const BatchVertexColour vertices[3] = {{-1, -1, 0, VertexColourWord(255, 0, 255, 255)},
                                           {3, -1, 0, VertexColourWord(255, 0, 255, 255)},
                                           {-1, 3, 0, VertexColourWord(255, 0, 255, 255)}};
    VertexBufferGL buffer;
    ASSERT_TRUE(buffer.CreateGLBuffer(16, 3, 0));
    EXPECT_EQ(buffer.m_stride, 16);
    buffer.UploadGLBuffer(reinterpret_cast<const uint8_t*>(vertices), sizeof vertices);
    DrawVertexBufferObject(PR_TriangleList, 0, 16, nullptr, &buffer);
    EXPECT_EQ(Draws(), 0);
    DrawVertexBufferObject(PR_TriangleList, 3, 16, nullptr, &buffer);
    EXPECT_EQ(Draws(), 1);
    EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0xFF00FFu);
    buffer.FreeGLBuffer();
    EXPECT_FALSE(buffer.HasGLBuffer());
}

} // namespace
