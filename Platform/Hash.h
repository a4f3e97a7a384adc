// Key hashes of the hash maps, the MurmurHash3 text hash and the CRC-32 routines.
#ifndef RUNNER_PLATFORM_HASH_H
#define RUNNER_PLATFORM_HASH_H

#include <cstdint>
#include <cstring>

// MurmurHash3_x86_32: 4-byte little-endian blocks, unsigned tail bytes.
uint32_t MurmurHash3(const void* data, int length, uint32_t seed);

// Hash of a NUL-terminated text: MurmurHash3 of its strlen bytes, seed 0.
// The empty text (and a null text) hash to 0.
inline uint32_t HashCString(const char* text)
{
    if (text == nullptr) return 0;
    return MurmurHash3(text, static_cast<int>(strlen(text)), 0);
}

// Integer keys: a multiply by the golden-ratio constant, plus 1 (32-bit wrap).
inline uint32_t HashInt32(int32_t key)
{
    return static_cast<uint32_t>(key) * 0x9E3779B1u + 1u;
}

// Pointer keys: objects are at least 64-byte apart in practice, so the low
// 6 bits are dropped; low 32 bits of the result.
inline uint32_t HashPointer(const void* p)
{
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p) >> 6) * 7u + 1u);
}

// Byte-wise text equality. Two null texts are equal; null never equals a text.
inline bool StringEquals(const char* a, const char* b)
{
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return strcmp(a, b) == 0;
}

// Builds the 256-entry table of the reflected polynomial 0xEDB88320 (once;
// later calls do nothing). The CRC routines build it themselves on first use.
void Crc32_InitTable();
// CRC-32 over n bytes, started at 0xFFFFFFFF and not inverted at the end;
// n <= 0 answers 0xFFFFFFFF.
uint32_t Crc32_Bytes(const void* bytes, int n);
// CRC-32 over a text up to its terminating 0, same rules; null answers 0xFFFFFFFF.
uint32_t Crc32_StringOrNull(const char* text);

#endif
