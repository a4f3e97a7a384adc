// Mutex and Thread: recursive locking, and a polling thread stopped by its owner.
#include "Platform/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Waits up to about two seconds for a condition the other thread sets.
template <class F>
bool WaitFor(F&& condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        SleepMilliseconds(1);
    }
    return condition();
}

struct Contender {
    Mutex* lock;
    std::atomic<int> acquired {0};
};

// Takes the lock, notes it, and lets it go.
void TakeLockOnce(Thread* self)
{
    auto* c = static_cast<Contender*>(self->data);
    c->lock->Lock();
    c->acquired.store(1);
    c->lock->Unlock();
}

TEST(Mutex, SameThreadLocksTwiceAndOtherThreadsWaitForBothUnlocks)
{
    Mutex lock("DsMutex");
    ASSERT_TRUE(lock.Lock());
    ASSERT_TRUE(lock.Lock());   // recursive: does not deadlock

    Contender contender {&lock};
    Thread other;
    ASSERT_TRUE(other.Start(&TakeLockOnce, &contender, "contender"));

    lock.Unlock();
    SleepMilliseconds(50);
    EXPECT_EQ(contender.acquired.load(), 0) << "one unlock of two must keep the lock held";

    lock.Unlock();
    EXPECT_TRUE(WaitFor([&] { return contender.acquired.load() == 1; }));
    other.Join();
    EXPECT_EQ(other.running.load(), 0);
}

TEST(Mutex, StorageFromMallocIsInitialisedInPlace)
{
    void* storage = malloc(sizeof(Mutex));
    ASSERT_NE(storage, nullptr);
    Mutex* lock = static_cast<Mutex*>(storage);
    lock->Init("PushQMutex");
    EXPECT_TRUE(lock->Lock());
    EXPECT_TRUE(lock->Lock());
    lock->Unlock();
    lock->Unlock();
    lock->Destroy();
    free(storage);
}

struct Worker {
    std::atomic<int> loops {0};
    std::atomic<Thread*> seenSelf {nullptr};
};

// Polls the stop request, counting rounds, until the owner asks it to stop.
void PollUntilStopped(Thread* self)
{
    auto* w = static_cast<Worker*>(self->data);
    w->seenSelf.store(self);
    while (!self->IsStopRequested()) {
        w->loops.fetch_add(1);
        SleepMilliseconds(1);
    }
}

TEST(Thread, RunsUntilStopRequestedThenClearsRunning)
{
    Worker worker;
    Thread* thread = new Thread();
    thread->stopLock = new Mutex("TermMutex");
    ASSERT_TRUE(thread->Start(&PollUntilStopped, &worker, "worker"));
    EXPECT_EQ(thread->startError, 0);
    EXPECT_EQ(thread->data, &worker);

    ASSERT_TRUE(WaitFor([&] { return worker.loops.load() >= 3; }));
    EXPECT_EQ(thread->running.load(), 1);
    EXPECT_EQ(worker.seenSelf.load(), thread);
    EXPECT_FALSE(thread->IsStopRequested());

    thread->RequestStop();
    thread->Join();
    EXPECT_EQ(thread->running.load(), 0);
    EXPECT_EQ(thread->stopRequested.load(), 1);
    const int loopsAtStop = worker.loops.load();
    SleepMilliseconds(10);
    EXPECT_EQ(worker.loops.load(), loopsAtStop);

    thread->stopLock->Destroy();
    delete thread->stopLock;
    delete thread;
}

TEST(Thread, RunningClearsWhenTheRoutineReturnsOnItsOwn)
{
    Thread thread;
    ASSERT_TRUE(thread.Start([](Thread*) {}, nullptr, "brief"));
    thread.Join();
    EXPECT_EQ(thread.running.load(), 0);
    EXPECT_EQ(thread.stopRequested.load(), 0);
}

} // namespace
