// The layer manager: depth order, merging, element order, the id maps and their cache, the
// pools, and instances placed on layers and following their depth.
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Instances.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LayerTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        InitObjectTable();
        m_savedRoomHooks = g_RoomStateHooks;
        m_savedInstanceHooks = g_InstanceHooks;
        m_savedLayers = LayerSystemOn;
        m_savedLastId = LastInstanceId;
        LayerSystemOn = true;
        m_object = Object_Get(AddInternalObject());
        room = new CRoom;
        Room_SetCurrent(room);
        MarkedForRemovalCount = 0;
    }
    void TearDown() override
    {
        delete room;
        Room_SetCurrent(nullptr);
        g_RoomStateHooks = m_savedRoomHooks;
        g_InstanceHooks = m_savedInstanceHooks;
        LayerSystemOn = m_savedLayers;
        LastInstanceId = m_savedLastId;
        MarkedForRemovalCount = 0;
        ResetCollisionTree();
        RuntimeTest::TearDown();
        Object_FreeAll();
    }

    // An instance of the test object at a (fractional) depth, registered in the room.
    CInstance* Make(float depth, int32_t layerId = -1)
    {
        CInstance* i = CInstance::Create(++LastInstanceId, m_object->m_index, true, 0, 0);
        i->m_depth = depth;
        i->m_layerId = layerId;
        room->AddInstance(i);
        return i;
    }

    // Depths of the room's layers in list order, checked against the backward walk and count.
    std::vector<int32_t> Depths() const
    {
        std::vector<int32_t> forward, backward;
        for (CLayer* l = room->m_layers.first; l; l = l->m_next) forward.push_back(l->m_depth);
        for (CLayer* l = room->m_layers.last; l; l = l->m_previous) backward.insert(backward.begin(), l->m_depth);
        EXPECT_EQ(forward, backward);
        EXPECT_EQ(static_cast<int32_t>(forward.size()), room->m_layers.count);
        return forward;
    }
    std::vector<CLayer*> Layers() const
    {
        std::vector<CLayer*> all;
        for (CLayer* l = room->m_layers.first; l; l = l->m_next) all.push_back(l);
        return all;
    }
    static std::vector<int32_t> ElementIds(CLayer* layer)
    {
        std::vector<int32_t> ids;
        for (CLayerElement* e = layer->m_elements.first; e; e = e->m_next) ids.push_back(e->m_id);
        EXPECT_EQ(static_cast<int32_t>(ids.size()), layer->m_elements.count);
        return ids;
    }
    // The invariant of an instance on a layer: map entry, element, layer id.
    void ExpectOnLayer(CInstance* i, CLayer* layer)
    {
        ASSERT_TRUE(i->m_instanceFlags & INSTANCE_FLAG_ON_LAYER) << i->m_id;
        EXPECT_EQ(i->m_layerId, layer->m_id);
        CLayerInstanceElement* e = FindInstanceElement(room, i->m_id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_instance, i);
        EXPECT_EQ(e->m_layer, layer);
        EXPECT_EQ(GetInstanceLayerId(room, i->m_id), layer->m_id);
    }

    CRoom* room = nullptr;
    CObjectDef* m_object = nullptr;
    RoomStateHooks m_savedRoomHooks {};
    InstanceHooks m_savedInstanceHooks {};
    bool m_savedLayers = false;
    int32_t m_savedLastId = 0;
};

// Inserted layers go after equal depths; a lowered layer goes before them, a raised one after.
TEST_F(LayerTest, LayersKeepDepthOrderWithEqualDepthRules)
{
    CLayer* a = CreateLayer(room, 10, "Alpha");
    CLayer* b = CreateLayer(room, 10, "Beta");
    CLayer* low = CreateLayer(room, 20, nullptr);
    CLayer* high = CreateLayer(room, 0, "High");
    EXPECT_EQ(Layers(), std::vector<CLayer*>({high, a, b, low}));
    SetLayerDepth(room, low, 10, false);
    EXPECT_EQ(Layers(), std::vector<CLayer*>({high, low, a, b}));
    SetLayerDepth(room, high, 10, false);
    EXPECT_EQ(Layers(), std::vector<CLayer*>({low, a, b, high}));
    SetLayerDepthById(room, a->m_id, -3, true);
    EXPECT_EQ(Layers(), std::vector<CLayer*>({a, low, b, high}));
    EXPECT_EQ(Depths(), std::vector<int32_t>({-3, 10, 10, 10}));

    EXPECT_EQ(FindLayerByName(room, "bETA"), b);
    EXPECT_EQ(FindLayerByName(room, "Bet"), nullptr);
    EXPECT_EQ(FindLayerById(room, high->m_id), high);
    EXPECT_EQ(GetLayerDepthById(room, a->m_id), -3);
    EXPECT_EQ(GetLayerDepthById(room, 987654), -1);
    EXPECT_EQ(GetLayerByIndex(room, 2), b);
    EXPECT_EQ(GetLayerByIndex(room, 4), nullptr);
    EXPECT_EQ(GetLayerByIndex(room, -1), nullptr);
    EXPECT_EQ(FindLayerAtDepth(room, 10, false), low);
    EXPECT_EQ(FindLayerAtDepth(room, 10, true), nullptr);
    SetLayerName(low, "Named");
    EXPECT_EQ(FindLayerByName(room, "named"), low);
}

// New ids lie above every id handed out or loaded, whichever is larger.
TEST_F(LayerTest, NewLayerIdsLieAboveLoadedIds)
{
    const int32_t savedLoaded = HighestLoadedLayerId;
    SetHighestLoadedLayerId(LastLayerId + 1000);
    CLayer* a = CreateLayer(room, 0, "a");
    EXPECT_EQ(a->m_id, HighestLoadedLayerId + 1);
    CLayer* b = CreateDynamicLayer(room, 0);
    EXPECT_EQ(b->m_id, a->m_id + 1);
    EXPECT_TRUE(b->m_dynamic);
    EXPECT_EQ(b->m_name, nullptr);
    SetHighestLoadedLayerId(savedLoaded);
}

// Raising a dynamic layer onto another dynamic layer merges it (elements appended, deactivated
// instance elements last); lowering never merges.
TEST_F(LayerTest, RaisingADynamicLayerMergesLoweringDoesNot)
{
    CInstance* kept = Make(110);
    CInstance* sleeper = Make(110);
    sleeper->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    CLayer* target = FindLayerById(room, kept->m_layerId);
    RepositionInstanceElement(room, sleeper);
    CInstance* mover = Make(100);
    CLayer* moving = FindLayerById(room, mover->m_layerId);
    CLayerSpriteElement* sprite = NewSpriteElement();
    AddLayerElement(room, moving, sprite, true);
    const std::vector<int32_t> targetIds = ElementIds(target), movingIds = ElementIds(moving);
    ASSERT_EQ(targetIds.back(), FindInstanceElement(room, sleeper->m_id)->m_id);

    SetLayerDepth(room, moving, 110, true);
    EXPECT_EQ(Layers(), std::vector<CLayer*>({target}));
    EXPECT_EQ(FindLayerById(room, mover->m_layerId), target);
    EXPECT_EQ(sprite->m_layer, target);
    std::vector<int32_t> expected = {targetIds[0]};
    expected.insert(expected.end(), movingIds.begin(), movingIds.end());
    expected.push_back(targetIds[1]);
    EXPECT_EQ(ElementIds(target), expected);
    ExpectOnLayer(mover, target);

    CLayer* other = CreateDynamicLayer(room, 200);
    SetLayerDepth(room, other, 110, true);
    EXPECT_EQ(Layers(), std::vector<CLayer*>({other, target}));
}

// Other kinds go after the run of active instance elements at the front, or to the front
// when the list does not start with one.
TEST_F(LayerTest, ElementsAreOrderedActiveInstancesOthersDeactivated)
{
    CLayer* layer = CreateLayer(room, 5, "L");
    CInstance* a = Make(0, layer->m_id);
    CInstance* b = Make(0, layer->m_id);
    const int32_t ea = FindInstanceElement(room, a->m_id)->m_id, eb = FindInstanceElement(room, b->m_id)->m_id;
    EXPECT_EQ(ElementIds(layer), std::vector<int32_t>({eb, ea}));
    EXPECT_FLOAT_EQ(a->m_depth, 5);   // takes the layer's depth

    const int32_t sprite = AddLayerElement(room, layer, NewSpriteElement(), true);
    EXPECT_EQ(ElementIds(layer), std::vector<int32_t>({eb, ea, sprite}));
    b->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    RepositionInstanceElement(room, b);
    a->m_instanceFlags |= INSTANCE_FLAG_DEACTIVATED;
    RepositionInstanceElement(room, a);
    EXPECT_EQ(ElementIds(layer), std::vector<int32_t>({sprite, eb, ea}));
    const int32_t tile = AddLayerElement(room, layer, NewTileElement(), true);
    EXPECT_EQ(ElementIds(layer), std::vector<int32_t>({tile, sprite, eb, ea}));
    EXPECT_EQ(tile, sprite + 1);
}

// Ids come from one counter; the cache answers a repeated lookup and is cleared on removal.
TEST_F(LayerTest, ElementLookupsUseTheMapAndTheOneEntryCache)
{
    CLayer* layer = CreateLayer(room, 0, "L");
    CLayerSpriteElement* s = NewSpriteElement();
    s->m_name = "Ship";
    const int32_t first = AddLayerElement(room, layer, s, false);
    const int32_t second = AddLayerElement(room, layer, NewTileElement(), false);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(ElementIdCounter, second + 1);

    CLayer* out = nullptr;
    EXPECT_EQ(FindLayerElementById(room, first, &out), s);
    EXPECT_EQ(out, layer);
    EXPECT_EQ(room->m_lastElementFound, s);
    // The cache answers even once the map no longer would.
    room->m_elementMap.Delete(first);
    EXPECT_EQ(FindLayerElementById(room, first), s);
    room->m_elementMap.Insert(first, s);
    EXPECT_EQ(FindLayerElementByName(room, "SHIP", &out), s);
    EXPECT_EQ(FindElementInLayerById(layer, second)->m_id, second);

    DeleteLayerElement(room, first, true, false);
    EXPECT_EQ(room->m_lastElementFound, nullptr);
    EXPECT_EQ(FindLayerElementById(room, first), nullptr);
    EXPECT_EQ(ElementIds(layer), std::vector<int32_t>({second}));
    // Ids are not reused.
    EXPECT_EQ(AddLayerElement(room, layer, NewSpriteElement(), false), second + 1);
}

// The initialise-now flag readies plain kinds; without it they wait for room start.
TEST_F(LayerTest, PlainElementsAreReadiedByTheFlagOrByRoomStart)
{
    CLayer* layer = CreateLayer(room, 0, "L");
    CLayerSpriteElement* now = NewSpriteElement();
    CLayerSpriteElement* later = NewSpriteElement();
    AddLayerElement(room, layer, now, true);
    AddLayerElement(room, layer, later, false);
    EXPECT_TRUE(now->m_initialised);
    EXPECT_FALSE(later->m_initialised);
    InitRoomLayers(room);
    EXPECT_TRUE(later->m_initialised);
    ResetRoomLayers(room);
    EXPECT_FALSE(now->m_initialised);
}

TEST_F(LayerTest, EmptiedDynamicLayersGoOnlyWhenAsked)
{
    struct Case {
        bool dynamic, destroyFlag, layerStays;
    };
    const Case cases[] = {{true, true, false}, {true, false, true}, {false, true, true}};
    for (const Case& c : cases) {
        CLayer* layer = c.dynamic ? CreateDynamicLayer(room, 7) : CreateLayer(room, 7, "n");
        const int32_t layerId = layer->m_id;
        const int32_t id = AddLayerElement(room, layer, NewSpriteElement(), true);
        DeleteLayerElement(room, id, c.destroyFlag, false);
        EXPECT_EQ(FindLayerById(room, layerId) != nullptr, c.layerStays) << c.dynamic << c.destroyFlag;
        if (c.layerStays) DestroyLayer(room, layerId);
        EXPECT_EQ(GetLayerCount(room), 0);
    }
}

TEST_F(LayerTest, AddingAtADepthUsesOrMakesALayer)
{
    CLayer* named = CreateLayer(room, 40, "n");
    EXPECT_EQ(AddLayerElementAtDepth(room, 30, NewSpriteElement(), true, false), -1);
    const int32_t onNamed = AddLayerElementAtDepth(room, 40, NewSpriteElement(), true, false);
    EXPECT_EQ(FindLayerElementById(room, onNamed)->m_layer, named);
    const int32_t onDynamic = AddLayerElementAtDepth(room, 40, NewSpriteElement(), true, true);
    CLayer* made = FindLayerElementById(room, onDynamic)->m_layer;
    EXPECT_NE(made, named);
    EXPECT_TRUE(made->m_dynamic);
    EXPECT_EQ(Layers(), std::vector<CLayer*>({named, made}));
    EXPECT_EQ(FindLayerElementById(room, AddLayerElementAtDepth(room, 40, NewSpriteElement(), true, true))->m_layer, made);
}

// Destroying a layer destroys the instances of its instance elements (never id -14).
TEST_F(LayerTest, DestroyingALayerDestroysItsInstances)
{
    CLayer* layer = CreateLayer(room, 3, "Doomed");
    CInstance* a = Make(0, layer->m_id);
    CInstance* b = Make(0, layer->m_id);
    CLayerInstanceElement* keep = NewInstanceElement();
    keep->m_instanceId = LAYER_INSTANCE_ID_KEEP;
    AddLayerElement(room, layer, keep, false);
    const int32_t layerId = layer->m_id;
    DestroyLayer(room, layerId);
    EXPECT_EQ(FindLayerById(room, layerId), nullptr);
    for (CInstance* i : {a, b}) {
        EXPECT_TRUE(i->m_instanceFlags & INSTANCE_FLAG_DESTROYED);
        EXPECT_FALSE(i->m_instanceFlags & INSTANCE_FLAG_ON_LAYER);
        EXPECT_EQ(i->m_layerId, -1);
        EXPECT_EQ(FindInstanceElement(room, i->m_id), nullptr);
    }
    EXPECT_EQ(MarkedForRemovalCount, 2);
    RemoveMarkedInstances(room);
    EXPECT_EQ(room->m_active.count, 0);
}

// The 33rd record of a 32-record pool allocates 32 more, the next refill 64.
TEST_F(LayerTest, PoolsGrowInDoublingBatches)
{
    InitLayerPools();
    std::vector<CLayer*> taken;
    const LayerPoolState start = GetLayerPoolState(0);
    ASSERT_TRUE(start.created);
    for (int32_t i = 0; i < start.freeCount; ++i) taken.push_back(NewLayer());
    EXPECT_EQ(GetLayerPoolState(0).freeCount, 0);
    EXPECT_EQ(GetLayerPoolState(0).madeCount, start.madeCount);
    taken.push_back(NewLayer());
    const LayerPoolState grown = GetLayerPoolState(0);
    EXPECT_EQ(grown.madeCount, start.madeCount + start.batchSize);
    EXPECT_EQ(grown.batchSize, 2 * start.batchSize);
    for (int32_t i = 0; i < grown.freeCount + 1; ++i) taken.push_back(NewLayer());
    EXPECT_EQ(GetLayerPoolState(0).madeCount, grown.madeCount + grown.batchSize);
    // A returned record is the next one handed out, reset to the defaults.
    CLayer* last = taken.back();
    last->m_depth = 99;
    ReleaseLayer(last);
    taken.pop_back();
    CLayer* again = NewLayer();
    EXPECT_EQ(again, last);
    EXPECT_EQ(again->m_depth, 0);
    EXPECT_EQ(again->m_id, -1);
    EXPECT_TRUE(again->m_visible);
    taken.push_back(again);
    for (CLayer* l : taken) ReleaseLayer(l);
}

// ---------------------------------------------------------------------------
// Instances on layers

TEST_F(LayerTest, InstancesGoToTheDynamicLayerOfTheirDepth)
{
    CLayer* named = CreateLayer(room, 100, "Named");
    CInstance* a = Make(100.7f);
    CInstance* b = Make(100.2f);
    CInstance* c = Make(-0.5f);
    CLayer* dyn100 = FindLayerById(room, a->m_layerId);
    ASSERT_NE(dyn100, nullptr);
    EXPECT_TRUE(dyn100->m_dynamic);
    EXPECT_NE(dyn100, named);
    ExpectOnLayer(b, dyn100);
    CLayer* dyn0 = FindLayerById(room, c->m_layerId);
    EXPECT_EQ(dyn0->m_depth, 0);
    EXPECT_EQ(Layers(), std::vector<CLayer*>({dyn0, named, dyn100}));
    EXPECT_FLOAT_EQ(a->m_depth, 100);   // the layer's depth

    // A wanted layer id wins over the depth.
    CInstance* d = Make(5, named->m_id);
    ExpectOnLayer(d, named);
    EXPECT_FLOAT_EQ(d->m_depth, 100);
    // A wanted layer the room lacks falls back to the depth.
    CInstance* e = Make(0, 424242);
    ExpectOnLayer(e, dyn0);

    // Removing the last instance of a dynamic layer destroys it; a named layer stays.
    const int32_t dyn0Id = dyn0->m_id;
    RemoveInstanceFromLayer(room, c);
    EXPECT_NE(FindLayerById(room, dyn0Id), nullptr);
    RemoveInstanceFromLayer(room, e);
    EXPECT_EQ(FindLayerById(room, dyn0Id), nullptr);
    RemoveInstanceFromLayer(room, d);
    EXPECT_EQ(FindLayerById(room, named->m_id), named);
    EXPECT_FALSE(d->m_instanceFlags & INSTANCE_FLAG_ON_LAYER);
    EXPECT_EQ(d->m_layerId, -1);
}

TEST_F(LayerTest, WithoutTheLayerSystemNothingIsPlaced)
{
    LayerSystemOn = false;
    CInstance* a = Make(10);
    EXPECT_FALSE(a->m_instanceFlags & INSTANCE_FLAG_ON_LAYER);
    EXPECT_EQ(GetLayerCount(room), 0);
}

// The deactivated-list flag puts a new element at the end of its layer.
TEST_F(LayerTest, InstancesHeldDeactivatedGetTheirElementAtTheEnd)
{
    CLayer* layer = CreateLayer(room, 0, "L");
    const int32_t sprite = AddLayerElement(room, layer, NewSpriteElement(), true);
    CInstance* held = CInstance::Create(++LastInstanceId, m_object->m_index, true, 0, 0);
    held->m_instanceFlags |= INSTANCE_FLAG_ON_DEACTIVATED_LIST;
    held->m_layerId = layer->m_id;
    room->AddInstance(held);
    CInstance* live = Make(0, layer->m_id);
    EXPECT_EQ(ElementIds(layer), std::vector<int32_t>({FindInstanceElement(room, live->m_id)->m_id, sprite,
                                                       FindInstanceElement(room, held->m_id)->m_id}));
}

TEST_F(LayerTest, RepeatedPlacementAndWrongLayersAreReported)
{
    CLayer* one = CreateLayer(room, 0, "One");
    CLayer* two = CreateLayer(room, 0, "Two");
    CInstance* a = Make(0, one->m_id);
    testing::internal::CaptureStdout();
    AddInstanceToLayer(room, two, a);   // on a layer already: silently nothing
    a->m_instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    AddInstanceToLayer(room, two, a);   // its element is still bound
    a->m_instanceFlags |= INSTANCE_FLAG_ON_LAYER;
    DetachInstanceFromLayer(room, two, a);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Attempting to add instance " + std::to_string(a->m_id) + " multiple times to a layer\n" +
                       "Layer system integrity compromised, instance " + std::to_string(a->m_id) + " not on layer " +
                       std::to_string(two->m_id) + "\n");
    ExpectOnLayer(a, one);
    EXPECT_EQ(two->m_elements.count, 0);
}

// Depth changes: a dynamic layer of its own follows the instance within 20; otherwise the
// instance moves to the dynamic layer of its new depth.
TEST_F(LayerTest, DepthChangesFollowLayers)
{
    struct Case {
        const char* what;
        float from, to;
        std::vector<int32_t> others;   // dynamic layers present beforehand
        bool shareLayer;               // a second instance on the mover's layer
        std::vector<int32_t> depthsAfter;
        bool sameLayer;                // the mover keeps its layer
    };
    const Case cases[] = {
        {"raise onto an existing layer merges", 100, 110, {110}, false, {110}, false},
        {"raise alone moves the layer", 100, 110, {}, false, {110}, true},
        {"far move changes layer, old one goes", 100, 130, {}, false, {130}, false},
        {"lowering never merges", 110, 100, {100}, false, {100, 100}, true},
        {"shared layer: the instance leaves", 100, 105, {}, true, {100, 105}, false},
        {"same integer depth: nothing", 100, 100.6f, {}, false, {100}, true},
    };
    for (const Case& c : cases) {
        for (int32_t d : c.others) CreateDynamicLayer(room, d);
        CInstance* mover = Make(c.from);
        const int32_t before = mover->m_layerId;   // records are reused: compare ids
        if (c.shareLayer) Make(c.from);
        mover->m_depth = c.to;
        UpdateInstanceLayerForDepth(room, mover);
        EXPECT_EQ(Depths(), c.depthsAfter) << c.what;
        CLayer* after = FindLayerById(room, mover->m_layerId);
        ASSERT_NE(after, nullptr) << c.what;
        ExpectOnLayer(mover, after);
        EXPECT_EQ(after->m_depth, static_cast<int32_t>(c.to)) << c.what;
        EXPECT_EQ(after->m_id == before, c.sameLayer) << c.what;
        if (std::string(c.what) == "lowering never merges") {
            EXPECT_EQ(room->m_layers.first, after);
        }
        room->Clear();
        room->ResetLayerMaps();
    }
    // A named layer does not follow: the instance leaves it and the layer stays.
    CLayer* named = CreateLayer(room, 50, "Fixed");
    CInstance* i = Make(0, named->m_id);
    i->m_depth = 55;
    UpdateInstanceLayerForDepth(room, i);
    EXPECT_EQ(Depths(), std::vector<int32_t>({50, 55}));
    EXPECT_TRUE(FindLayerById(room, i->m_layerId)->m_dynamic);
}

// instance_create_layer: by id, by name, and the two missing-layer reports.
TEST_F(LayerTest, CreatingOnALayer)
{
    CLayer* layer = CreateLayer(room, 12, "Actors");
    CInstance* byId = CreateInstanceOnLayer(m_object->m_index, layer->m_id, 4, 5);
    ASSERT_NE(byId, nullptr);
    ExpectOnLayer(byId, layer);
    EXPECT_FLOAT_EQ(byId->m_depth, 12);
    EXPECT_TRUE(byId->m_instanceFlags & INSTANCE_FLAG_CREATED);
    CInstance* byName = CreateInstanceOnNamedLayer(m_object->m_index, "actors", 0, 0);
    ASSERT_NE(byName, nullptr);
    ExpectOnLayer(byName, layer);
    EXPECT_EQ(room->m_active.count, 2);

    testing::internal::CaptureStdout();
    EXPECT_EQ(CreateInstanceOnLayer(m_object->m_index, 555555, 0, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Specified layer does not exist");
    g_SuppressErrors = true;
    EXPECT_EQ(CreateInstanceOnNamedLayer(m_object->m_index, "Nope", 0, 0), nullptr);
    EXPECT_TRUE(g_SuppressedErrorRaised);
    g_SuppressErrors = false;
    EXPECT_EQ(room->m_active.count, 2);
}

// Room end unbinds instance elements and leaves them; room start binds them again.
TEST_F(LayerTest, RoomEndAndStartUnbindAndRebindInstanceElements)
{
    CLayer* layer = CreateLayer(room, 0, "L");
    CInstance* a = Make(0, layer->m_id);
    CLayerInstanceElement* element = FindInstanceElement(room, a->m_id);
    ResetRoomLayers(room);
    EXPECT_FALSE(a->m_instanceFlags & INSTANCE_FLAG_ON_LAYER);
    EXPECT_EQ(a->m_layerId, -1);
    EXPECT_EQ(element->m_instance, nullptr);
    EXPECT_EQ(FindInstanceElement(room, a->m_id), element);
    InitRoomLayers(room);
    ExpectOnLayer(a, layer);
    EXPECT_EQ(FindInstanceElement(room, a->m_id), element);
    EXPECT_EQ(layer->m_elements.count, 1);
}

} // namespace
