// Linux file-path routines, directory creation, the monotonic clock, sleeping and the game clock.
#include "Files/Support/Linux/Support_FileM.h"

#include "Files/IO/Linux/IO_Files.h"
#include "Files/Support/Support_Utf8.h"
#include "Files/Support/Support_Various.h"
#include "Platform/MemoryManager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

int64_t g_TimeBase = 0;
int64_t g_StartStamp = 0;
CGameClock GameClock;

namespace {

char* CopyBytes(const char* s, size_t n)
{
    char* copy = static_cast<char*>(MEM_ALLOC_CLEAR(n + 1));
    if (n > 0) memcpy(copy, s, n);
    return copy;
}

char* CopyText(const char* s) { return s ? CopyBytes(s, strlen(s)) : CopyBytes("", 0); }

int64_t MonotonicMicroseconds()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    double ns = static_cast<double>(ts.tv_nsec) + static_cast<double>(ts.tv_sec) * 1000000000.0;
    return static_cast<int64_t>(ns / 1000.0);
}

// One uninterrupted sleep; resumes after signals so the full time passes.
void SleepOnce(int64_t usecs)
{
    timespec want {static_cast<time_t>(usecs / 1000000), static_cast<long>((usecs % 1000000) * 1000)};
    timespec left {};
    while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
}

} // namespace

char* ExtractFileName(const char* path)
{
    if (!path) return CopyText(nullptr);
    const char* sep = Utf8FindLastOf(path, '/', '\\');
    return CopyText(sep ? sep + 1 : path);
}

char* ExtractFileDrive(const char* path) { return CopyText(path); }

char* ExtractFileExt(const char* path)
{
    const char* dot = path ? Utf8FindLastOf(path, '.', '.') : nullptr;
    return CopyText(dot ? dot : "");
}

bool DirectoryExists(const char* path)
{
    struct stat st {};
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Walks up to the first existing ancestor, then makes each missing level on the way back.
// A mkdir that fails because the folder appeared meanwhile (another process, or a path
// with a doubled separator naming the level just made) still counts as success.
bool CreateDirectoryTree(char* path)
{
    if (!path || !*path) return false;
    size_t length = strlen(path);
    if (length >= 2 && (path[length - 1] == '/' || path[length - 1] == '\\')) {
        path[--length] = '\0';
    }
    if (length < 3) return true;
    if (DirectoryExists(path)) return true;

    char* parent = ExtractFilePath(path, false);
    if (strcmp(parent, path) == 0) {
        MEM_FREE(parent);
        return true;
    }
    bool ok = CreateDirectoryTree(parent);
    MEM_FREE(parent);
    if (!ok) return false;
    if (mkdir(path, 0775) == 0) return true;
    return errno == EEXIST && DirectoryExists(path);
}

bool CreateDirectoryForFile(const char* filePath)
{
    if (!filePath) return false;
    char* dir = ExtractFilePath(filePath, false);
    bool ok = CreateDirectoryTree(dir);
    MEM_FREE(dir);
    return ok;
}

void DeleteDirectory(const char* /*path*/) {}

bool FileExistsInSaveOrBundle(const char* name)
{
    return SaveAreaFileExists(name) || BundleFileExists(name);
}

char* GetEnvironmentVariable(const char* name)
{
    const char* value = name ? getenv(name) : nullptr;
    return value ? CopyText(value) : nullptr;
}

// TMPDIR when it names an existing folder, else /tmp; always with a trailing '/'.
char* GetTempDirectory()
{
    const char* dir = getenv("TMPDIR");
    if (!dir || !*dir || !DirectoryExists(dir)) dir = "/tmp";
    size_t n = strlen(dir);
    bool hasSlash = dir[n - 1] == '/';
    char* result = static_cast<char*>(MEM_ALLOC_CLEAR(n + 2));
    memcpy(result, dir, n);
    if (!hasSlash) result[n] = '/';
    return result;
}

void PlatformFilesInit() {}

void PlatformFilesShutdown() {}

void ResetTimeBase()
{
    g_TimeBase = MonotonicMicroseconds();
    g_StartStamp = g_TimeBase;
}

int64_t GetTimeMicroseconds() { return MonotonicMicroseconds() - g_TimeBase; }

int64_t SleepDurationFor(int64_t usecs)
{
    if (usecs <= 0) return 0;
    return usecs > kMaxSleepMicroseconds ? kMaxSleepMicroseconds : usecs;
}

// A precise sleep sleeps in 1 ms steps, measuring what really passed after each, and
// spins through the last millisecond so the frame pacing is not at the mercy of the
// scheduler's granularity.
void SleepMicroseconds(int64_t usecs, bool precise)
{
    int64_t remaining = SleepDurationFor(usecs);
    if (remaining <= 0) return;
    if (!precise) {
        SleepOnce(remaining);
        return;
    }
    int64_t last = GetTimeMicroseconds();
    while (remaining > 1000) {
        usleep(1000);
        int64_t now = GetTimeMicroseconds();
        remaining -= now - last;
        last = now;
    }
    while (remaining > 0) {
        int64_t now = GetTimeMicroseconds();
        remaining -= now - last;
        last = now;
    }
}

CGameClock::CGameClock() : m_accumulated(0), m_lastStamp(0), m_paused(false), m_fixedRate(0.0), m_lastDelta(0)
{
    Reset();
}

void CGameClock::Reset()
{
    m_accumulated = 0;
    m_lastStamp = m_fixedRate > 0.0 ? GetTimeMicroseconds() : 0;
    m_lastDelta = 0;
    m_paused = false;
}

void CGameClock::SetFrameRate(double rate)
{
    m_fixedRate = rate;
    Reset();
}

// With a fixed rate the stamp moves by whole frame lengths and the wall clock is not read.
void CGameClock::Tick()
{
    int64_t stamp;
    if (m_fixedRate > 0.0) {
        stamp = m_lastStamp + static_cast<int64_t>((1.0 / m_fixedRate) * 1000000.0);
    } else {
        stamp = GetTimeMicroseconds();
    }
    m_lastDelta = stamp - m_lastStamp;
    if (!m_paused) m_accumulated += m_lastDelta;
    m_lastStamp = stamp;
}

double CGameClock::GetFrameRate() const
{
    if (m_fixedRate > 0.0) return m_fixedRate;
    if (m_lastDelta > 0) return 1000000.0 / static_cast<double>(m_lastDelta);
    return 30.0;
}
