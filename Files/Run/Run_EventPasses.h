// The event passes of the frame step: steps, alarms, timelines, motion and the room and
// view boundary events.
#ifndef RUNNER_RUN_RUN_EVENTPASSES_H
#define RUNNER_RUN_RUN_EVENTPASSES_H

#include "Files/Code/Code_Event.h"

#include <cstdint>

// The step event of one subtype (EVENT_STEP_NORMAL, _BEGIN or _END) on every live
// instance whose object has it.
void HandleStep(int32_t subtype);
// Counts down the twelve alarms of the instances whose objects have them; an alarm that
// reaches 0 raises its event.
void HandleAlarm();
// Runs the moments that the running timelines of the room's instances pass in this step
// and advances their positions.
void HandleTimelines();
// Friction, gravity, path steps (with end of path) and the move by hspeed and vspeed for
// every instance of the room. Answers true when a physics world took motion over.
bool HandleInstanceMovement(bool anyInstanceOnPath);
// Outside-room, boundary, outside-view and boundary-view events.
void HandleOther();

#endif
