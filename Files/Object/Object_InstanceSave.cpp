// The instance save form: fixed fields, path and timeline state, layer and user variables.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Value.h"
#include "Files/Object/Object_Instance.h"

#include <algorithm>

namespace {

// Each field goes through the buffer's scratch value as a number of the given data type.
void PutNumber(IBuffer* buffer, int32_t dataType, double number)
{
    FreeAndUndefine(&buffer->m_scratch);
    buffer->m_scratch = MakeReal(number);
    buffer->Write(dataType, &buffer->m_scratch);
    SetUndefinedRaw(&buffer->m_scratch);
}

void PutS32(IBuffer* buffer, int32_t v) { PutNumber(buffer, buffer_s32, v); }
void PutU32(IBuffer* buffer, uint32_t v) { PutNumber(buffer, buffer_u32, v); }
void PutF32(IBuffer* buffer, float v) { PutNumber(buffer, buffer_f32, v); }

int32_t GetS32(IBuffer* buffer)
{
    buffer->Read(buffer_s32, &buffer->m_scratch);
    return GetArgInt32(&buffer->m_scratch, 0);
}

uint32_t GetU32(IBuffer* buffer)
{
    buffer->Read(buffer_u32, &buffer->m_scratch);
    return GetArgUint32(&buffer->m_scratch, 0);
}

float GetF32(IBuffer* buffer)
{
    buffer->Read(buffer_f32, &buffer->m_scratch);
    return GetArgFloat(&buffer->m_scratch, 0);
}

float Clamp01(float f) { return f < 0 ? 0 : (f > 1 ? 1 : f); }

} // namespace

// Brings an out-of-date box up to date (with its tree entry) first, so the saved box is current.
void CInstance::SaveToBuffer(IBuffer* buffer)
{
    if (m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) Compute_BoundingBox(true);

    PutS32(buffer, m_id);
    PutU32(buffer, m_instanceFlags);
    PutS32(buffer, m_objectIndex);
    PutS32(buffer, m_spriteIndex);
    for (float f : {m_imageIndex, m_imageSpeed, m_xscale, m_yscale, m_angle, m_alpha}) PutF32(buffer, f);
    PutU32(buffer, m_blend);
    PutS32(buffer, m_maskIndex);
    PutF32(buffer, m_depth);
    for (float f : {m_x, m_y, m_xstart, m_ystart, m_xprevious, m_yprevious, m_direction, m_speed, m_friction,
                    m_gravityDirection, m_gravity, m_hspeed, m_vspeed})
        PutF32(buffer, f);
    for (int32_t edge : {m_bboxLeft, m_bboxRight, m_bboxTop, m_bboxBottom}) PutS32(buffer, edge);
    PutS32(buffer, (m_instanceFlags & INSTANCE_FLAG_PERSISTENT) ? 1 : 0);
    for (int32_t alarm : m_alarms) PutS32(buffer, alarm);

    PutS32(buffer, m_pathTimeline ? 1 : 0);
    if (const PathTimelineState* p = m_pathTimeline) {
        PutS32(buffer, p->pathIndex);
        for (float f : {p->pathPosition, p->pathPositionPrevious, p->pathSpeed, p->pathScale, p->pathOrientation})
            PutF32(buffer, f);
        PutS32(buffer, p->pathEndAction);
        PutF32(buffer, p->pathStartX);
        PutF32(buffer, p->pathStartY);
        PutS32(buffer, p->timelineIndex);
        for (float f : {p->timelinePositionPrevious, p->timelinePosition, p->timelineSpeed}) PutF32(buffer, f);
    }

    PutS32(buffer, m_layerId);
    PutS32(buffer, m_propertyMap ? m_propertyMap->Count() : 0);
    ForEachProperty([&](int32_t id, RValue* value) {
        PutS32(buffer, id);
        RValue::Serialise(value, buffer);
    });
}

// Reads the save form in order. The stream's flags win over what binding to the object sets,
// except flag 0x400 (on a layer), which stays the instance's own.
void CInstance::LoadFromBuffer(IBuffer* buffer, bool addToObjectLists)
{
    m_id = GetS32(buffer);
    uint32_t flags = GetU32(buffer);
    int32_t objectIndex = GetS32(buffer);
    SetObject(objectIndex, addToObjectLists && !(flags & INSTANCE_FLAG_DEACTIVATED));
    m_instanceFlags = (flags & ~INSTANCE_FLAG_ON_LAYER) | (m_instanceFlags & INSTANCE_FLAG_ON_LAYER);
    m_skeletonFrameCount = -1;

    m_spriteIndex = GetS32(buffer);
    m_imageIndex = GetF32(buffer);
    m_imageSpeed = GetF32(buffer);
    m_xscale = GetF32(buffer);
    m_yscale = GetF32(buffer);
    m_angle = GetF32(buffer);
    m_alpha = GetF32(buffer);
    m_blend = GetU32(buffer);
    m_maskIndex = GetS32(buffer);
    m_depth = GetF32(buffer);
    for (float* f : {&m_x, &m_y, &m_xstart, &m_ystart, &m_xprevious, &m_yprevious, &m_direction, &m_speed,
                     &m_friction, &m_gravityDirection, &m_gravity, &m_hspeed, &m_vspeed})
        *f = GetF32(buffer);
    m_bboxLeft = GetS32(buffer);
    m_bboxRight = GetS32(buffer);
    m_bboxTop = GetS32(buffer);
    m_bboxBottom = GetS32(buffer);
    if (GetS32(buffer))
        m_instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    else
        m_instanceFlags &= ~INSTANCE_FLAG_PERSISTENT;
    for (int32_t& alarm : m_alarms) alarm = GetS32(buffer);

    if (GetS32(buffer) == 1) {
        PathTimelineState* p = GetPathTimelineState();
        p->pathIndex = GetS32(buffer);
        p->pathPosition = Clamp01(GetF32(buffer));
        p->pathPositionPrevious = Clamp01(GetF32(buffer));
        p->pathSpeed = GetF32(buffer);
        p->pathScale = GetF32(buffer);
        p->pathOrientation = GetF32(buffer);
        p->pathEndAction = GetS32(buffer);
        p->pathStartX = GetF32(buffer);
        p->pathStartY = GetF32(buffer);
        p->timelineIndex = GetS32(buffer);
        p->timelinePositionPrevious = GetF32(buffer);
        p->timelinePosition = GetF32(buffer);
        p->timelineSpeed = GetF32(buffer);
    }

    m_layerId = GetS32(buffer);
    int32_t count = GetS32(buffer);
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = GetS32(buffer);
        RValue loaded;
        loaded.flags = 0;
        RValue::Deserialise(&loaded, buffer);
        RValue* slot = GetOrAddValue(id);
        if (SlotHoldsAccessor(slot)) {
            // A built-in variable's accessor was saved as its kind alone; keep the accessor.
            FreeValue(&loaded);
            continue;
        }
        FreeValue(slot);
        slot->v64 = loaded.v64;
        slot->kind = loaded.kind;
        if (loaded.Kind() == VALUE_ARRAY && loaded.arr) GC_WriteBarrier(this, loaded.arr);
    }
    FreeAndUndefine(&buffer->m_scratch);
}
