// CHashMap: growth, Robin Hood deletes, zero-hash keys, walks, and random runs against std::unordered_map.
#include "Platform/HashMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using IntMap = CIntHashMap<int64_t>;
using PtrMap = CPtrHashMap<int64_t>;
using StrMap = CStrHashMap<int64_t>;

// Checks the structure every operation must keep: the count matches the occupied
// slots, every entry is found in its own slot, no empty slot lies between an entry
// and its home, and distances rise by at most one along a run.
template <class Map>
::testing::AssertionResult StructureHolds(const Map& map)
{
    const uint32_t mask = static_cast<uint32_t>(map.Mask());
    int32_t occupied = 0;
    for (int32_t i = 0; i < map.Capacity(); ++i) {
        const auto* s = &map.SlotAt(i);
        if (!s->Occupied()) continue;
        ++occupied;
        if (s->hash < 0) return ::testing::AssertionFailure() << "negative hash in slot " << i;
        if (s->hash != Map::StoredHash(s->key))
            return ::testing::AssertionFailure() << "stale hash in slot " << i;
        if (map.Find(s->key) != s) return ::testing::AssertionFailure() << "slot " << i << " not found";
        const uint32_t dist = (static_cast<uint32_t>(i) - static_cast<uint32_t>(s->hash)) & mask;
        for (uint32_t back = 1; back <= dist; ++back) {
            if (!map.SlotAt(static_cast<int32_t>((i - back) & mask)).Occupied())
                return ::testing::AssertionFailure() << "gap before slot " << i;
        }
        const auto* prev = &map.SlotAt(static_cast<int32_t>((i - 1) & mask));
        if (prev->Occupied() && prev != s) {
            const uint32_t prevDist = (static_cast<uint32_t>((i - 1) & mask) - static_cast<uint32_t>(prev->hash)) & mask;
            if (dist > prevDist + 1) return ::testing::AssertionFailure() << "Robin Hood order broken at " << i;
        }
    }
    if (occupied != map.Count())
        return ::testing::AssertionFailure() << "count " << map.Count() << " but " << occupied << " occupied";
    return ::testing::AssertionSuccess();
}

// Int keys whose stored hash equals a given home slot of a capacity-16 map.
std::vector<int32_t> KeysWithHome(uint32_t home, int wanted, int32_t from = 0)
{
    std::vector<int32_t> keys;
    for (int32_t k = from; static_cast<int>(keys.size()) < wanted; ++k) {
        if ((static_cast<uint32_t>(IntMap::StoredHash(k)) & 15u) == home) keys.push_back(k);
    }
    return keys;
}

// Inverse of an odd number modulo 2^32 (Newton iteration).
uint32_t InverseOdd(uint32_t a)
{
    uint32_t x = a;
    for (int i = 0; i < 5; ++i) x *= 2u - a * x;
    return x;
}

// The two int keys whose integer hash masks to 0 (k × 0x9E3779B1 + 1 ≡ 0 mod 2^31).
std::vector<int32_t> IntKeysHashingToZero()
{
    const uint32_t inv = InverseOdd(0x9E3779B1u);
    return {static_cast<int32_t>(0x7FFFFFFFu * inv), static_cast<int32_t>(0xFFFFFFFFu * inv)};
}

TEST(HashMapGrowth, Capacity16HoldsTenAndTheEleventhInsertDoubles)
{
    IntMap map(16);
    EXPECT_EQ(map.Threshold(), 9);
    for (int32_t k = 0; k < 10; ++k) map.Insert(k, k);
    EXPECT_EQ(map.Capacity(), 16);
    EXPECT_EQ(map.Count(), 10);
    map.Insert(10, 10);
    EXPECT_EQ(map.Capacity(), 32);
    EXPECT_EQ(map.Threshold(), 19);
    for (int32_t k = 0; k <= 10; ++k) {
        ASSERT_NE(map.Find(k), nullptr) << k;
        EXPECT_EQ(map.Find(k)->value, k);
    }
    EXPECT_TRUE(StructureHolds(map));
}

TEST(HashMapGrowth, InitRoundsUpAndThresholdsFollowSinglePrecision)
{
    struct Case { int32_t asked, capacity, threshold; };
    const Case cases[] = {{8, 8, 4}, {16, 16, 9}, {100, 128, 76}, {128, 128, 76}, {1, 1, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        IntMap map(c.asked);
        EXPECT_EQ(map.Capacity(), c.capacity) << c.asked;
        EXPECT_EQ(map.Mask(), c.capacity - 1) << c.asked;
        EXPECT_EQ(map.Threshold(), c.threshold) << c.asked;
    }
}

TEST(HashMapGrowth, TinyMapsFillUpAndStillGrowCorrectly)
{
    // Capacity 1 and 2 maps become completely full before growing.
    IntMap map(1);
    for (int32_t k = 0; k < 40; ++k) {
        map.Insert(k * 16, k);
        ASSERT_TRUE(StructureHolds(map)) << k;
        EXPECT_EQ(map.Find(k * 16 + 1), nullptr);
    }
    for (int32_t k = 0; k < 40; ++k) ASSERT_TRUE(map.Delete(k * 16)) << k;
    EXPECT_EQ(map.Count(), 0);
}

TEST(HashMapInsert, SameKeyTwiceKeepsOneEntryWithTheSecondValue)
{
    IntMap ints(16);
    ints.Insert(7, 1);
    ints.Insert(7, 2);
    EXPECT_EQ(ints.Count(), 1);
    EXPECT_EQ(ints.Find(7)->value, 2);

    // Text keys compare by content: a different pointer to equal text replaces.
    StrMap names(16);
    std::string a = "alpha", b = "alpha";
    names.Insert(a.c_str(), 1);
    names.Insert(b.c_str(), 2);
    EXPECT_EQ(names.Count(), 1);
    EXPECT_EQ(names.Find("alpha")->value, 2);
}

TEST(HashMapInsert, ReplacingAKeyBehindDisplacedEntriesDoesNotDuplicateIt)
{
    IntMap map(16);
    const std::vector<int32_t> keys = KeysWithHome(3, 4);
    for (int32_t k : keys) map.Insert(k, 1);
    for (int32_t k : keys) map.Insert(k, 2);
    EXPECT_EQ(map.Count(), 4);
    for (int32_t k : keys) EXPECT_EQ(map.Find(k)->value, 2);
    EXPECT_TRUE(StructureHolds(map));
}

TEST(HashMapInsert, TextMapKeepsTheCallersPointer)
{
    StrMap map(8);
    std::string key = "sprite";
    auto* slot = map.Insert(key.c_str(), 5);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->key, key.c_str());
    EXPECT_EQ(map.Find("sprite"), slot);
    EXPECT_EQ(map.Find("sprit"), nullptr);
}

TEST(HashMapDelete, HomeSlotKeyWithDisplacedNeighboursMovesThemBack)
{
    IntMap map(16);
    // Three keys homed at slot 5, one homed at 6 that is pushed to 8, one homed at 9.
    const std::vector<int32_t> at5 = KeysWithHome(5, 3);
    const int32_t at6 = KeysWithHome(6, 1)[0];
    const int32_t at9 = KeysWithHome(9, 1)[0];
    for (int32_t k : at5) map.Insert(k, k);
    map.Insert(at6, at6);
    map.Insert(at9, at9);
    ASSERT_EQ(map.SlotAt(5).key, at5[0]);
    ASSERT_EQ(map.SlotAt(8).key, at6);
    ASSERT_EQ(map.SlotAt(9).key, at9);

    EXPECT_TRUE(map.Delete(at5[0]));
    EXPECT_EQ(map.Find(at5[0]), nullptr);
    EXPECT_EQ(map.SlotAt(5).key, at5[1]);
    EXPECT_EQ(map.SlotAt(6).key, at5[2]);
    EXPECT_EQ(map.SlotAt(7).key, at6);
    EXPECT_FALSE(map.SlotAt(8).Occupied());
    EXPECT_EQ(map.SlotAt(9).key, at9);   // at home: the shift stops before it
    for (int32_t k : {at5[1], at5[2], at6, at9}) EXPECT_NE(map.Find(k), nullptr) << k;
    EXPECT_EQ(map.Count(), 4);
    EXPECT_FALSE(map.Delete(at5[0]));
    EXPECT_TRUE(StructureHolds(map));
}

TEST(HashMapDelete, ShiftWrapsAroundTheEndOfTheSlots)
{
    IntMap map(16);
    const std::vector<int32_t> at15 = KeysWithHome(15, 3);
    for (int32_t k : at15) map.Insert(k, k);
    ASSERT_EQ(map.SlotAt(0).key, at15[1]);
    ASSERT_EQ(map.SlotAt(1).key, at15[2]);
    EXPECT_TRUE(map.Delete(at15[0]));
    EXPECT_EQ(map.SlotAt(15).key, at15[1]);
    EXPECT_EQ(map.SlotAt(0).key, at15[2]);
    EXPECT_FALSE(map.SlotAt(1).Occupied());
    EXPECT_TRUE(StructureHolds(map));
}

TEST(HashMapZeroHash, EmptyTextIsStoredFoundAndDeletedAlongsideOtherKeys)
{
    ASSERT_EQ(HashCString(""), 0u);
    StrMap map(8);
    const char* others[] = {"a", "b", "speed", "x"};
    map.Insert("a", 1);
    map.Insert("", 42);
    map.Insert("b", 2);
    map.Insert("speed", 3);
    map.Insert("x", 4);
    EXPECT_EQ(map.Count(), 5);
    ASSERT_NE(map.Find(""), nullptr);
    EXPECT_EQ(map.Find("")->value, 42);
    EXPECT_EQ(map.Find("")->hash, StrMap::kZeroHashStandIn);
    map.Insert("", 43);
    EXPECT_EQ(map.Count(), 5);
    EXPECT_EQ(map.Find("")->value, 43);
    EXPECT_TRUE(StructureHolds(map));

    EXPECT_TRUE(map.Delete(""));
    EXPECT_EQ(map.Find(""), nullptr);
    EXPECT_FALSE(map.Delete(""));
    for (const char* k : others) EXPECT_NE(map.Find(k), nullptr) << k;
    EXPECT_EQ(map.Count(), 4);
    // Other keys keep their own hash.
    EXPECT_EQ(map.Find("speed")->hash, static_cast<int32_t>(HashCString("speed") & 0x7FFFFFFFu));
}

TEST(HashMapZeroHash, IntKeysSharingTheStandInHashAreToldApartByKey)
{
    // Key 0 really hashes to 1, the stand-in; the two zero-hash keys are stored as 1 too.
    const std::vector<int32_t> zero = IntKeysHashingToZero();
    for (int32_t k : zero) ASSERT_EQ(HashInt32(k) & 0x7FFFFFFFu, 0u) << k;
    ASSERT_EQ(HashInt32(0), static_cast<uint32_t>(IntMap::kZeroHashStandIn));

    IntMap map(8);
    map.Insert(0, 100);
    map.Insert(zero[0], 200);
    map.Insert(zero[1], 300);
    map.Insert(5, 5);
    EXPECT_EQ(map.Count(), 4);
    EXPECT_EQ(map.Find(0)->value, 100);
    EXPECT_EQ(map.Find(zero[0])->value, 200);
    EXPECT_EQ(map.Find(zero[1])->value, 300);
    EXPECT_TRUE(map.Delete(zero[0]));
    EXPECT_EQ(map.Find(zero[0]), nullptr);
    EXPECT_EQ(map.Find(0)->value, 100);
    EXPECT_EQ(map.Find(zero[1])->value, 300);
    EXPECT_TRUE(StructureHolds(map));
}

TEST(HashMapZeroHash, KeysDifferingOnlyInTheTopBitAreDistinct)
{
    // The 31-bit mask makes k and k ^ 0x80000000 share a stored hash.
    IntMap map(8);
    const int32_t a = 12345, b = static_cast<int32_t>(12345u ^ 0x80000000u);
    ASSERT_EQ(IntMap::StoredHash(a), IntMap::StoredHash(b));
    map.Insert(a, 1);
    map.Insert(b, 2);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Find(a)->value, 1);
    EXPECT_EQ(map.Find(b)->value, 2);
    EXPECT_TRUE(map.Delete(a));
    EXPECT_EQ(map.Find(a), nullptr);
    EXPECT_EQ(map.Find(b)->value, 2);
}

// A policy that sends every key to hash 0 or to the stand-in: the map works by key alone.
struct CollidingTraits {
    static uint32_t Hash(int32_t key) { return (key & 1) ? CIntHashMap<int>::kZeroHashStandIn : 0u; }
    static bool Equals(int32_t a, int32_t b) { return a == b; }
};

TEST(HashMapZeroHash, FullyCollidingKeysStayDistinct)
{
    CHashMap<int32_t, int32_t, CollidingTraits> map(8);
    for (int32_t k = 0; k < 30; ++k) map.Insert(k, k * 10);
    EXPECT_EQ(map.Count(), 30);
    for (int32_t k = 0; k < 30; k += 3) EXPECT_TRUE(map.Delete(k));
    for (int32_t k = 0; k < 30; ++k) {
        if (k % 3 == 0) {
            EXPECT_EQ(map.Find(k), nullptr) << k;
        } else {
            ASSERT_NE(map.Find(k), nullptr) << k;
            EXPECT_EQ(map.Find(k)->value, k * 10);
        }
    }
    EXPECT_TRUE(StructureHolds(map));
}

TEST(HashMapPointer, PointersInOneSixtyFourByteBlockShareAHashButNotAnEntry)
{
    alignas(64) static char block[64];
    PtrMap map(8);
    ASSERT_EQ(HashPointer(block), HashPointer(block + 63));
    for (int i = 0; i < 64; ++i) map.Insert(block + i, i);
    EXPECT_EQ(map.Count(), 64);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(map.Find(block + i)->value, i);
    EXPECT_TRUE(StructureHolds(map));
}

TEST(HashMapShrink, NewCapacityIsThePowerOfTwoAboveCountAndMinimum)
{
    struct Case { int32_t start, count, minimum, expected; bool shrinks; };
    const Case cases[] = {
        {64, 5, 16, 16, true},    // target 8, minimum wins
        {64, 10, 8, 16, true},    // target 16
        {64, 11, 8, 32, true},    // target 18
        {64, 20, 16, 64, false},  // target 33 -> 64, not below 64
        {64, 0, 8, 8, true},
        {16, 3, 16, 16, false},
        {256, 40, 16, 128, true}, // target 66
    };
    for (const Case& c : cases) {
        IntMap map(c.start);
        for (int32_t k = 0; k < c.count; ++k) map.Insert(k, k);
        ASSERT_EQ(map.Capacity(), c.start);
        EXPECT_EQ(map.Shrink(c.minimum), c.shrinks) << c.start << "/" << c.count;
        EXPECT_EQ(map.Capacity(), c.expected) << c.start << "/" << c.count;
        EXPECT_EQ(map.Count(), c.count);
        for (int32_t k = 0; k < c.count; ++k) EXPECT_NE(map.Find(k), nullptr) << k;
        EXPECT_TRUE(StructureHolds(map));
    }
}

TEST(HashMapLifetime, ClearKeepsCapacityAndFreeReleasesSlots)
{
    IntMap map(8);
    for (int32_t k = 0; k < 20; ++k) map.Insert(k, k);
    const int32_t cap = map.Capacity();
    map.Clear();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Capacity(), cap);
    EXPECT_EQ(map.Find(3), nullptr);
    for (int32_t i = 0; i < cap; ++i) EXPECT_FALSE(map.SlotAt(i).Occupied());
    map.Insert(3, 30);
    EXPECT_EQ(map.Find(3)->value, 30);

    map.Free();
    EXPECT_EQ(map.Capacity(), 0);
    EXPECT_EQ(map.Slots(), nullptr);
    EXPECT_EQ(map.Find(3), nullptr);
    EXPECT_FALSE(map.Delete(3));
    // A freed (or never initialised) map starts again at the default capacity.
    map.Insert(4, 40);
    EXPECT_EQ(map.Capacity(), IntMap::kDefaultCapacity);
    EXPECT_EQ(map.Find(4)->value, 40);
}

TEST(HashMapLifetime, ZeroFilledStorageIsAnEmptyMap)
{
    alignas(IntMap) unsigned char storage[sizeof(IntMap)];
    memset(storage, 0, sizeof(storage));
    IntMap& map = *reinterpret_cast<IntMap*>(storage);
    EXPECT_EQ(map.Find(1), nullptr);
    EXPECT_EQ(map.Count(), 0);
    map.Insert(1, 2);
    EXPECT_EQ(map.Find(1)->value, 2);
    map.Free();
}

TEST(HashMapWalk, ForEachAndRangeForVisitEveryEntryOnceInSlotOrder)
{
    IntMap map(16);
    for (int32_t k = 0; k < 9; ++k) map.Insert(k * 7, k);
    std::vector<const IntMap::Slot*> viaForEach, viaRange;
    map.ForEach([&](IntMap::Slot& s) { viaForEach.push_back(&s); });
    for (auto& s : map) viaRange.push_back(&s);
    ASSERT_EQ(viaForEach.size(), 9u);
    EXPECT_EQ(viaForEach, viaRange);
    for (size_t i = 1; i < viaForEach.size(); ++i) EXPECT_LT(viaForEach[i - 1], viaForEach[i]);
}

TEST(HashMapWalk, RemoveIfAsksOncePerEntryAndKeepsTheRest)
{
    // Capacity 2 (full), a run wrapping past the end, and a large mixed map.
    struct Case { int32_t capacity; std::vector<int32_t> keys; };
    std::vector<int32_t> wrapping = KeysWithHome(14, 6);
    std::vector<int32_t> many;
    for (int32_t k = -300; k < 300; ++k) many.push_back(k * 3);
    const Case cases[] = {{2, {0, 1}}, {16, wrapping}, {8, many}};
    for (const Case& c : cases) {
        IntMap map(c.capacity);
        for (int32_t k : c.keys) map.Insert(k, k);
        std::unordered_map<int32_t, int> asked;
        const int32_t removed = map.RemoveIf([&](IntMap::Slot& s) {
            ++asked[s.key];
            return (s.key & 1) == 0;
        });
        int32_t even = 0;
        for (int32_t k : c.keys) {
            EXPECT_EQ(asked[k], 1) << k;
            const bool isEven = (k & 1) == 0;
            even += isEven;
            EXPECT_EQ(map.Find(k) != nullptr, !isEven) << k;
        }
        EXPECT_EQ(removed, even);
        EXPECT_EQ(map.Count(), static_cast<int32_t>(c.keys.size()) - even);
        EXPECT_TRUE(StructureHolds(map));
    }
}

TEST(HashMapWalk, WalkingBySlotIndexAndRemovingInPlace)
{
    IntMap map(8);
    for (int32_t k = 0; k < 50; ++k) map.Insert(k, k);
    for (int32_t i = 0; i < map.Capacity();) {
        const auto* s = &map.SlotAt(i);
        if (s->Occupied() && s->key % 5 == 0) map.RemoveAt(i);   // look at slot i again
        else ++i;
    }
    for (int32_t k = 0; k < 50; ++k) EXPECT_EQ(map.Find(k) != nullptr, k % 5 != 0) << k;
    EXPECT_EQ(map.Count(), 40);
    EXPECT_TRUE(StructureHolds(map));
}

// Random inserts, deletes, finds and occasional shrinks, mirrored in std::unordered_map.
// keyOf maps a small random number to a key, so keys repeat and collide often.
template <class Map, class Std, class KeyOf>
void RunAgainstStd(uint32_t seed, int keyRange, KeyOf keyOf)
{
    std::mt19937 rng(seed);
    Map map(8);
    Std ref;
    std::uniform_int_distribution<int> pickKey(0, keyRange - 1);
    std::uniform_int_distribution<int> pickOp(0, 99);
    for (int step = 0; step < 40000; ++step) {
        const auto key = keyOf(pickKey(rng));
        const int op = pickOp(rng);
        if (op < 45) {
            const int64_t value = step;
            map.Insert(key, value);
            ref[key] = value;
        } else if (op < 75) {
            const bool had = ref.erase(key) > 0;
            ASSERT_EQ(map.Delete(key), had) << "step " << step;
        } else if (op < 99) {
            auto* slot = map.Find(key);
            auto it = ref.find(key);
            ASSERT_EQ(slot != nullptr, it != ref.end()) << "step " << step;
            if (slot) {
                ASSERT_EQ(slot->value, it->second) << "step " << step;
            }
        } else {
            map.Shrink(8);
        }
        ASSERT_EQ(map.Count(), static_cast<int32_t>(ref.size())) << "step " << step;
        if (step % 4000 == 0) {
            ASSERT_TRUE(StructureHolds(map)) << "step " << step;
        }
    }
    ASSERT_TRUE(StructureHolds(map));
    for (const auto& [k, v] : ref) {
        auto* slot = map.Find(k);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->value, v);
    }
    int32_t walked = 0;
    map.ForEach([&](auto& s) {
        ++walked;
        EXPECT_EQ(ref.count(s.key), 1u);
    });
    EXPECT_EQ(walked, static_cast<int32_t>(ref.size()));
}

TEST(HashMapRandom, IntKeysMatchUnorderedMap)
{
    const std::vector<int32_t> zero = IntKeysHashingToZero();
    RunAgainstStd<IntMap, std::unordered_map<int32_t, int64_t>>(12345u, 3000, [&](int n) -> int32_t {
        // Mix in negatives, the zero-hash keys, key 0 and top-bit twins.
        switch (n % 10) {
        case 0: return zero[(n / 10) & 1];
        case 1: return -n;
        case 2: return static_cast<int32_t>(static_cast<uint32_t>(n) ^ 0x80000000u);
        default: return n;
        }
    });
}

TEST(HashMapRandom, PointerKeysMatchUnorderedMap)
{
    // Fabricated addresses (never dereferenced), many inside the same 64-byte block.
    RunAgainstStd<PtrMap, std::unordered_map<const void*, int64_t>>(777u, 4000, [](int n) {
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(0x10000 + n * 13));
    });
}

TEST(HashMapRandom, TextKeysMatchUnorderedMap)
{
    std::vector<std::string> texts;
    texts.push_back("");
    for (int i = 1; i < 2500; ++i) texts.push_back("name_" + std::to_string(i * 7919 % 100003));
    // The reference map is keyed by content, the map under test by the pooled pointers.
    struct Key {
        Key(const char* t) : text(t) {}
        const char* text;
        operator const char*() const { return text; }
        bool operator==(const Key& o) const { return strcmp(text, o.text) == 0; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return std::hash<std::string_view>()(k.text); }
    };
    RunAgainstStd<StrMap, std::unordered_map<Key, int64_t, KeyHash>>(4242u, 2500, [&](int n) {
        return Key {texts[n].c_str()};
    });
}

} // namespace
