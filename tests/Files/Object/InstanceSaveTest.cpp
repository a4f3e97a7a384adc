// The instance save form: field order, a save and load into a fresh instance, flags and variables.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Array.h"
#include "Files/Code/Code_Value.h"
#include "InstanceFixture.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

// Offsets of the fixed part of the save form.
constexpr int32_t kFlagsAt = 4;
constexpr int32_t kBoxAt = 104;
constexpr int32_t kPersistentAt = 120;
constexpr int32_t kAlarmsAt = 124;
constexpr int32_t kPathFlagAt = 172;

class InstanceSaveTest : public testsupport::InstanceWorldTest {
protected:
    static int32_t S32At(IBuffer& b, int32_t offset)
    {
        RValue v = MakeUndefined();
        EXPECT_EQ(b.Peek(offset, buffer_s32, &v), 0);
        return v.v32;
    }
    static uint32_t U32At(IBuffer& b, int32_t offset)
    {
        RValue v = MakeUndefined();
        EXPECT_EQ(b.Peek(offset, buffer_u32, &v), 0);
        return static_cast<uint32_t>(v.v64);
    }

    // An instance with every saved field set to a value of its own and the box up to date.
    static CInstance* MakeSource(CObjectDef* object)
    {
        CInstance* s = MakeInstance(object, 10.5f, -20.25f);
        s->m_spriteIndex = 17;
        s->m_imageIndex = 2.5f;
        s->m_imageSpeed = 0.5f;
        s->m_xscale = -1.5f;
        s->m_yscale = 3;
        s->m_angle = 45;
        s->m_alpha = 0.25f;
        s->m_blend = 0xFF8040;
        s->m_maskIndex = 9;
        s->m_depth = -100;
        s->m_x = 11.5f;
        s->m_y = 12.5f;
        s->m_xstart = 1;
        s->m_ystart = 2;
        s->m_xprevious = 3;
        s->m_yprevious = 4;
        s->m_direction = 90;
        s->m_speed = 6;
        s->m_friction = 0.125f;
        s->m_gravityDirection = 180;
        s->m_gravity = 0.75f;
        s->m_hspeed = -7;
        s->m_vspeed = 8;
        s->m_bboxLeft = 100;
        s->m_bboxTop = 200;
        s->m_bboxRight = 300;
        s->m_bboxBottom = 400;
        for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) s->m_alarms[i] = i * 3 - 1;
        s->m_layerId = 55;
        s->m_instanceFlags = INSTANCE_FLAG_VISIBLE | INSTANCE_FLAG_CREATED | INSTANCE_FLAG_TIMELINE_LOOP |
                             INSTANCE_FLAG_UNTRANSFORMED | INSTANCE_FLAG_PERSISTENT;
        return s;
    }
};

TEST_F(InstanceSaveTest, FixedPartIsWrittenInItsOrder)
{
    CObjectDef* o = MakeObject();
    CInstance* s = MakeSource(o);
    Buffer_Standard b(16, buffer_grow, 1);
    s->SaveToBuffer(&b);

    EXPECT_EQ(S32At(b, 0), s->m_id);
    EXPECT_EQ(U32At(b, kFlagsAt), s->m_instanceFlags);
    EXPECT_EQ(S32At(b, 8), o->m_index);
    EXPECT_EQ(S32At(b, 12), 17);
    EXPECT_EQ(U32At(b, 40), 0xFF8040u);
    // The box goes out as left, right, top, bottom.
    EXPECT_EQ(S32At(b, kBoxAt), 100);
    EXPECT_EQ(S32At(b, kBoxAt + 4), 300);
    EXPECT_EQ(S32At(b, kBoxAt + 8), 200);
    EXPECT_EQ(S32At(b, kBoxAt + 12), 400);
    EXPECT_EQ(S32At(b, kPersistentAt), 1);
    EXPECT_EQ(S32At(b, kAlarmsAt), -1);
    EXPECT_EQ(S32At(b, kAlarmsAt + 44), 32);
    EXPECT_EQ(S32At(b, kPathFlagAt), 0);
    EXPECT_EQ(S32At(b, kPathFlagAt + 4), 55);   // layer id
    EXPECT_EQ(S32At(b, kPathFlagAt + 8), 0);    // no variables
    EXPECT_EQ(b.m_usedSize, kPathFlagAt + 12);

    RValue f = MakeUndefined();
    const float floats[] = {2.5f, 0.5f, -1.5f, 3, 45, 0.25f};
    for (int32_t i = 0; i < 6; ++i) {
        ASSERT_EQ(b.Peek(16 + 4 * i, buffer_f32, &f), 0);
        EXPECT_EQ(f.real, floats[i]) << i;
    }
    ASSERT_EQ(b.Peek(48, buffer_f32, &f), 0);
    EXPECT_EQ(f.real, -100.0);
    ASSERT_EQ(b.Peek(100, buffer_f32, &f), 0);   // vspeed, last of the thirteen
    EXPECT_EQ(f.real, 8.0);
}

TEST_F(InstanceSaveTest, SaveBringsAnOutOfDateBoxUpToDateFirst)
{
    CInstance* s = MakeSource(MakeObject());
    s->m_x = 12.75f;
    s->m_y = -3.25f;
    s->m_bboxLeft = s->m_bboxTop = s->m_bboxRight = s->m_bboxBottom = 5000;
    s->m_instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
    Buffer_Standard b(16, buffer_grow, 1);
    s->SaveToBuffer(&b);
    EXPECT_FALSE(s->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY);
    EXPECT_FALSE(U32At(b, kFlagsAt) & INSTANCE_FLAG_BBOX_DIRTY);
    EXPECT_NE(s->m_bboxLeft, 5000);
    EXPECT_EQ(S32At(b, kBoxAt), s->m_bboxLeft);
    EXPECT_EQ(S32At(b, kBoxAt + 4), s->m_bboxRight);
    EXPECT_EQ(S32At(b, kBoxAt + 8), s->m_bboxTop);
    EXPECT_EQ(S32At(b, kBoxAt + 12), s->m_bboxBottom);
}

TEST_F(InstanceSaveTest, LoadIntoAFreshInstanceRestoresEveryField)
{
    CObjectDef* solid = MakeObject(-1, OBJFLAG_SOLID);
    CObjectDef* other = MakeObject();
    CInstance* s = MakeSource(solid);
    PathTimelineState* path = s->GetPathTimelineState();
    path->pathIndex = 4;
    path->pathPosition = 1.5f;           // kept in 0..1 on load
    path->pathPositionPrevious = -0.5f;
    path->pathSpeed = 2;
    path->pathScale = 3;
    path->pathOrientation = 30;
    path->pathEndAction = 2;
    path->pathStartX = 7;
    path->pathStartY = 8;
    path->timelineIndex = 6;
    path->timelinePositionPrevious = 9;
    path->timelinePosition = 10;
    path->timelineSpeed = 0.5f;
    Buffer_Standard b(16, buffer_grow, 1);
    s->SaveToBuffer(&b);

    CInstance* t = MakeInstance(other);
    InstanceMap_Remove(t);
    b.Seek(buffer_seek_start, 0);
    t->LoadFromBuffer(&b, true);
    InstanceMap_Remove(s);   // both now carry the source's id
    EXPECT_EQ(b.m_position, b.m_usedSize);

    EXPECT_EQ(t->m_id, s->m_id);
    EXPECT_EQ(t->m_object, solid);
    EXPECT_EQ(t->m_objectIndex, solid->m_index);
    EXPECT_TRUE(solid->m_instances.Contains(t));
    EXPECT_FALSE(other->m_instances.Contains(t));
    // The stream's flags win over the solid object's (0x20 and 0x8 are not in the saved flags).
    EXPECT_EQ(t->m_instanceFlags, s->m_instanceFlags);
    EXPECT_EQ(t->m_spriteIndex, 17);
    EXPECT_EQ(t->m_maskIndex, 9);
    EXPECT_EQ(t->m_depth, -100.0f);
    EXPECT_EQ(t->m_skeletonFrameCount, -1.0f);
    const float CInstance::*floats[] = {&CInstance::m_imageIndex, &CInstance::m_imageSpeed, &CInstance::m_xscale,
                                        &CInstance::m_yscale, &CInstance::m_angle, &CInstance::m_alpha,
                                        &CInstance::m_x, &CInstance::m_y, &CInstance::m_xstart,
                                        &CInstance::m_ystart, &CInstance::m_xprevious, &CInstance::m_yprevious,
                                        &CInstance::m_direction, &CInstance::m_speed, &CInstance::m_friction,
                                        &CInstance::m_gravityDirection, &CInstance::m_gravity,
                                        &CInstance::m_hspeed, &CInstance::m_vspeed};
    for (size_t i = 0; i < std::size(floats); ++i) EXPECT_EQ(t->*floats[i], s->*floats[i]) << "float field " << i;
    EXPECT_EQ(t->m_blend, 0xFF8040u);
    EXPECT_EQ(t->m_bboxLeft, 100);
    EXPECT_EQ(t->m_bboxTop, 200);
    EXPECT_EQ(t->m_bboxRight, 300);
    EXPECT_EQ(t->m_bboxBottom, 400);
    for (int32_t i = 0; i < INSTANCE_ALARM_COUNT; ++i) EXPECT_EQ(t->m_alarms[i], i * 3 - 1);
    EXPECT_EQ(t->m_layerId, 55);

    ASSERT_NE(t->m_pathTimeline, nullptr);
    const PathTimelineState* p = t->m_pathTimeline;
    EXPECT_EQ(p->pathIndex, 4);
    EXPECT_EQ(p->pathPosition, 1.0f);
    EXPECT_EQ(p->pathPositionPrevious, 0.0f);
    EXPECT_EQ(p->pathSpeed, 2.0f);
    EXPECT_EQ(p->pathScale, 3.0f);
    EXPECT_EQ(p->pathOrientation, 30.0f);
    EXPECT_EQ(p->pathEndAction, 2);
    EXPECT_EQ(p->pathStartX, 7.0f);
    EXPECT_EQ(p->pathStartY, 8.0f);
    EXPECT_EQ(p->timelineIndex, 6);
    EXPECT_EQ(p->timelinePositionPrevious, 9.0f);
    EXPECT_EQ(p->timelinePosition, 10.0f);
    EXPECT_EQ(p->timelineSpeed, 0.5f);
}

TEST_F(InstanceSaveTest, PersistenceComesFromItsOwnItem)
{
    CInstance* s = MakeSource(MakeObject());
    Buffer_Standard b(16, buffer_grow, 1);
    s->SaveToBuffer(&b);
    RValue zero = MakeInt32(0);
    b.Poke(kPersistentAt, buffer_s32, &zero);   // flags still say persistent
    CInstance* t = MakeInstance(MakeObject());
    InstanceMap_Remove(t);
    b.Seek(buffer_seek_start, 0);
    t->LoadFromBuffer(&b, true);
    InstanceMap_Remove(s);
    EXPECT_FALSE(t->m_instanceFlags & INSTANCE_FLAG_PERSISTENT);
}

TEST_F(InstanceSaveTest, OnLayerFlagStaysTheInstancesOwn)
{
    const struct {
        bool sourceOnLayer, targetOnLayer;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        CInstance* s = MakeSource(MakeObject());
        if (c.sourceOnLayer) s->m_instanceFlags |= INSTANCE_FLAG_ON_LAYER;
        Buffer_Standard b(16, buffer_grow, 1);
        s->SaveToBuffer(&b);
        EXPECT_EQ((U32At(b, kFlagsAt) & INSTANCE_FLAG_ON_LAYER) != 0, c.sourceOnLayer);

        CInstance* t = MakeInstance(MakeObject());
        if (c.targetOnLayer) t->m_instanceFlags |= INSTANCE_FLAG_ON_LAYER;
        InstanceMap_Remove(t);
        b.Seek(buffer_seek_start, 0);
        t->LoadFromBuffer(&b, true);
        InstanceMap_Remove(s);
        EXPECT_EQ((t->m_instanceFlags & INSTANCE_FLAG_ON_LAYER) != 0, c.targetOnLayer)
            << c.sourceOnLayer << c.targetOnLayer;
        EXPECT_EQ(t->m_instanceFlags & ~INSTANCE_FLAG_ON_LAYER, s->m_instanceFlags & ~INSTANCE_FLAG_ON_LAYER);
    }
}

TEST_F(InstanceSaveTest, DeactivatedInstanceIsNotAddedToItsObjectsLists)
{
    CObjectDef* o = MakeObject();
    CInstance* s = MakeSource(o);
    s->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    Buffer_Standard b(16, buffer_grow, 1);
    s->SaveToBuffer(&b);
    CInstance* t = MakeInstance(nullptr);
    InstanceMap_Remove(t);
    b.Seek(buffer_seek_start, 0);
    t->LoadFromBuffer(&b, true);
    InstanceMap_Remove(s);
    EXPECT_EQ(t->m_object, o);
    EXPECT_TRUE(t->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED);
    EXPECT_FALSE(o->m_instances.Contains(t));
    EXPECT_TRUE(o->m_instances.Contains(s));

    // Nor is any instance when the caller says so.
    s->m_instanceFlags &= ~INSTANCE_FLAG_DEACTIVATED;
    Buffer_Standard c(16, buffer_grow, 1);
    s->SaveToBuffer(&c);
    CInstance* u = MakeInstance(nullptr);
    InstanceMap_Remove(u);
    c.Seek(buffer_seek_start, 0);
    u->LoadFromBuffer(&c, false);
    EXPECT_EQ(u->m_object, o);
    EXPECT_FALSE(o->m_instances.Contains(u));
}

TEST_F(InstanceSaveTest, VariablesTravelAsValueRecords)
{
    CInstance* s = MakeSource(MakeObject());
    s->AddRealProperty("hp", 42.5, 0);
    s->AddStringProperty("name", "saved", 0);
    s->AddInt64Property("big", (1LL << 55) + 3, 0);
    RefDynamicArrayOfRValue* array = CreateArray();
    array->Resize(2);
    *array->GetElement(0) = MakeInt32(7);
    InitStringValue(array->GetElement(1), "in array");
    RValue list;
    list.arr = array;
    list.flags = 0;
    list.kind = VALUE_ARRAY;
    s->AddValueProperty("list", &list, 0);
    FreeValue(&list);
    Buffer_Standard b(16, buffer_grow, 1);
    s->SaveToBuffer(&b);
    EXPECT_EQ(S32At(b, kPathFlagAt + 8), 4);

    // The target already holds one of the ids (replaced) and one of its own (kept).
    CInstance* t = MakeInstance(MakeObject());
    t->AddStringProperty("name", "old", 0);
    t->AddRealProperty("own", 1, 0);
    InstanceMap_Remove(t);
    b.Seek(buffer_seek_start, 0);
    t->LoadFromBuffer(&b, true);
    InstanceMap_Remove(s);
    EXPECT_EQ(b.m_position, b.m_usedSize);

    EXPECT_EQ(t->FindValueByName("hp")->real, 42.5);
    EXPECT_STREQ(StringValueText(t->FindValueByName("name")), "saved");
    EXPECT_EQ(t->FindValueByName("name")->str->refCount, 1);
    EXPECT_EQ(t->FindValueByName("big")->v64, (1LL << 55) + 3);
    EXPECT_EQ(t->FindValueByName("own")->real, 1.0);
    RValue* loaded = t->FindValueByName("list");
    ASSERT_EQ(loaded->Kind(), static_cast<uint32_t>(VALUE_ARRAY));
    ASSERT_NE(loaded->arr, array);
    ASSERT_EQ(loaded->arr->GetLength(), 2);
    EXPECT_EQ(loaded->arr->GetElement(0)->v32, 7);
    EXPECT_STREQ(StringValueText(loaded->arr->GetElement(1)), "in array");

    // The loaded array is reachable through the instance: it survives a collection.
    Collect();
    EXPECT_STREQ(StringValueText(t->FindValueByName("list")->arr->GetElement(1)), "in array");
}

TEST_F(InstanceSaveTest, AccessorPropertiesSurviveALoad)
{
    auto getter = [](RValue* result, QPObjectBase*, QPObjectBase*, int, RValue*) { *result = MakeReal(3); };
    CInstance* s = MakeSource(MakeObject());
    s->AddPropertyAccessor("sized", getter, nullptr, false, 0);
    Buffer_Standard b(16, buffer_grow, 1);
    s->SaveToBuffer(&b);

    CInstance* t = MakeInstance(MakeObject());
    t->AddPropertyAccessor("sized", getter, nullptr, false, 0);
    InstanceMap_Remove(t);
    b.Seek(buffer_seek_start, 0);
    t->LoadFromBuffer(&b, true);
    InstanceMap_Remove(s);
    EXPECT_TRUE(SlotHoldsAccessor(t->FindValueByName("sized")));
}

} // namespace
