// The camera table: ids and slot reuse, the active and default camera, the cache, cameras of
// room views and their copies over room start and end, and the save section.
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Files/Object/InstanceFixture.h"
#include "Files/Room/Room_Main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

RValue* Nothing(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**) { return result; }

class CameraTableTest : public testsupport::InstanceWorldTest {
protected:
    void SetUp() override
    {
        InstanceWorldTest::SetUp();
        g_CameraManager.Shutdown();
        g_DefaultCameraId = -1;
        m_room = new CRoom;
    }
    void TearDown() override
    {
        CurrentRoom = nullptr;
        g_CameraManager.OnRoomEnd();
        g_CameraManager.Shutdown();
        g_DefaultCameraId = -1;
        delete m_room;
        InstanceWorldTest::TearDown();
    }

    static std::vector<int32_t> Ids()
    {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < g_CameraManager.m_capacity; ++i)
            if (g_CameraManager.m_cameras && g_CameraManager.m_cameras[i]) ids.push_back(g_CameraManager.m_cameras[i]->GetID());
        return ids;
    }
    static bool Cached(const CCamera* c)
    {
        const CCamera* const* cache = g_CameraManager.m_cache;
        return std::find(cache, cache + CAMERA_CACHE_SIZE, c) != cache + CAMERA_CACHE_SIZE;
    }

    CRoom* m_room = nullptr;
};

// Ids are slots: the first free one from the search start, else the first of a doubled table;
// cameras made at run time never take the slots below the search start.
TEST_F(CameraTableTest, IdsTakeFreeSlotsFromTheSearchStartAndTheTableDoubles)
{
    EXPECT_EQ(g_CameraManager.m_capacity, 1);
    for (int32_t expected = 0; expected < 3; ++expected) EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), expected);
    EXPECT_EQ(g_CameraManager.m_capacity, 4);

    g_CameraManager.m_searchStart = 2;
    g_CameraManager.DestroyCamera(1);
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 3);
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 4);   // full from 2 on: doubled
    EXPECT_EQ(g_CameraManager.m_capacity, 8);
    g_CameraManager.DestroyCamera(3);
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 3);
    g_CameraManager.m_searchStart = 0;
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 1);
    EXPECT_EQ(Ids(), std::vector<int32_t>({0, 1, 2, 3, 4}));
    for (int32_t id : Ids()) EXPECT_EQ(g_CameraManager.GetCamera(id)->GetID(), id);
}

// Unknown ids answer null and are ignored; destroying frees only that camera.
TEST_F(CameraTableTest, UnknownIdsAreNullAndIgnored)
{
    EXPECT_EQ(g_CameraManager.GetCamera(0), nullptr);   // empty table
    g_CameraManager.DestroyCamera(0);
    CCamera* a = g_CameraManager.CreateCamera();
    CCamera* b = g_CameraManager.CreateCamera();
    for (int32_t id : {-1, 2, 99, -7}) {
        EXPECT_EQ(g_CameraManager.GetCamera(id), nullptr) << id;
        g_CameraManager.DestroyCamera(id);
    }
    EXPECT_EQ(Ids(), std::vector<int32_t>({0, 1}));
    g_CameraManager.DestroyCamera(a->GetID());
    EXPECT_EQ(g_CameraManager.GetCamera(0), nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(1), b);
    EXPECT_EQ(g_CameraManager.m_lastUsed, 1);
}

// The active camera is looked up by id; -1, an unknown id or destroying it leaves none.
TEST_F(CameraTableTest, ActiveCameraByIdAndGoneWithItsCamera)
{
    CCamera* a = g_CameraManager.CreateCamera();
    CCamera* b = g_CameraManager.CreateCamera();
    g_CameraManager.SetActiveCamera(b->GetID());
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), b);
    g_CameraManager.SetActiveCamera(-1);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    g_CameraManager.SetActiveCamera(a->GetID());
    g_CameraManager.SetActiveCamera(42);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    g_CameraManager.SetActiveCamera(a->GetID());
    g_CameraManager.DestroyCamera(b->GetID());
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), a);
    g_CameraManager.DestroyCamera(a->GetID());
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
}

// With a room current the cache holds the default camera and the view cameras; the room start
// makes the script-self instance once; a camera destroyed outside a room leaves no pointer
// behind; the room end drops the instance and empties the cache.
TEST_F(CameraTableTest, RoomStartCachesTheDefaultAndViewCameras)
{
    CCamera* def = g_CameraManager.CreateCamera();
    CCamera* v0 = g_CameraManager.CreateCamera();
    CCamera* v3 = g_CameraManager.CreateCamera();
    g_DefaultCameraId = def->GetID();
    m_room->m_views[0]->cameraId = v0->GetID();
    m_room->m_views[3]->cameraId = v3->GetID();
    m_room->m_views[5]->cameraId = 77;   // unknown

    g_CameraManager.OnRoomStart();   // no room: nothing cached
    EXPECT_FALSE(Cached(def));
    CInstance* self = g_CameraManager.GetScriptInstance();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->m_id, 0);
    EXPECT_EQ(FindInstanceById(0), nullptr);

    CurrentRoom = m_room;
    g_CameraManager.OnRoomStart();
    EXPECT_EQ(g_CameraManager.GetScriptInstance(), self);
    const CCamera* expected[CAMERA_CACHE_SIZE] = {def, v0, nullptr, nullptr, v3};
    for (int i = 0; i < CAMERA_CACHE_SIZE; ++i) EXPECT_EQ(g_CameraManager.m_cache[i], expected[i]) << i;

    // Destroyed inside the room: the cache is refreshed; outside it: still no stale entry.
    g_CameraManager.DestroyCamera(v3->GetID());
    EXPECT_EQ(g_CameraManager.m_cache[4], nullptr);
    CurrentRoom = nullptr;
    const int32_t v0Id = v0->GetID();
    g_CameraManager.DestroyCamera(v0Id);
    EXPECT_FALSE(Cached(v0));
    EXPECT_EQ(g_CameraManager.GetCamera(v0Id), nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(def->GetID()), def);

    CurrentRoom = m_room;
    g_CameraManager.OnRoomEnd();
    EXPECT_EQ(g_CameraManager.GetScriptInstance(), nullptr);
    EXPECT_FALSE(Cached(def));
    EXPECT_EQ(g_CameraManager.GetCamera(def->GetID()), def);
}

// A view record gives a camera built orthographic over its rectangle.
TEST_F(CameraTableTest, ViewRecordsGiveOrthographicCameras)
{
    CView view;
    view.viewX = 32;
    view.viewY = 16;
    view.viewWidth = 320;
    view.viewHeight = 200;
    view.angle = 30;   // not taken
    view.hborder = 64;
    view.vborder = 48;
    view.hspeed = 5;
    view.vspeed = -1;
    view.followedObject = 3;
    CCamera* c = g_CameraManager.CreateCameraFromView(&view);
    EXPECT_EQ(g_CameraManager.GetCamera(c->GetID()), c);
    EXPECT_EQ(c->GetViewX(), 32);
    EXPECT_EQ(c->GetViewY(), 16);
    EXPECT_EQ(c->GetViewWidth(), 320);
    EXPECT_EQ(c->GetViewHeight(), 200);
    EXPECT_EQ(c->GetViewAngle(), 0);
    EXPECT_EQ(c->m_borderX, 64);
    EXPECT_EQ(c->m_borderY, 48);
    EXPECT_EQ(c->m_speedX, 5);
    EXPECT_EQ(c->m_speedY, -1);
    EXPECT_EQ(c->m_target, 3);
    EXPECT_FALSE(c->IsDirty());
    EXPECT_TRUE(c->IsSimple2D());
    const ViewQuad q = c->GetViewQuad();
    EXPECT_NEAR(q.cx, 192, 1e-3f);
    EXPECT_NEAR(q.cy, 116, 1e-3f);
    EXPECT_NEAR(q.gx, 160, 1e-3f);
    EXPECT_NEAR(q.hy, 100, 1e-3f);
}

// A copy for a run-time room takes the settings, the scripts (a method gets a proxy) and the
// matrices, is marked as a room copy and keeps the source's keep flag.
TEST_F(CameraTableTest, ClonesCopySettingsScriptsAndMatrices)
{
    CCamera* source = g_CameraManager.CreateCamera();
    source->m_viewX = 10;
    source->m_viewY = 20;
    source->m_viewWidth = 300;
    source->m_viewHeight = 200;
    source->m_angle = 15;
    source->BuildOrthographic(160, 120);
    source->m_speedX = 2;
    source->m_speedY = 3;
    source->m_borderX = 40;
    source->m_borderY = 50;
    source->m_target = 100010;
    source->m_keep = true;
    RValue method = MakeUndefined();
    CreateMethod(&method, &Nothing, nullptr);
    const RValue seven = MakeReal(7);
    source->SetBeginScript(&seven);
    source->SetUpdateScript(&method);

    const int32_t copyId = Camera_CloneForRoomCopy(source->GetID());
    CCamera* copy = g_CameraManager.GetCamera(copyId);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy->GetViewX(), 10);
    EXPECT_EQ(copy->GetViewY(), 20);
    EXPECT_EQ(copy->GetViewWidth(), 300);
    EXPECT_EQ(copy->GetViewHeight(), 200);
    EXPECT_EQ(copy->GetViewAngle(), 15);
    EXPECT_EQ(copy->m_speedX, 2);
    EXPECT_EQ(copy->m_speedY, 3);
    EXPECT_EQ(copy->m_borderX, 40);
    EXPECT_EQ(copy->m_borderY, 50);
    EXPECT_EQ(copy->m_target, 100010);
    EXPECT_EQ(copy->m_beginScript.real, 7);
    EXPECT_EQ(copy->m_endScript.real, -1);
    EXPECT_EQ(copy->m_updateScript.obj, method.obj);
    ASSERT_NE(copy->m_proxy, nullptr);
    EXPECT_NE(copy->m_proxy, source->m_proxy);
    EXPECT_TRUE(copy->m_roomCopy);
    EXPECT_TRUE(copy->m_keep);
    EXPECT_FALSE(source->m_roomCopy);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(copy->m_viewMat.m[i], source->m_viewMat.m[i]);
        EXPECT_EQ(copy->m_invViewProjMat.m[i], source->m_invViewProjMat.m[i]);
    }
    EXPECT_EQ(Camera_CloneForRoomCopy(-1), -1);
    EXPECT_EQ(Camera_CloneForRoomCopy(99), -1);
    EXPECT_EQ(g_CameraManager.CloneCamera(99), nullptr);
}

// The room end destroys, from the search start up, the room copies that are not kept.
TEST_F(CameraTableTest, RoomEndDestroysOnlyUnkeptRoomCopies)
{
    CCamera* before = g_CameraManager.CloneCamera(g_CameraManager.CreateCamera()->GetID());   // ids 0, 1
    CCamera* templ = g_CameraManager.CreateCamera();                                        // id 2
    g_CameraManager.m_searchStart = templ->GetID();
    CCamera* copy = g_CameraManager.CloneCamera(templ->GetID());
    CCamera* kept = g_CameraManager.CloneCamera(templ->GetID());
    kept->m_keep = true;
    CCamera* runtime = g_CameraManager.CreateCamera();
    const int32_t copyId = copy->GetID();
    g_CameraManager.SetActiveCamera(copyId);

    CurrentRoom = m_room;
    g_CameraManager.OnRoomEnd();
    EXPECT_EQ(g_CameraManager.GetCamera(copyId), nullptr);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    EXPECT_EQ(Ids(), std::vector<int32_t>({0, before->GetID(), templ->GetID(), kept->GetID(), runtime->GetID()}));
}

// ---------------------------------------------------------------------------
// Save section

constexpr int32_t kRecordBytes = 4 + 6 * 16 * 4 + 9 * 4 + 4 + 3 * 4 + 2 * 4;

// Cameras come back in their slots with every saved field; a method script comes back as -1.
TEST_F(CameraTableTest, SaveSectionRoundTrips)
{
    CCamera* a = g_CameraManager.CreateCamera();
    CCamera* gone = g_CameraManager.CreateCamera();
    CCamera* b = g_CameraManager.CreateCamera();
    g_CameraManager.DestroyCamera(gone->GetID());
    a->m_viewX = 12.5f;
    a->m_viewY = -3;
    a->m_viewWidth = 320;
    a->m_viewHeight = 240;
    a->m_angle = 33;
    a->BuildOrthographic(172.5f, 117);
    a->m_speedX = 4;
    a->m_speedY = -1;
    a->m_borderX = 32;
    a->m_borderY = 16;
    a->m_target = 100005;
    const RValue five = MakeReal(5), nine = MakeInt32(9);
    RValue method = MakeUndefined();
    CreateMethod(&method, &Nothing, nullptr);
    a->SetBeginScript(&five);
    a->SetEndScript(&nine);
    a->SetUpdateScript(&method);
    Matrix4 perspective;
    Matrix_SetPerspective(&perspective, 1, -1, 1, 32000);
    b->SetProjMat(perspective);
    b->MarkDirty();

    Buffer_Standard buffer(16, buffer_grow, 1);
    g_CameraManager.WriteToBuffer(&buffer);
    const int32_t capacity = g_CameraManager.m_capacity;
    EXPECT_EQ(buffer.m_position, 4 + capacity * 4 + 2 * kRecordBytes);
    int32_t head[3];
    memcpy(head, buffer.m_data, sizeof head);
    EXPECT_EQ(head[0], capacity);
    EXPECT_EQ(head[1], 1);
    EXPECT_EQ(head[2], 0);   // a's id

    // Copies of what was saved, then a table with other cameras in it.
    struct Saved {
        int32_t id;
        Matrix4 m[6];
        float f[9];
        int32_t target;
        bool simple2D, dirty;
    };
    auto save = [](const CCamera* c) {
        return Saved {c->m_id,
                      {c->m_projMat, c->m_viewMat, c->m_viewProjMat, c->m_invProjMat, c->m_invViewMat, c->m_invViewProjMat},
                      {c->m_viewX, c->m_viewY, c->m_viewWidth, c->m_viewHeight, c->m_speedX, c->m_speedY, c->m_borderX,
                       c->m_borderY, c->m_angle},
                      c->m_target,
                      c->m_simple2D,
                      c->m_dirty};
    };
    const Saved saved[2] = {save(a), save(b)};
    g_CameraManager.SetActiveCamera(a->GetID());
    g_CameraManager.Reset();
    for (int i = 0; i < 6; ++i) g_CameraManager.CreateCamera()->m_viewX = 999;

    buffer.Seek(buffer_seek_start, 0);
    EXPECT_TRUE(g_CameraManager.ReadFromBuffer(&buffer));
    EXPECT_EQ(Ids(), std::vector<int32_t>({0, 2}));
    for (const Saved& s : saved) {
        SCOPED_TRACE(s.id);
        const CCamera* c = g_CameraManager.GetCamera(s.id);
        ASSERT_NE(c, nullptr);
        const Saved back = save(c);
        EXPECT_EQ(memcmp(back.m, s.m, sizeof s.m), 0);
        EXPECT_EQ(memcmp(back.f, s.f, sizeof s.f), 0);
        EXPECT_EQ(back.target, s.target);
        EXPECT_EQ(back.simple2D, s.simple2D);
        EXPECT_EQ(back.dirty, s.dirty);
        EXPECT_FALSE(c->m_roomCopy);
    }
    const CCamera* back = g_CameraManager.GetCamera(0);
    EXPECT_EQ(back->m_beginScript.Kind(), VALUE_REAL);
    EXPECT_EQ(back->m_beginScript.real, 5);
    EXPECT_EQ(back->m_endScript.real, 9);
    EXPECT_EQ(back->m_updateScript.Kind(), VALUE_REAL);
    EXPECT_EQ(back->m_updateScript.real, -1);   // methods are not saved
    EXPECT_FALSE(g_CameraManager.GetCamera(2)->IsSimple2D());
    EXPECT_TRUE(g_CameraManager.GetCamera(2)->IsDirty());
}

// A saved id beyond the table grows it to twice its capacity, or to the id + 16; slots taken
// by the read replace what was there.
TEST_F(CameraTableTest, LoadingHighIdsGrowsTheTable)
{
    for (int i = 0; i < 5; ++i) g_CameraManager.CreateCamera();
    ASSERT_EQ(g_CameraManager.m_capacity, 8);
    Buffer_Standard buffer(16, buffer_grow, 1);
    g_CameraManager.WriteToBuffer(&buffer);
    // The first record's id word (after the count and the present flag) names slot 40.
    const int32_t forty = 40;
    memcpy(buffer.m_data + 8, &forty, 4);
    buffer.Seek(buffer_seek_start, 0);
    EXPECT_TRUE(g_CameraManager.ReadFromBuffer(&buffer));
    EXPECT_EQ(g_CameraManager.m_capacity, 56);
    EXPECT_EQ(Ids(), std::vector<int32_t>({1, 2, 3, 4, 40}));

    // Within twice the capacity: doubled.
    CCamera* c = new CCamera();
    g_CameraManager.AddCamera(c, 70);
    EXPECT_EQ(g_CameraManager.m_capacity, 112);
    EXPECT_EQ(g_CameraManager.GetCamera(70), c);
    // A taken slot: its camera is destroyed first.
    CCamera* d = new CCamera();
    g_CameraManager.AddCamera(d, 70);
    EXPECT_EQ(g_CameraManager.GetCamera(70), d);
    // -1: placed as a new camera would be.
    CCamera* e = new CCamera();
    g_CameraManager.AddCamera(e, -1);
    EXPECT_EQ(e->GetID(), 0);
}

// A damaged section: one cut short answers false without inventing cameras, and ids no table
// could hold are dropped instead of growing the table without bound.
TEST_F(CameraTableTest, DamagedSectionsAreRefused)
{
    g_CameraManager.CreateCamera();
    g_CameraManager.CreateCamera();
    Buffer_Standard full(16, buffer_grow, 1);
    g_CameraManager.WriteToBuffer(&full);
    const int32_t length = full.m_position;

    const std::pair<int32_t, size_t> cuts[] = {{0, 0}, {2, 0}, {12, 0}, {4 + 4 + kRecordBytes / 2, 0}, {length - 1, 1}};
    for (auto [cut, left] : cuts) {
        SCOPED_TRACE(cut);
        Buffer_Standard part(std::max(cut, 1), buffer_fixed, 1);
        memcpy(part.m_data, full.m_data, static_cast<size_t>(cut));
        part.m_size = cut;
        EXPECT_FALSE(g_CameraManager.ReadFromBuffer(&part));
        EXPECT_EQ(Ids().size(), left);
    }

    for (int32_t id : {1 << 30, -5}) {
        SCOPED_TRACE(id);
        memcpy(full.m_data + 8, &id, 4);
        full.Seek(buffer_seek_start, 0);
        EXPECT_TRUE(g_CameraManager.ReadFromBuffer(&full));
        EXPECT_EQ(Ids(), std::vector<int32_t>({1}));
        EXPECT_EQ(g_CameraManager.m_capacity, 2);
    }
}

// Reset destroys every camera and forgets the active one and the last lookup.
TEST_F(CameraTableTest, ResetDestroysEveryCamera)
{
    g_CameraManager.CreateCamera();
    g_CameraManager.CreateCamera();
    g_CameraManager.SetActiveCamera(1);
    g_CameraManager.m_searchStart = 1;
    g_CameraManager.Reset();
    EXPECT_TRUE(Ids().empty());
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    EXPECT_EQ(g_CameraManager.m_lastUsed, -1);
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 0);
}

} // namespace
