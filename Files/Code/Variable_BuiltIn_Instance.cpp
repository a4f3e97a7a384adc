// Getters and setters of the instance built-in variables and their registration in id order.
#include "Files/Code/Variable_BuiltIn_Instance.h"

#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceMath.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Run/Run_PendingLists.h"
#include "Files/Sprite/Sprite_Main.h"

#include <cstring>

int32_t AsyncLoadMap = -1;
int32_t SequenceEventMap = -1;
int64_t g_DeltaTime = 0;

namespace {

// The display's anti-aliasing capability word; nothing in the runner sets it.
int32_t s_displayAA = 0;

// ---------------------------------------------------------------------------
// Conversions shared by the setters

float ToFloat(const RValue* v) { return static_cast<float>(ValueToReal(v)); }

// The value made single precision, rounded to nearest (ties to even): non-zero sets.
bool FlagByRoundedFloat(const RValue* v) { return RoundToInt32(ToFloat(v)) != 0; }

// The double rounded to nearest (ties to even): above 0 sets.
bool FlagByRoundedDouble(const RValue* v) { return RoundToInt32(ValueToReal(v)) > 0; }

void SetFlag(CInstance* self, uint32_t flag, bool on)
{
    if (on)
        self->m_instanceFlags |= flag;
    else
        self->m_instanceFlags &= ~flag;
}

bool Real(RValue* out, double d)
{
    *out = MakeReal(d);
    return true;
}

bool Flag(RValue* out, const CInstance* self, uint32_t flag) { return Real(out, (self->m_instanceFlags & flag) ? 1 : 0); }

// ---------------------------------------------------------------------------
// Position and motion

bool GV_X(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_x); }
bool SV_X(CInstance* self, int32_t, RValue* v)
{
    self->SetPosition(ToFloat(v), self->m_y);
    return true;
}
bool GV_Y(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_y); }
bool SV_Y(CInstance* self, int32_t, RValue* v)
{
    self->SetPosition(self->m_x, ToFloat(v));
    return true;
}
bool GV_XPrevious(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_xprevious); }
bool SV_XPrevious(CInstance* self, int32_t, RValue* v)
{
    self->m_xprevious = ToFloat(v);
    return true;
}
bool GV_YPrevious(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_yprevious); }
bool SV_YPrevious(CInstance* self, int32_t, RValue* v)
{
    self->m_yprevious = ToFloat(v);
    return true;
}
bool GV_XStart(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_xstart); }
bool SV_XStart(CInstance* self, int32_t, RValue* v)
{
    self->m_xstart = ToFloat(v);
    return true;
}
bool GV_YStart(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_ystart); }
bool SV_YStart(CInstance* self, int32_t, RValue* v)
{
    self->m_ystart = ToFloat(v);
    return true;
}
bool GV_HSpeed(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_hspeed); }
bool SV_HSpeed(CInstance* self, int32_t, RValue* v)
{
    self->SetHSpeed(ToFloat(v));
    return true;
}
bool GV_VSpeed(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_vspeed); }
bool SV_VSpeed(CInstance* self, int32_t, RValue* v)
{
    self->SetVSpeed(ToFloat(v));
    return true;
}
bool GV_Direction(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_direction); }
bool SV_Direction(CInstance* self, int32_t, RValue* v)
{
    self->SetDirection(ToFloat(v));
    return true;
}
bool GV_Speed(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_speed); }
bool SV_Speed(CInstance* self, int32_t, RValue* v)
{
    self->SetSpeed(ToFloat(v));
    return true;
}
bool GV_Friction(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_friction); }
bool SV_Friction(CInstance* self, int32_t, RValue* v)
{
    self->m_friction = ToFloat(v);
    return true;
}
bool GV_Gravity(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_gravity); }
bool SV_Gravity(CInstance* self, int32_t, RValue* v)
{
    self->m_gravity = ToFloat(v);
    return true;
}
bool GV_GravityDirection(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_gravityDirection); }
bool SV_GravityDirection(CInstance* self, int32_t, RValue* v)
{
    self->m_gravityDirection = ToFloat(v);
    return true;
}

// ---------------------------------------------------------------------------
// Identity, state and bounding box

bool GV_InCollisionTree(CInstance* self, int32_t, RValue* out) { return Flag(out, self, INSTANCE_FLAG_IN_TREE); }
bool GV_ObjectIndex(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_objectIndex); }

// A record whose class is the plain "Object" is not a real instance and has no id.
bool GV_Id(CInstance* self, int32_t, RValue* out)
{
    if (self->m_className && strcmp(self->m_className, "Object") == 0) return Real(out, -1);
    return Real(out, self->m_id);
}

// Alarms 0 to 11; any other index (none written included) means alarm 0.
int32_t AlarmSlot(int32_t index) { return index >= 0 && index < INSTANCE_ALARM_COUNT ? index : 0; }
bool GV_Alarm(CInstance* self, int32_t index, RValue* out) { return Real(out, self->GetAlarm(AlarmSlot(index))); }
bool SV_Alarm(CInstance* self, int32_t index, RValue* v)
{
    self->SetAlarm(AlarmSlot(index), TruncToInt32(ValueToReal(v)));
    return true;
}

// Becoming solid queues the instance for the collision tree; ceasing to be solid takes it
// out unless the tree holds everything or its object needs it there anyway.
bool GV_Solid(CInstance* self, int32_t, RValue* out) { return Flag(out, self, INSTANCE_FLAG_SOLID); }
bool SV_Solid(CInstance* self, int32_t, RValue* v)
{
    if (FlagByRoundedFloat(v)) {
        self->m_instanceFlags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
        MarkForCollisionUpdate(self);
        return true;
    }
    self->m_instanceFlags &= ~INSTANCE_FLAG_SOLID;
    bool objectCollides =
        self->m_object && (self->m_object->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_MARKED_IN_TREE)) != 0;
    if (!g_CollisionAllInstances && !objectCollides) RemoveFromCollisionTree(self);
    return true;
}
bool GV_Visible(CInstance* self, int32_t, RValue* out) { return Flag(out, self, INSTANCE_FLAG_VISIBLE); }
bool SV_Visible(CInstance* self, int32_t, RValue* v)
{
    SetFlag(self, INSTANCE_FLAG_VISIBLE, FlagByRoundedFloat(v));
    return true;
}
bool GV_Persistent(CInstance* self, int32_t, RValue* out) { return Flag(out, self, INSTANCE_FLAG_PERSISTENT); }
bool SV_Persistent(CInstance* self, int32_t, RValue* v)
{
    SetFlag(self, INSTANCE_FLAG_PERSISTENT, FlagByRoundedFloat(v));
    return true;
}

// A changed depth puts the instance (once) on the depth-change list that the frame step
// applies after the current pass.
bool GV_Depth(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_depth); }
bool SV_Depth(CInstance* self, int32_t, RValue* v)
{
    float depth = ToFloat(v);
    if (depth == self->m_depth) return true;
    self->m_depth = depth;
    g_DepthChangeList.AppendOnce(self);
    return true;
}

// The box sides are brought up to date (with the collision tree) before they are read.
const CInstance& FreshBox(CInstance* self)
{
    if (self->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) self->Compute_BoundingBox(true);
    return *self;
}
bool GV_BBoxLeft(CInstance* self, int32_t, RValue* out) { return Real(out, FreshBox(self).m_bboxLeft); }
bool GV_BBoxRight(CInstance* self, int32_t, RValue* out) { return Real(out, FreshBox(self).m_bboxRight); }
bool GV_BBoxTop(CInstance* self, int32_t, RValue* out) { return Real(out, FreshBox(self).m_bboxTop); }
bool GV_BBoxBottom(CInstance* self, int32_t, RValue* out) { return Real(out, FreshBox(self).m_bboxBottom); }

// ---------------------------------------------------------------------------
// Sprite and image

bool GV_SpriteIndex(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_spriteIndex); }
bool SV_SpriteIndex(CInstance* self, int32_t, RValue* v)
{
    self->SetSpriteIndex(ValueToInt32(v));
    return true;
}
bool GV_ImageIndex(CInstance* self, int32_t, RValue* out) { return Real(out, self->GetImageIndex()); }
bool SV_ImageIndex(CInstance* self, int32_t, RValue* v)
{
    self->SetImageIndex(ToFloat(v));
    return true;
}

// The shown frame of a stopped animation, -1 while it plays; a negative write restarts it.
bool GV_ImageSingle(CInstance* self, int32_t, RValue* out)
{
    return Real(out, self->m_imageSpeed == 0 ? self->m_imageIndex : -1.0f);
}
bool SV_ImageSingle(CInstance* self, int32_t, RValue* v)
{
    double d = ValueToReal(v);
    if (d < 0) {
        self->m_imageSpeed = 1;
    } else {
        self->SetImageIndex(static_cast<float>(d));
        self->m_imageSpeed = 0;
    }
    return true;
}
bool GV_ImageNumber(CInstance* self, int32_t, RValue* out) { return Real(out, self->GetImageNumber()); }

// A sprite measure (size or origin) times a scale in single precision; 0 without a sprite.
bool SpriteMeasure(RValue* out, const CInstance* self, int32_t CSprite::* field, float scale)
{
    CSprite* sprite = Sprite_Get(self->m_spriteIndex);
    if (!sprite) return Real(out, 0);
    return Real(out, static_cast<float>(sprite->*field) * scale);
}
bool GV_SpriteWidth(CInstance* self, int32_t, RValue* out)
{
    return SpriteMeasure(out, self, &CSprite::m_width, self->m_xscale);
}
bool GV_SpriteHeight(CInstance* self, int32_t, RValue* out)
{
    return SpriteMeasure(out, self, &CSprite::m_height, self->m_yscale);
}
bool GV_SpriteXOffset(CInstance* self, int32_t, RValue* out)
{
    return SpriteMeasure(out, self, &CSprite::m_originX, self->m_xscale);
}
bool GV_SpriteYOffset(CInstance* self, int32_t, RValue* out)
{
    return SpriteMeasure(out, self, &CSprite::m_originY, self->m_yscale);
}
bool GV_ImageXScale(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_xscale); }
bool SV_ImageXScale(CInstance* self, int32_t, RValue* v)
{
    self->SetImageXScale(ToFloat(v));
    return true;
}
bool GV_ImageYScale(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_yscale); }
bool SV_ImageYScale(CInstance* self, int32_t, RValue* v)
{
    self->SetImageYScale(ToFloat(v));
    return true;
}
bool GV_ImageAngle(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_angle); }
bool SV_ImageAngle(CInstance* self, int32_t, RValue* v)
{
    self->SetImageAngle(ToFloat(v));
    return true;
}
bool GV_ImageAlpha(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_alpha); }
bool SV_ImageAlpha(CInstance* self, int32_t, RValue* v)
{
    self->m_alpha = ToFloat(v);
    self->UpdateUntransformedFlag();
    return true;
}
bool GV_ImageBlend(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_blend); }
bool SV_ImageBlend(CInstance* self, int32_t, RValue* v)
{
    self->m_blend = GetArgUint32(v, 0);
    self->UpdateUntransformedFlag();
    return true;
}
bool GV_ImageSpeed(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_imageSpeed); }
bool SV_ImageSpeed(CInstance* self, int32_t, RValue* v)
{
    self->m_imageSpeed = ToFloat(v);
    return true;
}
bool GV_MaskIndex(CInstance* self, int32_t, RValue* out) { return Real(out, self->m_maskIndex); }
bool SV_MaskIndex(CInstance* self, int32_t, RValue* v)
{
    self->SetMaskIndex(RoundToInt32(ToFloat(v)));
    return true;
}

// ---------------------------------------------------------------------------
// Paths and timelines: getters answer the bracketed defaults while there is no record,
// setters make the record.

const PathTimelineState* Record(const CInstance* self) { return self->m_pathTimeline; }

bool GV_PathIndex(CInstance* self, int32_t, RValue* out)
{
    return Real(out, Record(self) ? Record(self)->pathIndex : -1);
}
bool GV_PathPosition(CInstance* self, int32_t, RValue* out)
{
    return Real(out, Record(self) ? Record(self)->pathPosition : 0.0f);
}
bool SV_PathPosition(CInstance* self, int32_t, RValue* v)
{
    self->SetPathPosition(ToFloat(v));
    return true;
}
bool GV_PathPositionPrevious(CInstance* self, int32_t, RValue* out)
{
    return Real(out, Record(self) ? Record(self)->pathPositionPrevious : 0.0f);
}
bool SV_PathPositionPrevious(CInstance* self, int32_t, RValue* v)
{
    self->SetPathPositionPrevious(ToFloat(v));
    return true;
}
bool GV_PathSpeed(CInstance* self, int32_t, RValue* out)
{
    return Real(out, Record(self) ? Record(self)->pathSpeed : 0.0f);
}
bool SV_PathSpeed(CInstance* self, int32_t, RValue* v)
{
    self->GetPathTimelineState()->pathSpeed = ToFloat(v);
    return true;
}
bool GV_PathScale(CInstance* self, int32_t, RValue* out)
{
    return Real(out, Record(self) ? Record(self)->pathScale : 0.0f);
}
bool SV_PathScale(CInstance* self, int32_t, RValue* v)
{
    self->GetPathTimelineState()->pathScale = ToFloat(v);
    return true;
}
bool GV_PathOrientation(CInstance* self, int32_t, RValue* out)
{
    return Real(out, Record(self) ? Record(self)->pathOrientation : 0.0f);
}
bool SV_PathOrientation(CInstance* self, int32_t, RValue* v)
{
    self->GetPathTimelineState()->pathOrientation = ToFloat(v);
    return true;
}
bool GV_PathEndAction(CInstance* self, int32_t, RValue* out)
{
    return Real(out, Record(self) ? Record(self)->pathEndAction : 0);
}
bool SV_PathEndAction(CInstance* self, int32_t, RValue* v)
{
    self->GetPathTimelineState()->pathEndAction = RoundToInt32(ToFloat(v));
    return true;
}
bool GV_TimelineIndex(CInstance* self, int32_t, RValue* out)
{
    return Real(out, Record(self) ? Record(self)->timelineIndex : -1);
}
bool SV_TimelineIndex(CInstance* self, int32_t, RValue* v)
{
    self->GetPathTimelineState()->timelineIndex = RoundToInt32(ToFloat(v));
    return true;
}
bool GV_TimelinePosition(CInstance* self, int32_t, RValue* out)
{
    return Real(out, Record(self) ? Record(self)->timelinePosition : -1.0f);
}
bool SV_TimelinePosition(CInstance* self, int32_t, RValue* v)
{
    self->GetPathTimelineState()->timelinePosition = ToFloat(v);
    return true;
}
bool GV_TimelineSpeed(CInstance* self, int32_t, RValue* out)
{
    return Real(out, Record(self) ? Record(self)->timelineSpeed : -1.0f);
}
bool SV_TimelineSpeed(CInstance* self, int32_t, RValue* v)
{
    self->GetPathTimelineState()->timelineSpeed = ToFloat(v);
    return true;
}
bool GV_TimelineRunning(CInstance* self, int32_t, RValue* out)
{
    return Flag(out, self, INSTANCE_FLAG_TIMELINE_RUNNING);
}
bool SV_TimelineRunning(CInstance* self, int32_t, RValue* v)
{
    SetFlag(self, INSTANCE_FLAG_TIMELINE_RUNNING, FlagByRoundedDouble(v));
    return true;
}
bool GV_TimelineLoop(CInstance* self, int32_t, RValue* out) { return Flag(out, self, INSTANCE_FLAG_TIMELINE_LOOP); }
bool SV_TimelineLoop(CInstance* self, int32_t, RValue* v)
{
    SetFlag(self, INSTANCE_FLAG_TIMELINE_LOOP, FlagByRoundedDouble(v));
    return true;
}

// ---------------------------------------------------------------------------
// Event data

bool GV_AsyncLoad(CInstance*, int32_t, RValue* out) { return Real(out, AsyncLoadMap); }
bool GV_EventData(CInstance*, int32_t, RValue* out) { return Real(out, SequenceEventMap); }

// ---------------------------------------------------------------------------
// Physics. No room has a physics world and no instance a physics object yet, so every
// getter finds its needs unmet and answers undefined, and every setter refuses.

bool GV_PhysicsUnavailable(CInstance*, int32_t, RValue* out)
{
    *out = MakeUndefined();
    return true;
}

// Setters that need only the instance's body.
bool SV_PhysicsBodyProperty(CInstance* self, int32_t, RValue*)
{
    const char* name = Object_GetName(self->m_objectIndex);
    ReportFatalError("Can not set the physics property for object \"%s\", as physics have not been enabled for "
                     "this object.",
                     name ? name : "");
    return false;
}

// Position, velocity and speed setters: ignored without a current room, refused in a room
// without a physics world.
bool SV_PhysicsWorldProperty(CInstance*, int32_t, RValue*)
{
    if (!Room_HasCurrent()) return true;
    ReportFatalError("Can not set any physics properties as physics has not been in this room.");
    return false;
}

// ---------------------------------------------------------------------------
// Other

bool GV_DisplayAA(CInstance*, int32_t, RValue* out) { return Real(out, s_displayAA); }
bool GV_DeltaTime(CInstance*, int32_t, RValue* out) { return Real(out, static_cast<double>(g_DeltaTime)); }
bool GV_WebGLEnabled(CInstance*, int32_t, RValue* out) { return Real(out, 1); }

// Rooms carry no layers yet, so an instance is never found on a live layer: the getter
// answers -1 and the setter leaves the instance on no layer with the id stored.
bool GV_Layer(CInstance*, int32_t, RValue* out) { return Real(out, -1); }
bool SV_Layer(CInstance* self, int32_t, RValue* v)
{
    self->m_instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    self->m_layerId = TruncToInt32(ValueToReal(v));
    return true;
}
bool GV_InSequence(CInstance* self, int32_t, RValue* out) { return Flag(out, self, INSTANCE_FLAG_IN_SEQUENCE); }
bool GV_SequenceInstance(CInstance* self, int32_t, RValue* out)
{
    *out = self->m_sequenceInstance ? MakeObjectRaw(self->m_sequenceInstance) : MakeUndefined();
    return true;
}

} // namespace

// The registration order is the id order: x is 0, sequence_instance is 87.
void Variable_RegisterInstanceBuiltins()
{
    Variable_RegisterBuiltin("x", GV_X, SV_X);
    Variable_RegisterBuiltin("y", GV_Y, SV_Y);
    Variable_RegisterBuiltin("xprevious", GV_XPrevious, SV_XPrevious);
    Variable_RegisterBuiltin("yprevious", GV_YPrevious, SV_YPrevious);
    Variable_RegisterBuiltin("xstart", GV_XStart, SV_XStart);
    Variable_RegisterBuiltin("ystart", GV_YStart, SV_YStart);
    Variable_RegisterBuiltin("hspeed", GV_HSpeed, SV_HSpeed);
    Variable_RegisterBuiltin("vspeed", GV_VSpeed, SV_VSpeed);
    Variable_RegisterBuiltin("direction", GV_Direction, SV_Direction);
    Variable_RegisterBuiltin("speed", GV_Speed, SV_Speed);
    Variable_RegisterBuiltin("friction", GV_Friction, SV_Friction);
    Variable_RegisterBuiltin("gravity", GV_Gravity, SV_Gravity);
    Variable_RegisterBuiltin("gravity_direction", GV_GravityDirection, SV_GravityDirection);

    Variable_RegisterBuiltin("in_collision_tree", GV_InCollisionTree, nullptr);
    Variable_RegisterBuiltin("object_index", GV_ObjectIndex, nullptr);
    Variable_RegisterBuiltin("id", GV_Id, nullptr);
    Variable_RegisterBuiltin("alarm", GV_Alarm, SV_Alarm);
    Variable_RegisterBuiltin("solid", GV_Solid, SV_Solid);
    Variable_RegisterBuiltin("visible", GV_Visible, SV_Visible);
    Variable_RegisterBuiltin("persistent", GV_Persistent, SV_Persistent);
    Variable_RegisterBuiltin("depth", GV_Depth, SV_Depth);
    Variable_RegisterBuiltin("bbox_left", GV_BBoxLeft, nullptr);
    Variable_RegisterBuiltin("bbox_right", GV_BBoxRight, nullptr);
    Variable_RegisterBuiltin("bbox_top", GV_BBoxTop, nullptr);
    Variable_RegisterBuiltin("bbox_bottom", GV_BBoxBottom, nullptr);

    Variable_RegisterBuiltin("sprite_index", GV_SpriteIndex, SV_SpriteIndex);
    Variable_RegisterBuiltin("image_index", GV_ImageIndex, SV_ImageIndex);
    Variable_RegisterBuiltin("image_single", GV_ImageSingle, SV_ImageSingle);
    Variable_RegisterBuiltin("image_number", GV_ImageNumber, nullptr);
    Variable_RegisterBuiltin("sprite_width", GV_SpriteWidth, nullptr);
    Variable_RegisterBuiltin("sprite_height", GV_SpriteHeight, nullptr);
    Variable_RegisterBuiltin("sprite_xoffset", GV_SpriteXOffset, nullptr);
    Variable_RegisterBuiltin("sprite_yoffset", GV_SpriteYOffset, nullptr);
    Variable_RegisterBuiltin("image_xscale", GV_ImageXScale, SV_ImageXScale);
    Variable_RegisterBuiltin("image_yscale", GV_ImageYScale, SV_ImageYScale);
    Variable_RegisterBuiltin("image_angle", GV_ImageAngle, SV_ImageAngle);
    Variable_RegisterBuiltin("image_alpha", GV_ImageAlpha, SV_ImageAlpha);
    Variable_RegisterBuiltin("image_blend", GV_ImageBlend, SV_ImageBlend);
    Variable_RegisterBuiltin("image_speed", GV_ImageSpeed, SV_ImageSpeed);
    Variable_RegisterBuiltin("mask_index", GV_MaskIndex, SV_MaskIndex);

    Variable_RegisterBuiltin("path_index", GV_PathIndex, nullptr);
    Variable_RegisterBuiltin("path_position", GV_PathPosition, SV_PathPosition);
    Variable_RegisterBuiltin("path_positionprevious", GV_PathPositionPrevious, SV_PathPositionPrevious);
    Variable_RegisterBuiltin("path_speed", GV_PathSpeed, SV_PathSpeed);
    Variable_RegisterBuiltin("path_scale", GV_PathScale, SV_PathScale);
    Variable_RegisterBuiltin("path_orientation", GV_PathOrientation, SV_PathOrientation);
    Variable_RegisterBuiltin("path_endaction", GV_PathEndAction, SV_PathEndAction);
    Variable_RegisterBuiltin("timeline_index", GV_TimelineIndex, SV_TimelineIndex);
    Variable_RegisterBuiltin("timeline_position", GV_TimelinePosition, SV_TimelinePosition);
    Variable_RegisterBuiltin("timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed);
    Variable_RegisterBuiltin("timeline_running", GV_TimelineRunning, SV_TimelineRunning);
    Variable_RegisterBuiltin("timeline_loop", GV_TimelineLoop, SV_TimelineLoop);

    Variable_RegisterBuiltin("async_load", GV_AsyncLoad, nullptr);
    Variable_RegisterBuiltin("event_data", GV_EventData, nullptr);

    Variable_RegisterBuiltin("phy_rotation", GV_PhysicsUnavailable, SV_PhysicsBodyProperty);
    Variable_RegisterBuiltin("phy_position_x", GV_PhysicsUnavailable, SV_PhysicsWorldProperty);
    Variable_RegisterBuiltin("phy_position_y", GV_PhysicsUnavailable, SV_PhysicsWorldProperty);
    Variable_RegisterBuiltin("phy_angular_velocity", GV_PhysicsUnavailable, SV_PhysicsBodyProperty);
    Variable_RegisterBuiltin("phy_linear_velocity_x", GV_PhysicsUnavailable, SV_PhysicsWorldProperty);
    Variable_RegisterBuiltin("phy_linear_velocity_y", GV_PhysicsUnavailable, SV_PhysicsWorldProperty);
    Variable_RegisterBuiltin("phy_speed_x", GV_PhysicsUnavailable, SV_PhysicsWorldProperty);
    Variable_RegisterBuiltin("phy_speed_y", GV_PhysicsUnavailable, SV_PhysicsWorldProperty);
    Variable_RegisterBuiltin("phy_angular_damping", GV_PhysicsUnavailable, SV_PhysicsBodyProperty);
    Variable_RegisterBuiltin("phy_linear_damping", GV_PhysicsUnavailable, SV_PhysicsBodyProperty);
    Variable_RegisterBuiltin("phy_bullet", GV_PhysicsUnavailable, SV_PhysicsBodyProperty);
    Variable_RegisterBuiltin("phy_fixed_rotation", GV_PhysicsUnavailable, SV_PhysicsBodyProperty);
    Variable_RegisterBuiltin("phy_active", GV_PhysicsUnavailable, SV_PhysicsBodyProperty);
    Variable_RegisterBuiltin("phy_mass", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_inertia", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_com_x", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_com_y", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_speed", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_dynamic", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_kinematic", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_sleeping", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_position_xprevious", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_position_yprevious", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_collision_points", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_collision_x", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_collision_y", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_col_normal_x", GV_PhysicsUnavailable, nullptr);
    Variable_RegisterBuiltin("phy_col_normal_y", GV_PhysicsUnavailable, nullptr);

    Variable_RegisterBuiltin("display_aa", GV_DisplayAA, nullptr);
    Variable_RegisterBuiltin("delta_time", GV_DeltaTime, nullptr);
    Variable_RegisterBuiltin("webgl_enabled", GV_WebGLEnabled, nullptr);
    Variable_RegisterBuiltin("layer", GV_Layer, SV_Layer);
    Variable_RegisterBuiltin("in_sequence", GV_InSequence, nullptr);
    Variable_RegisterBuiltin("sequence_instance", GV_SequenceInstance, nullptr);
}
