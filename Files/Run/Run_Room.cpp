// Room switching, game start, end and restart.
#include "Files/Run/Run_Room.h"

#include "Files/Code/Code_CodeObject.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_ErrorReport.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Runtime.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Table.h"
#include "Files/Room/Room_Views.h"
#include "Files/Run/Run_Frame.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_Options.h"
#include "Files/Run/Run_PendingLists.h"
#include "Files/Support/Linux/Support_FileM.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <string>

int32_t TransitionKind = 0;
CarriedInstanceList CarriedInstances;
RunGameState g_RunGameState;

namespace {

bool s_InGameEnd = false;

void EmptyCarried(int32_t capacity)
{
    CarriedInstanceList& c = CarriedInstances;
    for (int32_t i = 0; i < c.count; ++i) MEM_FREE(c.layerNames[i]);
    c.count = 0;
    if (capacity != c.capacity) {
        MEM_FREE(c.instances);
        MEM_FREE(c.layerNames);
        c.instances = capacity ? static_cast<CInstance**>(MEM_ALLOC_CLEAR(sizeof(CInstance*) * capacity)) : nullptr;
        c.layerNames = capacity ? static_cast<char**>(MEM_ALLOC_CLEAR(sizeof(char*) * capacity)) : nullptr;
        c.capacity = capacity;
    }
}

void AppendCarried(CInstance* instance, char* layerName)
{
    CarriedInstanceList& c = CarriedInstances;
    if (c.count == c.capacity) {
        const int32_t grown = c.capacity + 6;
        c.instances = static_cast<CInstance**>(MEM_REALLOC(c.instances, sizeof(CInstance*) * grown));
        c.layerNames = static_cast<char**>(MEM_REALLOC(c.layerNames, sizeof(char*) * grown));
        c.capacity = grown;
    }
    c.instances[c.count] = instance;
    c.layerNames[c.count] = layerName;
    ++c.count;
}

void SettleLists()
{
    UpdateActiveLists();
    RemoveMarkedInstances(CurrentRoom);
}

// True when an ancestor of the object (not the object itself) takes part in collisions.
bool AncestorCollides(const CObjectDef* object)
{
    for (const CObjectDef* p = object ? object->m_parent : nullptr; p; p = p->m_parent)
        if (p->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_MARKED_IN_TREE)) return true;
    return false;
}

// The layer a carried instance goes to: its named layer, else a new one of that name at its
// depth; -1 without a name.
int32_t CarriedLayerId(CRoom* room, CInstance* instance, const char* name)
{
    if (!name) return -1;
    CLayer* layer = FindLayerByName(room, name);
    if (!layer) layer = CreateLayer(room, static_cast<int32_t>(instance->m_depth), name);
    return layer ? layer->m_id : -1;
}

void PlaceCarriedOnLayer(CRoom* room, CInstance* instance, int32_t layerId)
{
    instance->m_layerId = layerId;
    PlaceInstanceOnLayer(room, instance);
    if (CLayer* layer = FindLayerById(room, layerId)) instance->m_depth = static_cast<float>(layer->m_depth);
}

// Carried instances join the new room: taken over by the room's own instance of the same id,
// or inserted by depth. Neither gets creation events in this room.
void JoinCarriedInstances(CRoom* room)
{
    CarriedInstanceList& c = CarriedInstances;
    for (int32_t k = 0; k < c.count; ++k) {
        CInstance* carried = c.instances[k];
        const int32_t layerId = LayerSystemOn ? CarriedLayerId(room, carried, c.layerNames[k]) : -1;
        CInstance* own = nullptr;
        for (CInstance* i = room->m_active.first; i; i = i->m_roomNext)
            if (i->m_id == carried->m_id) {
                own = i;
                break;
            }
        if (own) {
            if (LayerSystemOn) {
                own->m_depth = carried->m_depth;
                if (FindInstanceElement(room, own->m_id)) RemoveInstanceFromLayer(room, own);
            }
            own->CopyFrom(carried, true);
            own->m_instanceFlags = (own->m_instanceFlags & ~INSTANCE_FLAG_ON_LAYER) | INSTANCE_FLAG_SKIP_CREATION;
            PlaceCarriedOnLayer(room, own, layerId);
            own->m_instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
            // The carried copy is dropped: it belongs to no room now and the collector frees it.
            GC_RemoveRoot(carried);
            continue;
        }
        if (carried->m_object) carried->m_object->AddInstance(carried);
        carried->m_instanceFlags |= INSTANCE_FLAG_BBOX_DIRTY;
        MarkForCollisionUpdate(carried);
        if (LayerSystemOn)
            if (CLayerInstanceElement* element = FindInstanceElement(room, carried->m_id))
                DeleteLayerElement(room, element->m_id, true, false);
        room->InsertByDepth(carried);
        InstanceMap_Insert(carried);
        carried->m_instanceFlags &= ~INSTANCE_FLAG_ON_LAYER;
        PlaceCarriedOnLayer(room, carried, layerId);
        carried->m_instanceFlags = (carried->m_instanceFlags | INSTANCE_FLAG_SKIP_CREATION) & ~INSTANCE_FLAG_IN_TREE;
        CObjectDef* object = carried->m_object;
        if (object && !(object->m_flags & (OBJFLAG_COLLISION_EVENTS | OBJFLAG_MARKED_IN_TREE)) && AncestorCollides(object))
            object->m_flags |= OBJFLAG_MARKED_IN_TREE;
    }
    EmptyCarried(0);
}

// Pre-create, pre-creation code, create, creation code for each instance the room's copy
// made, in creation order.
void RunCreationEvents(CRoom* room)
{
    for (int32_t k = 0; k < room->m_createdIdCount; ++k) {
        CInstance* instance = FindInstanceById(room->m_createdIds[k]);
        if (!instance) continue;
        if (instance->m_instanceFlags & INSTANCE_FLAG_SKIP_CREATION) {
            instance->m_instanceFlags &= ~INSTANCE_FLAG_SKIP_CREATION;
            continue;
        }
        if (instance->m_instanceFlags & INSTANCE_FLAG_DESTROYED) continue;
        PerformObjectEvent(instance, instance, instance->m_objectIndex, EVENT_PRE_CREATE, 0);
        if (instance->m_preCreationCode) ExecuteCode(instance, instance, instance->m_preCreationCode, nullptr, 0);
        PerformObjectEvent(instance, instance, instance->m_objectIndex, EVENT_CREATE, 0);
        if (instance->m_creationCode) ExecuteCode(instance, instance, instance->m_creationCode, nullptr, 0);
        instance->m_instanceFlags |= INSTANCE_FLAG_CREATED;
    }
    MEM_FREE(room->m_createdIds);
    room->m_createdIds = nullptr;
    room->m_createdIdCount = 0;
}

// The room's creation code with the event context of room creation code: on the global
// object with the object runtime option, else on a fresh internal instance.
void RunRoomCreationCode(CRoom* room)
{
    const EventContextState saved = EventContext;
    EventContext = EventContextState {-1, EVENT_TYPE_ROOM_CREATION, -1};
    struct Restore {
        EventContextState saved;
        ~Restore() { EventContext = saved; }
    } restore {saved};
    if (g_GameHeader.optionFlags & 0x8000) {
        ExecuteCode(g_GlobalObject, g_GlobalObject, room->m_creationCode, nullptr, 0);
        return;
    }
    CInstance* internal = CInstance::Create(0, -1, false, 0, 0);
    GC_AddRoot(internal);
    struct Unroot {
        CInstance* instance;
        ~Unroot() { GC_RemoveRoot(instance); }
    } unroot {internal};
    ExecuteCode(internal, internal, room->m_creationCode, nullptr, 0);
}

} // namespace

void RoomGoto(int32_t room)
{
    NewRoomCode = room;
    TransitionKind = 0;
    if (!Room_Exists(room)) {
        ReportFatalError("Unexisting room number: %d", room);
        NewRoomCode = ROOM_CODE_ABORT_GAME;
    }
}

void RoomGotoPrevious()
{
    if (CurrentRoomIndex == Room_First()) {
        ReportFatalError("Moving to previous room before the first room.");
        NewRoomCode = ROOM_CODE_ABORT_GAME;
        return;
    }
    RoomGoto(Room_Previous(CurrentRoomIndex));
}

void RoomGotoNext()
{
    if (CurrentRoomIndex == Room_Last()) {
        ReportFatalError("Moving to next room after the last room.");
        NewRoomCode = ROOM_CODE_ABORT_GAME;
        return;
    }
    RoomGoto(Room_Next(CurrentRoomIndex));
}

void RoomRestart() { RoomGoto(CurrentRoomIndex); }

void GameEnd()
{
    if (s_InGameEnd) return;
    s_InGameEnd = true;
    // The list's count becomes -1: the scripts run at most once.
    const int32_t count = g_GameData.endScriptCount;
    g_GameData.endScriptCount = -1;
    for (int32_t i = 0; i < count; ++i) {
        CCode code(g_GameData.endScripts[i], 0);
        ExecuteCode(g_GlobalObject, g_GlobalObject, &code, nullptr, 0);
    }
    s_InGameEnd = false;
    NewRoomCode = ROOM_CODE_END_GAME;
}

void GameRestart() { NewRoomCode = ROOM_CODE_RESTART_GAME; }

void SwitchRoom(int32_t room)
{
    // A room index that does not exist (its error caught by the game) is not entered.
    if (!Room_Exists(room)) {
        NewRoomCode = ROOM_CODE_ABORT_GAME;
        g_FrameTiming.running = false;
        return;
    }
    RoomEnd(false);
    RoomStart(room, false);
}

void RoomEnd(bool gameEnd)
{
    CRoom* room = CurrentRoom;
    if (!room) return;
    // View cameras of a persistent room survive its end.
    for (CView* view : room->m_views)
        if (view && view->cameraId != -1)
            if (CCamera* camera = g_CameraManager.GetCamera(view->cameraId)) camera->m_keep = room->m_persistent;
    if (LayerSystemOn) g_CameraManager.OnRoomEnd();
    SettleLists();

    const int32_t pending = NewRoomCode;
    NewRoomCode = ROOM_CODE_NONE;
    PerformEventAll(EVENT_OTHER, OTHER_EVENT_ROOM_END);
    SettleLists();
    if (gameEnd) {
        room->CleanUpPersistentInstances();
        PerformEventAll(EVENT_OTHER, OTHER_EVENT_GAME_END);
        SettleLists();
    }
    NewRoomCode = pending;

    ProcessPendingActivations(room);
    g_ActivationList.Clear();

    EmptyCarried(10);
    for (CInstance* i = room->m_active.first; i; i = i->m_roomNext) {
        const uint32_t f = i->m_instanceFlags;
        if (!(f & INSTANCE_FLAG_PERSISTENT) || (f & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED))) continue;
        char* name = nullptr;
        if (LayerSystemOn) {
            CLayer* layer = FindLayerById(room, i->m_layerId);
            if (layer && !layer->m_dynamic && layer->m_name) name = DuplicateString(layer->m_name);
        }
        AppendCarried(i, name);
    }
    if (room->m_persistent)
        for (int32_t k = 0; k < CarriedInstances.count; ++k) room->DetachPersistentInstance(CarriedInstances.instances[k]);
    SettleLists();

    if (room->m_persistent) {
        for (CInstance* i = room->m_active.first; i; i = i->m_roomNext) {
            if (i->m_instanceFlags & (INSTANCE_FLAG_PERSISTENT | INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED)) continue;
            if (i->m_object) i->m_object->RemoveInstance(i);
            if (LayerSystemOn) {
                const int32_t keep = i->m_layerId;
                RemoveInstanceFromLayer(room, i);
                i->m_layerId = keep;
            }
            InstanceMap_Remove(i);
        }
        ResetRoomLayers(room);
        ResetCollisionTree();
    } else {
        ResetRoomLayers(room);
        // Carried instances survive the room's destruction with their objects.
        for (int32_t k = 0; k < CarriedInstances.count; ++k) room->DetachPersistentInstance(CarriedInstances.instances[k]);
        Room_SetRunTime(CurrentRoomIndex, nullptr);
        Room_SetCurrent(nullptr);
        delete room;
    }
    g_ActivationList.Clear();
}

void RoomStart(int32_t index, bool gameStart)
{
    NewRoomCode = ROOM_CODE_NONE;
    if (gameStart) ClearInput();

    CurrentRoomIndex = index;
    CRoom* room = Room_GetRunTime(index);
    const bool fresh = room == nullptr;
    if (!fresh) {
        Room_SetCurrent(room);
        for (CInstance* i = room->m_active.first; i; i = i->m_roomNext) {
            if (i->m_object) i->m_object->AddInstance(i);
            InstanceMap_Insert(i);
            i->m_instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
            AddToCollisionTree(i);
        }
        for (CInstance* i = room->m_deactivated.first; i; i = i->m_roomNext) i->m_instanceFlags &= ~INSTANCE_FLAG_IN_TREE;
    } else {
        room = new CRoom();
        Room_SetRunTime(index, room);
        Room_SetCurrent(room);
        room->CopyFrom(Room_Get(index), false, true);
    }
    // One rebuild from the entered room's lists: a tree left by the previous room never survives.
    RebuildCollisionTree(true);
    if (LayerSystemOn) {
        g_CameraManager.OnRoomStart();
        InitRoomLayers(room);
    }
    UpdateScreenSizeForRoom();

    JoinCarriedInstances(room);
    if (fresh) RunCreationEvents(room);
    SettleLists();

    if (gameStart) {
        PerformEventAll(EVENT_OTHER, OTHER_EVENT_GAME_START);
        SettleLists();
    }
    if (fresh && room->m_creationCode && CurrentRoom == room) RunRoomCreationCode(room);
    PerformEventAll(EVENT_OTHER, OTHER_EVENT_ROOM_START);
    SettleLists();
}

void GameStart()
{
    BuildEventObjectLists();
    Room_ResetRunTime(Room_Count());
    EmptyCarried(0);
    NewRoomCode = Room_First();
    RoomStart(NewRoomCode, true);
    if (NewRoomCode >= 0) SwitchRoom(NewRoomCode);
}

void RunStart()
{
    FrameTiming& t = g_FrameTiming;
    if (!t.running) {
        t.running = true;
        GameStart();
    }
    t.running = true;
    t.pausedForDebugger = false;
    t.lastFrameTime = t.secondStart = GetTimeMicroseconds();
    t.fps = 0;
    t.framesThisSecond = 0;
    g_ProcessConsole.Output("**********************************.\n");
    g_ProcessConsole.Output("Entering main loop.\n");
    g_ProcessConsole.Output("**********************************.\n");
    DumpMemoryStats(-1, "Current Memory Stats");
    t.lastStepTime = GetTimeMicroseconds();
}

void EndGameCleanup()
{
    try {
        RoomEnd(true);
        Room_ResetRunTime(0);
        Room_SetCurrent(nullptr);
        SetWindowCursor(0);
        ResetDrawState();
        ResetCollisionTree();
        GC_Collect(4);
    } catch (QPKSLException& e) {
        ReportUnhandledException(*e.GetValue());
    }
}

void ResetGameState()
{
    if (LayerSystemOn) {
        DrawColourWord = DefaultDrawColour;
        GameClock.SetFrameRate(g_GameHeader.gameSpeed);
    }
    g_RunGameState.score = 0;
    g_RunGameState.lives = -1;
    g_RunGameState.cursorSprite = -1;
    g_FrameTiming.stepCounter = 0;
    TransitionKind = 0;
    SetWindowCursor(g_Options.showCursor ? 0 : -1);
}

void FreeCarriedInstances()
{
    CarriedInstanceList& c = CarriedInstances;
    for (int32_t i = 0; i < c.count; ++i)
        if (c.instances[i]) GC_RemoveRoot(c.instances[i]);
    EmptyCarried(0);
}
