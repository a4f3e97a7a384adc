// The paced frame loop: pacing, the frame step with every event pass in order, the deferred
// list changes and the room change the step left behind.
#include "Files/Run/Run_Frame.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_GC.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/RenderState.h"
#include "Files/IO/IO_Main.h"
#include "Files/Object/Object_Collision.h"
#include "Files/Object/Object_EventLists.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_RoomState.h"
#include "Files/Room/Room_Draw.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Async.h"
#include "Files/Run/Run_EventPasses.h"
#include "Files/Run/Run_Header.h"
#include "Files/Run/Run_PendingLists.h"
#include "Files/Run/Run_Room.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Linux/Support_FileM.h"
#include "Files/Support/Support_Stream.h"

#include <cmath>

FrameTiming g_FrameTiming;
bool g_DrawingEnabled = true;

void ResetFrameCounters()
{
    const bool pacing = g_FrameTiming.pacingEnabled;
    g_FrameTiming = FrameTiming {};
    g_FrameTiming.pacingEnabled = pacing;
}

int32_t FrameTargetRate()
{
    if (LayerSystemOn) {
        GameClock.Tick();
        if (GameClock.m_fixedRate > 0) return static_cast<int32_t>(GameClock.GetFrameRate());
        return 60;
    }
    if (!CurrentRoom) return 60;
    if (CurrentRoom->m_speed < 1) CurrentRoom->m_speed = 1;
    return CurrentRoom->m_speed;
}

int64_t FrameSleepFor(int32_t rate, int64_t elapsed)
{
    if (LayerSystemOn && GameClock.m_fixedRate <= 0) return 0;
    if (rate < 1) rate = 1;
    float sleep = 1000000.0f / static_cast<float>(rate) - static_cast<float>(elapsed);
    if (sleep < 0) sleep = 0;
    int64_t whole = static_cast<int64_t>(sleep);
    if (whole > 1000000) whole = 1000000;
    return whole;
}

void CountFrameSecond(int64_t now)
{
    FrameTiming& t = g_FrameTiming;
    t.lastFrameTime = now;
    if (now < t.secondStart) t.secondStart = now;
    if (now / 1000000 > t.secondStart / 1000000) {
        t.fps = t.framesThisSecond;
        t.framesThisSecond = 0;
        t.secondStart = now;
    }
    ++t.framesThisSecond;
}

namespace {

// Acts on the pending room value after the step; false when the game stopped.
bool HandleRoomCode()
{
    switch (NewRoomCode) {
    case ROOM_CODE_END_GAME:
    case ROOM_CODE_ABORT_GAME:
        g_FrameTiming.running = false;
        return false;
    case ROOM_CODE_RESTART_GAME:
        EndGameCleanup();
        GameStart();
        return true;
    case ROOM_CODE_NONE:
        return true;
    default:
        SwitchRoom(NewRoomCode);
        return true;
    }
}

} // namespace

// One frame. Everything from the pacing to the room change runs under one handler: a script
// error that escapes goes to the unhandled-exception report and the frame still counts.
void RunFrame()
{
    FrameTiming& t = g_FrameTiming;
    try {
        ResetArgScratch();
        t.frameStart = GetTimeMicroseconds();
        if (t.frameStart < t.lastFrameTime) t.lastFrameTime = t.frameStart;
        const int32_t rate = FrameTargetRate();
        t.elapsed = t.frameStart - t.lastFrameTime;
        t.sleep = FrameSleepFor(rate, t.elapsed);
        if (t.pacingEnabled) SleepFor(t.sleep, true);
        CountFrameSecond(GetTimeMicroseconds());

        if (t.pausedForDebugger) {
            ++t.frameCounter;
            return;
        }
        if (t.graphicsResetRequest) {
            ResetGraphicsDevice();
            t.graphicsResetRequest = 0;
        }
        Start_Frame();
        DoAStep();
        End_Frame(NewRoomCode < 0 && g_DrawingEnabled);
        if (!HandleRoomCode()) return;
    } catch (QPKSLException& e) {
        ReportUnhandledException(*e.GetValue());
    }
    ++t.frameCounter;
}

// With layers a sprite's playback speed scales the image speed, per game frame (type 1) or
// per second through the game clock's rate; otherwise the image speed is the step.
void CInstance::AdvanceAnimation()
{
    float frames = m_imageSpeed;
    CSprite* sprite = LayerSystemOn ? Sprite_Get(m_spriteIndex) : nullptr;
    if (sprite) {
        if (sprite->m_playbackSpeedType == 1) {
            frames = m_imageSpeed * sprite->m_playbackSpeed;
        } else {
            const double rate = GameClock.GetFrameRate();
            frames = rate != 0 ? static_cast<float>(m_imageSpeed * sprite->m_playbackSpeed / rate) : 0.0f;
        }
    }
    AdvanceImage(frames);
}

namespace {

// UpdateActiveLists, then whether the step must stop because a room change is pending.
bool StepMustStop()
{
    UpdateActiveLists();
    return NewRoomCode != ROOM_CODE_NONE;
}

} // namespace

// The frame step: the passes in their fixed order, each followed by the deferred list
// changes; a pending room change ends the step at the next check, drawing included.
void DoAStep()
{
    FrameTiming& t = g_FrameTiming;
    const int64_t now = GetTimeMicroseconds();
    t.stepDelta = now - t.lastStepTime;
    t.lastStepTime = now;

    IO_Update();

    bool anyTimeline = false;
    bool anyPath = false;
    if (CurrentRoom) {
        for (CInstance* i = CurrentRoom->m_active.first; i;) {
            CInstance* next = i->m_roomNext;
            PrefetchAheadInRoomList(next);   // the instance after next, while this one runs
            i->m_xprevious = i->m_x;
            i->m_yprevious = i->m_y;
            if (PathTimelineState* pt = i->m_pathTimeline) {
                pt->pathPositionPrevious = pt->pathPosition;
                if (pt->pathIndex >= 0) anyPath = true;
            }
            if (i->m_instanceFlags & INSTANCE_FLAG_TIMELINE_RUNNING) anyTimeline = true;
            i->AdvanceAnimation();
            i = next;
        }
    }

    HandleStep(EVENT_STEP_BEGIN);
    if (StepMustStop()) return;
    if (anyTimeline) HandleTimelines();
    if (StepMustStop()) return;
    HandleAlarm();
    if (StepMustStop()) return;
    HandleStep(EVENT_STEP_NORMAL);
    if (StepMustStop()) return;
    const bool physics = HandleInstanceMovement(anyPath);
    if (StepMustStop()) return;
    HandleOther();
    if (StepMustStop()) return;
    ProcessAsyncRequests();
    if (StepMustStop()) return;
    if (!physics) HandleCollision();
    if (StepMustStop()) return;
    HandleStep(EVENT_STEP_END);
    if (StepMustStop()) return;

    RemoveMarkedInstances(CurrentRoom);
    if (g_DrawingEnabled) {
        DrawRoom();
        UpdateActiveLists();
    }
    if (CurrentRoom) CurrentRoom->ScrollBackgrounds();
    UpdateActiveLists();
    ++t.stepCounter;
    GC_Collect(-1);
}

void UpdateActiveLists()
{
    if (g_ActivationList.count > 0) {
        ProcessPendingActivations(CurrentRoom);
        g_ActivationList.Clear();
    }
    if (g_ObjectChangeList.count > 0) {
        for (int32_t i = 0; i < g_ObjectChangeList.count; ++i) {
            CInstance* instance = g_ObjectChangeList.items[i];
            instance->RelinkToObject();
            instance->m_instanceFlags &= ~INSTANCE_FLAG_OBJECT_CHANGED;
        }
        g_ObjectChangeList.Clear();
    }
    if (g_DepthChangeList.count > 0) ApplyDepthChanges();
}

// With layers each change follows its instance's layer; without, the changed instances leave
// the active list and go back in by depth, after any of equal depth.
void ApplyDepthChanges()
{
    PendingInstanceList& list = g_DepthChangeList;
    if (LayerSystemOn) {
        for (int32_t i = 0; i < list.count; ++i) UpdateInstanceLayerForDepth(CurrentRoom, list.items[i]);
    } else if (CurrentRoom) {
        for (int32_t i = 0; i < list.count; ++i) {
            CInstance* instance = list.items[i];
            if (!(instance->m_instanceFlags & INSTANCE_FLAG_DEACTIVATED) && CurrentRoom->IsOnList(CurrentRoom->m_active, instance))
                CurrentRoom->UnlinkFrom(CurrentRoom->m_active, instance);
            else
                list.items[i] = nullptr;
        }
        for (int32_t i = 0; i < list.count; ++i)
            if (list.items[i]) CurrentRoom->InsertByDepth(list.items[i]);
    }
    list.Clear();
}
