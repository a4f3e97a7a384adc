// The frame's event passes on a current room: steps, alarms, timelines, motion, the room
// boundary events and the view events with legacy views and with cameras.
#include "EventPassFixture.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Run/Run_EventPasses.h"
#include "Files/Script/Script_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testsupport::EventPassTest;
using testsupport::RanEvents;
using Ids = std::vector<int32_t>;

// ---------------------------------------------------------------------------
// Steps and alarms

// Each pass raises only its own subtype, skips destroyed and deactivated instances, and
// does not reach instances that its own events create; the next pass does.
TEST_F(EventPassTest, StepPassSkipsDeadInstancesAndThoseMadeDuringIt)
{
    CObjectDef* spawner = ObjectWith({{EVENT_STEP, EVENT_STEP_NORMAL}}, testsupport::kSpawn);
    CObjectDef* begin = ObjectWith({{EVENT_STEP, EVENT_STEP_BEGIN}});
    CInstance* a = Spawn(spawner);
    CInstance* dead = Spawn(spawner);
    CInstance* asleep = Spawn(spawner);
    CInstance* b = Spawn(begin);
    dead->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    asleep->SetDeactivated(true);

    HandleStep(EVENT_STEP_NORMAL);
    EXPECT_EQ(Received(EVENT_STEP, EVENT_STEP_NORMAL), Ids({a->m_id}));
    EXPECT_EQ(spawner->m_instances.Count(), 4);   // one made by a's event, not visited

    RanEvents().clear();
    HandleStep(EVENT_STEP_NORMAL);
    EXPECT_EQ(Received(EVENT_STEP, EVENT_STEP_NORMAL), Ids({a->m_id, a->m_id + 4}));
    HandleStep(EVENT_STEP_BEGIN);
    EXPECT_EQ(Received(EVENT_STEP, EVENT_STEP_BEGIN), Ids({b->m_id}));
    EXPECT_EQ(CountOf(EVENT_STEP, EVENT_STEP_END), 0);
}

// An alarm set to n fires n passes later, once; one set to 0 is switched off without
// firing; only instances whose object has that alarm event count down.
TEST_F(EventPassTest, AlarmsCountDownAndFireAtZero)
{
    struct Case {
        int32_t alarm;
        int32_t start;
        std::vector<int32_t> firesAt;   // pass numbers, from 1
        int32_t after;                  // the alarm after the last pass
    };
    const Case cases[] = {
        {0, 1, {1}, -1},
        {0, 0, {}, -1},
        {3, 3, {3}, -1},
        {11, -1, {}, -1},
        {5, 9, {}, 5},
    };
    CObjectDef* object = MakeObject();
    for (int32_t a : {0, 3, 5, 11}) AddEvent(object, EVENT_ALARM, a, testsupport::kRecord);
    CObjectDef* without = ObjectWith({});
    for (const Case& c : cases) {
        BuildEventObjectLists();
        CInstance* i = Spawn(object);
        CInstance* other = Spawn(without);
        i->m_alarms[c.alarm] = c.start;
        other->m_alarms[c.alarm] = 1;
        RanEvents().clear();
        std::vector<int32_t> fired;
        for (int32_t pass = 1; pass <= 4; ++pass) {
            HandleAlarm();
            if (CountOf(EVENT_ALARM, c.alarm) > static_cast<int32_t>(fired.size())) fired.push_back(pass);
        }
        EXPECT_EQ(fired, c.firesAt) << "alarm " << c.alarm << " from " << c.start;
        EXPECT_EQ(i->m_alarms[c.alarm], c.after) << "alarm " << c.alarm << " from " << c.start;
        EXPECT_EQ(other->m_alarms[c.alarm], 1);
        i->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
        other->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    }
}

// ---------------------------------------------------------------------------
// Timelines

class TimelinePassTest : public EventPassTest {
protected:
    void SetUp() override
    {
        EventPassTest::SetUp();
        // One script (SCPT: count, record offsets; record: name offset, code index) bound to
        // the recording function, so moments record the timeline context they ran with.
        static const uint32_t kScriptImage[] = {0, 0, 0x0074696Bu /* "kit" */, 8, testsupport::kRecord, 1, 12};
        const auto* image = reinterpret_cast<const uint8_t*>(kScriptImage);
        Script_Init();
        ASSERT_TRUE(ReadScriptsChunk(image + 20, 8, image));
        ASSERT_TRUE(Script_Prepare(nullptr, 0));
        TimeLine_ClearAll();
    }
    void TearDown() override
    {
        TimeLine_Free();
        g_TimelineHooks = TimelineHooks {};
        Script_Free();
        EventPassTest::TearDown();
    }

    // A timeline with moments at the given times, each running the recording script.
    static int32_t MakeTimeline(std::initializer_list<int32_t> times)
    {
        const int32_t index = TimeLine_Add();
        for (int32_t t : times) TimeLine_Get(index)->AddMomentCode(t, 100000);
        return index;
    }

    CInstance* Runner(int32_t timeline, float position, float speed, bool loop)
    {
        CInstance* i = Spawn(MakeObject());
        PathTimelineState* st = i->GetPathTimelineState();
        st->timelineIndex = timeline;
        st->timelinePosition = position;
        st->timelineSpeed = speed;
        i->m_instanceFlags |= INSTANCE_FLAG_TIMELINE_RUNNING | (loop ? INSTANCE_FLAG_TIMELINE_LOOP : 0);
        return i;
    }

    // The moment times run in one pass.
    static std::vector<int32_t> Pass()
    {
        RanEvents().clear();
        HandleTimelines();
        std::vector<int32_t> times;
        for (const auto& e : RanEvents())
            if (e.type == EVENT_TYPE_TIMELINE) times.push_back(e.subtype);
        return times;
    }
};

TEST_F(TimelinePassTest, SpeedTwoRunsTheMomentsOfEachWindow)
{
    const int32_t t = MakeTimeline({1, 2, 3});
    CInstance* i = Runner(t, 0, 2, false);
    EXPECT_EQ(Pass(), Ids({1}));
    EXPECT_FLOAT_EQ(i->m_pathTimeline->timelinePosition, 2);
    EXPECT_EQ(Pass(), Ids({2, 3}));
    EXPECT_FLOAT_EQ(i->m_pathTimeline->timelinePosition, 4);
    EXPECT_FLOAT_EQ(i->m_pathTimeline->timelinePositionPrevious, 2);
    EXPECT_EQ(Pass(), Ids({}));
}

TEST_F(TimelinePassTest, LoopingRestartsAtZeroInTheSamePass)
{
    const int32_t t = MakeTimeline({1, 2, 3});
    CInstance* i = Runner(t, 0, 2, true);
    EXPECT_EQ(Pass(), Ids({1}));
    EXPECT_EQ(Pass(), Ids({2, 3}));
    EXPECT_FLOAT_EQ(i->m_pathTimeline->timelinePosition, 0);
    EXPECT_EQ(Pass(), Ids({1}));

    // Backwards, a position below 0 becomes the last moment's time.
    CInstance* back = Runner(t, 1, -2, true);
    i->m_instanceFlags &= ~INSTANCE_FLAG_TIMELINE_RUNNING;
    EXPECT_EQ(Pass(), Ids({1}));
    EXPECT_FLOAT_EQ(back->m_pathTimeline->timelinePosition, 3);
}

// Running backwards at a fractional speed every moment runs once, in descending order.
TEST_F(TimelinePassTest, BackwardsRunsEachMomentOnce)
{
    const int32_t t = MakeTimeline({1, 2, 3, 4, 5});
    Runner(t, 5, -1.5f, false);
    std::vector<int32_t> all;
    for (int32_t pass = 0; pass < 5; ++pass)
        for (int32_t time : Pass()) all.push_back(time);
    EXPECT_EQ(all, Ids({5, 4, 3, 2, 1}));
}

// With speed 0 the moments between the previous pass's position and a position that a
// script set are run; instances without a running timeline, a missing timeline or one
// without moments are passed over.
TEST_F(TimelinePassTest, SpeedZeroFollowsPositionChangesAndSkipsWhatCannotRun)
{
    const int32_t t = MakeTimeline({1, 2, 3});
    const int32_t empty = MakeTimeline({});
    CInstance* i = Runner(t, 0, 0, false);
    CInstance* stopped = Runner(t, 0, 1, false);
    stopped->m_instanceFlags &= ~INSTANCE_FLAG_TIMELINE_RUNNING;
    Runner(empty, 0, 1, false);
    Runner(99, 0, 1, false);
    CInstance* dead = Runner(t, 0, 1, false);
    dead->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;

    EXPECT_EQ(Pass(), Ids({}));
    i->m_pathTimeline->timelinePosition = 3;
    EXPECT_EQ(Pass(), Ids({1, 2}));
    EXPECT_EQ(Pass(), Ids({}));
    i->m_pathTimeline->timelinePosition = 4;
    EXPECT_EQ(Pass(), Ids({3}));
    EXPECT_FLOAT_EQ(stopped->m_pathTimeline->timelinePosition, 0);
}

// ---------------------------------------------------------------------------
// Motion

TEST_F(EventPassTest, MotionAppliesFrictionThenMovesEveryInstance)
{
    CObjectDef* object = MakeObject();
    CInstance* a = Spawn(object, 10, 10);
    a->SetHSpeed(3);
    a->SetVSpeed(-4);
    a->m_friction = 1;   // speed 5 becomes 4 along the same direction
    CInstance* dead = Spawn(object, 0, 0);
    dead->SetHSpeed(2);
    dead->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;

    EXPECT_FALSE(HandleInstanceMovement(false));
    EXPECT_NEAR(a->m_x, 10 + 2.4f, 1e-4);
    EXPECT_NEAR(a->m_y, 10 - 3.2f, 1e-4);
    EXPECT_FLOAT_EQ(dead->m_x, 2);   // motion applies to an instance destroyed this step too
}

// ---------------------------------------------------------------------------
// Room boundary events

// The room's bounds are inclusive: a sprite-less instance at x = width is inside, half a
// unit beyond is outside. Leaving raises the event once; coming back and leaving again
// raises it once more.
TEST_F(EventPassTest, OutsideRoomIsRaisedOncePerExit)
{
    CObjectDef* object = ObjectWith({{EVENT_OTHER, OTHER_EVENT_OUTSIDE}});
    CInstance* i = Spawn(object, 640, 480);
    struct Step {
        float x;
        int32_t total;   // outside events so far
    };
    const Step steps[] = {{640, 0}, {640.5f, 1}, {700, 1}, {0, 1}, {-0.5f, 2}, {-3, 2}};
    for (const Step& s : steps) {
        i->SetPosition(s.x, 480);
        HandleOther();
        EXPECT_EQ(CountOf(EVENT_OTHER, OTHER_EVENT_OUTSIDE), s.total) << "at x = " << s.x;
        EXPECT_EQ((i->m_instanceFlags & INSTANCE_FLAG_OUTSIDE_ROOM) != 0, s.total > 0 && (s.x < 0 || s.x > 640));
    }
}

// An instance with a sprite is tested by its bounding box.
TEST_F(EventPassTest, OutsideRoomUsesTheBoundingBoxOfAShapedInstance)
{
    CObjectDef* object = ObjectWith({{EVENT_OTHER, OTHER_EVENT_OUTSIDE}});
    const int32_t sprite = AddSprite(10, 10);
    struct Case {
        float x;
        bool outside;
    };
    for (const Case& c : {Case {640, false}, Case {641, true}, Case {-9, false}, Case {-10, true}}) {
        CInstance* i = Spawn(object, c.x, 100);
        i->SetSpriteIndex(sprite);
        RanEvents().clear();
        HandleOther();
        EXPECT_EQ(Received(EVENT_OTHER, OTHER_EVENT_OUTSIDE), c.outside ? Ids({i->m_id}) : Ids({})) << c.x;
        i->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    }
}

// The boundary event comes at every pass while the instance touches or lies beyond the
// room's edge, for a point and for a box.
TEST_F(EventPassTest, BoundaryIsRaisedAtEveryPass)
{
    CObjectDef* object = ObjectWith({{EVENT_OTHER, OTHER_EVENT_BOUNDARY}});
    const int32_t sprite = AddSprite(10, 10);
    CInstance* point = Spawn(object, -1, 5);
    CInstance* inside = Spawn(object, 640, 480);
    CInstance* straddling = Spawn(object, 635, 100);
    straddling->SetSpriteIndex(sprite);
    CInstance* beyond = Spawn(object, 900, 100);
    beyond->SetSpriteIndex(sprite);
    CInstance* fits = Spawn(object, 630, 100);
    fits->SetSpriteIndex(sprite);
    HandleOther();
    HandleOther();
    const Ids once = {point->m_id, straddling->m_id, beyond->m_id};
    Ids twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(Received(EVENT_OTHER, OTHER_EVENT_BOUNDARY), twice);
    (void)inside;
}

// ---------------------------------------------------------------------------
// View events

class ViewPassTest : public EventPassTest {
protected:
    void SetUp() override
    {
        EventPassTest::SetUp();
        m_object = ObjectWith({{EVENT_OTHER, OTHER_EVENT_OUTSIDE_VIEW0},
                               {EVENT_OTHER, OTHER_EVENT_OUTSIDE_VIEW0 + 1},
                               {EVENT_OTHER, OTHER_EVENT_BOUNDARY_VIEW0},
                               {EVENT_OTHER, OTHER_EVENT_BOUNDARY_VIEW0 + 1}});
        room->m_viewsEnabled = true;
        SetView(0, 0, 0, 100, 100, 0);
        m_sprite = AddSprite(10, 10);
    }
    void TearDown() override
    {
        g_CameraManager.Reset();
        EventPassTest::TearDown();
    }

    void SetView(int32_t v, float x, float y, float w, float h, float angle)
    {
        CView* view = room->m_views[v];
        view->visible = true;
        view->viewX = x;
        view->viewY = y;
        view->viewWidth = w;
        view->viewHeight = h;
        view->angle = angle;
    }

    // Which of the points (sprite-less instances) get outside view 0 in one pass.
    std::vector<bool> OutsideView0(const std::vector<std::pair<float, float>>& points)
    {
        std::vector<CInstance*> made;
        for (auto [x, y] : points) made.push_back(Spawn(m_object, x, y));
        RanEvents().clear();
        HandleOther();
        const Ids got = Received(EVENT_OTHER, OTHER_EVENT_OUTSIDE_VIEW0);
        std::vector<bool> outside;
        for (CInstance* i : made) {
            outside.push_back(std::find(got.begin(), got.end(), i->m_id) != got.end());
            i->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
        }
        return outside;
    }

    // Which of the 10 x 10 boxes at the given corners get boundary view 0 in one pass.
    std::vector<bool> BoundaryView0(const std::vector<std::pair<float, float>>& corners)
    {
        std::vector<CInstance*> made;
        for (auto [x, y] : corners) {
            CInstance* i = Spawn(m_object, x, y);
            i->SetSpriteIndex(m_sprite);
            made.push_back(i);
        }
        RanEvents().clear();
        HandleOther();
        const Ids got = Received(EVENT_OTHER, OTHER_EVENT_BOUNDARY_VIEW0);
        std::vector<bool> crossing;
        for (CInstance* i : made) {
            crossing.push_back(std::find(got.begin(), got.end(), i->m_id) != got.end());
            i->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
        }
        return crossing;
    }

    CObjectDef* m_object = nullptr;
    int32_t m_sprite = -1;
};

// Points: inside, beyond the right edge, on the corner (inside unrotated), near the top-left
// corner, above the top edge within a 45 degree view's reach.
const std::vector<std::pair<float, float>> kPoints = {{50, 50}, {150, 50}, {100, 100}, {5, 5}, {50, -10}};

TEST_F(ViewPassTest, NoViewEventsWhileViewsAreDisabled)
{
    room->m_viewsEnabled = false;
    EXPECT_EQ(OutsideView0(kPoints), std::vector<bool>(kPoints.size(), false));
    EXPECT_EQ(BoundaryView0({{95, 50}}), std::vector<bool>({false}));
    EXPECT_TRUE(RanEvents().empty());
}

TEST_F(ViewPassTest, OutsideViewOfLegacyViews)
{
    EXPECT_EQ(OutsideView0(kPoints), std::vector<bool>({false, true, false, false, true}));
    // A 45 degree view is a diamond about the same centre.
    SetView(0, 0, 0, 100, 100, 45);
    EXPECT_EQ(OutsideView0(kPoints), std::vector<bool>({false, true, true, true, false}));
    // A negative angle counts as unrotated.
    SetView(0, 0, 0, 100, 100, -45);
    EXPECT_EQ(OutsideView0(kPoints), std::vector<bool>({false, true, false, false, true}));
    // Only visible views take part; each view raises its own subtype.
    room->m_views[1]->visible = false;
    OutsideView0({{500, 400}});
    EXPECT_EQ(CountOf(EVENT_OTHER, OTHER_EVENT_OUTSIDE_VIEW0 + 1), 0);
    SetView(1, 400, 300, 200, 200, 0);
    CInstance* far = Spawn(m_object, 50, 50);
    RanEvents().clear();
    HandleOther();
    EXPECT_EQ(Received(EVENT_OTHER, OTHER_EVENT_OUTSIDE_VIEW0 + 1), Ids({far->m_id}));
    EXPECT_EQ(Received(EVENT_OTHER, OTHER_EVENT_OUTSIDE_VIEW0), Ids({}));
}

// Boxes: inside, straddling the right edge, entirely outside, touching the left edge from inside.
TEST_F(ViewPassTest, BoundaryViewOfLegacyViews)
{
    const std::vector<std::pair<float, float>> boxes = {{40, 40}, {95, 40}, {200, 40}, {0, 40}};
    EXPECT_EQ(BoundaryView0(boxes), std::vector<bool>({false, true, false, true}));
    // Rotated: the box in the rotated-away corner is beyond an edge, one on the diamond's
    // edge crosses it, the centre one lies inside.
    SetView(0, 0, 0, 100, 100, 45);
    EXPECT_EQ(BoundaryView0({{45, 45}, {0, 0}, {10, 10}}), std::vector<bool>({false, false, true}));
}

// With the layer system the view's camera gives the rectangle; without a camera the view's
// box is a single point at the origin.
TEST_F(ViewPassTest, CamerasGiveTheViewsWithTheLayerSystem)
{
    LayerSystemOn = true;
    EXPECT_EQ(OutsideView0({{50, 50}, {0, 0}}), std::vector<bool>({true, false}));

    CCamera* camera = g_CameraManager.CreateCamera();
    camera->m_viewWidth = camera->m_viewHeight = 100;
    camera->MarkDirty();   // fields written directly: the matrices are rebuilt before use
    room->m_views[0]->cameraId = camera->GetID();
    EXPECT_EQ(OutsideView0(kPoints), std::vector<bool>({false, true, false, false, true}));
    camera->m_angle = 45;
    camera->MarkDirty();
    EXPECT_EQ(OutsideView0(kPoints), std::vector<bool>({false, true, true, true, false}));
}

// A camera with a pending change follows its target before the view is tested.
TEST_F(ViewPassTest, PendingCameraChangeIsAppliedFirst)
{
    LayerSystemOn = true;
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->m_viewWidth = camera->m_viewHeight = 100;
    camera->m_borderX = camera->m_borderY = 50;   // centred on the target
    camera->m_speedX = camera->m_speedY = -1;
    room->m_views[0]->cameraId = camera->GetID();
    CInstance* target = Spawn(MakeObject(), 300, 200);
    camera->m_target = target->m_id;
    camera->MarkDirty();
    EXPECT_EQ(OutsideView0({{300, 200}, {50, 50}}), std::vector<bool>({false, true}));
    EXPECT_FALSE(camera->IsDirty());
    EXPECT_FLOAT_EQ(camera->GetViewX(), 250);
    EXPECT_FLOAT_EQ(camera->GetViewY(), 150);
}

} // namespace
