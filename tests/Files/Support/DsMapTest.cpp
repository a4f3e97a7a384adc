// The ds map: keys by kind and hash, add and set, deletion, the map table's slots, the
// builders for asynchronous results and the index errors.
#include "Files/Code/Code_Value.h"
#include "Files/Support/Support_Data_Structures.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DsMapTest : public testsupport::RuntimeTest {
protected:
    void TearDown() override
    {
        FreeAllDsMaps();
        RuntimeTest::TearDown();
    }

    static RValue Text(const char* t)
    {
        RValue v = MakeUndefined();
        InitStringValue(&v, t);
        v.flags = 0;
        return v;
    }

    // The value stored under a key, as text: numbers with %g, strings quoted, "<none>".
    static std::string Lookup(CDS_Map* map, RValue key)
    {
        DsMapEntry* e = map->Find(&key);
        FreeValue(&key);
        if (!e) return "<none>";
        if (e->value.Kind() == VALUE_STRING) return std::string("\"") + StringValueText(&e->value) + "\"";
        char buffer[32];
        snprintf(buffer, sizeof buffer, "%g", e->value.real);
        return buffer;
    }
};

// Numbers and texts are different keys; equal numbers of other kinds share the hash and
// find each other; numbers that compare equal at the precision but hash apart do not.
TEST_F(DsMapTest, KeysByKindAndHash)
{
    CDS_Map map;
    RValue one = MakeReal(1), text = Text("1"), a = MakeReal(10), b = MakeReal(20);
    EXPECT_TRUE(map.Add(&one, &a));
    EXPECT_TRUE(map.Add(&text, &b));
    EXPECT_FALSE(map.Add(&one, &b));   // present: unchanged
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(Lookup(&map, MakeReal(1)), "10");
    EXPECT_EQ(Lookup(&map, MakeInt32(1)), "10");
    EXPECT_EQ(Lookup(&map, MakeBool(true)), "10");
    EXPECT_EQ(Lookup(&map, Text("1")), "20");
    EXPECT_EQ(Lookup(&map, MakeReal(1.000000001)), "<none>");
    EXPECT_EQ(Lookup(&map, MakeUndefined()), "<none>");
    EXPECT_EQ(CDS_Map::HashKey(&text), CDS_Map::HashKey(&text));
    RValue zero = MakeReal(0), minusZero = MakeReal(-0.0);
    EXPECT_NE(CDS_Map::HashKey(&zero), CDS_Map::HashKey(&minusZero));
    FreeValue(&text);
}

// Set replaces a present value (true) or adds (false); deletion unlinks one entry from the
// middle of a bucket chain and keeps the others; a one-bucket map chains everything.
TEST_F(DsMapTest, SetDeleteAndChains)
{
    CDS_Map map(1);
    for (int k = 0; k < 5; ++k) {
        RValue key = MakeReal(k), value = MakeReal(k * 10);
        EXPECT_FALSE(map.Set(&key, &value));
    }
    RValue two = MakeReal(2), replaced = Text("two");
    EXPECT_TRUE(map.Set(&two, &replaced));
    FreeValue(&replaced);
    EXPECT_EQ(Lookup(&map, MakeReal(2)), "\"two\"");
    map.Delete(&two);
    RValue absent = MakeReal(42);
    map.Delete(&absent);
    EXPECT_EQ(map.Size(), 4);
    EXPECT_EQ(Lookup(&map, MakeReal(2)), "<none>");
    for (int k : {0, 1, 3, 4}) EXPECT_EQ(Lookup(&map, MakeReal(k)), std::to_string(k * 10));
    EXPECT_EQ(map.FindFirst()->key.real, 0);
    map.Clear();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.FindFirst(), nullptr);
}

// The lowest free slot is handed out again; the table grows past 16 slots.
TEST_F(DsMapTest, SlotsAreReusedLowestFirst)
{
    std::vector<int32_t> made;
    for (int k = 0; k < 20; ++k) made.push_back(CreateDsMap(0));
    for (int k = 0; k < 20; ++k) EXPECT_EQ(made[k], made[0] + k);
    const int32_t live = CountDsMaps();
    DestroyDsMap(made[3]);
    DestroyDsMap(made[1]);
    EXPECT_EQ(CountDsMaps(), live - 2);
    EXPECT_EQ(GetDsMap(made[1]), nullptr);
    EXPECT_EQ(CreateDsMap(0), made[1]);
    EXPECT_EQ(CreateDsMap(0), made[3]);
    EXPECT_EQ(AllocDsMapSlot(), made[19] + 1);
}

// CreateDsMap takes {key, number, text or null} triples, the text winning; the first of
// two equal keys stays. The safe adders refuse a missing map or key.
TEST_F(DsMapTest, BuildersForAsynchronousResults)
{
    const int32_t index = CreateDsMap(3, "status", 1.0, nullptr, "result", 0.0, "ok", "status", 2.0, nullptr);
    CDS_Map* map = GetDsMap(index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    EXPECT_EQ(Lookup(map, Text("status")), "1");
    EXPECT_EQ(Lookup(map, Text("result")), "\"ok\"");
    EXPECT_TRUE(DsMapAddRealSafe(index, "id", 7));
    EXPECT_TRUE(DsMapAddRealSafe(index, "id", 8));   // true although the key was present
    EXPECT_TRUE(DsMapAddStringSafe(index, "url", "u"));
    EXPECT_EQ(Lookup(map, Text("id")), "7");
    EXPECT_EQ(Lookup(map, Text("url")), "\"u\"");
    EXPECT_FALSE(DsMapAddRealSafe(index, nullptr, 1));
    EXPECT_FALSE(DsMapAddRealSafe(index + 100, "id", 1));
    EXPECT_FALSE(DsMapAddStringSafe(-1, "id", "x"));
}

// Destroying an index outside the table is the script error; a free slot inside it is
// skipped silently; the direct free never reports.
TEST_F(DsMapTest, DestroyReportsOnlyIndicesOutsideTheTable)
{
    const int32_t index = CreateDsMap(0);
    DestroyDsMap(index);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { DestroyDsMap(index); }), "");
    for (int32_t bad : {-1, g_DsMapTable.count, g_DsMapTable.count + 50})
        EXPECT_EQ(testsupport::ScriptErrorMessage([&] { DestroyDsMap(bad); }), "Data structure with index does not exist.")
            << bad;
    FreeDsMapSlot(-1);
    FreeDsMapSlot(index);
    FreeDsMapSlot(g_DsMapTable.count + 5);
    EXPECT_EQ(GetDsMap(g_DsMapTable.capacity + 5), nullptr);
}

} // namespace
