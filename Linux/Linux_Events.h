// The window loop's X event drain, the modal dialog pump and the runner's paths.
#ifndef RUNNER_LINUX_LINUX_EVENTS_H
#define RUNNER_LINUX_LINUX_EVENTS_H

#include <cstdint>

// The game window holds the input focus.
extern bool g_WindowFocused;
// Set when the focus moved to another window; read by the platform-service glue.
extern bool g_PauseEventRequested;
// True while the start-up splash runs: lets RunDialogLoop pump although the game is not running.
extern bool g_SplashActive;

// X button numbers 1..5 as runner buttons 1, 3, 2, 4, 5; 0 for any other button.
int32_t MapXButton(uint32_t xButton);

// One window-loop step before the frame: drains the X queue into the input state, the dialog
// and the window bookkeeping, then advances an open dialog's caret.
void DrainXEvents();
// The modal pump of the splash and of dialogs: drains (dialog events and the close request
// only), blinks the caret and swaps, until the dialog is gone.
void RunDialogLoop();
// The platform message pump step: nothing on this platform.
void ProcessMessages();
// The executable's path from /proc/self/exe, cached; "" when it cannot be read.
const char* GetExecutablePath();

#endif
