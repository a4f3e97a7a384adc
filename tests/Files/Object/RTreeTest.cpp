// Collision R-tree: rectangle rules, split and condense, the node pool, and randomized
// agreement with a brute-force scan under inserts, stale removals and queries.
#include "Files/Object/Object_RTree.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

struct Item {
    int id;
};

using Tree = RTree<Item*, int, float, 6, 2>;
using Rect = Tree::Rect;
using Node = Tree::Node;

// Written out here rather than taken from the tree, so the oracle does not share its faults.
bool BruteOverlap(const Rect& a, const Rect& b)
{
    return !(a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY);
}

bool Inside(const Rect& inner, const Rect& outer)
{
    return inner.minX >= outer.minX && inner.minY >= outer.minY && inner.maxX <= outer.maxX && inner.maxY <= outer.maxY;
}

Rect CoverOf(const Node* node)
{
    Rect r = node->branches[0].rect;
    for (int i = 1; i < node->count; ++i) {
        const Rect& b = node->branches[i].rect;
        r = Rect{std::min(r.minX, b.minX), std::min(r.minY, b.minY), std::max(r.maxX, b.maxX), std::max(r.maxY, b.maxY)};
    }
    return r;
}

std::string Show(const Rect& r)
{
    return "{" + std::to_string(r.minX) + "," + std::to_string(r.minY) + "," + std::to_string(r.maxX) + "," +
           std::to_string(r.maxY) + "}";
}

// Structural walk: levels fall by one per step down and leaves sit at level 0, node fills stay
// within limits, every internal branch rectangle is exactly its child's cover (so it holds every
// child rectangle), and every node is either reachable or on the pool's free list.
struct TreeWalk {
    std::string error;
    int64_t nodes = 0;
    std::vector<std::pair<Item*, Rect>> entries;

    void Fail(const std::string& what, const Node* node)
    {
        if (error.empty()) error = what + " (level " + std::to_string(node->level) + ", count " + std::to_string(node->count) + ")";
    }

    void Visit(const Node* node, int32_t expectedLevel, bool isRoot)
    {
        if (!error.empty()) return;
        ++nodes;
        if (node->level != expectedLevel) return Fail("level does not fall by one per step", node);
        if (node->count < 0 || node->count > Tree::kMaxNodes) return Fail("count outside 0..6", node);
        if (!isRoot && node->count < Tree::kMinNodes) return Fail("non-root node under the minimum fill", node);
        if (isRoot && node->level > 0 && node->count < 2) return Fail("internal root with fewer than 2 branches", node);
        for (int i = 0; i < node->count; ++i) {
            const auto& b = node->branches[i];
            if (node->level == 0) {
                if (!b.data) return Fail("leaf entry without payload", node);
                entries.emplace_back(b.data, b.rect);
                continue;
            }
            if (!b.child) return Fail("internal branch without child", node);
            for (int j = 0; j < b.child->count; ++j) {
                if (!Inside(b.child->branches[j].rect, b.rect))
                    return Fail("child rectangle " + Show(b.child->branches[j].rect) + " outside parent " + Show(b.rect), node);
            }
            if (b.child->count > 0 && !(CoverOf(b.child) == b.rect))
                return Fail("branch rectangle " + Show(b.rect) + " is not its child's cover " + Show(CoverOf(b.child)), node);
            Visit(b.child, expectedLevel - 1, false);
        }
    }
};

// "" when the tree is sound and holds exactly the model's entries (payload and rectangle).
std::string CheckTree(const Tree& tree, const std::vector<Item>& items, const std::vector<Rect>& rects,
                      const std::vector<char>& present)
{
    TreeWalk w;
    if (tree.RootLevel() < 0) return "root level below 0";
    w.Visit(tree.Root(), tree.RootLevel(), true);
    if (!w.error.empty()) return w.error;
    const RTreeNodePool& pool = tree.Pool();
    if (w.nodes + pool.CountFree() != pool.CarvedCount())
        return "nodes lost: " + std::to_string(w.nodes) + " reachable + " + std::to_string(pool.CountFree()) +
               " free != " + std::to_string(pool.CarvedCount()) + " carved";
    std::vector<char> seen(items.size(), 0);
    for (auto& [item, rect] : w.entries) {
        const size_t id = static_cast<size_t>(item - items.data());
        if (id >= items.size()) return "foreign payload";
        if (seen[id]++) return "entry " + std::to_string(id) + " stored twice";
        if (!present[id]) return "removed entry " + std::to_string(id) + " still stored";
        if (!(rect == rects[id])) return "entry " + std::to_string(id) + " stored with " + Show(rect);
    }
    for (size_t id = 0; id < items.size(); ++id)
        if (present[id] && !seen[id]) return "entry " + std::to_string(id) + " missing";
    return "";
}

// Payloads found by a search, sorted by id.
std::vector<int> SearchIds(const Tree& tree, const Rect& query, int32_t* hitsOut = nullptr)
{
    std::vector<int> ids;
    int32_t hits = 0;
    const bool complete = tree.Search(tree.Root(), query, hits, [&](Item* item) {
        ids.push_back(item->id);
        return true;
    });
    EXPECT_TRUE(complete);
    EXPECT_EQ(hits, static_cast<int32_t>(ids.size()));
    if (hitsOut) *hitsOut = hits;
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The removal the collision code does: with the given rectangle, then with the cover of the
// root's branches. Answers whether the entry was found by either.
bool RemoveWithFallback(Tree& tree, const Rect& rect, Item* item, bool* neededFallback = nullptr)
{
    if (!tree.Remove(rect, item)) return true;
    if (neededFallback) *neededFallback = true;
    return !tree.Remove(tree.RootCover(), item);
}

class RTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }

    void Reset(int count)
    {
        items.assign(static_cast<size_t>(count), Item{});
        for (int i = 0; i < count; ++i) items[static_cast<size_t>(i)].id = i;
        rects.assign(static_cast<size_t>(count), Rect{});
        present.assign(static_cast<size_t>(count), 0);
    }
    void Add(Tree& tree, int id, const Rect& r)
    {
        tree.Insert(r, &items[static_cast<size_t>(id)]);
        rects[static_cast<size_t>(id)] = r;
        present[static_cast<size_t>(id)] = 1;
    }
    std::vector<int> BruteIds(const Rect& query) const
    {
        std::vector<int> ids;
        for (size_t i = 0; i < items.size(); ++i)
            if (present[i] && BruteOverlap(query, rects[i])) ids.push_back(static_cast<int>(i));
        return ids;
    }
    std::string Check(const Tree& tree) const { return CheckTree(tree, items, rects, present); }

    // Two clusters of 3 and 4 boxes 1000 apart, inserted in id order into a 1024-node tree.
    // The first seven fill the root leaf and split it.
    void AddSevenInTwoClusters(Tree& tree)
    {
        const Rect boxes[7] = {{0, 0, 10, 10},     {1000, 0, 1010, 10},   {5, 5, 15, 15}, {1005, 5, 1015, 15},
                               {0, 20, 10, 30},    {1000, 20, 1010, 30},  {2, 2, 8, 8}};
        for (int i = 0; i < 7; ++i) Add(tree, i, boxes[i]);
    }

    // Payload ids of a leaf in branch order ({-1} for a node that is not a leaf).
    static std::vector<int> LeafIds(const Node* leaf)
    {
        if (leaf->level != 0) return {-1};
        std::vector<int> ids;
        for (int i = 0; i < leaf->count; ++i) ids.push_back(leaf->branches[i].data->id);
        return ids;
    }

    std::vector<Item> items;
    std::vector<Rect> rects;
    std::vector<char> present;
};

// ---- Rectangle rules -------------------------------------------------------------------------

TEST_F(RTreeTest, OverlapIsInclusiveAtEdgesAndCorners)
{
    const Rect box{10, 10, 20, 20};
    struct Case {
        Rect other;
        bool overlaps;
        const char* what;
    };
    const Case cases[] = {
        {{10, 10, 20, 20}, true, "identical"},
        {{0, 12, 10, 14}, true, "touches left edge"},
        {{20, 12, 30, 14}, true, "touches right edge"},
        {{12, 0, 14, 10}, true, "touches top edge"},
        {{12, 20, 14, 30}, true, "touches bottom edge"},
        {{0, 0, 10, 10}, true, "touches top-left corner"},
        {{20, 20, 30, 30}, true, "touches bottom-right corner"},
        {{20, 0, 30, 10}, true, "touches top-right corner"},
        {{15, 15, 15, 15}, true, "point inside"},
        {{20, 20, 20, 20}, true, "point on corner"},
        {{12, 12, 18, 18}, true, "contained"},
        {{0, 0, 30, 30}, true, "containing"},
        {{0, 12, 9, 14}, false, "one short of left edge"},
        {{21, 12, 30, 14}, false, "one past right edge"},
        {{12, 21, 14, 30}, false, "one past bottom edge"},
        {{0, 0, 9, 9}, false, "one short of top-left corner"},
        {{21, 21, 21, 21}, false, "point one past corner"},
        {{0, 21, 30, 30}, false, "wide but below"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Tree::Overlaps(box, c.other), c.overlaps) << c.what;
        EXPECT_EQ(Tree::Overlaps(c.other, box), c.overlaps) << c.what << " (swapped)";
    }
}

TEST_F(RTreeTest, AreaAndUnion)
{
    EXPECT_EQ(Tree::Area({0, 0, 10, 5}), 50.0f);      // extents, not inclusive pixel counts
    EXPECT_EQ(Tree::Area({7, 7, 7, 7}), 0.0f);        // a point has no area
    EXPECT_EQ(Tree::Area({-5, -5, 5, 0}), 50.0f);
    // The whole int32 range: the extents do not overflow and the area stays finite.
    const float full = Tree::Area({INT_MIN, INT_MIN, INT_MAX, INT_MAX});
    EXPECT_EQ(full, 4294967295.0f * 4294967295.0f);
    EXPECT_TRUE(Tree::Union({0, 5, 10, 6}, {-3, 8, 4, 20}) == (Rect{-3, 5, 10, 20}));
    // The cover of an empty node overlaps ordinary rectangles nowhere.
    EXPECT_FALSE(Tree::Overlaps(Tree::EmptyRect(), Rect{-1000000, -1000000, 1000000, 1000000}));
}

// ---- Construction, split and the pool --------------------------------------------------------

TEST_F(RTreeTest, NewTreeIsAnEmptyRootLeaf)
{
    Reset(1);
    Tree tree(1024);
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_EQ(tree.Pool().BlockCount(), 1);
    EXPECT_EQ(tree.Pool().CarvedCount(), 1);
    EXPECT_TRUE(SearchIds(tree, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}).empty());
    EXPECT_TRUE(tree.Remove({0, 0, 10, 10}, &items[0]));
    EXPECT_TRUE(tree.Remove(tree.RootCover(), &items[0]));
    EXPECT_EQ(Check(tree), "");
}

// Six entries fill the root leaf; the seventh splits it into two leaves under a new level-1
// root. The seeds are the pair wasting the most area (0 and 5, the first of two equal pairs),
// the clusters separate, and each leaf keeps buffer order with the old node holding group 0.
TEST_F(RTreeTest, SeventhEntrySplitsRootIntoTwoLeaves)
{
    Reset(7);
    Tree tree(1024);
    const Rect boxes[7] = {{0, 0, 10, 10},  {1000, 0, 1010, 10},  {5, 5, 15, 15}, {1005, 5, 1015, 15},
                           {0, 20, 10, 30}, {1000, 20, 1010, 30}, {2, 2, 8, 8}};
    for (int i = 0; i < 6; ++i) Add(tree, i, boxes[i]);
    const Node* oldRoot = tree.Root();
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(oldRoot->count, 6);

    Add(tree, 6, boxes[6]);
    ASSERT_EQ(tree.RootLevel(), 1);
    const Node* root = tree.Root();
    ASSERT_EQ(root->count, 2);
    EXPECT_EQ(root->branches[0].child, oldRoot);
    EXPECT_EQ(LeafIds(root->branches[0].child), (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(LeafIds(root->branches[1].child), (std::vector<int>{1, 3, 5}));
    EXPECT_TRUE(root->branches[0].rect == (Rect{0, 0, 15, 30}));
    EXPECT_TRUE(root->branches[1].rect == (Rect{1000, 0, 1015, 30}));
    EXPECT_EQ(tree.Pool().CarvedCount(), 3);
    EXPECT_EQ(Check(tree), "");
}

// A new entry goes to the leaf whose rectangle grows least, and that rectangle grows to hold it.
TEST_F(RTreeTest, InsertFollowsLeastEnlargement)
{
    Reset(9);
    Tree tree(1024);
    AddSevenInTwoClusters(tree);
    Add(tree, 7, {1020, 40, 1030, 50});
    Add(tree, 8, {-10, 25, -5, 35});
    const Node* root = tree.Root();
    ASSERT_EQ(root->count, 2);
    EXPECT_EQ(LeafIds(root->branches[0].child), (std::vector<int>{0, 2, 4, 6, 8}));
    EXPECT_EQ(LeafIds(root->branches[1].child), (std::vector<int>{1, 3, 5, 7}));
    EXPECT_TRUE(root->branches[0].rect == (Rect{-10, 0, 15, 35}));
    EXPECT_TRUE(root->branches[1].rect == (Rect{1000, 0, 1030, 50}));
    EXPECT_EQ(Check(tree), "");
}

// Equal growth for both leaves: the smaller leaf takes the entry. The split leaves the left
// cluster under {0,0,10,10} (area 100) and the right one under {1000,0,1020,10} (area 200); a
// point at x 505 grows each by 4950.
TEST_F(RTreeTest, EqualEnlargementGoesToTheSmallerArea)
{
    Reset(8);
    Tree tree(1024);
    const Rect boxes[7] = {{0, 0, 2, 2},   {1018, 8, 1020, 10}, {8, 8, 10, 10}, {1000, 0, 1002, 2},
                           {0, 8, 2, 10},  {1018, 0, 1020, 2},  {8, 0, 10, 2}};
    for (int i = 0; i < 7; ++i) Add(tree, i, boxes[i]);
    const Node* root = tree.Root();
    ASSERT_EQ(tree.RootLevel(), 1);
    ASSERT_TRUE(root->branches[0].rect == (Rect{0, 0, 10, 10}));
    ASSERT_TRUE(root->branches[1].rect == (Rect{1000, 0, 1020, 10}));

    Add(tree, 7, {505, 5, 505, 5});
    EXPECT_EQ(LeafIds(root->branches[0].child), (std::vector<int>{0, 2, 4, 6, 7}));
    EXPECT_EQ(LeafIds(root->branches[1].child), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(Check(tree), "");

    // Equal growth and equal area ({0,0,15,30} and {1000,0,1015,30}): the first branch keeps it.
    Reset(8);
    Tree even(1024);
    AddSevenInTwoClusters(even);
    Add(even, 7, {507, 5, 508, 5});
    EXPECT_EQ(LeafIds(even.Root()->branches[0].child), (std::vector<int>{0, 2, 4, 6, 7}));
    EXPECT_EQ(Check(even), "");
}

// Ties between candidate entries while splitting: the later entry wins only when its group has
// fewer entries. Seeds are 2 and 5; then 3 and 4 join group 0; entries 0 and 1 tie (diff 4) and 0
// keeps the choice since its group is the smaller; next 1 and 6 tie (diff 2) and 6 takes it from
// 1 because group 1 is now the smaller; 1 goes last to group 1.
TEST_F(RTreeTest, SplitTieGoesToTheEntryOfTheSmallerGroup)
{
    Reset(7);
    Tree tree(1024);
    const Rect boxes[7] = {{0, 0, 2, 2}, {2, 1, 4, 1}, {8, 1, 10, 2}, {6, 1, 8, 1},
                           {5, 0, 6, 0}, {0, 2, 1, 4}, {2, 2, 3, 2}};
    for (int i = 0; i < 7; ++i) Add(tree, i, boxes[i]);
    ASSERT_EQ(tree.RootLevel(), 1);
    EXPECT_EQ(LeafIds(tree.Root()->branches[0].child), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(LeafIds(tree.Root()->branches[1].child), (std::vector<int>{0, 1, 5, 6}));
    EXPECT_EQ(Check(tree), "");
}

// Many identical boxes make every waste and growth equal; with areas beyond float precision the
// seed threshold equals the waste itself. Every split must still seed two distinct entries and
// lose nothing.
TEST_F(RTreeTest, IdenticalRectanglesSplitWithoutLoss)
{
    const Rect shapes[] = {{3, 3, 9, 9}, {-100000, -100000, 100000, 100000}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
                           {5, 5, 5, 5}};
    for (const Rect& shape : shapes) {
        SCOPED_TRACE(Show(shape));
        Reset(500);
        Tree tree(1024);
        for (int i = 0; i < 500; ++i) Add(tree, i, shape);
        ASSERT_EQ(Check(tree), "");
        EXPECT_EQ(SearchIds(tree, shape).size(), 500u);
        for (int i = 0; i < 500; i += 2) {
            ASSERT_FALSE(tree.Remove(shape, &items[static_cast<size_t>(i)])) << i;
            present[static_cast<size_t>(i)] = 0;
        }
        ASSERT_EQ(Check(tree), "");
        EXPECT_EQ(SearchIds(tree, shape), BruteIds(shape));
    }
}

// Small blocks: the block array grows as nodes run out, returned nodes are handed out again
// before new ones, and an emptied tree refilled the same way needs no further block.
TEST_F(RTreeTest, NodePoolGrowsByBlocksAndReusesFreedNodes)
{
    Reset(400);
    Tree tree(3);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> pos(0, 3000);
    for (int i = 0; i < 400; ++i) {
        const int x = pos(rng), y = pos(rng);
        Add(tree, i, {x, y, x + 20, y + 20});
    }
    ASSERT_EQ(Check(tree), "");
    const int32_t blocks = tree.Pool().BlockCount();
    const int64_t carved = tree.Pool().CarvedCount();
    EXPECT_GT(blocks, 10); // a 400-entry tree needs far more than a few 3-node blocks
    EXPECT_EQ((carved + 2) / 3, blocks);

    for (int i = 0; i < 400; ++i) {
        ASSERT_FALSE(tree.Remove(rects[static_cast<size_t>(i)], &items[static_cast<size_t>(i)])) << i;
        present[static_cast<size_t>(i)] = 0;
    }
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_EQ(tree.Pool().CountFree(), carved - 1);
    ASSERT_EQ(Check(tree), "");

    for (int i = 0; i < 400; ++i) Add(tree, i, rects[static_cast<size_t>(i)]);
    EXPECT_EQ(tree.Pool().CarvedCount(), carved);
    EXPECT_EQ(tree.Pool().BlockCount(), blocks);
    EXPECT_EQ(Check(tree), "");
}

// ---- Removal ---------------------------------------------------------------------------------

// Emptying the right leaf down to one entry orphans it: the entry is re-inserted into the other
// leaf, the root is left with one child and that child becomes the root.
TEST_F(RTreeTest, UnderfullLeafIsReinsertedAndRootCollapses)
{
    Reset(7);
    Tree tree(1024);
    AddSevenInTwoClusters(tree);
    const Node* leftLeaf = tree.Root()->branches[0].child;

    EXPECT_FALSE(tree.Remove(rects[5], &items[5]));
    present[5] = 0;
    ASSERT_EQ(tree.RootLevel(), 1);
    EXPECT_TRUE(tree.Root()->branches[1].rect == (Rect{1000, 0, 1015, 15})); // shrunk to the leaf's cover
    ASSERT_EQ(Check(tree), "");

    EXPECT_FALSE(tree.Remove(rects[3], &items[3]));
    present[3] = 0;
    ASSERT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(tree.Root(), leftLeaf);
    EXPECT_EQ(LeafIds(tree.Root()), (std::vector<int>{0, 2, 4, 6, 1}));
    EXPECT_EQ(tree.Pool().CountFree(), 2); // the orphaned leaf and the old root
    EXPECT_EQ(Check(tree), "");
}

// A removal that orphans a leaf and then its parent re-inserts the parent's remaining subtree
// first, so the leaf's last entry can rejoin its neighbours there. Boxes lie on a line; the
// tree is two levels high and the right level-1 node holds leaf A {0, 1} and leaf B
// {2, 3, 25, 26, 27}. Removing 0 orphans A and then that node; B goes back under the left
// level-1 node, entry 1 follows it into B rather than into the left leaves, and the root,
// left with one child, gives way to the left node.
TEST_F(RTreeTest, OrphansNearestTheRootAreReinsertedFirst)
{
    const int xs[] = {1000, 1010, 1100, 1110, 0,   10,  20,  30,  40,  50,   60,   70,   80,  90,
                      100,  110,  120,  130,  140, 150, 160, 170, 180, 190, 200, 1120, 1130, 1140};
    constexpr int kCount = static_cast<int>(std::size(xs));
    Reset(kCount);
    Tree tree(1024);
    for (int i = 0; i < kCount; ++i) Add(tree, i, {xs[i], 0, xs[i] + 5, 5});
    ASSERT_EQ(tree.RootLevel(), 2);
    ASSERT_EQ(tree.Root()->count, 2);
    const Node* left = tree.Root()->branches[0].child;
    const Node* right = tree.Root()->branches[1].child;
    ASSERT_EQ(left->count, 5);
    ASSERT_EQ(right->count, 2);
    ASSERT_EQ(LeafIds(right->branches[0].child), (std::vector<int>{0, 1}));
    const Node* leafB = right->branches[1].child;
    ASSERT_EQ(LeafIds(leafB), (std::vector<int>{2, 3, 25, 26, 27}));

    const int64_t freeBefore = tree.Pool().CountFree();
    EXPECT_FALSE(tree.Remove(rects[0], &items[0]));
    present[0] = 0;
    ASSERT_EQ(tree.Root(), left);
    ASSERT_EQ(left->count, 6);
    EXPECT_EQ(left->branches[5].child, leafB);
    EXPECT_EQ(LeafIds(leafB), (std::vector<int>{2, 3, 25, 26, 27, 1}));
    EXPECT_EQ(tree.Pool().CountFree(), freeBefore + 3); // leaf A, its parent, the old root
    EXPECT_EQ(Check(tree), "");
}

// The descent follows only overlapping branches, touching counts, and inside a reached leaf the
// payload alone decides.
TEST_F(RTreeTest, RemovalReachesLeavesThroughOverlappingBranchesOnly)
{
    Reset(7);
    Tree tree(1024);
    AddSevenInTwoClusters(tree);

    // Item 0 lives in the left leaf; a rectangle at the right cluster cannot reach it.
    EXPECT_TRUE(tree.Remove(rects[1], &items[0]));
    ASSERT_EQ(Check(tree), "");
    // A point inside the left cover reaches the leaf, and item 4 goes though its box is elsewhere.
    EXPECT_FALSE(tree.Remove({5, 5, 5, 5}, &items[4]));
    present[4] = 0;
    ASSERT_EQ(Check(tree), "");
    // Touching the right leaf's cover at its bottom-right corner is enough to reach item 3.
    EXPECT_FALSE(tree.Remove({1015, 30, 1040, 40}, &items[3]));
    present[3] = 0;
    ASSERT_EQ(Check(tree), "");
    // The whole-tree fallback finds what the stale rectangle missed.
    bool fallback = false;
    EXPECT_TRUE(RemoveWithFallback(tree, rects[1], &items[0], &fallback));
    EXPECT_TRUE(fallback);
    present[0] = 0;
    EXPECT_EQ(Check(tree), "");
}

// ---- Search ----------------------------------------------------------------------------------

bool CountUpTo(Item* item, void* context)
{
    auto* seen = static_cast<std::vector<int>*>(context);
    seen->push_back(item->id);
    return seen->size() < 3;
}

TEST_F(RTreeTest, SearchCallbacksAndHitCounter)
{
    Reset(200);
    Tree tree(1024);
    for (int i = 0; i < 200; ++i) Add(tree, i, {i * 5, 0, i * 5 + 4, 4}); // a row of 5-wide boxes, gaps of 1
    ASSERT_GT(tree.RootLevel(), 1);
    const Rect all{0, 0, 1000, 4};

    // Without a callback the entries are only counted.
    int32_t hits = 0;
    EXPECT_TRUE(tree.Search(tree.Root(), all, hits, nullptr, nullptr));
    EXPECT_EQ(hits, 200);

    // A callback through a function pointer and context stops the search on its third call;
    // nothing further is visited or counted.
    std::vector<int> seen;
    hits = 0;
    EXPECT_FALSE(tree.Search(tree.Root(), all, hits, &CountUpTo, &seen));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(hits, 3);

    // Stopping at the first hit, through the inlined visitor.
    int calls = 0;
    hits = 0;
    EXPECT_FALSE(tree.Search(tree.Root(), all, hits, [&](Item*) { return ++calls < 1; }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(hits, 1);

    // The counter is added to, not reset.
    hits = 10;
    EXPECT_TRUE(tree.Search(tree.Root(), {0, 0, 9, 0}, hits, nullptr, nullptr));
    EXPECT_EQ(hits, 12);
}

// One-point queries find the boxes that contain the point, edges and corners included.
TEST_F(RTreeTest, PointSearchIncludesEdges)
{
    Reset(200);
    Tree tree(1024);
    for (int i = 0; i < 200; ++i) Add(tree, i, {i * 5, 0, i * 5 + 4, 4});
    struct Case {
        int x, y;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {0, 0, {0}},        {4, 4, {0}},     {5, 2, {1}},   {9, 0, {1}},
        {7, 4, {1}},        {7, 5, {}},      {-1, 0, {}},   {999, 2, {199}},
        {1000, 2, {}},      {502, 3, {100}},
    };
    for (const Case& c : cases) EXPECT_EQ(SearchIds(tree, {c.x, c.y, c.x, c.y}), c.ids) << c.x << "," << c.y;
}

// A grid of cells that share their edges, deep enough for several levels: each cell's query
// finds itself and all its edge and corner neighbours.
TEST_F(RTreeTest, EdgeSharingGridCountsNeighbours)
{
    constexpr int kSide = 40;
    Reset(kSide * kSide);
    Tree tree(1024);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) Add(tree, y * kSide + x, {x * 10, y * 10, x * 10 + 10, y * 10 + 10});
    ASSERT_EQ(Check(tree), "");
    ASSERT_GE(tree.RootLevel(), 3);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const size_t expected = static_cast<size_t>((x == 0 || x == kSide - 1 ? 2 : 3) * (y == 0 || y == kSide - 1 ? 2 : 3));
            const std::vector<int> found = SearchIds(tree, rects[static_cast<size_t>(y * kSide + x)]);
            ASSERT_EQ(found.size(), expected) << x << "," << y;
            ASSERT_EQ(found, BruteIds(rects[static_cast<size_t>(y * kSide + x)]));
        }
    }
}

// ---- Randomized agreement --------------------------------------------------------------------

Rect RandomBox(std::mt19937& rng)
{
    const int kind = static_cast<int>(rng() % 100);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    if (kind < 3) { // huge, up to the int32 limits
        const int x0 = in(INT_MIN, 0), y0 = in(INT_MIN, 0);
        return {x0, y0, in(0, INT_MAX), in(0, INT_MAX)};
    }
    if (kind < 10) { // degenerate: points and lines
        const int x = in(-200, 4000), y = in(-200, 4000);
        return {x, y, x + (kind < 6 ? 0 : in(0, 60)), y};
    }
    const int x = in(-200, 4000), y = in(-200, 4000);
    return {x, y, x + in(0, 80), y + in(0, 80)};
}

Rect RandomQuery(std::mt19937& rng)
{
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int x = in(-300, 4100), y = in(-300, 4100);
    switch (rng() % 4) {
    case 0: return {x, y, x, y};
    case 1: return {x, y, x + in(0, 40), y + in(0, 40)};
    case 2: return {x, y, x + in(0, 600), y + in(0, 600)};
    default: return {INT_MIN, y, INT_MAX, y + in(0, 20)};
    }
}

// Thousands of inserts, exact and stale removals, removals of absent entries and queries,
// checked against a brute-force scan; the structure is checked after every batch.
TEST_F(RTreeTest, RandomOperationsAgreeWithBruteForce)
{
    constexpr int kItems = 3000;
    constexpr int kOps = 24000;
    constexpr int kBatch = 400;
    for (uint32_t seed : {1u, 29u, 4242u, 90001u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Reset(kItems);
        Tree tree(seed % 2 ? 1024 : 7);
        std::mt19937 rng(seed);
        int staleFound = 0, fallbacks = 0, queries = 0;
        size_t totalHits = 0;
        for (int op = 1; op <= kOps; ++op) {
            const int id = static_cast<int>(rng() % kItems);
            const size_t u = static_cast<size_t>(id);
            Item* item = &items[u];
            const int kind = static_cast<int>(rng() % 100);
            // Fill up early, then keep the size roughly steady.
            if (!present[u] && (kind < 55 || op < kItems / 2)) {
                Add(tree, id, RandomBox(rng));
            } else if (present[u] && kind < 30) {
                ASSERT_FALSE(tree.Remove(rects[u], item)) << "exact removal of " << id;
                present[u] = 0;
            } else if (present[u] && kind < 60) {
                // The box moved without the tree hearing of it; remove with the new box.
                const Rect moved = RandomBox(rng);
                bool fallback = false;
                ASSERT_TRUE(RemoveWithFallback(tree, moved, item, &fallback)) << "stale removal of " << id;
                fallback ? ++fallbacks : ++staleFound;
                present[u] = 0;
                if (kind < 45) Add(tree, id, moved);
            } else if (!present[u] && kind < 65) {
                ASSERT_TRUE(tree.Remove(RandomBox(rng), item));
                ASSERT_TRUE(tree.Remove(tree.RootCover(), item));
            } else {
                const Rect q = RandomQuery(rng);
                const std::vector<int> expected = BruteIds(q);
                ASSERT_EQ(SearchIds(tree, q), expected) << "query " << Show(q);
                ++queries;
                totalHits += expected.size();
            }
            if (op % kBatch == 0) {
                ASSERT_EQ(Check(tree), "") << "after op " << op;
            }
        }
        // Every path was taken, and the queries were not all trivially empty.
        EXPECT_GT(staleFound, 100);
        EXPECT_GT(fallbacks, 100);
        EXPECT_GT(queries, 1000);
        EXPECT_GT(totalHits, static_cast<size_t>(queries));
    }
}

// The room-code pass: a mass removal of 251 and more entries (each with the whole-tree fallback
// where its box had moved), then the tree is either refilled in place or replaced by a new tree
// built from the survivors; emptying one completely leaves only the root.
TEST_F(RTreeTest, MassRemovalThenRebuild)
{
    constexpr int kItems = 1200;
    std::mt19937 rng(77);
    for (int removeCount : {251, 252, 600, kItems}) {
        SCOPED_TRACE("removing " + std::to_string(removeCount));
        Reset(kItems);
        auto tree = std::make_unique<Tree>(1024);
        for (int i = 0; i < kItems; ++i) Add(*tree, i, RandomBox(rng));
        ASSERT_EQ(Check(*tree), "");

        std::vector<int> order(kItems);
        for (int i = 0; i < kItems; ++i) order[static_cast<size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), rng);
        for (int n = 0; n < removeCount; ++n) {
            const size_t u = static_cast<size_t>(order[static_cast<size_t>(n)]);
            const Rect current = n % 3 ? RandomBox(rng) : rects[u];
            ASSERT_TRUE(RemoveWithFallback(*tree, current, &items[u])) << u;
            present[u] = 0;
            if (n % 50 == 0) {
                ASSERT_EQ(Check(*tree), "") << "after " << n;
            }
        }
        ASSERT_EQ(Check(*tree), "");
        if (removeCount == kItems) {
            EXPECT_EQ(tree->RootLevel(), 0);
            EXPECT_EQ(tree->Root()->count, 0);
            EXPECT_EQ(tree->Pool().CountFree(), tree->Pool().CarvedCount() - 1);
        }

        // Refill in place: the removed entries come back, and queries agree.
        for (int n = 0; n < removeCount; ++n) {
            const int id = order[static_cast<size_t>(n)];
            Add(*tree, id, RandomBox(rng));
        }
        ASSERT_EQ(Check(*tree), "");
        for (int q = 0; q < 200; ++q) {
            const Rect query = RandomQuery(rng);
            ASSERT_EQ(SearchIds(*tree, query), BruteIds(query));
        }

        // Replace the tree with a new one built from the same entries, as the room code does.
        tree = std::make_unique<Tree>(1024);
        for (int i = 0; i < kItems; ++i) tree->Insert(rects[static_cast<size_t>(i)], &items[static_cast<size_t>(i)]);
        ASSERT_EQ(Check(*tree), "");
        for (int q = 0; q < 200; ++q) {
            const Rect query = RandomQuery(rng);
            ASSERT_EQ(SearchIds(*tree, query), BruteIds(query));
        }
    }
}

// Clearing returns every node but the root to the pool; the tree is usable again at once.
TEST_F(RTreeTest, ClearLeavesAnEmptyReusableTree)
{
    constexpr int kItems = 800;
    std::mt19937 rng(3);
    Reset(kItems);
    Tree tree(64);
    for (int i = 0; i < kItems; ++i) Add(tree, i, RandomBox(rng));
    ASSERT_GT(tree.RootLevel(), 1);
    const int32_t blocks = tree.Pool().BlockCount();

    tree.Clear();
    std::fill(present.begin(), present.end(), 0);
    EXPECT_EQ(tree.RootLevel(), 0);
    EXPECT_EQ(tree.Root()->count, 0);
    EXPECT_TRUE(SearchIds(tree, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}).empty());
    ASSERT_EQ(Check(tree), "");

    // The same entries again need the same nodes, all of which are now on the free list.
    for (int i = 0; i < kItems; ++i) Add(tree, i, rects[static_cast<size_t>(i)]);
    EXPECT_EQ(tree.Pool().BlockCount(), blocks);
    EXPECT_EQ(Check(tree), "");
    const Rect q{0, 0, 2000, 2000};
    EXPECT_EQ(SearchIds(tree, q), BruteIds(q));
}

} // namespace
