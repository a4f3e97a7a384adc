// Per-event object lists, the collision pair table, instance passes and the instance iterator.
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Object/Object_EventLists.h"
#include "InstanceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class EventListsTest : public testsupport::InstanceWorldTest {
protected:
    static std::vector<CInstance*>& Deactivated()
    {
        static std::vector<CInstance*> list;
        return list;
    }

    void SetUp() override
    {
        InstanceWorldTest::SetUp();
        Deactivated().clear();
        g_HeaderFeatureWord = 0;
        g_RoomStateHooks.firstDeactivatedInstance = []() -> CInstance* { return Deactivated().empty() ? nullptr : Deactivated()[0]; };
        g_RoomStateHooks.nextDeactivatedInstance = [](CInstance* i) -> CInstance* {
            auto& d = Deactivated();
            auto it = std::find(d.begin(), d.end(), i);
            return it == d.end() || it + 1 == d.end() ? nullptr : *(it + 1);
        };
    }

    void TearDown() override
    {
        // Deactivated instances go back to the room list so the base fixture releases them.
        for (CInstance* i : Deactivated()) Room().push_back(i);
        Deactivated().clear();
        g_RoomStateHooks.firstDeactivatedInstance = nullptr;
        g_RoomStateHooks.nextDeactivatedInstance = nullptr;
        g_HeaderFeatureWord = 0;
        FreeEventObjectLists();
        InstanceWorldTest::TearDown();
        for (ObjectEvent* e : m_events) delete e;
    }

    ObjectEvent* AddEvent(CObjectDef* object, int32_t type, int32_t subtype)
    {
        auto* e = new ObjectEvent();
        e->m_owner = object->m_index;
        object->InsertEvent(MakeEventKey(type, subtype), e);
        m_events.push_back(e);
        return e;
    }

    static std::vector<int32_t> ListOf(int32_t type, int32_t subtype)
    {
        int32_t count = 0;
        const int32_t* indices = GetEventObjectList(type, subtype, &count);
        return count ? std::vector<int32_t>(indices, indices + count) : std::vector<int32_t> {};
    }

    // Moves an instance from the room's active list to its deactivated list, as the frame
    // does once an instance's deactivation is applied.
    static void MoveToDeactivatedList(CInstance* i)
    {
        auto& r = Room();
        r.erase(std::find(r.begin(), r.end(), i));
        Deactivated().push_back(i);
        i->SetDeactivated(true);
        if (i->m_object) i->m_object->RemoveInstance(i);
    }

    static std::vector<QPObjectBase*> Iterate(int32_t target, QPObjectBase* self = nullptr, QPObjectBase* other = nullptr,
                                              bool includeDeactivated = false)
    {
        std::vector<QPObjectBase*> seen;
        InstanceIterator it;
        it.Begin(target, self, other, includeDeactivated);
        for (QPObjectBase* o = it.Current(); o; o = it.Current()) {
            seen.push_back(o);
            it.Next();
            if (seen.size() > 100) break;   // a runaway iterator fails the comparison
        }
        return seen;
    }

    using Seen = std::vector<QPObjectBase*>;
    std::vector<ObjectEvent*> m_events;
};

// ---------------------------------------------------------------------------
// Per-event lists

TEST_F(EventListsTest, ListsHoldOwnAndInheritedEventsInObjectIndexOrder)
{
    CObjectDef* parent = MakeObject();
    CObjectDef* plain = MakeObject();
    CObjectDef* child = MakeObject(parent->m_index);
    CObjectDef* grandchild = MakeObject(child->m_index);
    AddEvent(parent, EVENT_STEP, 1);
    AddEvent(plain, EVENT_STEP, 1);
    AddEvent(child, EVENT_CREATE, 0);
    child->InheritEvents();
    grandchild->InheritEvents();
    BuildEventObjectLists();

    EXPECT_EQ(ListOf(EVENT_STEP, 1), (std::vector<int32_t> {0, 1, 2, 3}));
    EXPECT_EQ(ListOf(EVENT_CREATE, 0), (std::vector<int32_t> {2, 3}));
    EXPECT_TRUE(ListOf(EVENT_STEP, 0).empty());
}

// Each type is listed only up to its last subtype; collision, trigger and clean-up
// events get no lists at all.
TEST_F(EventListsTest, SubtypeLimitsAndUnlistedTypes)
{
    struct Case {
        int32_t type;
        int32_t subtype;
        bool listed;
    };
    const Case cases[] = {
        {EVENT_CREATE, 0, true},        {EVENT_CREATE, 1, false},       {EVENT_DESTROY, 0, true},
        {EVENT_DESTROY, 1, false},      {EVENT_ALARM, 12, true},        {EVENT_ALARM, 13, false},
        {EVENT_STEP, 16, true},         {EVENT_STEP, 17, false},        {EVENT_COLLISION, 0, false},
        {EVENT_KEYBOARD, 128, true},    {EVENT_KEYBOARD, 129, false},   {EVENT_MOUSE, 128, true},
        {EVENT_MOUSE, 129, false},      {EVENT_OTHER, 128, true},       {EVENT_OTHER, 129, false},
        {EVENT_DRAW, 77, true},         {EVENT_DRAW, 78, false},        {EVENT_KEYPRESS, 128, true},
        {EVENT_KEYPRESS, 129, false},   {EVENT_KEYRELEASE, 128, true},  {EVENT_KEYRELEASE, 129, false},
        {EVENT_TRIGGER, 0, false},      {EVENT_CLEANUP, 0, false},      {EVENT_GESTURE, 128, true},
        {EVENT_GESTURE, 129, false},    {EVENT_PRE_CREATE, 0, true},    {EVENT_PRE_CREATE, 1, false},
    };
    CObjectDef* o = MakeObject();
    for (const Case& c : cases) AddEvent(o, c.type, c.subtype);
    BuildEventObjectLists();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << c.type << "," << c.subtype);
        EXPECT_EQ(ListOf(c.type, c.subtype), c.listed ? std::vector<int32_t> {0} : std::vector<int32_t> {});
    }
    int32_t count = -1;
    EXPECT_EQ(GetEventObjectList(EVENT_TYPE_COUNT, 0, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(GetEventObjectList(EVENT_STEP, 256, &count), nullptr);
    EXPECT_EQ(GetEventObjectList(-1, 0, &count), nullptr);
}

TEST_F(EventListsTest, RebuildKeepsStorageGrowsByFiveAndFreeReleasesIt)
{
    std::vector<CObjectDef*> objects;
    for (int i = 0; i < 7; ++i) {
        objects.push_back(MakeObject());
        AddEvent(objects.back(), EVENT_DRAW, 0);
    }
    BuildEventObjectLists();
    EventObjectList& list = g_EventObjectLists[EVENT_DRAW][0];
    EXPECT_EQ(list.capacity, 10);
    EXPECT_EQ(g_EventObjectCounts[EVENT_DRAW][0], 7);
    const int32_t* storage = list.indices;

    for (int i = 0; i < 5; ++i) objects[i]->RemoveEvent(MakeEventKey(EVENT_DRAW, 0));
    BuildEventObjectLists();
    EXPECT_EQ(ListOf(EVENT_DRAW, 0), (std::vector<int32_t> {5, 6}));
    EXPECT_EQ(list.capacity, 10);
    EXPECT_EQ(list.indices, storage);

    // A deleted object leaves a hole in the index range and is passed over.
    Object_Delete(5);
    BuildEventObjectLists();
    EXPECT_EQ(ListOf(EVENT_DRAW, 0), (std::vector<int32_t> {6}));

    FreeEventObjectLists();
    EXPECT_EQ(list.capacity, 0);
    EXPECT_EQ(list.indices, nullptr);
    EXPECT_EQ(g_EventObjectCounts[EVENT_DRAW][0], 0);
    EXPECT_TRUE(ListOf(EVENT_DRAW, 0).empty());
}

// A pass reaches every instance once through its own object, even when the event is
// inherited, and does not reach instances made while it runs.
TEST_F(EventListsTest, PassVisitsEachInstanceOnceAndSkipsInstancesMadeDuringIt)
{
    CObjectDef* parent = MakeObject();
    CObjectDef* child = MakeObject(parent->m_index);
    CObjectDef* silent = MakeObject();
    AddEvent(parent, EVENT_STEP, 0);
    child->InheritEvents();
    BuildEventObjectLists();
    CInstance* p1 = MakeInstance(parent);
    CInstance* c1 = MakeInstance(child);
    CInstance* p2 = MakeInstance(parent);
    MakeInstance(silent);

    const int64_t before = InstancePassCounter;
    const int64_t stamp = BeginInstancePass();
    EXPECT_EQ(stamp, before);
    EXPECT_EQ(InstancePassCounter, before + 1);

    std::vector<CInstance*> visited;
    std::vector<CInstance*> made;
    ForEachInstanceWithEvent(EVENT_STEP, 0, stamp, [&](CInstance* i) {
        visited.push_back(i);
        // Each visit makes an instance of both objects; none of them may be visited.
        made.push_back(MakeInstance(parent));
        made.push_back(MakeInstance(child));
    });
    EXPECT_EQ(visited, (std::vector<CInstance*> {p1, p2, c1}));
    for (CInstance* m : made) EXPECT_TRUE(CreatedDuringPass(m, stamp));

    // The next pass reaches them.
    visited.clear();
    ForEachInstanceWithEvent(EVENT_STEP, 0, BeginInstancePass(), [&](CInstance* i) { visited.push_back(i); });
    EXPECT_EQ(visited.size(), 3u + made.size());
}

// ---------------------------------------------------------------------------
// Collision pairs

TEST_F(EventListsTest, CollisionPairsAreStoredOnceInTheDirectionMetFirst)
{
    for (int i = 0; i < 6; ++i) MakeObject();
    AddEvent(Object_Get(2), EVENT_COLLISION, 1);
    AddEvent(Object_Get(1), EVENT_COLLISION, 2);
    AddEvent(Object_Get(5), EVENT_COLLISION, 3);
    AddEvent(Object_Get(4), EVENT_COLLISION, 4);
    g_HeaderFeatureWord = FEATURE_COLLISION_PAIRS;
    BuildEventObjectLists();

    struct Pair {
        int32_t first, second;
    };
    const Pair expected[] = {{1, 2}, {4, 4}, {5, 3}};
    ASSERT_EQ(g_CollisionPairCount, 3);
    for (int k = 0; k < 3; ++k) {
        const CollisionPair& p = g_CollisionPairs[k];
        EXPECT_EQ(p.first, expected[k].first);
        EXPECT_EQ(p.second, expected[k].second);
        EXPECT_EQ(p.firstObject, Object_Get(expected[k].first));
        EXPECT_EQ(p.secondObject, Object_Get(expected[k].second));
        EXPECT_TRUE(p.active);
    }
    EXPECT_EQ(g_CollisionPairCapacity, 5);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ((Object_Get(i)->m_flags & OBJFLAG_COLLISION_EVENTS) != 0, i != 0) << "object " << i;
    // Collision events have no per-event lists.
    EXPECT_TRUE(ListOf(EVENT_COLLISION, 1).empty());

    // A rebuild starts from an empty table and finds the same pairs.
    BuildEventObjectLists();
    EXPECT_EQ(g_CollisionPairCount, 3);
}

TEST_F(EventListsTest, CollisionModeFollowsPhysicsObjectsAndTheHeaderBit)
{
    struct Case {
        const char* name;
        uint64_t feature;
        bool physicsObject;
        int32_t pairs;
    };
    const Case cases[] = {
        {"light", ~FEATURE_COLLISION_PAIRS, false, 0},
        {"header bit", FEATURE_COLLISION_PAIRS, false, 1},
        {"physics object", 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object_FreeAll();
        InitObjectTable();
        CObjectDef* a = MakeObject();
        CObjectDef* b = MakeObject();
        CObjectDef* bystander = MakeObject();
        bystander->m_usesPhysics = c.physicsObject;
        AddEvent(a, EVENT_COLLISION, b->m_index);
        g_HeaderFeatureWord = c.feature;
        BuildEventObjectLists();
        EXPECT_EQ(g_CollisionPairCount, c.pairs);
        EXPECT_TRUE(a->m_flags & OBJFLAG_COLLISION_EVENTS);
        EXPECT_TRUE(b->m_flags & OBJFLAG_COLLISION_EVENTS);
        EXPECT_FALSE(bystander->m_flags & OBJFLAG_COLLISION_EVENTS);
    }
}

// An event with an index that names no object can never fire: no pair and no flags.
TEST_F(EventListsTest, CollisionWithMissingObjectIsPassedOver)
{
    CObjectDef* a = MakeObject();
    MakeObject();
    AddEvent(a, EVENT_COLLISION, 1);
    Object_Delete(1);
    g_HeaderFeatureWord = FEATURE_COLLISION_PAIRS;
    BuildEventObjectLists();
    EXPECT_EQ(g_CollisionPairCount, 0);
    EXPECT_FALSE(a->m_flags & OBJFLAG_COLLISION_EVENTS);
}

// ---------------------------------------------------------------------------
// Instance iterator

TEST_F(EventListsTest, IteratorSingleTargets)
{
    CObjectDef* o = MakeObject();
    CInstance* self = MakeInstance(o);
    CInstance* other = MakeInstance(o);
    CInstance* dead = MakeInstance(o);
    dead->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;

    struct Case {
        int32_t target;
        Seen expected;
    };
    const Case cases[] = {
        {TARGET_SELF, {self}},
        {TARGET_OTHER, {other}},
        {TARGET_GLOBAL, {g_GlobalObject}},
        {other->m_id, {other}},
        {dead->m_id, {dead}},          // flags are the caller's business
        {dead->m_id + 1000, {}},       // no such id
        {TARGET_NOONE, {}},
        {TARGET_LOCAL, {}},
        {-8, {}},
        {o->m_index + 50, {}},         // no such object
    };
    for (const Case& c : cases) EXPECT_EQ(Iterate(c.target, self, other), c.expected) << "target " << c.target;

    // Self and other may be structs.
    RValue s = MakeUndefined();
    CreateStruct(&s);
    EXPECT_EQ(Iterate(TARGET_SELF, s.obj, nullptr), Seen {s.obj});
    EXPECT_EQ(InstanceIterator::AsInstance(s.obj), nullptr);
    EXPECT_EQ(InstanceIterator::AsInstance(self), self);
    FreeValue(&s);
}

TEST_F(EventListsTest, IteratorOverAllWalksTheRoomListInOrder)
{
    CObjectDef* o = MakeObject();
    CInstance* a = MakeInstance(o);
    CInstance* b = MakeInstance(o);
    CInstance* c = MakeInstance(o);
    a->m_depth = 10;
    b->m_depth = 20;
    c->m_depth = 30;
    c->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_EQ(Iterate(TARGET_ALL), (Seen {a, b, c}));

    g_RoomStateHooks.hasCurrentRoom = [] { return false; };
    EXPECT_TRUE(Iterate(TARGET_ALL).empty());
}

// An object index walks the object with its descendants, then the instances changed into
// exactly that object and those waiting to be reactivated as it, then (on request) the
// room's deactivated instances of the object or a descendant.
TEST_F(EventListsTest, IteratorOverAnObjectWalksDescendantsPendingListsAndDeactivated)
{
    CObjectDef* parent = MakeObject();
    CObjectDef* child = MakeObject(parent->m_index);
    CObjectDef* other = MakeObject();
    CInstance* p = MakeInstance(parent);
    CInstance* c = MakeInstance(child);
    CInstance* changedIn = MakeInstance(other);
    CInstance* changedToChild = MakeInstance(other);
    CInstance* reactivating = MakeInstance(parent);
    CInstance* asleepChild = MakeInstance(child);
    CInstance* asleepOther = MakeInstance(other);

    changedIn->ChangeObject(parent->m_index);
    changedToChild->ChangeObject(child->m_index);
    MoveToDeactivatedList(asleepOther);
    MoveToDeactivatedList(reactivating);
    reactivating->SetDeactivated(false);
    g_ActivationList.AppendOnce(reactivating);
    MoveToDeactivatedList(asleepChild);

    EXPECT_EQ(Iterate(parent->m_index), (Seen {p, c, changedIn, reactivating}));
    // The deactivated list matches descendants; the pending lists match the index exactly.
    EXPECT_EQ(Iterate(parent->m_index, nullptr, nullptr, true), (Seen {p, c, changedIn, reactivating, reactivating, asleepChild}));
    EXPECT_EQ(Iterate(child->m_index), (Seen {c, changedToChild}));

    // Without a current room the deactivated list is not walked.
    g_RoomStateHooks.hasCurrentRoom = [] { return false; };
    EXPECT_EQ(Iterate(parent->m_index, nullptr, nullptr, true), (Seen {p, c, changedIn, reactivating}));
}

TEST_F(EventListsTest, IteratorOverAnObjectWithoutInstancesFindsInstancesChangedIntoIt)
{
    CObjectDef* target = MakeObject();
    CObjectDef* source = MakeObject();
    CInstance* a = MakeInstance(source);
    CInstance* b = MakeInstance(source);
    MakeInstance(source);
    EXPECT_TRUE(Iterate(target->m_index).empty());
    b->ChangeObject(target->m_index);
    a->ChangeObject(target->m_index);
    EXPECT_EQ(Iterate(target->m_index), (Seen {b, a}));
    // The source object still lists them until the pass ends.
    EXPECT_EQ(Iterate(source->m_index).size(), 3u);
}

} // namespace
