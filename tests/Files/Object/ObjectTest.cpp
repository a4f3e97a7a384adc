// Objects and the object table: reading OBJT records, linking, inheritance, collision
// spreading, instance lists, the id-keyed CHash and the event map's keys.
#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Hash.h"
#include "Files/Object/Object_Main.h"
#include "Platform/Console.h"
#include "TestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// OBJT image writer


// A little-endian byte image; offset 0 is never handed out, so 0 can mean "none".
class ImageWriter {
public:
    ImageWriter() : m_bytes(8, 0) {}

    uint32_t Here() const { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t I32(int32_t v) { return Raw(&v, sizeof v); }
    uint32_t U32(uint32_t v) { return Raw(&v, sizeof v); }
    uint32_t F32(float v) { return Raw(&v, sizeof v); }
    uint32_t Str(const std::string& text) { return Raw(text.c_str(), text.size() + 1); }
    const uint8_t* Data() const { return m_bytes.data(); }

private:
    uint32_t Raw(const void* p, size_t n)
    {
        const uint32_t at = Here();
        m_bytes.resize(m_bytes.size() + n);
        memcpy(m_bytes.data() + at, p, n);
        return at;
    }
    std::vector<uint8_t> m_bytes;
};

struct TestEvent {
    int32_t type;
    int32_t subtype;
    int32_t codeIndex;
};

struct TestObject {
    std::optional<std::string> name;   // none: name offset 0
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    std::vector<TestEvent> events;
    // Physics block (format version 6 and later).
    bool usesPhysics = false;
    bool isSensor = false;
    int32_t shape = 0;
    float density = 0, restitution = 0;
    int32_t group = 0;
    float linearDamping = 0, angularDamping = 0;
    float friction = 0;   // format version 9 and later
    bool awake = false, kinematic = false;
    std::vector<std::pair<float, float>> vertices;
};

// Writes an event record's action list: count 1 and one action record whose word at byte
// 32 is the code index. Answers the event record's offset.
inline uint32_t WriteEventRecord(ImageWriter& w, const TestEvent& e)
{
    const uint32_t action = w.Here();
    for (int k = 0; k < 8; ++k) w.I32(0x55);
    w.I32(e.codeIndex);
    const uint32_t record = w.I32(e.subtype);
    w.I32(1);
    w.U32(action);
    return record;
}

// Writes one object record (events and name first) and answers its offset.
inline uint32_t WriteObjectRecord(ImageWriter& w, const TestObject& o, int32_t formatVersion)
{
    const uint32_t nameOffset = o.name ? w.Str(*o.name) : 0;
    int32_t typeCount = 0;
    for (const TestEvent& e : o.events) typeCount = std::max(typeCount, e.type + 1);
    std::vector<std::vector<uint32_t>> byType(typeCount);
    for (const TestEvent& e : o.events) byType[e.type].push_back(WriteEventRecord(w, e));
    std::vector<uint32_t> lists;
    for (const auto& records : byType) {
        lists.push_back(w.I32(static_cast<int32_t>(records.size())));
        for (uint32_t r : records) w.U32(r);
    }

    const uint32_t record = w.U32(nameOffset);
    w.U32(static_cast<uint32_t>(o.sprite));
    w.I32(o.visible);
    w.I32(o.solid);
    w.I32(o.depth);
    w.I32(o.persistent);
    w.I32(o.parent);
    w.I32(o.mask);
    if (formatVersion >= 6) {
        w.I32(o.usesPhysics);
        w.I32(o.isSensor);
        w.I32(o.shape);
        w.F32(o.density);
        w.F32(o.restitution);
        w.I32(o.group);
        w.F32(o.linearDamping);
        w.F32(o.angularDamping);
        w.I32(static_cast<int32_t>(o.vertices.size()));
        if (formatVersion >= 9) {
            w.F32(o.friction);
            w.I32(o.awake);
            w.I32(o.kinematic);
        }
        for (const auto& v : o.vertices) {
            w.F32(v.first);
            w.F32(v.second);
        }
    }
    w.I32(typeCount);
    for (uint32_t l : lists) w.U32(l);
    return record;
}

// Writes the records and then the chunk body {N, N offsets}; answers the body's offset.
inline uint32_t WriteObjectsChunk(ImageWriter& w, const std::vector<std::optional<TestObject>>& objects,
                                  int32_t formatVersion)
{
    std::vector<uint32_t> offsets;
    for (const auto& o : objects) offsets.push_back(o ? WriteObjectRecord(w, *o, formatVersion) : 0);
    const uint32_t body = w.I32(static_cast<int32_t>(objects.size()));
    for (uint32_t off : offsets) w.U32(off);
    return body;
}

// ---------------------------------------------------------------------------
// Fixture

class ObjectTableTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        InitObjectTable();
        g_ObjectSpriteMarker = false;
    }

    void TearDown() override
    {
        Object_FreeAll();
        RuntimeTest::TearDown();
    }

    // Appends the objects to the image as an OBJT chunk and reads it (names are copied).
    void Load(const std::vector<std::optional<TestObject>>& objects, int32_t formatVersion = 9)
    {
        const uint32_t body = WriteObjectsChunk(m_image, objects, formatVersion);
        testing::internal::CaptureStdout();
        ReadObjectsChunk(m_image.Data() + body, m_image.Data(), formatVersion);
        m_linkOutput = testing::internal::GetCapturedStdout();
    }

    static TestObject Named(const char* name, int32_t parent = -1, std::vector<TestEvent> events = {})
    {
        TestObject o;
        o.name = name;
        o.parent = parent;
        o.events = std::move(events);
        return o;
    }

    // The code index the event's code object was made for; -1 for no event or code.
    static int32_t CodeOf(const ObjectEvent* e) { return e && e->m_code ? e->m_code->m_codeIndex : -1; }

    ImageWriter m_image;
    std::string m_linkOutput;
};

// Fake instance pointers: the lists never look inside an instance.
CInstance* Fake(uintptr_t n) { return reinterpret_cast<CInstance*>(n * 16); }

std::vector<CInstance*> Items(const CInstanceList& list)
{
    std::vector<CInstance*> out;
    for (CInstance* i : list) out.push_back(i);
    return out;
}

// ---------------------------------------------------------------------------
// Reading records

TEST_F(ObjectTableTest, RecordFieldsFlagsAndEvents)
{
    TestObject o = Named("obj_ship");
    o.sprite = 7;
    o.visible = false;
    o.solid = true;
    o.persistent = true;
    o.depth = -30;
    o.parent = 5;   // no such object: the index stays, no pointer
    o.mask = 2;
    o.events = {{0, 0, 11}, {3, 2, 12}, {2, 5, 13}, {3, 2, 14}};
    Load({o});

    CObjectDef* d = Object_Get(0);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->m_name, "obj_ship");
    EXPECT_EQ(d->m_spriteIndex, 7);
    EXPECT_EQ(d->m_flags, OBJFLAG_SOLID | OBJFLAG_PERSISTENT | OBJFLAG_TREE_ALLOWED | OBJFLAG_COLLISIONS_SPREAD);
    EXPECT_EQ(d->m_depth, -30);
    EXPECT_EQ(d->m_parentIndex, 5);
    EXPECT_EQ(d->m_parent, nullptr);
    EXPECT_EQ(d->m_maskIndex, 2);
    EXPECT_EQ(d->m_index, 0);

    EXPECT_EQ(d->Events().Count(), 3);
    EXPECT_EQ(CodeOf(d->FindEvent(0, 0)), 11);
    EXPECT_EQ(CodeOf(d->FindEvent(2, 5)), 13);
    // A second record with the same key replaces the first.
    EXPECT_EQ(CodeOf(d->FindEvent(3, 2)), 14);
    EXPECT_EQ(d->FindEvent(3, 0), nullptr);
    EXPECT_EQ(d->FindEvent(0, 0)->m_owner, 0);
    EXPECT_TRUE(d->HasEvent(2, 5));
    EXPECT_FALSE(d->HasEvent(2, 6));
}

TEST_F(ObjectTableTest, SpriteMarkerRule)
{
    struct Case {
        uint32_t field;
        int32_t sprite;
        bool marker;
    } cases[] = {
        {0xFFFFFFFFu, -1, false},          // -1 stays -1
        {0x80000003u, 3, true},            // bits 28-30 clear: bit 31 is the marker
        {0x00000004u, 4, false},
        {0x90000003u, static_cast<int32_t>(0x90000003u), false},   // bit 28 set: unchanged
        {0xC0000001u, static_cast<int32_t>(0xC0000001u), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Object_FreeAll();
        InitObjectTable();
        g_ObjectSpriteMarker = false;
        TestObject o = Named("o");
        o.sprite = static_cast<int32_t>(c.field);
        Load({o});
        EXPECT_EQ(Object_Get(0)->m_spriteIndex, c.sprite);
        EXPECT_EQ(g_ObjectSpriteMarker, c.marker);
    }
}

// The physics block's shape moves the event table; events found behind it prove the offset.
TEST_F(ObjectTableTest, PhysicsBlockByFormatVersion)
{
    TestObject o = Named("body");
    o.usesPhysics = true;
    o.isSensor = true;
    o.shape = 2;
    o.density = 0.5f;
    o.restitution = 0.25f;
    o.group = 0x12345;
    o.linearDamping = 0.125f;
    o.angularDamping = 0.0625f;
    o.friction = 0.75f;
    o.awake = false;
    o.kinematic = true;
    o.vertices = {{1, 2}, {3, 4}, {5, 6}};
    o.events = {{8, 0, 40}};

    for (int32_t version : {5, 8, 9, 13}) {
        SCOPED_TRACE(version);
        Object_FreeAll();
        InitObjectTable();
        Load({o}, version);
        CObjectDef* d = Object_Get(0);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(CodeOf(d->FindEvent(8, 0)), 40);
        if (version < 6) {
            EXPECT_FALSE(d->m_usesPhysics);
            EXPECT_EQ(d->m_vertexCount, 0);
            EXPECT_EQ(d->m_physicsVertices, nullptr);
            continue;
        }
        EXPECT_TRUE(d->m_usesPhysics);
        EXPECT_TRUE(d->m_isSensor);
        EXPECT_EQ(d->m_collisionShape, 2);
        EXPECT_FLOAT_EQ(d->m_density, 0.5f);
        EXPECT_FLOAT_EQ(d->m_restitution, 0.25f);
        EXPECT_EQ(d->m_collisionGroup, 0x12345);
        EXPECT_FLOAT_EQ(d->m_linearDamping, 0.125f);
        EXPECT_FLOAT_EQ(d->m_angularDamping, 0.0625f);
        ASSERT_EQ(d->m_vertexCount, 3);
        ASSERT_NE(d->m_physicsVertices, nullptr);
        EXPECT_FLOAT_EQ(d->m_physicsVertices[2].x, 5);
        EXPECT_FLOAT_EQ(d->m_physicsVertices[2].y, 6);
        if (version < 9) {
            EXPECT_FLOAT_EQ(d->m_friction, 0.2f);
            EXPECT_TRUE(d->m_awake);
            EXPECT_FALSE(d->m_kinematic);
        } else {
            EXPECT_FLOAT_EQ(d->m_friction, 0.75f);
            EXPECT_FALSE(d->m_awake);
            EXPECT_TRUE(d->m_kinematic);
        }
    }
}

// N = 3 with offsets {x, 0, y}: index 1 stays empty, the internal object is number 3.
TEST_F(ObjectTableTest, TableWithAHoleNamesAndTheInternalObject)
{
    TestObject unnamed = Named("");
    unnamed.name.reset();
    Load({Named(""), std::nullopt, unnamed});

    EXPECT_EQ(g_ObjectNumber, 4);
    EXPECT_TRUE(Object_Exists(0));
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_TRUE(Object_Exists(2));
    EXPECT_EQ(g_InternalObjectIndex, 3);
    ASSERT_TRUE(Object_Exists(3));
    EXPECT_STREQ(Object_GetName(3), "__QPInternalObject__3");
    EXPECT_EQ(Object_Get(3)->Events().Count(), 0);

    // An empty name and a missing name both give a null name, not "<undefined>".
    EXPECT_EQ(Object_GetName(0), nullptr);
    EXPECT_EQ(Object_GetName(2), nullptr);
    EXPECT_STREQ(Object_GetName(1), "<undefined>");
    EXPECT_STREQ(Object_GetName(-1), "<undefined>");

    EXPECT_EQ(Object_Find("__QPInternalObject__3"), 3);
    EXPECT_EQ(Object_Find(""), -1);
    EXPECT_EQ(Object_Find("__QPInternalObject__"), -1);

    // object_add continues the numbering.
    EXPECT_EQ(AddInternalObject(), 4);
    EXPECT_STREQ(Object_GetName(4), "__QPInternalObject__4");
    EXPECT_EQ(g_ObjectNumber, 5);

    EXPECT_NE(m_linkOutput.find("Collision Event time(microsecs)="), std::string::npos) << m_linkOutput;
}

TEST_F(ObjectTableTest, FindTakesTheFirstInWalkOrderAndComparesBytes)
{
    // Index 513 shares bucket 1 with index 1 and comes after it; index 0 walks first.
    std::vector<std::optional<TestObject>> objects(514);
    objects[1] = Named("twin");
    objects[513] = Named("twin");
    objects[0] = Named("Twin");
    Load(objects);
    EXPECT_EQ(Object_Find("twin"), 1);
    EXPECT_EQ(Object_Find("Twin"), 0);
    EXPECT_EQ(Object_Find("twi"), -1);
    EXPECT_EQ(Object_Find(nullptr), -1);
}

TEST_F(ObjectTableTest, EveryObjectMayEnterTheCollisionTree)
{
    TestObject bare = Named("bare");
    bare.visible = false;
    Load({bare, Named("child", 0)});
    const int32_t added = AddInternalObject();
    for (int32_t i : {0, 1, g_InternalObjectIndex, added}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Object_Get(i)->m_flags & OBJFLAG_TREE_ALLOWED);
    }
    CObjectDef* d = Object_Get(0);
    d->m_flags = 0xFF;
    d->Clear();
    EXPECT_EQ(d->m_flags, 0x12u);
    EXPECT_EQ(d->m_spriteIndex, -1);
    EXPECT_EQ(d->m_parentIndex, -1);
    EXPECT_EQ(d->m_maskIndex, -1);
    EXPECT_EQ(d->m_name, nullptr);
    EXPECT_EQ(d->Events().Count(), 0);
    EXPECT_GT(d->Events().Capacity(), 0);
    // Clear leaves the children map alone.
    EXPECT_EQ(d->m_children.Count(), 1);
}

TEST_F(ObjectTableTest, NamesAreCopiedOrAdopted)
{
    CObjectDef d(9);
    char text[] = "first";
    d.SetName(text);
    text[0] = 'X';
    EXPECT_STREQ(d.m_name, "first");
    d.SetName("");
    EXPECT_EQ(d.m_name, nullptr);
    char* owned = static_cast<char*>(MEM_ALLOC(6));
    memcpy(owned, "taken", 6);
    d.AdoptName(owned);
    EXPECT_EQ(d.m_name, owned);
}

// The code index is the word at byte 32 of the first action record; without an action
// record, or in a game without code, the event has no code object.
TEST_F(ObjectTableTest, EventLoadTakesTheFirstActionRecord)
{
    ImageWriter w;
    const uint32_t first = w.Here();
    for (int k = 0; k < 8; ++k) w.I32(-1);
    w.I32(0x80000021);   // top bit: cleared by the code object
    const uint32_t second = w.Here();
    for (int k = 0; k < 9; ++k) w.I32(99);
    const uint32_t twoActions = w.I32(2);
    w.U32(first);
    w.U32(second);
    const uint32_t noActions = w.I32(0);
    const uint32_t nullAction = w.I32(1);
    w.U32(0);

    struct Case {
        uint32_t list;
        bool compiled, hasCode;
        int32_t code;
    } cases[] = {
        {twoActions, true, false, 0x21},
        {twoActions, false, true, 0x21},
        {twoActions, false, false, -1},
        {noActions, true, false, -1},
        {nullAction, true, false, -1},
    };
    const bool savedCompiled = g_UseCompiledCode;
    const bool savedHasCode = g_GameHasCode;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        g_UseCompiledCode = c.compiled;
        g_GameHasCode = c.hasCode;
        ObjectEvent e;
        EXPECT_TRUE(e.Load(w.Data() + c.list, w.Data()));
        EXPECT_EQ(CodeOf(&e), c.code);
        delete e.m_code;
    }
    g_UseCompiledCode = savedCompiled;
    g_GameHasCode = savedHasCode;
}

// ---------------------------------------------------------------------------
// Linking and inheritance

TEST_F(ObjectTableTest, ParentsAndChildrenAreLinked)
{
    std::vector<std::optional<TestObject>> objects = {Named("root"), Named("a", 0), Named("b", 0), Named("c", 1),
                                                      Named("far", 100000), Named("gone", 9)};
    Load(objects);
    EXPECT_EQ(Object_Get(1)->m_parent, Object_Get(0));
    EXPECT_EQ(Object_Get(3)->m_parent, Object_Get(1));
    EXPECT_EQ(Object_Get(0)->m_children.Count(), 2);
    EXPECT_NE(Object_Get(0)->m_children.Find(2), nullptr);
    EXPECT_EQ(Object_Get(1)->m_children.Count(), 1);
    // Out of range or missing parents give no pointer.
    EXPECT_EQ(Object_Get(4)->m_parent, nullptr);
    EXPECT_EQ(Object_Get(5)->m_parent, nullptr);
    EXPECT_EQ(Object_Get(5)->m_parentIndex, 9);
}

// A child that defines its own event keeps it; a grandchild takes the nearest ancestor's,
// and every inherited entry names its defining object.
TEST_F(ObjectTableTest, InheritanceNearestWinsAndKeepsOwners)
{
    Load({Named("grand", -1, {{0, 0, 100}, {3, 0, 101}, {2, 1, 102}}), Named("child", 0, {{0, 0, 110}, {2, 1, 111}}),
          Named("grandchild", 1, {{2, 1, 120}})});
    CObjectDef* child = Object_Get(1);
    CObjectDef* grandchild = Object_Get(2);

    EXPECT_EQ(CodeOf(child->FindEvent(0, 0)), 110);
    EXPECT_EQ(child->FindEvent(0, 0)->m_owner, 1);
    EXPECT_EQ(CodeOf(child->FindEvent(3, 0)), 101);
    EXPECT_EQ(child->FindEvent(3, 0)->m_owner, 0);

    EXPECT_EQ(CodeOf(grandchild->FindEvent(0, 0)), 110);
    EXPECT_EQ(grandchild->FindEvent(0, 0)->m_owner, 1);
    EXPECT_EQ(grandchild->FindEvent(3, 0)->m_owner, 0);
    EXPECT_EQ(CodeOf(grandchild->FindEvent(2, 1)), 120);
    // Inherited entries share the defining object's record.
    EXPECT_EQ(grandchild->FindEvent(3, 0), Object_Get(0)->FindEvent(3, 0));

    EXPECT_EQ(grandchild->FindOwnEvent(0, 0), nullptr);
    EXPECT_NE(grandchild->FindOwnEvent(2, 1), nullptr);
    EXPECT_NE(child->FindOwnEvent(0, 0), nullptr);
    EXPECT_EQ(child->FindOwnEvent(3, 0), nullptr);
}

TEST_F(ObjectTableTest, ParentChangeDropsForeignEntriesAndTakesTheNewChain)
{
    Load({Named("oldParent", -1, {{0, 0, 1}, {3, 0, 2}}), Named("newParent", -1, {{8, 0, 3}, {0, 0, 4}}),
          Named("obj", 0, {{3, 0, 5}, {7, 10, 6}})});
    CObjectDef* o = Object_Get(2);
    ASSERT_EQ(CodeOf(o->FindEvent(0, 0)), 1);

    o->RemoveInheritedEvents();
    EXPECT_EQ(o->Events().Count(), 2);
    EXPECT_EQ(o->FindEvent(0, 0), nullptr);
    o->m_parentIndex = 1;
    o->m_parent = Object_Get(1);
    o->InheritEvents();

    EXPECT_EQ(CodeOf(o->FindEvent(0, 0)), 4);
    EXPECT_EQ(CodeOf(o->FindEvent(8, 0)), 3);
    EXPECT_EQ(CodeOf(o->FindEvent(3, 0)), 5);
    EXPECT_EQ(CodeOf(o->FindEvent(7, 10)), 6);
    EXPECT_EQ(o->Events().Count(), 4);
}

TEST_F(ObjectTableTest, IsDescendantOfFollowsParentIndices)
{
    Load({Named("a"), Named("b", 0), Named("c", 1), Named("d", 7), Named("e")});
    CObjectDef* c = Object_Get(2);
    EXPECT_TRUE(c->IsDescendantOf(1));
    EXPECT_TRUE(c->IsDescendantOf(0));
    EXPECT_FALSE(c->IsDescendantOf(2));
    EXPECT_FALSE(c->IsDescendantOf(4));
    EXPECT_FALSE(Object_Get(0)->IsDescendantOf(0));
    // A parent index with no object still counts, and the walk stops there.
    EXPECT_TRUE(Object_Get(3)->IsDescendantOf(7));
    EXPECT_FALSE(Object_Get(3)->IsDescendantOf(-1));
}

// ---------------------------------------------------------------------------
// Collision spreading

// A collides with B and with C; C is a child of B and D a child of C: D receives A's event
// for C. Both index layouts are tried so that either slot order of A's map is met.
TEST_F(ObjectTableTest, CollisionEventsSpreadToTheNearestDefinition)
{
    struct Layout {
        int32_t a, b, c, d, e;
    } layouts[] = {{0, 1, 2, 3, 4}, {0, 2, 1, 4, 3}, {4, 3, 2, 1, 0}};
    for (const Layout& L : layouts) {
        SCOPED_TRACE(L.b * 10 + L.c);
        Object_FreeAll();
        InitObjectTable();
        std::vector<std::optional<TestObject>> objects(5);
        objects[L.a] = Named("A", -1, {{4, L.b, 50}, {4, L.c, 60}});
        objects[L.b] = Named("B");
        objects[L.c] = Named("C", L.b);
        objects[L.d] = Named("D", L.c);
        objects[L.e] = Named("E", L.b);
        Load(objects);

        CObjectDef* a = Object_Get(L.a);
        EXPECT_EQ(CodeOf(a->FindEvent(4, L.b)), 50);
        EXPECT_EQ(CodeOf(a->FindEvent(4, L.c)), 60);
        EXPECT_EQ(CodeOf(a->FindEvent(4, L.d)), 60);
        EXPECT_EQ(CodeOf(a->FindEvent(4, L.e)), 50);
        // Spread entries keep the defining object as owner.
        EXPECT_EQ(a->FindEvent(4, L.e)->m_owner, L.a);
        EXPECT_EQ(a->Events().Count(), 4);
        for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(Object_Get(i)->m_flags & OBJFLAG_COLLISIONS_SPREAD);
    }
}

// A child receives the collision events its parent got by spreading, and its own
// definitions stay nearer.
TEST_F(ObjectTableTest, SpreadEventsReachChildrenOfTheCollidingObject)
{
    // 0 P collides with 1 X; 2 Y is X's child, 3 Z is Y's child; 4 Q is P's child and
    // defines its own collision with Y.
    Load({Named("P", -1, {{4, 1, 70}}), Named("X"), Named("Y", 1), Named("Z", 2), Named("Q", 0, {{4, 2, 80}})});
    CObjectDef* p = Object_Get(0);
    CObjectDef* q = Object_Get(4);
    EXPECT_EQ(CodeOf(p->FindEvent(4, 3)), 70);
    EXPECT_EQ(CodeOf(q->FindEvent(4, 1)), 70);
    EXPECT_EQ(CodeOf(q->FindEvent(4, 2)), 80);
    EXPECT_EQ(CodeOf(q->FindEvent(4, 3)), 80);
    // Collisions with an object that does not exist are not spread and stay as they are.
    EXPECT_EQ(Object_Get(1)->Events().Count(), 0);
}

// The event filter only ever says "surely absent": with more events than filter bits every
// present key is still found, absent keys are not, and removal keeps the rest findable.
TEST(ObjectEventFilterTest, LookupsAgreeWithTheEventsPresent)
{
    MemoryManager::Init();
    CObjectDef object(0);
    ObjectEvent event;
    auto present = [](int32_t type, int32_t subtype) { return (type * 31 + subtype) % 3 == 0; };
    for (int32_t type = 0; type < 15; ++type)
        for (int32_t subtype = 0; subtype < 40; ++subtype)
            if (present(type, subtype)) object.InsertEvent(MakeEventKey(type, subtype), &event);
    object.RemoveEvent(MakeEventKey(3, 0));
    object.RemoveEvent(MakeEventKey(8, 64));   // absent: no change
    for (int32_t type = 0; type < 15; ++type)
        for (int32_t subtype = 0; subtype < 40; ++subtype) {
            const bool expected = present(type, subtype) && !(type == 3 && subtype == 0);
            EXPECT_EQ(object.FindEvent(type, subtype) != nullptr, expected) << type << "," << subtype;
            EXPECT_EQ(object.HasEvent(type, subtype), expected) << type << "," << subtype;
        }
    object.Clear();
    EXPECT_EQ(object.FindEvent(0, 0), nullptr);
    EXPECT_FALSE(object.MayHaveEvent(MakeEventKey(0, 0)));
}

TEST_F(ObjectTableTest, SpreadingRunsOncePerObject)
{
    Load({Named("A", -1, {{4, 1, 1}}), Named("B"), Named("C", 1)});
    CObjectDef* a = Object_Get(0);
    ASSERT_EQ(a->Events().Count(), 2);
    a->RemoveEvent(MakeEventKey(4, 2));
    a->SpreadCollisionEvents();
    EXPECT_EQ(a->Events().Count(), 1);
}

// More pairs than the scratch arrays first hold (256): every pair is still spread.
TEST_F(ObjectTableTest, SpreadingManyPairsGrowsTheScratchArrays)
{
    constexpr int32_t kPairs = 300;
    std::vector<std::optional<TestObject>> objects(1 + 2 * kPairs);
    std::vector<TestEvent> events;
    for (int32_t k = 0; k < kPairs; ++k) {
        const int32_t target = 1 + 2 * k;
        events.push_back({4, target, 1000 + k});
        objects[target] = Named("target");
        objects[target + 1] = Named("targetChild", target);
    }
    objects[0] = Named("A", -1, events);
    Load(objects);
    CObjectDef* a = Object_Get(0);
    EXPECT_EQ(a->Events().Count(), 2 * kPairs);
    for (int32_t k = 0; k < kPairs; ++k) ASSERT_EQ(CodeOf(a->FindEvent(4, 2 + 2 * k)), 1000 + k) << k;
}

// ---------------------------------------------------------------------------
// Instance lists and tree marks

TEST_F(ObjectTableTest, InstancesJoinTheObjectAndEveryAncestor)
{
    Load({Named("grand"), Named("parent", 0), Named("obj", 1), Named("sibling", 1)});
    CObjectDef* grand = Object_Get(0);
    CObjectDef* parent = Object_Get(1);
    CObjectDef* obj = Object_Get(2);
    CObjectDef* sibling = Object_Get(3);

    obj->AddInstance(Fake(1));
    obj->AddInstance(Fake(2));
    sibling->AddInstance(Fake(3));
    parent->AddInstance(Fake(4));

    EXPECT_EQ(Items(obj->m_instances), (std::vector<CInstance*> {Fake(1), Fake(2)}));
    EXPECT_EQ(Items(obj->m_instancesWithDescendants), (std::vector<CInstance*> {Fake(1), Fake(2)}));
    EXPECT_EQ(Items(parent->m_instances), (std::vector<CInstance*> {Fake(4)}));
    EXPECT_EQ(Items(parent->m_instancesWithDescendants), (std::vector<CInstance*> {Fake(1), Fake(2), Fake(3), Fake(4)}));
    EXPECT_EQ(grand->m_instances.Count(), 0);
    EXPECT_EQ(grand->m_instancesWithDescendants.Count(), 4);

    obj->RemoveInstance(Fake(1));
    obj->RemoveInstance(Fake(9));   // absent: nothing happens
    EXPECT_EQ(Items(obj->m_instances), (std::vector<CInstance*> {Fake(2)}));
    EXPECT_EQ(Items(grand->m_instancesWithDescendants), (std::vector<CInstance*> {Fake(2), Fake(3), Fake(4)}));

    // An instance only in the ancestors' lists is still taken out of them.
    sibling->m_instances.Remove(Fake(3));
    sibling->RemoveInstance(Fake(3));
    EXPECT_EQ(sibling->m_instancesWithDescendants.Count(), 0);
    EXPECT_EQ(Items(parent->m_instancesWithDescendants), (std::vector<CInstance*> {Fake(2), Fake(4)}));

    // Only the first node of a doubled instance goes.
    obj->AddInstance(Fake(2));
    obj->RemoveInstance(Fake(2));
    EXPECT_EQ(obj->m_instances.Count(), 1);
    EXPECT_EQ(Items(grand->m_instancesWithDescendants), (std::vector<CInstance*> {Fake(4), Fake(2)}));

    obj->ClearInstanceLists();
    EXPECT_EQ(obj->m_instances.Count(), 0);
    EXPECT_EQ(obj->m_instancesWithDescendants.First(), nullptr);
    EXPECT_EQ(parent->m_instancesWithDescendants.Count(), 2);

    Object_ClearAllInstanceLists();
    EXPECT_EQ(grand->m_instancesWithDescendants.Count(), 0);
    EXPECT_EQ(parent->m_instances.Count(), 0);
}

TEST_F(ObjectTableTest, ListWalkSurvivesRemovingTheCurrentInstance)
{
    CInstanceList list;
    for (uintptr_t i = 1; i <= 4; ++i) list.Append(Fake(i));
    std::vector<CInstance*> seen;
    for (CInstance* i : list) {
        seen.push_back(i);
        list.Remove(i);
    }
    EXPECT_EQ(seen, (std::vector<CInstance*> {Fake(1), Fake(2), Fake(3), Fake(4)}));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
}

TEST_F(ObjectTableTest, MarkInstancesInTreeSkipsMarkedSubtrees)
{
    // 0 -> {1 -> {3}, 2}; 1 already takes part in collision events.
    Load({Named("root"), Named("a", 0), Named("b", 0), Named("a1", 1)});
    Object_Get(1)->m_flags |= OBJFLAG_COLLISION_EVENTS;
    Object_Get(0)->MarkInstancesInTree();
    EXPECT_TRUE(Object_Get(0)->m_flags & OBJFLAG_MARKED_IN_TREE);
    EXPECT_FALSE(Object_Get(1)->m_flags & OBJFLAG_MARKED_IN_TREE);
    EXPECT_TRUE(Object_Get(2)->m_flags & OBJFLAG_MARKED_IN_TREE);
    EXPECT_FALSE(Object_Get(3)->m_flags & OBJFLAG_MARKED_IN_TREE);

    // A marked root is skipped with its subtree.
    Object_Get(1)->m_flags &= ~OBJFLAG_COLLISION_EVENTS;
    Object_Get(0)->MarkInstancesInTree();
    EXPECT_FALSE(Object_Get(1)->m_flags & OBJFLAG_MARKED_IN_TREE);
}

// ---------------------------------------------------------------------------
// Deleting and freeing

TEST_F(ObjectTableTest, DeleteFreesOneObjectAndDetachesItsRelatives)
{
    Load({Named("root"), Named("mid", 0), Named("leaf", 1)});
    const int32_t count = g_ObjectNumber;
    EXPECT_TRUE(Object_Delete(1));
    EXPECT_FALSE(Object_Exists(1));
    EXPECT_EQ(g_ObjectNumber, count);
    EXPECT_EQ(Object_Get(0)->m_children.Count(), 0);
    EXPECT_EQ(Object_Get(2)->m_parent, nullptr);
    EXPECT_FALSE(Object_Get(2)->IsDescendantOf(0));
    // Instances of the leaf no longer reach the deleted object.
    Object_Get(2)->AddInstance(Fake(1));
    EXPECT_EQ(Object_Get(0)->m_instancesWithDescendants.Count(), 0);
    Object_Get(2)->ClearInstanceLists();

    EXPECT_TRUE(Object_Delete(1));
    EXPECT_TRUE(Object_Delete(77));
}

TEST_F(ObjectTableTest, FreeAllLeavesNoTable)
{
    Load({Named("a"), Named("b", 0, {{0, 0, 1}})});
    Object_FreeAll();
    EXPECT_EQ(g_ObjectHash, nullptr);
    EXPECT_EQ(g_ObjectNumber, 0);
    EXPECT_EQ(g_InternalObjectIndex, 0);
    EXPECT_FALSE(Object_Exists(0));
    EXPECT_EQ(Object_Get(0), nullptr);
    EXPECT_STREQ(Object_GetName(0), "<undefined>");
    EXPECT_EQ(Object_Find("a"), -1);
    EXPECT_TRUE(Object_Delete(0));
    Object_ClearAllInstanceLists();
    Object_FreeAll();
}

TEST_F(ObjectTableTest, PrepareReportsTheCountOnTheTraceConsole)
{
    Load({Named("a"), std::nullopt});
    TErrStreamConsole capture;
    tagIConsole* saved = g_TraceConsole;
    g_TraceConsole = &capture;
    EXPECT_TRUE(Object_Prepare());
    g_TraceConsole = saved;
    EXPECT_STREQ(capture.Text(), "Preparing 3 objects:\n");
}

TEST_F(ObjectTableTest, ErrorReportsNameObjectsAndEvents)
{
    Load({Named("obj_enemy"), Named("")});
    EXPECT_STREQ(g_ErrorReportNames.objectName(0), "obj_enemy");
    EXPECT_STREQ(g_ErrorReportNames.objectName(1), "");
    EXPECT_STREQ(g_ErrorReportNames.objectName(5), "<undefined>");
    EXPECT_STREQ(g_ErrorReportNames.eventDescription(4, 0), " Step Eventobj_enemy");
}

// ---------------------------------------------------------------------------
// CHash and event keys

TEST(ObjectHashTest, BucketsByMaskTailInsertionAndFirstMatch)
{
    MemoryManager::Init();
    int values[6] = {};
    CHash<int> hash(512);
    EXPECT_EQ(hash.Mask(), 511);
    hash.Insert(1, &values[0]);
    hash.Insert(513, &values[1]);   // same bucket as 1, after it
    hash.Insert(0, &values[2]);
    hash.Insert(1, &values[3]);     // duplicate key: shadowed by the first
    hash.Insert(-511, &values[4]);  // -511 & 511 == 1
    EXPECT_EQ(hash.Count(), 5);
    EXPECT_EQ(hash.Find(1), &values[0]);
    EXPECT_EQ(hash.Find(513), &values[1]);
    EXPECT_EQ(hash.Find(-511), &values[4]);
    EXPECT_EQ(hash.Find(2), nullptr);

    std::vector<int32_t> order;
    hash.Walk([&](int32_t key, int*) { order.push_back(key); });
    EXPECT_EQ(order, (std::vector<int32_t> {0, 1, 513, 1, -511}));

    EXPECT_EQ(hash.Delete(1), &values[0]);
    EXPECT_EQ(hash.Find(1), &values[3]);
    EXPECT_EQ(hash.Delete(1), &values[3]);
    EXPECT_EQ(hash.Delete(1), nullptr);
    EXPECT_EQ(hash.Count(), 3);
    order.clear();
    hash.Walk([&](int32_t key, int*) { order.push_back(key); });
    EXPECT_EQ(order, (std::vector<int32_t> {0, 513, -511}));
}

TEST(ObjectHashTest, WalkStopsAtANullValueOrOnRequest)
{
    MemoryManager::Init();
    int values[3] = {};
    CHash<int> hash(4);
    hash.Insert(0, &values[0]);
    hash.Insert(1, nullptr);
    hash.Insert(2, &values[2]);
    std::vector<int32_t> seen;
    EXPECT_FALSE(hash.Walk([&](int32_t key, int*) { seen.push_back(key); }));
    EXPECT_EQ(seen, (std::vector<int32_t> {0}));

    hash.Delete(1);
    seen.clear();
    EXPECT_FALSE(hash.Walk([&](int32_t key, int*) {
        seen.push_back(key);
        return false;
    }));
    EXPECT_EQ(seen, (std::vector<int32_t> {0}));
    EXPECT_TRUE(hash.Walk([](int32_t, int*) { return true; }));
}

TEST(EventMapTest, KeysAndHashes)
{
    EXPECT_EQ(MakeEventKey(3, 2), (int64_t {3} << 32) | 2);
    EXPECT_EQ(EventKeyType(MakeEventKey(4, 17)), 4);
    EXPECT_EQ(EventKeySubtype(MakeEventKey(4, 17)), 17);
    // The subtype is sign-extended over the type.
    EXPECT_EQ(MakeEventKey(4, -1), int64_t {-1});
    // High half of key × 0x9E3779B97F4A7C55, plus 1.
    EXPECT_EQ(CEventKeyTraits::Hash(0), 1u);
    EXPECT_EQ(CEventKeyTraits::Hash(MakeEventKey(1, 0)), 0x7F4A7C56u);
    EXPECT_EQ(CEventKeyTraits::Hash(MakeEventKey(0, 1)), 0x9E3779B9u + 1u);
    EXPECT_EQ(EventMap::StoredHash(MakeEventKey(0, 1)), static_cast<int32_t>((0x9E3779B9u + 1u) & 0x7FFFFFFFu));
}

} // namespace
