// A current room with objects whose events record what ran, for the frame's event passes.
#ifndef RUNNER_TESTS_RUN_EVENTPASSFIXTURE_H
#define RUNNER_TESTS_RUN_EVENTPASSFIXTURE_H

#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/SpriteFixture.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Header.h"

#include <vector>

namespace testsupport {

// One event that ran: the instance, and the event context while it ran.
struct RanEvent {
    int32_t id;
    int32_t type;
    int32_t subtype;
};

inline std::vector<RanEvent>& RanEvents()
{
    static std::vector<RanEvent> ran;
    return ran;
}

inline bool operator==(const RanEvent& a, const RanEvent& b)
{
    return a.id == b.id && a.type == b.type && a.subtype == b.subtype;
}

// Compiled functions of the test events.
enum : int32_t {
    kRecord,   // records the event
    kSpawn,    // records, then makes another instance of its own object in the room
    kEventFunctionCount
};

inline RValue* RecordEvent(QPObjectBase* self, QPObjectBase*, RValue* result, int, RValue**)
{
    RanEvents().push_back({static_cast<CInstance*>(self)->m_id, EventContext.type, EventContext.subtype});
    return result;
}

inline RValue* SpawnEvent(QPObjectBase* self, QPObjectBase* other, RValue* result, int argc, RValue** args)
{
    RecordEvent(self, other, result, argc, args);
    auto* i = static_cast<CInstance*>(self);
    CurrentRoom->CreateInstance(i->m_objectIndex, i->m_x, i->m_y);
    return result;
}

inline CompiledScriptEntry* EventFunctionTable()
{
    static CompiledScriptEntry table[kEventFunctionCount] = {
        {"ksl_Run_test_Record", &RecordEvent, nullptr},
        {"ksl_Run_test_Spawn", &SpawnEvent, nullptr},
    };
    return table;
}

class EventPassTest : public SpriteWorldTest {
protected:
    void SetUp() override
    {
        SpriteWorldTest::SetUp();
        Link(EventFunctionTable(), kEventFunctionCount);
        m_savedRoomHooks = g_RoomStateHooks;
        m_savedInstanceHooks = g_InstanceHooks;
        m_savedLayers = LayerSystemOn;
        m_savedLastId = LastInstanceId;
        LayerSystemOn = false;
        LastInstanceId = 100000;
        room = new CRoom;
        Room_SetCurrent(room);
        RanEvents().clear();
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
        FreeEventObjectLists();
        SpriteWorldTest::TearDown();
    }

    // An object with the given events, each running the function; the per-event lists are
    // rebuilt so the passes see it.
    CObjectDef* ObjectWith(std::initializer_list<std::pair<int32_t, int32_t>> events, int32_t function = kRecord)
    {
        CObjectDef* object = MakeObject();
        for (auto [type, subtype] : events) AddEvent(object, type, subtype, function);
        BuildEventObjectLists();
        return object;
    }

    CInstance* Spawn(CObjectDef* object, float x = 0, float y = 0)
    {
        return room->CreateInstance(object->m_index, x, y);
    }

    // Ids of the instances that received (type, subtype), in order.
    static std::vector<int32_t> Received(int32_t type, int32_t subtype)
    {
        std::vector<int32_t> ids;
        for (const RanEvent& e : RanEvents())
            if (e.type == type && e.subtype == subtype) ids.push_back(e.id);
        return ids;
    }

    static int32_t CountOf(int32_t type, int32_t subtype)
    {
        return static_cast<int32_t>(Received(type, subtype).size());
    }

    CRoom* room = nullptr;
    RoomStateHooks m_savedRoomHooks {};
    InstanceHooks m_savedInstanceHooks {};
    bool m_savedLayers = false;
    int32_t m_savedLastId = 0;
};

} // namespace testsupport

#endif
