// RTree: the pooled two-dimensional R-tree over inclusive rectangles behind collision queries.
//
// A Guttman R-tree with quadratic split. Leaf branches hold an opaque payload (the collision
// code stores instance pointers; the tree only copies and compares them), internal branches
// hold a child node. Nodes come from RTreeNodePool: fixed-size blocks with a free list, so
// inserting, removing and searching never reach the memory manager except when a block is
// added. Rectangles are inclusive: boxes that only touch at an edge or a corner overlap.
#ifndef RUNNER_OBJECT_OBJECT_RTREE_H
#define RUNNER_OBJECT_OBJECT_RTREE_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

// Fixed-size nodes carved from zero-filled blocks of the memory manager. Returned nodes go on
// a free list threaded through their first word and are handed out again before any unused
// node of the newest block; no node goes back to the manager while the pool lives, and the
// destructor frees the blocks and the block array without walking the nodes.
class RTreeNodePool {
public:
    RTreeNodePool(size_t nodeSize, int32_t nodesPerBlock);
    ~RTreeNodePool();
    RTreeNodePool(const RTreeNodePool&) = delete;
    RTreeNodePool& operator=(const RTreeNodePool&) = delete;

    // A node's memory: from the free list, else the newest block, else a new block.
    void* Take();
    // Puts a node on the free list.
    void Give(void* node);

    int32_t NodesPerBlock() const { return m_nodesPerBlock; }
    int32_t BlockCount() const { return m_blockCount; }
    int32_t UsedInNewestBlock() const { return m_usedInNewest; }
    // Nodes ever carved out of the blocks (in use or on the free list).
    int64_t CarvedCount() const
    {
        return static_cast<int64_t>(m_blockCount - 1) * m_nodesPerBlock + m_usedInNewest;
    }
    // Length of the free list; walks it, for diagnostics and tests.
    int64_t CountFree() const;

private:
    void AddBlock();

    size_t m_nodeSize;
    int32_t m_nodesPerBlock;
    uint8_t** m_blocks = nullptr;
    int32_t m_blockCount = 0;
    int32_t m_blockCapacity = 0;
    int32_t m_usedInNewest = 0;
    void* m_freeList = nullptr;
};

template <class DataType, class ElemType, class ElemTypeReal, int MaxNodes, int MinNodes>
class RTree {
    static_assert(MinNodes >= 1 && MinNodes * 2 <= MaxNodes, "a split must leave both halves at the minimum fill");
    static_assert(std::is_trivially_copyable_v<DataType>, "payloads live in raw pooled memory");

public:
    static constexpr int32_t kMaxNodes = MaxNodes;
    static constexpr int32_t kMinNodes = MinNodes;

    // Inclusive bounds.
    struct Rect {
        ElemType minX;
        ElemType minY;
        ElemType maxX;
        ElemType maxY;
        bool operator==(const Rect&) const = default;
    };
    struct Node;
    struct Branch {
        Rect rect;
        Node* child;   // internal levels
        DataType data; // leaf level
    };
    struct Node {
        int32_t count; // branches in use
        int32_t level; // 0 for a leaf, one more per level above; -1 when just handed out
        Branch branches[MaxNodes];
        bool IsInternal() const { return level > 0; }
    };
    // Answers whether the search goes on.
    using SearchCallback = bool (*)(DataType data, void* context);

    // The tree starts as an empty root leaf; nodesPerBlock sizes the pool's blocks.
    explicit RTree(int32_t nodesPerBlock) : m_pool(sizeof(Node), nodesPerBlock)
    {
        m_root = AllocNode();
        m_root->level = 0;
    }
    virtual ~RTree() = default;
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Adds a leaf entry.
    void Insert(const Rect& rect, DataType data)
    {
        Branch b{rect, nullptr, data};
        InsertAt(b, 0);
    }

    // Removes the entry holding data, looking only below branches that overlap rect; the
    // entry's own rectangle is not compared. Answers false when it was found and removed,
    // true when not found. Nodes left under the minimum fill have their branches re-inserted.
    bool Remove(const Rect& rect, DataType data)
    {
        Node* orphans = nullptr;
        if (RemoveRec(rect, data, m_root, &orphans)) return true;
        // The last orphaned node (nearest the root) goes first.
        while (orphans) {
            Node* node = orphans;
            orphans = NextOrphan(node);
            for (int32_t i = 0; i < node->count; ++i) InsertAt(node->branches[i], node->level);
            FreeNode(node);
        }
        if (m_root->count == 1 && m_root->IsInternal()) {
            Node* child = m_root->branches[0].child;
            FreeNode(m_root);
            m_root = child;
        }
        return false;
    }

    // Visits every leaf entry under node that overlaps rect, in branch order. Each hit adds
    // one to hits and, when a callback is given, calls it; answers false when a callback
    // stopped the search.
    bool Search(const Node* node, const Rect& rect, int32_t& hits, SearchCallback callback, void* context) const
    {
        if (!callback) {
            auto count = [](DataType) { return true; };
            return SearchRec(node, rect, hits, count);
        }
        auto call = [callback, context](DataType d) { return callback(d, context); };
        return SearchRec(node, rect, hits, call);
    }
    // The same with an inlined visitor: visit(data) answers whether the search goes on.
    template <class Visitor>
    bool Search(const Node* node, const Rect& rect, int32_t& hits, Visitor&& visit) const
    {
        return SearchRec(node, rect, hits, visit);
    }

    // Returns every node but the root to the pool and leaves an empty root leaf.
    void Clear()
    {
        ReleaseBelow(m_root);
        m_root->count = 0;
        m_root->level = 0;
    }

    Node* Root() const { return m_root; }
    int32_t RootLevel() const { return m_root->level; }
    // Cover of the root's branches: removing with it reaches every entry (the whole-tree
    // fallback after a removal with a stale rectangle found nothing).
    Rect RootCover() const { return Cover(m_root); }
    const RTreeNodePool& Pool() const { return m_pool; }

    static bool Overlaps(const Rect& a, const Rect& b)
    {
        return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
    }
    static Rect Union(const Rect& a, const Rect& b)
    {
        return Rect{a.minX < b.minX ? a.minX : b.minX, a.minY < b.minY ? a.minY : b.minY,
                    a.maxX > b.maxX ? a.maxX : b.maxX, a.maxY > b.maxY ? a.maxY : b.maxY};
    }
    // (maxX - minX) * (maxY - minY) in ElemTypeReal; integral extents are taken in 64 bits
    // so the full int32 range cannot overflow the subtraction.
    static ElemTypeReal Area(const Rect& r) { return Extent(r.minX, r.maxX) * Extent(r.minY, r.maxY); }
    // A rectangle that overlaps no ordinary rectangle: the cover of a node without branches.
    static Rect EmptyRect()
    {
        using L = std::numeric_limits<ElemType>;
        return Rect{L::max(), L::max(), L::lowest(), L::lowest()};
    }
    // Union of a node's branch rectangles (EmptyRect for a node without branches).
    static Rect Cover(const Node* node)
    {
        if (node->count == 0) return EmptyRect();
        Rect r = node->branches[0].rect;
        for (int32_t i = 1; i < node->count; ++i) r = Union(r, node->branches[i].rect);
        return r;
    }

private:
    static constexpr int kSplitTotal = MaxNodes + 1;

    // Working state of one quadratic split: the full node's branches and the new one.
    struct SplitState {
        Branch buffer[kSplitTotal];
        int8_t group[kSplitTotal]; // -1 while unassigned
        int32_t groupCount[2];
        Rect groupCover[2];
        ElemTypeReal groupArea[2];
        ElemTypeReal coverArea; // area of the cover of all entries
    };

    static ElemTypeReal Extent(ElemType lo, ElemType hi)
    {
        if constexpr (std::is_integral_v<ElemType>)
            return static_cast<ElemTypeReal>(static_cast<int64_t>(hi) - static_cast<int64_t>(lo));
        else
            return static_cast<ElemTypeReal>(hi - lo);
    }

    Node* AllocNode()
    {
        Node* node = new (m_pool.Take()) Node;
        node->count = 0;
        node->level = -1;
        return node;
    }
    void FreeNode(Node* node) { m_pool.Give(node); }

    // An orphaned node holds fewer than MinNodes branches, so its last slot is free to carry
    // the link to the next orphan: condensing needs no allocation and no depth limit.
    static void PushOrphan(Node** list, Node* node)
    {
        node->branches[MaxNodes - 1].child = *list;
        *list = node;
    }
    static Node* NextOrphan(Node* node) { return node->branches[MaxNodes - 1].child; }

    // Adds a branch to a node of the given level (0 for entries; a child's level + 1 for
    // subtrees), growing a new root above the old one when the root splits.
    void InsertAt(const Branch& branch, int32_t level)
    {
        Node* sibling = nullptr;
        if (!InsertRec(branch, m_root, &sibling, level)) return;
        Node* root = AllocNode();
        root->level = m_root->level + 1;
        root->branches[0] = Branch{Cover(m_root), m_root, DataType{}};
        root->branches[1] = Branch{Cover(sibling), sibling, DataType{}};
        root->count = 2;
        m_root = root;
    }

    // Descends by least enlargement to the target level; answers true when node split, with
    // the new sibling in *sibling.
    bool InsertRec(const Branch& branch, Node* node, Node** sibling, int32_t level)
    {
        if (node->level > level) {
            const int32_t index = PickBranch(branch.rect, node);
            Branch& chosen = node->branches[index];
            Node* childSibling = nullptr;
            if (!InsertRec(branch, chosen.child, &childSibling, level)) {
                chosen.rect = Union(branch.rect, chosen.rect);
                return false;
            }
            chosen.rect = Cover(chosen.child);
            return AddBranch(Branch{Cover(childSibling), childSibling, DataType{}}, node, sibling);
        }
        return AddBranch(branch, node, sibling);
    }

    // The branch whose rectangle grows least to take rect; ties go to the smaller area, then
    // to the earlier branch.
    static int32_t PickBranch(const Rect& rect, const Node* node)
    {
        int32_t best = 0;
        ElemTypeReal bestIncrease = 0;
        ElemTypeReal bestArea = 0;
        for (int32_t i = 0; i < node->count; ++i) {
            const Rect& current = node->branches[i].rect;
            const ElemTypeReal area = Area(current);
            const ElemTypeReal increase = Area(Union(rect, current)) - area;
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = i;
                bestIncrease = increase;
                bestArea = area;
            }
        }
        return best;
    }

    // Appends the branch, or splits a full node; answers true on a split.
    bool AddBranch(const Branch& branch, Node* node, Node** sibling)
    {
        if (node->count < MaxNodes) {
            node->branches[node->count++] = branch;
            return false;
        }
        *sibling = SplitNode(node, branch);
        return true;
    }

    static void DisconnectBranch(Node* node, int32_t index)
    {
        node->branches[index] = node->branches[node->count - 1];
        --node->count;
    }

    // Quadratic split of a full node plus one branch: group 0 stays in node, group 1 goes to
    // a new node of the same level, each in buffer order. Answers the new node.
    Node* SplitNode(Node* node, const Branch& extra)
    {
        SplitState s;
        for (int32_t i = 0; i < MaxNodes; ++i) s.buffer[i] = node->branches[i];
        s.buffer[MaxNodes] = extra;
        Rect all = s.buffer[0].rect;
        for (int i = 1; i < kSplitTotal; ++i) all = Union(all, s.buffer[i].rect);
        s.coverArea = Area(all);
        s.groupCount[0] = s.groupCount[1] = 0;
        s.groupCover[0] = s.groupCover[1] = all; // replaced by each group's first entry
        s.groupArea[0] = s.groupArea[1] = 0;
        for (int i = 0; i < kSplitTotal; ++i) s.group[i] = -1;

        ChoosePartition(s);

        Node* fresh = AllocNode();
        fresh->level = node->level;
        node->count = 0;
        for (int i = 0; i < kSplitTotal; ++i) {
            Node* target = s.group[i] == 0 ? node : fresh;
            target->branches[target->count++] = s.buffer[i];
        }
        return fresh;
    }

    // Seeds are the pair wasting the most area together; then the entry with the strongest
    // preference joins its group until one group is so full that the other needs the rest.
    static void ChoosePartition(SplitState& s)
    {
        constexpr int32_t kGroupLimit = kSplitTotal - MinNodes;
        ElemTypeReal area[kSplitTotal];
        for (int i = 0; i < kSplitTotal; ++i) area[i] = Area(s.buffer[i].rect);

        // Every waste is at least minus the cover's area, so the first pair is always taken
        // and the seeds are two distinct entries even when all rectangles coincide.
        int seed0 = 0, seed1 = 1;
        bool taken = false;
        ElemTypeReal worst = -1 - s.coverArea;
        for (int a = 0; a < kSplitTotal - 1; ++a) {
            for (int b = a + 1; b < kSplitTotal; ++b) {
                const ElemTypeReal waste = Area(Union(s.buffer[a].rect, s.buffer[b].rect)) - area[a] - area[b];
                if (waste > worst || (!taken && waste == worst)) {
                    worst = waste;
                    seed0 = a;
                    seed1 = b;
                    taken = true;
                }
            }
        }
        Classify(s, seed0, 0);
        Classify(s, seed1, 1);

        while (s.groupCount[0] + s.groupCount[1] < kSplitTotal && s.groupCount[0] < kGroupLimit &&
               s.groupCount[1] < kGroupLimit) {
            ElemTypeReal biggestDiff = -1;
            int chosen = -1;
            int chosenGroup = 0;
            for (int i = 0; i < kSplitTotal; ++i) {
                if (s.group[i] >= 0) continue;
                const Rect& r = s.buffer[i].rect;
                const ElemTypeReal growth0 = Area(Union(r, s.groupCover[0])) - s.groupArea[0];
                const ElemTypeReal growth1 = Area(Union(r, s.groupCover[1])) - s.groupArea[1];
                ElemTypeReal diff = growth1 - growth0;
                int group = 0;
                if (!(diff >= 0)) {
                    group = 1;
                    diff = -diff;
                }
                if (chosen < 0 || diff > biggestDiff ||
                    (diff == biggestDiff && s.groupCount[group] < s.groupCount[chosenGroup])) {
                    biggestDiff = diff;
                    chosen = i;
                    chosenGroup = group;
                }
            }
            Classify(s, chosen, chosenGroup);
        }

        if (s.groupCount[0] + s.groupCount[1] < kSplitTotal) {
            const int rest = s.groupCount[0] >= kGroupLimit ? 1 : 0;
            for (int i = 0; i < kSplitTotal; ++i)
                if (s.group[i] < 0) Classify(s, i, rest);
        }
    }

    static void Classify(SplitState& s, int index, int group)
    {
        s.group[index] = static_cast<int8_t>(group);
        s.groupCover[group] =
            s.groupCount[group] == 0 ? s.buffer[index].rect : Union(s.buffer[index].rect, s.groupCover[group]);
        s.groupArea[group] = Area(s.groupCover[group]);
        ++s.groupCount[group];
    }

    // Answers true when the entry was not found below node. On a find, a child left under
    // the minimum fill is orphaned and unlinked; otherwise its branch shrinks to its cover.
    bool RemoveRec(const Rect& rect, DataType data, Node* node, Node** orphans)
    {
        if (node->IsInternal()) {
            for (int32_t i = 0; i < node->count; ++i) {
                Branch& b = node->branches[i];
                if (!Overlaps(rect, b.rect)) continue;
                if (RemoveRec(rect, data, b.child, orphans)) continue;
                if (b.child->count >= MinNodes) {
                    b.rect = Cover(b.child);
                } else {
                    PushOrphan(orphans, b.child);
                    DisconnectBranch(node, i);
                }
                return false;
            }
            return true;
        }
        for (int32_t i = 0; i < node->count; ++i) {
            if (node->branches[i].data == data) {
                DisconnectBranch(node, i);
                return false;
            }
        }
        return true;
    }

    template <class Visitor>
    static bool SearchRec(const Node* node, const Rect& rect, int32_t& hits, Visitor& visit)
    {
        if (node->IsInternal()) {
            for (int32_t i = 0; i < node->count; ++i) {
                const Branch& b = node->branches[i];
                if (Overlaps(rect, b.rect) && !SearchRec(b.child, rect, hits, visit)) return false;
            }
            return true;
        }
        for (int32_t i = 0; i < node->count; ++i) {
            const Branch& b = node->branches[i];
            if (!Overlaps(rect, b.rect)) continue;
            ++hits;
            if (!visit(b.data)) return false;
        }
        return true;
    }

    // Returns every node below node to the pool.
    void ReleaseBelow(Node* node)
    {
        if (!node->IsInternal()) return;
        for (int32_t i = 0; i < node->count; ++i) {
            ReleaseBelow(node->branches[i].child);
            FreeNode(node->branches[i].child);
        }
    }

    RTreeNodePool m_pool;
    Node* m_root;
};

#endif
