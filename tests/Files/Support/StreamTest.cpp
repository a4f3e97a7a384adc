// Memory streams: growth, typed values, strings, views, hex text, zlib blocks and scrambling.
#include "Files/Support/Linux/Support_FileM.h"
#include "Files/Support/Support_Stream.h"

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string s_console;

void CollectConsole(const char* text) { s_console += text; }

class StreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }
    void SetUp() override { s_console.clear(); }
    void TearDown() override { SetConsoleDebuggerSink(nullptr); }
};

std::vector<uint8_t> Bytes(const CMemoryStream& s, int32_t n)
{
    return std::vector<uint8_t>(s.GetData(), s.GetData() + n);
}

// Writes n bytes of a pattern that compresses, or of noise that does not, in one write
// (so an empty stream ends up with size n exactly).
void FillPattern(CMemoryStream& s, int32_t n, bool noise)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(n));
    uint32_t x = 12345;
    for (int32_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = noise ? static_cast<uint8_t>(x >> 16) : static_cast<uint8_t>((i / 7) % 13);
    }
    s.WriteBytes(bytes.data(), n);
}

TEST_F(StreamTest, WritesGrowByDoublingAndLandLittleEndian)
{
    CMemoryStream s;
    EXPECT_EQ(s.GetData(), nullptr);
    s.WriteInt32(1);
    EXPECT_EQ(Bytes(s, 4), (std::vector<uint8_t> {1, 0, 0, 0}));
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(s.GetPosition(), 4);
    s.WriteInt32(2);
    EXPECT_EQ(s.GetSize(), 8);
    s.WriteInt32(3);
    EXPECT_EQ(s.GetSize(), 16);
    EXPECT_EQ(s.GetPosition(), 12);
    // Bytes past the position are the zero fill of the growth.
    EXPECT_EQ(Bytes(s, 16), (std::vector<uint8_t> {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}));

    CMemoryStream sized(10);
    EXPECT_EQ(sized.GetSize(), 10);
    EXPECT_EQ(Bytes(sized, 10), std::vector<uint8_t>(10, 0));
}

TEST_F(StreamTest, TypedValuesHaveTheirByteFormsAndReadBack)
{
    CMemoryStream s;
    s.WriteInt64(0x0102030405060708LL);
    s.WriteDouble(1.0);
    s.WriteBool(true);
    s.WriteInt32(-2);
    EXPECT_EQ(Bytes(s, 24), (std::vector<uint8_t> {8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 1, 0, 0, 0,
                                                     0xFE, 0xFF, 0xFF, 0xFF}));
    s.WriteInt64(INT64_MIN);
    s.WriteDouble(-0.1);
    s.WriteInt32(7);  // a bool of any nonzero value reads as true
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInt64(), 0x0102030405060708LL);
    EXPECT_EQ(s.ReadDouble(), 1.0);
    EXPECT_TRUE(s.ReadBool());
    EXPECT_EQ(s.ReadInt32(), -2);
    EXPECT_EQ(s.ReadInt64(), INT64_MIN);
    EXPECT_EQ(s.ReadDouble(), -0.1);
    EXPECT_TRUE(s.ReadBool());
    EXPECT_EQ(s.GetPosition(), 44);
}

// A fixed-width value must lie wholly inside the data: at the end, straddling it or at a
// negative position the read answers 0 and the position stays.
TEST_F(StreamTest, FixedWidthReadsOutsideTheDataAnswerZeroAndStay)
{
    struct Case { const char* name; int32_t position; };
    const Case positions[] = {{"at end", 12}, {"past end", 40}, {"straddling", 10}, {"negative", -3}};
    for (const Case& c : positions) {
        CMemoryStream s;
        const std::vector<uint8_t> ones(12, 0xFF);
        s.WriteBytes(ones.data(), 12);
        ASSERT_EQ(s.GetSize(), 12);
        s.SetPosition(c.position);
        EXPECT_EQ(s.ReadInt32(), 0) << c.name;
        EXPECT_EQ(s.ReadInt64(), 0) << c.name;
        EXPECT_EQ(s.ReadDouble(), 0.0) << c.name;
        EXPECT_FALSE(s.ReadBool()) << c.name;
        EXPECT_EQ(s.ReadString(), nullptr) << c.name;
        EXPECT_EQ(s.GetPosition(), c.position) << c.name;
    }
    // An int64 with only 6 bytes left, an int32 with 3.
    CMemoryStream s;
    s.WriteInt64(-1);
    s.SetPosition(2);
    EXPECT_EQ(s.ReadInt64(), 0);
    EXPECT_EQ(s.GetPosition(), 2);
    s.SetPosition(5);
    EXPECT_EQ(s.ReadInt32(), 0);
    EXPECT_EQ(s.GetPosition(), 5);
}

TEST_F(StreamTest, WritesAtANegativePositionDoNothing)
{
    CMemoryStream s(8);
    s.SetPosition(-4);
    uint8_t b = 9;
    EXPECT_EQ(s.WriteBytes(&b, 1), 0);
    s.WriteInt32(5);
    EXPECT_EQ(s.Reserve(4), 0);
    EXPECT_EQ(s.GetPosition(), -4);
    EXPECT_EQ(Bytes(s, 8), std::vector<uint8_t>(8, 0));
}

TEST_F(StreamTest, StringsRoundTripAndNullOrEmptyWriteOnlyTheCount)
{
    CMemoryStream s;
    s.WriteString(nullptr);
    s.WriteString("");
    s.WriteString("h\xC3\xA9llo");
    EXPECT_EQ(Bytes(s, 8), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(s.GetPosition(), 8 + 4 + 6);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadString(), nullptr);
    char* viaOut = reinterpret_cast<char*>(1);
    s.ReadString(&viaOut);
    EXPECT_EQ(viaOut, nullptr);
    s.ReadString(&viaOut);
    ASSERT_NE(viaOut, nullptr);
    EXPECT_STREQ(viaOut, "h\xC3\xA9llo");
    MEM_FREE(viaOut);
}

TEST_F(StreamTest, StringCutShortByTheEndComesBackShorter)
{
    CMemoryStream s;
    s.WriteInt32(10);
    s.WriteBytes("abcd", 4);
    ASSERT_EQ(s.GetSize(), 8);  // exactly the bytes written
    s.SetPosition(0);
    char* text = s.ReadString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abcd");
    EXPECT_EQ(s.GetPosition(), 8);
    MEM_FREE(text);

    // A length word with nothing after it reads as null; so does a negative length.
    CMemoryStream bare;
    bare.WriteInt32(5);
    ASSERT_EQ(bare.GetSize(), 4);
    bare.SetPosition(0);
    EXPECT_EQ(bare.ReadString(), nullptr);
    CMemoryStream negative;
    negative.WriteInt32(-3);
    negative.WriteBytes("xyz", 3);
    negative.SetPosition(0);
    EXPECT_EQ(negative.ReadString(), nullptr);
}

TEST_F(StreamTest, RawBytesReadWhatRemainsAndRejectBadArguments)
{
    CMemoryStream s;
    EXPECT_EQ(s.WriteBytes(nullptr, 4), 0);
    EXPECT_EQ(s.WriteBytes("abc", 0), 0);
    EXPECT_EQ(s.WriteBytes("abc", -1), 0);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.WriteBytes("abcdef", 6), 6);
    EXPECT_EQ(s.Reserve(0), 0);
    EXPECT_EQ(s.Reserve(100), 100);
    EXPECT_EQ(s.GetPosition(), 6);
    EXPECT_GE(s.GetSize(), 106);

    CMemoryStream view;
    s.SetPosition(0);
    view.CopyFrom(&s, 6, true);
    view.SetPosition(2);
    char out[16] = {};
    EXPECT_EQ(view.ReadBytes(out, 10), 4);
    EXPECT_STREQ(out, "cdef");
    EXPECT_EQ(view.GetPosition(), 6);
    EXPECT_EQ(view.ReadBytes(out, 10), 0);
    view.SetPosition(0);
    EXPECT_EQ(view.ReadBytes(nullptr, 3), 0);
    EXPECT_EQ(view.GetPosition(), 0);
}

TEST_F(StreamTest, SeekOrigins)
{
    CMemoryStream s(12);
    s.SetPosition(5);
    struct Case { int32_t offset, origin, expected; };
    const Case cases[] = {{-4, 2, 8}, {3, 0, 3}, {2, 1, 5}, {-10, 1, -5}, {7, 9, -5}, {20, 0, 20}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.offset << "," << c.origin;
        EXPECT_EQ(s.GetPosition(), c.expected);
    }
}

TEST_F(StreamTest, CopyFromCopiesOrViews)
{
    CMemoryStream source;
    source.WriteBytes("0123456789", 10);
    CMemoryStream exact;
    exact.CopyFrom(&source, 0, false);  // whole block, including the growth fill
    EXPECT_EQ(exact.GetPosition(), source.GetSize());
    EXPECT_EQ(source.GetPosition(), source.GetSize());
    EXPECT_EQ(memcmp(exact.GetData(), "0123456789", 10), 0);

    // Copy mode: cut to what remains, both positions advance.
    source.SetPosition(6);
    CMemoryStream copy;
    EXPECT_EQ(copy.CopyFrom(&source, 100, false), source.GetSize() - 6);
    EXPECT_FALSE(copy.IsBorrowed());
    EXPECT_NE(copy.GetData(), source.GetData() + 6);
    EXPECT_EQ(memcmp(copy.GetData(), "6789", 4), 0);
    EXPECT_EQ(source.GetPosition(), source.GetSize());
    EXPECT_EQ(copy.CopyFrom(&source, 5, false), 0);  // nothing remains

    // Share mode: a view into the source's block, limited to what remains.
    source.SetPosition(3);
    CMemoryStream view;
    EXPECT_EQ(view.CopyFrom(&source, 4, true), 4);
    EXPECT_TRUE(view.IsBorrowed());
    EXPECT_EQ(view.GetData(), source.GetData() + 3);
    EXPECT_EQ(view.GetSize(), 4);
    EXPECT_EQ(view.GetPosition(), 4);
    EXPECT_EQ(source.GetPosition(), 7);
    CMemoryStream tail;
    EXPECT_EQ(tail.CopyFrom(&source, 1000, true), source.GetSize() - 7);
    EXPECT_EQ(tail.GetSize(), source.GetSize() - 7);
}

// A view cannot grow (the block is not its own); turned into a copy it takes its own block
// and leaves the viewed bytes alone.
TEST_F(StreamTest, ViewsNeverGrowOrWriteThroughAfterBecomingCopies)
{
    CMemoryStream source;
    source.WriteBytes("abcdefgh", 8);
    source.SetPosition(0);
    auto* view = new CMemoryStream;
    view->CopyFrom(&source, 4, true);
    view->SetPosition(2);
    EXPECT_EQ(view->WriteBytes("XYZ", 3), 0);
    EXPECT_EQ(view->GetSize(), 4);
    EXPECT_EQ(memcmp(source.GetData(), "abcdefgh", 8), 0);

    CMemoryStream other;
    other.WriteBytes("12345678", 8);
    other.SetPosition(0);
    view->SetPosition(0);
    EXPECT_EQ(view->CopyFrom(&other, 8, false), 8);
    EXPECT_FALSE(view->IsBorrowed());
    EXPECT_NE(view->GetData(), source.GetData());
    EXPECT_EQ(memcmp(view->GetData(), "12345678", 8), 0);
    EXPECT_EQ(memcmp(source.GetData(), "abcdefgh", 8), 0);
    delete view;  // frees its own block only
    EXPECT_EQ(memcmp(source.GetData(), "abcdefgh", 8), 0);
}

TEST_F(StreamTest, ReadStreamAndSkipBlockFollowTheCountWord)
{
    CMemoryStream s;
    s.WriteInt32(3);
    s.WriteBytes("abc", 3);
    s.WriteInt32(2);
    s.WriteBytes("de", 2);
    s.WriteInt32(99);
    s.SetPosition(0);
    CMemoryStream* sub = s.ReadStream();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetPosition(), 0);
    EXPECT_EQ(sub->GetSize(), 3);
    EXPECT_FALSE(sub->IsBorrowed());
    EXPECT_EQ(memcmp(sub->GetData(), "abc", 3), 0);
    delete sub;
    EXPECT_EQ(s.SkipBlock(), 13);
    EXPECT_EQ(s.ReadInt32(), 99);

    int32_t end = s.GetSize();
    s.SetPosition(end);
    EXPECT_EQ(s.SkipBlock(), end);

    // A count of 0 copies the whole stream and leaves the reader at its size.
    CMemoryStream zero;
    zero.WriteInt32(0);
    zero.WriteBytes("tail", 4);
    zero.SetPosition(0);
    CMemoryStream* all = zero.ReadStream();
    EXPECT_EQ(all->GetSize(), zero.GetSize());
    EXPECT_EQ(all->GetPosition(), 0);
    EXPECT_EQ(memcmp(all->GetData() + 4, "tail", 4), 0);
    EXPECT_EQ(zero.GetPosition(), zero.GetSize());
    delete all;
}

TEST_F(StreamTest, HexTextCoversTheWrittenBytes)
{
    CMemoryStream s;
    char* hex = reinterpret_cast<char*>(1);
    s.ToHexString(&hex);
    EXPECT_EQ(hex, nullptr);
    const uint8_t bytes[] = {0x00, 0xAB, 0x10};
    s.WriteBytes(bytes, 3);
    s.ToHexString(&hex);
    ASSERT_NE(hex, nullptr);
    EXPECT_STREQ(hex, "00AB10");  // position 3 although the block holds more
    MEM_FREE(hex);
    s.SetPosition(1000);  // a position past the data does not read past it
    s.ToHexString(&hex);
    EXPECT_EQ(strlen(hex), static_cast<size_t>(2 * s.GetSize()));
    MEM_FREE(hex);
}

TEST_F(StreamTest, FromHexStringDecodesCompletePairs)
{
    struct Case { const char* text; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {"0aBc", {0x0A, 0xBC}}, {"0A1", {0x0A}}, {"0AZZ12", {0x0A}}, {"Z1", {}},
        {"ffFF7f", {0xFF, 0xFF, 0x7F}}, {"9a", {0x9A}},
    };
    for (const Case& c : cases) {
        CMemoryStream s;
        s.WriteInt64(-1);
        s.FromHexString(c.text);
        EXPECT_EQ(s.GetSize(), static_cast<int32_t>(c.bytes.size())) << c.text;
        EXPECT_EQ(s.GetPosition(), 0) << c.text;
        if (!c.bytes.empty()) {
            EXPECT_EQ(Bytes(s, s.GetSize()), c.bytes) << c.text;
        }
    }
    CMemoryStream s;
    s.WriteInt32(7);
    s.FromHexString("");
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(s.GetPosition(), 4);

    // Round trip through the text form.
    CMemoryStream noise;
    FillPattern(noise, 300, true);
    char* hex = nullptr;
    noise.ToHexString(&hex);
    CMemoryStream back;
    back.FromHexString(hex);
    MEM_FREE(hex);
    ASSERT_EQ(back.GetSize(), 300);
    EXPECT_EQ(memcmp(back.GetData(), noise.GetData(), 300), 0);
}

TEST_F(StreamTest, CompressedBlocksRoundTripAndLeaveTheReaderPastThem)
{
    SetConsoleDebuggerSink(CollectConsole);
    for (bool noise : {false, true}) {
        CMemoryStream source;
        FillPattern(source, 70000, noise);  // several 16 KB chunks each way
        source.WriteBytes("!", 1);           // grows the block to 140,000 with zero fill
        ASSERT_EQ(source.GetSize(), 140000);
        source.SetPosition(123);
        CMemoryStream s;
        s.WriteInt32(42);
        s.WriteCompressed(&source);
        s.WriteInt32(-7);
        EXPECT_EQ(source.GetPosition(), 123);

        s.SetPosition(0);
        EXPECT_EQ(s.ReadInt32(), 42);
        s_console.clear();
        CMemoryStream* out = s.ZDecompressStream();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->GetPosition(), 0);
        ASSERT_EQ(out->GetSize(), source.GetSize());  // the whole block, not just what was written
        EXPECT_EQ(memcmp(out->GetData(), source.GetData(), source.GetSize()), 0);
        delete out;
        EXPECT_EQ(s.ReadInt32(), -7);
        EXPECT_NE(s_console.find("ZDecompressStream "), std::string::npos);
        EXPECT_NE(s_console.find("Done ZDecompressStream\n"), std::string::npos);
    }
}

TEST_F(StreamTest, EmptySourceCompressesToAnEmptyStream)
{
    SetConsoleDebuggerSink(CollectConsole);
    CMemoryStream empty;
    CMemoryStream s;
    s.WriteCompressed(&empty);
    s.SetPosition(0);
    int32_t n = s.ReadInt32();
    EXPECT_GT(n, 0);
    s.SetPosition(0);
    CMemoryStream* out = s.ZDecompressStream();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetSize(), 0);
    delete out;
    EXPECT_EQ(s_console, "ZDecompressStream " + std::to_string(n) + "\nDone ZDecompressStream\n");
}

TEST_F(StreamTest, BadCompressedBlocksAnswerNullButAreSkipped)
{
    SetConsoleDebuggerSink(CollectConsole);
    // Not a zlib stream at all.
    CMemoryStream s;
    s.WriteInt32(6);
    s.WriteBytes("garbag", 6);
    s.WriteInt32(77);
    s.SetPosition(0);
    EXPECT_EQ(s.ZDecompressStream(), nullptr);
    EXPECT_EQ(s.GetPosition(), 10);
    EXPECT_EQ(s.ReadInt32(), 77);
    EXPECT_EQ(s_console, "ZDecompressStream 6\n");

    // A real zlib stream cut short.
    CMemoryStream source;
    FillPattern(source, 5000, true);
    CMemoryStream packed;
    source.SetPosition(0);
    ASSERT_EQ(DeflateStream(&source, &packed, 6), 0);
    CMemoryStream cut;
    cut.WriteInt32(packed.GetPosition() / 2);
    cut.WriteBytes(packed.GetData(), packed.GetPosition() / 2);
    cut.WriteInt32(88);
    cut.SetPosition(0);
    EXPECT_EQ(cut.ZDecompressStream(), nullptr);
    EXPECT_EQ(cut.ReadInt32(), 88);
}

// The pumps must agree with zlib's own one-shot routines.
TEST_F(StreamTest, PumpsInteroperateWithZlib)
{
    CMemoryStream source;
    FillPattern(source, 50000, true);
    for (int level : {Z_DEFAULT_COMPRESSION, 0, 9}) {
        source.SetPosition(0);
        CMemoryStream packed;
        ASSERT_EQ(DeflateStream(&source, &packed, level), 0);
        EXPECT_EQ(source.GetPosition(), source.GetSize());
        std::vector<uint8_t> plain(static_cast<size_t>(source.GetSize()));
        uLongf plainLength = plain.size();
        ASSERT_EQ(uncompress(plain.data(), &plainLength, packed.GetData(), packed.GetPosition()), Z_OK) << level;
        ASSERT_EQ(plainLength, plain.size());
        EXPECT_EQ(memcmp(plain.data(), source.GetData(), plain.size()), 0);
    }

    std::vector<uint8_t> packed(compressBound(source.GetSize()));
    uLongf packedLength = packed.size();
    ASSERT_EQ(compress2(packed.data(), &packedLength, source.GetData(), source.GetSize(), 9), Z_OK);
    CMemoryStream in;
    in.WriteBytes(packed.data(), static_cast<int32_t>(packedLength));
    in.SetPosition(0);
    CMemoryStream out;
    ASSERT_EQ(InflateStream(&in, &out), 0);
    ASSERT_EQ(out.GetPosition(), source.GetSize());
    EXPECT_EQ(memcmp(out.GetData(), source.GetData(), source.GetSize()), 0);

    // Running out of input, and input that is not zlib, are data errors.
    CMemoryStream shortIn;
    shortIn.WriteBytes(packed.data(), static_cast<int32_t>(packedLength) - 10);
    shortIn.SetPosition(0);
    CMemoryStream shortOut;
    EXPECT_EQ(InflateStream(&shortIn, &shortOut), Z_DATA_ERROR);
    CMemoryStream noStream;
    noStream.WriteBytes("\xFF\xFF\xFF\xFF", 4);
    noStream.SetPosition(0);
    CMemoryStream noOut;
    EXPECT_EQ(InflateStream(&noStream, &noOut), Z_DATA_ERROR);
}

TEST_F(StreamTest, PumpsAnswerMinusOneWhenTheDestinationCannotGrow)
{
    CMemoryStream source;
    FillPattern(source, 4000, true);
    CMemoryStream backing(16);
    CMemoryStream tiny;
    tiny.CopyFrom(&backing, 16, true);  // a 16-byte view cannot grow
    tiny.SetPosition(0);
    source.SetPosition(0);
    EXPECT_EQ(DeflateStream(&source, &tiny, 6), -1);

    CMemoryStream packed;
    source.SetPosition(0);
    ASSERT_EQ(DeflateStream(&source, &packed, 6), 0);
    packed.SetPosition(0);
    tiny.SetPosition(0);
    EXPECT_EQ(InflateStream(&packed, &tiny), -1);
}

TEST_F(StreamTest, ScrambledRangesRoundTripAndStayInRange)
{
    CMemoryStream original;
    FillPattern(original, 1000, false);
    struct Case { int32_t seed, start, length; int32_t from, to; };
    const Case cases[] = {
        {1, 100, 200, 100, 300}, {-77, 0, 0, 0, 1000}, {123456, 900, -5, 900, 1000},
        {0, 990, 50, 990, 1000}, {42, -20, 30, 0, 30},
    };
    const int32_t size = original.GetSize();
    for (const Case& c : cases) {
        CMemoryStream s;
        s.CopyFrom(&original, 0, false);
        ScrambleStreamRange(&s, c.seed, c.start, c.length);
        EXPECT_EQ(memcmp(s.GetData(), original.GetData(), c.from), 0) << c.seed;
        EXPECT_EQ(memcmp(s.GetData() + c.to, original.GetData() + c.to, size - c.to), 0) << c.seed;
        EXPECT_NE(memcmp(s.GetData() + c.from, original.GetData() + c.from, c.to - c.from), 0) << c.seed;
        // A different seed does not undo it.
        CMemoryStream wrong;
        wrong.CopyFrom(&s, 0, false);
        UnscrambleStreamRange(&wrong, c.seed + 1, c.start, c.length);
        EXPECT_NE(memcmp(wrong.GetData(), original.GetData(), size), 0) << c.seed;
        UnscrambleStreamRange(&s, c.seed, c.start, c.length);
        EXPECT_EQ(memcmp(s.GetData(), original.GetData(), size), 0) << c.seed;
    }
    // A start past the data changes nothing.
    CMemoryStream s;
    s.CopyFrom(&original, 0, false);
    ScrambleStreamRange(&s, 5, size, 10);
    EXPECT_EQ(memcmp(s.GetData(), original.GetData(), size), 0);
}

TEST_F(StreamTest, ScrambledBlocksCarryTheirTable)
{
    CMemoryStream source;
    FillPattern(source, 5000, false);
    CMemoryStream s;
    s.WriteInt32(11);
    WriteScrambledBlock(&s, &source, 99);
    s.WriteInt32(22);
    s.SetPosition(4);
    CMemoryStream* back = ReadScrambledBlock(&s);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPosition(), 0);
    ASSERT_EQ(back->GetSize(), source.GetSize());
    EXPECT_EQ(memcmp(back->GetData(), source.GetData(), source.GetSize()), 0);
    delete back;
    EXPECT_EQ(s.ReadInt32(), 22);
    // The substituted bytes are not the plain ones.
    EXPECT_NE(memcmp(s.GetData() + 4 + 4 + 256, source.GetData(), 256), 0);

    // A table that is not a permutation, and a block cut short, answer null and stay.
    CMemoryStream broken;
    broken.CopyFrom(&s, 0, false);
    broken.GetData()[4 + 4 + 1] = broken.GetData()[4 + 4];
    broken.SetPosition(4);
    EXPECT_EQ(ReadScrambledBlock(&broken), nullptr);
    EXPECT_EQ(broken.GetPosition(), 4);
    CMemoryStream cut;
    s.SetPosition(0);
    cut.CopyFrom(&s, 4 + 4 + 256 + 100, true);
    cut.SetPosition(4);
    EXPECT_EQ(ReadScrambledBlock(&cut), nullptr);
    EXPECT_EQ(cut.GetPosition(), 4);
}

TEST_F(StreamTest, SetDataAndFreeData)
{
    CMemoryStream s;
    s.WriteInt32(5);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(6));
    memcpy(block, "qwerty", 6);
    uint8_t* old = s.GetData();
    s.SetData(block, 6);
    EXPECT_EQ(s.GetData(), block);
    EXPECT_EQ(s.GetSize(), 6);
    EXPECT_EQ(s.GetPosition(), 0);
    MEM_FREE(old);  // SetData handed the old block back to the caller
    s.SetPosition(3);
    s.FreeData();
    EXPECT_EQ(s.GetData(), nullptr);
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.GetPosition(), 3);

    // A borrowed block survives FreeData.
    CMemoryStream source;
    source.WriteBytes("abcd", 4);
    source.SetPosition(0);
    CMemoryStream view;
    view.CopyFrom(&source, 4, true);
    view.FreeData();
    EXPECT_EQ(view.GetData(), source.GetData());
}

TEST_F(StreamTest, SleepForWaitsAtLeastTheTimeAsked)
{
    auto start = std::chrono::steady_clock::now();
    SleepFor(-1, true);
    SleepFor(0, false);
    auto quick = std::chrono::steady_clock::now() - start;
    EXPECT_LT(quick, std::chrono::milliseconds(50));
    // The precise sleep counts on the runner's own microsecond clock.
    int64_t before = GetTimeMicroseconds();
    SleepFor(1500, true);
    EXPECT_GE(GetTimeMicroseconds() - before, 1500);
}

} // namespace
