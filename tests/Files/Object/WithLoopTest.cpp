// With-loops: target selection, snapshot order, self and other, nesting, bodies that create and destroy.
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Object/Object_EventLists.h"
#include "InstanceFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using Seen = std::vector<QPObjectBase*>;

class WithLoopTest : public testsupport::InstanceWorldTest {
protected:
    struct Visit {
        QPObjectBase* self;
        QPObjectBase* other;
        bool operator==(const Visit& v) const { return self == v.self && other == v.other; }
    };

    // Runs a with-statement the way compiled code does and records self and other at
    // every run of the body.
    int32_t RunWith(const RValue& target, std::vector<Visit>* visits,
                    const std::function<void(QPObjectBase*)>& body = nullptr)
    {
        WithLoop loop;
        const int32_t n = WithLoop::Begin(&loop, &m_self, &m_other, &target);
        if (n > 0) {
            int guard = 0;
            do {
                visits->push_back({m_self, m_other});
                if (body) body(m_self);
            } while (WithLoop::Next(&loop, &m_self) && ++guard < 100);
        }
        WithLoop::End(&loop, &m_self, &m_other);
        return n;
    }

    static Seen Selves(const std::vector<Visit>& visits)
    {
        Seen s;
        for (const Visit& v : visits) s.push_back(v.self);
        return s;
    }

    // Every instance's with-snapshot link is off every list.
    static bool AllLinksDetached()
    {
        for (CInstance* i : Room())
            if (i->m_snapshotLink.list != nullptr || i->m_snapshotLink.next != &i->m_snapshotLink) return false;
        return true;
    }

    QPObjectBase* m_self = nullptr;
    QPObjectBase* m_other = nullptr;
};

TEST_F(WithLoopTest, SingleRunTargetsAndTargetsThatRunNothing)
{
    CObjectDef* o = MakeObject();
    CInstance* self = MakeInstance(o);
    CInstance* other = MakeInstance(o);
    CInstance* target = MakeInstance(o);
    CInstance* destroyed = MakeInstance(o);
    CInstance* deactivated = MakeInstance(o);
    destroyed->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    deactivated->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    RValue structValue = MakeUndefined();
    CreateStruct(&structValue);

    struct Case {
        const char* name;
        RValue target;
        int32_t answer;
        std::vector<Visit> visits;
    };
    const Case cases[] = {
        {"self", MakeReal(-1), 1, {{self, self}}},
        {"self (-6)", MakeReal(-6), 1, {{self, self}}},
        {"other", MakeReal(-2), 1, {{other, self}}},
        {"instance id", MakeReal(target->m_id), 1, {{target, self}}},
        {"instance id as int64", MakeInt64(target->m_id), 1, {{target, self}}},
        {"struct", structValue, 1, {{structValue.obj, self}}},
        {"destroyed id", MakeReal(destroyed->m_id), 0, {}},
        {"deactivated id", MakeReal(deactivated->m_id), 0, {}},
        {"unknown id", MakeReal(deactivated->m_id + 1000), 0, {}},
        {"unknown object", MakeReal(o->m_index + 7), 0, {}},
        {"noone", MakeReal(-4), -1, {}},
        {"global", MakeInt32(-5), -1, {}},
        {"local", MakeReal(-7), -1, {}},
        {"-8", MakeReal(-8), 0, {}},
        {"-9", MakeReal(-9), 0, {}},
        {"-100", MakeReal(-100), 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_self = self;
        m_other = other;
        std::vector<Visit> visits;
        EXPECT_EQ(RunWith(c.target, &visits), c.answer);
        EXPECT_EQ(visits, c.visits);
        EXPECT_EQ(m_self, self);
        EXPECT_EQ(m_other, other);
    }
    FreeValue(&structValue);
}

TEST_F(WithLoopTest, NumericKindsAreConvertedToTheTarget)
{
    CObjectDef* o0 = MakeObject();
    CObjectDef* o1 = MakeObject();
    CInstance* a = MakeInstance(o0);
    CInstance* b = MakeInstance(o1);
    RValue text = MakeUndefined();
    text.str = RefString::Make("0");
    text.flags = 0;
    text.kind = VALUE_STRING;
    const RValue targets[] = {text, MakeBool(true), MakeInt32(1), MakeInt64(0), MakeReal(1.75)};
    const Seen expected[] = {{a}, {b}, {b}, {a}, {b}};
    for (int k = 0; k < 5; ++k) {
        std::vector<Visit> visits;
        RunWith(targets[k], &visits);
        EXPECT_EQ(Selves(visits), expected[k]) << "case " << k;
    }
    FreeValue(&text);
}

TEST_F(WithLoopTest, UnsupportedKindsReportAndRunNothing)
{
    RValue array = MakeUndefined();
    array.arr = CreateArray();
    array.kind = VALUE_ARRAY;
    const RValue targets[] = {MakeUndefined(), MakeNull(), MakePtr(nullptr), MakeUnset(), array};
    for (const RValue& t : targets) {
        SCOPED_TRACE(t.Kind());
        std::vector<Visit> visits;
        EXPECT_EQ(testsupport::ScriptErrorMessage([&] { RunWith(t, &visits); }), "invalid with reference");

        // With errors suppressed the reporter returns: the body still does not run.
        ErrorProbe probe;
        visits.clear();
        m_self = m_other = nullptr;
        EXPECT_EQ(RunWith(t, &visits), 0);
        EXPECT_TRUE(probe.Failed());
        EXPECT_TRUE(visits.empty());
    }
    FreeValue(&array);
}

// The room list A, B, C is run from its end: C, B, A; dead instances are left out.
TEST_F(WithLoopTest, AllRunsTheLiveRoomInstancesFromLastToFirst)
{
    CObjectDef* o = MakeObject();
    CInstance* a = MakeInstance(o);
    CInstance* gone = MakeInstance(o);
    CInstance* b = MakeInstance(o);
    CInstance* asleep = MakeInstance(o);
    CInstance* c = MakeInstance(o);
    gone->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    asleep->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    RValue struct0 = MakeUndefined();
    CreateStruct(&struct0);
    m_self = struct0.obj;

    std::vector<Visit> visits;
    EXPECT_EQ(RunWith(MakeReal(-3), &visits), 3);
    EXPECT_EQ(visits, (std::vector<Visit> {{c, struct0.obj}, {b, struct0.obj}, {a, struct0.obj}}));
    EXPECT_EQ(m_self, struct0.obj);

    // A single live instance runs once, and nothing live runs nothing.
    a->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    c->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    visits.clear();
    EXPECT_EQ(RunWith(MakeReal(-3), &visits), 1);
    EXPECT_EQ(Selves(visits), Seen {b});
    b->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    visits.clear();
    EXPECT_EQ(RunWith(MakeReal(-3), &visits), 0);
    EXPECT_TRUE(visits.empty());

    g_RoomStateHooks.hasCurrentRoom = [] { return false; };
    b->m_instanceFlags = 0;
    EXPECT_EQ(RunWith(MakeReal(-3), &visits), 0);
    FreeValue(&struct0);
}

// The snapshot holds the object with its descendants, then the instances changed into
// exactly the object and those waiting to be reactivated as it; it runs from its end.
TEST_F(WithLoopTest, ObjectSnapshotCollectsDescendantsAndPendingLists)
{
    CObjectDef* parent = MakeObject();
    CObjectDef* child = MakeObject(parent->m_index);
    CObjectDef* other = MakeObject();
    CInstance* p = MakeInstance(parent);
    CInstance* c = MakeInstance(child);
    CInstance* dead = MakeInstance(child);
    CInstance* changedIn = MakeInstance(other);
    CInstance* changedToChild = MakeInstance(other);
    CInstance* waking = MakeInstance(parent);
    CInstance* stillAsleep = MakeInstance(parent);
    dead->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    changedIn->ChangeObject(parent->m_index);
    changedToChild->ChangeObject(child->m_index);
    parent->RemoveInstance(waking);
    g_ActivationList.AppendOnce(waking);
    stillAsleep->SetDeactivated(true);
    g_ActivationList.AppendOnce(stillAsleep);

    std::vector<Visit> visits;
    EXPECT_EQ(RunWith(MakeReal(parent->m_index), &visits), 4);
    EXPECT_EQ(Selves(visits), (Seen {waking, changedIn, c, p}));
    EXPECT_TRUE(AllLinksDetached());

    visits.clear();
    EXPECT_EQ(RunWith(MakeReal(child->m_index), &visits), 2);
    EXPECT_EQ(Selves(visits), (Seen {changedToChild, c}));
}

// A child instance changed into its parent during the pass is in the parent's list (as a
// descendant) and on the object-change list, yet runs once, where it was met last.
TEST_F(WithLoopTest, InstanceMetTwiceRunsOnce)
{
    CObjectDef* parent = MakeObject();
    CObjectDef* child = MakeObject(parent->m_index);
    CInstance* p1 = MakeInstance(parent);
    CInstance* moved = MakeInstance(child);
    CInstance* p2 = MakeInstance(parent);
    moved->ChangeObject(parent->m_index);
    g_ActivationList.AppendOnce(p1);   // reactivated this step: met a second time

    std::vector<Visit> visits;
    EXPECT_EQ(RunWith(MakeReal(parent->m_index), &visits), 3);
    EXPECT_EQ(Selves(visits), (Seen {p1, moved, p2}));
    EXPECT_TRUE(AllLinksDetached());
}

// Instances made by the body are not in the snapshot; instances destroyed before the
// loop are left out, while one destroyed by the body is still run (nothing is re-tested).
TEST_F(WithLoopTest, BodyCreatesAndDestroysInstances)
{
    CObjectDef* o = MakeObject();
    CInstance* a = MakeInstance(o);
    CInstance* b = MakeInstance(o);
    CInstance* c = MakeInstance(o);
    CInstance* gone = MakeInstance(o);
    gone->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;

    std::vector<Visit> visits;
    std::vector<CInstance*> made;
    const int32_t n = RunWith(MakeReal(o->m_index), &visits, [&](QPObjectBase* self) {
        made.push_back(MakeInstance(o));
        if (self == c) a->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    });
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Selves(visits), (Seen {c, b, a}));
    EXPECT_EQ(made.size(), 3u);

    // The same over all.
    visits.clear();
    a->m_instanceFlags = 0;
    RunWith(MakeReal(-3), &visits, [&](QPObjectBase*) { MakeInstance(o); });
    EXPECT_EQ(visits.size(), 6u);   // a, b, c and the three made before
}

TEST_F(WithLoopTest, NestedLoopsRestoreSelfAndOther)
{
    CObjectDef* outerObject = MakeObject();
    CObjectDef* innerObject = MakeObject();
    CInstance* o1 = MakeInstance(outerObject);
    CInstance* o2 = MakeInstance(outerObject);
    CInstance* i1 = MakeInstance(innerObject);
    CInstance* i2 = MakeInstance(innerObject);
    CInstance* caller = MakeInstance(innerObject);
    CInstance* callerOther = MakeInstance(outerObject);
    m_self = caller;
    m_other = callerOther;

    std::vector<Visit> outer;
    std::vector<Visit> inner;
    std::vector<Visit> afterInner;
    RunWith(MakeReal(outerObject->m_index), &outer, [&](QPObjectBase*) {
        // The inner loop over an instance id and one over an object.
        RunWith(MakeReal(i2->m_id), &inner);
        RunWith(MakeReal(innerObject->m_index), &inner);
        afterInner.push_back({m_self, m_other});
    });

    EXPECT_EQ(outer, (std::vector<Visit> {{callerOther, caller}, {o2, caller}, {o1, caller}}));
    EXPECT_EQ(afterInner, outer);
    const std::vector<Visit> expectedInner = {
        {i2, callerOther}, {caller, callerOther}, {i2, callerOther}, {i1, callerOther},
        {i2, o2},          {caller, o2},          {i2, o2},          {i1, o2},
        {i2, o1},          {caller, o1},          {i2, o1},          {i1, o1},
    };
    EXPECT_EQ(inner, expectedInner);
    EXPECT_EQ(m_self, caller);
    EXPECT_EQ(m_other, callerOther);
}

TEST_F(WithLoopTest, NextAfterTheEndMarkStaysAtTheEnd)
{
    CObjectDef* o = MakeObject();
    CInstance* a = MakeInstance(o);
    CInstance* b = MakeInstance(o);
    WithLoop loop;
    QPObjectBase* self = nullptr;
    QPObjectBase* other = nullptr;
    RValue t = MakeReal(o->m_index);
    ASSERT_EQ(WithLoop::Begin(&loop, &self, &other, &t), 2);
    EXPECT_EQ(self, b);
    ASSERT_NE(loop.m_snapshot, nullptr);
    EXPECT_EQ(loop.m_snapshot[0], nullptr);
    EXPECT_EQ(loop.m_snapshot[1], a);
    EXPECT_TRUE(WithLoop::Next(&loop, &self));
    EXPECT_EQ(self, a);
    EXPECT_FALSE(WithLoop::Next(&loop, &self));
    EXPECT_FALSE(WithLoop::Next(&loop, &self));
    EXPECT_EQ(loop.m_cursor, loop.m_snapshot);
    WithLoop::End(&loop, &self, &other);
    EXPECT_EQ(loop.m_snapshot, nullptr);
    EXPECT_EQ(self, nullptr);

    // A single run keeps no snapshot; Next ends it at once.
    t = MakeReal(-1);
    ASSERT_EQ(WithLoop::Begin(&loop, &self, &other, &t), 1);
    EXPECT_EQ(loop.m_snapshot, nullptr);
    EXPECT_FALSE(WithLoop::Next(&loop, &self));
    WithLoop::End(&loop, &self, &other);
}

} // namespace
