// Cameras: matrices built from a view rectangle, following a target within a border at a
// speed, and camera scripts with the collector proxy that keeps method scripts alive.
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Files/Object/SpriteFixture.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Header.h"
#include "Files/Script/Script_Main.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kDeg = 0.017453292f;

void ExpectMatrixNear(const Matrix4& a, const Matrix4& b, float tolerance, const char* what)
{
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << what << " element " << i;
}

CCamera* Framed(CCamera* c, float x, float y, float w, float h, float angle)
{
    c->m_viewX = x;
    c->m_viewY = y;
    c->m_viewWidth = w;
    c->m_viewHeight = h;
    c->m_angle = angle;
    c->BuildOrthographic(x + w * 0.5f, y + h * 0.5f);
    return c;
}

// The rectangle turned by the view angle about its centre: centre and half axes.
ViewQuad ExpectedQuad(float x, float y, float w, float h, float angle)
{
    const float a = -angle * kDeg, c = cosf(a), s = sinf(a);
    return {x + w / 2, y + h / 2, c * w / 2, -s * w / 2, s * h / 2, c * h / 2};
}

void ExpectQuadNear(const ViewQuad& q, const ViewQuad& e, float tolerance)
{
    EXPECT_NEAR(q.cx, e.cx, tolerance);
    EXPECT_NEAR(q.cy, e.cy, tolerance);
    EXPECT_NEAR(q.gx, e.gx, tolerance);
    EXPECT_NEAR(q.gy, e.gy, tolerance);
    EXPECT_NEAR(q.hx, e.hx, tolerance);
    EXPECT_NEAR(q.hy, e.hy, tolerance);
}

// ---------------------------------------------------------------------------
// Matrices

class CameraMatrixTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemoryManager::Init(); }
};

// After a build the derived matrices agree with view and projection, and the plane z = 0
// shows the rectangle turned by the angle.
TEST_F(CameraMatrixTest, BuiltMatricesAreConsistentAndShowTheRectangle)
{
    struct Case {
        float x, y, w, h, angle;
    };
    const Case cases[] = {{0, 0, 640, 480, 0}, {100, 50, 320, 240, 30}, {-40, 10, 200, 100, 135}, {7, 9, 64, 300, -60}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.angle);
        CCamera c;
        Framed(&c, k.x, k.y, k.w, k.h, k.angle);
        EXPECT_FALSE(c.IsDirty());
        EXPECT_TRUE(c.IsSimple2D());
        const Matrix4 view = c.GetViewMat(), proj = c.GetProjMat();
        Matrix4 product, identity, roundTrip;
        Matrix_Multiply(&product, &view, &proj);
        ExpectMatrixNear(c.GetViewProjMat(), product, 0, "view-projection");
        const Matrix4 inverse = c.GetInvViewProjMat();
        Matrix_Multiply(&roundTrip, &product, &inverse);
        Matrix_Identity(&identity);
        ExpectMatrixNear(roundTrip, identity, 1e-3f, "vp x inverse");
        ExpectQuadNear(c.GetViewQuad(), ExpectedQuad(k.x, k.y, k.w, k.h, k.angle), 0.05f);
    }
}

// The 2D flag follows the matrices: an angled orthographic camera stays 2D, a perspective
// projection or a view tilted out of the plane is not, and setting them back restores it.
TEST_F(CameraMatrixTest, SimpleTwoDFollowsTheMatrices)
{
    CCamera c;
    Framed(&c, 0, 0, 320, 240, 37);
    EXPECT_TRUE(c.IsSimple2D());
    const Matrix4 ortho = c.GetProjMat(), flat = c.GetViewMat();

    Matrix4 perspective;
    Matrix_SetPerspective(&perspective, 1, -0.75f, 1, 32000);
    c.SetProjMat(perspective);
    EXPECT_FALSE(c.IsSimple2D());
    c.SetProjMat(ortho);
    EXPECT_TRUE(c.IsSimple2D());

    Matrix4 tilted;
    const float eye[3] = {0, -500, -1000}, at[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    Matrix_LookAt(&tilted, eye, at, up);
    c.SetViewMat(tilted);
    EXPECT_FALSE(c.IsSimple2D());
    c.SetViewMat(flat);
    EXPECT_TRUE(c.IsSimple2D());
}

// Setters leave the matrices alone; a marked camera is rebuilt by the next matrix getter.
TEST_F(CameraMatrixTest, OnlyAMarkedCameraIsRebuilt)
{
    CCamera c;
    Framed(&c, 0, 0, 100, 100, 0);
    const Matrix4 before = c.GetViewMat();
    c.SetViewX(300);
    c.SetViewAngle(90);
    EXPECT_FALSE(c.IsDirty());
    ExpectMatrixNear(c.GetViewMat(), before, 0, "unmarked");

    c.MarkDirty();
    const Matrix4 after = c.GetViewMat();
    EXPECT_FALSE(c.IsDirty());
    ExpectQuadNear(c.GetViewQuad(), ExpectedQuad(300, 0, 100, 100, 90), 0.01f);
    EXPECT_NE(after.m[12], before.m[12]);
}

// A projection set to perspective makes later rebuilds perspective, and the plane z = 0 then
// shows exactly the moved rectangle.
TEST_F(CameraMatrixTest, PerspectiveProjectionRebuildsAsPerspective)
{
    CCamera c;
    Framed(&c, 0, 0, 320, 240, 0);
    Matrix4 perspective;
    Matrix_SetPerspective(&perspective, 2, 2, 1, 100);
    c.SetProjMat(perspective);
    c.SetViewX(100);
    c.MarkDirty();
    const Matrix4 proj = c.GetProjMat();
    EXPECT_NE(proj.m[11], 0.0f);
    EXPECT_FALSE(c.IsSimple2D());
    const ViewQuad q = c.GetViewQuad();
    EXPECT_NEAR(q.cx, 260, 0.05f);
    EXPECT_NEAR(q.cy, 120, 0.05f);
    EXPECT_NEAR(std::hypot(q.gx, q.gy), 160, 0.05f);
    EXPECT_NEAR(std::hypot(q.hx, q.hy), 120, 0.05f);

    // Back to orthographic: rebuilds stay orthographic.
    Matrix4 ortho;
    Matrix_SetOrthographic(&ortho, 320, 240, 0, 32000);
    c.SetProjMat(ortho);
    c.MarkDirty();
    EXPECT_EQ(c.GetProjMat().m[11], 0.0f);
    EXPECT_TRUE(c.IsSimple2D());
}

// CopyFrom takes the matrices, the rectangle and the angle and nothing else.
TEST_F(CameraMatrixTest, CopyFromTakesMatricesAndRectangleOnly)
{
    CCamera from, to;
    Framed(&from, 10, 20, 300, 200, 45);
    from.m_speedX = 3;
    from.m_borderX = 40;
    from.m_target = 100123;
    to.m_id = 7;
    to.m_speedX = -1;
    to.m_target = -1;
    to.MarkDirty();
    to.CopyFrom(&from);
    EXPECT_EQ(to.GetViewX(), 10);
    EXPECT_EQ(to.GetViewY(), 20);
    EXPECT_EQ(to.GetViewWidth(), 300);
    EXPECT_EQ(to.GetViewHeight(), 200);
    EXPECT_EQ(to.GetViewAngle(), 45);
    ExpectMatrixNear(to.m_invViewProjMat, from.m_invViewProjMat, 0, "inverse view-projection");
    ExpectMatrixNear(to.m_viewMat, from.m_viewMat, 0, "view");
    EXPECT_EQ(to.GetID(), 7);
    EXPECT_EQ(to.m_speedX, -1);
    EXPECT_EQ(to.m_borderX, 0);
    EXPECT_EQ(to.m_target, -1);
    EXPECT_TRUE(to.IsDirty());
}

// ---------------------------------------------------------------------------
// Following

class CameraFollowTest : public testsupport::InstanceWorldTest {
protected:
    void SetUp() override
    {
        InstanceWorldTest::SetUp();
        m_room = new CRoom;
        m_room->m_width = 640;
        m_room->m_height = 480;
        CurrentRoom = m_room;
    }
    void TearDown() override
    {
        CurrentRoom = nullptr;
        delete m_room;
        InstanceWorldTest::TearDown();
    }
    CRoom* m_room = nullptr;
};

// One axis of the follow in its cases: centring, the border, the room clamp, the speed.
TEST_F(CameraFollowTest, FollowsWithinTheBorderAtTheSpeedInsideTheRoom)
{
    struct Case {
        const char* what;
        float viewX, width, border, speed, targetX, expected;
    };
    const Case cases[] = {
        {"border covers half the view: centred", 0, 200, 100, -1, 300, 200},
        {"fraction dropped before following", 0, 200, 100, -1, 300.7f, 200},
        {"inside the border: stays", 0, 200, 99, -1, 101, 0},
        {"one unit into the right border", 0, 200, 99, -1, 102, 1},
        {"into the left border", 300, 200, 99, -1, 350, 251},
        {"wider than the room: ends left of 0", 0, 1000, 10, -1, 500, -360},
        {"never left of the room", 300, 200, 100, -1, 20, 0},
        {"never past the room's right edge", 0, 200, 100, -1, 630, 440},
        {"speed limits a step right", 0, 200, 100, 4, 300, 4},
        {"speed limits a step left", 100, 200, 100, 4, 150, 96},
        {"a step within the speed is taken whole", 100, 200, 100, 4, 197, 97},
    };
    CInstance* target = MakeInstance(MakeObject());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        target->m_x = k.targetX;
        target->m_y = 0;
        CCamera c;
        c.m_viewX = k.viewX;
        c.m_viewWidth = k.width;
        c.m_viewHeight = 100;
        c.m_borderX = k.border;
        c.m_speedX = k.speed;
        c.m_target = target->m_id;
        c.Update();
        EXPECT_FLOAT_EQ(c.GetViewX(), k.expected);
        // The matrices follow the new position.
        EXPECT_NEAR(c.GetViewQuad().cx, k.expected + k.width / 2, 0.01f);
    }
}

// The vertical axis has its own border, speed and room clamp.
TEST_F(CameraFollowTest, VerticalAxisFollowsOnItsOwn)
{
    CInstance* target = MakeInstance(MakeObject(), 50, 400);
    CCamera c;
    c.m_viewWidth = 100;
    c.m_viewHeight = 200;
    c.m_borderX = 50;
    c.m_borderY = 20;
    c.m_speedX = -1;
    c.m_speedY = 30;
    c.m_target = target->m_id;
    c.Update();
    EXPECT_FLOAT_EQ(c.GetViewX(), 0);    // centred on 50
    EXPECT_FLOAT_EQ(c.GetViewY(), 30);   // wants 220, limited to 30 a step
    for (int i = 0; i < 10; ++i) c.Update();
    EXPECT_FLOAT_EQ(c.GetViewY(), 220);
    target->m_y = 470;
    c.m_speedY = -1;
    c.Update();
    EXPECT_FLOAT_EQ(c.GetViewY(), 280);   // 490 - 200 clamped to 480 - 200
}

// A target id follows that instance while it is live; an object index follows the first live
// instance of the object or its descendants; anything else is not followed.
TEST_F(CameraFollowTest, TargetIsAnInstanceIdOrTheFirstLiveInstanceOfAnObject)
{
    CObjectDef* parent = MakeObject();
    CObjectDef* child = MakeObject(parent->m_index);
    CInstance* dead = MakeInstance(parent, 100, 0);
    CInstance* asleep = MakeInstance(child, 200, 0);
    CInstance* live = MakeInstance(child, 300, 0);
    dead->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    asleep->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;

    struct Case {
        int32_t target;
        float expected;   // view x after one update (view 100 wide, border 50: centred)
    };
    const Case cases[] = {
        {live->m_id, 250},       {parent->m_index, 250}, {child->m_index, 250}, {dead->m_id, 0},
        {asleep->m_id, 0},       {-1, 0},                {99999, 0},            {live->m_id + 1000, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        CCamera c;
        c.m_viewWidth = c.m_viewHeight = 100;
        c.m_borderX = c.m_borderY = 50;
        c.m_speedX = c.m_speedY = -1;
        c.m_target = k.target;
        c.Update();
        EXPECT_FLOAT_EQ(c.GetViewX(), k.expected);
    }
}

// ---------------------------------------------------------------------------
// Scripts

struct ScriptCall {
    int calls = 0;
    QPObjectBase* self = nullptr;
    QPObjectBase* other = nullptr;
    int32_t eventObject = -2;
};
ScriptCall s_call;

RValue* RecordCall(QPObjectBase* self, QPObjectBase* other, RValue* result, int, RValue**)
{
    ++s_call.calls;
    s_call.self = self;
    s_call.other = other;
    s_call.eventObject = EventContext.object;
    *result = MakeReal(1);
    return result;
}

class CameraScriptTest : public testsupport::SpriteWorldTest {
protected:
    void SetUp() override
    {
        SpriteWorldTest::SetUp();
        g_CameraManager.Shutdown();
        s_call = ScriptCall {};
        m_savedOptions = g_GameHeader.optionFlags;
        // One script, index 0, bound to the recording function.
        static CompiledScriptEntry table[] = {{"ksl_Camera_test_Record", &RecordCall, nullptr}};
        static const uint32_t kScriptImage[] = {0, 0, 0x0074696Bu /* "kit" */, 8, 0, 1, 12};
        Link(table, 1);
        const auto* image = reinterpret_cast<const uint8_t*>(kScriptImage);
        Script_Init();
        ASSERT_TRUE(ReadScriptsChunk(image + 20, 8, image));
        ASSERT_TRUE(Script_Prepare(nullptr, 0));
    }
    void TearDown() override
    {
        g_CameraManager.OnRoomEnd();
        g_CameraManager.Shutdown();
        g_GameHeader.optionFlags = m_savedOptions;
        Script_Free();
        SpriteWorldTest::TearDown();
    }
    static RValue Method()
    {
        RValue m = MakeUndefined();
        CreateMethod(&m, &RecordCall, nullptr);
        return m;
    }
    uint32_t m_savedOptions = 0;
};

// A method runs on the script-self instance, a script index on it too or, with the object
// runtime, on the global object; the event object is the camera's id only while it runs.
TEST_F(CameraScriptTest, ScriptsRunOnTheScriptInstanceWithTheCameraAsEventObject)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    camera = g_CameraManager.CreateCamera();   // id 1: not confused with 0
    EventContext.object = 77;

    // Without a script-self instance a script index cannot run; a method still does.
    const RValue zero = MakeReal(0), minusOne = MakeReal(-1);
    camera->SetBeginScript(&zero);
    EXPECT_FALSE(camera->RunBeginScript());
    EXPECT_EQ(s_call.calls, 0);

    g_CameraManager.OnRoomStart();
    CInstance* self = g_CameraManager.GetScriptInstance();
    ASSERT_NE(self, nullptr);
    struct Case {
        const char* what;
        RValue script;
        uint32_t options;
        QPObjectBase* expectedSelf;
    };
    const Case cases[] = {
        {"script index", MakeReal(0), 0, self},
        {"script index as int32", MakeInt32(0), 0, self},
        {"script index with the object runtime", MakeReal(0), HEADER_FLAG_OBJECT_RUNTIME, g_GlobalObject},
        {"method", Method(), 0, self},
        {"method with the object runtime", Method(), HEADER_FLAG_OBJECT_RUNTIME, self},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g_GameHeader.optionFlags = k.options;
        s_call = ScriptCall {};
        camera->SetEndScript(&k.script);
        EXPECT_TRUE(camera->RunEndScript());
        EXPECT_EQ(s_call.calls, 1);
        EXPECT_EQ(s_call.self, k.expectedSelf);
        EXPECT_EQ(s_call.other, k.expectedSelf);
        EXPECT_EQ(s_call.eventObject, 1);
        EXPECT_EQ(EventContext.object, 77);
    }

    // -1 and a released script run nothing.
    s_call = ScriptCall {};
    camera->SetEndScript(&minusOne);
    EXPECT_FALSE(camera->RunEndScript());
    camera->FreeReferences();
    EXPECT_FALSE(camera->RunBeginScript());
    EXPECT_EQ(s_call.calls, 0);
    EventContext.object = -1;
}

// An update script that runs takes the place of following for that step.
TEST_F(CameraScriptTest, UpdateScriptThatRunsSuppressesFollowing)
{
    CInstance* target = MakeInstance(MakeObject(), 300, 0);
    CCamera* c = g_CameraManager.CreateCamera();
    c->m_viewWidth = c->m_viewHeight = 100;
    c->m_borderX = c->m_borderY = 50;
    c->m_speedX = c->m_speedY = -1;
    c->m_target = target->m_id;
    const RValue method = Method();
    c->SetUpdateScript(&method);
    c->Update();
    EXPECT_EQ(s_call.calls, 1);
    EXPECT_FLOAT_EQ(c->GetViewX(), 0);

    const RValue minusOne = MakeReal(-1);
    c->SetUpdateScript(&minusOne);
    c->Update();
    EXPECT_EQ(s_call.calls, 1);
    EXPECT_FLOAT_EQ(c->GetViewX(), 250);
}

// Script values must be numbers or methods: anything else is a script error naming the
// setter, stored all the same while errors are suppressed.
TEST_F(CameraScriptTest, InvalidScriptReferencesAreReported)
{
    CCamera* c = g_CameraManager.CreateCamera();
    RValue text = MakeUndefined();
    SetStringValue(&text, "not a script");
    struct Case {
        void (CCamera::*set)(const RValue*);
        RValue CCamera::*slot;
        const char* message;
    };
    const Case cases[] = {
        {&CCamera::SetBeginScript, &CCamera::m_beginScript, "camera_set_begin_script :: invalid script reference"},
        {&CCamera::SetEndScript, &CCamera::m_endScript, "camera_set_end_script :: invalid script reference"},
        {&CCamera::SetUpdateScript, &CCamera::m_updateScript, "camera_set_update_script :: invalid script reference"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        EXPECT_EQ(testsupport::ScriptErrorMessage([&] { (c->*k.set)(&text); }), k.message);
        EXPECT_EQ((c->*k.slot).Kind(), VALUE_REAL);   // unchanged
        g_SuppressErrors = true;
        (c->*k.set)(&text);
        g_SuppressErrors = false;
        EXPECT_TRUE(g_SuppressedErrorRaised);
        g_SuppressedErrorRaised = false;
        EXPECT_STREQ(StringValueText(&(c->*k.slot)), "not a script");
    }
    const RValue yes = MakeBool(true), undefined = MakeUndefined();
    EXPECT_TRUE(CheckScriptRef(&yes, "x"));
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { CheckScriptRef(&undefined, "layer_x"); }),
              "layer_x :: invalid script reference");
    c->FreeReferences();   // releases the stored strings
    EXPECT_EQ(c->m_beginScript.Kind(), VALUE_UNDEFINED);
    FreeValue(&text);
}

// A method held only by a camera survives collections through the camera's proxy and goes
// once the camera is destroyed.
TEST_F(CameraScriptTest, ProxyKeepsMethodScriptsAliveUntilTheCameraGoes)
{
    CCamera* c = g_CameraManager.CreateCamera();
    const RValue three = MakeReal(3);
    c->SetBeginScript(&three);
    EXPECT_EQ(c->m_proxy, nullptr);   // numbers need no proxy

    RValue method = Method();
    CWeakRef* watch = MakeWeakRef(method.obj);
    GC_AddRoot(watch);
    c->SetUpdateScript(&method);
    method = MakeUndefined();
    ASSERT_NE(c->m_proxy, nullptr);
    EXPECT_EQ(c->m_proxy->m_objectKind, 7);
    EXPECT_EQ(c->m_proxy->m_camera, c);

    Collect();
    Collect();
    EXPECT_NE(watch->GetTarget(), nullptr);
    EXPECT_TRUE(JS_IsCallable(&c->m_updateScript));

    g_CameraManager.DestroyCamera(c->GetID());
    Collect();
    EXPECT_EQ(watch->GetTarget(), nullptr);
    GC_RemoveRoot(watch);
}

} // namespace
