// The event passes of the frame step: steps, alarms, timelines, motion and the room and
// view boundary events.
#include "Files/Run/Run_EventPasses.h"

#include "Files/Code/Code_Event.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceMath.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Header.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/TimeLine/TimeLine_Main.h"

#include <algorithm>
#include <cmath>

namespace {

// Live for a pass: neither marked destroyed nor deactivated (creation is checked by the walk).
bool Live(const CInstance* i) { return i->IsLive(); }

bool HasShape(const CInstance* i) { return Sprite_Exists(i->m_spriteIndex) || Sprite_Exists(i->m_maskIndex); }

// The bounding box, recomputed first when it is out of date.
InstanceBox BoxOf(CInstance* i)
{
    if (i->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) i->Compute_BoundingBox(true);
    return i->GetBox();
}

// ---------------------------------------------------------------------------
// View shapes

// The box of a view in integer room coordinates and, for a rotated view, its rectangle.
struct ViewShape {
    int32_t index;
    int32_t left, top, right, bottom;
    bool rotated;
    ViewQuad quad;
};

// The axis-aligned bounds of the quad's corners, truncated.
void BoundQuad(ViewShape& shape)
{
    const ViewQuad& q = shape.quad;
    const float xs[4] = {q.cx + q.hx - q.gx, q.cx + q.gx + q.hx, q.cx + q.gx - q.hx, q.cx - q.gx - q.hx};
    const float ys[4] = {q.cy + q.hy - q.gy, q.cy + q.gy + q.hy, q.cy + q.gy - q.hy, q.cy - q.gy - q.hy};
    shape.left = TruncToInt32(*std::min_element(xs, xs + 4));
    shape.right = TruncToInt32(*std::max_element(xs, xs + 4));
    shape.top = TruncToInt32(*std::min_element(ys, ys + 4));
    shape.bottom = TruncToInt32(*std::max_element(ys, ys + 4));
}

// Cameras give the layer-era view rectangles; legacy views use their own rectangle and angle.
ViewShape ShapeOfView(int32_t index, const CView& view)
{
    ViewShape shape {};
    shape.index = index;
    if (LayerSystemOn) {
        CCamera* camera = g_CameraManager.GetCamera(view.cameraId);
        if (!camera) return shape;   // box 0, 0, 0, 0, unrotated
        if (camera->IsDirty()) camera->Update();
        shape.quad = camera->GetViewQuad();
        shape.rotated = true;
        BoundQuad(shape);
        return shape;
    }
    if (view.angle <= 0.0001f) {
        shape.left = RoundToInt32(view.viewX);
        shape.top = RoundToInt32(view.viewY);
        shape.right = RoundToInt32(view.viewX + view.viewWidth);
        shape.bottom = RoundToInt32(view.viewY + view.viewHeight);
        return shape;
    }
    const float a = view.angle * -0.017453292f;
    const float c = cosf(a), s = sinf(a);
    const float hw = view.viewWidth * 0.5f, hh = view.viewHeight * 0.5f;
    shape.quad = {view.viewX + hw, view.viewY + hh, c * hw, -s * hw, s * hh, c * hh};
    shape.rotated = true;
    BoundQuad(shape);
    return shape;
}

// Points projected on the rectangle's two half axes, in units of the axis length squared.
struct Projection {
    float g, h;
};

Projection Project(const ViewQuad& q, float x, float y)
{
    const float dx = x - q.cx, dy = y - q.cy;
    return {dx * q.gx + dy * q.gy, dx * q.hx + dy * q.hy};
}

bool InsideQuad(const ViewQuad& q, float x, float y)
{
    const Projection p = Project(q, x, y);
    const float gg = q.gx * q.gx + q.gy * q.gy, hh = q.hx * q.hx + q.hy * q.hy;
    return fabsf(p.g) <= gg && fabsf(p.h) <= hh;
}

// The four corners of an instance box.
void Corners(const InstanceBox& b, float xs[4], float ys[4])
{
    xs[0] = xs[3] = static_cast<float>(b.left);
    xs[1] = xs[2] = static_cast<float>(b.right);
    ys[0] = ys[1] = static_cast<float>(b.top);
    ys[2] = ys[3] = static_cast<float>(b.bottom);
}

// True when all four corners lie beyond one and the same edge of the rotated rectangle.
bool BeyondOneEdge(const ViewQuad& q, const InstanceBox& b)
{
    float xs[4], ys[4];
    Corners(b, xs, ys);
    const float gg = q.gx * q.gx + q.gy * q.gy, hh = q.hx * q.hx + q.hy * q.hy;
    int32_t beyond[4] = {0, 0, 0, 0};   // +g, -g, +h, -h
    for (int32_t k = 0; k < 4; ++k) {
        const Projection p = Project(q, xs[k], ys[k]);
        beyond[0] += p.g > gg;
        beyond[1] += p.g < -gg;
        beyond[2] += p.h > hh;
        beyond[3] += p.h < -hh;
    }
    return beyond[0] == 4 || beyond[1] == 4 || beyond[2] == 4 || beyond[3] == 4;
}

bool AllCornersInside(const ViewQuad& q, const InstanceBox& b)
{
    float xs[4], ys[4];
    Corners(b, xs, ys);
    for (int32_t k = 0; k < 4; ++k) {
        if (!InsideQuad(q, xs[k], ys[k])) return false;
    }
    return true;
}

bool BoxMissesView(const InstanceBox& b, const ViewShape& v)
{
    return b.right < v.left || b.left > v.right || b.bottom < v.top || b.top > v.bottom;
}

bool OutsideView(CInstance* i, const ViewShape& v)
{
    if (HasShape(i)) {
        const InstanceBox b = BoxOf(i);
        if (BoxMissesView(b, v)) return true;
        return v.rotated && BeyondOneEdge(v.quad, b);
    }
    const float x = i->m_x, y = i->m_y;
    if (x < static_cast<float>(v.left) || x > static_cast<float>(v.right) || y < static_cast<float>(v.top) ||
        y > static_cast<float>(v.bottom))
        return true;
    return v.rotated && !InsideQuad(v.quad, x, y);
}

bool CrossesViewBoundary(CInstance* i, const ViewShape& v)
{
    if (!HasShape(i)) return false;
    const InstanceBox b = BoxOf(i);
    if (BoxMissesView(b, v)) return false;
    if (!v.rotated) return !(b.right < v.right && b.left > v.left && b.bottom < v.bottom && b.top > v.top);
    if (BeyondOneEdge(v.quad, b)) return false;
    return !AllCornersInside(v.quad, b);
}

// ---------------------------------------------------------------------------
// Room sub-passes

bool InsideRoom(CInstance* i, const CRoom& room)
{
    if (HasShape(i)) {
        const InstanceBox b = BoxOf(i);
        return b.right >= 0 && b.left <= room.m_width && b.bottom >= 0 && b.top <= room.m_height;
    }
    return i->m_x >= 0 && i->m_x <= static_cast<float>(room.m_width) && i->m_y >= 0 &&
           i->m_y <= static_cast<float>(room.m_height);
}

bool CrossesRoomBoundary(CInstance* i, const CRoom& room)
{
    if (HasShape(i)) {
        const InstanceBox b = BoxOf(i);
        return !(b.left >= 0 && b.right <= room.m_width && b.top >= 0 && b.bottom <= room.m_height);
    }
    return i->m_x < 0 || i->m_x > static_cast<float>(room.m_width) || i->m_y < 0 ||
           i->m_y > static_cast<float>(room.m_height);
}

void OutsideRoomPass()
{
    const int64_t stamp = BeginInstancePass();
    ForEachInstanceOfEventObjects(EVENT_OTHER, OTHER_EVENT_OUTSIDE, stamp, [](CInstance* i, CObjectDef* object) {
        if (!Live(i) || !CurrentRoom) return;
        if (InsideRoom(i, *CurrentRoom)) {
            i->m_instanceFlags &= ~INSTANCE_FLAG_OUTSIDE_ROOM;
            return;
        }
        if (!(i->m_instanceFlags & INSTANCE_FLAG_OUTSIDE_ROOM)) PerformInstanceEventOf(i, object, EVENT_OTHER, OTHER_EVENT_OUTSIDE);
        i->m_instanceFlags |= INSTANCE_FLAG_OUTSIDE_ROOM;
    });
}

void BoundaryPass()
{
    const int64_t stamp = BeginInstancePass();
    ForEachInstanceOfEventObjects(EVENT_OTHER, OTHER_EVENT_BOUNDARY, stamp, [](CInstance* i, CObjectDef* object) {
        if (!Live(i) || !CurrentRoom) return;
        if (CrossesRoomBoundary(i, *CurrentRoom)) PerformInstanceEventOf(i, object, EVENT_OTHER, OTHER_EVENT_BOUNDARY);
    });
}

// One stamp for all views; for each view the instances of the objects with its event.
template <class Test>
void ViewPass(const ViewShape* views, int32_t viewCount, int32_t firstSubtype, Test test)
{
    const int64_t stamp = BeginInstancePass();
    for (int32_t k = 0; k < viewCount; ++k) {
        const ViewShape& v = views[k];
        const int32_t subtype = firstSubtype + v.index;
        ForEachInstanceOfEventObjects(EVENT_OTHER, subtype, stamp, [&](CInstance* i, CObjectDef* object) {
            if (Live(i) && CurrentRoom && test(i, v)) PerformInstanceEventOf(i, object, EVENT_OTHER, subtype);
        });
    }
}

// The moments of one instance's timeline for this step, then its new position and the loop.
void StepTimeline(CInstance* i, PathTimelineState* st)
{
    const int32_t index = st->timelineIndex;
    CTimeLine* timeline = TimeLine_Get(index);
    if (!timeline || timeline->GetCount() == 0) return;
    const float p = st->timelinePosition, s = st->timelineSpeed, q = st->timelinePositionPrevious;
    float next;
    if (s == 0) {
        const int32_t end = timeline->FirstMomentAtOrAfter(p);
        for (int32_t m = timeline->FirstMomentAtOrAfter(q); m < end; ++m) PerformTimelineMoment(i, i, index, m);
        next = p;
    } else if (s > 0) {
        next = p + s;
        const int32_t end = timeline->FirstMomentAtOrAfter(next);
        for (int32_t m = timeline->FirstMomentAtOrAfter(p); m < end; ++m) PerformTimelineMoment(i, i, index, m);
    } else {
        // Backwards (or a speed that is not a number): the moments t with p + s < t <= p.
        next = p + s;
        const int32_t end = timeline->LastMomentAtOrBefore(next);
        for (int32_t m = timeline->LastMomentAtOrBefore(p); m > end; --m) PerformTimelineMoment(i, i, index, m);
    }
    if (st->timelinePosition == p) st->timelinePosition = next;
    st->timelinePositionPrevious = p;

    if (!(i->m_instanceFlags & INSTANCE_FLAG_TIMELINE_LOOP)) return;
    timeline = TimeLine_Get(index);   // a moment may have deleted it
    if (!timeline || timeline->GetCount() == 0) return;
    const float last = static_cast<float>(timeline->GetTime(timeline->GetCount() - 1));
    if (s >= 0) {
        if (st->timelinePosition > last) st->timelinePosition = 0;
    } else if (st->timelinePosition < 0) {
        st->timelinePosition = last;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Passes

void HandleStep(int32_t subtype)
{
    const int64_t stamp = BeginInstancePass();
    // The event is found once per object walked (events do not change while the game runs).
    CObjectDef* found = nullptr;
    ObjectEvent* event = nullptr;
    ForEachInstanceOfEventObjects(EVENT_STEP, subtype, stamp, [&](CInstance* i, CObjectDef* object) {
        if (!Live(i)) return;
        if (object != found) {
            found = object;
            event = object ? object->FindEvent(EVENT_STEP, subtype) : nullptr;
        }
        PerformFoundInstanceEvent(i, object, event, EVENT_STEP, subtype);
    });
}

void HandleAlarm()
{
    const int64_t stamp = BeginInstancePass();
    for (int32_t a = 0; a < INSTANCE_ALARM_COUNT; ++a) {
        ForEachInstanceWithEvent(EVENT_ALARM, a, stamp, [a](CInstance* i) {
            if (Live(i)) i->StepAlarm(a);
        });
    }
}

// Walks the active list reading each successor first, so a moment may unlink its instance.
void HandleTimelines()
{
    if (!CurrentRoom) return;
    const int64_t stamp = BeginInstancePass();
    for (CInstance* i = CurrentRoom ? CurrentRoom->m_active.first : nullptr; i;) {
        CInstance* next = i->m_roomNext;
        PathTimelineState* st = i->m_pathTimeline;
        if (Live(i) && !CreatedDuringPass(i, stamp) && (i->m_instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING) && st &&
            st->timelineIndex >= 0)
            StepTimeline(i, st);
        i = next;
    }
}

// The rooms have no physics world yet, so motion is always the runner's own.
bool HandleInstanceMovement(bool anyInstanceOnPath)
{
    (void)anyInstanceOnPath;
    if (!CurrentRoom) return false;
    const int64_t stamp = BeginInstancePass();
    for (CInstance* i = CurrentRoom->m_active.first; i;) {
        CInstance* next = i->m_roomNext;
        PrefetchAheadInRoomList(next);
        i->StepMotion(!CreatedDuringPass(i, stamp));
        i = next;
    }
    return false;
}

void HandleOther()
{
    if (!CurrentRoom) return;
    OutsideRoomPass();
    if (!CurrentRoom) return;
    BoundaryPass();
    if (!CurrentRoom || !CurrentRoom->m_viewsEnabled) return;

    ViewShape views[ROOM_VIEW_COUNT];
    int32_t count = 0;
    for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) {
        const CView* view = CurrentRoom->m_views[v];
        if (view && view->visible) views[count++] = ShapeOfView(v, *view);
    }
    if (count == 0) return;
    ViewPass(views, count, OTHER_EVENT_OUTSIDE_VIEW0, OutsideView);
    ViewPass(views, count, OTHER_EVENT_BOUNDARY_VIEW0, CrossesViewBoundary);
}
