// The code, variable and function chunk readers over payloads built in memory.
#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Run/Run_Code.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Files/Script/Script_Main.h"
#include "Platform/ByteRead.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A data-file image grown piece by piece; offsets are absolute, as in a real file.
class ImageWriter {
public:
    ImageWriter() : m_bytes(8, 0xEE) {}   // nothing useful lives at offset 0
    uint32_t U32(uint32_t v)
    {
        const uint32_t at = Size();
        m_bytes.resize(at + 4);
        memcpy(m_bytes.data() + at, &v, 4);
        return at;
    }
    uint32_t Text(const char* s)
    {
        const uint32_t at = Size();
        m_bytes.insert(m_bytes.end(), s, s + strlen(s) + 1);
        return at;
    }
    void Set(uint32_t at, uint32_t v) { memcpy(m_bytes.data() + at, &v, 4); }
    uint32_t Get(uint32_t at) const { return ReadU32(m_bytes.data() + at); }
    uint32_t Size() const { return static_cast<uint32_t>(m_bytes.size()); }
    // Marks the start of the payload: everything written after it belongs to the chunk.
    void BeginPayload() { m_payload = Size(); }
    const uint8_t* Payload() const { return m_bytes.data() + m_payload; }
    uint32_t PayloadLength() const { return Size() - m_payload; }
    ImageBounds Bounds() const { return ImageBounds(m_bytes.data(), m_bytes.size()); }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint32_t m_payload = 0;
};

using Reader = bool (*)(const uint8_t*, uint32_t, const ImageBounds&, std::string*);

bool ReadInto(ImageWriter& w, Reader reader, std::string* error)
{
    const ImageBounds bounds = w.Bounds();
    return reader(w.Payload(), w.PayloadLength(), bounds, error);
}

int32_t FindScript(const char* name)
{
    if (strcmp(name, "scr_move") == 0) return 3;
    if (strcmp(name, "scr_draw") == 0) return 7;
    return -1;
}
int32_t FindNoExtension(const char*) { return -1; }

class CodeChunksTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        m_header = g_HeaderScan;
        m_objectRuntime = g_GameHeader.objectRuntime;
        m_lookups = g_FunctionLookups;
        m_slots = g_StructSlotCount;
        g_FunctionLookups.scriptFind = &FindScript;
        g_FunctionLookups.extensionFind = &FindNoExtension;
        g_GameHeader.objectRuntime = false;
        InitVariableTables(0, 0, 0);
    }
    void TearDown() override
    {
        g_HeaderScan = m_header;
        g_GameHeader.objectRuntime = m_objectRuntime;
        g_FunctionLookups = m_lookups;
        g_StructSlotCount = m_slots;
        g_CodeEntryCount = 0;
        g_GameHasCode = false;
        FreeVariableNames();
        RuntimeTest::TearDown();
    }
    void Layout(bool newLayout) { g_HeaderScan.newLayout = newLayout; }

    // Three 8-byte instructions whose operand words chain with distances 8 and 16 (the
    // third sits 16 bytes after the second). Answers the first occurrence's offset.
    uint32_t VariableChain(ImageWriter& w)
    {
        const uint32_t first = w.U32(0xC0050000);
        w.U32(0xA0000000 | 8);
        w.U32(0xC0050000);
        w.U32(0xA0000000 | 16);
        w.U32(0);
        w.U32(0);
        w.U32(0xC0050000);
        w.U32(0xA0000000);
        return first;
    }

private:
    HeaderScanState m_header;
    bool m_objectRuntime = false;
    FunctionLookups m_lookups {};
    int32_t m_slots = 0;
};

// ---- CODE

TEST_F(CodeChunksTest, OldOpcodeTableMapsEveryOpcode)
{
    const struct { uint32_t from, to; } cases[] = {{0, 0}, {1, 5}, {8, 12}, {16, 20}, {17, 21}, {19, 21}, {22, 21},
                                                  {23, 22}, {26, 25}, {30, 29}, {31, 31}};
    for (const auto& c : cases) EXPECT_EQ(ConvertOldOpcode(c.from), c.to) << "old opcode " << c.from;
}

TEST_F(CodeChunksTest, OldLayoutRewritesOpcodesButNotOperands)
{
    Layout(false);
    ImageWriter w;
    const uint32_t name = w.Text("gml_Script_a");
    const uint32_t entry = w.U32(name);
    w.U32(24);
    const uint32_t cmp = w.U32(0x13000000 | 0x00220000 | 0x55);   // old comparison 19
    const uint32_t push = w.U32(0x40000000);                       // push with a double operand
    const uint32_t operand = w.U32(0x13131313);
    w.U32(0x13131313);
    const uint32_t brk = w.U32(0x1F00ABCD);                        // 31 stays
    const uint32_t pop = w.U32(0xA1000000);                        // top three bits kept
    w.BeginPayload();
    w.U32(1);
    w.U32(entry);
    std::string error;
    ASSERT_TRUE(ReadInto(w, &ReadCodeChunk, &error)) << error;
    EXPECT_EQ(w.Get(cmp), 0x15220355u);
    EXPECT_EQ(w.Get(push), 0x40000000u);
    EXPECT_EQ(w.Get(operand), 0x13131313u);
    EXPECT_EQ(w.Get(operand + 4), 0x13131313u);
    EXPECT_EQ(w.Get(brk), 0x1F00ABCDu);
    EXPECT_EQ(w.Get(pop), 0xA5000000u);
    EXPECT_EQ(g_CodeEntryCount, 1);
    EXPECT_TRUE(g_GameHasCode);
}

TEST_F(CodeChunksTest, NewLayoutWalksWithoutChangesAndSkipsNestedEntries)
{
    Layout(true);
    ImageWriter w;
    const uint32_t name = w.Text("gml_Object_o_Create_0");
    const uint32_t code = w.U32(0x13000000);
    w.U32(0x40020000);   // int operand
    w.U32(0x13000000);
    const uint32_t entry = w.U32(name);
    w.U32(12);
    w.U32(0);
    const uint32_t rel = w.U32(0);
    w.U32(0);
    w.Set(rel, static_cast<uint32_t>(static_cast<int32_t>(code) - static_cast<int32_t>(rel)));
    const uint32_t nested = w.U32(name);
    w.U32(400);
    w.U32(0);
    w.U32(0x7FFFFFF0);   // would point outside, but the entry is never walked
    w.U32(1);
    w.BeginPayload();
    w.U32(2);
    w.U32(entry);
    w.U32(nested);
    std::string error;
    ASSERT_TRUE(ReadInto(w, &ReadCodeChunk, &error)) << error;
    EXPECT_EQ(w.Get(code), 0x13000000u);
    EXPECT_EQ(g_CodeEntryCount, 2);
}

// Each case damages one field of a one-entry new-layout chunk.
TEST_F(CodeChunksTest, DamagedCodeChunksAreRefused)
{
    Layout(true);
    const struct { const char* what; int field; uint32_t value; } cases[] = {
        {"count past the payload", 0, 5},
        {"entry outside the file", 1, 0xFFFFFF00},
        {"name outside the file", 2, 0xFFFFFF00},
        {"bytecode past the file", 3, 0x10000},
        {"operand past the entry", 4, 8},   // length cuts the int operand of the second word
        {"relative offset before the file", 5, 0x80000000},
    };
    for (const auto& c : cases) {
        ImageWriter w;
        const uint32_t name = w.Text("code");
        const uint32_t code = w.U32(0x05000000);
        w.U32(0x40020000);
        w.U32(7);
        const uint32_t entry = w.U32(name);
        const uint32_t length = w.U32(12);
        w.U32(0);
        const uint32_t rel = w.U32(static_cast<uint32_t>(static_cast<int32_t>(code) - static_cast<int32_t>(entry + 12)));
        w.U32(0);
        w.BeginPayload();
        const uint32_t count = w.U32(1);
        const uint32_t list = w.U32(entry);
        switch (c.field) {
        case 0: w.Set(count, c.value); break;
        case 1: w.Set(list, c.value); break;
        case 2: w.Set(entry, c.value); break;
        case 3: w.Set(length, c.value); break;
        case 4: w.Set(length, c.value); break;
        case 5: w.Set(rel, c.value); break;
        }
        std::string error;
        EXPECT_FALSE(ReadInto(w, &ReadCodeChunk, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    EXPECT_EQ(g_CodeEntryCount, 0);
}

// ---- VARI

TEST_F(CodeChunksTest, NewVariablesRegisterIdsAndPatchChains)
{
    Layout(true);
    ImageWriter w;
    const uint32_t speed = w.Text("speed_x");
    const uint32_t score = w.Text("g_score");
    const uint32_t first = VariableChain(w);
    const uint32_t lone = w.U32(0);
    w.U32(0x18000000);
    w.BeginPayload();
    w.U32(4);
    w.U32(0);   // instance count 0 means 2
    w.U32(3);
    const uint32_t records[][5] = {
        {speed, static_cast<uint32_t>(VARIABLE_KIND_INSTANCE), 0, 3, first},
        {score, static_cast<uint32_t>(VARIABLE_KIND_GLOBAL), 1, 0, 0},
        {speed, static_cast<uint32_t>(VARIABLE_KIND_REFERENCE), static_cast<uint32_t>(VARIABLE_KIND_REFERENCE), 1, lone},
    };
    for (const auto& r : records)
        for (uint32_t v : r) w.U32(v);
    w.U32(0);   // end record
    for (int i = 0; i < 4; ++i) w.U32(0);
    std::string error;
    ASSERT_TRUE(ReadInto(w, &ReadVariablesChunk, &error)) << error;
    EXPECT_EQ(FindVariableIdInHash("speed_x"), VARIABLE_USER_BASE + 0);
    EXPECT_EQ(FindVariableIdInHash("g_score"), VARIABLE_USER_BASE + 1);
    EXPECT_EQ(g_StructSlotCount, 2);
    for (uint32_t at : {first + 4, first + 12, first + 28}) EXPECT_EQ(w.Get(at), 0xA0000000u | VARIABLE_USER_BASE) << at;
    EXPECT_EQ(w.Get(lone + 4), 0x18000000u | VARIABLE_USER_BASE);   // the reference resolved to speed_x
}

TEST_F(CodeChunksTest, ShortVariablePayloadEmptiesTheTables)
{
    Layout(true);
    for (uint32_t length : {0u, 31u}) {
        InitVariableTables(4, 4, 0);
        RegisterVariableName("kept", VARIABLE_KIND_INSTANCE, 0);
        ImageWriter w;
        w.BeginPayload();
        for (uint32_t i = 0; i < length; ++i) w.Bytes().push_back(1);
        std::string error;
        EXPECT_FALSE(ReadInto(w, &ReadVariablesChunk, &error)) << length;
        EXPECT_TRUE(error.empty()) << length;
        EXPECT_EQ(FindVariableIdInHash("kept"), -1) << length;
    }
    // 32 bytes: the header and one record are read.
    ImageWriter w;
    const uint32_t name = w.Text("hp");
    w.BeginPayload();
    for (uint32_t v : {0u, 1u, 0u, name, static_cast<uint32_t>(VARIABLE_KIND_INSTANCE), 5u, 0u, 0u}) w.U32(v);
    ASSERT_EQ(w.PayloadLength(), 32u);
    std::string error;
    EXPECT_TRUE(ReadInto(w, &ReadVariablesChunk, &error)) << error;
    EXPECT_EQ(FindVariableIdInHash("hp"), VARIABLE_USER_BASE + 5);
    EXPECT_EQ(g_StructSlotCount, 1);
}

TEST_F(CodeChunksTest, ArgumentsReferenceBecomesAnInstanceNameWithTheObjectRuntime)
{
    Layout(true);
    g_GameHeader.objectRuntime = true;
    ImageWriter w;
    const uint32_t name = w.Text("arguments");
    const uint32_t use = w.U32(0);
    w.U32(0x08000000);
    w.BeginPayload();
    for (uint32_t v : {0u, 2u, 0u, name, static_cast<uint32_t>(VARIABLE_KIND_REFERENCE), static_cast<uint32_t>(VARIABLE_KIND_REFERENCE), 1u, use})
        w.U32(v);
    std::string error;
    ASSERT_TRUE(ReadInto(w, &ReadVariablesChunk, &error)) << error;
    const int32_t id = VARIABLE_USER_BASE + 10000000;
    EXPECT_EQ(FindVariableIdInHash("arguments"), id);
    EXPECT_EQ(w.Get(use + 4), 0x08000000u | static_cast<uint32_t>(id));
}

TEST_F(CodeChunksTest, OldVariablesFollowBackwardChains)
{
    Layout(false);
    ImageWriter w;
    const uint32_t a = w.Text("alpha");
    const uint32_t b = w.Text("beta");
    // Second occurrence first in the file: the chain steps back 16 bytes (29-bit distance).
    const uint32_t back = w.U32(0);
    w.U32(0xE0000000);
    w.U32(0);
    w.U32(0);
    const uint32_t start = w.U32(0);
    w.U32(0xE0000000 | (static_cast<uint32_t>(-16) & 0x1FFFFFFF));
    w.BeginPayload();
    for (uint32_t v : {a, 0u, 0u, b, 2u, start}) w.U32(v);
    std::string error;
    ASSERT_TRUE(ReadInto(w, &ReadVariablesChunkOld, &error)) << error;
    const int32_t alpha = FindVariableNameOld("alpha");
    const int32_t beta = FindVariableNameOld("beta");
    ASSERT_GE(alpha, 0);
    ASSERT_GE(beta, 0);
    EXPECT_NE(alpha, beta);
    // The top five bits are kept even where the distance reached into them.
    EXPECT_EQ(w.Get(start + 4), 0xF8000000u | static_cast<uint32_t>(beta));
    EXPECT_EQ(w.Get(back + 4), 0xE0000000u | static_cast<uint32_t>(beta));
}

TEST_F(CodeChunksTest, DamagedVariableRecordsAreRefused)
{
    Layout(true);
    const struct { const char* what; int field; uint32_t value; } cases[] = {
        {"name outside the file", 0, 0xFFFFFF00},
        {"first occurrence outside the file", 4, 0xFFFFFF00},
        {"occurrence count beyond the file", 3, 0x7FFFFFFF},
        {"chain steps past the file", -1, 0x07FFFFF0},
        {"negative global count", -2, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        ImageWriter w;
        const uint32_t name = w.Text("v");
        const uint32_t use = w.U32(0);
        const uint32_t operand = w.U32(0x00000008);
        w.U32(0);
        w.U32(0);
        w.BeginPayload();
        const uint32_t globals = w.U32(0);
        w.U32(1);
        w.U32(0);
        const uint32_t record = w.Size();
        for (uint32_t v : {name, static_cast<uint32_t>(VARIABLE_KIND_INSTANCE), 0u, 2u, use}) w.U32(v);
        if (c.field >= 0) w.Set(record + 4 * c.field, c.value);
        if (c.field == -1) w.Set(operand, c.value);
        if (c.field == -2) w.Set(globals, c.value);
        std::string error;
        EXPECT_FALSE(ReadInto(w, &ReadVariablesChunk, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST_F(CodeChunksTest, UnknownVariableEndsTheProcess)
{
    Layout(true);
    ImageWriter w;
    const uint32_t name = w.Text("nowhere_defined");
    w.BeginPayload();
    for (uint32_t v : {0u, 1u, 0u, name, static_cast<uint32_t>(VARIABLE_KIND_REFERENCE), static_cast<uint32_t>(VARIABLE_KIND_REFERENCE), 0u, 0u})
        w.U32(v);
    EXPECT_EXIT(
        {
            ErrorProbe probe;
            std::string error;
            ReadInto(w, &ReadVariablesChunk, &error);
            exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

// ---- FUNC

TEST_F(CodeChunksTest, NewFunctionsPatchTheirChainsAndReadCodeLocals)
{
    Layout(true);
    ImageWriter w;
    const uint32_t move = w.Text("scr_move");
    const uint32_t draw = w.Text("scr_draw");
    const uint32_t code = w.Text("gml_Script_scr_move");
    const uint32_t local = w.Text("tmp");
    const uint32_t call1 = w.U32(12);   // distance to the next call word
    w.U32(0);
    w.U32(0);
    const uint32_t call2 = w.U32(0);
    const uint32_t call3 = w.U32(0);
    w.BeginPayload();
    for (uint32_t v : {2u, move, 2u, call1, draw, 1u, call3}) w.U32(v);
    for (uint32_t v : {1u, 1u, code, 0u, local}) w.U32(v);   // one code with one local
    std::string error;
    ASSERT_TRUE(ReadInto(w, &ReadFunctionsChunk, &error)) << error;
    EXPECT_EQ(w.Get(call1), static_cast<uint32_t>(FUNCTION_SCRIPT_BASE + 3));
    EXPECT_EQ(w.Get(call2), static_cast<uint32_t>(FUNCTION_SCRIPT_BASE + 3));
    EXPECT_EQ(w.Get(call3), static_cast<uint32_t>(FUNCTION_SCRIPT_BASE + 7));
}

TEST_F(CodeChunksTest, OldFunctionsPatchTheOperandWord)
{
    Layout(false);
    ImageWriter w;
    const uint32_t draw = w.Text("scr_draw");
    const uint32_t call = w.U32(0x1A000000);
    w.U32(0);
    w.BeginPayload();
    for (uint32_t v : {draw, 1u, call}) w.U32(v);
    std::string error;
    ASSERT_TRUE(ReadInto(w, &ReadFunctionsChunk, &error)) << error;
    EXPECT_EQ(w.Get(call), 0x1A000000u);
    EXPECT_EQ(w.Get(call + 4), static_cast<uint32_t>(FUNCTION_SCRIPT_BASE + 7));
}

// A damaged locals list is found before any reference is patched.
TEST_F(CodeChunksTest, DamagedFunctionChunksAreRefused)
{
    Layout(true);
    const struct { const char* what; int field; uint32_t value; } cases[] = {
        {"count past the payload", 0, 50},
        {"name outside the file", 1, 0xFFFFFF00},
        {"more codes than the chunk holds", 4, 3},
        {"more locals than the chunk holds", 5, 2},
        {"code name outside the file", 6, 0xFFFFFF00},
        {"local name outside the file", 8, 0xFFFFFF00},
    };
    for (const auto& c : cases) {
        ImageWriter w;
        const uint32_t move = w.Text("scr_move");
        const uint32_t call = w.U32(0);
        w.BeginPayload();
        const uint32_t start = w.Size();
        for (uint32_t v : {1u, move, 1u, call, 1u, 1u, move, 0u, move}) w.U32(v);
        w.Set(start + 4 * c.field, c.value);
        std::string error;
        EXPECT_FALSE(ReadInto(w, &ReadFunctionsChunk, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        if (c.field >= 4) {
            EXPECT_EQ(w.Get(call), 0u) << c.what;
        }
    }
}

TEST_F(CodeChunksTest, UnknownFunctionEndsTheProcess)
{
    Layout(false);
    ImageWriter w;
    const uint32_t name = w.Text("scr_missing");
    w.BeginPayload();
    for (uint32_t v : {name, 0u, 0u}) w.U32(v);
    EXPECT_EXIT(
        {
            ErrorProbe probe;
            std::string error;
            ReadInto(w, &ReadFunctionsChunk, &error);
            exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

// ---- through the chunk walk

// A file of one CODE chunk whose entry list names the entry given.
std::vector<uint8_t> CodeFile(uint32_t entryOffset)
{
    ImageWriter w;
    std::vector<uint8_t>& b = w.Bytes();
    memcpy(b.data(), "FORM", 4);
    w.U32(ChunkTag("CODE"));
    w.U32(28);
    w.U32(1);
    w.U32(entryOffset);
    const uint32_t name = w.Text("code");
    while (w.Size() % 4) b.push_back(0);
    const uint32_t entry = w.U32(name);   // at 32 when entryOffset is valid
    w.U32(4);
    w.U32(0x01000000);
    EXPECT_EQ(entry, 32u);
    w.Set(4, w.Size() - 8);
    w.Set(12, w.Size() - 16);
    return b;
}

TEST_F(CodeChunksTest, ChunkWalkDispatchesCodeAndStopsOnDamage)
{
    Layout(false);
    std::vector<uint8_t> good = CodeFile(32);
    EXPECT_TRUE(ProcessChunks(good.data(), good.size()));
    EXPECT_EQ(ReadU32(good.data() + 40), 0x05000000u);   // old push 1 became 5
    EXPECT_EQ(g_CodeEntryCount, 1);

    g_CodeEntryCount = 0;
    std::vector<uint8_t> bad = CodeFile(0xFFFF0000);
    EXPECT_FALSE(ProcessChunks(bad.data(), bad.size()));
    EXPECT_EQ(g_CodeEntryCount, 0);
    Script_Free();
    Object_FreeAll();
    ResetOptions();
}

} // namespace
