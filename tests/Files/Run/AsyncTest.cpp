// Asynchronous requests: posting, the delivery pass with async_load, the request records
// and their response-header maps.
#include "EventPassFixture.h"
#include "Files/Code/Code_Value.h"
#include "Files/Code/Variable_BuiltIn_Instance.h"
#include "Files/Run/Run_Async.h"
#include "Files/Support/Support_Data_Structures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ids = std::vector<int32_t>;

// What an asynchronous event saw: the instance, the event, async_load and the map's "k".
struct Seen {
    int32_t id;
    int32_t subtype;
    int32_t asyncLoad;
    double k;
};
std::vector<Seen> s_seen;
// A map and event number that the posting handler posts once.
int32_t s_postFromHandler = -1;

double ValueOfK(int32_t map)
{
    CDS_Map* m = GetDsMap(map);
    if (!m) return -1;
    RValue key = MakeUndefined();
    InitStringValue(&key, "k");
    key.flags = 0;
    DsMapEntry* e = m->Find(&key);
    FreeValue(&key);
    return e && e->value.Kind() == VALUE_REAL ? e->value.real : -1;
}

RValue* SeeAsync(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    s_seen.push_back({static_cast<CInstance*>(self)->m_id, EventContext.subtype, AsyncLoadMap, ValueOfK(AsyncLoadMap)});
    if (s_postFromHandler >= 0) {
        PostAsyncEvent(CreateDsMap(1, "k", 9.0, nullptr), s_postFromHandler);
        s_postFromHandler = -1;
    }
    return result;
}

// As a handler's ds_map_destroy(async_load) followed by a ds_map_create, which takes the
// freed slot.
int32_t s_replacement = -1;
RValue* ReplaceAsyncMap(QPObjectBase*, QPObjectBase*, RValue* result, int, RValue**)
{
    DestroyDsMap(AsyncLoadMap);
    s_replacement = CreateDsMap(1, "k", 2.0, nullptr);
    return result;
}

enum : int32_t { kSeeAsync = testsupport::kEventFunctionCount, kReplaceAsyncMap, kFunctionCount };

CompiledScriptEntry s_table[kFunctionCount] = {
    {"ksl_Run_test_Record", &testsupport::RecordEvent, nullptr},
    {"ksl_Run_test_Spawn", &testsupport::SpawnEvent, nullptr},
    {"ksl_Run_test_SeeAsync", &SeeAsync, nullptr},
    {"ksl_Run_test_ReplaceAsyncMap", &ReplaceAsyncMap, nullptr},
};

std::vector<int32_t> s_freedBuffers;

class AsyncTest : public testsupport::EventPassTest {
protected:
    void SetUp() override
    {
        EventPassTest::SetUp();
        Link(s_table, kFunctionCount);
        s_seen.clear();
        s_freedBuffers.clear();
        s_postFromHandler = -1;
        AsyncLoadMap = -1;
        m_savedHooks = g_AsyncHooks;
        g_AsyncHooks.freeBuffer = [](int32_t index) { s_freedBuffers.push_back(index); };
        m_mapsBefore = CountDsMaps();
    }
    void TearDown() override
    {
        // Deliver what a test left, so no record outlives it.
        for (HTTP_REQ_CONTEXT* r = g_AsyncRequestHead; r; r = r->next) {
            r->active = true;
            r->state = ASYNC_STATE_FINISHED;
        }
        ProcessAsyncRequests();
        g_AsyncHooks = m_savedHooks;
        EventPassTest::TearDown();
    }

    // An object whose asynchronous events of these numbers record what they saw.
    CObjectDef* Listener(std::initializer_list<int32_t> numbers)
    {
        CObjectDef* object = MakeObject();
        for (int32_t n : numbers) AddEvent(object, EVENT_OTHER, n, kSeeAsync);
        BuildEventObjectLists();
        return object;
    }

    static int32_t MapWithK(double k) { return CreateDsMap(1, "k", k, nullptr); }

    static int32_t RecordCount()
    {
        int32_t n = 0;
        for (HTTP_REQ_CONTEXT* r = g_AsyncRequestHead; r; r = r->next) ++n;
        return n;
    }

    AsyncHooks m_savedHooks {};
    int32_t m_mapsBefore = 0;
};

// A posted event reaches every live instance with the event on the next pass, with its map
// as async_load; the map is freed afterwards and nothing is delivered twice.
TEST_F(AsyncTest, PostedEventIsDeliveredOnceWithItsMap)
{
    CObjectDef* listener = Listener({ASYNC_EVENT_HTTP});
    CInstance* a = Spawn(listener);
    CInstance* dead = Spawn(listener);
    CInstance* asleep = Spawn(listener);
    CInstance* b = Spawn(listener);
    dead->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    asleep->SetDeactivated(true);
    const int32_t map = MapWithK(7);
    PostAsyncEvent(map, ASYNC_EVENT_HTTP);
    ASSERT_TRUE(s_seen.empty());

    ProcessAsyncRequests();
    ASSERT_EQ(s_seen.size(), 2u);
    EXPECT_EQ(s_seen[0].id, a->m_id);
    EXPECT_EQ(s_seen[1].id, b->m_id);
    for (const Seen& s : s_seen) {
        EXPECT_EQ(s.subtype, ASYNC_EVENT_HTTP);
        EXPECT_EQ(s.asyncLoad, map);
        EXPECT_EQ(s.k, 7);
    }
    EXPECT_EQ(AsyncLoadMap, -1);
    EXPECT_EQ(GetDsMap(map), nullptr);
    EXPECT_EQ(CountDsMaps(), m_mapsBefore);
    EXPECT_EQ(g_AsyncRequestHead, nullptr);

    ProcessAsyncRequests();
    EXPECT_EQ(s_seen.size(), 2u);
}

// Posting order is delivery order, each event with its own map; an event posted by a
// handler goes out in the same pass; an instance that a handler makes misses that event.
TEST_F(AsyncTest, EventsGoInPostingOrderAndHandlerPostsInTheSamePass)
{
    CObjectDef* listener = Listener({ASYNC_EVENT_HTTP, ASYNC_EVENT_SYSTEM});
    CObjectDef* spawner = MakeObject();
    AddEvent(spawner, EVENT_OTHER, ASYNC_EVENT_SYSTEM, testsupport::kSpawn);
    BuildEventObjectLists();
    CInstance* a = Spawn(listener);
    CInstance* s = Spawn(spawner);
    PostAsyncEvent(MapWithK(1), ASYNC_EVENT_HTTP);
    PostAsyncEvent(MapWithK(2), ASYNC_EVENT_SYSTEM);
    s_postFromHandler = ASYNC_EVENT_SYSTEM;

    ProcessAsyncRequests();
    ASSERT_EQ(s_seen.size(), 3u);
    EXPECT_EQ(s_seen[0].k, 1);
    EXPECT_EQ(s_seen[1].k, 2);
    EXPECT_EQ(s_seen[2].k, 9);   // posted by the first handler, after the second
    EXPECT_NE(s_seen[0].asyncLoad, -1);
    EXPECT_EQ(s_seen[0].id, a->m_id);
    // The instance made by the first system event gets only the second; those made by
    // the second get nothing.
    EXPECT_EQ(Received(EVENT_OTHER, ASYNC_EVENT_SYSTEM), Ids({s->m_id, s->m_id, s->m_id + 1}));
    EXPECT_EQ(spawner->m_instances.Count(), 4);
    EXPECT_EQ(CountDsMaps(), m_mapsBefore);
}

// Numbers outside 60..75 and 65 run nothing, but their maps are freed and records deleted.
TEST_F(AsyncTest, UndeliveredNumbersStillFreeTheirMaps)
{
    Spawn(Listener({59, 64, 65, 66, 76}));
    for (int32_t n : {59, 64, 65, 66, 76}) PostAsyncEvent(MapWithK(n), n);
    ProcessAsyncRequests();
    std::vector<int32_t> delivered;
    for (const Seen& s : s_seen) delivered.push_back(s.subtype);
    EXPECT_EQ(delivered, std::vector<int32_t>({64, 66}));
    EXPECT_EQ(CountDsMaps(), m_mapsBefore);
    EXPECT_EQ(RecordCount(), 0);
}

// An inactive record is passed over (its tick does not run) until it is active again;
// the tick runs before the state is looked at, so a tick may finish its record.
TEST_F(AsyncTest, InactiveRecordsArePassedOverAndTicksRunFirst)
{
    Spawn(Listener({ASYNC_EVENT_DIALOG}));
    static int32_t s_ticks;
    s_ticks = 0;
    auto* record = new HTTP_REQ_CONTEXT(
        "dialog", 0,
        [](HTTP_REQ_CONTEXT*, void*, int32_t* load) {
            *load = MapWithK(3);
            return ASYNC_EVENT_DIALOG;
        },
        nullptr, nullptr, true);
    record->tick = [](HTTP_REQ_CONTEXT* r) {
        if (++s_ticks == 2) r->state = ASYNC_STATE_FINISHED;
    };
    record->active = false;
    record->state = ASYNC_STATE_FINISHED;
    ProcessAsyncRequests();
    EXPECT_EQ(s_ticks, 0);
    EXPECT_TRUE(s_seen.empty());
    EXPECT_EQ(RecordCount(), 1);

    record->active = true;
    record->state = ASYNC_STATE_RUNNING;
    ProcessAsyncRequests();
    EXPECT_EQ(s_ticks, 1);
    EXPECT_TRUE(s_seen.empty());
    ProcessAsyncRequests();
    ASSERT_EQ(s_seen.size(), 1u);
    EXPECT_EQ(s_seen[0].k, 3);
    EXPECT_EQ(RecordCount(), 0);
    EXPECT_EQ(CountDsMaps(), m_mapsBefore);
}

// Records of every kind take their ids from one counter; each owns a header map that lives
// until the record is deleted; a record's data block starts as 0xFF bytes.
TEST_F(AsyncTest, OneIdCounterForEveryKindOfRecord)
{
    const int32_t first = g_AsyncRequestCounter;
    auto* request = new HTTP_REQ_CONTEXT("http://example.invalid/a", 4, nullptr, nullptr, nullptr, false);
    PostAsyncEvent(MapWithK(1), ASYNC_EVENT_HTTP);
    auto* second = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(request->id, first);
    EXPECT_EQ(second->id, first + 2);
    EXPECT_EQ(g_AsyncRequestCounter, first + 3);
    // Head insertion for the plain records, tail for the posted one.
    EXPECT_EQ(g_AsyncRequestHead, second);
    EXPECT_EQ(second->next, request);
    EXPECT_EQ(request->next->id, first + 1);
    EXPECT_STREQ(request->url, "http://example.invalid/a");
    EXPECT_EQ(second->url, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(request->data, request->data + 4), std::vector<uint8_t>(4, 0xFF));
    EXPECT_EQ(second->data, nullptr);
    EXPECT_EQ(request->status, 200);
    EXPECT_EQ(request->contentLength, -1);
    const int32_t headers = request->headerMap;
    ASSERT_NE(GetDsMap(headers), nullptr);
    EXPECT_NE(headers, second->headerMap);

    request->state = ASYNC_STATE_FINISHED;
    ProcessAsyncRequests();
    EXPECT_EQ(GetDsMap(headers), nullptr);
    EXPECT_EQ(RecordCount(), 1);   // second is still running
}

// A posted buffer is freed after its event; a post without one frees none.
TEST_F(AsyncTest, PostedBufferIsFreedAfterTheEvent)
{
    PostAsyncEventWithBuffer(MapWithK(1), 5, ASYNC_EVENT_NETWORKING);
    PostAsyncEvent(MapWithK(2), ASYNC_EVENT_NETWORKING);
    PostAsyncEventWithBuffer(MapWithK(3), 0, ASYNC_EVENT_AUDIO_RECORDING);
    ProcessAsyncRequests();
    EXPECT_EQ(s_freedBuffers, std::vector<int32_t>({5, 0}));
}

// A handler that destroys async_load and makes a new map, which takes the same slot,
// keeps the new map.
TEST_F(AsyncTest, MapReplacedByTheHandlerIsNotFreed)
{
    CObjectDef* object = MakeObject();
    AddEvent(object, EVENT_OTHER, ASYNC_EVENT_SAVE_LOAD, kReplaceAsyncMap);
    BuildEventObjectLists();
    Spawn(object);
    const int32_t map = MapWithK(1);
    s_replacement = -1;
    PostAsyncEvent(map, ASYNC_EVENT_SAVE_LOAD);
    ProcessAsyncRequests();
    ASSERT_EQ(s_replacement, map);
    EXPECT_EQ(ValueOfK(s_replacement), 2);
    FreeDsMapSlot(s_replacement);
    EXPECT_EQ(CountDsMaps(), m_mapsBefore);
}

// The status line is ignored, the first of two equal keys wins and a value keeps every
// ": " after the first.
TEST_F(AsyncTest, ResponseHeadersFillTheHeaderMap)
{
    auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
    char text[] = "HTTP/1.1 200 OK\r\nX-Tag: first\r\n\r\nX-Tag: second\nNote: a: b\r\n";
    record->ParseResponseHeaders(text);
    record->ParseResponseHeaders(nullptr);
    CDS_Map* map = GetDsMap(record->headerMap);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    auto text_of = [&](const char* key) {
        RValue k = MakeUndefined();
        InitStringValue(&k, key);
        k.flags = 0;
        DsMapEntry* e = map->Find(&k);
        FreeValue(&k);
        return e && e->value.Kind() == VALUE_STRING ? std::string(StringValueText(&e->value)) : std::string("<none>");
    };
    EXPECT_EQ(text_of("X-Tag"), "first");
    EXPECT_EQ(text_of("Note"), "a: b");
    EXPECT_EQ(text_of("x-tag"), "<none>");
    record->state = ASYNC_STATE_FINISHED;
}

} // namespace
