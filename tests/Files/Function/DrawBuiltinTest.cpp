// The sprite and text drawing built-ins called through the registry, the compiled-code sprite
// entries, their frame rules and their errors, checked on the pixels drawn.
#include "Common/GLTestContext.h"

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Graphics_Sprites.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/BuiltinShaders.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/VertexBatch.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Header.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Linux/Linux_Window.h"
#include "TestSupport.h"

#include <string>
#include <vector>

namespace {

constexpr int kSize = gltest::kSize;
constexpr uint32_t kBlack = 0xFF000000u;
// Frame colours of the test sprite, frames 0..3.
constexpr uint32_t kFrameColours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};

RValue R(double d) { return MakeReal(d); }

// Calls a built-in by name through the registry, as compiled code does by index.
void Invoke(const char* name, QPObjectBase* self, std::vector<RValue> args, RValue* result = nullptr)
{
    int32_t index = -1;
    ASSERT_TRUE(FindFunctionId(name, &index)) << name;
    std::vector<RValue*> pointers;
    for (RValue& v : args) pointers.push_back(&v);
    RValue scratch = MakeUndefined();
    RValue* out = result ? result : &scratch;
    *out = MakeUndefined();
    CallBuiltinByIndex(self, self, out, static_cast<int>(args.size()), index, pointers.data());
}

double Number(const char* name, std::vector<RValue> args = {})
{
    RValue r;
    Invoke(name, nullptr, std::move(args), &r);
    return r.Kind() == VALUE_REAL ? r.real : -12345;
}

class DrawBuiltinTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        if (!gltest::AttachDevice()) GTEST_SKIP() << "no GL display";
        gltest::ResetRenderer({.growBatch = true, .nearestTexels = true});
        g_CullRect = {0, 0, kSize, kSize};
        g_CullRectDirty = false;
        LayerSystemOn = false;
        CornerIdFlag = false;
        DefaultDrawColour = 0xFFFFFFFFu;
        ResetDrawState();
        glDisable(GL_SCISSOR_TEST);
        FlushBatch();
        ResetBatch();
        Clear();
        FreeBuiltinFunctions();
        InitGraphicsFunctions();

        // Four 4 x 4 frames of one colour each side by side on a 16 x 4 page, origin at the top left.
        std::vector<uint32_t> page(16 * 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 16; ++x) page[y * 16 + x] = kFrameColours[x / 4];
        const int32_t texture = Texture_CreateFromRGBA(16, 4, page.data(), 16 * 4 * 4);
        auto* sprite = new CSprite();
        sprite->m_width = sprite->m_height = 4;
        sprite->m_frameCount = 4;
        for (int16_t f = 0; f < 4; ++f) {
            m_entries[f] = TexturePageEntry {static_cast<int16_t>(f * 4), 0, 4, 4, 0, 0, 4, 4, 4, 4,
                                             static_cast<int16_t>(texture)};
            sprite->m_frames.push_back(&m_entries[f]);
        }
        sprite->ComputeBoundingRadius();
        m_sprite = Sprite_Add(sprite);
        m_instance = CInstance::Create(100001, -1, false, 0, 0);
    }

    void TearDown() override
    {
        if (IsSkipped()) return;
        FlushBatch();
        Room_SetCurrent(nullptr);
        FreeBuiltinFunctions();
        Sprite_Reset();
        FreeDrawState();
        DefaultDrawColour = 0xFFFFFFFFu;
        ResetDrawState();
        Texture_FreeAll();
        gltest::DetachDevice();
        RuntimeTest::TearDown();
    }

    static void Clear()
    {
        FlushBatch();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // The pixel at (x, y) from the top left, bytes R, G, B, A from the low byte up.
    static uint32_t Pixel(int x, int y) { return gltest::ReadPixel(x, y); }

    // Which frame's colour is at (x, y); -1 for background or anything else.
    static int FrameAt(int x, int y)
    {
        const uint32_t p = Pixel(x, y);
        for (int f = 0; f < 4; ++f)
            if (p == kFrameColours[f]) return f;
        return -1;
    }

    // A sprite of the given kind with one frame, added to the table; answers its index.
    int32_t KindSprite(int32_t kind)
    {
        auto* sprite = new CSprite();
        sprite->m_width = sprite->m_height = 4;
        sprite->m_frameCount = 1;
        sprite->m_kind = kind;
        const std::vector<uint32_t> pixels(16, kFrameColours[0]);
        sprite->m_textures.push_back(Texture_CreateFromRGBA(4, 4, pixels.data(), 16 * 4));
        return Sprite_Add(sprite);
    }

    TexturePageEntry m_entries[4] {};
    int32_t m_sprite = -1;
    CInstance* m_instance = nullptr;
};

// A negative subimg takes the caller's image_index: the built-ins round it down, the
// compiled-code entries truncate it toward zero; the sprite then wraps the frame.
TEST_F(DrawBuiltinTest, NegativeFrameTakesImageIndexRoundedPerCaller)
{
    struct Case {
        float imageIndex;
        int builtinFrame;   // floor, wrapped into 4 frames
        int directFrame;    // truncation toward zero, wrapped
    };
    const Case cases[] = {{2.7f, 2, 2}, {-0.5f, 3, 0}, {1.0f, 1, 1}, {-1.5f, 2, 3}, {5.2f, 1, 1}};
    for (const Case& c : cases) {
        m_instance->m_imageIndex = c.imageIndex;
        Clear();
        Invoke("draw_sprite", m_instance, {R(m_sprite), R(-1), R(4), R(4)});
        Invoke("draw_sprite_ext", m_instance, {R(m_sprite), R(-1), R(20), R(4), R(2), R(2), R(0), R(0xFFFFFF), R(1)});
        DrawSpriteDirect(m_instance, m_sprite, -1, 4, 30);
        DrawSpriteExtDirect(m_instance, m_sprite, -1, 20, 30, 2, 2, 0, static_cast<int32_t>(0xFFFFFFFFu), 1);
        EXPECT_EQ(FrameAt(5, 5), c.builtinFrame) << "draw_sprite, image_index " << c.imageIndex;
        EXPECT_EQ(FrameAt(27, 11), c.builtinFrame) << "draw_sprite_ext, scaled, image_index " << c.imageIndex;
        EXPECT_EQ(FrameAt(5, 31), c.directFrame) << "DrawSpriteDirect, image_index " << c.imageIndex;
        EXPECT_EQ(FrameAt(27, 37), c.directFrame) << "DrawSpriteExtDirect, image_index " << c.imageIndex;
    }
    // A subimg that is given is used, and the pixels outside the drawn frames stay clear.
    Clear();
    Invoke("draw_sprite", m_instance, {R(m_sprite), R(1), R(4), R(4)});
    EXPECT_EQ(FrameAt(4, 4), 1);
    EXPECT_EQ(FrameAt(7, 7), 1);
    EXPECT_EQ(Pixel(8, 8), kBlack);
    EXPECT_EQ(Pixel(3, 3), kBlack);
}

// draw_sprite_pos passes its subimg as given; draw_self draws the instance's own frame and place.
TEST_F(DrawBuiltinTest, SpritePosKeepsSubimgAndDrawSelfUsesTheInstance)
{
    m_instance->m_imageIndex = 1;
    Invoke("draw_sprite_pos", m_instance,
           {R(m_sprite), R(-1), R(10), R(10), R(18), R(10), R(18), R(18), R(10), R(18), R(1)});
    EXPECT_EQ(FrameAt(14, 14), 3);   // -1 wrapped by the sprite, not image_index 1

    m_instance->m_spriteIndex = m_sprite;
    m_instance->m_imageIndex = 2.9f;
    m_instance->m_x = 40;
    m_instance->m_y = 40;
    Invoke("draw_self", m_instance, {});
    EXPECT_EQ(FrameAt(41, 41), 2);
    EXPECT_EQ(SkeletonDrawInstance, nullptr);

    m_instance->m_spriteIndex = -1;
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Invoke("draw_self", m_instance, {}); }),
              "Trying to draw non-existing sprite.");
}

// Missing sprites and refused kinds, each with its own text; the tiled built-ins need a room first.
TEST_F(DrawBuiltinTest, MissingSpritesAndRefusedKindsReport)
{
    const int32_t missing = 99;
    struct Case {
        const char* name;
        std::vector<RValue> args;
    };
    const std::vector<Case> missingCases = {
        {"draw_sprite", {R(missing), R(0), R(0), R(0)}},
        {"draw_sprite_ext", {R(missing), R(0), R(0), R(0), R(1), R(1), R(0), R(0), R(1)}},
        {"draw_sprite_stretched", {R(missing), R(0), R(0), R(0), R(4), R(4)}},
        {"draw_sprite_part", {R(missing), R(0), R(0), R(0), R(4), R(4), R(0), R(0)}},
        {"draw_sprite_general",
         {R(missing), R(0), R(0), R(0), R(4), R(4), R(0), R(0), R(1), R(1), R(0), R(0), R(0), R(0), R(0), R(1)}},
    };
    for (const Case& c : missingCases)
        EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Invoke(c.name, m_instance, c.args); }),
                  "Trying to draw non-existing sprite.")
            << c.name;

    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { DrawSpriteDirect(m_instance, missing, 0, 0, 0); }),
              "Unable to render sprite 99\n");
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { DrawSpritePartDirect(m_instance, -3, 0, 0, 0, 4, 4, 0, 0); }),
              "Unable to render sprite -3\n");

    // Without a room the tiled built-ins do nothing, not even check the sprite.
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Invoke("draw_sprite_tiled", m_instance, {R(missing), R(0), R(0), R(0)}); }),
              "");
    CRoom room;
    room.m_width = 32;
    room.m_height = 16;
    Room_SetCurrent(&room);
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Invoke("draw_sprite_tiled", m_instance, {R(missing), R(0), R(0), R(0)}); }),
              "Trying to draw non-existing sprite.");
    // With one, the frame repeats in both directions from the given point.
    Invoke("draw_sprite_tiled", m_instance, {R(m_sprite), R(2), R(1), R(1)});
    EXPECT_EQ(FrameAt(0, 0), 2);
    EXPECT_EQ(FrameAt(29, 13), 2);
    EXPECT_EQ(FrameAt(60, 40), 2);
    Room_SetCurrent(nullptr);

    const int32_t vector = KindSprite(SPRITE_KIND_VECTOR), skeleton = KindSprite(SPRITE_KIND_SKELETON);
    const std::vector<RValue> part = {R(0), R(0), R(0), R(0), R(4), R(4), R(0), R(0)};
    struct KindCase {
        int32_t sprite;
        const char* name;
        size_t argc;
        const char* message;
    };
    const KindCase kinds[] = {
        {vector, "draw_sprite_part", 8, "draw_sprite_part: not supported for vector sprites"},
        {skeleton, "draw_sprite_part", 8, "draw_sprite_part: not supported for skeleton based sprites"},
        {vector, "draw_sprite_part_ext", 12, "draw_sprite_part_ext: not supported for vector sprites"},
        {skeleton, "draw_sprite_general", 16, "draw_sprite_general: not supported for skeleton based sprites"},
        {vector, "draw_sprite_pos", 11, "draw_sprite_pos: not supported for vector sprites"},
        {skeleton, "draw_sprite_pos", 11, "draw_sprite_pos: not supported for skeleton based sprites"},
        {m_sprite, "draw_sprite_part", 8, ""},
    };
    for (const KindCase& k : kinds) {
        std::vector<RValue> args(k.argc, R(1));
        args[0] = R(k.sprite);
        EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Invoke(k.name, m_instance, args); }), k.message) << k.name;
    }
    // The compiled-code entry leaves the kind to the sprite and reports nothing.
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { DrawSpritePartDirect(m_instance, vector, 0, 0, 0, 4, 4, 0, 0); }),
              "");
}

// Compiled code may pass fewer arguments than registered: the missing ones are type errors
// naming the built-in and the position, as are arguments of the wrong type.
TEST_F(DrawBuiltinTest, ShortOrMistypedArgumentsAreReported)
{
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Invoke("draw_sprite", m_instance, {R(m_sprite), R(0), R(4)}); }),
              "draw_sprite argument 4 incorrect type (undefined) expecting a Number (QPGF)");
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Invoke("draw_text_ext", nullptr, {R(1), R(2), R(3), R(4)}); }),
              "draw_text_ext argument 5 incorrect type (undefined) expecting a Number (QPGI32)");
    RValue text;
    InitStringValue(&text, "abc");
    EXPECT_EQ(testsupport::ScriptErrorMessage([&] { Invoke("draw_sprite", m_instance, {R(m_sprite), R(0), text, R(4)}); }),
              "draw_sprite argument 3 incorrect type (string) expecting a Number (QPGF)");
    FreeValue(&text);
}

// Text through the registry: alignment moves the lines by their width and the block by its
// height, numbers draw as their text, and the caller's string is left as it was.
TEST_F(DrawBuiltinTest, DrawTextAlignsThroughTheRegistry)
{
    // The legacy default font on an all-white debug-text page: every glyph cell draws solid.
    const std::vector<uint32_t> page(256 * 128, 0xFFFFFFFFu);
    g_DrawState.debugTextTexture = Texture_CreateFromRGBA(256, 128, page.data(), 256 * 128 * 4);

    RValue text;
    InitStringValue(&text, "MM");
    RValue r;
    Invoke("string_width", nullptr, {text}, &r);
    const int width = static_cast<int>(r.real);
    Invoke("string_height", nullptr, {text}, &r);
    const int height = static_cast<int>(r.real);
    ASSERT_GT(width, 2);
    ASSERT_GT(height, 2);
    ASSERT_LT(width, 30);

    // The lit span of a row, [first, last] or {-1, -1}.
    auto Span = [](int y) {
        int first = -1, last = -1;
        for (int x = 0; x < kSize; ++x)
            if (Pixel(x, y) != kBlack) {
                if (first < 0) first = x;
                last = x;
            }
        return std::pair<int, int> {first, last};
    };
    // The first lit row of a column range, or -1.
    auto Top = [](int x0, int x1) {
        for (int y = 0; y < kSize; ++y)
            for (int x = x0; x <= x1; ++x)
                if (Pixel(x, y) != kBlack) return y;
        return -1;
    };

    Invoke("draw_text", nullptr, {R(32), R(20), text});
    const int row = Top(0, kSize - 1) + height / 2;
    const auto left = Span(row);
    ASSERT_GE(left.first, 16);
    const int top = Top(0, kSize - 1);

    struct Case {
        int halign;
        int shift;   // expected move of the span's start against left alignment
    };
    for (const Case& c : {Case {1, -(width / 2)}, Case {2, -width}, Case {0, 0}}) {
        Clear();
        Invoke("draw_set_halign", nullptr, {R(c.halign)});
        EXPECT_EQ(Number("draw_get_halign"), c.halign);
        Invoke("draw_text", nullptr, {R(32), R(20), text});
        const auto span = Span(row);
        EXPECT_EQ(span.first, left.first + c.shift) << "halign " << c.halign;
        EXPECT_EQ(span.second - span.first, left.second - left.first) << "halign " << c.halign;
    }
    // Bottom alignment lifts the one line by its height.
    Clear();
    Invoke("draw_set_valign", nullptr, {R(2)});
    Invoke("draw_text", nullptr, {R(32), R(20), text});
    EXPECT_EQ(Top(0, kSize - 1), top - height);
    Invoke("draw_set_valign", nullptr, {R(7)});
    EXPECT_EQ(Number("draw_get_valign"), 0);

    // A number value draws its text.
    Clear();
    Invoke("draw_text", nullptr, {R(10), R(10), R(7)});
    EXPECT_NE(Top(0, kSize - 1), -1);

    // The splitter rewrites '#' in its copy; the script's string keeps it.
    RValue hashed;
    InitStringValue(&hashed, "a#b");
    Invoke("draw_text", nullptr, {R(0), R(0), hashed});
    Invoke("string_height_ext", nullptr, {hashed, R(10), R(-1)}, &r);
    EXPECT_EQ(r.real, height + 10);   // two lines, separation 10
    EXPECT_STREQ(StringValueText(&hashed), "a#b");
    FreeValue(&hashed);
    FreeValue(&text);
}

} // namespace
