// RingBuffer: a lock-protected byte ring for one writer thread and one reader thread.
#ifndef RUNNER_PLATFORM_RINGBUFFER_H
#define RUNNER_PLATFORM_RINGBUFFER_H

#include <cstdint>

class Mutex;

// One byte always stays unused, so a buffer of size n holds at most n - 1 bytes.
// Each side moves only its own index, and both copy under the lock.
struct RingBuffer {
    Mutex* lock = nullptr;        // "QPRingBufferMutex"
    uint8_t* data = nullptr;      // memory-manager block of size bytes
    int64_t size = 0;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;

    // Zero-filled data of size bytes and a fresh lock. Sizes below 1 or beyond
    // the int32 index range are refused (false, buffer left empty).
    bool Init(int64_t bytes);
    // Frees the data, destroys and deletes the lock.
    void Destroy();
    // Bytes waiting to be read.
    int64_t Available();
    // Bytes that may still be written.
    int64_t Space();
    // Copies up to n bytes in; answers the number written.
    int Write(const void* bytes, int n);
    // Copies up to n bytes out; answers the number read.
    int Read(void* out, int n);
};

#endif
