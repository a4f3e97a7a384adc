// Recursive lock and thread objects over POSIX threads.
#ifndef RUNNER_PLATFORM_MUTEX_H
#define RUNNER_PLATFORM_MUTEX_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

// A recursive POSIX mutex. The name given at construction documents the lock
// at its call site and is not kept.
class Mutex {
public:
    explicit Mutex(const char* name);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Initialises the lock in place, for storage that came from the system malloc.
    void Init(const char* name);
    bool Lock();
    void Unlock();
    // Releases the POSIX lock; the owner frees the storage afterwards.
    void Destroy();

private:
    pthread_mutex_t m_mutex;
    bool m_initialised = false;
};

// Scoped holder for a Mutex.
class MutexLock {
public:
    explicit MutexLock(Mutex& m) : m_mutex(m) { m_mutex.Lock(); }
    ~MutexLock() { m_mutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

// A thread with a stop request. The owner makes the object and its stop lock,
// then starts it; the routine polls the stop request and returns when it is set.
// The stop request and the running flag are atomics, so a routine may also poll
// the request without taking the stop lock.
struct Thread {
    using Routine = void (*)(Thread* thread);

    pthread_t handle {};
    int32_t startError = 0;
    std::atomic<uint8_t> stopRequested {0};
    std::atomic<uint8_t> running {0};
    void* data = nullptr;
    Routine routine = nullptr;
    Mutex* stopLock = nullptr;   // "TermMutex", made by the owner

    // Starts the routine on a new POSIX thread; false (running cleared, error kept) on failure.
    bool Start(Routine fn, void* userData, const char* name);
    void Join();
    // Sets the stop request under the stop lock.
    void RequestStop();
    // Reads the stop request under the stop lock.
    bool IsStopRequested();

    static void* Entry(void* self);
};

// Sleeps n milliseconds (0 to 999).
void SleepMilliseconds(int n);

#endif
