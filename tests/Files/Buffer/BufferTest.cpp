// Buffers: data-type layout and conversions, alignment, growth modes, seeks, peeks and pokes,
// fills, copies, text forms, files, zlib and the fast buffer.
#include "Files/Buffer/IBuffer.h"

#include "Files/IO/Linux/IO_Files.h"
#include "Platform/Hash.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class BufferTest : public testsupport::RuntimeTest {
protected:
    static Bytes Data(const IBuffer& b, int32_t from, int32_t n) { return Bytes(b.m_data + from, b.m_data + from + n); }

    static RValue Text(const char* t)
    {
        RValue v;
        v.flags = 0;
        InitStringValue(&v, t);
        return v;
    }

    // Fills every byte with 0xEE so that zeroed and untouched bytes can be told apart.
    static void Paint(IBuffer& b) { memset(b.m_data, 0xEE, static_cast<size_t>(b.m_size)); }
};

// ---------------------------------------------------------------------------
// Data types

struct TypeCase {
    const char* name;
    int32_t type;
    RValue (*make)();
    Bytes bytes;
    uint32_t readKind;
    double number;   // for number kinds
    int64_t integer; // for int32 and int64 kinds
};

const TypeCase kTypeCases[] = {
    {"u8", buffer_u8, [] { return MakeReal(200); }, {0xC8}, VALUE_INT32, 0, 200},
    {"u8 low byte of -1", buffer_u8, [] { return MakeReal(-1); }, {0xFF}, VALUE_INT32, 0, 255},
    {"s8", buffer_s8, [] { return MakeReal(-2); }, {0xFE}, VALUE_INT32, 0, -2},
    {"u16", buffer_u16, [] { return MakeReal(0xBEEF); }, {0xEF, 0xBE}, VALUE_INT32, 0, 0xBEEF},
    {"s16", buffer_s16, [] { return MakeInt32(-2); }, {0xFE, 0xFF}, VALUE_INT32, 0, -2},
    {"u32", buffer_u32, [] { return MakeReal(3000000000.0); }, {0x00, 0x5E, 0xD0, 0xB2}, VALUE_INT64, 0, 3000000000LL},
    {"s32", buffer_s32, [] { return MakeReal(-5.7); }, {0xFB, 0xFF, 0xFF, 0xFF}, VALUE_INT32, 0, -5},
    {"f16", buffer_f16, [] { return MakeReal(-2.5); }, {0x00, 0xC1}, VALUE_REAL, -2.5, 0},
    {"f32", buffer_f32, [] { return MakeReal(1.5); }, {0x00, 0x00, 0xC0, 0x3F}, VALUE_REAL, 1.5, 0},
    {"f64", buffer_f64, [] { return MakeReal(1.5); }, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, VALUE_REAL, 1.5, 0},
    {"bool", buffer_bool, [] { return MakeReal(7); }, {0x01}, VALUE_INT32, 0, 1},
    {"bool false", buffer_bool, [] { return MakeReal(0.2); }, {0x00}, VALUE_INT32, 0, 0},
    {"u64", buffer_u64, [] { return MakeInt64((1LL << 53) + 1); }, {0x01, 0, 0, 0, 0, 0, 0x20, 0}, VALUE_INT64, 0,
     (1LL << 53) + 1},
};

TEST_F(BufferTest, FixedWidthTypesWriteTheirBytesAndReadBackAsTheirKind)
{
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.name);
        Buffer_Standard b(16, buffer_fixed, 1);
        RValue v = c.make();
        ASSERT_EQ(b.Write(c.type, &v), 0);
        EXPECT_EQ(b.m_position, static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(b.m_usedSize, static_cast<int32_t>(c.bytes.size()));
        EXPECT_EQ(Data(b, 0, static_cast<int32_t>(c.bytes.size())), c.bytes);
        EXPECT_EQ(BufferTypeSize(c.type), static_cast<int32_t>(c.bytes.size()));

        b.Seek(buffer_seek_start, 0);
        RValue out = MakeUndefined();
        ASSERT_EQ(b.Read(c.type, &out), 0);
        EXPECT_EQ(out.Kind(), c.readKind);
        if (c.readKind == VALUE_REAL) {
            EXPECT_EQ(out.real, c.number);
        } else if (c.readKind == VALUE_INT32) {
            EXPECT_EQ(out.v32, c.integer);
        } else {
            EXPECT_EQ(out.v64, c.integer);
        }
        EXPECT_EQ(b.m_position, static_cast<int32_t>(c.bytes.size()));
    }
}

TEST_F(BufferTest, TypeSizesAndUnknownTypes)
{
    const int32_t expected[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8, 0, 0};
    for (int32_t t = 0; t <= 14; ++t) EXPECT_EQ(BufferTypeSize(t), expected[t]) << t;
    EXPECT_EQ(BufferTypeSize(-1), 0);

    Buffer_Standard b(8, buffer_fixed, 1);
    RValue v = MakeReal(1);
    EXPECT_EQ(b.Write(14, &v), -1);
    EXPECT_EQ(b.Write(0, &v), -1);
    EXPECT_EQ(b.m_position, 0);
    RValue out = MakeUndefined();
    EXPECT_EQ(b.Read(99, &out), -1);
    EXPECT_EQ(out.Kind(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(out.real, 0.0);
}

TEST_F(BufferTest, StringAndTextLayouts)
{
    Buffer_Standard b(16, buffer_fixed, 1);
    RValue abc = Text("abc");
    ASSERT_EQ(b.Write(buffer_string, &abc), 0);
    EXPECT_EQ(b.m_position, 4);
    ASSERT_EQ(b.Write(buffer_text, &abc), 0);
    EXPECT_EQ(b.m_position, 7);
    RValue n = MakeReal(12);
    ASSERT_EQ(b.Write(buffer_string, &n), 0);   // numbers are written as their text
    EXPECT_EQ(Data(b, 0, 10), (Bytes {'a', 'b', 'c', 0, 'a', 'b', 'c', '1', '2', 0}));
    FreeValue(&abc);

    // A text is read as a string: up to the first NUL.
    b.Seek(buffer_seek_start, 4);
    RValue out = MakeUndefined();
    ASSERT_EQ(b.Read(buffer_text, &out), 0);
    EXPECT_STREQ(StringValueText(&out), "abc12");
    EXPECT_EQ(b.m_position, 10);
    FreeValue(&out);
}

TEST_F(BufferTest, StringWithoutNulRunsToTheEndAndStepsPastIt)
{
    Buffer_Standard b(3, buffer_fixed, 1);
    RValue abc = Text("abc");
    ASSERT_EQ(b.Write(buffer_text, &abc), 0);
    FreeValue(&abc);
    b.Seek(buffer_seek_start, 1);
    RValue out = MakeUndefined();
    ASSERT_EQ(b.Read(buffer_string, &out), 0);
    EXPECT_STREQ(StringValueText(&out), "bc");
    EXPECT_EQ(b.m_position, 4);
    EXPECT_EQ(b.Read(buffer_u8, &out), -1);
    EXPECT_EQ(out.real, -3.0);
}

TEST_F(BufferTest, StringsGoThroughTheScratchValue)
{
    Buffer_Standard b(1, buffer_grow, 1);
    EXPECT_EQ(b.WriteString("hi"), 0);
    EXPECT_EQ(b.WriteString(nullptr), 0);
    EXPECT_EQ(b.WriteString(""), 0);
    EXPECT_EQ(b.m_scratch.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_EQ(Data(b, 0, 6), (Bytes {'h', 'i', 0, 0x04, 0, 0}));

    b.Seek(buffer_seek_start, 0);
    char* a = b.ReadString();
    char* c = b.ReadString();
    char* e = b.ReadString();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(a, "hi");
    EXPECT_STREQ(c, "\x04");
    EXPECT_STREQ(e, "");
    EXPECT_EQ(b.m_scratch.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
    MEM_FREE(a);
    MEM_FREE(c);
    MEM_FREE(e);
    b.Seek(buffer_seek_end, 0);
    EXPECT_EQ(b.ReadString(), nullptr);
}

// ---------------------------------------------------------------------------
// Half floats

TEST_F(BufferTest, FloatToHalfRules)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float f;
        uint16_t h;
    } cases[] = {
        {1.0f, 0x3C00},
        {65504.0f, 0x7BFF},
        {65519.0f, 0x7BFF},         // below the rounding point
        {65520.0f, 0x7C00},         // rounds up into infinity
        {70000.0f, 0x7C00},
        {-2.5f, 0xC100},
        {1e-20f, 0x0000},
        {-0.0f, 0x8000},
        {inf, 0x7C00},
        {-inf, 0xFC00},
        {std::numeric_limits<float>::quiet_NaN(), 0x7E00},
        {std::ldexp(1.0f, -14), 0x0400},    // smallest normal
        {std::ldexp(1.0f, -24), 0x0001},    // smallest subnormal
        {1.0f + std::ldexp(1.0f, -11), 0x3C01},   // a tie rounds away from zero
        {1.0f + std::ldexp(1.0f, -12), 0x3C00},   // below half a step rounds down
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToHalf(c.f), c.h) << c.f;
}

TEST_F(BufferTest, HalfWideningIsExactForEveryHalf)
{
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(HalfToFloat(0x03FF), std::ldexp(1023.0f, -24));
    EXPECT_EQ(HalfToFloat(0x7BFF), 65504.0f);
    EXPECT_EQ(HalfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7E00)));
    EXPECT_TRUE(std::isnan(HalfToFloat(0x7C01)));
    // Every non-NaN half survives a widening and a narrowing unchanged.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF)) continue;
        ASSERT_EQ(FloatToHalf(HalfToFloat(static_cast<uint16_t>(h))), h) << std::hex << h;
    }
}

// ---------------------------------------------------------------------------
// Alignment and the growth modes

TEST_F(BufferTest, AlignmentIsRoundedAndTheDataAddressAligned)
{
    const struct {
        int32_t asked, got;
    } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {1024, 1024}, {5000, 1024}};
    for (const auto& c : cases) {
        Buffer_Standard b(10, buffer_fixed, c.asked);
        EXPECT_EQ(b.m_alignment, c.got) << c.asked;
        EXPECT_EQ(b.m_blockSize, static_cast<uint32_t>(10 + c.got));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_data) % static_cast<uintptr_t>(c.got), 0u);
        EXPECT_LE(b.m_data + 10, b.m_block + b.m_blockSize);
    }
}

TEST_F(BufferTest, WritesAndReadsAlignThePosition)
{
    Buffer_Standard b(16, buffer_fixed, 4);
    RValue one = MakeReal(1);
    RValue big = MakeReal(0x11223344);
    ASSERT_EQ(b.Write(buffer_u8, &one), 0);
    ASSERT_EQ(b.Write(buffer_u32, &big), 0);
    EXPECT_EQ(b.m_position, 8);
    EXPECT_EQ(Data(b, 0, 8), (Bytes {1, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));

    b.Seek(buffer_seek_start, 1);
    RValue out = MakeUndefined();
    ASSERT_EQ(b.Read(buffer_u32, &out), 0);
    EXPECT_EQ(out.v64, 0x11223344);
    EXPECT_EQ(b.m_position, 8);

    // Raw bytes are not aligned.
    b.Seek(buffer_seek_start, 9);
    const uint8_t raw[] = {7, 8};
    EXPECT_EQ(b.WriteBytes(buffer_u8, raw, 2), 0);
    EXPECT_EQ(b.m_position, 11);
    EXPECT_EQ(b.WriteBytes(buffer_u16, raw, 2), -4);
}

TEST_F(BufferTest, FixedBufferRefusesWhatDoesNotFit)
{
    for (int32_t type : {buffer_fixed, buffer_vbuffer}) {
        Buffer_Standard b(8, type, 1);
        Paint(b);
        b.Seek(buffer_seek_start, 6);
        RValue v = MakeReal(0x01020304);
        EXPECT_EQ(b.Write(buffer_u32, &v), -2);
        EXPECT_EQ(b.m_position, 6);
        EXPECT_EQ(b.m_usedSize, 0);
        EXPECT_EQ(Data(b, 6, 2), (Bytes {0xEE, 0xEE}));
        EXPECT_EQ(b.Write(buffer_u16, &v), 0);
        EXPECT_EQ(b.m_position, 8);
        EXPECT_EQ(b.Write(buffer_u8, &v), -2);
        EXPECT_EQ(b.m_size, 8);
        const uint8_t raw[4] = {};
        b.Seek(buffer_seek_start, 6);
        EXPECT_EQ(b.WriteBytes(buffer_u8, raw, 4), -2);
        EXPECT_EQ(b.m_position, 6);
    }
}

TEST_F(BufferTest, GrowBufferDoublesAndKeepsItsBytes)
{
    Buffer_Standard b(4, buffer_grow, 1);
    const uint8_t raw[] = {1, 2, 3, 4};
    ASSERT_EQ(b.WriteBytes(buffer_u8, raw, 4), 0);
    RValue v = MakeReal(9);
    ASSERT_EQ(b.Write(buffer_u8, &v), 0);
    EXPECT_EQ(b.m_size, 8);
    EXPECT_EQ(Data(b, 0, 5), (Bytes {1, 2, 3, 4, 9}));
    b.Seek(buffer_seek_start, 4);
    ASSERT_EQ(b.Write(buffer_f64, &v), 0);
    EXPECT_EQ(b.m_size, 16);
    EXPECT_EQ(b.m_usedSize, 12);
    EXPECT_EQ(Data(b, 0, 4), (Bytes {1, 2, 3, 4}));

    // Past the end by far: doubling continues until the value fits.
    b.Seek(buffer_seek_start, 100);
    ASSERT_EQ(b.Write(buffer_u32, &v), 0);
    EXPECT_EQ(b.m_size, 128);

    // An empty grow buffer takes exactly what the value needs.
    Buffer_Standard empty;
    EXPECT_EQ(empty.m_size, 0);
    EXPECT_EQ(empty.m_block, nullptr);
    ASSERT_EQ(empty.Write(buffer_u32, &v), 0);
    EXPECT_EQ(empty.m_size, 4);
    EXPECT_EQ(Data(empty, 0, 4), (Bytes {9, 0, 0, 0}));

    // Raw writes grow to max(2 x size, end).
    Buffer_Standard raws(4, buffer_grow, 1);
    const uint8_t many[20] = {};
    ASSERT_EQ(raws.WriteBytes(buffer_u8, many, 5), 0);
    EXPECT_EQ(raws.m_size, 8);
    ASSERT_EQ(raws.WriteBytes(buffer_u8, many, 20), 0);
    EXPECT_EQ(raws.m_size, 25);
}

TEST_F(BufferTest, WrapBufferWrapsAndKeepsAlignmentAlongTheStream)
{
    Buffer_Standard b(10, buffer_wrap, 4);
    Paint(b);
    b.Seek(buffer_seek_start, 8);
    RValue v = MakeReal(0x04030201);
    ASSERT_EQ(b.Write(buffer_u32, &v), 0);
    EXPECT_EQ(Data(b, 8, 2), (Bytes {1, 2}));
    EXPECT_EQ(Data(b, 0, 2), (Bytes {3, 4}));
    EXPECT_EQ(b.m_position, 2);
    EXPECT_EQ(b.m_alignPhase, 2);
    EXPECT_EQ(b.m_usedSize, 10);

    // The next aligned position is 2, not 4.
    RValue seven = MakeReal(7);
    ASSERT_EQ(b.Write(buffer_u8, &seven), 0);
    EXPECT_EQ(b.m_data[2], 7);
    EXPECT_EQ(b.m_position, 3);

    // Reading across the end gathers the bytes with wrap too.
    b.Seek(buffer_seek_start, 8);
    RValue out = MakeUndefined();
    ASSERT_EQ(b.Read(buffer_u32, &out), 0);
    EXPECT_EQ(out.v64, 0x04030201);
    EXPECT_EQ(b.m_position, 2);
    EXPECT_EQ(b.m_alignPhase, 2);

    // A value longer than the buffer overwrites its own start.
    Buffer_Standard tiny(3, buffer_wrap, 1);
    RValue w = MakeReal(0x04030201);
    ASSERT_EQ(tiny.Write(buffer_u32, &w), 0);
    EXPECT_EQ(Data(tiny, 0, 3), (Bytes {4, 2, 3}));
    EXPECT_EQ(tiny.m_position, 1);
}

TEST_F(BufferTest, ReadingPastTheEndAnswersMinusOneWithMinusThree)
{
    Buffer_Standard b(4, buffer_fixed, 1);
    RValue out = MakeUndefined();
    b.Seek(buffer_seek_start, 2);
    EXPECT_EQ(b.Read(buffer_u32, &out), -1);
    EXPECT_EQ(out.Kind(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(out.real, -3.0);
    EXPECT_EQ(b.m_position, 2);
    b.Seek(buffer_seek_start, 4);
    EXPECT_EQ(b.Read(buffer_string, &out), -1);
    EXPECT_EQ(out.real, -3.0);
    // A grow buffer does not grow on reads.
    Buffer_Standard g(2, buffer_grow, 1);
    g.Seek(buffer_seek_start, 2);
    EXPECT_EQ(g.Read(buffer_u8, &out), -1);
    EXPECT_EQ(g.m_size, 2);
}

// ---------------------------------------------------------------------------
// Seek, peek and poke

TEST_F(BufferTest, SeekOrigins)
{
    Buffer_Standard b(10, buffer_fixed, 1);
    EXPECT_EQ(b.Seek(buffer_seek_end, 3), 7);
    EXPECT_EQ(b.Seek(buffer_seek_end, 30), 0);
    EXPECT_EQ(b.Seek(buffer_seek_end, -4), 10);
    EXPECT_EQ(b.Seek(buffer_seek_start, -5), 0);
    EXPECT_EQ(b.Seek(buffer_seek_start, 50), 50);   // no upper bound
    EXPECT_EQ(b.Seek(buffer_seek_relative, -60), 0);
    EXPECT_EQ(b.Seek(buffer_seek_relative, 4), 4);
    EXPECT_EQ(b.Seek(7, 1), 4);

    Buffer_Standard w(10, buffer_wrap, 4);
    w.Seek(buffer_seek_start, 8);
    EXPECT_EQ(w.Seek(buffer_seek_relative, 5), 3);
    EXPECT_EQ(w.m_alignPhase, 2);   // one size (10) taken off: phase + 10 mod 4
    EXPECT_EQ(w.Seek(buffer_seek_relative, -5), 8);
    EXPECT_EQ(w.m_alignPhase, 0);   // one size added back
    EXPECT_EQ(w.Seek(buffer_seek_relative, -29), 9);
    EXPECT_EQ(w.m_alignPhase, 2);   // three sizes added: 0 - 3 x 2 mod 4
    w.Seek(buffer_seek_start, 0);
    EXPECT_EQ(w.m_alignPhase, 0);
}

TEST_F(BufferTest, PeekAndPokeUseAbsoluteOffsetsWithoutMoving)
{
    Buffer_Standard b(6, buffer_fixed, 4);
    b.Seek(buffer_seek_start, 1);
    RValue v = MakeReal(0x0201);
    EXPECT_EQ(b.Poke(3, buffer_u16, &v), 0);   // not aligned
    EXPECT_EQ(Data(b, 3, 2), (Bytes {1, 2}));
    EXPECT_EQ(b.m_position, 1);
    EXPECT_EQ(b.m_usedSize, 5);
    EXPECT_EQ(b.Poke(5, buffer_u16, &v), -1);   // would end past the size
    EXPECT_EQ(b.Poke(6, buffer_u8, &v), -1);
    EXPECT_EQ(b.Poke(-1, buffer_u8, &v), -1);
    EXPECT_EQ(b.Poke(0, 20, &v), -1);
    EXPECT_EQ(b.m_size, 6);

    RValue out = MakeReal(42);
    EXPECT_EQ(b.Peek(5, buffer_u16, &out), -1);   // size - 1: untouched
    EXPECT_EQ(out.real, 42.0);
    EXPECT_EQ(b.Peek(-1, buffer_u8, &out), -1);
    EXPECT_EQ(out.real, 42.0);
    ASSERT_EQ(b.Peek(3, buffer_u16, &out), 0);
    EXPECT_EQ(out.Kind(), static_cast<uint32_t>(VALUE_INT32));
    EXPECT_EQ(out.v32, 0x0201);
    ASSERT_EQ(b.Peek(2, 30, &out), 0);
    EXPECT_EQ(out.Kind(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(out.real, 0.0);
    EXPECT_EQ(b.m_position, 1);

    // A wrap buffer reduces the offset and gathers across the end.
    Buffer_Standard w(6, buffer_wrap, 1);
    RValue last = MakeReal(0xAB);
    RValue first = MakeReal(0xCD);
    w.Poke(5, buffer_u8, &last);
    w.Poke(12, buffer_u8, &first);   // 12 mod 6 = 0
    ASSERT_EQ(w.Peek(11, buffer_u16, &out), 0);
    EXPECT_EQ(out.v32, 0xCDAB);
    RValue both = MakeReal(0x3412);
    EXPECT_EQ(w.Poke(5, buffer_u16, &both), 0);
    EXPECT_EQ(w.m_data[5], 0x12);
    EXPECT_EQ(w.m_data[0], 0x34);
    EXPECT_EQ(w.m_alignPhase, 0);
}

TEST_F(BufferTest, PeekReadsTextsFromTheOffset)
{
    Buffer_Standard b(8, buffer_fixed, 1);
    RValue t = Text("hey");
    b.Poke(2, buffer_string, &t);
    FreeValue(&t);
    RValue out = MakeUndefined();
    ASSERT_EQ(b.Peek(3, buffer_string, &out), 0);
    EXPECT_STREQ(StringValueText(&out), "ey");
    ASSERT_EQ(b.Peek(8, buffer_text, &out), 0);   // at the end: empty
    EXPECT_STREQ(StringValueText(&out), "");
    FreeValue(&out);
}

// ---------------------------------------------------------------------------
// Fill, resize and copies

TEST_F(BufferTest, FillWritesAtAlignedOffsetsAndZeroesTheGaps)
{
    Buffer_Standard b(12, buffer_fixed, 4);
    Paint(b);
    RValue v = MakeReal(5);
    b.Fill(0, 10, buffer_u8, &v, -1, true);
    EXPECT_EQ(Data(b, 0, 12), (Bytes {5, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0xEE, 0xEE}));
    EXPECT_EQ(b.m_usedSize, 10);
    EXPECT_EQ(b.m_position, 0);

    // Without zeroing the gaps stay; an element that does not fit whole is not written.
    Paint(b);
    RValue w = MakeReal(0x0201);
    b.Fill(1, 10, buffer_u16, &w, -1, false);
    EXPECT_EQ(Data(b, 0, 12), (Bytes {0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 0xEE, 0xEE, 1, 2, 0xEE, 0xEE}));

    // A stride sets the spacing; a stride below the width cuts the element.
    Buffer_Standard s(9, buffer_fixed, 1);
    Paint(s);
    RValue x = MakeReal(0x44332211);
    s.Fill(0, -1, buffer_u32, &x, 3, true);
    EXPECT_EQ(Data(s, 0, 9), (Bytes {0x11, 0x22, 0x33, 0x11, 0x22, 0x33, 0x11, 0x22, 0x33}));
    Paint(s);
    RValue y = MakeReal(9);
    s.Fill(2, 100, buffer_u8, &y, 3, true);
    EXPECT_EQ(Data(s, 0, 9), (Bytes {0xEE, 0xEE, 9, 0, 0, 9, 0, 0, 9}));

    // Bad offsets and types do nothing.
    Paint(s);
    RValue minus = MakeReal(-1);
    s.Fill(0, 4, buffer_u32, &minus, -1, true);
    EXPECT_EQ(Data(s, 0, 4), (Bytes {0xFF, 0xFF, 0xFF, 0xFF}));
    s.Fill(9, 1, buffer_u8, &y, -1, true);
    s.Fill(-1, 1, buffer_u8, &y, -1, true);
    s.Fill(0, 1, 40, &y, -1, true);
    EXPECT_EQ(Data(s, 4, 5), (Bytes {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(BufferTest, FillWrapsAroundAWrapBuffer)
{
    Buffer_Standard w(6, buffer_wrap, 1);
    Paint(w);
    RValue v = MakeReal(0x0201);
    w.Fill(10, 4, buffer_u16, &v, -1, true);   // offset 4, runs over the end
    EXPECT_EQ(Data(w, 0, 6), (Bytes {1, 2, 0xEE, 0xEE, 1, 2}));
}

TEST_F(BufferTest, ResizeKeepsTheBytesAndResetsAPositionPastTheEnd)
{
    Buffer_Standard b(8, buffer_fixed, 8);
    const uint8_t raw[] = {1, 2, 3, 4, 5, 6, 7, 8};
    b.WriteBytes(buffer_u8, raw, 8);
    b.Resize(12);
    EXPECT_EQ(b.m_size, 12);
    EXPECT_EQ(b.m_position, 8);
    EXPECT_EQ(Data(b, 0, 12), (Bytes {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_data) % 8, 0u);
    b.Resize(5);
    EXPECT_EQ(b.m_position, 0);
    EXPECT_EQ(b.m_usedSize, 5);
    EXPECT_EQ(Data(b, 0, 5), (Bytes {1, 2, 3, 4, 5}));
    b.Resize(-1);
    EXPECT_EQ(b.m_size, 5);
}

TEST_F(BufferTest, ResizeOfWrappedMemoryLeavesTheCallersBlockAlone)
{
    uint8_t outside[4] = {9, 8, 7, 6};
    Buffer_Standard b(outside, 4, buffer_grow, 1, false);
    EXPECT_EQ(b.m_data, outside);
    RValue v = MakeReal(1);
    b.Seek(buffer_seek_end, 0);
    ASSERT_EQ(b.Write(buffer_u8, &v), 0);
    EXPECT_NE(b.m_data, outside);
    EXPECT_TRUE(b.m_ownsBlock);
    EXPECT_EQ(Data(b, 0, 5), (Bytes {9, 8, 7, 6, 1}));
    EXPECT_EQ(outside[0], 9);
}

TEST_F(BufferTest, CopyIntoBufferRules)
{
    const uint8_t src[] = {1, 2, 3, 4, 5, 6};

    // A grow destination grows to exactly offset + count.
    Buffer_Standard g(2, buffer_grow, 1);
    EXPECT_EQ(CopyIntoBuffer(&g, src, 6, 1, -1, 3, true, false, false), 8);
    EXPECT_EQ(g.m_size, 8);
    EXPECT_EQ(Data(g, 3, 5), (Bytes {2, 3, 4, 5, 6}));
    EXPECT_EQ(g.m_usedSize, 8);

    // Without growth the count is clipped; an offset past the end fails.
    Buffer_Standard f(4, buffer_fixed, 1);
    EXPECT_EQ(CopyIntoBuffer(&f, src, 6, 0, 6, 2, false, false, false), 4);
    EXPECT_EQ(Data(f, 0, 4), (Bytes {0, 0, 1, 2}));
    EXPECT_EQ(CopyIntoBuffer(&f, src, 6, 0, 6, 4, false, false, false), -1);
    EXPECT_EQ(CopyIntoBuffer(&f, src, 0, 0, 6, 0, false, false, false), -1);
    EXPECT_EQ(CopyIntoBuffer(&f, nullptr, 6, 0, 6, 0, false, false, false), -1);
    // Negative destination offsets count as 0; source offsets are clamped.
    EXPECT_EQ(CopyIntoBuffer(&f, src, 6, 9, 3, -5, false, false, false), 1);
    EXPECT_EQ(f.m_data[0], 6);

    // A wrap destination continues at 0; a wrapping source continues at its start.
    Buffer_Standard w(4, buffer_wrap, 1);
    // Source 5 6 1 2 3 from offset 4; destination from 6 mod 4 = 2: 5 6 at 2..3, then 1 2 3 at 0..2.
    EXPECT_EQ(CopyIntoBuffer(&w, src, 6, 4, 5, 6, false, true, true), 3);
    EXPECT_EQ(Data(w, 0, 4), (Bytes {1, 2, 3, 6}));
    EXPECT_EQ(w.m_usedSize, 4);

    // Size-0 destination that may not grow.
    Buffer_Standard z(0, buffer_fixed, 1);
    EXPECT_EQ(CopyIntoBuffer(&z, src, 6, 0, 6, 0, true, false, false), -1);

    uint8_t plain[4] = {};
    EXPECT_EQ(CopyIntoMemory(plain, 4, src, 6, 0, -1, 1, false, false), 4);
    EXPECT_EQ((Bytes(plain, plain + 4)), (Bytes {0, 1, 2, 3}));
}

TEST_F(BufferTest, CopyToChoosesGrowthAndWrapFromTheBuffers)
{
    Buffer_Standard src(6, buffer_fixed, 1);
    const uint8_t raw[] = {1, 2, 3, 4, 5, 6};
    src.WriteBytes(buffer_u8, raw, 6);
    Buffer_Standard grow(1, buffer_grow, 1);
    src.CopyTo(2, 3, &grow, 2);
    EXPECT_EQ(grow.m_size, 5);
    EXPECT_EQ(Data(grow, 2, 3), (Bytes {3, 4, 5}));
    Buffer_Standard fixed(2, buffer_fixed, 1);
    src.CopyTo(0, -1, &fixed, 0);
    EXPECT_EQ(Data(fixed, 0, 2), (Bytes {1, 2}));
    EXPECT_EQ(fixed.m_size, 2);
    src.CopyTo(0, 6, nullptr, 0);

    // A buffer copied into itself past its end reads its own bytes from before the growth.
    Buffer_Standard self(4, buffer_grow, 1);
    self.WriteBytes(buffer_u8, raw, 4);
    self.CopyTo(0, 4, &self, 4);
    EXPECT_EQ(Data(self, 0, 8), (Bytes {1, 2, 3, 4, 1, 2, 3, 4}));
}

// ---------------------------------------------------------------------------
// Raw stream copies

TEST_F(BufferTest, RawCopiesFollowTheBufferType)
{
    const uint8_t raw[] = {1, 2, 3, 4, 5, 6};
    Buffer_Standard f(4, buffer_fixed, 1);
    f.Seek(buffer_seek_start, 2);
    EXPECT_EQ(f.WriteRaw(raw, 2, 3), 2);   // clipped
    EXPECT_EQ(f.m_position, 4);
    EXPECT_EQ(f.WriteRaw(raw, 1, 1), 0);
    Buffer_Standard g(2, buffer_grow, 1);
    EXPECT_EQ(g.WriteRaw(raw, 3, 2), 6);
    EXPECT_EQ(g.m_size, 6);
    Buffer_Standard w(4, buffer_wrap, 1);
    w.Seek(buffer_seek_start, 3);
    EXPECT_EQ(w.WriteRaw(raw, 1, 3), 3);
    EXPECT_EQ(Data(w, 0, 4), (Bytes {2, 3, 0, 1}));
    EXPECT_EQ(w.m_position, 2);

    uint8_t back[8] = {};
    g.Seek(buffer_seek_start, 4);
    EXPECT_EQ(g.ReadRaw(back, 1, 8), 2);
    EXPECT_EQ(back[0], 5);
    EXPECT_EQ(back[1], 6);
    w.Seek(buffer_seek_start, 3);
    EXPECT_EQ(w.ReadRaw(back, 1, 3), 3);
    EXPECT_EQ((Bytes(back, back + 3)), (Bytes {1, 2, 3}));
    EXPECT_EQ(g.ReadRaw(nullptr, 1, 3), 0);
}

// ---------------------------------------------------------------------------
// Digests, base64 and zlib

TEST_F(BufferTest, Crc32OfARegion)
{
    Buffer_Standard b(8, buffer_fixed, 1);
    RValue abc = Text("abc");
    b.Write(buffer_text, &abc);
    FreeValue(&abc);
    RValue out = MakeUndefined();
    b.CRC32(&out, 0, 3);
    EXPECT_EQ(out.Kind(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(out.real, static_cast<double>(0xCADBBE3Du));   // CRC-32 of "abc" without the final inversion
    EXPECT_EQ(out.real, static_cast<double>(Crc32_Bytes("abc", 3)));

    // A wrap region runs on from offset 0; other buffers clip it.
    Buffer_Standard w(3, buffer_wrap, 1);
    RValue bca = Text("bca");
    w.Write(buffer_text, &bca);
    FreeValue(&bca);
    w.CRC32(&out, 2, 3);
    EXPECT_EQ(out.real, static_cast<double>(0xCADBBE3Du));
    b.CRC32(&out, -4, 100);
    EXPECT_EQ(out.real, static_cast<double>(Crc32_Bytes(b.m_data, 8)));
}

TEST_F(BufferTest, DigestsGoThroughTheInstalledRoutines)
{
    static std::string seen;
    g_BufferDigestHooks.md5 = [](const uint8_t* bytes, int32_t length, RValue* out) {
        seen.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        *out = MakeReal(5);
    };
    Buffer_Standard w(4, buffer_wrap, 1);
    const uint8_t raw[] = {'a', 'b', 'c', 'd'};
    w.WriteBytes(buffer_u8, raw, 4);
    RValue out = MakeUndefined();
    w.MD5(&out, 3, 6);
    EXPECT_EQ(seen, "dabcda");
    EXPECT_EQ(out.real, 5.0);
    Buffer_Standard empty(0, buffer_fixed, 1);
    RValue none = MakeUndefined();
    empty.MD5(&none, 0, -1);
    EXPECT_EQ(none.Kind(), static_cast<uint32_t>(VALUE_UNDEFINED));
    g_BufferDigestHooks = BufferDigestHooks {};
}

TEST_F(BufferTest, Base64OfTheUsedBytesAndBack)
{
    Buffer_Standard b(16, buffer_fixed, 1);
    RValue t = Text("abcd");
    b.Write(buffer_text, &t);
    FreeValue(&t);
    RValue out = MakeUndefined();
    b.Base64Encode(&out, 0, -1);
    EXPECT_STREQ(StringValueText(&out), "YWJjZA==");   // the used bytes only
    b.Base64Encode(&out, 1, 2);
    EXPECT_STREQ(StringValueText(&out), "YmM=");
    FreeValue(&out);

    Buffer_Standard empty;
    EXPECT_TRUE(empty.Base64Decode("YWJjZA==", 0, -1));
    EXPECT_EQ(empty.m_size, 4);
    EXPECT_EQ(Data(empty, 0, 4), (Bytes {'a', 'b', 'c', 'd'}));
    EXPECT_TRUE(empty.Base64Decode("eHk", 4, -1));   // no padding, decoded at an offset
    EXPECT_EQ(Data(empty, 0, 6), (Bytes {'a', 'b', 'c', 'd', 'x', 'y'}));
    EXPECT_FALSE(empty.Base64Decode(nullptr, 0, -1));
    EXPECT_FALSE(empty.Base64Decode("", 0, -1));
    EXPECT_FALSE(empty.Base64Decode("=", 0, -1));
}

TEST_F(BufferTest, CompressAndDecompressRoundTrip)
{
    Buffer_Standard b(4096, buffer_fixed, 1);
    std::string text;
    for (int i = 0; i < 300; ++i) text += "round trip " + std::to_string(i % 7) + ";";
    b.WriteBytes(buffer_u8, text.data(), static_cast<int32_t>(text.size()));

    int32_t packedLength = 0;
    uint8_t* packed = b.Compress(0, -1, &packedLength);
    ASSERT_NE(packed, nullptr);
    EXPECT_LT(packedLength, static_cast<int32_t>(text.size()));
    EXPECT_EQ(packed[0], 0x78);   // zlib header

    Buffer_Standard z(packed, packedLength, buffer_grow, 1, true);
    z.m_usedSize = packedLength;
    int32_t outLength = 0;
    uint8_t* unpacked = z.Decompress(&outLength);
    ASSERT_NE(unpacked, nullptr);
    ASSERT_EQ(outLength, static_cast<int32_t>(text.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(unpacked), static_cast<size_t>(outLength)), text);
    MEM_FREE(unpacked);

    Buffer_Standard empty(8, buffer_fixed, 1);
    EXPECT_EQ(empty.Compress(0, -1, &packedLength), nullptr);
    EXPECT_EQ(empty.Decompress(&outLength), nullptr);
}

TEST_F(BufferTest, DecompressOutputGrowsPastItsFirstBlock)
{
    // 100,000 zero bytes pack into a few hundred: the output block must grow many times.
    Buffer_Standard big(100000, buffer_fixed, 1);
    big.m_usedSize = 100000;
    int32_t packedLength = 0;
    uint8_t* packed = big.Compress(0, -1, &packedLength);
    ASSERT_NE(packed, nullptr);
    Buffer_Standard z(packed, packedLength, buffer_fixed, 1, true);
    z.m_usedSize = packedLength;
    int32_t outLength = 0;
    uint8_t* out = z.Decompress(&outLength);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(outLength, 100000);
    MEM_FREE(out);
}

TEST_F(BufferTest, DecompressOfSomethingElseLogsAndGivesNull)
{
    Buffer_Standard b(8, buffer_fixed, 1);
    const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    b.WriteBytes(buffer_u8, junk, 8);
    int32_t n = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(b.Decompress(&n), nullptr);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.rfind("inflate failed with error:-3 ", 0), 0u) << log;

    // A stream cut short also fails.
    Buffer_Standard whole(64, buffer_fixed, 1);
    whole.m_usedSize = 64;
    int32_t packedLength = 0;
    uint8_t* packed = whole.Compress(0, -1, &packedLength);
    ASSERT_NE(packed, nullptr);
    Buffer_Standard cut(packed, packedLength, buffer_fixed, 1, true);
    cut.m_usedSize = packedLength - 3;
    testing::internal::CaptureStdout();
    EXPECT_EQ(cut.Decompress(&n), nullptr);
    log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "inflate failed with error:-5 \n");
}

// ---------------------------------------------------------------------------
// The fast buffer

TEST_F(BufferTest, FastBufferHandlesSingleBytesOnly)
{
    Buffer_Fast b(2, 8);
    RValue v = MakeReal(258);
    EXPECT_EQ(b.Write(buffer_u16, &v), -4);
    ASSERT_EQ(b.Write(buffer_u8, &v), 0);
    ASSERT_EQ(b.Write(buffer_u8, &v), 0);
    EXPECT_EQ(b.m_position, 2);   // no alignment
    EXPECT_EQ(b.Write(buffer_u8, &v), -2);
    EXPECT_EQ(b.m_usedSize, 2);
    EXPECT_EQ(Data(b, 0, 2), (Bytes {2, 2}));

    b.Seek(buffer_seek_start, 0);
    RValue out = MakeUndefined();
    EXPECT_EQ(b.Read(buffer_s8, &out), -4);
    EXPECT_EQ(out.real, 0.0);
    ASSERT_EQ(b.Read(buffer_u8, &out), 0);
    EXPECT_EQ(out.Kind(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(out.real, 2.0);
    b.Seek(buffer_seek_end, 0);
    EXPECT_EQ(b.Read(buffer_u8, &out), -2);
    EXPECT_EQ(out.real, 0.0);

    RValue seven = MakeReal(7);
    EXPECT_EQ(b.Poke(1, buffer_u8, &seven), 0);
    EXPECT_EQ(b.Poke(2, buffer_u8, &seven), -1);
    EXPECT_EQ(b.Poke(0, buffer_u16, &seven), -1);
    ASSERT_EQ(b.Peek(1, buffer_u8, &out), 0);
    EXPECT_EQ(out.Kind(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(out.real, 7.0);
    EXPECT_EQ(b.Peek(0, buffer_u16, &out), -1);
}

// ---------------------------------------------------------------------------
// Files

class BufferFileTest : public BufferTest {
protected:
    void SetUp() override
    {
        BufferTest::SetUp();
        char pattern[] = "/tmp/runner_buffer_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        ASSERT_EQ(mkdir((m_root + "/home").c_str(), 0775), 0);
        ASSERT_EQ(mkdir((m_root + "/game").c_str(), 0775), 0);
        ASSERT_EQ(mkdir((m_root + "/game/assets").c_str(), 0775), 0);
        const char* home = getenv("HOME");
        m_hadHome = home != nullptr;
        if (home) m_oldHome = home;
        setenv("HOME", (m_root + "/home").c_str(), 1);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_oldCwd = cwd;
        ASSERT_EQ(chdir((m_root + "/game").c_str()), 0);
        testing::internal::CaptureStdout();   // the save-area prefix is announced once
        SetSaveAreaGameName("BufferGame");
        GetSaveAreaPrefix();
        testing::internal::GetCapturedStdout();
    }

    void TearDown() override
    {
        SetSaveAreaGameName(nullptr);
        EXPECT_EQ(chdir(m_oldCwd.c_str()), 0);
        if (m_hadHome)
            setenv("HOME", m_oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        std::string command = "rm -rf '" + m_root + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        BufferTest::TearDown();
    }

    std::string m_root;
    std::string m_oldHome;
    std::string m_oldCwd;
    bool m_hadHome = false;
};

TEST_F(BufferFileTest, SaveWritesARegionOfTheUsedBytesAndLoadReadsItBack)
{
    Buffer_Standard b(32, buffer_fixed, 1);
    const uint8_t raw[] = {1, 2, 3, 4, 5};
    b.WriteBytes(buffer_u8, raw, 5);
    ASSERT_TRUE(b.Save("all.bin", 0, -1));
    ASSERT_TRUE(b.Save("part.bin", 3, 100));

    int32_t length = 0;
    char* all = ReadSaveAreaFile("all.bin", &length);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(Bytes(all, all + length), (Bytes {1, 2, 3, 4, 5}));
    MEM_FREE(all);
    char* part = ReadSaveAreaFile("part.bin", &length);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(Bytes(part, part + length), (Bytes {4, 5}));
    MEM_FREE(part);

    Buffer_Standard empty;
    ASSERT_TRUE(empty.Load("all.bin", 1, -1, 2));
    EXPECT_EQ(empty.m_size, 6);
    EXPECT_EQ(Data(empty, 0, 6), (Bytes {0, 0, 2, 3, 4, 5}));
    EXPECT_EQ(empty.m_usedSize, 6);

    Buffer_Standard fixed(3, buffer_fixed, 1);
    ASSERT_TRUE(fixed.Load("all.bin", 0, -1, 1));
    EXPECT_EQ(Data(fixed, 0, 3), (Bytes {0, 1, 2}));
}

TEST_F(BufferFileTest, LoadFallsBackToTheBundleAndRefusesUrlsAndMissingFiles)
{
    FILE* f = fopen("assets/shipped.bin", "wb");
    ASSERT_NE(f, nullptr);
    fputs("xyz", f);
    fclose(f);
    Buffer_Standard b(4, buffer_wrap, 1);
    ASSERT_TRUE(b.Load("shipped.bin", 0, -1, 2));
    EXPECT_EQ(Data(b, 0, 4), (Bytes {'z', 0, 'x', 'y'}));
    EXPECT_FALSE(b.Load("missing.bin", 0, -1, 0));
    EXPECT_FALSE(b.Load("http://example.com/a.bin", 0, -1, 0));
    EXPECT_FALSE(b.Load("https://example.com/a.bin", 0, -1, 0));
    EXPECT_FALSE(b.Load(nullptr, 0, -1, 0));
}

} // namespace
