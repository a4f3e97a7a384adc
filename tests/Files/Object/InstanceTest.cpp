// Instances: construction defaults, binding to objects, changing object, copying, ids,
// the debug dump and collection.
#include "Files/Code/Code_Value.h"
#include "Files/Code/Code_Variable_Names.h"
#include "Files/Object/Object_Collision.h"
#include "InstanceFixture.h"
#include "Platform/Console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class InstanceTest : public testsupport::InstanceWorldTest {
protected:
    static bool OnList(CInstanceList& list, CInstance* i)
    {
        for (CInstance* x : list)
            if (x == i) return true;
        return false;
    }
};

TEST_F(InstanceTest, ConstructionDefaults)
{
    CObjectDef* o = MakeObject();
    CInstance* i = MakeInstance(o, 12, 34);
    EXPECT_EQ(i->m_imageSpeed, 1.0f);
    EXPECT_EQ(i->m_xscale, 1.0f);
    EXPECT_EQ(i->m_yscale, 1.0f);
    EXPECT_EQ(i->m_alpha, 1.0f);
    EXPECT_EQ(i->m_blend, 0xFFFFFFu);
    EXPECT_EQ(i->m_gravityDirection, 270.0f);
    EXPECT_EQ(i->m_layerId, -1);
    for (int32_t a : i->m_alarms) EXPECT_EQ(a, -1);
    EXPECT_EQ(i->m_xstart, 12.0f);
    EXPECT_EQ(i->m_xprevious, 12.0f);
    EXPECT_EQ(i->m_ystart, 34.0f);
    EXPECT_EQ(i->m_yprevious, 34.0f);
    EXPECT_EQ(i->m_objectKind, OBJECT_KIND_INSTANCE);
    ASSERT_NE(i->m_prototype, nullptr);
    EXPECT_STREQ(i->m_prototype->m_className, "[[Instance]]");
    EXPECT_EQ(i->m_skeletonFrameCount, -1.0f);
    EXPECT_EQ(i->m_collisionPassStamp, -1);
}

TEST_F(InstanceTest, SetObjectFollowsTheObjectAndItsAncestors)
{
    CObjectDef* parent = MakeObject();
    CObjectDef* child = MakeObject(parent->m_index, OBJFLAG_SOLID | OBJFLAG_PERSISTENT);
    child->m_spriteIndex = 4;
    child->m_maskIndex = 2;
    child->m_depth = -10;
    CInstance* i = MakeInstance(child);
    EXPECT_EQ(i->m_object, child);
    EXPECT_EQ(i->m_spriteIndex, 4);
    EXPECT_EQ(i->m_maskIndex, 2);
    EXPECT_EQ(i->m_depth, -10.0f);
    EXPECT_EQ(i->m_instanceFlags & (INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY),
              INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY);
    EXPECT_TRUE(i->m_instanceFlags & INSTANCE_FLAG_VISIBLE);
    EXPECT_TRUE(i->m_instanceFlags & INSTANCE_FLAG_PERSISTENT);
    EXPECT_TRUE(OnList(child->m_instances, i));
    EXPECT_TRUE(OnList(child->m_instancesWithDescendants, i));
    EXPECT_TRUE(OnList(parent->m_instancesWithDescendants, i));
    EXPECT_FALSE(OnList(parent->m_instances, i));

    // A non-solid object clears the solid flag.
    CObjectDef* plain = MakeObject();
    i->SetObject(plain->m_index, true);
    EXPECT_FALSE(i->m_instanceFlags & INSTANCE_FLAG_SOLID);
    EXPECT_FALSE(OnList(child->m_instances, i));
    EXPECT_FALSE(OnList(parent->m_instancesWithDescendants, i));

    // -1 stores object index 0 but leaves the instance without an object.
    i->SetObject(-1, true);
    EXPECT_EQ(i->m_objectIndex, 0);
    EXPECT_EQ(i->m_object, nullptr);
}

TEST_F(InstanceTest, ChangingObjectDuringAPassRelinksAfterIt)
{
    CObjectDef* a = MakeObject();
    CObjectDef* b = MakeObject();
    CInstance* i = MakeInstance(a);
    i->ChangeObject(b->m_index);
    EXPECT_EQ(i->m_object, b);
    EXPECT_TRUE(i->m_instanceFlags & INSTANCE_FLAG_OBJECT_CHANGED);
    EXPECT_TRUE(g_ObjectChangeList.Contains(i));
    EXPECT_TRUE(OnList(a->m_instances, i));   // still on the old object's list during the pass
    EXPECT_FALSE(OnList(b->m_instances, i));

    i->RelinkToObject();
    EXPECT_FALSE(OnList(a->m_instances, i));
    EXPECT_TRUE(OnList(b->m_instances, i));
    EXPECT_EQ(i->m_previousObject, nullptr);
}

TEST_F(InstanceTest, CopyTakesStateAndProperties)
{
    CObjectDef* o = MakeObject();
    CInstance* source = MakeInstance(o, 5, 6);
    source->m_speed = 3;
    source->m_alarms[4] = 9;
    RValue text = MakeUndefined();
    SetStringValue(&text, "copied");
    source->AddValueProperty("label", &text, 0);
    RefString* record = text.str;
    PathTimelineState* path = source->GetPathTimelineState();
    path->pathPosition = 1.5f;

    CInstance* copy = MakeInstance(nullptr);
    copy->CopyFrom(source, true);
    EXPECT_EQ(copy->m_x, 5.0f);
    EXPECT_EQ(copy->m_speed, 3.0f);
    EXPECT_EQ(copy->m_alarms[4], 9);
    EXPECT_EQ(copy->m_object, o);
    EXPECT_STREQ(StringValueText(copy->FindValueByName("label")), "copied");
    EXPECT_EQ(record->refCount, 3);   // text, source, copy
    ASSERT_NE(copy->m_pathTimeline, nullptr);
    EXPECT_EQ(copy->m_pathTimeline->pathPosition, 1.0f);
    EXPECT_NE(copy->m_pathTimeline, source->m_pathTimeline);
    FreeValue(&text);
}

TEST_F(InstanceTest, SetIdRekeysTheInstanceMap)
{
    CInstance* i = MakeInstance(MakeObject());
    int32_t old = i->m_id;
    i->SetId(old + 500000, true);
    EXPECT_EQ(FindInstanceById(old), nullptr);
    EXPECT_EQ(FindInstanceById(old + 500000), i);
}

TEST_F(InstanceTest, DebugDumpPrintsFieldsAlarmsAndProperties)
{
    CInstance* i = MakeInstance(MakeObject(), 7, 8);
    i->AddRealProperty("health", 25, 0);
    TErrStreamConsole out;
    i->DebugDump(&out);
    std::string text = out.Text();
    char expected[64];
    snprintf(expected, sizeof expected, "i_id                   = %d\n", i->m_id);
    EXPECT_EQ(text.find(expected), 0u);
    EXPECT_NE(text.find("i_x                    = 7.000000\n"), std::string::npos);
    EXPECT_NE(text.find("i_timer[11]           = -1\n"), std::string::npos);
    EXPECT_NE(text.find("health = 25\n"), std::string::npos);
}

TEST_F(InstanceTest, CollectedInstancesLeaveTheirObjectLists)
{
    CObjectDef* o = MakeObject();
    CInstance* i = CInstance::Create(999999, o->m_index, true, 0, 0);
    ASSERT_TRUE(OnList(o->m_instances, i));
    Collect(0);
    EXPECT_EQ(o->m_instances.Count(), 0);
    EXPECT_EQ(o->m_instancesWithDescendants.Count(), 0);
}

TEST_F(InstanceTest, CollectorThreadReleasesInstancesAfterTheMainThreadDetachedThem)
{
    // The sweep detaches dead instances on the main thread; the thread only frees them.
    g_GC.multithreaded = g_GC.requestedMultithreaded = true;
    GC_SetThreadFrameRate(1000);
    GC_StartThread();
    CObjectDef* o = MakeObject(-1, OBJFLAG_SOLID);
    RValue text = MakeUndefined();
    SetStringValue(&text, "carried");
    for (int round = 0; round < 4; ++round) {
        for (int k = 0; k < 200; ++k) {
            CInstance* i = CInstance::Create(900000 + round * 1000 + k, o->m_index, true, 0, 0);
            i->AddValueProperty("label", &text, 0);
        }
        Collect(0);
    }
    GC_WaitForThread();
    GC_FlushFreeLists();
    EXPECT_EQ(o->m_instances.Count(), 0);
    EXPECT_EQ(text.str->refCount, 1);
    FreeValue(&text);
    GC_StopThread();
    g_GC.multithreaded = g_GC.requestedMultithreaded = false;
}

TEST_F(InstanceTest, MarkForCollisionUpdateFollowsTheObjectFlags)
{
    CObjectDef* plain = MakeObject();
    CInstance* i = MakeInstance(plain);
    CollisionUpdateList.Clear();
    MarkForCollisionUpdate(i);
    EXPECT_FALSE(CollisionUpdateList.Contains(&i->m_updateLink));
    plain->m_flags |= OBJFLAG_COLLISION_EVENTS;
    MarkForCollisionUpdate(i);
    EXPECT_TRUE(CollisionUpdateList.Contains(&i->m_updateLink));
    EXPECT_TRUE(CollisionCheckList.Contains(&i->m_checkLink));
    RemoveFromCollisionTree(i);
    EXPECT_FALSE(CollisionUpdateList.Contains(&i->m_updateLink));
    EXPECT_FALSE(CollisionCheckList.Contains(&i->m_checkLink));
}

} // namespace
