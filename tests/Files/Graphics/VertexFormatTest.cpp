// Script vertex formats (construction, misuse, byte swapping) and the colour conversions.
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Platform/MemoryManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class VertexFormatTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }
    void TearDown() override
    {
        // Leave no format under construction for the next test.
        if (VertexFormat_Building()) End();
    }
    static RValue Call(void (*routine)(RValue*, QPObjectBase*, QPObjectBase*, int, RValue*), int argc = 0, RValue* args = nullptr)
    {
        RValue r = MakeUndefined();
        routine(&r, nullptr, nullptr, argc, args);
        return r;
    }
    static int32_t End() { return static_cast<int32_t>(Call(F_VertexFormatEnd).real); }
    static void Custom(int type, int usage)
    {
        RValue args[2] = {MakeReal(type), MakeReal(usage)};
        Call(F_VertexFormatAddCustom, 2, args);
    }
    // Whether a call reports a fatal error, with errors suppressed.
    static bool Fails(const std::function<void()>& call)
    {
        ErrorProbe probe;
        call();
        return probe.Failed();
    }
};

TEST_F(VertexFormatTest, PositionColourTexcoordLayout)
{
    EXPECT_EQ(Call(F_VertexFormatBegin).real, -1);
    Call(F_VertexFormatAddPosition);
    Call(F_VertexFormatAddColour);
    Call(F_VertexFormatAddTexcoord);
    const int32_t id = End();
    EXPECT_EQ(id & 0xFF000000, 0x1000000);
    const CVertexFormat* f = VertexFormat_Get(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_byteSize, 20);
    ASSERT_EQ(f->m_attributeCount, 3);
    const int offsets[3] = {0, 8, 12}, usages[3] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f->m_attributes[i].offset, offsets[i]);
        EXPECT_EQ(f->m_attributes[i].usage, usages[i]);
        EXPECT_EQ(f->m_attributes[i].elementBit, 1 << i);
    }
    EXPECT_EQ(f->m_elementMask, 7);
    EXPECT_EQ(f->m_usageMask, (1 << 1) | (1 << 2) | (1 << 4));
    EXPECT_TRUE(f->m_glAttributes[1].normalised);
    EXPECT_EQ(f->m_glAttributes[1].components, 4);
    EXPECT_EQ(f->m_glAttributes[2].components, 2);

    const int32_t next = (Call(F_VertexFormatBegin), Call(F_VertexFormatAddPosition3D), End());
    EXPECT_EQ(next, id + 1);   // ids are never reused
    RValue arg = MakeReal(id);
    Call(F_VertexFormatDelete, 1, &arg);
    EXPECT_EQ(VertexFormat_Get(id), nullptr);
    EXPECT_NE(VertexFormat_Get(next), nullptr);
}

TEST_F(VertexFormatTest, UsageIndicesAndCustomUsages)
{
    Call(F_VertexFormatBegin);
    Call(F_VertexFormatAddColour);
    Custom(VAT_Float2, 6);
    Call(F_VertexFormatAddColour);
    Custom(VAT_UByte4, 9);
    const CVertexFormat* f = VertexFormat_Get(End());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->m_attributes[1].usage, VU_TextureCoord);
    EXPECT_EQ(f->m_attributes[3].usage, 9);
    EXPECT_EQ(f->m_glAttributes[0].usageIndex, 0);
    EXPECT_EQ(f->m_glAttributes[2].usageIndex, 1);
    EXPECT_FALSE(f->m_glAttributes[3].normalised);
    EXPECT_EQ(f->m_byteSize, 4 + 8 + 4 + 4);
}

TEST_F(VertexFormatTest, MisuseIsAFatalErrorAndChangesNothing)
{
    EXPECT_TRUE(Fails([] { End(); }));
    EXPECT_TRUE(Fails([] { Call(F_VertexFormatAddNormal); }));
    RValue one = MakeReal(1);
    EXPECT_TRUE(Fails([&] { Call(F_VertexFormatBegin, 1, &one); }));
    EXPECT_EQ(VertexFormat_Building(), nullptr);

    Call(F_VertexFormatBegin);
    CVertexFormat* building = VertexFormat_Building();
    Call(F_VertexFormatAddPosition);
    EXPECT_TRUE(Fails([] { Call(F_VertexFormatBegin); }));
    EXPECT_EQ(VertexFormat_Building(), building);
    EXPECT_TRUE(Fails([] { Custom(7, 1); }));
    EXPECT_TRUE(Fails([] { Custom(0, 1); }));
    EXPECT_TRUE(Fails([] { Custom(1, 15); }));
    EXPECT_EQ(building->m_attributeCount, 1);
    for (int i = 1; i < 32; ++i) Custom(VAT_Float, 10);
    EXPECT_EQ(building->m_attributeCount, 32);
    EXPECT_TRUE(Fails([] { Call(F_VertexFormatAddNormal); }));
    EXPECT_EQ(building->m_attributeCount, 32);
    End();
}

class VertexFormatMessageTest : public testsupport::RuntimeTest {};

TEST_F(VertexFormatMessageTest, MisuseMessagesNameTheBuiltin)
{
    using testsupport::ScriptErrorMessage;
    auto call = [](void (*routine)(RValue*, QPObjectBase*, QPObjectBase*, int, RValue*), int argc = 0, RValue* args = nullptr) {
        RValue r = MakeUndefined();
        routine(&r, nullptr, nullptr, argc, args);
    };
    struct Case {
        void (*routine)(RValue*, QPObjectBase*, QPObjectBase*, int, RValue*);
        const char* message;
    };
    const Case missing[] = {
        {F_VertexFormatAddPosition, "vertex_format_add_position(): haven't started a new format."},
        {F_VertexFormatAddPosition3D, "vertex_format_add_position_3d(): haven't started a new format."},
        {F_VertexFormatAddNormal, "vertex_format_add_normal(): haven't started a new format."},
        {F_VertexFormatAddColour, "vertex_format_add_colour(): haven't started a new format."},
        {F_VertexFormatAddTexcoord, "vertex_format_add_textcoord(): haven't started a new format."},
        {F_VertexFormatEnd, "vertex_format_end(): Can't end format, you haven't started one yet."},
    };
    for (const Case& c : missing) EXPECT_EQ(ScriptErrorMessage([&] { call(c.routine); }), c.message);
    RValue one = MakeReal(1);
    EXPECT_EQ(ScriptErrorMessage([&] { call(F_VertexFormatBegin, 1, &one); }), "vertex_format_begin(): Illegal argument count");
    call(F_VertexFormatBegin);
    EXPECT_EQ(ScriptErrorMessage([&] { call(F_VertexFormatBegin); }),
              "vertex_format_begin(): Can't start a new format, still creating another one.");
    RValue badType[2] = {MakeReal(9), MakeReal(1)}, badUsage[2] = {MakeReal(1), MakeReal(0)};
    EXPECT_EQ(ScriptErrorMessage([&] { call(F_VertexFormatAddCustom, 2, badType); }), "vertex_format_add_custom(): illegal types");
    EXPECT_EQ(ScriptErrorMessage([&] { call(F_VertexFormatAddCustom, 2, badUsage); }), "vertex_format_add_custom(): illegal usage");
    RValue custom[2] = {MakeReal(1), MakeReal(1)};
    for (int i = 0; i < 32; ++i) call(F_VertexFormatAddCustom, 2, custom);
    const Case full[] = {
        {F_VertexFormatAddPosition, "vertex_format_add_position(): Too many elements"},
        {F_VertexFormatAddPosition3D, "vertex_format_add_position_3d(): Too many elements"},
        {F_VertexFormatAddNormal, "vertex_format_add_normal(): Too many elements"},
        {F_VertexFormatAddColour, "vertex_format_add_colour(): Too many elements"},
        {F_VertexFormatAddTexcoord, "vertex_format_add_textcoord(): Too many elements"},
    };
    for (const Case& c : full) EXPECT_EQ(ScriptErrorMessage([&] { call(c.routine); }), c.message);
    call(F_VertexFormatEnd);
}

TEST_F(VertexFormatTest, ByteSwapReversesEveryComponentWithinTheBuffer)
{
    Call(F_VertexFormatBegin);
    Call(F_VertexFormatAddPosition);   // two 4-byte components
    Call(F_VertexFormatAddColour);     // one
    const CVertexFormat* f = VertexFormat_Get(End());
    ASSERT_EQ(f->m_byteSize, 12);
    uint8_t data[24];
    auto fill = [&] {
        for (int i = 0; i < 24; ++i) data[i] = static_cast<uint8_t>(i);
    };
    fill();
    f->ByteSwap(data, 2, 0, 24, false);
    const uint8_t swapped[8] = {3, 2, 1, 0, 7, 6, 5, 4};
    EXPECT_EQ(std::memcmp(data, swapped, 8), 0);
    EXPECT_EQ(data[12], 15);
    EXPECT_EQ(data[23], 20);

    fill();
    f->ByteSwap(data, 5, 12, 24, false);   // cut to the one vertex that fits
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[12], 15);
    EXPECT_EQ(data[23], 20);

    fill();
    f->ByteSwap(data, 2, 18, 24, true);    // wraps: the second vertex starts at byte 6
    EXPECT_EQ(data[18], 21);
    EXPECT_EQ(data[22], 1);                // component at 22..1 wraps round the end
    EXPECT_EQ(data[1], 22);
    EXPECT_EQ(data[6], 9);

    fill();
    f->ByteSwap(data, 2, 0, -1, true);     // negative size with wrapping: nothing
    f->ByteSwap(nullptr, 2, 0, 24, false);
    EXPECT_EQ(data[0], 0);
}

struct HsvCase {
    uint32_t colour;
    float h, s, v;
};

TEST(ColourConversion, RGBToHSVTable)
{
    const HsvCase cases[] = {
        {0x0000FF, 0, 255, 255},          // red
        {0xFFFFFF, 0, 0, 255},            // white
        {0x000000, 0, 0, 0},              // black
        {0x00FF00, 85, 255, 255},         // green: 120 degrees
        {0xFF0000, 170, 255, 255},        // blue: 240 degrees
        {0xFF00FF, 212.5f, 255, 255},     // magenta: 300 degrees
        {0x008080, 42.5f, 255, 128},      // dark yellow: 60 degrees
    };
    for (const HsvCase& c : cases) {
        float h, s, v;
        ColourToHSV(c.colour, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 0.01) << std::hex << c.colour;
        EXPECT_NEAR(s, c.s, 0.01) << std::hex << c.colour;
        EXPECT_NEAR(v, c.v, 0.01) << std::hex << c.colour;
    }
}

TEST(ColourConversion, HSVToColourTable)
{
    const HsvCase cases[] = {
        {0x0000FF, 255, 255, 255},   // hue 360 counts as 0: red
        {0x0000FF, 0, 255, 255},
        {0x00FF00, 85, 255, 255},
        {0xFF0000, 170, 255, 255},
        {0x808080, 37, 0, 128},      // no saturation: grey whatever the hue
        {0x000000, 100, 255, 0},
        {0xFF00FF, 212.5f, 255, 255},
    };
    for (const HsvCase& c : cases) EXPECT_EQ(HSVToColour(c.h, c.s, c.v), c.colour) << c.h << " " << c.s << " " << c.v;
    // Round trip of a mid colour stays within one step per channel.
    float h, s, v;
    ColourToHSV(0x3366CC, &h, &s, &v);
    const uint32_t back = HSVToColour(h, s, v);
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(static_cast<int>((back >> shift) & 0xFF), static_cast<int>((0x3366CCu >> shift) & 0xFF), 1);
}

TEST(ColourConversion, MergeAndPacking)
{
    struct MergeCase {
        uint32_t a, b;
        double t;
        uint32_t expected;
    };
    const MergeCase cases[] = {
        {0x000000, 0xFFFFFF, 0.5, 0x808080},      // 127.5 rounds to the even 128
        {0x0000FF, 0xFF0000, 0.0, 0x0000FF},
        {0x0000FF, 0xFF0000, 1.0, 0xFF0000},
        {0xFF102030, 0xFF000000, 0.25, 0x0C1824}, // alpha byte 0
        {0x000000, 0xFFFFFF, 2.0, 0xFEFEFE},      // out of range amounts keep the low 8 bits
    };
    for (const MergeCase& c : cases) EXPECT_EQ(MergeColour(c.a, c.b, c.t), c.expected) << c.t;
    EXPECT_EQ(PackColour(0x12, 0x34, 0x156), 0x123456u);
    const uint8_t bgr[3] = {0x11, 0x22, 0x33};
    EXPECT_EQ(ColourFromBGRBytes(bgr), 0x112233u);
    float r = -4, g = 300, b = 12.5f;
    ClampRGB255(&r, &g, &b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(g, 255.0f);
    EXPECT_EQ(b, 12.5f);
}

} // namespace
