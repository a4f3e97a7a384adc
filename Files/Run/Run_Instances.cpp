// The instance cores of the built-ins, working on the current room.
#include "Files/Run/Run_Instances.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_PendingLists.h"
#include "Platform/Console.h"

#include <limits>

namespace {

// Events run nested in the caller's event: a script error goes on to the caller.
void RunEvent(CInstance* instance, int32_t type)
{
    PerformObjectEvent(instance, instance, instance->m_objectIndex, type, 0);
}

void RunCreateEvents(CInstance* instance)
{
    RunEvent(instance, EVENT_PRE_CREATE);
    RunEvent(instance, EVENT_CREATE);
    instance->m_instanceFlags |= INSTANCE_FLAG_CREATED;
}

// Room first, then the object: without a room nothing is reported.
bool CanCreate(int32_t objectIndex)
{
    if (!CurrentRoom) return false;
    if (!Object_Exists(objectIndex)) {
        ReportFatalError("Creating instance for non-existing object: %d", objectIndex);
        return false;
    }
    return true;
}

bool CountsForObject(const CInstance* instance)
{
    return (instance->m_instanceFlags &
            (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_OBJECT_CHANGED)) == 0;
}

int32_t CountPendingOfObject(const PendingInstanceList& list, int32_t objectIndex)
{
    int32_t n = 0;
    for (int32_t k = 0; k < list.count; ++k) {
        const CInstance* instance = list.items[k];
        if (instance && instance->m_objectIndex == objectIndex && instance->IsLive()) ++n;
    }
    return n;
}

// Walks the live candidates of nearest/furthest; better(d, best) says whether d wins.
template <class Better>
CInstance* FindByDistance(int32_t target, float x, float y, float start, Better better)
{
    if (!CurrentRoom || target >= TARGET_FIRST_INSTANCE_ID) return nullptr;
    CInstance* found = nullptr;
    float best = start;
    auto consider = [&](CInstance* instance) {
        if (!instance || !instance->IsLive()) return;
        float dx = x - instance->m_x;
        float dy = y - instance->m_y;
        float d = dx * dx + dy * dy;
        if (better(d, best)) {
            best = d;
            found = instance;
        }
    };
    if (target == TARGET_ALL) {
        for (CInstance* i = CurrentRoom->m_active.first; i; i = i->m_roomNext) consider(i);
        return found;
    }
    CObjectDef* object = Object_Get(target);
    if (!object) return nullptr;
    for (CInstance* instance : object->m_instancesWithDescendants) consider(instance);
    return found;
}

} // namespace

CInstance* CreateInstanceAtDepth(int32_t objectIndex, int32_t depth, float x, float y)
{
    if (!CanCreate(objectIndex)) return nullptr;
    CInstance* instance = CurrentRoom->CreateInstanceWithDepth(depth, objectIndex, x, y);
    RunCreateEvents(instance);
    return instance;
}

CInstance* CreateInstanceOnLayer(int32_t objectIndex, int32_t layerId, float x, float y)
{
    if (!CanCreate(objectIndex)) return nullptr;
    CLayer* layer = FindLayerById(CurrentRoom, layerId);
    if (!layer) {
        g_ProcessConsole.Output("Specified layer does not exist");
        return nullptr;
    }
    CInstance* instance = CurrentRoom->CreateInstanceOnLayer(layer, objectIndex, x, y);
    RunCreateEvents(instance);
    return instance;
}

CInstance* CreateInstanceOnNamedLayer(int32_t objectIndex, const char* layerName, float x, float y)
{
    if (!CanCreate(objectIndex)) return nullptr;
    CLayer* layer = FindLayerByName(CurrentRoom, layerName);
    if (!layer) {
        ReportFatalError("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    CInstance* instance = CurrentRoom->CreateInstanceOnLayer(layer, objectIndex, x, y);
    RunCreateEvents(instance);
    return instance;
}

void DestroyInstance(QPObjectBase* object)
{
    CInstance* instance = InstanceIterator::AsInstance(object);
    if (!instance) {
        ReportFatalError("not an instance");
        return;
    }
    if (instance->m_instanceFlags & INSTANCE_FLAG_DESTROY_RUN) return;
    instance->m_instanceFlags |= INSTANCE_FLAG_DESTROY_RUN;
    RunEvent(instance, EVENT_DESTROY);
    RunEvent(instance, EVENT_CLEANUP);
    instance->m_instanceFlags |= INSTANCE_FLAG_DESTROYED;
    ++MarkedForRemovalCount;
    if (g_InstanceHooks.snapshotsOutOfDate) g_InstanceHooks.snapshotsOutOfDate();
}

void ChangeInstance(QPObjectBase* object, int32_t objectIndex, bool runEvents)
{
    if (!Object_Exists(objectIndex)) {
        ReportFatalError("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    CInstance* instance = InstanceIterator::AsInstance(object);
    if (!instance) {
        ReportFatalError("not an instance");
        return;
    }
    if (instance->m_objectIndex == objectIndex) return;
    if (!runEvents) {
        instance->ChangeObject(objectIndex);
        return;
    }
    if (!(instance->m_instanceFlags & INSTANCE_FLAG_DESTROY_RUN)) {
        RunEvent(instance, EVENT_DESTROY);
        RunEvent(instance, EVENT_CLEANUP);
    }
    instance->ChangeObject(objectIndex);
    RunEvent(instance, EVENT_PRE_CREATE);
    RunEvent(instance, EVENT_CREATE);
}

int32_t InstanceNumber(int32_t target)
{
    if (!CurrentRoom) return 0;
    if (target == TARGET_ALL) {
        int32_t n = 0;
        for (CInstance* i = CurrentRoom->m_active.first; i; i = i->m_roomNext)
            if (i->IsLive()) ++n;
        return n;
    }
    if (target >= TARGET_FIRST_INSTANCE_ID) {
        CInstance* instance = FindInstanceById(target);
        return instance && instance->IsLive() ? 1 : 0;
    }
    CObjectDef* object = Object_Get(target);
    if (!object) return 0;
    int32_t n = 0;
    for (CInstance* instance : object->m_instancesWithDescendants)
        if (instance && CountsForObject(instance)) ++n;
    n += CountPendingOfObject(g_ObjectChangeList, target);
    n += CountPendingOfObject(g_ActivationList, target);
    return n;
}

CInstance* InstanceNearest(int32_t target, float x, float y)
{
    return FindByDistance(target, x, y, std::numeric_limits<float>::infinity(), [](float d, float best) { return d < best; });
}

CInstance* InstanceFurthest(int32_t target, float x, float y)
{
    return FindByDistance(target, x, y, -1.0f, [](float d, float best) { return d > best; });
}
