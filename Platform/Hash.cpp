// MurmurHash3_x86_32 and the CRC-32 table and routines.
#include "Platform/Hash.h"

namespace {

inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// Little-endian 4-byte read regardless of host order or alignment.
inline uint32_t ReadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct Crc32Table {
    uint32_t entries[256];
};

// The table, built on the first request (thread-safe static initialisation).
const Crc32Table& Table()
{
    static const Crc32Table table = [] {
        Crc32Table t {};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
            t.entries[i] = c;
        }
        return t;
    }();
    return table;
}

} // namespace

// Blocks of 4 bytes mixed into h1, then up to 3 tail bytes, then the final avalanche.
uint32_t MurmurHash3(const void* data, int length, uint32_t seed)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const int blocks = length > 0 ? length / 4 : 0;
    const uint32_t c1 = 0xCC9E2D51u;
    const uint32_t c2 = 0x1B873593u;
    uint32_t h1 = seed;

    for (int i = 0; i < blocks; ++i) {
        uint32_t k1 = ReadLE32(bytes + i * 4);
        k1 *= c1;
        k1 = Rotl32(k1, 15);
        k1 *= c2;
        h1 ^= k1;
        h1 = Rotl32(h1, 13);
        h1 = h1 * 5u + 0xE6546B64u;
    }

    if (length > 0) {
        const uint8_t* tail = bytes + blocks * 4;
        uint32_t k1 = 0;
        switch (length & 3) {
        case 3: k1 ^= static_cast<uint32_t>(tail[2]) << 16; [[fallthrough]];
        case 2: k1 ^= static_cast<uint32_t>(tail[1]) << 8; [[fallthrough]];
        case 1:
            k1 ^= tail[0];
            k1 *= c1;
            k1 = Rotl32(k1, 15);
            k1 *= c2;
            h1 ^= k1;
        }
    }

    h1 ^= static_cast<uint32_t>(length > 0 ? length : 0);
    h1 ^= h1 >> 16;
    h1 *= 0x85EBCA6Bu;
    h1 ^= h1 >> 13;
    h1 *= 0xC2B2AE35u;
    h1 ^= h1 >> 16;
    return h1;
}

void Crc32_InitTable() { (void)Table(); }

uint32_t Crc32_Bytes(const void* bytes, int n)
{
    uint32_t crc = 0xFFFFFFFFu;
    if (bytes == nullptr || n <= 0) return crc;
    const uint32_t* table = Table().entries;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (int i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

uint32_t Crc32_StringOrNull(const char* text)
{
    uint32_t crc = 0xFFFFFFFFu;
    if (text == nullptr) return crc;
    const uint32_t* table = Table().entries;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != 0; ++p)
        crc = table[(crc ^ *p) & 0xFFu] ^ (crc >> 8);
    return crc;
}
