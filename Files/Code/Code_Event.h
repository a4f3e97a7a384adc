// The running event's context, read by error reports and inherited-event calls.
#ifndef RUNNER_CODE_EVENT_H
#define RUNNER_CODE_EVENT_H

#include <cstdint>

// Event type of a timeline moment and of room creation code.
constexpr int32_t EVENT_TYPE_TIMELINE = 100000;
constexpr int32_t EVENT_TYPE_ROOM_CREATION = -2;

struct EventContextState {
    int32_t object = -1;
    int32_t type = -1;
    int32_t subtype = -1;
};
extern EventContextState EventContext;

#endif
