// The frame bracket around every rendered frame.
#ifndef RUNNER_GRAPHICS_API_COMMONOPENGL_GRAPHICS_FRAME_H
#define RUNNER_GRAPHICS_API_COMMONOPENGL_GRAPHICS_FRAME_H

// Opens a frame: clears the window to black while a GL context is current.
bool Start_Frame();
// Closes a frame; present says whether it is to be shown. Answers present.
bool End_Frame(bool present);

#endif
