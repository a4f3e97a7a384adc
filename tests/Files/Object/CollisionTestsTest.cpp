// Instance collision tests by box, rotated quad and pixel mask, with a sampled quad check.
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_InstanceCollision.h"
#include "SpriteFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

class CollisionTestsTest : public testsupport::SpriteWorldTest {
protected:
    // Rotated-rectangle sprite of 20 x 20 about its centre.
    static int32_t RotatedSprite(int32_t w = 20, int32_t h = 20)
    {
        int32_t s = AddSprite(w, h, w / 2, h / 2);
        Sprite_Get(s)->m_rotatedRect = true;
        return s;
    }

    static int32_t Diagonal() { return AddMaskSprite({"#...", ".#..", "..#.", "...#"}); }

    // One shape query of a table: name, the query, the expected answer.
    struct Query {
        const char* what;
        std::function<bool(CInstance*)> run;
        bool expected;
    };

    static void RunQueries(CInstance* i, const std::vector<Query>& queries)
    {
        for (const Query& q : queries) EXPECT_EQ(q.run(i), q.expected) << q.what;
    }
};

RotatedQuad Quad(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3)
{
    return RotatedQuad {{{x0, y0}, {x1, y1}, {x2, y2}, {x3, y3}}};
}

RotatedQuad Box(double l, double t, double r, double b) { return Quad(l, t, r, t, r, b, l, b); }

// ---------------------------------------------------------------------------
// Separating-axis tests

TEST_F(CollisionTestsTest, QuadsThatOnlyTouchAreSeparated)
{
    const RotatedQuad diamond = Quad(0, -1, 1, 0, 0, 1, -1, 0);
    struct Case {
        const char* what;
        RotatedQuad other;
        bool overlap;
    };
    const Case cases[] = {
        {"boxes sharing an edge", Box(1, -1, 2, 1), false},
        {"boxes overlapping a little", Box(0.9, -1, 2, 1), true},
        {"diamond sharing an edge", Quad(1, 0, 2, 1, 1, 2, 0, 1), false},
        {"diamond pushed into it", Quad(0.9, -0.1, 1.9, 0.9, 0.9, 1.9, -0.1, 0.9), true},
        {"box near a corner, outside the diamond", Box(0.6, 0.6, 2, 2), false},
        {"same quad", diamond, true},
        {"inside", Box(-0.1, -0.1, 0.1, 0.1), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuadsOverlap(diamond, c.other), c.overlap) << c.what;
        EXPECT_EQ(QuadsOverlap(c.other, diamond), c.overlap) << c.what << " (swapped)";
    }
}

TEST_F(CollisionTestsTest, QuadPointLineAndEllipse)
{
    const RotatedQuad diamond = Quad(0, -10, 10, 0, 0, 10, -10, 0);
    EXPECT_TRUE(QuadContainsPoint(diamond, 0, 0));
    EXPECT_TRUE(QuadContainsPoint(diamond, 4.9, 4.9));
    EXPECT_FALSE(QuadContainsPoint(diamond, 5, 5)) << "on the edge";
    EXPECT_FALSE(QuadContainsPoint(diamond, 8, 8));

    EXPECT_TRUE(QuadOverlapsLine(diamond, -20, 1, 20, 1));
    EXPECT_FALSE(QuadOverlapsLine(diamond, 6, 6, 20, 20)) << "the line stops short";
    EXPECT_FALSE(QuadOverlapsLine(diamond, 12, -3, 12, 3)) << "only the line's own normal separates them";
    EXPECT_FALSE(QuadOverlapsLine(diamond, 10, 0, 20, 0)) << "meets only the vertex";
    EXPECT_TRUE(QuadOverlapsLine(diamond, 1, 1, 1, 1)) << "a line of one point inside";

    // Circle of radius 2 beyond the right vertex (distance 2.5): outside, but the two quad
    // axes cannot tell.
    EXPECT_TRUE(QuadOverlapsEllipse(diamond, 12.5, 0, 2, 2));
    EXPECT_FALSE(QuadOverlapsEllipse(diamond, 9, 9, 2, 2));
    // A wide ellipse: x is squeezed by ry / rx before the test.
    EXPECT_TRUE(QuadOverlapsEllipse(diamond, 25, 0, 16, 1));
    EXPECT_FALSE(QuadOverlapsEllipse(diamond, 25, 0, 14, 1));
}

// ---------------------------------------------------------------------------
// Shapes against a plain sprite: 10 x 10 at (100, 100), box 100..109

TEST_F(CollisionTestsTest, PlainSpriteShapes)
{
    CInstance* i = Place(AddSprite(10, 10), 100, 100);
    auto point = [](float x, float y) { return [=](CInstance* c) { return c->CollisionPoint(false, x, y); }; };
    auto rect = [](float a, float b, float c, float d) {
        return [=](CInstance* x) { return x->CollisionRectangle(false, a, b, c, d); };
    };
    auto ellipse = [](float a, float b, float c, float d) {
        return [=](CInstance* x) { return x->CollisionEllipse(false, a, b, c, d); };
    };
    auto line = [](float a, float b, float c, float d) {
        return [=](CInstance* x) { return x->CollisionLine(false, a, b, c, d); };
    };
    RunQueries(i, {
        {"point at the top left pixel", point(100, 100), true},
        {"point at R + 0.99", point(109.99f, 105), true},
        {"point at R + 1", point(110, 105), false},
        {"point left of the box", point(99.99f, 105), false},
        {"point at B + 1", point(105, 110), false},
        {"rectangle starting at R + 1", rect(110, 100, 120, 110), false},
        {"rectangle starting inside the last column", rect(109.5f, 100, 120, 110), true},
        {"rectangle corners in any order", rect(120, 110, 109.5f, 100), true},
        {"rectangle touching the corner pixel", rect(90, 90, 100, 100), true},
        {"rectangle stopping short", rect(80, 80, 99.9f, 99.9f), false},
        {"ellipse centre off both ranges, no corner inside", ellipse(90, 90, 101, 101), false},
        {"ellipse centre off both ranges, a corner inside", ellipse(80, 80, 104, 104), true},
        {"ellipse centred in the box", ellipse(90, 90, 110, 110), true},
        {"ellipse of one rounded column is a rectangle", ellipse(109.6f, 80, 109.8f, 100.4f), true},
        {"line across", line(90, 105, 120, 105), true},
        {"line left of the box", line(90, 90, 99, 120), false},
        {"diagonal line", line(90, 90, 120, 120), true},
        {"line above the box", line(105, 80, 105, 99), false},
        {"line cutting past the corner", line(95, 102, 102, 95), false},
        {"line grazing the corner counts (clip is a pixel wide)", line(95, 104, 104, 95), true},
    });
}

// A destroyed instance and a missing sprite never collide.
TEST_F(CollisionTestsTest, DestroyedOrShapelessInstancesNeverCollide)
{
    CInstance* i = Place(AddSprite(10, 10), 0, 0);
    i->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    EXPECT_FALSE(i->CollisionPoint(false, 5, 5));
    EXPECT_FALSE(i->CollisionRectangle(false, 0, 0, 9, 9));
    EXPECT_FALSE(i->CollisionEllipse(false, 0, 0, 9, 9));
    EXPECT_FALSE(i->CollisionLine(false, 0, 5, 9, 5));

    CInstance* none = MakeInstance(MakeObject(), 5, 5);
    EXPECT_FALSE(none->CollisionPoint(false, 5, 5)) << "the box is the position, but there is no shape";
    int32_t empty = AddSprite(10, 10, 0, 0, 0);
    CInstance* frameless = Place(empty, 0, 0);
    EXPECT_FALSE(frameless->CollisionPoint(false, 5, 5));
}

// ---------------------------------------------------------------------------
// Rotated rectangles: 20 x 20 about its centre at (100, 100), turned 45 degrees into a
// diamond around (99.5, 99.5) with half diagonal 14.14; box 86..113

TEST_F(CollisionTestsTest, RotatedRectangleShapes)
{
    for (bool rotated : {true, false}) {
        int32_t s = RotatedSprite();
        Sprite_Get(s)->m_rotatedRect = rotated;
        CInstance* i = Place(s, 100, 100);
        i->SetImageAngle(45);
        i->Compute_BoundingBox(false);
        ASSERT_EQ(i->m_bboxLeft, 86);
        ASSERT_EQ(i->m_bboxRight, 113);
        SCOPED_TRACE(rotated ? "rotated rectangle" : "plain rectangle");
        // In the box's corner but outside the diamond: only the rotated kind tells.
        const bool corner = !rotated;
        EXPECT_EQ(i->CollisionPoint(false, 87, 87), corner);
        EXPECT_EQ(i->CollisionRectangle(false, 86, 86, 88, 88), corner);
        EXPECT_EQ(i->CollisionLine(false, 86, 89, 89, 86), corner);
        EXPECT_EQ(i->CollisionEllipse(false, 84, 84, 88, 88), corner);
        // Inside the diamond.
        EXPECT_TRUE(i->CollisionPoint(false, 99, 99));
        EXPECT_TRUE(i->CollisionPoint(false, 111, 101));
        EXPECT_TRUE(i->CollisionRectangle(false, 98, 98, 101, 101));
        EXPECT_TRUE(i->CollisionLine(false, 80, 100, 120, 100));
        // Circle just beyond the right vertex: outside, yet it touches by the two-axis rule.
        EXPECT_TRUE(i->CollisionEllipse(false, 113.94f, 97.5f, 117.94f, 101.5f));
    }
}

// The quad covers the pixels' areas: it sits half a pixel up and left of the integer box.
TEST_F(CollisionTestsTest, RotatedQuadIsOffsetByHalfAPixel)
{
    int32_t s = AddSprite(10, 10);
    Sprite_Get(s)->m_rotatedRect = true;
    CInstance* i = Place(s, 100, 100);
    ASSERT_EQ(i->m_bboxRight, 109);
    EXPECT_TRUE(i->CollisionPoint(false, 109.3f, 105));
    EXPECT_FALSE(i->CollisionPoint(false, 109.7f, 105)) << "in the box, past the quad";
    EXPECT_TRUE(i->CollisionPoint(false, 105, 109.3f));
    EXPECT_FALSE(i->CollisionPoint(false, 105, 109.7f));
    EXPECT_FALSE(i->CollisionPoint(false, 100, 99.7f)) << "outside the box";
}

// A rectangle of zero width is still a line for the rotated test.
TEST_F(CollisionTestsTest, ZeroWidthRectangleAgainstRotatedSprite)
{
    CInstance* i = Place(RotatedSprite(), 100, 100);
    i->SetImageAngle(45);
    EXPECT_TRUE(i->CollisionRectangle(false, 100, 90, 100, 110));
    EXPECT_FALSE(i->CollisionRectangle(false, 87, 87, 87, 88));
}

// ---------------------------------------------------------------------------
// Precise masks: a 4 x 4 diagonal at (10, 10), box 10..13

TEST_F(CollisionTestsTest, PreciseShapes)
{
    CInstance* i = Place(Diagonal(), 10, 10);
    auto point = [](bool p, float x, float y) { return [=](CInstance* c) { return c->CollisionPoint(p, x, y); }; };
    auto rect = [](float a, float b, float c, float d) {
        return [=](CInstance* x) { return x->CollisionRectangle(true, a, b, c, d); };
    };
    auto ellipse = [](bool p, float a, float b, float c, float d) {
        return [=](CInstance* x) { return x->CollisionEllipse(p, a, b, c, d); };
    };
    auto line = [](float a, float b, float c, float d) {
        return [=](CInstance* x) { return x->CollisionLine(true, a, b, c, d); };
    };
    RunQueries(i, {
        {"point on the diagonal", point(true, 10, 10), true},
        {"point off the diagonal", point(true, 11, 10), false},
        {"same point without precise", point(false, 11, 10), true},
        {"point rounded onto the last pixel", point(true, 13.4f, 13.4f), true},
        {"rectangle along the top row, right of the diagonal", rect(11, 10, 13, 10), false},
        {"rectangle of the first pixel", rect(10, 10, 10, 10), true},
        {"rectangle over the middle", rect(12, 11, 13, 12), true},
        {"anti-diagonal line", line(10, 13, 13, 10), false},
        {"diagonal line", line(10, 10, 13, 13), true},
        {"horizontal line, left to right", line(10, 12, 13, 12), true},
        {"horizontal line, right to left", line(13, 12, 10, 12), true},
        {"ellipse over the middle", ellipse(true, 10, 10, 13, 13), true},
        {"ellipse in the top right corner", ellipse(true, 12, 9, 14, 11), false},
        {"same ellipse without precise", ellipse(false, 12, 9, 14, 11), true},
    });
}

// Turned masks are read by undoing the angle about the pixel corner of the position.
TEST_F(CollisionTestsTest, PreciseTestsOnATurnedSprite)
{
    CInstance* i = Place(AddMaskSprite({"....", "...#", "....", "...."}), 10, 10);
    i->SetImageAngle(90);
    EXPECT_TRUE(i->CollisionPoint(true, 11, 6)) << "frame pixel (3, 1)";
    EXPECT_FALSE(i->CollisionPoint(true, 11, 7)) << "frame pixel (2, 1)";
    EXPECT_FALSE(i->CollisionPoint(true, 13, 11)) << "where the pixel lies unturned: outside the box";
    EXPECT_TRUE(i->CollisionRectangle(true, 10, 6, 11, 6));
    EXPECT_FALSE(i->CollisionRectangle(true, 12, 6, 13, 9));
}

// Slanted lines are stepped pixel by pixel along their longer axis; ellipses keep only the
// pixels inside them.
TEST_F(CollisionTestsTest, PreciseLinesAndEllipsesFollowTheirShape)
{
    CInstance* dot = Place(AddMaskSprite({"....", "....", ".#..", "...."}), 10, 10);
    EXPECT_TRUE(dot->CollisionLine(true, 10, 10, 12, 13)) << "steep: stepped by rows";
    EXPECT_TRUE(dot->CollisionLine(true, 10, 11, 13, 13)) << "flat: stepped by columns";
    EXPECT_TRUE(dot->CollisionLine(true, 13, 13, 10, 11)) << "either end first";
    EXPECT_FALSE(dot->CollisionLine(true, 10, 10, 13, 12));

    CInstance* corners = Place(AddMaskSprite({"#..#", "....", "....", "#..#"}), 10, 10);
    EXPECT_FALSE(corners->CollisionEllipse(true, 10, 10, 13, 13)) << "the solid corners lie outside";
    EXPECT_TRUE(corners->CollisionRectangle(true, 10, 10, 13, 13));
}

// Unscaled rectangle tests truncate: the column just before the frame reads column 0.
TEST_F(CollisionTestsTest, PreciseRectangleTruncatesTowardZero)
{
    int32_t s = AddMaskSprite({"#...", "#...", "#...", "#..."});
    Sprite_Get(s)->m_bbox = {-1, 0, 3, 3};   // a manual box reaching one column past the frame
    CInstance* i = Place(s, 10, 10);
    ASSERT_EQ(i->m_bboxLeft, 9);
    EXPECT_TRUE(i->CollisionRectangle(true, 9, 11, 9, 11));
    EXPECT_FALSE(i->CollisionRectangle(true, 11, 11, 12, 11));
}

// ---------------------------------------------------------------------------
// Instance against instance

TEST_F(CollisionTestsTest, InstanceAgainstInstance)
{
    const int32_t plain = AddSprite(10, 10);
    const int32_t diagonal = Diagonal();
    const int32_t column = AddMaskSprite({"#...", "#...", "#...", "#..."});
    const int32_t dot = AddMaskSprite({"#"});
    const int32_t pair = AddMaskSprite({"##"});
    const int32_t right = AddMaskSprite({".#"});
    const int32_t pixel31 = AddMaskSprite({"....", "...#", "....", "...."});
    const int32_t diamond = RotatedSprite();

    struct Side {
        int32_t sprite;
        float x, y, xscale = 1, angle = 0;
    };
    struct Case {
        const char* what;
        Side a, b;
        bool precise;
        bool expected;
    };
    const Case cases[] = {
        {"boxes sharing one column", {plain, 0, 0}, {plain, 9, 0}, false, true},
        {"boxes side by side", {plain, 0, 0}, {plain, 10, 0}, false, false},
        {"diagonals shifted by one: pixels miss", {diagonal, 10, 10}, {diagonal, 11, 10}, true, false},
        {"the same without precise: boxes decide", {diagonal, 10, 10}, {diagonal, 11, 10}, false, true},
        {"diagonals shifted along the diagonal", {diagonal, 10, 10}, {diagonal, 11, 11}, true, true},
        {"mirrored column lands at x - 1", {column, 10, 10, -1}, {dot, 9, 11}, true, true},
        {"mirrored: the far columns are empty", {column, 10, 10, -1}, {dot, 6, 11}, true, false},
        {"doubled width: right half solid", {right, 10, 10, 2}, {dot, 12, 10}, true, true},
        {"doubled width: left half empty", {right, 10, 10, 2}, {dot, 11, 10}, true, false},
        {"zero scale never collides precisely", {diagonal, 10, 10, 0}, {pair, 9, 10}, true, false},
        {"zero scale still has a box", {diagonal, 10, 10, 0}, {pair, 9, 10}, false, true},
        {"pixel turned 90 degrees", {pixel31, 10, 10, 1, 90}, {dot, 11, 7}, true, true},
        {"next to the turned pixel", {pixel31, 10, 10, 1, 90}, {dot, 12, 7}, true, false},
        {"unturned, the pixel is elsewhere", {pixel31, 10, 10}, {dot, 11, 7}, true, false},
        {"diamonds whose boxes overlap", {diamond, 100, 100, 1, 45}, {diamond, 124, 124, 1, 45}, false, false},
        {"diamonds that overlap", {diamond, 100, 100, 1, 45}, {diamond, 112, 112, 1, 45}, false, true},
        {"diamond against a plain box in its box corner", {diamond, 100, 100, 1, 45}, {dot, 87, 87}, false, false},
    };
    for (const Case& c : cases) {
        CInstance* a = Place(c.a.sprite, c.a.x, c.a.y);
        a->SetImageXScale(c.a.xscale);
        a->SetImageAngle(c.a.angle);
        CInstance* b = Place(c.b.sprite, c.b.x, c.b.y);
        b->SetImageXScale(c.b.xscale);
        b->SetImageAngle(c.b.angle);
        EXPECT_EQ(a->Collision_Instance(b, c.precise, true), c.expected) << c.what;
        EXPECT_EQ(b->Collision_Instance(a, c.precise, true), c.expected) << c.what << " (swapped)";
    }
}

TEST_F(CollisionTestsTest, InstanceNeverHitsItselfOrTheDestroyed)
{
    const int32_t plain = AddSprite(10, 10);
    CInstance* a = Place(plain, 0, 0);
    CInstance* b = Place(plain, 5, 5);
    EXPECT_FALSE(a->Collision_Instance(a, false, true));
    EXPECT_TRUE(a->Collision_Instance(b, false, true));
    b->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    EXPECT_FALSE(a->Collision_Instance(b, false, true));
    EXPECT_FALSE(b->Collision_Instance(a, false, true));
}

// Without the refresh the boxes are taken as they are, even when out of date.
TEST_F(CollisionTestsTest, RefreshBringsOutOfDateBoxesUpToDate)
{
    const int32_t plain = AddSprite(10, 10);
    CInstance* a = Place(plain, 0, 0);
    CInstance* b = Place(plain, 50, 0);
    b->SetPosition(5, 0);
    EXPECT_FALSE(a->Collision_Instance(b, false, false));
    EXPECT_TRUE(b->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY);
    EXPECT_TRUE(a->Collision_Instance(b, false, true));
    EXPECT_EQ(b->m_bboxLeft, 5);
}

// Skeletal sprites go through the skeleton path: boxes as usual (the skeleton gives none),
// and the finer test asks the skeleton's shapes, which it does not have.
TEST_F(CollisionTestsTest, SkeletalInstances)
{
    const int32_t skel = AddSprite(10, 10);
    CSprite* s = Sprite_Get(skel);
    s->m_kind = SPRITE_KIND_SKELETON;
    s->m_precise = true;
    s->m_skeleton = new CSkeletonSprite();
    CInstance* a = Place(skel, 0, 0);
    CInstance* b = Place(AddSprite(10, 10), 5, 0);
    ASSERT_NE(a->m_skeleton, nullptr);
    EXPECT_TRUE(a->Collision_Instance(b, false, true));
    EXPECT_TRUE(b->Collision_Instance(a, false, true)) << "the skeleton side leads either way";
    EXPECT_FALSE(a->Collision_Instance(b, true, true));
    EXPECT_TRUE(a->CollisionPoint(false, 5, 5));
    EXPECT_FALSE(a->CollisionPoint(true, 5, 5));
    CInstance* far = Place(AddSprite(10, 10), 50, 0);
    EXPECT_FALSE(a->Collision_Instance(far, false, true));
}

// ---------------------------------------------------------------------------
// Sampled check of the rotated-box test

// A placed rectangle in room space: centre, unit axes and half sizes, built from the same
// sprite parameters as the instance, independently of the code under test.
struct Oriented {
    double cx, cy, ux, uy, vx, vy, hu, hv;

    bool Contains(double px, double py, double inset) const
    {
        double dx = px - cx, dy = py - cy;
        return std::fabs(dx * ux + dy * uy) < hu - inset && std::fabs(dx * vx + dy * vy) < hv - inset;
    }

    // Whether any point of a grid (spacing at most 0.25) over this rectangle, shrunk by inset
    // (grown when negative), lies in the other one shrunk by the same amount.
    bool SampleInside(const Oriented& o, double inset) const
    {
        double su = hu - inset, sv = hv - inset;
        if (su <= 0 || sv <= 0) return false;
        int nu = static_cast<int>(std::ceil(2 * su / 0.25)), nv = static_cast<int>(std::ceil(2 * sv / 0.25));
        for (int i = 0; i < nu; ++i) {
            double a = ((i + 0.5) / nu * 2 - 1) * su;
            for (int j = 0; j < nv; ++j) {
                double b = ((j + 0.5) / nv * 2 - 1) * sv;
                if (o.Contains(cx + a * ux + b * vx, cy + a * uy + b * vy, inset)) return true;
            }
        }
        return false;
    }
};

Oriented Reference(const CSprite* s, double x, double y, double xscale, double yscale, double angle)
{
    double x0 = (s->m_bbox.left - s->m_originX) * xscale, x1 = (s->m_bbox.right - s->m_originX + 1) * xscale;
    double y0 = (s->m_bbox.top - s->m_originY) * yscale, y1 = (s->m_bbox.bottom - s->m_originY + 1) * yscale;
    double t = angle * 3.141592653589793 / 180, c = std::cos(t), sn = std::sin(t);
    double lx = (x0 + x1) / 2, ly = (y0 + y1) / 2;
    // Screen rotation by the image angle: local x turns towards -y.
    return Oriented {lx * c + ly * sn + x - 0.5, -lx * sn + ly * c + y - 0.5, c, -sn, sn, c,
                     std::fabs(x1 - x0) / 2, std::fabs(y1 - y0) / 2};
}

TEST_F(CollisionTestsTest, RotatedBoxTestAgreesWithPointSampling)
{
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> size(2, 30);
    std::uniform_real_distribution<double> unit(0, 1);
    auto scale = [&] { return (unit(rng) < 0.3 ? -1 : 1) * (0.3 + 2.2 * unit(rng)); };

    int overlapping = 0, separated = 0;
    for (int trial = 0; trial < 400; ++trial) {
        CInstance* side[2];
        Oriented ref[2];
        for (int k = 0; k < 2; ++k) {
            int w = size(rng), h = size(rng);
            int32_t s = AddSprite(w, h, static_cast<int32_t>(unit(rng) * w), static_cast<int32_t>(unit(rng) * h));
            Sprite_Get(s)->m_rotatedRect = true;
            float x = static_cast<float>(k == 0 ? 100.0 : 100.0 + 80 * (unit(rng) - 0.5));
            float y = static_cast<float>(k == 0 ? 100.0 : 100.0 + 80 * (unit(rng) - 0.5));
            CInstance* i = Place(s, x, y);
            i->SetImageXScale(static_cast<float>(scale()));
            i->SetImageYScale(static_cast<float>(scale()));
            i->SetImageAngle(static_cast<float>(360 * unit(rng)));
            side[k] = i;
            ref[k] = Reference(Sprite_Get(s), i->m_x, i->m_y, i->m_xscale, i->m_yscale, i->m_angle);
        }
        auto sampled = [&](double inset) {
            return ref[0].SampleInside(ref[1], inset) || ref[1].SampleInside(ref[0], inset);
        };
        bool hit = side[0]->Collision_Instance(side[1], false, true);
        if (sampled(1.05)) {
            // Overlapping by more than a pixel everywhere: the boxes and quads must agree.
            ++overlapping;
            EXPECT_TRUE(hit) << "trial " << trial;
        } else if (!sampled(-1.05)) {
            // Apart by more than two pixels.
            ++separated;
            EXPECT_FALSE(hit) << "trial " << trial;
        }
    }
    // The draw must exercise both outcomes.
    EXPECT_GT(overlapping, 40);
    EXPECT_GT(separated, 40);
}

} // namespace
