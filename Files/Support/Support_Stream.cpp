// CMemoryStream: the growable little-endian byte stream in memory, its zlib pumps and hex text form.
#include "Files/Support/Support_Stream.h"

#include "Files/IO/Linux/IO_Files.h"
#include "Files/Support/Linux/Support_FileM.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kChunk = 16384;
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A digit's low four bits, plus 9 for a letter.
uint8_t HexValue(char c) { return static_cast<uint8_t>((c & 0x0F) + (c > '9' ? 9 : 0)); }

voidpf ZAlloc(voidpf /*opaque*/, uInt items, uInt size)
{
    uint64_t bytes = static_cast<uint64_t>(items) * size;
    if (bytes == 0 || bytes > SIZE_MAX) return Z_NULL;
    return MEM_ALLOC_CLEAR(static_cast<size_t>(bytes));
}

void ZFree(voidpf /*opaque*/, voidpf address) { MEM_FREE(address); }

// Keystream of the range scrambler: xorshift32 from the seed.
struct KeyStream {
    uint32_t state;
    explicit KeyStream(int32_t seed) : state(static_cast<uint32_t>(seed) ^ 0x9E3779B9u)
    {
        if (state == 0) state = 0x6D2B79F5u;
    }
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

uint8_t RotateLeft(uint8_t b, unsigned r) { return static_cast<uint8_t>((b << r) | (b >> ((8 - r) & 7))); }

uint8_t RotateRight(uint8_t b, unsigned r) { return static_cast<uint8_t>((b >> r) | (b << ((8 - r) & 7))); }

// The byte range a scrambler works on, clipped to the data; false when it is empty.
bool ScrambleRange(CMemoryStream* stream, int32_t start, int32_t length, int64_t* from, int64_t* count)
{
    if (!stream || !stream->GetData()) return false;
    int64_t size = stream->GetSize();
    int64_t begin = std::max<int64_t>(start, 0);
    if (begin >= size) return false;
    int64_t n = length < 1 ? size - begin : std::min<int64_t>(length, size - begin);
    *from = begin;
    *count = n;
    return n > 0;
}

// Permutation of 0..255 for a scrambled block (Fisher-Yates over the seed's keystream).
void MakeSubstitutionTable(int32_t seed, uint8_t table[256])
{
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
    KeyStream key(seed);
    for (int i = 255; i > 0; --i) {
        int j = static_cast<int>(key.Next() % static_cast<uint32_t>(i + 1));
        std::swap(table[i], table[j]);
    }
}

} // namespace

CMemoryStream::CMemoryStream(int32_t initialSize)
    : m_borrowed(false), m_size(initialSize > 0 ? initialSize : 0), m_position(0), m_data(nullptr)
{
    if (m_size > 0) {
        m_data = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(m_size)));
        if (!m_data) m_size = 0;
    }
}

CMemoryStream::~CMemoryStream()
{
    if (!m_borrowed) MEM_FREE(m_data);
}

void CMemoryStream::FreeData()
{
    if (m_borrowed) return;
    MEM_FREE(m_data);
    m_data = nullptr;
    m_size = 0;
}

void CMemoryStream::ReleaseBlock()
{
    if (!m_borrowed) MEM_FREE(m_data);
    m_data = nullptr;
    m_size = 0;
    m_borrowed = false;
}

void CMemoryStream::SetData(void* block, int32_t size)
{
    m_data = static_cast<uint8_t*>(block);
    m_size = size > 0 ? size : 0;
    m_position = 0;
}

int32_t CMemoryStream::Seek(int32_t offset, int32_t origin)
{
    switch (origin) {
    case 0: m_position = offset; break;
    case 1: m_position += offset; break;
    case 2: m_position = m_size + offset; break;
    default: break;
    }
    return static_cast<int32_t>(m_position);
}

int64_t CMemoryStream::Remaining() const
{
    if (!m_data || m_position < 0 || m_position >= m_size) return 0;
    return m_size - m_position;
}

bool CMemoryStream::Grow(int64_t n)
{
    if (n <= 0 || m_position < 0) return false;
    int64_t need = m_position + n;
    if (need <= m_size && m_data) return true;
    if (m_borrowed || need > INT32_MAX) return false;
    int64_t newSize = std::min<int64_t>(std::max(2 * m_size, need), INT32_MAX);
    void* grown = MEM_REALLOC(m_data, static_cast<size_t>(newSize));
    if (!grown) return false;
    m_data = static_cast<uint8_t*>(grown);
    m_size = newSize;
    return true;
}

int32_t CMemoryStream::WriteBytes(const void* source, int32_t n)
{
    if (!source || n <= 0 || !Grow(n)) return 0;
    memmove(m_data + m_position, source, static_cast<size_t>(n));
    m_position += n;
    return n;
}

int32_t CMemoryStream::ReadBytes(void* destination, int32_t n)
{
    if (!destination || n <= 0) return 0;
    int64_t count = std::min<int64_t>(n, Remaining());
    if (count <= 0) return 0;
    memcpy(destination, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    return static_cast<int32_t>(count);
}

int32_t CMemoryStream::Reserve(int32_t n) { return Grow(n) ? n : 0; }

// The borrowed mark follows the mode: a view borrows, a copy owns its bytes. A stream that
// changes between the two first lets go of what it had, so a view is never grown or freed
// through this stream and an owned block is not lost behind a view.
int32_t CMemoryStream::CopyFrom(CMemoryStream* source, int32_t n, bool share)
{
    if (!source || source == this || n < 0) return 0;
    bool view = share && n > 0;
    if (view || m_borrowed) ReleaseBlock();
    m_borrowed = view;

    if (n == 0) {
        source->m_position = 0;
        int32_t copied = 0;
        if (source->m_data && source->m_size > 0) {
            copied = WriteBytes(source->m_data, static_cast<int32_t>(source->m_size));
        }
        source->m_position = source->m_size;
        return copied;
    }
    int64_t count = std::min<int64_t>(n, source->Remaining());
    if (view) {
        m_data = count > 0 ? source->m_data + source->m_position : nullptr;
        m_size = count;
        m_position = count;
        source->m_position += count;
        return static_cast<int32_t>(count);
    }
    if (count <= 0) return 0;
    int32_t copied = WriteBytes(source->m_data + source->m_position, static_cast<int32_t>(count));
    source->m_position += copied;
    return copied;
}

void CMemoryStream::WriteInt32(int32_t value)
{
    if (!Grow(4)) return;
    uint32_t v = static_cast<uint32_t>(value);
    uint8_t* p = m_data + m_position;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    m_position += 4;
}

void CMemoryStream::WriteInt64(int64_t value)
{
    if (!Grow(8)) return;
    uint64_t v = static_cast<uint64_t>(value);
    uint8_t* p = m_data + m_position;
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    m_position += 8;
}

void CMemoryStream::WriteDouble(double value)
{
    int64_t bits;
    memcpy(&bits, &value, sizeof bits);
    WriteInt64(bits);
}

void CMemoryStream::WriteBool(bool value) { WriteInt32(value ? 1 : 0); }

void CMemoryStream::WriteString(const char* text)
{
    size_t length = text ? strlen(text) : 0;
    int32_t n = length > INT32_MAX ? 0 : static_cast<int32_t>(length);
    WriteInt32(n);
    WriteBytes(text, n);
}

int32_t CMemoryStream::ReadInt32()
{
    if (Remaining() < 4) return 0;
    const uint8_t* p = m_data + m_position;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    m_position += 4;
    return static_cast<int32_t>(v);
}

int64_t CMemoryStream::ReadInt64()
{
    if (Remaining() < 8) return 0;
    const uint8_t* p = m_data + m_position;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    m_position += 8;
    return static_cast<int64_t>(v);
}

double CMemoryStream::ReadDouble()
{
    int64_t bits = ReadInt64();
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

bool CMemoryStream::ReadBool() { return ReadInt32() != 0; }

// Allocates only what the data can supply, so a corrupt length word cannot ask for gigabytes.
char* CMemoryStream::ReadString()
{
    int32_t n = ReadInt32();
    if (n <= 0) return nullptr;
    int64_t count = std::min<int64_t>(n, Remaining());
    if (count <= 0) return nullptr;
    char* text = static_cast<char*>(MEM_ALLOC_CLEAR(static_cast<size_t>(count) + 1));
    if (!text) return nullptr;
    memcpy(text, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    return text;
}

void CMemoryStream::ReadString(char** out)
{
    if (out) *out = ReadString();
}

CMemoryStream* CMemoryStream::ReadStream()
{
    int32_t n = ReadInt32();
    auto* stream = new CMemoryStream(0);
    stream->CopyFrom(this, n, false);
    stream->m_position = 0;
    return stream;
}

int32_t CMemoryStream::SkipBlock()
{
    int32_t n = ReadInt32();
    m_position += n;
    return static_cast<int32_t>(m_position);
}

// The count written is the temporary stream's block size, which may run past the zlib
// stream's end with zero bytes; readers stop at the end of the zlib stream.
void CMemoryStream::WriteCompressed(CMemoryStream* source)
{
    if (!source || source == this) return;
    int64_t saved = source->m_position;
    source->m_position = 0;
    CMemoryStream packed(0);
    DeflateStream(source, &packed, Z_DEFAULT_COMPRESSION);
    int32_t n = packed.GetSize();
    WriteInt32(n);
    WriteBytes(packed.m_data, n);
    source->m_position = saved;
}

// Inflates straight from this stream's block through a borrowed view; the view moves this
// stream past the block before anything can fail.
CMemoryStream* CMemoryStream::ZDecompressStream()
{
    int32_t n = ReadInt32();
    CMemoryStream view(0);
    view.CopyFrom(this, n, true);
    view.m_position = 0;
    g_ProcessConsole.Output("ZDecompressStream %d\n", n);
    auto* result = new CMemoryStream(0);
    if (InflateStream(&view, result) != 0) {
        delete result;
        return nullptr;
    }
    g_ProcessConsole.Output("Done ZDecompressStream\n");
    // The size is the inflated bytes, not the block that grew to hold them.
    result->m_size = result->m_position;
    result->m_position = 0;
    return result;
}

// The position is the length of what was written; bytes past the data are never read.
void CMemoryStream::ToHexString(char** out) const
{
    if (!out) return;
    *out = nullptr;
    int64_t p = m_data ? std::min(m_position, m_size) : 0;
    if (p <= 0) return;
    char* text = static_cast<char*>(MEM_ALLOC_CLEAR(static_cast<size_t>(2 * p + 1)));
    if (!text) return;
    for (int64_t i = 0; i < p; ++i) {
        text[2 * i] = kHexDigits[m_data[i] >> 4];
        text[2 * i + 1] = kHexDigits[m_data[i] & 0x0F];
    }
    *out = text;
}

// Decodes complete pairs up to the first non-hex character (the NUL included, so an odd
// last digit is dropped).
void CMemoryStream::FromHexString(const char* text)
{
    if (!text || !*text) return;
    int64_t pairs = 0;
    while (IsHexDigit(text[2 * pairs]) && IsHexDigit(text[2 * pairs + 1])) ++pairs;
    if (pairs > INT32_MAX) pairs = INT32_MAX;
    if (m_borrowed) ReleaseBlock();
    if (pairs > 0) {
        void* block = MEM_REALLOC(m_data, static_cast<size_t>(pairs));
        if (!block) return;
        m_data = static_cast<uint8_t*>(block);
    }
    m_size = pairs;
    m_position = 0;
    for (int64_t i = 0; i < pairs; ++i) {
        m_data[i] = static_cast<uint8_t>((HexValue(text[2 * i]) << 4) | HexValue(text[2 * i + 1]));
    }
}

// A skip beyond the file's length loads nothing.
void CMemoryStream::LoadFile(const char* name, int32_t skip)
{
    FreeData();
    int32_t length = 0;
    char* file = nullptr;
    if (SaveAreaFileExists(name)) {
        file = ReadSaveAreaFile(name, &length);
    } else if (BundleFileExists(name)) {
        file = ReadBundleFile(name, &length);
    }
    if (!file) return;
    if (skip < 0) skip = 0;
    if (skip <= length) {
        ReleaseBlock();
        int32_t size = length - skip;
        if (size > 0) {
            m_data = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(size)));
            if (m_data) {
                memcpy(m_data, file + skip, static_cast<size_t>(size));
                m_size = size;
            }
        }
    }
    MEM_FREE(file);
}

void CMemoryStream::SaveFile(const char* path) const
{
    int64_t n = m_data ? std::min(m_position, m_size) : 0;
    if (!path || n <= 0) return;
    FILE* f = fopen(path, "wb");
    if (!f) return;
    fwrite(m_data, 1, static_cast<size_t>(n), f);
    fclose(f);
}

// zlib's documented deflate pump: the source is fed in chunks of at most 16,384 bytes
// (Z_FINISH with the last one) and every output piece is appended to the destination.
int DeflateStream(CMemoryStream* source, CMemoryStream* destination, int level)
{
    if (!source || !destination) return Z_STREAM_ERROR;
    z_stream zs {};
    int status = deflateInit(&zs, level);
    if (status != Z_OK) return status;
    auto* out = static_cast<uint8_t*>(MEM_ALLOC(kChunk));
    if (!out) {
        deflateEnd(&zs);
        return -1;
    }
    int flush;
    do {
        int32_t position = source->GetPosition();
        int32_t available = 0;
        if (source->GetData() && position >= 0 && position < source->GetSize()) {
            available = std::min(kChunk, source->GetSize() - position);
        }
        zs.next_in = available > 0 ? source->GetData() + position : Z_NULL;
        zs.avail_in = static_cast<uInt>(available);
        source->SetPosition(position + available);
        flush = source->GetPosition() >= source->GetSize() || available == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = out;
            zs.avail_out = kChunk;
            if (deflate(&zs, flush) == Z_STREAM_ERROR) {
                deflateEnd(&zs);
                MEM_FREE(out);
                return Z_STREAM_ERROR;
            }
            int32_t have = kChunk - static_cast<int32_t>(zs.avail_out);
            if (have > 0 && destination->WriteBytes(out, have) != have) {
                deflateEnd(&zs);
                MEM_FREE(out);
                return -1;
            }
        } while (zs.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&zs);
    MEM_FREE(out);
    return 0;
}

// zlib's documented inflate pump with memory-manager allocation: each chunk of input is
// copied into a zeroed work area and inflated until the output area is no longer filled.
// Input that ends before the zlib stream does is a data error.
int InflateStream(CMemoryStream* source, CMemoryStream* destination)
{
    if (!source || !destination) return Z_STREAM_ERROR;
    z_stream zs {};
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    int status = inflateInit(&zs);
    if (status != Z_OK) return status;
    auto* in = static_cast<uint8_t*>(MEM_ALLOC(kChunk));
    auto* out = static_cast<uint8_t*>(MEM_ALLOC(kChunk));
    int result = 0;
    bool finished = false;
    while (!finished && in && out) {
        memset(in, 0, kChunk);
        memset(out, 0, kChunk);
        int32_t position = source->GetPosition();
        int32_t available = 0;
        if (source->GetData() && position >= 0 && position < source->GetSize()) {
            available = std::min(kChunk, source->GetSize() - position);
        }
        if (available == 0) {
            result = Z_DATA_ERROR;
            break;
        }
        memcpy(in, source->GetData() + position, static_cast<size_t>(available));
        source->SetPosition(position + available);
        zs.next_in = in;
        zs.avail_in = static_cast<uInt>(available);
        do {
            zs.next_out = out;
            zs.avail_out = kChunk;
            status = inflate(&zs, Z_NO_FLUSH);
            if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
            if (status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR) {
                result = status;
                finished = true;
                break;
            }
            int32_t have = kChunk - static_cast<int32_t>(zs.avail_out);
            if (have > 0 && destination->WriteBytes(out, have) != have) {
                result = -1;
                finished = true;
                break;
            }
            if (status == Z_STREAM_END) {
                finished = true;
                break;
            }
        } while (zs.avail_out == 0);
    }
    if (!in || !out) result = -1;
    inflateEnd(&zs);
    MEM_FREE(in);
    MEM_FREE(out);
    return result;
}

// Each byte: xor with the key's low byte, rotate by 0-7, add the key's third byte.
void ScrambleStreamRange(CMemoryStream* stream, int32_t seed, int32_t start, int32_t length)
{
    int64_t from = 0, count = 0;
    if (!ScrambleRange(stream, start, length, &from, &count)) return;
    uint8_t* p = stream->GetData() + from;
    KeyStream key(seed);
    for (int64_t i = 0; i < count; ++i) {
        uint32_t k = key.Next();
        uint8_t b = RotateLeft(static_cast<uint8_t>(p[i] ^ k), (k >> 8) & 7);
        p[i] = static_cast<uint8_t>(b + (k >> 16));
    }
}

void UnscrambleStreamRange(CMemoryStream* stream, int32_t seed, int32_t start, int32_t length)
{
    int64_t from = 0, count = 0;
    if (!ScrambleRange(stream, start, length, &from, &count)) return;
    uint8_t* p = stream->GetData() + from;
    KeyStream key(seed);
    for (int64_t i = 0; i < count; ++i) {
        uint32_t k = key.Next();
        uint8_t b = RotateRight(static_cast<uint8_t>(p[i] - (k >> 16)), (k >> 8) & 7);
        p[i] = static_cast<uint8_t>(b ^ k);
    }
}

// Byte i of the block is table[(byte + i) mod 256], so equal bytes do not show as equal.
void WriteScrambledBlock(CMemoryStream* destination, CMemoryStream* source, int32_t seed)
{
    if (!destination || !source) return;
    uint8_t table[256];
    MakeSubstitutionTable(seed, table);
    int32_t n = source->GetData() ? source->GetSize() : 0;
    destination->WriteInt32(n);
    destination->WriteBytes(table, 256);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t b = table[static_cast<uint8_t>(source->GetData()[i] + i)];
        destination->WriteBytes(&b, 1);
    }
}

CMemoryStream* ReadScrambledBlock(CMemoryStream* stream)
{
    if (!stream) return nullptr;
    int32_t start = stream->GetPosition();
    int32_t n = stream->ReadInt32();
    uint8_t table[256];
    uint8_t inverse[256];
    bool seen[256] = {};
    bool valid = n >= 0 && stream->ReadBytes(table, 256) == 256;
    for (int i = 0; valid && i < 256; ++i) {
        if (seen[table[i]]) valid = false;
        seen[table[i]] = true;
        inverse[table[i]] = static_cast<uint8_t>(i);
    }
    if (valid && n > 0 && (stream->GetSize() - stream->GetPosition() < n)) valid = false;
    if (!valid) {
        stream->SetPosition(start);
        return nullptr;
    }
    auto* result = new CMemoryStream(n);
    if (n > 0 && result->GetData()) {
        stream->ReadBytes(result->GetData(), n);
        uint8_t* p = result->GetData();
        for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(inverse[p[i]] - i);
    }
    result->SetPosition(0);
    return result;
}

void SleepFor(int64_t microseconds, bool precise) { SleepMicroseconds(microseconds, precise); }
