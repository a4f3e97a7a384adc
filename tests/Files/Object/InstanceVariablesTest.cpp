// The instance built-in variables read and written through the variable access layer.
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Code/Variable_BuiltIn_Instance.h"
#include "Files/Object/Object_Collision.h"
#include "SpriteFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// The instance built-ins in id order.
const char* const kNames[] = {
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed", "friction",
    "gravity", "gravity_direction",
    // 13
    "in_collision_tree", "object_index", "id", "alarm", "solid", "visible", "persistent", "depth", "bbox_left",
    "bbox_right", "bbox_top", "bbox_bottom",
    // 25
    "sprite_index", "image_index", "image_single", "image_number", "sprite_width", "sprite_height", "sprite_xoffset",
    "sprite_yoffset", "image_xscale", "image_yscale", "image_angle", "image_alpha", "image_blend", "image_speed",
    "mask_index",
    // 40
    "path_index", "path_position", "path_positionprevious", "path_speed", "path_scale", "path_orientation",
    "path_endaction", "timeline_index", "timeline_position", "timeline_speed", "timeline_running", "timeline_loop",
    // 52
    "async_load", "event_data",
    // 54
    "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity", "phy_linear_velocity_x",
    "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping", "phy_linear_damping", "phy_bullet",
    "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed",
    "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious", "phy_position_yprevious",
    "phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x", "phy_col_normal_y",
    // 82
    "display_aa", "delta_time", "webgl_enabled", "layer", "in_sequence", "sequence_instance"};

const std::set<std::string> kReadOnly = {
    "in_collision_tree", "object_index", "id", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "image_number",
    "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "path_index", "async_load", "event_data",
    "phy_mass", "phy_inertia", "phy_com_x", "phy_com_y", "phy_speed", "phy_dynamic", "phy_kinematic", "phy_sleeping",
    "phy_position_xprevious", "phy_position_yprevious", "phy_collision_points", "phy_collision_x", "phy_collision_y",
    "phy_col_normal_x", "phy_col_normal_y", "display_aa", "delta_time", "webgl_enabled", "in_sequence",
    "sequence_instance"};

constexpr int32_t kNone = ARRAY_INDEX_NONE;

double F(double d) { return static_cast<double>(static_cast<float>(d)); }

class InstanceVariablesTest : public testsupport::SpriteWorldTest {
protected:
    void SetUp() override
    {
        SpriteWorldTest::SetUp();
        Variable_ResetBuiltins();
        Variable_RegisterInstanceBuiltins();
        ResetCollisionTree();
        g_CollisionAllInstances = false;
        m_object = MakeObject();
        m_object->SetName("obj_ball");
        m_self = MakeInstance(m_object, 10, 20);
    }

    void TearDown() override
    {
        g_CollisionAllInstances = false;
        ResetCollisionTree();
        AsyncLoadMap = -1;
        SequenceEventMap = -1;
        g_DeltaTime = 0;
        Variable_FreeBuiltins();
        SpriteWorldTest::TearDown();
    }

    static int32_t Id(const char* name)
    {
        int32_t id = Variable_FindBuiltin(name);
        EXPECT_GE(id, 0) << name;
        return id;
    }

    static RValue Read(CInstance* self, const char* name, int32_t index = kNone)
    {
        RValue out = MakeUnset();
        EXPECT_TRUE(Variable_ReadFromObject(self, Id(name), index, &out)) << name;
        return out;
    }

    static double ReadReal(CInstance* self, const char* name, int32_t index = kNone)
    {
        RValue out = Read(self, name, index);
        EXPECT_EQ(out.Kind(), VALUE_REAL) << name;
        return out.real;
    }

    static bool Write(CInstance* self, const char* name, double value, int32_t index = kNone)
    {
        RValue v = MakeReal(value);
        return Variable_WriteToObject(self, Id(name), index, &v);
    }

    CObjectDef* m_object = nullptr;
    CInstance* m_self = nullptr;
};

// ---------------------------------------------------------------------------
// Registration

TEST_F(InstanceVariablesTest, RegistersTheEightyEightInTableOrder)
{
    ASSERT_EQ(std::size(kNames), 88u);
    EXPECT_EQ(g_BuiltinVariableCount, INSTANCE_BUILTIN_COUNT);
    EXPECT_EQ(INSTANCE_BUILTIN_COUNT, 88);
    EXPECT_EQ(Variable_FindBuiltin("x"), 0);
    EXPECT_EQ(Variable_FindBuiltin("sequence_instance"), 87);
    for (int32_t i = 0; i < 88; ++i) {
        EXPECT_STREQ(Variable_GetBuiltinName(i), kNames[i]) << "id " << i;
        EXPECT_EQ(Variable_FindBuiltin(kNames[i]), i);
        EXPECT_EQ(g_BuiltinVariables[i].hasSetter, kReadOnly.count(kNames[i]) == 0) << kNames[i];
    }
}

TEST_F(InstanceVariablesTest, GlobalsRegisteredAfterwardsStartAtEightyEight)
{
    Variable_BeginGlobalBuiltins();
    EXPECT_EQ(FirstGlobalBuiltinId, 88);
}

// ---------------------------------------------------------------------------
// Writable variables: value written, value read back, and the field it lands in

struct WriteCase {
    const char* name;
    int32_t index;
    double written;
    double expected;
    std::function<double(CInstance*)> field;
};

TEST_F(InstanceVariablesTest, EveryWritableVariableStoresIntoItsField)
{
    const int32_t sprite = AddSprite(16, 16, 0, 0, 4);
    const std::vector<WriteCase> cases = {
        {"x", kNone, 3.3, F(3.3), [](CInstance* i) { return i->m_x; }},
        {"y", kNone, -7.1, F(-7.1), [](CInstance* i) { return i->m_y; }},
        {"xprevious", kNone, 1.1, F(1.1), [](CInstance* i) { return i->m_xprevious; }},
        {"yprevious", kNone, 2.2, F(2.2), [](CInstance* i) { return i->m_yprevious; }},
        {"xstart", kNone, 5.7, F(5.7), [](CInstance* i) { return i->m_xstart; }},
        {"ystart", kNone, 6.9, F(6.9), [](CInstance* i) { return i->m_ystart; }},
        {"hspeed", kNone, 3, 3, [](CInstance* i) { return i->m_hspeed; }},
        {"vspeed", kNone, -4, -4, [](CInstance* i) { return i->m_vspeed; }},
        {"direction", kNone, -90, 270, [](CInstance* i) { return i->m_direction; }},
        {"direction", kNone, 725, 5, [](CInstance* i) { return i->m_direction; }},
        {"speed", kNone, 2.5, 2.5, [](CInstance* i) { return i->m_speed; }},
        {"friction", kNone, 0.1, F(0.1), [](CInstance* i) { return i->m_friction; }},
        {"gravity", kNone, 0.3, F(0.3), [](CInstance* i) { return i->m_gravity; }},
        {"gravity_direction", kNone, 180, 180, [](CInstance* i) { return i->m_gravityDirection; }},
        {"alarm", 3, 7.9, 7, [](CInstance* i) { return i->m_alarms[3]; }},
        {"alarm", 11, -2.7, -2, [](CInstance* i) { return i->m_alarms[11]; }},
        {"alarm", kNone, 4, 4, [](CInstance* i) { return i->m_alarms[0]; }},
        {"solid", kNone, 1, 1, [](CInstance* i) { return (i->m_instanceFlags & INSTANCE_FLAG_SOLID) ? 1 : 0; }},
        {"solid", kNone, 0.5, 0, [](CInstance* i) { return (i->m_instanceFlags & INSTANCE_FLAG_SOLID) ? 1 : 0; }},
        {"visible", kNone, 0.5, 0, [](CInstance* i) { return (i->m_instanceFlags & INSTANCE_FLAG_VISIBLE) ? 1 : 0; }},
        {"visible", kNone, 0.6, 1, [](CInstance* i) { return (i->m_instanceFlags & INSTANCE_FLAG_VISIBLE) ? 1 : 0; }},
        {"visible", kNone, -1, 1, [](CInstance* i) { return (i->m_instanceFlags & INSTANCE_FLAG_VISIBLE) ? 1 : 0; }},
        {"persistent", kNone, 2.5, 1,
         [](CInstance* i) { return (i->m_instanceFlags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0; }},
        {"persistent", kNone, -0.4, 0,
         [](CInstance* i) { return (i->m_instanceFlags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0; }},
        {"depth", kNone, 5.1, F(5.1), [](CInstance* i) { return i->m_depth; }},
        {"sprite_index", kNone, sprite + 0.9, static_cast<double>(sprite), [](CInstance* i) { return i->m_spriteIndex; }},
        {"image_index", kNone, 7.5, 7.5, [](CInstance* i) { return i->m_imageIndex; }},
        {"image_single", kNone, 2, 2, [](CInstance* i) { return i->m_imageIndex; }},
        {"image_xscale", kNone, -2, -2, [](CInstance* i) { return i->m_xscale; }},
        {"image_yscale", kNone, 0.3, F(0.3), [](CInstance* i) { return i->m_yscale; }},
        {"image_angle", kNone, 45, 45, [](CInstance* i) { return i->m_angle; }},
        {"image_alpha", kNone, 0.1, F(0.1), [](CInstance* i) { return i->m_alpha; }},
        {"image_blend", kNone, 0xFF00FF, 0xFF00FF, [](CInstance* i) { return i->m_blend; }},
        {"image_blend", kNone, -1, 0xFFFFFFFFu, [](CInstance* i) { return i->m_blend; }},
        {"image_speed", kNone, 0.3, F(0.3), [](CInstance* i) { return i->m_imageSpeed; }},
        {"mask_index", kNone, 2.5, 2, [](CInstance* i) { return i->m_maskIndex; }},
        {"mask_index", kNone, 3.5, 4, [](CInstance* i) { return i->m_maskIndex; }},
        {"path_position", kNone, 1.7, 1, [](CInstance* i) { return i->m_pathTimeline->pathPosition; }},
        {"path_position", kNone, -2, 0, [](CInstance* i) { return i->m_pathTimeline->pathPosition; }},
        {"path_position", kNone, 0.3, F(0.3), [](CInstance* i) { return i->m_pathTimeline->pathPosition; }},
        {"path_positionprevious", kNone, 3, 1, [](CInstance* i) { return i->m_pathTimeline->pathPositionPrevious; }},
        {"path_speed", kNone, 0.7, F(0.7), [](CInstance* i) { return i->m_pathTimeline->pathSpeed; }},
        {"path_scale", kNone, 1.3, F(1.3), [](CInstance* i) { return i->m_pathTimeline->pathScale; }},
        {"path_orientation", kNone, 90.1, F(90.1), [](CInstance* i) { return i->m_pathTimeline->pathOrientation; }},
        {"path_endaction", kNone, 2.5, 2, [](CInstance* i) { return i->m_pathTimeline->pathEndAction; }},
        {"path_endaction", kNone, 1.5, 2, [](CInstance* i) { return i->m_pathTimeline->pathEndAction; }},
        {"timeline_index", kNone, 0.5, 0, [](CInstance* i) { return i->m_pathTimeline->timelineIndex; }},
        {"timeline_index", kNone, 3.6, 4, [](CInstance* i) { return i->m_pathTimeline->timelineIndex; }},
        {"timeline_position", kNone, 12.2, F(12.2), [](CInstance* i) { return i->m_pathTimeline->timelinePosition; }},
        {"timeline_speed", kNone, 0.4, F(0.4), [](CInstance* i) { return i->m_pathTimeline->timelineSpeed; }},
        {"timeline_running", kNone, -1, 0,
         [](CInstance* i) { return (i->m_instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING) ? 1 : 0; }},
        {"timeline_running", kNone, 0.6, 1,
         [](CInstance* i) { return (i->m_instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING) ? 1 : 0; }},
        {"timeline_loop", kNone, 0.5, 0,
         [](CInstance* i) { return (i->m_instanceFlags & INSTANCE_FLAG_TIMELINE_LOOP) ? 1 : 0; }},
        {"timeline_loop", kNone, 1.5, 1,
         [](CInstance* i) { return (i->m_instanceFlags & INSTANCE_FLAG_TIMELINE_LOOP) ? 1 : 0; }},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.written));
        CInstance* i = MakeInstance(m_object, 0, 0);
        // Flags start opposite to what the case expects, so a setter that does nothing fails.
        i->m_instanceFlags = c.expected != 0 ? 0u : (INSTANCE_FLAG_SOLID | INSTANCE_FLAG_VISIBLE |
                                                      INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_TIMELINE_RUNNING |
                                                      INSTANCE_FLAG_TIMELINE_LOOP);
        EXPECT_TRUE(Write(i, c.name, c.written, c.index));
        EXPECT_EQ(ReadReal(i, c.name, c.index), c.expected);
        EXPECT_EQ(c.field(i), c.expected);
    }
}

TEST_F(InstanceVariablesTest, WritesConvertStringsAndBools)
{
    RValue text;
    InitStringValue(&text, "12.5");
    EXPECT_TRUE(Variable_WriteToObject(m_self, Id("x"), kNone, &text));
    FreeValue(&text);
    EXPECT_EQ(m_self->m_x, 12.5f);

    m_self->m_instanceFlags &= ~INSTANCE_FLAG_VISIBLE;
    RValue yes = MakeBool(true);
    EXPECT_TRUE(Variable_WriteToObject(m_self, Id("visible"), kNone, &yes));
    EXPECT_EQ(ReadReal(m_self, "visible"), 1);

    RValue undef = MakeUndefined();
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Variable_WriteToObject(m_self, Id("speed"), kNone, &undef); }),
              "REAL argument is undefined");
}

// ---------------------------------------------------------------------------
// Read-only variables

TEST_F(InstanceVariablesTest, ReadOnlyVariablesRefuseWritesAndKeepTheirValue)
{
    m_self->SetSpriteIndex(AddSprite(8, 8));
    for (const std::string& name : kReadOnly) {
        SCOPED_TRACE(name);
        RValue before = Read(m_self, name.c_str());
        RValue v = MakeReal(123);
        EXPECT_EQ(
            testsupport::ScriptErrorMessage([&] { Variable_WriteToObject(m_self, Id(name.c_str()), kNone, &v); }),
            "unable to set built in variable " + name + "\n");
        RValue after = Read(m_self, name.c_str());
        EXPECT_EQ(after.Kind(), before.Kind());
        if (before.Kind() == VALUE_REAL) {
            EXPECT_EQ(after.real, before.real);
        }
    }
}

TEST_F(InstanceVariablesTest, IdentityAndRunnerWideReads)
{
    EXPECT_EQ(ReadReal(m_self, "object_index"), m_object->m_index);
    EXPECT_EQ(ReadReal(m_self, "id"), m_self->m_id);
    m_self->m_className = "Object";
    EXPECT_EQ(ReadReal(m_self, "id"), -1);
    m_self->m_className = nullptr;

    EXPECT_EQ(ReadReal(m_self, "in_collision_tree"), 0);
    m_self->m_instanceFlags |= INSTANCE_FLAG_IN_TREE | INSTANCE_FLAG_IN_SEQUENCE;
    EXPECT_EQ(ReadReal(m_self, "in_collision_tree"), 1);
    EXPECT_EQ(ReadReal(m_self, "in_sequence"), 1);

    EXPECT_EQ(ReadReal(m_self, "async_load"), -1);
    EXPECT_EQ(ReadReal(m_self, "event_data"), -1);
    AsyncLoadMap = 5;
    SequenceEventMap = 9;
    g_DeltaTime = 16667;
    EXPECT_EQ(ReadReal(m_self, "async_load"), 5);
    EXPECT_EQ(ReadReal(m_self, "event_data"), 9);
    EXPECT_EQ(ReadReal(m_self, "delta_time"), 16667);
    EXPECT_EQ(ReadReal(m_self, "display_aa"), 0);
    EXPECT_EQ(ReadReal(m_self, "webgl_enabled"), 1);
}

TEST_F(InstanceVariablesTest, SequenceInstanceIsAnObjectValueOrUndefined)
{
    EXPECT_EQ(Read(m_self, "sequence_instance").Kind(), VALUE_UNDEFINED);
    CInstance* other = MakeInstance(m_object);
    m_self->m_sequenceInstance = other;
    RValue v = Read(m_self, "sequence_instance");
    EXPECT_EQ(v.Kind(), VALUE_OBJECT);
    EXPECT_EQ(v.obj, other);
    m_self->m_sequenceInstance = nullptr;
}

// ---------------------------------------------------------------------------
// Arrays, motion and derived state

TEST_F(InstanceVariablesTest, AlarmIndicesOutsideTheTwelveMeanAlarmZero)
{
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) EXPECT_TRUE(Write(m_self, "alarm", 100 + a, a));
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) EXPECT_EQ(ReadReal(m_self, "alarm", a), 100 + a);
    EXPECT_TRUE(Write(m_self, "alarm", 5, 12));
    EXPECT_EQ(m_self->m_alarms[0], 5);
    EXPECT_EQ(m_self->m_alarms[11], 111);
    EXPECT_TRUE(Write(m_self, "alarm", 6, -1));
    EXPECT_EQ(m_self->m_alarms[0], 6);
    EXPECT_EQ(ReadReal(m_self, "alarm", 20), 6);
    EXPECT_EQ(ReadReal(m_self, "alarm"), 6);
}

TEST_F(InstanceVariablesTest, MotionVariablesKeepEachOtherConsistent)
{
    Write(m_self, "hspeed", 3);
    Write(m_self, "vspeed", -4);
    EXPECT_EQ(ReadReal(m_self, "speed"), 5);
    EXPECT_NEAR(ReadReal(m_self, "direction"), 53.1301, 1e-3);

    Write(m_self, "direction", 180);
    EXPECT_EQ(ReadReal(m_self, "hspeed"), -5);
    EXPECT_EQ(ReadReal(m_self, "vspeed"), 0);
    Write(m_self, "speed", 2);
    EXPECT_EQ(ReadReal(m_self, "hspeed"), -2);
}

TEST_F(InstanceVariablesTest, BoundingBoxFollowsPositionScaleAndSprite)
{
    m_self->SetSpriteIndex(AddSprite(10, 10, 5, 5));
    m_self->Compute_BoundingBox(false);
    Write(m_self, "x", 50);
    EXPECT_NE(m_self->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    EXPECT_EQ(ReadReal(m_self, "bbox_left"), 45);
    EXPECT_EQ(m_self->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    EXPECT_EQ(ReadReal(m_self, "bbox_right"), 54);
    EXPECT_EQ(ReadReal(m_self, "bbox_top"), 15);
    EXPECT_EQ(ReadReal(m_self, "bbox_bottom"), 24);
    Write(m_self, "image_xscale", 2);
    EXPECT_EQ(ReadReal(m_self, "bbox_left"), 40);
    EXPECT_EQ(ReadReal(m_self, "bbox_right"), 59);
}

TEST_F(InstanceVariablesTest, SpriteMeasuresAreScaledAndZeroWithoutSprite)
{
    for (const char* name : {"sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "image_number"})
        EXPECT_EQ(ReadReal(m_self, name), 0) << name;
    Write(m_self, "sprite_index", AddSprite(32, 20, 4, 6, 3));
    Write(m_self, "image_xscale", -2);
    Write(m_self, "image_yscale", 0.1);
    EXPECT_EQ(ReadReal(m_self, "sprite_width"), -64);
    EXPECT_EQ(ReadReal(m_self, "sprite_height"), static_cast<float>(20.0f * 0.1f));
    EXPECT_EQ(ReadReal(m_self, "sprite_xoffset"), -8);
    EXPECT_EQ(ReadReal(m_self, "sprite_yoffset"), static_cast<float>(6.0f * 0.1f));
    EXPECT_EQ(ReadReal(m_self, "image_number"), 3);
}

TEST_F(InstanceVariablesTest, ImageSingleStopsAndRestartsTheAnimation)
{
    m_self->m_imageIndex = 1;
    m_self->m_imageSpeed = 0.5f;
    EXPECT_EQ(ReadReal(m_self, "image_single"), -1);
    Write(m_self, "image_single", -3);
    EXPECT_EQ(m_self->m_imageIndex, 1);
    EXPECT_EQ(m_self->m_imageSpeed, 1);
    Write(m_self, "image_single", 2);
    EXPECT_EQ(m_self->m_imageIndex, 2);
    EXPECT_EQ(m_self->m_imageSpeed, 0);
    EXPECT_EQ(ReadReal(m_self, "image_single"), 2);
}

TEST_F(InstanceVariablesTest, AlphaAndBlendKeepTheSimpleDrawFlag)
{
    m_self->m_instanceFlags |= INSTANCE_FLAG_UNTRANSFORMED;
    Write(m_self, "image_alpha", 0.5);
    EXPECT_EQ(m_self->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
    Write(m_self, "image_alpha", 1);
    EXPECT_NE(m_self->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
    Write(m_self, "image_blend", 0xFF0000);
    EXPECT_EQ(m_self->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
    Write(m_self, "image_blend", 0xFFFFFF);
    EXPECT_NE(m_self->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
    Write(m_self, "image_angle", 10);
    Write(m_self, "image_blend", 0xFFFFFF);
    EXPECT_EQ(m_self->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
    // Neither alpha nor blend touches the box.
    m_self->Compute_BoundingBox(false);
    Write(m_self, "image_alpha", 0.3);
    EXPECT_EQ(m_self->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
}

TEST_F(InstanceVariablesTest, DepthChangesQueueTheInstanceOnce)
{
    m_self->m_depth = 3;
    Write(m_self, "depth", 3);
    EXPECT_EQ(g_DepthChangeList.count, 0);
    Write(m_self, "depth", 5);
    Write(m_self, "depth", 7);
    EXPECT_EQ(g_DepthChangeList.count, 1);
    EXPECT_TRUE(g_DepthChangeList.Contains(m_self));
    EXPECT_EQ(m_self->m_depth, 7);
}

TEST_F(InstanceVariablesTest, SolidQueuesForTheTreeAndLeavesItUnlessKept)
{
    Write(m_self, "solid", 1);
    EXPECT_NE(m_self->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    EXPECT_TRUE(CollisionUpdateList.Contains(&m_self->m_updateLink));
    Write(m_self, "solid", 0);
    EXPECT_FALSE(CollisionUpdateList.Contains(&m_self->m_updateLink));

    // While the tree holds everything, or the object takes part in collisions, it stays.
    Write(m_self, "solid", 1);
    g_CollisionAllInstances = true;
    Write(m_self, "solid", 0);
    EXPECT_TRUE(CollisionUpdateList.Contains(&m_self->m_updateLink));
    g_CollisionAllInstances = false;
    m_object->m_flags |= OBJFLAG_MARKED_IN_TREE;
    Write(m_self, "solid", 0);
    EXPECT_TRUE(CollisionUpdateList.Contains(&m_self->m_updateLink));
    EXPECT_EQ(m_self->m_instanceFlags & INSTANCE_FLAG_SOLID, 0u);
}

TEST_F(InstanceVariablesTest, PathAndTimelineRecordMadeByTheFirstWrite)
{
    const std::vector<std::pair<const char*, double>> defaults = {
        {"path_index", -1},       {"path_position", 0},  {"path_positionprevious", 0}, {"path_speed", 0},
        {"path_scale", 0},        {"path_orientation", 0}, {"path_endaction", 0},      {"timeline_index", -1},
        {"timeline_position", -1}, {"timeline_speed", -1}};
    for (auto [name, value] : defaults) EXPECT_EQ(ReadReal(m_self, name), value) << name;
    EXPECT_EQ(m_self->m_pathTimeline, nullptr);

    Write(m_self, "timeline_running", 1);
    EXPECT_EQ(m_self->m_pathTimeline, nullptr);
    Write(m_self, "path_speed", 4);
    ASSERT_NE(m_self->m_pathTimeline, nullptr);
    EXPECT_EQ(ReadReal(m_self, "path_index"), -1);
    EXPECT_EQ(ReadReal(m_self, "timeline_speed"), 1);
    EXPECT_EQ(ReadReal(m_self, "timeline_position"), 0);
    EXPECT_EQ(ReadReal(m_self, "timeline_index"), -1);
}

TEST_F(InstanceVariablesTest, LayerStoresTheIdAndReadsMinusOneOffALayer)
{
    m_self->m_instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    EXPECT_TRUE(Write(m_self, "layer", 4.9));
    EXPECT_EQ(m_self->m_layerId, 4);
    EXPECT_EQ(m_self->m_instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
    EXPECT_EQ(ReadReal(m_self, "layer"), -1);
    Write(m_self, "layer", -2.9);
    EXPECT_EQ(m_self->m_layerId, -2);
}

// ---------------------------------------------------------------------------
// Physics without a physics object or world

TEST_F(InstanceVariablesTest, PhysicsReadsUndefinedWithoutPhysics)
{
    for (int32_t id = 54; id <= 81; ++id) {
        RValue out = MakeUnset();
        EXPECT_TRUE(Variable_ReadFromObject(m_self, id, 0, &out));
        EXPECT_EQ(out.Kind(), VALUE_UNDEFINED) << Variable_GetBuiltinName(id);
    }
}

TEST_F(InstanceVariablesTest, PhysicsWritesAreRefused)
{
    const std::string objectMessage = "Can not set the physics property for object \"obj_ball\", as physics have not "
                                      "been enabled for this object.";
    const std::string worldMessage = "Can not set any physics properties as physics has not been in this room.";
    const std::vector<std::pair<const char*, const std::string*>> cases = {
        {"phy_rotation", &objectMessage},          {"phy_angular_velocity", &objectMessage},
        {"phy_angular_damping", &objectMessage},   {"phy_linear_damping", &objectMessage},
        {"phy_bullet", &objectMessage},            {"phy_fixed_rotation", &objectMessage},
        {"phy_active", &objectMessage},            {"phy_position_x", &worldMessage},
        {"phy_position_y", &worldMessage},         {"phy_linear_velocity_x", &worldMessage},
        {"phy_linear_velocity_y", &worldMessage},  {"phy_speed_x", &worldMessage},
        {"phy_speed_y", &worldMessage}};
    for (auto [name, message] : cases) {
        EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Write(m_self, name, 1); }), *message) << name;
        ErrorProbe probe;
        EXPECT_FALSE(Write(m_self, name, 1)) << name;
        EXPECT_TRUE(probe.Failed()) << name;
    }

    // Without a current room the world-bound setters quietly do nothing.
    g_RoomStateHooks.hasCurrentRoom = [] { return false; };
    ErrorProbe probe;
    EXPECT_TRUE(Write(m_self, "phy_position_x", 1));
    EXPECT_TRUE(Write(m_self, "phy_speed_y", 1));
    EXPECT_FALSE(probe.Failed());
    EXPECT_FALSE(Write(m_self, "phy_rotation", 1));
    EXPECT_TRUE(probe.Failed());
}

} // namespace
