// CInstance: one game instance, a collected object with the fixed state the runner reads
// every frame (object, image state, position and motion, bounding box, alarms, flags, links).
#ifndef RUNNER_OBJECT_INSTANCE_H
#define RUNNER_OBJECT_INSTANCE_H

#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Object.h"

#include <cstdint>

class CObjectDef;
class CCode;
class tagIConsole;
class IBuffer;
class CSkeletonInstance;
class CSprite;
struct RotatedQuad;

// InstanceFlags
constexpr uint32_t INSTANCE_FLAG_DESTROYED = 0x1;
constexpr uint32_t INSTANCE_FLAG_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_FLAG_CREATED = 0x4;
constexpr uint32_t INSTANCE_FLAG_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_FLAG_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_FLAG_SOLID = 0x20;
constexpr uint32_t INSTANCE_FLAG_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_FLAG_DESTROY_RUN = 0x80;
constexpr uint32_t INSTANCE_FLAG_SKIP_CREATION = 0x100;   // arrived with a room change
constexpr uint32_t INSTANCE_FLAG_PRECISE = 0x200;
constexpr uint32_t INSTANCE_FLAG_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_FLAG_TIMELINE_LOOP = 0x1000;
constexpr uint32_t INSTANCE_FLAG_OUTSIDE_ROOM = 0x2000;   // outside event raised, not back inside yet
constexpr uint32_t INSTANCE_FLAG_UNTRANSFORMED = 0x4000;
constexpr uint32_t INSTANCE_FLAG_IN_TREE = 0x8000;
constexpr uint32_t INSTANCE_FLAG_IN_SEQUENCE = 0x20000;
constexpr uint32_t INSTANCE_FLAG_OBJECT_CHANGED = 0x40000;

constexpr int32_t INSTANCE_ALARM_COUNT = 12;

// Path end actions: stop, restart from the other end, continue from where it ended, reverse.
constexpr int32_t PATH_ACTION_STOP = 0;
constexpr int32_t PATH_ACTION_RESTART = 1;
constexpr int32_t PATH_ACTION_CONTINUE = 2;
constexpr int32_t PATH_ACTION_REVERSE = 3;

// An instance's integer bounding box, inclusive on all four sides.
struct InstanceBox {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// Path and timeline state, made the first time a path or timeline field is written.
struct PathTimelineState {
    int32_t pathIndex = -1;
    float pathPosition = 0;
    float pathPositionPrevious = 0;
    float pathSpeed = 0;
    float pathScale = 0;
    float pathOrientation = 0;
    int32_t pathEndAction = 0;
    float pathStartX = 0;
    float pathStartY = 0;
    int32_t timelineIndex = -1;
    float timelinePositionPrevious = 0;
    float timelinePosition = 0;
    float timelineSpeed = 1;
};

class CInstance;
// An intrusive link onto one of the runner's instance lists; linked to itself when on none.
struct InstanceLink {
    InstanceLink* next;
    InstanceLink* previous;
    void* list;
    CInstance* owner;
};

// Aligned to a cache line so the per-step fields at the start of its own fields always take
// the same two lines.
class alignas(64) CInstance final : public QPObjectBase {
public:
    CInstance(int32_t id, int32_t objectIndex, bool addToObjectLists, float x, float y);
    ~CInstance() override;
    static CInstance* Create(int32_t id, int32_t objectIndex, bool addToObjectLists, float x, float y);

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeToList(bool keepMap, GCNodeList* list) override;
    void ClearWeakRefs() override;

    void SetObject(int32_t objectIndex, bool addToObjectLists);
    void ChangeObject(int32_t objectIndex);
    void RelinkToObject();
    void SetDeactivated(bool deactivate);
    void Unlink();
    void CopyFrom(CInstance* source, bool addToObjectLists);
    void SetId(int32_t newId, bool rekey);
    void DebugDump(tagIConsole* console);
    // The instance's save form (Files/Object/Object_InstanceSave.cpp).
    void SaveToBuffer(IBuffer* buffer);
    void LoadFromBuffer(IBuffer* buffer, bool addToObjectLists);
    PathTimelineState* GetPathTimelineState();

    // ---- motion, image state, bounding box, paths and alarms (Object_InstanceMotion.cpp).
    // Every setter that changes something marks the box out of date and queues the instance
    // for a collision update; setters with a no-change test do nothing for an equal value.
    void SetPosition(float x, float y);
    void SetDirection(float direction);
    void SetSpeed(float speed);
    void SetHSpeed(float hspeed);
    void SetVSpeed(float vspeed);
    // hspeed and vspeed from direction and speed, and the reverse.
    void ComputeHVSpeed();
    void ComputeDirectionSpeed();
    // Adds a motion vector (degrees, length) to hspeed and vspeed.
    void AddMotion(float direction, float length);
    void ApplyFrictionAndGravity();
    void SetImageXScale(float scale);
    void SetImageYScale(float scale);
    void SetImageAngle(float angle);
    void SetSpriteIndex(int32_t sprite);
    void SetImageIndex(float index);
    // The image index; a skeleton's index is first rescaled when its frame count changed.
    float GetImageIndex();
    // Frames of the sprite (of track 0 for a skeleton); 0 when the sprite does not exist.
    float GetImageNumber();
    // The skeleton state, made for a skeletal sprite when missing; null for other sprites.
    CSkeletonInstance* GetSkeletonInstance();
    void SetMaskIndex(int32_t mask);
    // Recomputes the integer bounding box from the shape sprite, scale, angle and position;
    // with updateTree the instance's collision tree entry follows.
    void Compute_BoundingBox(bool updateTree);
    InstanceBox GetBox() const { return {m_bboxLeft, m_bboxTop, m_bboxRight, m_bboxBottom}; }
    int32_t GetAlarm(int32_t index) const;
    void SetAlarm(int32_t index, int32_t value);
    // Puts the instance on a path (a negative path, or one that cannot be followed, ends it).
    void StartPath(int32_t path, bool relative, int32_t endAction, float speed, float scale, float orientation);
    // One step along the path; true when the path end event is due.
    bool AdvancePath();
    void SetPathPosition(float position);
    void SetPathPositionPrevious(float position);

    // ---- per-instance cores of the frame's passes (Object_InstanceMotion.cpp).
    // Alarm pass for one alarm: a running alarm counts down and, reaching 0, raises its event.
    void StepAlarm(int32_t index);
    // Motion pass: friction and gravity, a path step (raising end of path when allowed),
    // then the move by hspeed and vspeed.
    void StepMotion(bool endOfPathEvent);
    // Image pass: advances the image index by frames and wraps it into the frame count,
    // raising animation end when it wraps.
    void AdvanceImage(float frames);
    // The frame step's animation of one instance: the image speed scaled by the sprite's
    // playback speed with layers, then AdvanceImage (Run_Frame.cpp).
    void AdvanceAnimation();

    // ---- collision tests (Object_InstanceCollision.cpp). precise asks for pixel masks.
    // The sprite that gives the instance its shape: the mask's when set, else the sprite's.
    CSprite* GetShapeSprite() const;
    RotatedQuad GetRotatedQuad() const;
    bool Collision_Instance(CInstance* other, bool precise, bool refreshBoxes);
    bool CollisionPoint(bool precise, float px, float py);
    bool CollisionRectangle(bool precise, float x1, float y1, float x2, float y2);
    bool CollisionEllipse(bool precise, float x1, float y1, float x2, float y2);
    bool CollisionLine(bool precise, float x1, float y1, float x2, float y2);
    bool CollisionSkeleton(CInstance* other, bool precise);

    bool IsLive() const { return (m_instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED)) == 0; }

    // ---- fields after the base. Nothing depends on their order (the save form and the
    // built-in variables go by name), so they are grouped by use: what every frame pass
    // reads comes first, hottest first, then what some passes read, then the rest.
    // Event passes: creation stamp, flags, object, room link, path and timeline state.
    int64_t m_creationStamp;
    uint32_t m_instanceFlags = 0;
    int32_t m_objectIndex = 0;
    CInstance* m_roomNext = nullptr;
    CObjectDef* m_object = nullptr;
    PathTimelineState* m_pathTimeline = nullptr;
    // Motion and animation: every instance in the step's prelude and the motion pass.
    CSkeletonInstance* m_skeleton = nullptr;
    float m_x;
    float m_y;
    float m_xprevious;
    float m_yprevious;
    float m_hspeed = 0;
    float m_vspeed = 0;
    float m_friction = 0;
    float m_gravity = 0;
    float m_imageIndex = 0;
    float m_imageSpeed = 1;
    int32_t m_spriteIndex = -1;
    int32_t m_maskIndex = -1;
    float m_speed = 0;
    float m_direction = 0;
    // Boundary and collision passes, list changes, drawing.
    int32_t m_bboxLeft = 0;
    int32_t m_bboxTop = 0;
    int32_t m_bboxRight = 0;
    int32_t m_bboxBottom = 0;
    CInstance* m_roomPrevious = nullptr;
    float m_gravityDirection = 270;
    int32_t m_collisionPassStamp = -1;
    InstanceLink m_updateLink;
    InstanceLink m_checkLink;
    float m_xscale = 1;
    float m_yscale = 1;
    float m_angle = 0;
    float m_alpha = 1;
    uint32_t m_blend = 0xFFFFFF;
    float m_depth = 0;
    int32_t m_alarms[INSTANCE_ALARM_COUNT];
    // The rest.
    int32_t m_id;
    int32_t m_layerId = -1;
    float m_xstart;
    float m_ystart;
    float m_sortDepth = 0;
    float m_skeletonFrameCount = -1;
    float m_sequenceHead = 0;
    float m_sequenceHeadPrevious = 0;
    float m_sequenceSpeedScale = 1;
    uint32_t m_layerWord = 0;
    int16_t m_layerState = 2;
    // Set once the instance has left every runner list: a release on the collector thread
    // must not touch those main-thread lists again.
    bool m_detached = false;
    void* m_physicsBody = nullptr;
    QPObjectBase* m_sequenceInstance = nullptr;
    CCode* m_creationCode = nullptr;
    CCode* m_preCreationCode = nullptr;
    CObjectDef* m_previousObject = nullptr;
    InstanceLink m_snapshotLink;

    // Flag 0x4000 from the scales, angle, blend and alpha.
    void UpdateUntransformedFlag();

private:
    void DetachFromRunner();
    void DestroySkeleton();
    // Marks the box out of date and queues the instance for a collision update.
    void BoxChanged();
    // The common start of the point, rectangle, ellipse and line tests: the box from the
    // skeleton when it gives one, else brought up to date.
    void PrepareShapeTest();
    bool SkeletonBox();
};

// What instances ask of the room and sprite subsystems; each installs its entries when it starts.
struct InstanceHooks {
    // Takes the instance out of the room's list and inserts it again by depth.
    void (*relinkByDepth)(CInstance* instance);
    // Marks the active and deactivated instance snapshots out of date.
    void (*snapshotsOutOfDate)();
    const char* (*spriteName)(int32_t sprite);
    // Moves the instance's collision tree entry from the box it had before to its current
    // box (CInstance::UpdateInCollisionTree of the collision broad phase); null: no tree yet.
    void (*updateInCollisionTree)(CInstance* instance, const InstanceBox& oldBox);
};
extern InstanceHooks g_InstanceHooks;

// The shared "[[Instance]]" prototype of every instance.
QPObjectBase* GetInstancePrototype();
// Looks an instance up by id in the instance-id map (any state); null when absent.
CInstance* FindInstanceById(int32_t id);
// Adds to / removes from the instance-id map.
void InstanceMap_Insert(CInstance* instance);
void InstanceMap_Remove(CInstance* instance);
// Walks every instance of the map (in bucket order).
void InstanceMap_ForEach(void (*fn)(CInstance*, void*), void* user);
// Shutdown: deletes every instance of the instance-id map and frees its nodes.
void FreeAllInstances();

#endif
