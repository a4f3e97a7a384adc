// CInstance motion, image state, bounding box, path following, alarms and the per-step cores.
#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceMath.h"
#include "Files/Path/Path_Main.h"
#include "Files/Sprite/Sprite_Main.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

float Radians(float degrees) { return (degrees * kPi) / 180.0f; }

// Values within 0.0001 of a whole number become that number (nearest, ties to even).
float Snap(float v)
{
    if (!(fabsf(v) < 8388608.0f)) return v; // NaN, infinities and floats that are whole already
    float r = static_cast<float>(lrintf(v));
    return fabsf(v - r) < 0.0001f ? r : v;
}

// Path positions stay in 0..1 (a NaN becomes 0).
float Clamp01(float f)
{
    if (!(f > 0)) return 0;
    return f > 1 ? 1 : f;
}

} // namespace

// ---------------------------------------------------------------------------
// Position, direction and speed

void CInstance::BoxChanged()
{
    m_instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    // MarkForCollisionUpdate spelt out: one inline level less keeps SetPosition small
    // enough to be inlined into the motion step.
    if (NeedsCollisionUpdate(this)) QueueForCollisionUpdate(this);
}

void CInstance::SetPosition(float x, float y)
{
    if (!m_skeleton && x == m_x && y == m_y) return;
    // No sprite index, no sprite to make a skeleton for.
    if (!m_skeleton && m_spriteIndex >= 0) GetSkeletonInstance();
    m_x = x;
    m_y = y;
    BoxChanged();
}

void CInstance::SetDirection(float direction)
{
    float d = fmodf(direction, 360.0f);
    if (d < 0) d += 360.0f;
    m_direction = d;
    ComputeHVSpeed();
    BoxChanged();
}

void CInstance::SetSpeed(float speed)
{
    if (speed == m_speed) return;
    m_speed = speed;
    ComputeHVSpeed();
    BoxChanged();
}

void CInstance::SetHSpeed(float hspeed)
{
    if (hspeed == m_hspeed) return;
    m_hspeed = hspeed;
    ComputeDirectionSpeed();
}

void CInstance::SetVSpeed(float vspeed)
{
    if (vspeed == m_vspeed) return;
    m_vspeed = vspeed;
    ComputeDirectionSpeed();
}

void CInstance::ComputeHVSpeed()
{
    float r = Radians(m_direction);
    m_hspeed = Snap(cosf(r) * m_speed);
    m_vspeed = Snap(-(sinf(r) * m_speed));
}

// Direction counts counter-clockwise on a screen whose y grows downwards, so a negative
// vspeed points to 90 degrees.
void CInstance::ComputeDirectionSpeed()
{
    if (m_hspeed == 0) {
        m_direction = m_vspeed > 0 ? 270.0f : (m_vspeed < 0 ? 90.0f : 0.0f);
    } else {
        float a = (atan2f(m_vspeed, m_hspeed) * 180.0f) / kPi;
        m_direction = a <= 0 ? -a : 360.0f - a;
    }
    m_direction = fmodf(Snap(m_direction), 360.0f);
    m_speed = Snap(sqrtf(m_hspeed * m_hspeed + m_vspeed * m_vspeed));
    BoxChanged();
}

void CInstance::AddMotion(float direction, float length)
{
    float r = Radians(direction);
    m_hspeed += cosf(r) * length;
    m_vspeed -= sinf(r) * length;
    ComputeDirectionSpeed();
}

// Friction pulls speed towards 0 and stops it rather than reversing it; gravity adds its
// vector to hspeed and vspeed.
void CInstance::ApplyFrictionAndGravity()
{
    if (m_friction != 0 && m_speed != 0) {
        float s = m_speed > 0 ? m_speed - m_friction : m_speed + m_friction;
        if ((m_speed > 0 && s < 0) || (m_speed < 0 && s > 0))
            m_speed = 0;
        else if (s != m_speed)
            m_speed = s;
        ComputeHVSpeed();
    }
    if (m_gravity != 0) {
        float r = Radians(m_gravityDirection);
        m_hspeed += cosf(r) * m_gravity;
        m_vspeed -= sinf(r) * m_gravity;
        ComputeDirectionSpeed();
    }
}

// ---------------------------------------------------------------------------
// Image state

void CInstance::UpdateUntransformedFlag()
{
    if (m_xscale == 1 && m_yscale == 1 && m_angle == 0 && m_blend == 0xFFFFFF && m_alpha == 1)
        m_instanceFlags |= INSTANCE_FLAG_UNTRANSFORMED;
    else
        m_instanceFlags &= ~INSTANCE_FLAG_UNTRANSFORMED;
}

void CInstance::SetImageXScale(float scale)
{
    if (scale == m_xscale) return;
    m_xscale = scale;
    UpdateUntransformedFlag();
    BoxChanged();
}

void CInstance::SetImageYScale(float scale)
{
    if (scale == m_yscale) return;
    m_yscale = scale;
    UpdateUntransformedFlag();
    BoxChanged();
}

void CInstance::SetImageAngle(float angle)
{
    if (angle == m_angle) return;
    m_angle = angle;
    UpdateUntransformedFlag();
    BoxChanged();
}

// A new sprite drops the skeleton state of the old one (a skeletal sprite gets a fresh one)
// and restarts the animation when the image index lies beyond the new frame count.
void CInstance::SetSpriteIndex(int32_t sprite)
{
    if (sprite == m_spriteIndex) return;
    m_skeletonFrameCount = -1;
    m_spriteIndex = sprite;
    CSprite* s = Sprite_Get(sprite);
    if (s) {
        DestroySkeleton();
        if (s->m_kind == SPRITE_KIND_SKELETON) {
            m_skeleton = new CSkeletonInstance();
            m_skeleton->Init(s->m_skeleton);
        }
    }
    float frames = s ? static_cast<float>(s->m_frameCount) : 0.0f;
    if (truncf(m_imageIndex) >= frames) SetImageIndex(0);
    BoxChanged();
}

// For a sprite played by a sequence the head moves with the index: frame k of the wrapped
// index maps into frame key k, the fraction into the key's length.
void CInstance::SetImageIndex(float index)
{
    m_imageIndex = index;
    CSprite* sprite = Sprite_Get(m_spriteIndex);
    if (!sprite || sprite->m_sequenceKeys.empty()) return;
    const int32_t n = static_cast<int32_t>(sprite->m_sequenceKeys.size());
    float f = PositiveFmod(index, static_cast<float>(n));
    if (!(f >= 0 && f < static_cast<float>(n))) return; // NaN or infinite index: no frame to show
    int32_t k = static_cast<int32_t>(f);
    const SequenceFrameKey& key = sprite->m_sequenceKeys[static_cast<size_t>(k)];
    m_sequenceHead = key.start + (f - static_cast<float>(k)) * key.length;
}

float CInstance::GetImageIndex()
{
    if (m_objectKind != OBJECT_KIND_INSTANCE) return 0;
    if (m_skeleton) {
        float n = GetImageNumber();
        if (n > 0) {
            float m = m_skeletonFrameCount;
            if (m > 0 && m != n) {
                float ratio = n / m;
                m_imageIndex *= ratio;
                m_skeleton->m_frame = TruncToInt32(static_cast<double>(static_cast<float>(m_skeleton->m_frame) * ratio));
            }
            m_skeletonFrameCount = n;
        }
    }
    return m_imageIndex;
}

float CInstance::GetImageNumber()
{
    if (m_spriteIndex < 0) return 0;   // no sprite at a negative index
    CSprite* sprite = Sprite_Get(m_spriteIndex);
    if (!sprite) return 0;
    if (sprite->m_kind == SPRITE_KIND_SKELETON) {
        CSkeletonInstance* skeleton = GetSkeletonInstance();
        return skeleton ? skeleton->GetFrameCount(sprite, 0) : 0;
    }
    return static_cast<float>(sprite->m_frameCount);
}

CSkeletonInstance* CInstance::GetSkeletonInstance()
{
    if (!m_skeleton) {
        CSprite* sprite = Sprite_Get(m_spriteIndex);
        if (sprite && sprite->m_kind == SPRITE_KIND_SKELETON) {
            m_skeleton = new CSkeletonInstance();
            m_skeleton->Init(sprite->m_skeleton);
        }
    }
    return m_skeleton;
}

void CInstance::SetMaskIndex(int32_t mask)
{
    if (mask == m_maskIndex) return;
    m_maskIndex = mask;
    BoxChanged();
}

// ---------------------------------------------------------------------------
// Bounding box

// The sprite's box placed at the position, scaled and rotated about the origin, in single
// precision and in the order written; inclusive on all four sides.
void CInstance::Compute_BoundingBox(bool updateTree)
{
    const InstanceBox old = GetBox();
    CSprite* sprite = Sprite_Get(m_maskIndex >= 0 ? m_maskIndex : m_spriteIndex);
    if (!sprite) {
        m_bboxLeft = m_bboxRight = TruncToInt32(m_x);
        m_bboxTop = m_bboxBottom = TruncToInt32(m_y);
        m_instanceFlags &= ~(INSTANCE_FLAG_PRECISE | INSTANCE_FLAG_BBOX_DIRTY);
        return;
    }
    const float L = static_cast<float>(sprite->m_bbox.left), T = static_cast<float>(sprite->m_bbox.top);
    const float R = static_cast<float>(sprite->m_bbox.right), B = static_cast<float>(sprite->m_bbox.bottom);
    const float ox = static_cast<float>(sprite->m_originX), oy = static_cast<float>(sprite->m_originY);
    if (m_angle == 0) {
        int32_t left = RoundToInt32((L - ox) * m_xscale + m_x);
        int32_t right = RoundToInt32((R + 1 - L) * m_xscale + static_cast<float>(left));
        if (left > right) std::swap(left, right);
        int32_t top = RoundToInt32((T - oy) * m_yscale + m_y);
        int32_t bottom = RoundToInt32((B + 1 - T) * m_yscale + static_cast<float>(top));
        if (top > bottom) std::swap(top, bottom);
        m_bboxLeft = left;
        m_bboxTop = top;
        m_bboxRight = right - 1;
        m_bboxBottom = bottom - 1;
    } else {
        const float x0 = (std::min(L, R) - ox) * m_xscale, x1 = (std::max(L, R) - ox + 1) * m_xscale;
        const float y0 = (std::min(T, B) - oy) * m_yscale, y1 = (std::max(T, B) - oy + 1) * m_yscale;
        const float r = Radians(m_angle);
        const float c = cosf(r), s = sinf(r);
        m_bboxLeft = RoundToInt32(std::min(s * y0, s * y1) + (std::min(c * x0, c * x1) + m_x));
        m_bboxRight = RoundToInt32(std::max(s * y0, s * y1) + (std::max(c * x0, c * x1) + m_x)) - 1;
        m_bboxTop = RoundToInt32((std::min(c * y0, c * y1) + m_y) - std::max(s * x0, s * x1));
        m_bboxBottom = RoundToInt32((std::max(c * y0, c * y1) + m_y) - std::min(s * x0, s * x1)) - 1;
    }
    if (sprite->m_precise)
        m_instanceFlags |= INSTANCE_FLAG_PRECISE;
    else
        m_instanceFlags &= ~INSTANCE_FLAG_PRECISE;
    m_instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    if (updateTree && g_InstanceHooks.updateInCollisionTree) g_InstanceHooks.updateInCollisionTree(this, old);
}

// ---------------------------------------------------------------------------
// Alarms

int32_t CInstance::GetAlarm(int32_t index) const
{
    return index >= 0 && index < INSTANCE_ALARM_COUNT ? m_alarms[index] : -1;
}

void CInstance::SetAlarm(int32_t index, int32_t value)
{
    if (index >= 0 && index < INSTANCE_ALARM_COUNT) m_alarms[index] = value;
}

// ---------------------------------------------------------------------------
// Paths

void CInstance::StartPath(int32_t path, bool relative, int32_t endAction, float speed, float scale, float orientation)
{
    PathTimelineState* st = GetPathTimelineState();
    st->pathIndex = path;
    if (path < 0) return;
    CPath* p = Path_Get(path);
    if (!p || !(p->GetLength() > 0)) {
        st->pathIndex = -1;
        return;
    }
    st->pathSpeed = speed;
    st->pathPosition = speed >= 0 ? 0.0f : 1.0f;
    st->pathPositionPrevious = st->pathPosition;
    st->pathScale = scale;
    if (scale < 0) {
        st->pathIndex = -1;
        return;
    }
    st->pathOrientation = orientation;
    st->pathEndAction = endAction;
    if (relative) {
        st->pathStartX = m_x;
        st->pathStartY = m_y;
    } else {
        SetPosition(p->GetX(st->pathPosition), p->GetY(st->pathPosition));
        st->pathStartX = p->GetX(0);
        st->pathStartY = p->GetY(0);
    }
}

// Moves the position along the path by the path speed scaled by the point's speed factor,
// applies the end action at either end, and moves the instance to the path's point there,
// rotated by the orientation and scaled about the start point.
bool CInstance::AdvancePath()
{
    PathTimelineState* st = m_pathTimeline;
    if (!st) return false;
    CPath* p = Path_Get(st->pathIndex);
    if (!p || !(p->GetLength() > 0)) return false;
    const float length = p->GetLength();
    const float factor = p->GetSpeed(st->pathPosition);
    const float position = Clamp01(st->pathPosition + (factor / (st->pathScale * 100.0f)) * st->pathSpeed / length);
    st->pathPosition = position;

    const float o = Radians(st->pathOrientation);
    const float c = cosf(o), s = sinf(o);
    bool result = false;
    if (!(position > 0 && position < 1)) {
        result = st->pathSpeed != 0;
        const bool atStartBackwards = position == 0 && st->pathSpeed < 0;
        const bool atEndForwards = position == 1 && st->pathSpeed > 0;
        switch (st->pathEndAction) {
        case PATH_ACTION_STOP:
            if (atStartBackwards) {
                st->pathIndex = -1;
                st->pathPosition = 0;
            } else if (atEndForwards) {
                st->pathIndex = -1;
                st->pathPosition = 1;
            }
            break;
        case PATH_ACTION_RESTART:
            if (atStartBackwards)
                st->pathPosition = 1;
            else if (atEndForwards)
                st->pathPosition = 0;
            break;
        case PATH_ACTION_CONTINUE:
            if (atStartBackwards || atEndForwards) {
                const float dx = p->GetX(1) - p->GetX(0), dy = p->GetY(1) - p->GetY(0);
                const float mx = (c * dx + s * dy) * st->pathScale, my = (c * dy - s * dx) * st->pathScale;
                if (atStartBackwards) {
                    st->pathStartX -= mx;
                    st->pathStartY -= my;
                    st->pathPosition = 1;
                } else {
                    st->pathStartX += mx;
                    st->pathStartY += my;
                    st->pathPosition = 0;
                }
            }
            break;
        case PATH_ACTION_REVERSE:
            if (atStartBackwards) {
                st->pathPosition = 0;
                st->pathSpeed = fabsf(st->pathSpeed);
            } else if (atEndForwards) {
                st->pathPosition = 1;
                st->pathSpeed = -fabsf(st->pathSpeed);
            }
            break;
        default:
            st->pathIndex = -1;
            st->pathPosition = 1;
            break;
        }
    }

    const float px = p->GetX(st->pathPosition) - p->GetX(0), py = p->GetY(st->pathPosition) - p->GetY(0);
    const float tx = st->pathStartX + (c * px + s * py) * st->pathScale;
    const float ty = st->pathStartY + (c * py - s * px) * st->pathScale;
    // The direction keeps the path motion while hspeed, vspeed and speed end at 0.
    if (m_hspeed != tx - m_x) {
        m_hspeed = tx - m_x;
        ComputeDirectionSpeed();
    }
    if (m_vspeed != ty - m_y) {
        m_vspeed = ty - m_y;
        ComputeDirectionSpeed();
    }
    if (m_speed != 0) {
        m_speed = 0;
        ComputeHVSpeed();
    }
    SetPosition(tx, ty);
    return result;
}

void CInstance::SetPathPosition(float position) { GetPathTimelineState()->pathPosition = Clamp01(position); }

void CInstance::SetPathPositionPrevious(float position)
{
    GetPathTimelineState()->pathPositionPrevious = Clamp01(position);
}

// ---------------------------------------------------------------------------
// Per-step cores of the frame's passes

// A running alarm counts down; one that reaches exactly 0 raises its event (and is switched
// off at the next count unless the event set it again). An alarm written as 0 never fires.
void CInstance::StepAlarm(int32_t index)
{
    if (index < 0 || index >= INSTANCE_ALARM_COUNT || m_alarms[index] < 0) return;
    if (--m_alarms[index] == 0) PerformInstanceEvent(this, this, EVENT_ALARM, index);
}

// createdBeforePass: whether the instance existed when the motion pass began; only then
// does it receive the end of path event.
void CInstance::StepMotion(bool createdBeforePass)
{
    // Friction and gravity change nothing while both are 0.
    if (m_friction != 0 || m_gravity != 0) ApplyFrictionAndGravity();
    // AdvancePath answers false at once for an instance that never had path state.
    if (m_pathTimeline && AdvancePath() && createdBeforePass) PerformInstanceEvent(this, this, EVENT_OTHER, OTHER_EVENT_END_OF_PATH);
    SetPosition(m_x + m_hspeed, m_y + m_vspeed);
}

// One wrap per step, by the frame count; an instance without a sprite has 0 frames and so
// raises animation end every step.
void CInstance::AdvanceImage(float frames)
{
    m_imageIndex += frames;
    const float n = GetImageNumber();
    bool wrapped = false;
    if (m_imageIndex >= n) {
        m_imageIndex -= n;
        wrapped = true;
    } else if (m_imageIndex < 0) {
        m_imageIndex += n;
        wrapped = true;
    }
    // Raised for every wrap (every step without a sprite): m_object, the table's object for
    // m_objectIndex or null, saves the table lookup (null takes it).
    if (wrapped) PerformInstanceEventOf(this, m_object, EVENT_OTHER, OTHER_EVENT_ANIMATION_END);
}
