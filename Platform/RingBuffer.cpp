// Byte ring buffer: sizes, wrap-around copies and index moves under the lock.
#include "Platform/RingBuffer.h"

#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"

#include <cstring>

bool RingBuffer::Init(int64_t bytes)
{
    if (data != nullptr || lock != nullptr) Destroy();
    if (bytes < 1 || bytes > INT32_MAX) return false;
    data = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(bytes)));
    if (data == nullptr) return false;
    size = bytes;
    readIndex = 0;
    writeIndex = 0;
    lock = new Mutex("QPRingBufferMutex");
    return true;
}

void RingBuffer::Destroy()
{
    if (data != nullptr) MEM_FREE(data);
    data = nullptr;
    if (lock != nullptr) {
        lock->Destroy();
        delete lock;
        lock = nullptr;
    }
    size = 0;
    readIndex = 0;
    writeIndex = 0;
}

int64_t RingBuffer::Available()
{
    if (lock == nullptr || size <= 0) return 0;
    MutexLock hold(*lock);
    return (size + writeIndex - readIndex) % size;
}

int64_t RingBuffer::Space()
{
    if (lock == nullptr || size <= 0) return 0;
    MutexLock hold(*lock);
    return (size + readIndex - writeIndex - 1) % size;
}

// Copies min(Space, n) bytes at the write index, the part past the end to the start.
int RingBuffer::Write(const void* bytes, int n)
{
    if (bytes == nullptr || n <= 0) return 0;
    const int64_t space = Space();
    const int k = static_cast<int>(space < n ? space : n);
    if (k <= 0) return 0;
    MutexLock hold(*lock);
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    const int64_t toEnd = size - writeIndex;
    const int first = static_cast<int>(toEnd < k ? toEnd : k);
    memcpy(data + writeIndex, src, static_cast<size_t>(first));
    if (k > first) memcpy(data, src + first, static_cast<size_t>(k - first));
    writeIndex = static_cast<int32_t>((writeIndex + k) % size);
    return k;
}

// Copies min(Available, n) bytes from the read index, wrapping the same way.
int RingBuffer::Read(void* out, int n)
{
    if (out == nullptr || n <= 0) return 0;
    const int64_t available = Available();
    const int k = static_cast<int>(available < n ? available : n);
    if (k <= 0) return 0;
    MutexLock hold(*lock);
    uint8_t* dst = static_cast<uint8_t*>(out);
    const int64_t toEnd = size - readIndex;
    const int first = static_cast<int>(toEnd < k ? toEnd : k);
    memcpy(dst, data + readIndex, static_cast<size_t>(first));
    if (k > first) memcpy(dst + first, data, static_cast<size_t>(k - first));
    readIndex = static_cast<int32_t>((readIndex + k) % size);
    return k;
}
