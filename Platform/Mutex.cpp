// Recursive lock, thread start and join, millisecond sleep.
#include "Platform/Mutex.h"

#include <ctime>

Mutex::Mutex(const char* name) { Init(name); }

Mutex::~Mutex() { Destroy(); }

void Mutex::Init(const char* /*name*/)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    m_initialised = true;
}

bool Mutex::Lock() { return pthread_mutex_lock(&m_mutex) == 0; }

void Mutex::Unlock() { pthread_mutex_unlock(&m_mutex); }

void Mutex::Destroy()
{
    if (m_initialised) {
        pthread_mutex_destroy(&m_mutex);
        m_initialised = false;
    }
}

bool Thread::Start(Routine fn, void* userData, const char* /*name*/)
{
    data = userData;
    routine = fn;
    running.store(1);
    startError = pthread_create(&handle, nullptr, &Thread::Entry, this);
    if (startError != 0) {
        running.store(0);
        return false;
    }
    return true;
}

void* Thread::Entry(void* self)
{
    Thread* thread = static_cast<Thread*>(self);
    thread->routine(thread);
    thread->running.store(0);
    return nullptr;
}

void Thread::Join() { pthread_join(handle, nullptr); }

void Thread::RequestStop()
{
    if (stopLock) stopLock->Lock();
    stopRequested.store(1);
    if (stopLock) stopLock->Unlock();
}

bool Thread::IsStopRequested()
{
    if (stopLock) stopLock->Lock();
    bool stop = stopRequested.load() != 0;
    if (stopLock) stopLock->Unlock();
    return stop;
}

void SleepMilliseconds(int n)
{
    timespec ts {0, static_cast<long>(n) * 1000000L};
    nanosleep(&ts, nullptr);
}
