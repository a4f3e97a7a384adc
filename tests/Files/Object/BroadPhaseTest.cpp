// The collision pass: pairs found through the tree, both events, solid resolution, carry-over.
#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventLists.h"
#include "SpriteFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

struct Hit {
    CInstance* self;
    CInstance* other;
};
std::vector<Hit> s_hits;

enum : int32_t { kRecordHit, kDestroyOther, kFunctionCount };

RValue* RecordHit(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    s_hits.push_back({static_cast<CInstance*>(self), static_cast<CInstance*>(other)});
    return result;
}

RValue* DestroyOther(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    s_hits.push_back({static_cast<CInstance*>(self), static_cast<CInstance*>(other)});
    static_cast<CInstance*>(other)->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    return result;
}

CompiledScriptEntry s_table[kFunctionCount] = {
    {"ksl_Object_broad_RecordHit", &RecordHit, nullptr},
    {"ksl_Object_broad_DestroyOther", &DestroyOther, nullptr},
};

class BroadPhaseTest : public testsupport::SpriteWorldTest {
protected:
    void SetUp() override
    {
        SpriteWorldTest::SetUp();
        s_hits.clear();
        Link(s_table, kFunctionCount);
        RebuildCollisionTree(true);
        m_box = AddSprite(10, 10);
    }

    void TearDown() override
    {
        FreeEventObjectLists();
        ResetCollisionTree();
        SpriteWorldTest::TearDown();
    }

    // Objects and their collision events are set; the per-event lists mark the participants.
    void Ready()
    {
        BuildEventObjectLists();
        for (CInstance* i : Room()) AddToCollisionTree(i);
    }

    CInstance* Spawn(CObjectDef* object, float x, float y)
    {
        CInstance* i = MakeInstance(object, x, y);
        i->SetSpriteIndex(m_box);
        i->Compute_BoundingBox(false);
        return i;
    }

    int32_t m_box = -1;
};

TEST_F(BroadPhaseTest, OverlappingInstancesRunBothEventsOncePerPass)
{
    CObjectDef* a = MakeObject();
    CObjectDef* b = MakeObject();
    AddEvent(a, EVENT_COLLISION, b->m_index, kRecordHit);
    AddEvent(b, EVENT_COLLISION, a->m_index, kRecordHit);
    CInstance* p = Spawn(a, 0, 0);
    CInstance* q = Spawn(b, 5, 5);
    Ready();
    HandleCollision();
    ASSERT_EQ(s_hits.size(), 2u);
    // Both searched in this pass: one pair, both events, the first searcher first.
    EXPECT_EQ(s_hits[0].other, s_hits[1].self);
    EXPECT_EQ(s_hits[0].self, s_hits[1].other);
    std::set<CInstance*> selves = {s_hits[0].self, s_hits[1].self};
    EXPECT_EQ(selves, (std::set<CInstance*> {p, q}));

    // Still overlapping next step without moving: the events fire again.
    s_hits.clear();
    HandleCollision();
    EXPECT_EQ(s_hits.size(), 2u);
}

TEST_F(BroadPhaseTest, OneSidedEventRunsOnlyThatSide)
{
    CObjectDef* a = MakeObject();
    CObjectDef* b = MakeObject();
    AddEvent(a, EVENT_COLLISION, b->m_index, kRecordHit);
    CInstance* p = Spawn(a, 0, 0);
    Spawn(b, 9, 9);   // the boxes share only their corner pixel
    Ready();
    HandleCollision();
    ASSERT_EQ(s_hits.size(), 1u);
    EXPECT_EQ(s_hits[0].self, p);
}

TEST_F(BroadPhaseTest, SeparateBoxesMakeNoPair)
{
    CObjectDef* a = MakeObject();
    AddEvent(a, EVENT_COLLISION, a->m_index, kRecordHit);
    Spawn(a, 0, 0);
    Spawn(a, 10, 0);   // boxes 0..9 and 10..19
    Ready();
    HandleCollision();
    EXPECT_TRUE(s_hits.empty());
}

TEST_F(BroadPhaseTest, SolidPairsEndTheStepAtTheirPreviousPositions)
{
    CObjectDef* a = MakeObject(-1, OBJFLAG_SOLID);
    AddEvent(a, EVENT_COLLISION, a->m_index, kRecordHit);
    CInstance* p = Spawn(a, 0, 0);
    CInstance* q = Spawn(a, 20, 0);
    Ready();
    // Moving into each other: the step starts at (0,0) and (20,0), both move 12 towards.
    p->m_hspeed = 12;
    q->m_hspeed = -12;
    p->SetPosition(12, 0);
    q->SetPosition(8, 0);
    HandleCollision();
    EXPECT_FALSE(s_hits.empty());
    EXPECT_EQ(p->m_x, 0.0f);
    EXPECT_EQ(q->m_x, 20.0f);
}

TEST_F(BroadPhaseTest, InstancesDestroyedByAnEarlierPairTakePartInNoLaterPair)
{
    CObjectDef* killer = MakeObject();
    CObjectDef* victim = MakeObject();
    CObjectDef* bystander = MakeObject();
    AddEvent(killer, EVENT_COLLISION, victim->m_index, kDestroyOther);
    AddEvent(bystander, EVENT_COLLISION, victim->m_index, kRecordHit);
    // The last instance added searches first, so the killer's pair is handled first.
    Spawn(bystander, 6, 6);
    CInstance* v = Spawn(victim, 3, 3);
    Spawn(killer, 0, 0);
    Ready();
    HandleCollision();
    for (const Hit& h : s_hits) {
        if (h.self->m_objectIndex == bystander->m_index) ADD_FAILURE() << "the destroyed victim met the bystander";
    }
    EXPECT_TRUE(v->m_instanceFlags & INSTANCE_FLAG_DESTROYED);
}

TEST_F(BroadPhaseTest, EveryOverlappingPairIsFoundExactlyOnceAgainstAllPairs)
{
    CObjectDef* a = MakeObject();
    AddEvent(a, EVENT_COLLISION, a->m_index, kRecordHit);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, 300);
    std::vector<CInstance*> all;
    for (int k = 0; k < 300; ++k) all.push_back(Spawn(a, std::floor(pos(rng)), std::floor(pos(rng))));
    Ready();
    HandleCollision();
    std::set<std::pair<CInstance*, CInstance*>> found;
    for (const Hit& h : s_hits) found.insert({std::min(h.self, h.other), std::max(h.self, h.other)});
    // Each pair runs both events: twice as many hits as pairs.
    EXPECT_EQ(s_hits.size(), 2 * found.size());
    std::set<std::pair<CInstance*, CInstance*>> expected;
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            if (all[i]->Collision_Instance(all[j], true, false))
                expected.insert({std::min(all[i], all[j]), std::max(all[i], all[j])});
    EXPECT_EQ(found, expected);
}

TEST_F(BroadPhaseTest, RebuildWithoutARoomLeavesAnEmptyTree)
{
    g_RoomStateHooks.hasCurrentRoom = [] { return false; };
    RebuildCollisionTree(true);
    ASSERT_NE(g_CollisionTree, nullptr);
    EXPECT_EQ(g_CollisionTree->Root()->count, 0);
}

} // namespace
