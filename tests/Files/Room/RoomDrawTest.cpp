// Drawing a room frame on a 64 x 64 pbuffer: the order of the draw, GUI and cursor passes,
// views and ports, the application surface copied letter-boxed, layers and their elements,
// layer scripts and their collector proxy, and the unbalanced-surface error.
#include "Common/GLTestContext.h"
#include "TestSupport.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_GCObjects.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_ViewPort.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/GraphicsDeviceM.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Graphics_API/RenderState.h"
#include "Files/IO/IO_Main.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_LayerDraw.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Views.h"
#include "Files/Run/EventPassFixture.h"
#include "Linux/Linux_Window.h"
#include "Platform/MemoryManager.h"

#include <new>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

constexpr int kSize = gltest::kSize;
using namespace gltest::pixel;
constexpr uint32_t kYellow = 0xFF00FFFFu;   // as read back: bytes R, G, B, A from the low byte up

// Compiled functions of the test events and scripts.
enum : int32_t { kRecordFn, kLeakTargetFn, kFunctionCount };

int32_t s_leakSurface = -1;

RValue* LeakTarget(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, RValue** args)
{
    RecordEvent(self, other, result, argc, args);
    Surface_SetTarget(0, s_leakSurface);
    return result;
}

CompiledScriptEntry* FunctionTable()
{
    static CompiledScriptEntry table[kFunctionCount] = {
        {"ksl_Room_test_Record", &RecordEvent, nullptr},
        {"ksl_Room_test_LeakTarget", &LeakTarget, nullptr},
    };
    return table;
}

class RoomDrawTest : public EventPassTest {
protected:
    void SetUp() override
    {
        if (!gltest::AttachDevice()) GTEST_SKIP() << "no GL display";
        EventPassTest::SetUp();
        Link(FunctionTable(), kFunctionCount);
        if (!LayerPoolsCreated()) InitLayerPools();
        gltest::ResetRenderer({.view = gltest::View::ClipSpace, .resetTargets = true});
        g_NoCull = false;
        g_ApplicationSurface = ApplicationSurfaceState {};
        g_ApplicationSurfaceSaved = ApplicationSurfaceSavedSize {};
        g_KeepAspectRatio = false;
        g_CursorSprite = -1;
        SetWindowColour(0x000000);
        gltest::ClearTarget(true);
        room->m_width = room->m_height = kSize;
        room->m_colour = 0x0000FF;   // red, as 0xBBGGRR
        room->m_showColour = true;
    }

    void TearDown() override
    {
        if (IsSkipped()) return;
        FlushBatch();
        {
            ErrorProbe quiet;
            while (Surface_GetStackDepth() > 0 && Surface_ResetTarget()) {}
        }
        Surface_FreeAll();
        g_ApplicationSurface = ApplicationSurfaceState {};
        g_CursorSprite = -1;
        g_KeepAspectRatio = false;
        DropLayerScriptInstance();
        EventPassTest::TearDown();
        Texture_FreeAll();
        gltest::DetachDevice();
    }

    // A w x h sprite of one colour (texture slot frames), origin at its top left.
    static int32_t SolidSprite(int32_t w, int32_t h, uint32_t colour)
    {
        const int32_t index = AddSprite(w, h);
        std::vector<uint32_t> pixels(static_cast<size_t>(w * h), colour);
        Sprite_Get(index)->m_textures.push_back(
            Texture_CreateFromRGBA(w, h, pixels.data(), static_cast<int32_t>(pixels.size() * 4)));
        Sprite_Get(index)->ComputeBoundingRadius();
        return index;
    }

    CInstance* Visible(CInstance* i, int32_t sprite = -1)
    {
        i->m_instanceFlags |= INSTANCE_FLAG_VISIBLE;
        if (sprite >= 0) i->SetSpriteIndex(sprite);
        return i;
    }

    static uint32_t Pixel(int x, int y) { return gltest::ReadPixel(x, y); }

    static std::vector<int32_t> Subtypes()
    {
        std::vector<int32_t> out;
        for (const RanEvent& e : RanEvents())
            if (e.type == EVENT_DRAW) out.push_back(e.subtype);
        return out;
    }
};

// Every draw pass runs once per frame in its place, with the application surface on and off,
// and the cursor sprite lands at the mouse after the GUI passes.
TEST_F(RoomDrawTest, PassesRunInFrameOrderAndTheCursorFollowsTheMouse)
{
    CObjectDef* o = ObjectWith({{EVENT_DRAW, EVENT_DRAW_PRE}, {EVENT_DRAW, EVENT_DRAW_BEGIN}, {EVENT_DRAW, 0},
                                {EVENT_DRAW, EVENT_DRAW_END}, {EVENT_DRAW, EVENT_DRAW_POST},
                                {EVENT_DRAW, EVENT_DRAW_GUI_BEGIN}, {EVENT_DRAW, EVENT_DRAW_GUI},
                                {EVENT_DRAW, EVENT_DRAW_GUI_END}});
    Visible(Spawn(o));
    CInstance* hidden = Spawn(o);
    hidden->m_instanceFlags &= ~INSTANCE_FLAG_VISIBLE;
    g_CursorSprite = SolidSprite(4, 4, kYellow);
    g_MousePosX[0] = 40;
    g_MousePosY[0] = 20;
    const std::vector<int32_t> order = {76, 72, 0, 73, 77, 74, 64, 75};
    for (bool surface : {true, false}) {
        SCOPED_TRACE(surface ? "application surface" : "straight to the window");
        RanEvents().clear();
        g_ApplicationSurface.enabled = surface;
        DrawRoom();
        EXPECT_EQ(Subtypes(), order);
        EXPECT_EQ(g_ApplicationSurface.inUse, surface);
        EXPECT_EQ(Surface_Exists(g_ApplicationSurface.id), surface);
        EXPECT_FALSE(g_DrawingGUI);
        EXPECT_EQ(Pixel(41, 21), kYellow);
        EXPECT_EQ(Pixel(10, 10), kRed);
        EXPECT_EQ(Pixel(46, 21), kRed);
    }
}

// Two views: each port shows its view rectangle of the room, scaled to the port.
TEST_F(RoomDrawTest, ViewsMapTheirRectanglesIntoTheirPorts)
{
    const int32_t green = SolidSprite(8, 8, kGreen);
    Visible(Spawn(MakeObject(), 0, 0), green);
    BuildEventObjectLists();
    room->m_viewsEnabled = true;
    CView* left = room->m_views[0];
    left->visible = true;
    left->viewX = 0, left->viewY = 0, left->viewWidth = 32, left->viewHeight = 64;
    left->portX = 0, left->portY = 0, left->portWidth = 32, left->portHeight = 64;
    CView* right = room->m_views[1];
    right->visible = true;
    right->viewX = 0, right->viewY = 0, right->viewWidth = 16, right->viewHeight = 32;
    right->portX = 32, right->portY = 0, right->portWidth = 32, right->portHeight = 64;
    for (bool surface : {true, false}) {
        SCOPED_TRACE(surface ? "application surface" : "straight to the window");
        g_ApplicationSurface.enabled = surface;
        DrawRoom();
        EXPECT_EQ(Pixel(4, 4), kGreen);     // left port at scale 1
        EXPECT_EQ(Pixel(12, 12), kRed);
        EXPECT_EQ(Pixel(46, 14), kGreen);   // right port at scale 2: 8 room pixels are 16
        EXPECT_EQ(Pixel(52, 20), kRed);
        EXPECT_EQ(g_ViewCurrent, 0);
    }
}

// The letter-box rectangle, and a 64 x 32 application surface on the 64 x 64 window.
TEST_F(RoomDrawTest, ApplicationSurfaceIsLetterBoxedWithKeepAspect)
{
    struct Case {
        float sw, sh, w, h;
        float ox, oy, dw, dh;
    };
    const Case cases[] = {
        {640, 480, 1280, 720, 160, 0, 960, 720},
        {640, 480, 640, 960, 0, 240, 640, 480},
        {640, 480, 1280, 960, 0, 0, 1280, 960},
    };
    for (const Case& c : cases) {
        float ox, oy, dw, dh;
        LetterboxRect(c.sw, c.sh, c.w, c.h, true, &ox, &oy, &dw, &dh);
        EXPECT_FLOAT_EQ(ox, c.ox);
        EXPECT_FLOAT_EQ(oy, c.oy);
        EXPECT_FLOAT_EQ(dw, c.dw);
        EXPECT_FLOAT_EQ(dh, c.dh);
        LetterboxRect(c.sw, c.sh, c.w, c.h, false, &ox, &oy, &dw, &dh);
        EXPECT_FLOAT_EQ(dw, c.w);
        EXPECT_FLOAT_EQ(dh, c.h);
    }

    g_ApplicationSurfaceSaved = {kSize, kSize / 2};
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep aspect" : "stretched");
        g_KeepAspectRatio = keep;
        DrawRoom();
        EXPECT_EQ(g_ApplicationSurface.width, kSize);
        EXPECT_EQ(g_ApplicationSurface.height, kSize / 2);
        EXPECT_EQ(Pixel(32, 5), keep ? kBlack : kRed);   // the bar above, cleared to the window colour
        EXPECT_EQ(Pixel(32, 58), keep ? kBlack : kRed);
        EXPECT_EQ(Pixel(32, 32), kRed);
    }
}

// Start-up marks the application surface in use before it exists: the first frame makes it at
// the window size and draws through it.
TEST_F(RoomDrawTest, ApplicationSurfaceMarkedInUseAtStartIsMadeOnTheFirstFrame)
{
    InitViewPorts();
    ASSERT_TRUE(g_ApplicationSurface.inUse);
    ASSERT_LT(g_ApplicationSurface.width, 0);
    DrawRoom();
    EXPECT_TRUE(Surface_Exists(g_ApplicationSurface.id));
    EXPECT_EQ(g_ApplicationSurface.width, kSize);
    EXPECT_EQ(g_ApplicationSurface.height, kSize);
    EXPECT_EQ(Pixel(32, 32), kRed);
}

// Layers deepest first: a background element without a sprite fills the target; an instance
// without a draw event shows its sprite; one made by a sequence track is left to the track.
TEST_F(RoomDrawTest, LayersDrawTheirElementsDeepestFirst)
{
    CLayer* back = CreateLayer(room, 100, "back");
    CLayer* front = CreateLayer(room, 0, "front");
    CLayerBackgroundElement* fill = NewBackgroundElement();
    // Element data belongs to the memory manager, which frees it with the element.
    fill->m_background = new (MEM_ALLOC_CLEAR(sizeof(CLayerBackgroundData))) CLayerBackgroundData;
    fill->m_background->visible = true;
    fill->m_background->spriteIndex = -1;
    fill->m_background->blend = 0xFF0000;   // blue
    fill->m_background->alpha = 1;
    AddLayerElement(room, back, fill, true);
    const int32_t green = SolidSprite(8, 8, kGreen);
    CObjectDef* plain = MakeObject();
    BuildEventObjectLists();
    Visible(room->CreateInstanceOnLayer(front, plain->m_index, 8, 8), green);
    CInstance* tracked = Visible(room->CreateInstanceOnLayer(front, plain->m_index, 40, 40), green);
    tracked->m_instanceFlags |= INSTANCE_FLAG_SEQUENCE_TRACK;
    front->m_xOffset = 0;

    DrawRoom();
    EXPECT_EQ(Pixel(10, 10), kGreen);
    EXPECT_EQ(Pixel(30, 30), kBlue);
    EXPECT_EQ(Pixel(42, 42), kBlue);

    back->m_visible = false;
    DrawRoom();
    EXPECT_EQ(Pixel(10, 10), kGreen);
    EXPECT_EQ(Pixel(30, 30), kRed);
}

// A render target left set by a draw event ends the frame after the post-draw pass: no GUI.
TEST_F(RoomDrawTest, UnbalancedSurfaceStackEndsTheFrameBeforeTheGui)
{
    s_leakSurface = Surface_Create(16, 16, -1);
    ASSERT_GE(s_leakSurface, 0);
    CObjectDef* leaker = ObjectWith({{EVENT_DRAW, 0}}, kLeakTargetFn);
    CObjectDef* watcher = ObjectWith({{EVENT_DRAW, EVENT_DRAW_GUI}});
    Visible(Spawn(leaker));
    Visible(Spawn(watcher));
    const std::string message = testsupport::ScriptErrorMessage([] { DrawRoom(); });
    EXPECT_EQ(message, "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
    EXPECT_EQ(CountOf(EVENT_DRAW, EVENT_DRAW_GUI), 0);
    EXPECT_FALSE(g_DrawingGUI);
}

// ---- layer scripts

struct ScriptCall {
    int32_t object, type, subtype;
};
std::vector<ScriptCall> s_scriptCalls;

RValue* RecordScript(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**)
{
    s_scriptCalls.push_back({EventContext.object, EventContext.type, EventContext.subtype});
    return result;
}

// Begin and end scripts run around the layer with the layer as the event object, in every
// draw pass once the layer script instance exists; the context is restored afterwards.
TEST_F(RoomDrawTest, LayerScriptsRunAroundTheLayerInEveryPass)
{
    CLayer* layer = CreateLayer(room, 0, "scripted");
    RValue method = MakeUndefined();
    CreateMethod(&method, &RecordScript, nullptr);
    SetLayerScriptBegin(layer, &method);
    SetLayerScriptEnd(layer, &method);
    FreeAndUndefine(&method);
    EnsureLayerScriptInstance();
    s_scriptCalls.clear();
    const EventContextState before = EventContext;
    DrawRoom();
    EXPECT_EQ(EventContext.object, before.object);
    EXPECT_EQ(EventContext.type, before.type);
    // Pre-draw, draw begin, the layer drawing, draw end, post-draw, the three GUI passes: a
    // begin and an end each.
    const std::vector<int32_t> subtypes = {76, 76, 72, 72, 0, 0, 73, 73, 77, 77, 74, 74, 64, 64, 75, 75};
    ASSERT_EQ(s_scriptCalls.size(), subtypes.size());
    for (size_t k = 0; k < subtypes.size(); ++k) {
        EXPECT_EQ(s_scriptCalls[k].object, layer->m_id);
        EXPECT_EQ(s_scriptCalls[k].type, EVENT_DRAW);
        EXPECT_EQ(s_scriptCalls[k].subtype, subtypes[k]);
    }
}

// Numbers need no proxy; a method makes one that keeps it alive while the layer holds it;
// a string is refused naming the setter and leaves the old value.
TEST_F(RoomDrawTest, LayerProxyKeepsMethodScriptsAlive)
{
    CLayer* layer = CreateLayer(room, 0, "proxy");
    const RValue three = MakeReal(3);
    SetLayerScriptBegin(layer, &three);
    EXPECT_EQ(layer->m_proxy, nullptr);

    RValue method = MakeUndefined();
    CreateMethod(&method, &RecordScript, nullptr);
    CWeakRef* watch = MakeWeakRef(method.obj);
    GC_AddRoot(watch);
    SetLayerScriptEnd(layer, &method);
    method = MakeUndefined();
    ASSERT_NE(layer->m_proxy, nullptr);
    EXPECT_EQ(layer->m_proxy->m_objectKind, 7);
    EXPECT_EQ(static_cast<Layer_GCProxy*>(layer->m_proxy)->m_layer, layer);
    Collect();
    Collect();
    EXPECT_NE(watch->GetTarget(), nullptr);

    RValue text = MakeUndefined();
    InitStringValue(&text, "nope");
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { SetLayerScriptEnd(layer, &text); }), "layer_script_end :: invalid script reference");
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { SetLayerScriptBegin(layer, &text); }),
              "layer_script_begin :: invalid script reference");
    FreeValue(&text);
    EXPECT_TRUE(JS_IsCallable(&layer->m_endScript));
    EXPECT_EQ(layer->m_beginScript.Kind(), static_cast<uint32_t>(VALUE_REAL));

    QPObjectBase* proxy = layer->m_proxy;
    UnbindLayerProxy(proxy);
    layer->m_proxy = nullptr;
    EXPECT_EQ(static_cast<Layer_GCProxy*>(proxy)->m_layer, nullptr);
    GC_RemoveRoot(watch);
}

} // namespace
