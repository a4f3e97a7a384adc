// Runner start-up and shutdown inside one pass of the restart loop, and the restart decision.
#ifndef RUNNER_RUN_RUN_STARTUP_H
#define RUNNER_RUN_RUN_STARTUP_H

#include <cstdint>

// Source revision shown in the start-up banner.
constexpr int32_t kRunnerRevision = 1;

// Set when loading or preparing the game failed; the process then ends with status 1.
extern bool g_StartupFailed;

// Subsystems that need nothing from the data file; false ends the program.
bool RunnerInit();
// Loads the data file, registers the built-in families, opens the window and prepares the
// game; a failed step leaves the game not running.
void RunnerStartup();
// Every built-in family in its fixed order (the order fixes the built-in function ids).
void RegisterBuiltinFamilies();
bool PrepareGame();
bool PrepareGameSteps();
bool InitGraphics();
void RunnerShutdown();
// A pending follow-up game replaces the command line and asks for another pass.
void QueueGameRestart();
// Out-of-memory handler of the memory manager: reports through the fatal error path.
void ReportOutOfMemory(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The restart loop's state, owned by the entry point.
extern bool g_RestartRequested;
extern char* g_RunnerCommandLine;
// The -exit path moved here by the entry point after a game ends.
extern char* g_PendingFollowUpGame;

#endif
