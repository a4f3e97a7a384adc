// Small shared routines: file paths, hash newlines, powers of two, byte order, font stub.
#include "Files/Support/Support_Various.h"

#include "Files/Code/Code_Common.h"
#include "Files/Support/Support_Utf8.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace {
bool s_gameDataMajorVersion2 = false;
}

// The separator search walks code points so that a '/' or '\' byte inside a multi-byte
// character is never taken for a separator.
char* ExtractFilePath(const char* path, bool keepSeparator)
{
    const char* sep = path ? Utf8FindLastOf(path, '/', '\\') : nullptr;
    size_t length = sep ? static_cast<size_t>(sep - path) + (keepSeparator ? 1 : 0) : 0;
    char* result = static_cast<char*>(MEM_ALLOC_CLEAR(length + 1));
    if (length > 0) memcpy(result, path, length);
    return result;
}

void SetGameDataMajorVersion2(bool on) { s_gameDataMajorVersion2 = on; }

bool IsGameDataMajorVersion2() { return s_gameDataMajorVersion2; }

// Older data formats write line breaks as '#' and a literal '#' as "\#". The text only
// shrinks, so it is rewritten in place. Characters other than '#' keep their original
// bytes: re-encoding a malformed sequence could come out longer than it went in and
// overrun the bytes not yet read.
int32_t ConvertHashNewlines(char* text)
{
    if (!text) return 0;
    if (s_gameDataMajorVersion2) return Utf8Length(text);

    const char* read = text;
    char* write = text;
    char* lastWritten = nullptr;
    uint32_t previous = 0;
    int32_t count = 0;
    while (*read) {
        const char* start = read;
        uint32_t c = DecodeUtf8Char(&read);
        if (c == '#') {
            if (previous == '\\' && lastWritten) {
                *lastWritten = '#';      // "\#" becomes one '#', already counted
            } else {
                lastWritten = write;
                *write++ = '\n';
                ++count;
            }
        } else {
            size_t n = static_cast<size_t>(read - start);
            lastWritten = write;
            memmove(write, start, n);
            write += n;
            ++count;
        }
        previous = c;
    }
    *write = '\0';
    return count;
}

void StringToFont() { ShowMessage("StringToFont() not implemented yet"); }

bool IsBigEndianHost() { return false; }

// Spreads the highest set bit of n - 1 into every lower bit, then adds one.
uint32_t NextPowerOfTwo(uint32_t n)
{
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}
