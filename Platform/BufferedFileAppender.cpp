// Buffered appender: pieces collected in memory and appended to the file in one go.
#include "Platform/BufferedFileAppender.h"

#include "Platform/MemoryManager.h"

#include <cstdio>
#include <cstring>

namespace {

// Opens the path for appending in binary mode, writes the bytes, closes it again.
bool AppendToFile(const char* path, const void* bytes, size_t n)
{
    if (n == 0) return true;
    if (path == nullptr) return false;
    FILE* f = fopen(path, "ab");
    if (f == nullptr) return false;
    const size_t written = fwrite(bytes, 1, n, f);
    const bool closed = fclose(f) == 0;
    return written == n && closed;
}

} // namespace

bool BufferedFileAppender::Init(const char* filePath, int32_t bufferCapacity)
{
    Destroy();
    bool ok = true;
    if (filePath != nullptr) {
        const size_t len = strlen(filePath);
        path = static_cast<char*>(MEM_ALLOC(len + 1));
        if (path != nullptr) memcpy(path, filePath, len + 1);
        else ok = false;
    }
    if (bufferCapacity > 0) {
        buffer = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(bufferCapacity)));
        if (buffer != nullptr) capacity = bufferCapacity;
        else ok = false;
    }
    return ok && path != nullptr;
}

// Capacity 0 writes straight out. Otherwise a piece that would fill the buffer first
// sends the buffered bytes out; a piece that still does not fit goes out directly.
bool BufferedFileAppender::Append(const void* bytes, int n)
{
    if (bytes == nullptr || n <= 0) return true;
    if (capacity == 0 || buffer == nullptr) return AppendToFile(path, bytes, static_cast<size_t>(n));
    bool ok = true;
    if (static_cast<int64_t>(used) + n >= capacity) {
        ok = Flush();
        if (n >= capacity) return AppendToFile(path, bytes, static_cast<size_t>(n)) && ok;
    }
    memcpy(buffer + used, bytes, static_cast<size_t>(n));
    used += n;
    return ok;
}

bool BufferedFileAppender::Flush()
{
    if (used == 0) return true;
    const bool ok = AppendToFile(path, buffer, static_cast<size_t>(used));
    used = 0;
    return ok;
}

void BufferedFileAppender::Destroy()
{
    Flush();
    if (buffer != nullptr) MEM_FREE(buffer);
    if (path != nullptr) MEM_FREE(path);
    buffer = nullptr;
    path = nullptr;
    used = 0;
    capacity = 0;
}
