// A small compiled game for the tests: script functions, object events, room creation code
// and global scripts in the compiled function forms, with the name tables and the compiled
// script table handed over through a CompiledCodeLink.
//
// Objects: oPlayer (Create, Step, User Event 0), oBullet (Create), oTracer (pre-create,
// create, step, game start, room start, room end; logs each) and oKeeper (persistent, create
// and room start logged), oEnder (ends the game at its 60th step), oMover (moves and wraps
// around the room) and oMeter (prints the mean frame work and ends the game). Scripts: add_points.
// Extend it by adding a function, its CompiledScriptTable entry and, for events, its record
// in GameImage.cpp.
#ifndef RUNNER_TESTS_GAMELINK_TESTGAME_H
#define RUNNER_TESTS_GAMELINK_TESTGAME_H

#include "Files/Code/Code_CodeObject.h"

#include <cstdint>
#include <string>
#include <vector>

class CInstance;

namespace testgame {

// Fills the link record the way a compiled game does at start-up.
void InitCompiledCodeLink(CompiledCodeLink* link);
// The game's own tables.
extern NameIdEntry* VariableNameTable[];
extern NameIdEntry* FunctionRefTable[];
extern CompiledScriptEntry CompiledScriptTable[];
extern const int32_t CompiledScriptCount;
// Position of a compiled function in the table by name; -1 when absent.
int32_t CodeIndexOf(const char* name);

// Variable ids the game's code uses (bound at load).
extern NameIdEntry VAR_hp;
extern NameIdEntry VAR_spawned;
extern NameIdEntry VAR_score_total;
extern NameIdEntry VAR_x;
extern NameIdEntry FN_add_points;
extern NameIdEntry FN_test_double;
extern NameIdEntry FN_missing;

// Creates an instance the way the room code does: construct, list, root, then the
// pre-create and create events nested in the caller's event. Installed by the test fixture.
extern CInstance* (*CreateInstance)(int32_t objectIndex, float x, float y);

// What the events saw, for the tests.
struct Observations {
    int32_t bulletCreateDepth = -1;
    int32_t bulletCreateObject = -1;
    int32_t bulletCreateType = -1;
    int32_t globalScriptsRun = 0;
    int32_t roomCreationRuns = 0;
    // oTracer's and the rooms' events in the order they ran ("create 100001", "room start 100001", ...).
    std::vector<std::string> log;
    // oTracer's step: asks for this room when 0 or more (then clears it); ends the game when
    // its step count reaches endAfterSteps (0: never).
    int32_t gotoRoomOnStep = -1;
    int32_t endAfterSteps = 0;
    int32_t steps = 0;
    // Off in the running program, which would otherwise grow the log every frame.
    bool logEvents = true;
    int32_t enderSteps = 0;
    // oMeter's frame count and summed frame work (microseconds).
    int32_t meterFrames = 0;
    int64_t meterWork = 0;
};
// oMeter measures kMeterFrames frames after kMeterWarmUp.
constexpr int32_t kMeterWarmUp = 60;
constexpr int32_t kMeterFrames = 240;
extern Observations seen;

} // namespace testgame

#endif
