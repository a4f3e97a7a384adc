// BufferedFileAppender: collects bytes and appends them to a file in large pieces.
#ifndef RUNNER_PLATFORM_BUFFEREDFILEAPPENDER_H
#define RUNNER_PLATFORM_BUFFEREDFILEAPPENDER_H

#include <cstdint>

// The file is opened ("ab") and closed again for every write-out; it never stays
// open between appends. Capacity 0 means unbuffered: every append goes straight out.
struct BufferedFileAppender {
    char* path = nullptr;         // memory-manager copy of the file path
    uint8_t* buffer = nullptr;    // capacity bytes, memory-manager block
    int32_t used = 0;
    int32_t capacity = 0;

    BufferedFileAppender() = default;
    ~BufferedFileAppender() { Destroy(); }
    BufferedFileAppender(const BufferedFileAppender&) = delete;
    BufferedFileAppender& operator=(const BufferedFileAppender&) = delete;

    // Takes a copy of the path and a buffer of bufferCapacity bytes (0 = unbuffered).
    // False when memory could not be had (the appender is then unbuffered or pathless).
    bool Init(const char* filePath, int32_t bufferCapacity);
    // Appends n bytes: buffered, or written out with what is buffered when the buffer
    // would fill. False when a write-out failed (those bytes are lost).
    bool Append(const void* bytes, int n);
    // Writes out whatever is buffered. False when the write-out failed.
    bool Flush();
    // Flushes, then releases the path copy and the buffer.
    void Destroy();
};

#endif
