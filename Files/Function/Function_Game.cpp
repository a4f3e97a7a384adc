// The game-level built-in family: the instance built-ins, their direct entries and the registrar.
#include "Files/Function/Function_Game.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Value.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Instances.h"

namespace {

void SetReal(RValue* result, double d) { *result = MakeReal(d); }

// A created or found instance: its id, or with the object runtime the instance itself
// (a null object when there is none); failed gives the number used when there is none.
void SetInstanceResult(RValue* result, CInstance* instance, double failed)
{
    if (g_JSRuntimeEnabled) {
        SetObjectValue(result, instance);
        return;
    }
    SetReal(result, instance ? instance->m_id : failed);
}

bool ExistsLive(QPObjectBase* self, QPObjectBase* other, int32_t target)
{
    InstanceIterator it;
    for (it.Begin(target, self, other, false); QPObjectBase* o = it.Current(); it.Next()) {
        CInstance* instance = InstanceIterator::AsInstance(o);
        if (instance && instance->IsLive()) return true;
    }
    return false;
}

int32_t NumberOf(QPObjectBase* self, QPObjectBase* other, int32_t target)
{
    if (target == TARGET_SELF || target == TARGET_OTHER) {
        CInstance* instance = InstanceIterator::AsInstance(target == TARGET_SELF ? self : other);
        return instance && instance->IsLive() ? 1 : 0;
    }
    return InstanceNumber(target);
}

} // namespace

// ---------------------------------------------------------------------------
// Cores of this family

void DestroyInstances(QPObjectBase* self, QPObjectBase* other, int32_t target, bool runEvents)
{
    InstanceIterator it;
    for (it.Begin(target, self, other, false); QPObjectBase* o = it.Current(); it.Next()) {
        CInstance* instance = InstanceIterator::AsInstance(o);
        if (!instance || !instance->IsLive()) continue;
        if (runEvents) {
            DestroyInstance(instance);
            continue;
        }
        PerformObjectEvent(instance, instance, instance->m_objectIndex, EVENT_CLEANUP, 0);
        instance->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
        ++MarkedForRemovalCount;
    }
}

// ---------------------------------------------------------------------------
// Built-ins

// instance_find(target, n): the n-th live instance the target selects, from 0.
void F_InstanceFind(RValue* result, QPObjectBase* self, QPObjectBase* other, int, RValue* args)
{
    int32_t target = GetArgInt32(args, 0);
    int32_t n = GetArgInt32(args, 1);
    CInstance* found = nullptr;
    if (n >= 0) {
        int32_t count = 0;
        InstanceIterator it;
        for (it.Begin(target, self, other, false); QPObjectBase* o = it.Current(); it.Next()) {
            CInstance* instance = InstanceIterator::AsInstance(o);
            if (!instance || !instance->IsLive()) continue;
            if (count++ == n) {
                found = instance;
                break;
            }
        }
    }
    SetInstanceResult(result, found, TARGET_NOONE);
}

void F_InstanceExists(RValue* result, QPObjectBase* self, QPObjectBase* other, int, RValue* args)
{
    SetReal(result, ExistsLive(self, other, GetArgInt32(args, 0)) ? 1.0 : 0.0);
}

void F_InstanceNumber(RValue* result, QPObjectBase* self, QPObjectBase* other, int, RValue* args)
{
    SetReal(result, NumberOf(self, other, GetArgInt32(args, 0)));
}

void F_InstanceNearest(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    float x = GetArgFloat(args, 0);
    float y = GetArgFloat(args, 1);
    CInstance* found = InstanceNearest(GetArgInt32(args, 2), x, y);
    SetReal(result, found ? found->m_id : TARGET_NOONE);
}

void F_InstanceFurthest(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    float x = GetArgFloat(args, 0);
    float y = GetArgFloat(args, 1);
    CInstance* found = InstanceFurthest(GetArgInt32(args, 2), x, y);
    SetReal(result, found ? found->m_id : TARGET_NOONE);
}

// instance_create_depth(x, y, depth, object): the new id, -1 when nothing was created.
void F_InstanceCreateDepth(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    float x = GetArgFloat(args, 0);
    float y = GetArgFloat(args, 1);
    int32_t depth = GetArgInt32(args, 2);
    int32_t object = GetArgInt32(args, 3);
    SetInstanceResult(result, CreateInstanceAtDepth(object, depth, x, y), -1);
}

// instance_create_layer(x, y, layer, object): a string names the layer, anything else is
// its id; the new id, noone when nothing was created.
void F_InstanceCreateLayer(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    float x = GetArgFloat(args, 0);
    float y = GetArgFloat(args, 1);
    CInstance* instance = nullptr;
    if (args[2].kind == VALUE_STRING) {
        const char* name = GetArgString(args, 2);
        instance = CreateInstanceOnNamedLayer(GetArgInt32(args, 3), name, x, y);
    } else {
        int32_t layer = GetArgInt32(args, 2);
        instance = CreateInstanceOnLayer(GetArgInt32(args, 3), layer, x, y);
    }
    SetInstanceResult(result, instance, TARGET_NOONE);
}

// instance_copy(run events): a copy of self under a new id in the current room.
void F_InstanceCopy(RValue* result, QPObjectBase* self, QPObjectBase*, int, RValue* args)
{
    bool runEvents = GetArgBool(args, 0);
    CInstance* source = InstanceIterator::AsInstance(self);
    if (!CurrentRoom || !source) {
        SetReal(result, -1);
        return;
    }
    int32_t id = ++LastInstanceId;
    CInstance* copy = CInstance::Create(id, source->m_objectIndex, true, source->m_x, source->m_y);
    copy->CopyFrom(source, true);
    copy->m_id = id;
    copy->m_instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
    CurrentRoom->AddInstance(copy);
    if (runEvents) {
        PerformObjectEvent(copy, copy, copy->m_objectIndex, EVENT_PRE_CREATE, 0);
        PerformObjectEvent(copy, copy, copy->m_objectIndex, EVENT_CREATE, 0);
        copy->m_instanceFlags |= INSTANCE_FLAG_CREATED;
    }
    SetReal(result, id);
}

void F_InstanceChange(RValue*, QPObjectBase* self, QPObjectBase*, int, RValue* args)
{
    int32_t object = GetArgInt32(args, 0);
    bool runEvents = GetArgBool(args, 1);
    ChangeInstance(self, object, runEvents);
}

// instance_destroy([target [, run events]]): self with events when nothing is given.
void F_InstanceDestroy(RValue*, QPObjectBase* self, QPObjectBase* other, int argc, RValue* args)
{
    bool runEvents = true;
    int32_t target = TARGET_SELF;
    if (argc >= 2) runEvents = GetArgBool(args, 1);
    if (argc >= 1) target = GetArgInt32(args, 0);
    DestroyInstances(self, other, target, runEvents);
}

// instance_id_get(n): the id at place n of the room's active list, as instance_id[n].
void F_InstanceIdGet(RValue* result, QPObjectBase*, QPObjectBase*, int, RValue* args)
{
    int32_t n = GetArgInt32(args, 0);
    int32_t id = TARGET_NOONE;
    if (CurrentRoom && n >= 0 && n < CurrentRoom->m_instanceCount) {
        CInstance* instance = CurrentRoom->m_active.first;
        for (int32_t k = 0; instance && k < n; ++k) instance = instance->m_roomNext;
        if (instance) id = instance->m_id;
    }
    SetReal(result, id);
}

// ---------------------------------------------------------------------------
// Direct entries

bool InstanceExistsDirect(QPObjectBase* self, QPObjectBase* other, int32_t target)
{
    return ExistsLive(self, other, target);
}

int32_t InstanceNumberDirect(QPObjectBase* self, QPObjectBase* other, int32_t target)
{
    return NumberOf(self, other, target);
}

void InstanceDestroyDirect(QPObjectBase* self, QPObjectBase* other, int argc, RValue** args)
{
    bool runEvents = argc >= 2 ? ValueToBool(args[1]) : true;
    int32_t target = argc >= 1 ? ValueToInt32(args[0]) : TARGET_SELF;
    DestroyInstances(self, other, target, runEvents);
}

void InstanceChangeDirect(QPObjectBase* self, int32_t objectIndex, bool runEvents)
{
    ChangeInstance(self, objectIndex, runEvents);
}

// ---------------------------------------------------------------------------
// Registration

namespace {

struct GameFunctionEntry {
    const char* name;
    BuiltinRoutine routine;
    int32_t argumentCount;   // -1: any number
};

// The family's built-ins in registration order (the order fixes their ids).
const GameFunctionEntry kGameFunctions[] = {
    {"instance_find", &F_InstanceFind, 2},
    {"instance_exists", &F_InstanceExists, 1},
    {"instance_number", &F_InstanceNumber, 1},
    {"instance_nearest", &F_InstanceNearest, 3},
    {"instance_furthest", &F_InstanceFurthest, 3},
    {"instance_create_depth", &F_InstanceCreateDepth, 4},
    {"instance_create_layer", &F_InstanceCreateLayer, 4},
    {"instance_copy", &F_InstanceCopy, 1},
    {"instance_change", &F_InstanceChange, 2},
    {"instance_destroy", &F_InstanceDestroy, -1},
    {"instance_id_get", &F_InstanceIdGet, 1},
};

} // namespace

void InitGameFunctions()
{
    for (const GameFunctionEntry& e : kGameFunctions) RegisterBuiltinFunction(e.name, e.routine, e.argumentCount, 0);
}
