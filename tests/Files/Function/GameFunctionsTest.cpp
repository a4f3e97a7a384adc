// The instance built-ins called through the registry, with the room and cores they drive.
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Game.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Instances.h"
#include "Files/Object/SpriteFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct Logged {
    std::string event;
    int32_t id;
    int32_t object;
};
std::vector<Logged> s_log;
double s_numberAfterDestroy = -100;

RValue CallBuiltin(const char* name, QPObjectBase* self, std::initializer_list<RValue> args,
                   QPObjectBase* other = nullptr);

void Record(const char* event, QPObjectBase* self)
{
    auto* i = static_cast<CInstance*>(self);
    s_log.push_back({event, i->m_id, i->m_objectIndex});
}

RValue* OnPreCreate(QPObjectBase* self, QPObjectBase*, RValue* r, int, RValue**)
{
    Record("precreate", self);
    return r;
}
RValue* OnCreate(QPObjectBase* self, QPObjectBase*, RValue* r, int, RValue**)
{
    Record("create", self);
    return r;
}
RValue* OnDestroy(QPObjectBase* self, QPObjectBase*, RValue* r, int, RValue**)
{
    Record("destroy", self);
    return r;
}
RValue* OnCleanUp(QPObjectBase* self, QPObjectBase*, RValue* r, int, RValue**)
{
    Record("cleanup", self);
    return r;
}
// A step event that destroys itself twice and then counts itself.
RValue* DestroySelfTwice(QPObjectBase* self, QPObjectBase* other, RValue* r, int, RValue**)
{
    CallBuiltin("instance_destroy", self, {}, other);
    CallBuiltin("instance_destroy", self, {}, other);
    s_numberAfterDestroy = CallBuiltin("instance_number", self, {MakeReal(TARGET_SELF)}, other).real;
    return r;
}

enum : int32_t { kPreCreate, kCreate, kDestroy, kCleanUp, kDestroySelfTwice, kFunctionCount };
CompiledScriptEntry s_table[kFunctionCount] = {
    {"ksl_game_PreCreate", &OnPreCreate, nullptr},
    {"ksl_game_Create", &OnCreate, nullptr},
    {"ksl_game_Destroy", &OnDestroy, nullptr},
    {"ksl_game_CleanUp", &OnCleanUp, nullptr},
    {"ksl_game_DestroySelfTwice", &DestroySelfTwice, nullptr},
};

RValue CallBuiltin(const char* name, QPObjectBase* self, std::initializer_list<RValue> args, QPObjectBase* other)
{
    int32_t index = -1;
    EXPECT_TRUE(FindFunctionId(name, &index)) << name;
    std::vector<RValue> values(args);
    std::vector<RValue*> pointers;
    for (RValue& v : values) pointers.push_back(&v);
    RValue result = MakeUndefined();
    CallBuiltinByIndex(self, other ? other : self, &result, static_cast<int>(values.size()), index,
                       pointers.data());
    return result;
}

RValue R(double d) { return MakeReal(d); }

class GameFunctionsTest : public testsupport::SpriteWorldTest {
protected:
    void SetUp() override
    {
        SpriteWorldTest::SetUp();
        m_savedRoomHooks = g_RoomStateHooks;
        m_savedInstanceHooks = g_InstanceHooks;
        Link(s_table, kFunctionCount);
        FreeBuiltinFunctions();
        InitGameFunctions();
        LastInstanceId = 200000;
        MarkedForRemovalCount = 0;
        g_JSRuntimeEnabled = false;
        s_log.clear();
        s_numberAfterDestroy = -100;
        Room_SetCurrent(&m_room);
    }

    void TearDown() override
    {
        for (RoomInstanceList* list : {&m_room.m_active, &m_room.m_deactivated})
            while (list->first) m_room.RemoveInstance(list->first, true);
        Room_SetCurrent(nullptr);
        g_RoomStateHooks = m_savedRoomHooks;
        g_InstanceHooks = m_savedInstanceHooks;
        g_JSRuntimeEnabled = false;
        MarkedForRemovalCount = 0;
        FreeBuiltinFunctions();
        ResetCollisionTree();
        SpriteWorldTest::TearDown();
    }

    // An object with logging pre-create, create, destroy and clean-up events.
    CObjectDef* LoggedObject(int32_t parent = -1)
    {
        CObjectDef* o = MakeObject(parent);
        AddEvent(o, EVENT_PRE_CREATE, 0, kPreCreate);
        AddEvent(o, EVENT_CREATE, 0, kCreate);
        AddEvent(o, EVENT_DESTROY, 0, kDestroy);
        AddEvent(o, EVENT_CLEANUP, 0, kCleanUp);
        return o;
    }

    // instance_create_depth through the registry; answers the new instance (null on failure).
    CInstance* Create(CObjectDef* object, float x, float y, int32_t depth = 0)
    {
        RValue r = CallBuiltin("instance_create_depth", g_GlobalObject, {R(x), R(y), R(depth), R(object->m_index)});
        EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_REAL));
        return FindInstanceById(static_cast<int32_t>(r.real));
    }

    double Number(int32_t target, QPObjectBase* self = nullptr)
    {
        return CallBuiltin("instance_number", self ? self : g_GlobalObject, {R(target)}).real;
    }
    double Exists(int32_t target) { return CallBuiltin("instance_exists", g_GlobalObject, {R(target)}).real; }
    double Find(int32_t target, int32_t n) { return CallBuiltin("instance_find", g_GlobalObject, {R(target), R(n)}).real; }

    std::vector<std::string> Events() const
    {
        std::vector<std::string> out;
        for (const Logged& l : s_log) out.push_back(l.event);
        return out;
    }

    std::vector<int32_t> RoomIds() const
    {
        std::vector<int32_t> ids;
        for (CInstance* i = m_room.m_active.first; i; i = i->m_roomNext) ids.push_back(i->m_id);
        return ids;
    }

    CRoom m_room;
    RoomStateHooks m_savedRoomHooks {};
    InstanceHooks m_savedInstanceHooks {};
};

using Strings = std::vector<std::string>;

TEST_F(GameFunctionsTest, RegistersTheInstanceBuiltinsInOrderWithTheirArgumentCounts)
{
    const std::pair<const char*, int32_t> expected[] = {
        {"instance_find", 2},         {"instance_exists", 1},       {"instance_number", 1},
        {"instance_nearest", 3},      {"instance_furthest", 3},     {"instance_create_depth", 4},
        {"instance_create_layer", 4}, {"instance_copy", 1},         {"instance_change", 2},
        {"instance_destroy", -1},     {"instance_id_get", 1},
    };
    int32_t previous = -1;
    for (auto [name, count] : expected) {
        int32_t id = -1;
        ASSERT_TRUE(FindFunctionId(name, &id)) << name;
        EXPECT_EQ(id, previous + 1) << name;
        EXPECT_EQ(GetBuiltinArgCount(id), count) << name;
        previous = id;
    }
    EXPECT_EQ(g_BuiltinFunctionCount, 11);
}

TEST_F(GameFunctionsTest, CreateDepthMakesARoomInstanceAndRunsPreCreateThenCreate)
{
    CObjectDef* o = LoggedObject();
    CInstance* i = Create(o, 12, 34, 7);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->m_id, 200001);
    EXPECT_EQ(LastInstanceId, 200001);
    EXPECT_EQ(i->m_objectIndex, o->m_index);
    EXPECT_FLOAT_EQ(i->m_x, 12);
    EXPECT_FLOAT_EQ(i->m_y, 34);
    EXPECT_FLOAT_EQ(i->m_depth, 7);
    EXPECT_TRUE(i->m_instanceFlags & INSTANCE_FLAG_CREATED);
    EXPECT_EQ(Events(), (Strings {"precreate", "create"}));
    EXPECT_EQ(s_log[0].id, i->m_id);
    EXPECT_EQ(m_room.m_instanceCount, 1);
    EXPECT_EQ(RoomIds(), (std::vector<int32_t> {i->m_id}));
    EXPECT_TRUE(o->m_instances.Contains(i));
    EXPECT_EQ(Exists(i->m_id), 1);
    EXPECT_EQ(Exists(o->m_index), 1);
    EXPECT_EQ(Number(o->m_index), 1);
    EXPECT_EQ(Number(TARGET_ALL), 1);
}

TEST_F(GameFunctionsTest, RoomListRunsFromLowestDepthWithEqualDepthsInInsertionOrder)
{
    CObjectDef* o = MakeObject();
    CInstance* a = Create(o, 0, 0, 10);
    CInstance* b = Create(o, 0, 0, 0);
    CInstance* c = Create(o, 0, 0, 10);
    CInstance* d = Create(o, 0, 0, 5);
    CInstance* e = Create(o, 0, 0, -3);
    EXPECT_EQ(RoomIds(), (std::vector<int32_t> {e->m_id, b->m_id, d->m_id, a->m_id, c->m_id}));
    // instance_id_get reads the same order and answers noone outside it.
    const std::pair<int32_t, int32_t> cases[] = {{0, e->m_id}, {1, b->m_id}, {4, c->m_id}, {5, TARGET_NOONE},
                                                 {-1, TARGET_NOONE}};
    for (auto [n, id] : cases)
        EXPECT_EQ(CallBuiltin("instance_id_get", g_GlobalObject, {R(n)}).real, id) << n;
    // Backward links agree with the forward order.
    EXPECT_EQ(m_room.m_active.last, c);
    EXPECT_EQ(c->m_roomPrevious, a);
    EXPECT_EQ(e->m_roomPrevious, nullptr);
}

TEST_F(GameFunctionsTest, CreationFailures)
{
    CObjectDef* o = LoggedObject();
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { CallBuiltin("instance_create_depth", g_GlobalObject, {R(0), R(0), R(0), R(9999)}); }),
              "Creating instance for non-existing object: 9999");
    RValue walls {};
    InitStringValue(&walls, "Walls");
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] {
                  CallBuiltin("instance_create_layer", g_GlobalObject, {R(0), R(0), walls, R(o->m_index)});
              }),
              "instance_create_layer :: specified layer \"Walls\" does not exist");
    FreeValue(&walls);
    {
        ErrorProbe probe;
        EXPECT_EQ(CallBuiltin("instance_create_depth", g_GlobalObject, {R(0), R(0), R(0), R(9999)}).real, -1);
        EXPECT_TRUE(probe.Failed());
    }
    {
        ErrorProbe probe;
        RValue name {};
        InitStringValue(&name, "Walls");
        EXPECT_EQ(CallBuiltin("instance_create_layer", g_GlobalObject, {R(0), R(0), name, R(o->m_index)}).real,
                  TARGET_NOONE);
        FreeValue(&name);
        EXPECT_TRUE(probe.Failed());
    }
    // An unknown layer id is only a console line: no error, noone.
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] {
                  EXPECT_EQ(CallBuiltin("instance_create_layer", g_GlobalObject, {R(0), R(0), R(3), R(o->m_index)}).real,
                            TARGET_NOONE);
              }),
              "");
    // Without a room nothing is created or reported.
    Room_SetCurrent(nullptr);
    EXPECT_EQ(CallBuiltin("instance_create_depth", g_GlobalObject, {R(0), R(0), R(0), R(o->m_index)}).real, -1);
    Room_SetCurrent(&m_room);
    EXPECT_TRUE(s_log.empty());
    EXPECT_EQ(m_room.m_instanceCount, 0);
    EXPECT_EQ(LastInstanceId, 200000);
}

TEST_F(GameFunctionsTest, ObjectRuntimeAnswersInstancesAsObjectValues)
{
    CObjectDef* o = MakeObject();
    g_JSRuntimeEnabled = true;
    RValue made = CallBuiltin("instance_create_depth", g_GlobalObject, {R(1), R(2), R(0), R(o->m_index)});
    ASSERT_EQ(made.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
    ASSERT_NE(made.obj, nullptr);
    EXPECT_EQ(made.obj, FindInstanceById(LastInstanceId));

    RValue found = CallBuiltin("instance_find", g_GlobalObject, {R(o->m_index), R(0)});
    EXPECT_EQ(found.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(found.obj, made.obj);
    RValue none = CallBuiltin("instance_find", g_GlobalObject, {R(o->m_index), R(1)});
    EXPECT_EQ(none.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(none.obj, nullptr);

    ErrorProbe probe;
    RValue failed = CallBuiltin("instance_create_depth", g_GlobalObject, {R(0), R(0), R(0), R(9999)});
    EXPECT_EQ(failed.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(failed.obj, nullptr);
    RValue failedLayer = CallBuiltin("instance_create_layer", g_GlobalObject, {R(0), R(0), R(1), R(o->m_index)});
    EXPECT_EQ(failedLayer.Kind(), static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(failedLayer.obj, nullptr);
}

TEST_F(GameFunctionsTest, DestroyingSelfTwiceInOneStepRunsTheEventsOnceAndCountsZero)
{
    CObjectDef* o = LoggedObject();
    AddEvent(o, EVENT_STEP, 0, kDestroySelfTwice);
    CInstance* i = Create(o, 0, 0);
    s_log.clear();
    PerformObjectEvent(i, i, o->m_index, EVENT_STEP, 0);
    EXPECT_EQ(Events(), (Strings {"destroy", "cleanup"}));
    EXPECT_EQ(s_numberAfterDestroy, 0);
    EXPECT_TRUE(i->m_instanceFlags & INSTANCE_FLAG_DESTROYED);
    EXPECT_EQ(MarkedForRemovalCount, 1);
    EXPECT_EQ(Exists(i->m_id), 0);
    EXPECT_EQ(Find(o->m_index, 0), TARGET_NOONE);
    // Only marked: the instance stays in the room until the marked ones are removed.
    EXPECT_EQ(m_room.m_instanceCount, 1);
    int32_t id = i->m_id;
    RemoveMarkedInstances(&m_room);
    EXPECT_EQ(m_room.m_instanceCount, 0);
    EXPECT_EQ(m_room.m_active.first, nullptr);
    EXPECT_EQ(FindInstanceById(id), nullptr);
    EXPECT_EQ(o->m_instances.Count(), 0);
    EXPECT_EQ(MarkedForRemovalCount, 0);
}

TEST_F(GameFunctionsTest, DestroyArgumentForms)
{
    CObjectDef* o = LoggedObject();
    CObjectDef* child = LoggedObject(o->m_index);
    CInstance* a = Create(o, 0, 0);
    CInstance* b = Create(child, 0, 0);
    CInstance* keep = Create(LoggedObject(), 0, 0);
    s_log.clear();

    // An object with false: Clean Up only, for the object and its descendants.
    CallBuiltin("instance_destroy", g_GlobalObject, {R(o->m_index), MakeBool(false)});
    EXPECT_EQ(Events(), (Strings {"cleanup", "cleanup"}));
    EXPECT_TRUE(a->m_instanceFlags & INSTANCE_FLAG_DESTROYED);
    EXPECT_TRUE(b->m_instanceFlags & INSTANCE_FLAG_DESTROYED);
    EXPECT_FALSE(a->m_instanceFlags & INSTANCE_FLAG_DESTROY_RUN);
    EXPECT_EQ(MarkedForRemovalCount, 2);
    EXPECT_EQ(Number(o->m_index), 0);
    EXPECT_EQ(Number(TARGET_ALL), 1);

    // Already marked instances are not live: a second destroy runs nothing.
    s_log.clear();
    CallBuiltin("instance_destroy", g_GlobalObject, {R(o->m_index)});
    EXPECT_TRUE(s_log.empty());

    // One argument: that target with events; other as the target.
    CallBuiltin("instance_destroy", g_GlobalObject, {R(TARGET_OTHER)}, keep);
    EXPECT_EQ(Events(), (Strings {"destroy", "cleanup"}));
    EXPECT_EQ(s_log[0].id, keep->m_id);
    EXPECT_EQ(MarkedForRemovalCount, 3);
}

TEST_F(GameFunctionsTest, DestroyOfANonInstanceReportsAndTheDirectEntryReadsItsArguments)
{
    EXPECT_EQ(testsupport::ScriptErrorMessage([] { DestroyInstance(g_GlobalObject); }), "not an instance");

    CObjectDef* o = LoggedObject();
    CInstance* i = Create(o, 0, 0);
    s_log.clear();
    RValue target = MakeReal(i->m_id);
    RValue flag = MakeBool(false);
    RValue* args[] = {&target, &flag};
    InstanceDestroyDirect(g_GlobalObject, g_GlobalObject, 2, args);
    EXPECT_EQ(Events(), (Strings {"cleanup"}));
    EXPECT_FALSE(InstanceExistsDirect(g_GlobalObject, g_GlobalObject, i->m_id));
    EXPECT_EQ(InstanceNumberDirect(i, i, TARGET_SELF), 0);

    // The core itself runs an instance's destroy once, however often it is asked.
    CInstance* j = Create(o, 0, 0);
    s_log.clear();
    MarkedForRemovalCount = 0;
    DestroyInstance(j);
    DestroyInstance(j);
    EXPECT_EQ(Events(), (Strings {"destroy", "cleanup"}));
    EXPECT_EQ(MarkedForRemovalCount, 1);
}

TEST_F(GameFunctionsTest, CopyWithAndWithoutEvents)
{
    CObjectDef* o = LoggedObject();
    CInstance* self = Create(o, 10, 20, 4);
    self->m_speed = 3;
    self->m_alarms[2] = 9;
    self->m_instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    s_log.clear();

    double withEvents = CallBuiltin("instance_copy", self, {MakeBool(true)}).real;
    CInstance* c = FindInstanceById(static_cast<int32_t>(withEvents));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, self);
    EXPECT_EQ(c->m_id, LastInstanceId);
    EXPECT_FLOAT_EQ(c->m_x, 10);
    EXPECT_FLOAT_EQ(c->m_y, 20);
    EXPECT_FLOAT_EQ(c->m_speed, 3);
    EXPECT_EQ(c->m_alarms[2], 9);
    EXPECT_FALSE(c->m_instanceFlags & INSTANCE_FLAG_ON_LAYER);
    EXPECT_EQ(FindInstanceById(self->m_id), self);
    EXPECT_EQ(Events(), (Strings {"precreate", "create"}));
    EXPECT_EQ(s_log[1].id, c->m_id);
    // Equal depth: the copy goes behind its source in the room list.
    EXPECT_EQ(RoomIds(), (std::vector<int32_t> {self->m_id, c->m_id}));

    s_log.clear();
    self->m_instanceFlags &= ~INSTANCE_FLAG_CREATED;
    double without = CallBuiltin("instance_copy", self, {MakeBool(false)}).real;
    CInstance* d = FindInstanceById(static_cast<int32_t>(without));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(s_log.empty());
    EXPECT_FALSE(d->m_instanceFlags & INSTANCE_FLAG_CREATED);
    EXPECT_EQ(Number(o->m_index), 3);
    EXPECT_EQ(m_room.m_instanceCount, 3);

    Room_SetCurrent(nullptr);
    EXPECT_EQ(CallBuiltin("instance_copy", self, {MakeBool(true)}).real, -1);
    Room_SetCurrent(&m_room);
}

TEST_F(GameFunctionsTest, ChangeIntoAnotherObject)
{
    CObjectDef* from = LoggedObject();
    CObjectDef* to = LoggedObject();
    CInstance* i = Create(from, 0, 0);
    s_log.clear();

    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { CallBuiltin("instance_change", i, {R(9999), MakeBool(true)}); }),
              "Asking to change into non-existing object: 9999");
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { CallBuiltin("instance_change", g_GlobalObject, {R(to->m_index), MakeBool(true)}); }),
              "not an instance");

    // Into its own object: nothing at all.
    CallBuiltin("instance_change", i, {R(from->m_index), MakeBool(true)});
    EXPECT_TRUE(s_log.empty());
    EXPECT_FALSE(g_ObjectChangeList.Contains(i));

    // With events: the old object's destroy and clean-up, the new one's pre-create and create.
    CallBuiltin("instance_change", i, {R(to->m_index), MakeBool(true)});
    ASSERT_EQ(s_log.size(), 4u);
    const std::pair<const char*, int32_t> expected[] = {
        {"destroy", from->m_index}, {"cleanup", from->m_index}, {"precreate", to->m_index}, {"create", to->m_index}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(s_log[k].event, expected[k].first);
        EXPECT_EQ(s_log[k].object, expected[k].second);
    }
    EXPECT_EQ(i->m_objectIndex, to->m_index);
    EXPECT_FALSE(i->m_instanceFlags & INSTANCE_FLAG_DESTROYED);
    // Changed this step: counted for the new object through the change list, not for the old.
    EXPECT_EQ(Number(from->m_index), 0);
    EXPECT_EQ(Number(to->m_index), 1);

    // Without events (direct entry): the change only.
    CObjectDef* third = LoggedObject();
    s_log.clear();
    InstanceChangeDirect(i, third->m_index, false);
    EXPECT_TRUE(s_log.empty());
    EXPECT_EQ(i->m_objectIndex, third->m_index);
    EXPECT_EQ(Number(third->m_index), 1);
}

TEST_F(GameFunctionsTest, FindCountsLiveInstancesInIteratorOrder)
{
    CObjectDef* o = MakeObject();
    CInstance* a = Create(o, 0, 0);
    CInstance* b = Create(o, 0, 0);
    CInstance* c = Create(o, 0, 0);
    b->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    EXPECT_EQ(Find(o->m_index, 0), a->m_id);
    EXPECT_EQ(Find(o->m_index, 1), c->m_id);
    EXPECT_EQ(Find(o->m_index, 2), TARGET_NOONE);
    EXPECT_EQ(Find(o->m_index, -1), TARGET_NOONE);
    EXPECT_EQ(Find(a->m_id, 0), a->m_id);
    EXPECT_EQ(Number(o->m_index), 2);
    EXPECT_EQ(Number(b->m_id), 0);
    EXPECT_EQ(Exists(b->m_id), 0);

    CallBuiltin("instance_destroy", g_GlobalObject, {R(o->m_index)});
    EXPECT_EQ(Find(o->m_index, 0), TARGET_NOONE);
    EXPECT_EQ(Exists(o->m_index), 0);
    EXPECT_EQ(Exists(TARGET_NOONE), 0);
}

TEST_F(GameFunctionsTest, NearestAndFurthest)
{
    CObjectDef* parent = MakeObject();
    CObjectDef* child = MakeObject(parent->m_index);
    CObjectDef* other = MakeObject();
    CInstance* p0 = Create(parent, 0, 0);
    CInstance* p10 = Create(parent, 10, 0);
    CInstance* c20 = Create(child, 20, 0);
    CInstance* o100 = Create(other, 100, 0);
    CInstance* dead = Create(parent, 5, 0);
    dead->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;

    struct Case {
        const char* builtin;
        float x;
        int32_t target;
        int32_t expected;
    };
    const Case cases[] = {
        {"instance_nearest", 4, parent->m_index, p0->m_id},       // the destroyed one at 5 is skipped
        {"instance_nearest", 16, parent->m_index, c20->m_id},     // descendants count
        {"instance_nearest", 90, TARGET_ALL, o100->m_id},
        {"instance_nearest", 90, parent->m_index, c20->m_id},
        {"instance_furthest", 0, parent->m_index, c20->m_id},
        {"instance_furthest", 0, TARGET_ALL, o100->m_id},
        {"instance_furthest", 19, child->m_index, c20->m_id},
        {"instance_nearest", 0, p0->m_id, TARGET_NOONE},          // an instance id answers noone
        {"instance_furthest", 0, p0->m_id, TARGET_NOONE},
        {"instance_nearest", 0, 9999, TARGET_NOONE},
    };
    for (const Case& k : cases)
        EXPECT_EQ(CallBuiltin(k.builtin, g_GlobalObject, {R(k.x), R(0), R(k.target)}).real, k.expected)
            << k.builtin << " x=" << k.x << " target=" << k.target;

    // Ties: the first in the object's list order wins, for both.
    CObjectDef* twins = MakeObject();
    CInstance* first = Create(twins, -5, 0);
    Create(twins, 5, 0);
    EXPECT_EQ(CallBuiltin("instance_nearest", g_GlobalObject, {R(0), R(0), R(twins->m_index)}).real, first->m_id);
    EXPECT_EQ(CallBuiltin("instance_furthest", g_GlobalObject, {R(0), R(0), R(twins->m_index)}).real, first->m_id);
    (void)p10;
}

TEST_F(GameFunctionsTest, RemovingManyMarkedInstancesRebuildsTheCollisionTree)
{
    int32_t sprite = AddSprite(4, 4);
    CObjectDef* o = MakeObject(-1, OBJFLAG_SOLID);
    o->m_spriteIndex = sprite;
    std::vector<CInstance*> made;
    for (int k = 0; k < 260; ++k) made.push_back(Create(o, static_cast<float>(k * 10), 0));
    CInstance* survivor = made[7];
    for (CInstance* i : made)
        if (i != survivor) DestroyInstance(i);
    EXPECT_EQ(MarkedForRemovalCount, 259);

    RemoveMarkedInstances(&m_room);
    EXPECT_EQ(MarkedForRemovalCount, 0);
    EXPECT_EQ(m_room.m_instanceCount, 1);
    EXPECT_EQ(RoomIds(), (std::vector<int32_t> {survivor->m_id}));
    EXPECT_EQ(o->m_instances.Count(), 1);
    // The rebuilt tree holds the survivor and nothing else.
    ASSERT_NE(g_CollisionTree, nullptr);
    UpdateCollisionTree();
    std::vector<CInstance*> hits;
    int32_t count = 0;
    g_CollisionTree->Search(g_CollisionTree->Root(), CollisionRect({-10, -10, 3000, 10}), count, [&](CInstance* i) {
        hits.push_back(i);
        return true;
    });
    EXPECT_EQ(hits, (std::vector<CInstance*> {survivor}));
}

} // namespace
