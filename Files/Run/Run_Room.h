// Room switching, game start, end and restart: the requests scripts make through the pending
// room value, the room change itself, and what persistence carries from room to room.
#ifndef RUNNER_RUN_RUN_ROOM_H
#define RUNNER_RUN_RUN_ROOM_H

#include <cstdint>

class CInstance;

// The built-in variable transition_kind; every room request sets it to 0.
extern int32_t TransitionKind;

// Per-game values the game state reset sets.
struct RunGameState {
    double score = 0;
    double lives = -1;
    int32_t cursorSprite = -1;
};
extern RunGameState g_RunGameState;

// Persistent instances leaving the current room, with the names of their layers (owned
// texts, or null for no layer or a dynamic one).
struct CarriedInstanceList {
    CInstance** instances = nullptr;
    char** layerNames = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
extern CarriedInstanceList CarriedInstances;

// ---- requests (the frame loop acts on them after the step)
void RoomGoto(int32_t room);
void RoomGotoPrevious();
void RoomGotoNext();
void RoomRestart();
// Runs the game-end scripts once per process, then asks for the end of the game.
void GameEnd();
void GameRestart();

// ---- the room change
void SwitchRoom(int32_t room);
void RoomStart(int32_t room, bool gameStart);
void RoomEnd(bool gameEnd);

// ---- the game
void GameStart();
// First start and entry into the main loop.
void RunStart();
void EndGameCleanup();
// Per-game globals: draw colour and game clock with layers, score, lives, cursor, counters.
void ResetGameState();
// Runner shutdown: deletes the instances still carried and frees the list.
void FreeCarriedInstances();

#endif
