// Room drawing: one frame of the current room.
#ifndef RUNNER_ROOM_ROOM_DRAW_H
#define RUNNER_ROOM_ROOM_DRAW_H

// Draws the current room into the frame (the frame step calls it while drawing is enabled).
void DrawRoom();

#endif
