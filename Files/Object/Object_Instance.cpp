// CInstance: construction, binding to an object, changing object, activation, copying,
// id changes, the instance-id map, the debug dump and the collector overrides.
#include "Files/Object/Object_Instance.h"

#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_ValueText.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Hash.h"
#include "Files/Object/Object_Main.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_PendingLists.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

InstanceHooks g_InstanceHooks = {nullptr, nullptr, nullptr, nullptr};

namespace {

QPObjectBase* s_instancePrototype = nullptr;
CHash<CInstance>* s_instanceMap = nullptr;

CHash<CInstance>& InstanceMap()
{
    if (!s_instanceMap) s_instanceMap = new CHash<CInstance>(512);
    return *s_instanceMap;
}

float Clamp01(float f) { return f < 0 ? 0 : (f > 1 ? 1 : f); }

// Solid, visible and persistent follow the object.
void ApplyObjectFlags(CInstance* inst, CObjectDef* object)
{
    if (object->m_flags & OBJFLAG_SOLID) {
        inst->m_instanceFlags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
        MarkForCollisionUpdate(inst);
    } else {
        inst->m_instanceFlags &= ~INSTANCE_FLAG_SOLID;
        if (!(object->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_MARKED_IN_TREE)) &&
            !g_CollisionAllInstances)
            RemoveFromCollisionTree(inst);
    }
}

void ApplyVisibility(CInstance* inst, CObjectDef* object)
{
    if (object->m_flags & OBJFLAG_VISIBLE)
        inst->m_instanceFlags |= INSTANCE_FLAG_VISIBLE;
    else
        inst->m_instanceFlags &= ~INSTANCE_FLAG_VISIBLE;
    if (object->m_flags & OBJFLAG_PERSISTENT)
        inst->m_instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    else
        inst->m_instanceFlags &= ~INSTANCE_FLAG_PERSISTENT;
}

} // namespace

QPObjectBase* GetInstancePrototype()
{
    if (!s_instancePrototype) {
        s_instancePrototype = GC_NewObject(g_StructSlotCount, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
        s_instancePrototype->m_className = "[[Instance]]";
        GC_AddRoot(s_instancePrototype);
    }
    return s_instancePrototype;
}

// ---------------------------------------------------------------------------
// Construction and destruction

CInstance::CInstance(int32_t id, int32_t objectIndex, bool addToObjectLists, float x, float y)
    : QPObjectBase(0, VALUE_UNSET), m_creationStamp(InstancePassCounter), m_x(x), m_y(y), m_xprevious(x),
      m_yprevious(y), m_id(id), m_xstart(x), m_ystart(y)
{
    InitInstanceLink(&m_checkLink, this);
    InitInstanceLink(&m_updateLink, this);
    InitInstanceLink(&m_snapshotLink, this);
    for (int32_t& alarm : m_alarms) alarm = -1;
    SetObject(objectIndex, addToObjectLists);
    RegisterWithCollector();
    m_objectKind = OBJECT_KIND_INSTANCE;
    m_prototype = GetInstancePrototype();
    GC_WriteBarrier(this, m_prototype);
}

CInstance* CInstance::Create(int32_t id, int32_t objectIndex, bool addToObjectLists, float x, float y)
{
    return new CInstance(id, objectIndex, addToObjectLists, x, y);
}

// Takes the instance off every runner list it may be on.
void CInstance::DetachFromRunner()
{
    if (m_detached) return;
    m_detached = true;
    RemoveInstanceFromPendingLists(this);
    m_physicsBody = nullptr;
    RemoveFromCollisionTree(this);
    if (m_object) m_object->RemoveInstance(this);
    if (m_previousObject) m_previousObject->RemoveInstance(this);
    DestroySkeleton();
}

void CInstance::DestroySkeleton()
{
    if (!m_skeleton) return;
    m_skeleton->Free();
    delete m_skeleton;
    m_skeleton = nullptr;
}

CInstance::~CInstance()
{
    DetachFromRunner();
    delete m_pathTimeline;
    m_pathTimeline = nullptr;
    m_sequenceInstance = nullptr;
    if (m_tableSlot >= 0) {
        GC_FreeTableSlot(m_tableSlot);
        m_tableSlot = -1;
    }
}

bool CInstance::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!QPObjectBase::Mark(bitmap, bitCount)) return false;
    GC_MarkGray(m_sequenceInstance, false);
    return true;
}

void CInstance::Free(bool keepMap)
{
    FreeContents(this, keepMap, nullptr);
    delete this;
}

void CInstance::FreeToList(bool keepMap, GCNodeList* list)
{
    FreeContents(this, keepMap, list);
    delete this;
}

void CInstance::ClearWeakRefs()
{
    DetachFromRunner();
    QPObjectBase::ClearWeakRefs();
}

// ---------------------------------------------------------------------------
// Objects

void CInstance::SetObject(int32_t objectIndex, bool addToObjectLists)
{
    m_objectIndex = objectIndex == -1 ? 0 : objectIndex;
    if (m_object) {
        m_object->RemoveInstance(this);
        m_object = nullptr;
    }
    CObjectDef* object = Object_Get(objectIndex);
    if (!object) return;
    m_object = object;
    if (addToObjectLists) object->AddInstance(this);
    m_maskIndex = object->m_maskIndex;
    m_depth = static_cast<float>(object->m_depth);
    ApplyObjectFlags(this, object);
    ApplyVisibility(this, object);
    SetSpriteIndex(object->m_spriteIndex);
    m_instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    MarkForCollisionUpdate(this);
}

void CInstance::ChangeObject(int32_t objectIndex)
{
    g_ObjectChangeList.AppendOnce(this);
    m_objectIndex = objectIndex;
    m_instanceFlags |= INSTANCE_FLAG_OBJECT_CHANGED;
    if (!m_previousObject) m_previousObject = m_object;
    CObjectDef* object = Object_Get(objectIndex);
    if (!object) {
        m_object = nullptr;
        return;
    }
    m_object = object;
    m_maskIndex = object->m_maskIndex;
    if (!LayerSystemOn) m_depth = static_cast<float>(object->m_depth);
    ApplyObjectFlags(this, object);
    ApplyVisibility(this, object);
    SetSpriteIndex(object->m_spriteIndex);
    if (!LayerSystemOn) g_DepthChangeList.AppendOnce(this);
    // Physics bodies belong to the room's physics world, which does not exist here yet.
    m_physicsBody = nullptr;
    m_instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    MarkForCollisionUpdate(this);
}

void CInstance::RelinkToObject()
{
    if (m_previousObject) {
        m_previousObject->RemoveInstance(this);
        m_previousObject = nullptr;
    }
    if (m_object) m_object->AddInstance(this);
    if (g_InstanceHooks.relinkByDepth && !(m_instanceFlags & INSTANCE_FLAG_DEACTIVATED)) g_InstanceHooks.relinkByDepth(this);
}

void CInstance::SetDeactivated(bool deactivate)
{
    if (!deactivate && (m_instanceFlags & INSTANCE_FLAG_DEACTIVATED)) MarkForCollisionUpdate(this);
    uint32_t before = m_instanceFlags;
    if (deactivate)
        m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    else
        m_instanceFlags &= ~INSTANCE_FLAG_DEACTIVATED;
    if (before != m_instanceFlags && g_InstanceHooks.snapshotsOutOfDate) g_InstanceHooks.snapshotsOutOfDate();
}

void CInstance::Unlink()
{
    RemoveInstanceFromPendingLists(this);
    RemoveFromCollisionTree(this);
    if (m_object) m_object->RemoveInstance(this);
    m_object = nullptr;
}

PathTimelineState* CInstance::GetPathTimelineState()
{
    if (!m_pathTimeline) m_pathTimeline = new PathTimelineState;
    return m_pathTimeline;
}

void CInstance::CopyFrom(CInstance* source, bool addToObjectLists)
{
    if (m_object) m_object->RemoveInstance(this);
    m_skeletonFrameCount = -1;
    m_id = source->m_id;
    m_spriteIndex = source->m_spriteIndex;
    m_sequenceHead = source->m_sequenceHead;
    m_sequenceHeadPrevious = source->m_sequenceHeadPrevious;
    m_sequenceSpeedScale = source->m_sequenceSpeedScale;
    m_imageIndex = source->m_imageIndex;
    m_imageSpeed = source->m_imageSpeed;
    m_xscale = source->m_xscale;
    m_yscale = source->m_yscale;
    m_maskIndex = source->m_maskIndex;
    m_depth = source->m_depth;
    m_angle = source->m_angle;
    m_alpha = source->m_alpha;
    m_blend = source->m_blend;
    m_x = source->m_x;
    m_y = source->m_y;
    m_xstart = source->m_xstart;
    m_ystart = source->m_ystart;
    m_xprevious = source->m_xprevious;
    m_yprevious = source->m_yprevious;
    m_direction = source->m_direction;
    m_speed = source->m_speed;
    m_friction = source->m_friction;
    m_gravityDirection = source->m_gravityDirection;
    m_gravity = source->m_gravity;
    m_hspeed = source->m_hspeed;
    m_vspeed = source->m_vspeed;
    if (source->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) {
        m_instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
        MarkForCollisionUpdate(this);
    } else {
        m_instanceFlags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    }
    m_bboxLeft = source->m_bboxLeft;
    m_bboxTop = source->m_bboxTop;
    m_bboxRight = source->m_bboxRight;
    m_bboxBottom = source->m_bboxBottom;
    m_objectIndex = source->m_objectIndex;
    m_object = source->m_object;
    if (addToObjectLists && m_object) m_object->AddInstance(this);
    std::copy(std::begin(source->m_alarms), std::end(source->m_alarms), std::begin(m_alarms));
    if (source->m_propertyMap) {
        if (m_propertyMap) {
            FreeContents(this, false, nullptr);
        }
        CopyPropertiesFrom(source);
    }
    m_instanceFlags = source->m_instanceFlags;
    if (source->m_pathTimeline) {
        *GetPathTimelineState() = *source->m_pathTimeline;
        m_pathTimeline->pathPosition = Clamp01(m_pathTimeline->pathPosition);
        m_pathTimeline->pathPositionPrevious = Clamp01(m_pathTimeline->pathPositionPrevious);
    }
    m_creationCode = source->m_creationCode;
    m_preCreationCode = source->m_preCreationCode;
    DestroySkeleton();
    if (source->m_skeleton) m_skeleton = new CSkeletonInstance(*source->m_skeleton);
    m_layerId = source->m_layerId;
}

void CInstance::SetId(int32_t newId, bool rekey)
{
    if (rekey) InstanceMap().Delete(m_id);
    m_id = newId;
    if (rekey) InstanceMap().Insert(m_id, this);
}

void CInstance::DebugDump(tagIConsole* c)
{
    c->Output("i_id                   = %d\n", m_id);
    c->Output("i_spriteindex          = %d(%s)\n", m_spriteIndex, g_InstanceHooks.spriteName ? g_InstanceHooks.spriteName(m_spriteIndex) : "<undefined>");
    c->Output("i_imageindex           = %f\n", m_imageIndex);
    c->Output("i_imagespeed           = %f\n", m_imageSpeed);
    c->Output("i_imagescalex          = %f\n", m_xscale);
    c->Output("i_imagescaley          = %f\n", m_yscale);
    c->Output("i_imageangle           = %f\n", m_angle);
    c->Output("i_imagealpha           = %f\n", m_alpha);
    c->Output("i_imageblend           = %d\n", static_cast<int>(m_blend));
    c->Output("i_maskindex            = %d\n", m_maskIndex);
    c->Output("i_depth                = %f\n", m_depth);
    c->Output("i_x                    = %f\n", m_x);
    c->Output("i_y                    = %f\n", m_y);
    c->Output("i_xstart               = %f\n", m_xstart);
    c->Output("i_ystart               = %f\n", m_ystart);
    c->Output("i_xprevious            = %f\n", m_xprevious);
    c->Output("i_yprevious            = %f\n", m_yprevious);
    c->Output("i_direction            = %f\n", m_direction);
    c->Output("i_speed                = %f\n", m_speed);
    c->Output("i_friction             = %f\n", m_friction);
    c->Output("i_gravitydir           = %f\n", m_gravityDirection);
    c->Output("i_gravity              = %f\n", m_gravity);
    c->Output("i_hspeed               = %f\n", m_hspeed);
    c->Output("i_vspeed               = %f\n", m_vspeed);
    c->Output("i_bbox.left            = %d\n", m_bboxLeft);
    c->Output("i_bbox.right           = %d\n", m_bboxRight);
    c->Output("i_bbox.top             = %d\n", m_bboxTop);
    c->Output("i_bbox.bottom          = %d\n", m_bboxBottom);
    c->Output("i_objindex             = %d\n", m_objectIndex);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) c->Output("i_timer[%d]           = %d\n", i, m_alarms[i]);
    ForEachProperty([&](int32_t id, RValue* v) {
        if (v->Kind() == VALUE_UNSET) return;
        char* text = ValueToTextAlloc(v);
        const char* name = GetVariableName(id);
        c->Output("%s = %s\n", name ? name : "", text);
        MemoryManager::Free(text);
    });
}

// ---------------------------------------------------------------------------
// The instance-id map

CInstance* FindInstanceById(int32_t id) { return s_instanceMap ? s_instanceMap->Find(id) : nullptr; }

void InstanceMap_Insert(CInstance* instance) { InstanceMap().Insert(instance->m_id, instance); }

void InstanceMap_Remove(CInstance* instance)
{
    if (s_instanceMap) s_instanceMap->Delete(instance->m_id);
}

void InstanceMap_ForEach(void (*fn)(CInstance*, void*), void* user)
{
    if (!s_instanceMap) return;
    s_instanceMap->Walk([&](int32_t, CInstance* instance) { fn(instance, user); });
}

void FreeAllInstances()
{
    if (!s_instanceMap) return;
    std::vector<CInstance*> all;
    s_instanceMap->Walk([&](int32_t, CInstance* instance) { all.push_back(instance); });
    s_instanceMap->Clear();
    for (CInstance* instance : all) {
        GC_RemoveRoot(instance);
        GC_Forget(instance);
        delete instance;
    }
}
