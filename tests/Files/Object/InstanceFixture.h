// A small world for instance tests: objects made in the object table, a room list of
// instances installed through the room hooks, and a few registered built-in variables.
#ifndef RUNNER_TESTS_OBJECT_INSTANCEFIXTURE_H
#define RUNNER_TESTS_OBJECT_INSTANCEFIXTURE_H

#include "Files/Code/Code_Variable_Names.h"
#include "Files/Code/Variable_BuiltIn.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Run/Run_PendingLists.h"
#include "TestSupport.h"

#include <algorithm>
#include <vector>

namespace testsupport {

class InstanceWorldTest : public RuntimeTest {
protected:
    static std::vector<CInstance*>& Room()
    {
        static std::vector<CInstance*> room;
        return room;
    }

    void SetUp() override
    {
        RuntimeTest::SetUp();
        InitObjectTable();
        Room().clear();
        g_RoomStateHooks.hasCurrentRoom = [] { return true; };
        g_RoomStateHooks.currentRoomPersistent = [] { return false; };
        g_RoomStateHooks.firstActiveInstance = []() -> CInstance* { return Room().empty() ? nullptr : Room()[0]; };
        g_RoomStateHooks.nextActiveInstance = [](CInstance* i) -> CInstance* {
            auto& r = Room();
            auto it = std::find(r.begin(), r.end(), i);
            return it == r.end() || it + 1 == r.end() ? nullptr : *(it + 1);
        };
        NewRoomCode = ROOM_CODE_NONE;
        m_savedModel = IsNewVariableModel();
        SetNewVariableModel(true);
        Variable_ResetBuiltins();
        Variable_RegisterBuiltin("x", &GetX, &SetX);
        Variable_RegisterBuiltin("id", &GetId, nullptr);
        Variable_BeginGlobalBuiltins();
        Variable_RegisterBuiltin("score", &GetScore, &SetScore);
        Variable_RegisterBuiltin("fps", &GetScore, nullptr);
        s_score = 0;
    }

    void TearDown() override
    {
        for (CInstance* i : Room()) {
            InstanceMap_Remove(i);
            GC_RemoveRoot(i);
        }
        Room().clear();
        g_ObjectChangeList.Clear();
        g_ActivationList.Clear();
        g_DepthChangeList.Clear();
        g_RoomStateHooks = RoomStateHooks {};
        Variable_FreeBuiltins();
        SetNewVariableModel(m_savedModel);
        RuntimeTest::TearDown();
        Object_FreeAll();
    }

    // A new object in the table; parent by index (-1 none).
    static CObjectDef* MakeObject(int32_t parent = -1, uint32_t extraFlags = 0)
    {
        int32_t index = AddInternalObject();
        CObjectDef* o = Object_Get(index);
        o->m_flags |= extraFlags;
        if (parent >= 0) {
            o->m_parentIndex = parent;
            o->m_parent = Object_Get(parent);
            o->m_parent->m_children.Insert(index, o);
        }
        return o;
    }

    // A new instance of the object, in the room list, the id map and the root set.
    static CInstance* MakeInstance(CObjectDef* object, float x = 0, float y = 0)
    {
        static int32_t nextId = 100000;
        CInstance* i = CInstance::Create(nextId++, object ? object->m_index : -1, true, x, y);
        Room().push_back(i);
        InstanceMap_Insert(i);
        GC_AddRoot(i);
        return i;
    }

    bool m_savedModel = false;
    static inline double s_score = 0;
    static bool GetX(CInstance* self, int32_t, RValue* out)
    {
        *out = MakeReal(self->m_x);
        return true;
    }
    static bool SetX(CInstance* self, int32_t, RValue* v)
    {
        self->m_x = static_cast<float>(v->real);
        return true;
    }
    static bool GetId(CInstance* self, int32_t, RValue* out)
    {
        *out = MakeReal(self->m_id);
        return true;
    }
    static bool GetScore(CInstance*, int32_t, RValue* out)
    {
        *out = MakeReal(s_score);
        return true;
    }
    static bool SetScore(CInstance*, int32_t, RValue* v)
    {
        s_score = v->real;
        return true;
    }
};

} // namespace testsupport

#endif
