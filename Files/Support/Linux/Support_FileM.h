// Linux file-path routines, directory creation, the monotonic clock, sleeping and the game clock.
#ifndef RUNNER_SUPPORT_FILEM_H
#define RUNNER_SUPPORT_FILEM_H

#include <cstdint>

// Path routines. Every text answered is a new memory-manager text the caller frees;
// a null path gives a new empty text.
char* ExtractFileName(const char* path);
char* ExtractFileDrive(const char* path);
char* ExtractFileExt(const char* path);

bool DirectoryExists(const char* path);
// Creates the directory and its missing parents; true when it exists afterwards.
// A trailing separator is overwritten with NUL in the caller's buffer.
bool CreateDirectoryTree(char* path);
// Creates the directory part of a file path (up to its last '/' or '\').
bool CreateDirectoryForFile(const char* filePath);
// Removes nothing on this platform.
void DeleteDirectory(const char* path);
// The name exists in the save area, else among the game's own files.
bool FileExistsInSaveOrBundle(const char* name);
// A copy of the variable's value; null when it is not set.
char* GetEnvironmentVariable(const char* name);
// The system temporary folder, ending with '/'.
char* GetTempDirectory();

void PlatformFilesInit();
void PlatformFilesShutdown();

// Time base and start stamp: absolute monotonic microseconds taken by ResetTimeBase.
extern int64_t g_TimeBase;
extern int64_t g_StartStamp;

void ResetTimeBase();
// Monotonic microseconds since the time base.
int64_t GetTimeMicroseconds();

// Longest single sleep.
constexpr int64_t kMaxSleepMicroseconds = 3000000;
// The time SleepMicroseconds actually sleeps for a request: 0 for 0 or less, capped
// at kMaxSleepMicroseconds.
int64_t SleepDurationFor(int64_t usecs);
// Sleeps usecs (see SleepDurationFor). Precise sleeps go in 1 ms steps and busy-wait the
// last millisecond.
void SleepMicroseconds(int64_t usecs, bool precise);

// Turns the game speed into per-frame time: a fixed rate advances by whole frame lengths,
// a rate of 0 or less measures the wall clock.
class CGameClock {
public:
    CGameClock();

    void Reset();
    void SetFrameRate(double rate);
    void Tick();
    double GetFrameRate() const;

    int64_t m_accumulated;  // sum of frame deltas while not paused
    int64_t m_lastStamp;    // on the GetTimeMicroseconds scale (synthetic with a fixed rate)
    bool m_paused;
    double m_fixedRate;     // frames per second; <= 0 means wall-clock time
    int64_t m_lastDelta;    // length of the last frame
};

extern CGameClock GameClock;

#endif
