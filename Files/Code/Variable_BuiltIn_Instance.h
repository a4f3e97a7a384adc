// The instance built-in variables (x, speed, alarm, sprite_index, ...) and the runner-wide
// values that some of them read.
#ifndef RUNNER_CODE_VARIABLE_BUILTIN_INSTANCE_H
#define RUNNER_CODE_VARIABLE_BUILTIN_INSTANCE_H

#include <cstdint>

// Number of instance built-ins; they take ids 0 to this - 1.
constexpr int32_t INSTANCE_BUILTIN_COUNT = 88;

// Map index of the asynchronous event being delivered; -1 outside deliveries (async_load).
extern int32_t AsyncLoadMap;
// Map index of the sequence event being delivered; -1 outside deliveries (event_data).
extern int32_t SequenceEventMap;
// Microseconds between the starts of the previous and the current frame step (delta_time).
extern int64_t g_DeltaTime;

// Registers the instance built-ins in id order, x first.
void Variable_RegisterInstanceBuiltins();

#endif
