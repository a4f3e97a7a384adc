// Template editing back ends of the room_set_*, room_get_*, room_instance_* built-ins. Each
// looks the template up by room index and does nothing when it does not exist.
#ifndef RUNNER_ROOM_ROOM_COPY_H
#define RUNNER_ROOM_ROOM_COPY_H

#include <cstdint>

void Room_SetWidth(int32_t room, int32_t width);
void Room_SetHeight(int32_t room, int32_t height);
// The caption becomes a copy of the text (null: none).
void Room_SetCaption(int32_t room, const char* caption);
void Room_SetPersistent(int32_t room, bool persistent);
void Room_SetBackgroundColour(int32_t room, int32_t colour, bool show);
// The view's visible flag and port rectangle; views outside 0..7 are ignored.
void Room_SetViewport(int32_t room, int32_t view, bool visible, int32_t x, int32_t y, int32_t width, int32_t height);
// visible (1/0), port x, y, width, height; all 0 when the room or view does not exist.
void Room_GetViewport(int32_t room, int32_t view, int32_t out[5]);
void Room_SetViewEnabled(int32_t room, bool enabled);
// The view's camera id; -1 when the room or view does not exist.
int32_t Room_GetCamera(int32_t room, int32_t view);
void Room_SetCamera(int32_t room, int32_t view, int32_t camera);
// room_instance_add: the new record's instance id, -1 when the room does not exist.
int32_t Room_InstanceAdd(int32_t room, float x, float y, int32_t objectIndex);
// room_instance_clear: the records stay.
void Room_InstanceClear(int32_t room);

#endif
