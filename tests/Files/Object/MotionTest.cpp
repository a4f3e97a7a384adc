// Instance motion, friction and gravity, alarms, image state, bounding boxes and paths.
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Instance.h"
#include "SpriteFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the test events saw: (function, self, alarm 0 at the time).
struct Seen {
    int32_t function;
    CInstance* self;
    int32_t alarm0;
};
std::vector<Seen> s_seen;

enum : int32_t { kRecord, kRearmAlarm0, kFunctionCount };

RValue* Record(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    auto* i = static_cast<CInstance*>(self);
    s_seen.push_back({kRecord, i, i->GetAlarm(0)});
    return result;
}

// An alarm event that sets its own alarm again.
RValue* RearmAlarm0(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    auto* i = static_cast<CInstance*>(self);
    s_seen.push_back({kRearmAlarm0, i, i->GetAlarm(0)});
    i->SetAlarm(0, 2);
    return result;
}

CompiledScriptEntry s_table[kFunctionCount] = {
    {"ksl_Object_motion_Record", &Record, nullptr},
    {"ksl_Object_motion_RearmAlarm0", &RearmAlarm0, nullptr},
};

class MotionTest : public testsupport::SpriteWorldTest {
protected:
    void SetUp() override
    {
        SpriteWorldTest::SetUp();
        m_savedTreeHook = g_InstanceHooks.updateInCollisionTree;
        s_seen.clear();
        Link(s_table, kFunctionCount);
    }

    void TearDown() override
    {
        g_InstanceHooks.updateInCollisionTree = m_savedTreeHook;
        SpriteWorldTest::TearDown();
    }

    void (*m_savedTreeHook)(CInstance*, const InstanceBox&) = nullptr;

    // An instance whose object takes part in collision events, so that every change that
    // needs a collision update puts it on the update list.
    static CInstance* Tracked(float x = 0, float y = 0)
    {
        return MakeInstance(MakeObject(-1, OBJFLAG_COLLISION_EVENTS), x, y);
    }

    static void ClearUpdateState(CInstance* i)
    {
        i->m_instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
        CollisionUpdateList.Remove(&i->m_updateLink);
    }

    static bool Queued(CInstance* i)
    {
        return (i->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) && CollisionUpdateList.Contains(&i->m_updateLink);
    }
};

// ---------------------------------------------------------------------------
// Direction, speed, hspeed and vspeed

TEST_F(MotionTest, ComponentsGiveDirectionAndSpeed)
{
    struct Case {
        float h, v, direction, speed;
    };
    const Case cases[] = {
        {3, -4, 53.130104f, 5},   // up and to the right; speed exactly 5
        {0, 5, 270, 5},          // straight down
        {0, -5, 90, 5},          // straight up
        {0, 0, 0, 0},
        {-2, 0, 180, 2},
        {1, 1, 315, 1.4142135f}, // down and to the right
    };
    for (const Case& c : cases) {
        CInstance* i = MakeInstance(MakeObject());
        i->SetHSpeed(c.h);
        i->SetVSpeed(c.v);
        EXPECT_NEAR(i->m_direction, c.direction, 1e-4) << c.h << "," << c.v;
        EXPECT_FLOAT_EQ(i->m_speed, c.speed) << c.h << "," << c.v;
        EXPECT_EQ(i->m_hspeed, c.h);
        EXPECT_EQ(i->m_vspeed, c.v);
    }
}

// A direction within 0.0001 degrees of a whole number snaps to it.
TEST_F(MotionTest, DirectionSnapsToWholeDegrees)
{
    CInstance* i = MakeInstance(MakeObject());
    i->SetHSpeed(1.75e-6f);   // 0.00005 degrees off vertical
    i->SetVSpeed(-2);
    EXPECT_EQ(i->m_direction, 90.0f);
    CInstance* j = MakeInstance(MakeObject());
    j->SetHSpeed(1e-4f);      // 0.003 degrees off: kept
    j->SetVSpeed(-2);
    EXPECT_LT(j->m_direction, 90.0f);
    EXPECT_NEAR(j->m_direction, 89.99714f, 1e-4);
}

TEST_F(MotionTest, DirectionAndSpeedGiveSnappedComponents)
{
    struct Case {
        float direction, speed, h, v;
    };
    // cos 90 is about -4.4e-8 in single precision; the components snap to whole numbers.
    const Case cases[] = {
        {90, 2, 0, -2},
        {180, 3, -3, 0},
        {270, 1, 0, 1},
        {45, 1.4142135f, 1, -1},
    };
    for (const Case& c : cases) {
        CInstance* i = MakeInstance(MakeObject());
        i->SetDirection(c.direction);
        i->SetSpeed(c.speed);
        EXPECT_EQ(i->m_hspeed, c.h) << c.direction;
        EXPECT_EQ(i->m_vspeed, c.v) << c.direction;
    }
    // A component that is not near a whole number keeps its value.
    CInstance* i = MakeInstance(MakeObject());
    i->SetDirection(30);
    i->SetSpeed(1);
    EXPECT_FLOAT_EQ(i->m_hspeed, 0.8660254f);
    EXPECT_FLOAT_EQ(i->m_vspeed, -0.5f);
}

TEST_F(MotionTest, DirectionWrapsIntoZeroTo360)
{
    const std::pair<float, float> cases[] = {{-30, 330}, {720, 0}, {365, 5}, {-370, 350}, {359.5f, 359.5f}};
    for (auto [in, out] : cases) {
        CInstance* i = MakeInstance(MakeObject());
        i->SetDirection(in);
        EXPECT_FLOAT_EQ(i->m_direction, out) << in;
    }
}

TEST_F(MotionTest, AddMotionSumsVectors)
{
    CInstance* i = MakeInstance(MakeObject());
    i->AddMotion(0, 3);
    i->AddMotion(90, 4);
    EXPECT_FLOAT_EQ(i->m_hspeed, 3.0f) << "cos 90 leaves a trace; only direction and speed snap";
    EXPECT_EQ(i->m_vspeed, -4.0f);
    EXPECT_EQ(i->m_speed, 5.0f);
    EXPECT_NEAR(i->m_direction, 53.1301f, 1e-3);
    // Opposite motion cancels exactly.
    i->AddMotion(233.1301f, 5);
    EXPECT_NEAR(i->m_speed, 0, 1e-4);
}

// Setters queue a collision update only when the value changes.
TEST_F(MotionTest, SettersMarkTheBoxOnlyOnChange)
{
    CInstance* i = Tracked(10, 20);
    struct Step {
        const char* what;
        void (*apply)(CInstance*);
        bool changes;
    };
    const Step steps[] = {
        {"same position", [](CInstance* x) { x->SetPosition(10, 20); }, false},
        {"new position", [](CInstance* x) { x->SetPosition(11, 20); }, true},
        {"speed 0 again", [](CInstance* x) { x->SetSpeed(0); }, false},
        {"speed", [](CInstance* x) { x->SetSpeed(2); }, true},
        {"hspeed unchanged", [](CInstance* x) { x->SetHSpeed(x->m_hspeed); }, false},
        {"vspeed", [](CInstance* x) { x->SetVSpeed(1); }, true},
        {"direction, even the same", [](CInstance* x) { x->SetDirection(x->m_direction); }, true},
        {"x scale 1 again", [](CInstance* x) { x->SetImageXScale(1); }, false},
        {"y scale", [](CInstance* x) { x->SetImageYScale(2); }, true},
        {"angle", [](CInstance* x) { x->SetImageAngle(10); }, true},
        {"mask unchanged", [](CInstance* x) { x->SetMaskIndex(-1); }, false},
        {"mask", [](CInstance* x) { x->SetMaskIndex(3); }, true},
        {"alarm", [](CInstance* x) { x->SetAlarm(0, 5); }, false},
        {"path position", [](CInstance* x) { x->SetPathPosition(0.5f); }, false},
    };
    for (const Step& s : steps) {
        ClearUpdateState(i);
        s.apply(i);
        EXPECT_EQ(Queued(i), s.changes) << s.what;
    }
}

// ---------------------------------------------------------------------------
// Friction, gravity and the motion step

TEST_F(MotionTest, FrictionSlowsAndStopsWithoutReversing)
{
    struct Case {
        float speed, friction, after;
    };
    const Case cases[] = {
        {0.3f, 0.5f, 0},    // would flip sign: stops
        {2, 0.5f, 1.5f},
        {-2, 0.5f, -1.5f},  // negative speed moves towards 0 as well
        {-0.2f, 0.5f, 0},
        {2, 0, 2},
    };
    for (const Case& c : cases) {
        CInstance* i = MakeInstance(MakeObject());
        i->SetSpeed(c.speed);
        i->m_friction = c.friction;
        i->ApplyFrictionAndGravity();
        EXPECT_FLOAT_EQ(i->m_speed, c.after) << c.speed << " " << c.friction;
        EXPECT_FLOAT_EQ(i->m_hspeed, c.after) << "direction 0: hspeed follows the speed";
        EXPECT_EQ(i->m_vspeed, 0.0f);
    }
}

TEST_F(MotionTest, GravityAddsItsVectorThenDirectionFollows)
{
    CInstance* i = MakeInstance(MakeObject());
    i->m_gravity = 0.5f;   // gravity direction 270: downwards
    i->ApplyFrictionAndGravity();
    EXPECT_NEAR(i->m_hspeed, 0.0f, 1e-7) << "cos 270 leaves a trace; components do not snap";
    EXPECT_EQ(i->m_vspeed, 0.5f);
    EXPECT_EQ(i->m_direction, 270.0f);
    EXPECT_EQ(i->m_speed, 0.5f);

    // Friction acts before gravity in the same call.
    CInstance* j = MakeInstance(MakeObject());
    j->SetHSpeed(4);
    j->m_friction = 1;
    j->m_gravity = 3;
    j->m_gravityDirection = 90;
    j->ApplyFrictionAndGravity();
    EXPECT_FLOAT_EQ(j->m_hspeed, 3.0f);
    EXPECT_EQ(j->m_vspeed, -3.0f);
    EXPECT_FLOAT_EQ(j->m_speed, 4.2426405f);
    EXPECT_FLOAT_EQ(j->m_direction, 45);
}

TEST_F(MotionTest, MotionStepAccumulatesGravityIntoPosition)
{
    CInstance* i = MakeInstance(MakeObject(), 10, 0);
    i->m_gravity = 0.5f;
    i->SetHSpeed(1);
    const float expectedY[] = {0.5f, 1.5f, 3.0f, 5.0f};
    for (int step = 0; step < 4; ++step) {
        i->StepMotion(true);
        EXPECT_FLOAT_EQ(i->m_y, expectedY[step]) << "step " << step;
        EXPECT_FLOAT_EQ(i->m_x, 11.0f + static_cast<float>(step));
    }
    EXPECT_TRUE(s_seen.empty()) << "no path, no end of path event";
}

// ---------------------------------------------------------------------------
// Alarms

TEST_F(MotionTest, AlarmsCountDownAndFireOnceAtZero)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_ALARM, 0, kRecord);
    AddEvent(o, EVENT_ALARM, 11, kRecord);
    CInstance* i = MakeInstance(o);
    CInstance* idle = MakeInstance(o);

    i->SetAlarm(0, 3);
    i->SetAlarm(11, 0);   // written as 0: switched off at the next count, never fires
    std::vector<int32_t> alarm0;
    for (int step = 0; step < 5; ++step) {
        for (CInstance* x : {i, idle}) {
            x->StepAlarm(0);
            x->StepAlarm(11);
        }
        alarm0.push_back(i->GetAlarm(0));
    }
    EXPECT_EQ(alarm0, (std::vector<int32_t> {2, 1, 0, -1, -1}));
    ASSERT_EQ(s_seen.size(), 1u) << "one event, from alarm 0 of the armed instance";
    EXPECT_EQ(s_seen[0].self, i);
    EXPECT_EQ(s_seen[0].alarm0, 0) << "the event runs with the alarm at 0";
    EXPECT_EQ(i->GetAlarm(11), -1);
    EXPECT_EQ(idle->GetAlarm(0), -1);
}

TEST_F(MotionTest, AlarmEventMayRearmItsAlarm)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_ALARM, 0, kRearmAlarm0);
    CInstance* i = MakeInstance(o);
    i->SetAlarm(0, 1);
    for (int step = 0; step < 6; ++step) i->StepAlarm(0);
    // Fires at steps 1, 3 and 5: every 2 steps after the first.
    EXPECT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(i->GetAlarm(0), 1);
}

TEST_F(MotionTest, AlarmIndicesOutsideTheArrayAreIgnored)
{
    CInstance* i = MakeInstance(MakeObject());
    i->SetAlarm(12, 5);
    i->SetAlarm(-1, 5);
    i->StepAlarm(12);
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) EXPECT_EQ(i->GetAlarm(a), -1);
    EXPECT_EQ(i->GetAlarm(12), -1);
    EXPECT_EQ(i->GetAlarm(-1), -1);
    i->SetAlarm(4, 9);
    EXPECT_EQ(i->GetAlarm(4), 9);
}

// ---------------------------------------------------------------------------
// Image state

TEST_F(MotionTest, UntransformedFlagFollowsScaleAngleBlendAndAlpha)
{
    CInstance* i = MakeInstance(MakeObject());
    i->SetImageXScale(2);
    EXPECT_FALSE(i->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED);
    i->SetImageXScale(1);
    EXPECT_TRUE(i->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED);
    i->SetImageAngle(0.5f);
    EXPECT_FALSE(i->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED);
    i->SetImageAngle(0);
    EXPECT_TRUE(i->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED);
    i->m_blend = 0xFF0000;
    i->SetImageYScale(3);
    i->SetImageYScale(1);
    EXPECT_FALSE(i->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED) << "blend is not white";
    i->m_blend = 0xFFFFFF;
    i->m_alpha = 0.5f;
    i->SetImageXScale(-1);
    i->SetImageXScale(1);
    EXPECT_FALSE(i->m_instanceFlags & INSTANCE_FLAG_UNTRANSFORMED) << "alpha is not 1";
}

TEST_F(MotionTest, SpriteChangeRestartsAnImageIndexBeyondTheFrames)
{
    int32_t four = AddSprite(8, 8, 0, 0, 4);
    int32_t two = AddSprite(8, 8, 0, 0, 2);
    CInstance* i = MakeInstance(MakeObject());
    i->SetSpriteIndex(four);
    i->SetImageIndex(1.5f);
    i->SetSpriteIndex(two);
    EXPECT_EQ(i->m_imageIndex, 1.5f) << "frame 1 exists in the two-frame sprite";
    i->SetSpriteIndex(four);
    i->SetImageIndex(2.5f);
    i->SetSpriteIndex(two);
    EXPECT_EQ(i->m_imageIndex, 0.0f);
    i->SetImageIndex(0.5f);
    i->SetSpriteIndex(99);
    EXPECT_EQ(i->m_imageIndex, 0.0f) << "a missing sprite has no frames";
    EXPECT_EQ(i->m_spriteIndex, 99);
    EXPECT_EQ(i->GetImageNumber(), 0.0f);
}

TEST_F(MotionTest, SkeletalSpritesGetASkeletonAndRescaleTheImageIndex)
{
    int32_t skel = AddSprite(8, 8);
    CSprite* s = Sprite_Get(skel);
    s->m_kind = SPRITE_KIND_SKELETON;
    s->m_frameCount = SPRITE_SKELETON_FRAME_COUNT;
    s->m_skeleton = new CSkeletonSprite();
    s->m_skeleton->m_animationFrames = 10;
    int32_t plain = AddSprite(8, 8);

    CInstance* i = MakeInstance(MakeObject());
    i->SetSpriteIndex(skel);
    ASSERT_NE(i->m_skeleton, nullptr);
    EXPECT_EQ(i->GetImageNumber(), 10.0f);
    i->SetImageIndex(4);
    i->m_skeleton->m_frame = 3;
    EXPECT_EQ(i->GetImageIndex(), 4.0f) << "first read only remembers the frame count";
    EXPECT_EQ(i->m_skeletonFrameCount, 10.0f);

    s->m_skeleton->m_animationFrames = 25;   // the animation changed length
    EXPECT_EQ(i->GetImageIndex(), 10.0f);
    EXPECT_EQ(i->m_skeleton->m_frame, 7) << "3 x 2.5 truncated";
    EXPECT_EQ(i->m_skeletonFrameCount, 25.0f);

    i->SetSpriteIndex(plain);
    EXPECT_EQ(i->m_skeleton, nullptr);
    EXPECT_EQ(i->m_skeletonFrameCount, -1.0f);
}

TEST_F(MotionTest, ImageIndexMovesTheSequenceHead)
{
    int32_t seq = AddSprite(8, 8, 0, 0, 3);
    Sprite_Get(seq)->m_sequenceKeys = {{0, 10}, {10, 5}, {15, 20}};
    CInstance* i = MakeInstance(MakeObject());
    i->SetSpriteIndex(seq);
    const std::pair<float, float> cases[] = {{1.5f, 12.5f}, {-0.5f, 25.0f}, {4.0f, 10.0f}, {0, 0}, {2.25f, 20.0f}};
    for (auto [index, head] : cases) {
        i->SetImageIndex(index);
        EXPECT_EQ(i->m_imageIndex, index);
        EXPECT_FLOAT_EQ(i->m_sequenceHead, head) << index;
    }
    i->m_sequenceHead = 7;
    i->SetImageIndex(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(i->m_sequenceHead, 7.0f) << "no frame for a NaN index";
}

TEST_F(MotionTest, ImageAdvanceWrapsAndRaisesAnimationEnd)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_OTHER, OTHER_EVENT_ANIMATION_END, kRecord);
    int32_t three = AddSprite(8, 8, 0, 0, 3);
    CInstance* i = MakeInstance(o);
    i->SetSpriteIndex(three);

    struct Case {
        float start, frames, after;
        bool ends;
    };
    const Case cases[] = {
        {0, 1, 1, false},  {1, 1, 2, false}, {2, 1, 0, true},     {2.5f, 0.5f, 0, true},
        {0, -1, 2, true},  {0, 0, 0, false}, {1, -0.5f, 0.5f, false},
    };
    for (const Case& c : cases) {
        s_seen.clear();
        i->m_imageIndex = c.start;
        i->AdvanceImage(c.frames);
        EXPECT_FLOAT_EQ(i->m_imageIndex, c.after) << c.start << " + " << c.frames;
        EXPECT_EQ(s_seen.size(), c.ends ? 1u : 0u) << c.start << " + " << c.frames;
    }

    // Without a sprite there are no frames: animation end every step.
    i->SetSpriteIndex(-1);
    s_seen.clear();
    i->AdvanceImage(1);
    i->AdvanceImage(1);
    EXPECT_EQ(s_seen.size(), 2u);
}

// ---------------------------------------------------------------------------
// Bounding box

TEST_F(MotionTest, BoundingBoxFromSpriteScaleAndPosition)
{
    int32_t s32 = AddSprite(32, 32, 16, 16);
    int32_t mask = AddSprite(8, 8);
    Sprite_Get(mask)->m_bbox = {4, 2, 7, 5};
    struct Case {
        const char* what;
        float x, y, xscale, yscale;
        int32_t maskIndex;
        InstanceBox box;
    };
    const Case cases[] = {
        {"plain", 100.4f, 50, 1, 1, -1, {84, 34, 115, 65}},
        {"mirrored: left and right swap back", 100.4f, 50, -1, 1, -1, {84, 34, 115, 65}},
        {"scaled", 100.4f, 50, 2, 0.5f, -1, {68, 42, 131, 57}},
        {"flipped and halved", 100, 50, 0.5f, -1, -1, {92, 34, 107, 65}},
        {"mask replaces the sprite", 10, 20, 1, 1, mask, {14, 22, 17, 25}},
        {"mask scaled", 10, 20, 2, 2, mask, {18, 24, 25, 31}},
    };
    for (const Case& c : cases) {
        CInstance* i = MakeInstance(MakeObject(), c.x, c.y);
        i->SetSpriteIndex(s32);
        i->SetMaskIndex(c.maskIndex);
        i->SetImageXScale(c.xscale);
        i->SetImageYScale(c.yscale);
        i->Compute_BoundingBox(false);
        InstanceBox b = i->GetBox();
        EXPECT_EQ(b.left, c.box.left) << c.what;
        EXPECT_EQ(b.top, c.box.top) << c.what;
        EXPECT_EQ(b.right, c.box.right) << c.what;
        EXPECT_EQ(b.bottom, c.box.bottom) << c.what;
        EXPECT_FALSE(i->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY);
    }
}

TEST_F(MotionTest, BoundingBoxOfARotatedSprite)
{
    // 10 wide, 20 tall, origin at the top left corner.
    int32_t s = AddSprite(10, 20);
    struct Case {
        float angle;
        InstanceBox box;
    };
    const Case cases[] = {
        {90, {100, 90, 119, 99}},    // width now points up, height to the right
        {180, {90, 80, 99, 99}},
        {-90, {80, 100, 99, 109}},
        {45, {100, 93, 120, 113}},
    };
    for (const Case& c : cases) {
        CInstance* i = Place(s, 100, 100);
        i->SetImageAngle(c.angle);
        i->Compute_BoundingBox(false);
        InstanceBox b = i->GetBox();
        EXPECT_EQ(b.left, c.box.left) << c.angle;
        EXPECT_EQ(b.top, c.box.top) << c.angle;
        EXPECT_EQ(b.right, c.box.right) << c.angle;
        EXPECT_EQ(b.bottom, c.box.bottom) << c.angle;
    }
}

TEST_F(MotionTest, BoundingBoxWithoutSpriteIsTheTruncatedPosition)
{
    CInstance* i = MakeInstance(MakeObject(), 10.9f, -3.7f);
    i->m_instanceFlags |= INSTANCE_FLAG_PRECISE;
    i->Compute_BoundingBox(true);
    InstanceBox b = i->GetBox();
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.right, 10);
    EXPECT_EQ(b.top, -3);
    EXPECT_EQ(b.bottom, -3);
    EXPECT_FALSE(i->m_instanceFlags & (INSTANCE_FLAG_PRECISE | INSTANCE_FLAG_BBOX_DIRTY));
}

// The box computation hands the box it replaced to the collision tree, when asked to.
TEST_F(MotionTest, BoundingBoxUpdatesTheTreeEntryOnRequest)
{
    static std::vector<std::pair<CInstance*, InstanceBox>> updates;
    updates.clear();
    g_InstanceHooks.updateInCollisionTree = [](CInstance* i, const InstanceBox& old) { updates.push_back({i, old}); };
    CInstance* i = Place(AddSprite(10, 10), 5, 5);   // computed without the tree
    EXPECT_TRUE(updates.empty());
    i->SetPosition(20, 30);
    i->Compute_BoundingBox(true);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].first, i);
    EXPECT_EQ(updates[0].second.left, 5);
    EXPECT_EQ(updates[0].second.bottom, 14);
    EXPECT_EQ(i->m_bboxLeft, 20);

    // Without a sprite the box follows the position but the tree is not told.
    i->SetSpriteIndex(-1);
    i->Compute_BoundingBox(true);
    EXPECT_EQ(updates.size(), 1u);
    EXPECT_EQ(i->m_bboxLeft, 20);
    EXPECT_EQ(i->m_bboxBottom, 30);
}

TEST_F(MotionTest, PreciseFlagFollowsTheShapeSprite)
{
    int32_t plain = AddSprite(4, 4);
    int32_t precise = AddMaskSprite({"#."});
    CInstance* i = Place(precise, 0, 0);
    EXPECT_TRUE(i->m_instanceFlags & INSTANCE_FLAG_PRECISE);
    i->SetMaskIndex(plain);
    i->Compute_BoundingBox(false);
    EXPECT_FALSE(i->m_instanceFlags & INSTANCE_FLAG_PRECISE) << "the mask's collision kind counts";
}

// ---------------------------------------------------------------------------
// Paths

TEST_F(MotionTest, PathRecordGeneratesStraightAndSmoothPolylines)
{
    CPath* open = Path_Get(AddPath({{0, 0}, {100, 0}, {100, 100}}));
    EXPECT_FLOAT_EQ(open->GetLength(), 200);
    CPath* closed = Path_Get(AddPath({{0, 0}, {100, 0}, {100, 100}}, true));
    EXPECT_FLOAT_EQ(closed->GetLength(), 341.42136f);
    EXPECT_EQ(closed->GetX(1), 0.0f) << "a closed path ends at its start";

    CPath* smooth = Path_Get(AddPath({{0, 0}, {100, 0}, {100, 100}}, false, PATH_KIND_SMOOTH, 1));
    ASSERT_EQ(smooth->GetGeneratedCount(), 3);
    EXPECT_FLOAT_EQ(smooth->GetGenerated(1).x, 87.5f);
    EXPECT_FLOAT_EQ(smooth->GetGenerated(1).y, 12.5f);
    EXPECT_FLOAT_EQ(smooth->GetLength(), 176.7767f);
    smooth->SetPrecision(4);
    EXPECT_EQ(smooth->GetGeneratedCount(), 17);
    smooth->SetPrecision(8);
    EXPECT_EQ(smooth->GetGeneratedCount(), 33) << "legs of 4 units or less are not split";

    // Sampling interpolates position and speed along the stretches.
    CPath* p = Path_Get(Path_Add());
    p->SetClosed(false);
    p->AddPoint(0, 0, 100);
    p->AddPoint(10, 0, 50);
    p->AddPoint(10, 30, 150);
    float x, y, speed;
    p->GetPosition(0.125f, &x, &y, &speed);
    EXPECT_FLOAT_EQ(x, 5);
    EXPECT_FLOAT_EQ(speed, 75);
    p->GetPosition(0.25f, &x, &y, &speed);   // exactly on the corner: the later stretch
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, 0);
    p->GetPosition(2, &x, &y, &speed);
    EXPECT_FLOAT_EQ(y, 30);
    EXPECT_FLOAT_EQ(speed, 150);
    Path_Get(Path_Add())->GetPosition(0.5f, &x, &y, &speed);
    EXPECT_EQ(speed, 100.0f) << "an empty path samples as (0, 0, 100)";
}

TEST_F(MotionTest, AbsolutePathPlacesTheInstanceAndStopsAtTheEnd)
{
    CObjectDef* o = MakeObject();
    AddEvent(o, EVENT_OTHER, OTHER_EVENT_END_OF_PATH, kRecord);
    int32_t path = AddPath({{20, 30}, {120, 30}});
    CInstance* i = MakeInstance(o, 500, 500);
    i->StartPath(path, false, PATH_ACTION_STOP, 10, 1, 0);
    EXPECT_EQ(i->m_x, 20.0f);
    EXPECT_EQ(i->m_y, 30.0f);
    for (int step = 1; step <= 10; ++step) {
        i->StepMotion(true);
        EXPECT_FLOAT_EQ(i->m_x, 20.0f + 10.0f * static_cast<float>(step)) << step;
        EXPECT_EQ(i->m_y, 30.0f);
        EXPECT_EQ(s_seen.size(), step == 10 ? 1u : 0u) << step;
    }
    EXPECT_EQ(i->m_pathTimeline->pathIndex, -1);
    EXPECT_EQ(i->m_pathTimeline->pathPosition, 1.0f);
    // Motion keeps the path's direction while the speeds end at 0.
    EXPECT_EQ(i->m_direction, 0.0f);
    EXPECT_EQ(i->m_speed, 0.0f);
    EXPECT_EQ(i->m_hspeed, 0.0f);
    i->StepMotion(true);
    EXPECT_FLOAT_EQ(i->m_x, 120.0f) << "no path any more";
    EXPECT_EQ(s_seen.size(), 1u);

    // A path started during the pass ends without its event.
    s_seen.clear();
    i->StartPath(path, false, PATH_ACTION_STOP, 200, 1, 0);
    i->StepMotion(false);
    EXPECT_FLOAT_EQ(i->m_x, 120.0f);
    EXPECT_TRUE(s_seen.empty());
}

TEST_F(MotionTest, RelativePathIsRotatedAndScaledAboutTheStart)
{
    int32_t path = AddPath({{0, 0}, {100, 0}});
    struct Case {
        float speed, scale, orientation;
        float x, y, direction;
    };
    const Case cases[] = {
        {10, 1, 0, 60, 50, 0},
        {10, 1, 90, 50, 40, 90},      // turned to point up
        {10, 2, 0, 60, 50, 0},        // scale 2: half the fraction, twice the distance
        {10, 1, 180, 40, 50, 180},
    };
    for (const Case& c : cases) {
        CInstance* i = MakeInstance(MakeObject(), 50, 50);
        i->StartPath(path, true, PATH_ACTION_STOP, c.speed, c.scale, c.orientation);
        EXPECT_FALSE(i->AdvancePath());
        EXPECT_NEAR(i->m_x, c.x, 1e-4) << c.orientation << " " << c.scale;
        EXPECT_NEAR(i->m_y, c.y, 1e-4) << c.orientation << " " << c.scale;
        EXPECT_NEAR(i->m_direction, c.direction, 1e-3) << c.orientation;
    }
}

TEST_F(MotionTest, PathEndActions)
{
    int32_t path = AddPath({{0, 0}, {10, 0}});
    struct Case {
        const char* what;
        int32_t action;
        float speed;
        int32_t index;
        float position, pathSpeed, startX, x;
        bool result;
    };
    // Started relative at x = 100; one step of speed 10 reaches the end of the 10-long path.
    const Case cases[] = {
        {"stop", PATH_ACTION_STOP, 10, 0, 1, 10, 100, 110, true},
        {"restart from the start", PATH_ACTION_RESTART, 10, 0, 0, 10, 100, 100, true},
        {"continue from the end", PATH_ACTION_CONTINUE, 10, 0, 0, 10, 110, 110, true},
        {"reverse", PATH_ACTION_REVERSE, 10, 0, 1, -10, 100, 110, true},
        {"unknown action ends the path", 7, 10, 0, 1, 10, 100, 110, true},
        {"backwards stop at the start", PATH_ACTION_STOP, -10, 0, 0, -10, 100, 100, true},
        {"backwards continue", PATH_ACTION_CONTINUE, -10, 0, 1, -10, 90, 100, true},
        {"backwards reverse", PATH_ACTION_REVERSE, -10, 0, 0, 10, 100, 100, true},
    };
    for (const Case& c : cases) {
        CInstance* i = MakeInstance(MakeObject(), 100, 0);
        i->StartPath(path, true, c.action, c.speed, 1, 0);
        bool result = i->AdvancePath();
        const PathTimelineState* st = i->m_pathTimeline;
        int32_t expectedIndex = (c.action == PATH_ACTION_STOP || c.action == 7) ? -1 : path;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(st->pathIndex, expectedIndex) << c.what;
        EXPECT_EQ(st->pathPosition, c.position) << c.what;
        EXPECT_EQ(st->pathSpeed, c.pathSpeed) << c.what;
        EXPECT_FLOAT_EQ(st->pathStartX, c.startX) << c.what;
        EXPECT_FLOAT_EQ(i->m_x, c.x) << c.what;
    }
}

TEST_F(MotionTest, ContinuedPathKeepsGoingForward)
{
    int32_t path = AddPath({{0, 0}, {10, 0}});
    CInstance* i = MakeInstance(MakeObject(), 0, 0);
    i->StartPath(path, true, PATH_ACTION_CONTINUE, 4, 1, 0);
    std::vector<float> xs;
    for (int step = 0; step < 6; ++step) {
        i->AdvancePath();
        xs.push_back(i->m_x);
    }
    // Position clamps to the end (10) on the third step, which then carries on from there.
    EXPECT_EQ(xs, (std::vector<float> {4, 8, 10, 14, 18, 20}));
}

TEST_F(MotionTest, PathsThatCannotBeFollowed)
{
    int32_t line = AddPath({{0, 0}, {10, 0}});
    int32_t dot = AddPath({{5, 5}});
    CInstance* i = MakeInstance(MakeObject(), 1, 2);
    const struct {
        const char* what;
        int32_t path;
        float scale;
    } cases[] = {{"missing", 42, 1}, {"zero length", dot, 1}, {"negative scale", line, -1}};
    for (const auto& c : cases) {
        i->StartPath(c.path, false, PATH_ACTION_STOP, 5, c.scale, 0);
        EXPECT_EQ(i->m_pathTimeline->pathIndex, -1) << c.what;
        EXPECT_FALSE(i->AdvancePath()) << c.what;
        EXPECT_EQ(i->m_x, 1.0f) << c.what;
    }
    // Ending a path: path index -1 and nothing moves.
    i->StartPath(line, true, PATH_ACTION_STOP, 5, 1, 0);
    i->StartPath(-1, false, 0, 0, 1, 0);
    EXPECT_EQ(i->m_pathTimeline->pathIndex, -1);
    EXPECT_FALSE(i->AdvancePath());
    EXPECT_EQ(i->m_x, 1.0f);
}

TEST_F(MotionTest, PathPositionsAreClamped)
{
    CInstance* i = MakeInstance(MakeObject());
    EXPECT_EQ(i->m_pathTimeline, nullptr);
    const std::pair<float, float> cases[] = {
        {0.25f, 0.25f}, {1.5f, 1}, {-2, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (auto [in, out] : cases) {
        i->SetPathPosition(in);
        i->SetPathPositionPrevious(in);
        EXPECT_EQ(i->m_pathTimeline->pathPosition, out) << in;
        EXPECT_EQ(i->m_pathTimeline->pathPositionPrevious, out) << in;
    }
}

// Backwards along a path, an absolute start places the instance at the end.
TEST_F(MotionTest, NegativeSpeedStartsAtTheEnd)
{
    int32_t path = AddPath({{0, 0}, {0, -40}});
    CInstance* i = MakeInstance(MakeObject(), 7, 7);
    i->StartPath(path, false, PATH_ACTION_STOP, -10, 1, 0);
    EXPECT_EQ(i->m_x, 0.0f);
    EXPECT_EQ(i->m_y, -40.0f);
    EXPECT_EQ(i->m_pathTimeline->pathPosition, 1.0f);
    i->AdvancePath();
    EXPECT_FLOAT_EQ(i->m_y, -30.0f);
    EXPECT_FLOAT_EQ(i->m_direction, 270.0f) << "moving down the screen";
}

} // namespace
