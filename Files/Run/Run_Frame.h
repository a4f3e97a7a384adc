// The paced frame loop: one frame per call from the window loop, the frame step with every
// event pass in order, and the deferred list changes applied between passes.
#ifndef RUNNER_RUN_RUN_FRAME_H
#define RUNNER_RUN_RUN_FRAME_H

#include <cstdint>

// Process-wide frame pacing and counters; times are microseconds of GetTimeMicroseconds.
struct FrameTiming {
    bool running = false;
    bool pausedForDebugger = false;
    bool pacingEnabled = true;
    int64_t frameStart = 0;
    int64_t lastFrameTime = 0;
    int64_t elapsed = 0;
    int64_t sleep = 0;
    int64_t secondStart = 0;
    int32_t framesThisSecond = 0;
    int32_t fps = 0;
    int64_t frameCounter = 0;
    int32_t stepCounter = 0;
    int64_t lastStepTime = 0;
    int64_t stepDelta = 0;
    int32_t graphicsResetRequest = 0;
};

extern FrameTiming g_FrameTiming;
// False: the frame step draws nothing and the end of frame does not present.
extern bool g_DrawingEnabled;

// One frame: pacing, audio tick, the step, the end of frame and the pending room change.
void RunFrame();
// The frame step: every event pass of the current room, drawing and one collector step.
void DoAStep();
// Applies the deferred activation, object, depth and particle-layer changes.
void UpdateActiveLists();
void ApplyDepthChanges();
// Resets the counters at runner initialisation (pacing stays as it was).
void ResetFrameCounters();

// Pacing pieces of RunFrame. The frame rate: the game clock's (ticked here) with layers, else
// the room speed, stored back as 1 when below it; 60 without a room.
int32_t FrameTargetRate();
// Microseconds to sleep for a frame that has already taken `elapsed`: 0 when the game clock
// runs free, else the rest of the frame's budget, computed in single precision, 0..1,000,000.
int64_t FrameSleepFor(int32_t rate, int64_t elapsed);
// Takes `now` as the last frame time and counts the frame into the fps window.
void CountFrameSecond(int64_t now);

#endif
