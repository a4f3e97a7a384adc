// Binary buffers: typed reads and writes, alignment, growth and wrap, copies, files, digests and zlib.
#include "Files/Buffer/IBuffer.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Value.h"
#include "Files/IO/Linux/IO_Files.h"
#include "Platform/Console.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

BufferDigestHooks g_BufferDigestHooks = {nullptr, nullptr};
BufferSurfaceHooks g_BufferSurfaceHooks = {nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

constexpr int32_t kMaxAlignment = 1024;

// Rounds up to a power of two from 1 to 1024; values below 2 give 1.
int32_t RoundAlignment(int32_t alignment)
{
    if (alignment < 2) return 1;
    int32_t r = 1;
    while (r < alignment && r < kMaxAlignment) r <<= 1;
    return r;
}

bool IsDataType(int32_t type) { return type >= buffer_u8 && type <= buffer_text; }
bool IsTextType(int32_t type) { return type == buffer_string || type == buffer_text; }

int32_t ClampInt32(int64_t v)
{
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Non-negative remainder.
int64_t Modulo(int64_t v, int64_t m)
{
    int64_t r = v % m;
    return r < 0 ? r + m : r;
}

void PutLittleEndian(uint8_t* out, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* in, int n)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
    return v;
}

// One value encoded for writing: fixed widths in bytes, texts by pointer to their own bytes.
struct EncodedValue {
    uint8_t bytes[8];
    const uint8_t* data;
    int32_t width;
};

// Encodes a value as the data type through the argument getters. signedWide makes buffer_u16
// and buffer_u32 take the signed 32-bit conversion (as Fill does). False for an unknown type
// or a text conversion that gives no text.
bool EncodeValue(int32_t type, RValue* value, bool signedWide, EncodedValue* e)
{
    e->data = e->bytes;
    e->width = BufferTypeSize(type);
    switch (type) {
    case buffer_u8:
    case buffer_s8:
        PutLittleEndian(e->bytes, static_cast<uint32_t>(GetArgInt32(value, 0)), 1);
        break;
    case buffer_u16:
        PutLittleEndian(e->bytes, signedWide ? static_cast<uint32_t>(GetArgInt32(value, 0)) : GetArgUint32(value, 0), 2);
        break;
    case buffer_s16:
        PutLittleEndian(e->bytes, static_cast<uint32_t>(GetArgInt32(value, 0)), 2);
        break;
    case buffer_u32:
        PutLittleEndian(e->bytes, signedWide ? static_cast<uint32_t>(GetArgInt32(value, 0)) : GetArgUint32(value, 0), 4);
        break;
    case buffer_s32:
        PutLittleEndian(e->bytes, static_cast<uint32_t>(GetArgInt32(value, 0)), 4);
        break;
    case buffer_f16:
        PutLittleEndian(e->bytes, FloatToHalf(static_cast<float>(GetArgReal(value, 0))), 2);
        break;
    case buffer_f32: {
        float f = GetArgFloat(value, 0);
        uint32_t bits;
        memcpy(&bits, &f, 4);
        PutLittleEndian(e->bytes, bits, 4);
        break;
    }
    case buffer_f64: {
        double d = GetArgReal(value, 0);
        uint64_t bits;
        memcpy(&bits, &d, 8);
        PutLittleEndian(e->bytes, bits, 8);
        break;
    }
    case buffer_bool:
        e->bytes[0] = GetArgBool(value, 0) ? 1 : 0;
        break;
    case buffer_u64:
        PutLittleEndian(e->bytes, static_cast<uint64_t>(ValueToInt64(value)), 8);
        break;
    case buffer_string:
    case buffer_text: {
        const char* text = GetArgString(value, 0);
        if (!text) return false;
        e->data = reinterpret_cast<const uint8_t*>(text);
        e->width = static_cast<int32_t>(strlen(text)) + (type == buffer_string ? 1 : 0);
        break;
    }
    default:
        return false;
    }
    return true;
}

// The value a fixed-width type reads back as (out holds nothing to free).
void DecodeValue(int32_t type, const uint8_t* b, RValue* out)
{
    switch (type) {
    case buffer_u8: *out = MakeInt32(b[0]); break;
    case buffer_s8: *out = MakeInt32(static_cast<int8_t>(b[0])); break;
    case buffer_u16: *out = MakeInt32(static_cast<uint16_t>(GetLittleEndian(b, 2))); break;
    case buffer_s16: *out = MakeInt32(static_cast<int16_t>(GetLittleEndian(b, 2))); break;
    case buffer_u32: *out = MakeInt64(static_cast<uint32_t>(GetLittleEndian(b, 4))); break;
    case buffer_s32: *out = MakeInt32(static_cast<int32_t>(GetLittleEndian(b, 4))); break;
    case buffer_f16: *out = MakeReal(HalfToFloat(static_cast<uint16_t>(GetLittleEndian(b, 2)))); break;
    case buffer_f32: {
        uint32_t bits = static_cast<uint32_t>(GetLittleEndian(b, 4));
        float f;
        memcpy(&f, &bits, 4);
        *out = MakeReal(f);
        break;
    }
    case buffer_f64: {
        uint64_t bits = GetLittleEndian(b, 8);
        double d;
        memcpy(&d, &bits, 8);
        *out = MakeReal(d);
        break;
    }
    case buffer_bool: *out = MakeInt32(b[0] != 0 ? 1 : 0); break;
    case buffer_u64: *out = MakeInt64(static_cast<int64_t>(GetLittleEndian(b, 8))); break;
    default: *out = MakeReal(0); break;
    }
}

// A string value of the bytes up to the first NUL within avail bytes (the whole span without one).
void SetTextFromBytes(RValue* out, const uint8_t* start, int64_t avail, int32_t* consumed)
{
    int32_t length = 0;
    if (avail > 0) {
        const void* nul = memchr(start, 0, static_cast<size_t>(avail));
        length = static_cast<int32_t>(nul ? static_cast<const uint8_t*>(nul) - start : avail);
    }
    char* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(length) + 1));
    if (length > 0) memcpy(text, start, static_cast<size_t>(length));
    text[length] = 0;
    SetStringValueAdopt(out, text, length);
    if (consumed) *consumed = length;
}

// ---- base64 with the standard alphabet and '=' padding

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int32_t Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// out holds 4 x ceil(n / 3) characters and a NUL.
void EncodeBase64Text(const uint8_t* source, int32_t n, char* out)
{
    int32_t o = 0;
    int32_t i = 0;
    for (; i + 2 < n; i += 3) {
        uint32_t w = (uint32_t(source[i]) << 16) | (uint32_t(source[i + 1]) << 8) | source[i + 2];
        out[o++] = kBase64Alphabet[(w >> 18) & 63];
        out[o++] = kBase64Alphabet[(w >> 12) & 63];
        out[o++] = kBase64Alphabet[(w >> 6) & 63];
        out[o++] = kBase64Alphabet[w & 63];
    }
    if (i < n) {
        uint32_t w = uint32_t(source[i]) << 16;
        if (i + 1 < n) w |= uint32_t(source[i + 1]) << 8;
        out[o++] = kBase64Alphabet[(w >> 18) & 63];
        out[o++] = kBase64Alphabet[(w >> 12) & 63];
        out[o++] = i + 1 < n ? kBase64Alphabet[(w >> 6) & 63] : '=';
        out[o++] = '=';
    }
    out[o] = 0;
}

// Bytes the text decodes to: three per complete group before the last, plus the valid
// characters that follow the first character of the last group.
int32_t Base64DecodedLengthOf(const char* text)
{
    int32_t length = static_cast<int32_t>(strlen(text));
    if (length == 0) return 0;
    int32_t last = ((length - 1) / 4) * 4;
    int32_t n = 3 * ((length - 1) / 4);
    for (int32_t i = last + 1; i < length && Base64Value(text[i]) >= 0; ++i) ++n;
    return n;
}

// Decodes up to the first '=' or character outside the alphabet, writing at most capacity bytes.
void DecodeBase64Text(const char* text, int32_t capacity, uint8_t* out)
{
    int32_t pos = 0;
    int32_t group[4];
    int32_t k = 0;
    auto put = [&](uint32_t byte) {
        if (pos < capacity) out[pos++] = static_cast<uint8_t>(byte);
    };
    for (const char* p = text; *p; ++p) {
        int32_t v = Base64Value(*p);
        if (v < 0) break;
        group[k++] = v;
        if (k == 4) {
            uint32_t w = (uint32_t(group[0]) << 18) | (uint32_t(group[1]) << 12) | (uint32_t(group[2]) << 6) | group[3];
            put(w >> 16);
            put(w >> 8);
            put(w);
            k = 0;
        }
    }
    if (k >= 2) {
        for (int32_t i = k; i < 4; ++i) group[i] = 0;
        uint32_t w = (uint32_t(group[0]) << 18) | (uint32_t(group[1]) << 12) | (uint32_t(group[2]) << 6) | group[3];
        put(w >> 16);
        if (k == 3) put(w >> 8);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Data types

int32_t BufferTypeSize(int32_t dataType)
{
    static const int32_t sizes[] = {0, 1, 1, 2, 2, 4, 4, 2, 4, 8, 1, 0, 8};
    if (dataType < 1 || dataType > 12) return 0;
    return sizes[dataType];
}

// Rounds at the first dropped mantissa bit (ties away from zero); magnitudes that round to
// 65,520 or more, infinities and signalling NaNs become infinity; quiet NaNs 0x7E00.
uint16_t FloatToHalf(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, 4);
    uint32_t sign = (bits >> 16) & 0x8000u;
    uint32_t e = (bits >> 23) & 0xFFu;
    uint32_t m = bits & 0x7FFFFFu;
    uint32_t r = m + 2 * (bits & 0x1000u);
    uint32_t h;
    if (e == 255 && (m & 0x400000u))
        h = 0x7E00;
    else if (e < 113) {
        uint32_t shift = 126 - e;
        h = shift >= 24 ? 0 : ((r | 0x800000u) >> shift);
    } else if (e <= 142)
        h = (r & 0x800000u) ? ((e - 111) << 10) : (((e - 112) << 10) | (r >> 13));
    else
        h = 0x7C00;
    return static_cast<uint16_t>(sign | h);
}

// Exact widening of binary16, subnormals, infinities and NaNs included.
float HalfToFloat(uint16_t h)
{
    uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    uint32_t e = (h >> 10) & 0x1Fu;
    uint32_t m = h & 0x3FFu;
    uint32_t bits;
    if (e == 0) {
        if (m == 0)
            bits = sign;
        else {
            // Normalise the subnormal: value = m x 2^-24.
            int32_t exp = 113;
            while (!(m & 0x400u)) {
                m <<= 1;
                --exp;
            }
            bits = sign | (static_cast<uint32_t>(exp) << 23) | ((m & 0x3FFu) << 13);
        }
    } else if (e == 31)
        bits = sign | 0x7F800000u | (m << 13);
    else
        bits = sign | ((e + 112) << 23) | (m << 13);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// ---------------------------------------------------------------------------
// Construction

IBuffer::IBuffer() { SetUndefinedRaw(&m_scratch); }

IBuffer::IBuffer(int32_t size, int32_t type, int32_t alignment)
{
    SetUndefinedRaw(&m_scratch);
    if (size < 0) size = 0;
    m_alignment = RoundAlignment(alignment);
    m_type = type;
    m_size = size;
    m_blockSize = static_cast<uint32_t>(size) + static_cast<uint32_t>(m_alignment);
    m_block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(m_blockSize));
    uintptr_t a = reinterpret_cast<uintptr_t>(m_block);
    uintptr_t aligned = (a + static_cast<uintptr_t>(m_alignment) - 1) & ~(static_cast<uintptr_t>(m_alignment) - 1);
    m_data = m_block + (aligned - a);
    m_ownsBlock = true;
}

IBuffer::IBuffer(void* data, int32_t size, int32_t type, int32_t alignment, bool owns)
{
    SetUndefinedRaw(&m_scratch);
    if (size < 0) size = 0;
    m_alignment = RoundAlignment(alignment);
    m_type = type;
    m_block = static_cast<uint8_t*>(data);
    m_blockSize = static_cast<uint32_t>(size);
    m_data = m_block;
    m_size = size;
    m_ownsBlock = owns;
}

IBuffer::~IBuffer()
{
    FreeAndUndefine(&m_scratch);
    if (m_ownsBlock && m_block) MEM_FREE(m_block);
    m_block = nullptr;
    m_data = nullptr;
}

Buffer_Standard::~Buffer_Standard() = default;
Buffer_Fast::~Buffer_Fast() = default;

// ---------------------------------------------------------------------------
// Position helpers

void IBuffer::RaiseUsedSize(int64_t end)
{
    int64_t used = std::max<int64_t>(m_usedSize, end);
    m_usedSize = static_cast<int32_t>(std::min<int64_t>(m_size, used));
}

void IBuffer::WrapPosition()
{
    if (m_type != buffer_wrap || m_size <= 0 || m_position < m_size) return;
    int64_t wraps = m_position / m_size;
    m_position = static_cast<int32_t>(m_position - wraps * m_size);
    m_alignPhase = static_cast<int32_t>((m_alignPhase + wraps * (m_size % m_alignment)) % m_alignment);
}

// position := round-up(phase + position) - phase; then wrap buffers wrap.
void IBuffer::AlignPosition()
{
    if (m_alignment > 1) {
        int64_t mask = m_alignment - 1;
        int64_t p = ((static_cast<int64_t>(m_alignPhase) + m_position + mask) & ~mask) - m_alignPhase;
        m_position = ClampInt32(p);
    }
    WrapPosition();
}

void IBuffer::StoreWrapped(int64_t* pos, const uint8_t* bytes, int64_t n, bool trackPhase)
{
    while (n > 0) {
        int64_t piece = std::min<int64_t>(n, m_size - *pos);
        memcpy(m_data + *pos, bytes, static_cast<size_t>(piece));
        bytes += piece;
        n -= piece;
        *pos += piece;
        RaiseUsedSize(*pos);
        if (*pos >= m_size) {
            *pos = 0;
            if (trackPhase) m_alignPhase = (m_alignPhase + m_size) % m_alignment;
        }
    }
}

void IBuffer::LoadWrapped(int64_t* pos, uint8_t* bytes, int64_t n, bool trackPhase)
{
    while (n > 0) {
        int64_t piece = std::min<int64_t>(n, m_size - *pos);
        memcpy(bytes, m_data + *pos, static_cast<size_t>(piece));
        bytes += piece;
        n -= piece;
        *pos += piece;
        if (*pos >= m_size) {
            *pos = 0;
            if (trackPhase) m_alignPhase = (m_alignPhase + m_size) % m_alignment;
        }
    }
}

void IBuffer::UsedRegion(int32_t offset, int32_t size, int32_t* start, int32_t* length) const
{
    int32_t used = m_usedSize;
    offset = std::clamp(offset, 0, std::max(used - 1, 0));
    if (size < 0) size = used;
    size = std::min(size, used - offset);
    *start = offset;
    *length = std::max(size, 0);
}

const uint8_t* IBuffer::DigestRegion(int32_t offset, int32_t size, int32_t* length, uint8_t** temp)
{
    *temp = nullptr;
    *length = 0;
    if (m_size <= 0 || !m_data) return nullptr;
    if (size < 0) size = m_size;
    if (m_type == buffer_wrap) {
        int64_t start = Modulo(offset, m_size);
        *length = size;
        if (start + size <= m_size) return m_data + start;
        *temp = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(size)));
        LoadWrapped(&start, *temp, size, false);
        return *temp;
    }
    offset = std::clamp(offset, 0, m_size - 1);
    *length = std::min(size, m_size - offset);
    return m_data + offset;
}

// ---------------------------------------------------------------------------
// Typed reads and writes

int32_t IBuffer::Write(int32_t dataType, RValue* value)
{
    AlignPosition();
    if (m_position >= m_size && m_type != buffer_grow) return BUFFER_NO_ROOM;
    if (!IsDataType(dataType)) return BUFFER_BAD_TYPE;
    EncodedValue e;
    if (!EncodeValue(dataType, value, false, &e)) return BUFFER_BAD_TYPE;

    int64_t end = static_cast<int64_t>(m_position) + e.width;
    if (end > m_size) {
        if (m_type == buffer_grow) {
            // Doubling; an empty buffer starts from exactly what the value needs.
            int64_t newSize = m_size > 0 ? m_size : end;
            while (newSize < end) newSize *= 2;
            if (newSize > INT32_MAX) return BUFFER_NO_ROOM;
            Resize(static_cast<int32_t>(newSize));
        } else if (m_type != buffer_wrap) {
            return BUFFER_NO_ROOM;
        }
    }
    if (m_type == buffer_wrap) {
        int64_t pos = m_position;
        StoreWrapped(&pos, e.data, e.width, true);
        m_position = static_cast<int32_t>(pos);
    } else {
        if (e.width > 0) memcpy(m_data + m_position, e.data, static_cast<size_t>(e.width));
        m_position += e.width;
        RaiseUsedSize(m_position);
    }
    return BUFFER_OK;
}

int32_t IBuffer::WriteBytes(int32_t dataType, const void* data, int32_t length)
{
    if (dataType != buffer_u8) return BUFFER_TYPE_NOT_ALLOWED;
    if (!data || length <= 0) return BUFFER_OK;
    int64_t end = static_cast<int64_t>(m_position) + length;
    if (end > m_size) {
        if (m_type != buffer_grow) return BUFFER_NO_ROOM;
        int64_t newSize = std::max<int64_t>(2 * static_cast<int64_t>(m_size), end);
        if (newSize > INT32_MAX) return BUFFER_NO_ROOM;
        Resize(static_cast<int32_t>(newSize));
    }
    memcpy(m_data + m_position, data, static_cast<size_t>(length));
    m_position += length;
    RaiseUsedSize(m_position);
    return BUFFER_OK;
}

int32_t IBuffer::Read(int32_t dataType, RValue* out)
{
    FreeAndUndefine(out);
    *out = MakeReal(0);
    AlignPosition();
    if (m_position >= m_size) {
        out->real = BUFFER_READ_PAST_END_VALUE;
        return BUFFER_BAD_TYPE;
    }
    if (IsTextType(dataType)) {
        // Up to the first NUL or the end (no wrap); the position passes the NUL even when missing.
        int32_t length;
        SetTextFromBytes(out, m_data + m_position, m_size - m_position, &length);
        m_position = ClampInt32(static_cast<int64_t>(m_position) + length + 1);
        return BUFFER_OK;
    }
    if (!IsDataType(dataType)) return BUFFER_BAD_TYPE;
    int32_t width = BufferTypeSize(dataType);
    uint8_t bytes[8];
    if (static_cast<int64_t>(m_position) + width > m_size) {
        if (m_type != buffer_wrap) {
            out->real = BUFFER_READ_PAST_END_VALUE;
            return BUFFER_BAD_TYPE;
        }
        int64_t pos = m_position;
        LoadWrapped(&pos, bytes, width, true);
        m_position = static_cast<int32_t>(pos);
    } else {
        memcpy(bytes, m_data + m_position, static_cast<size_t>(width));
        m_position += width;
    }
    DecodeValue(dataType, bytes, out);
    return BUFFER_OK;
}

int32_t IBuffer::Seek(int32_t origin, int32_t offset)
{
    switch (origin) {
    case buffer_seek_start:
        m_position = std::max(offset, 0);
        m_alignPhase = 0;
        break;
    case buffer_seek_relative: {
        int64_t p = static_cast<int64_t>(m_position) + offset;
        if (m_type == buffer_wrap && m_size > 0) {
            int64_t step = m_size % m_alignment;
            if (p < 0) {
                int64_t wraps = (-p + m_size - 1) / m_size;
                p += wraps * m_size;
                m_alignPhase = static_cast<int32_t>(Modulo(m_alignPhase - wraps * step, m_alignment));
            } else if (p >= m_size) {
                int64_t wraps = p / m_size;
                p -= wraps * m_size;
                m_alignPhase = static_cast<int32_t>((m_alignPhase + wraps * step) % m_alignment);
            }
        } else if (p < 0) {
            p = 0;
        }
        m_position = ClampInt32(p);
        break;
    }
    case buffer_seek_end:
        m_position = m_size - std::min(m_size, std::max(offset, 0));
        m_alignPhase = 0;
        break;
    default:
        break;
    }
    return m_position;
}

int32_t IBuffer::Peek(int32_t offset, int32_t dataType, RValue* out)
{
    if (offset < 0) return -1;
    int32_t width = BufferTypeSize(dataType);
    if (m_type == buffer_wrap) {
        if (m_size <= 0) return -1;
        offset %= m_size;
    } else if (static_cast<int64_t>(offset) > static_cast<int64_t>(m_size) - width) {
        return -1;
    }
    FreeAndUndefine(out);
    if (IsTextType(dataType)) {
        SetTextFromBytes(out, m_data + offset, m_size - offset, nullptr);
        return 0;
    }
    if (!IsDataType(dataType)) {
        *out = MakeReal(0);
        return 0;
    }
    uint8_t bytes[8];
    int64_t pos = offset;
    if (m_type == buffer_wrap)
        LoadWrapped(&pos, bytes, width, false);
    else
        memcpy(bytes, m_data + offset, static_cast<size_t>(width));
    DecodeValue(dataType, bytes, out);
    return 0;
}

int32_t IBuffer::Poke(int32_t offset, int32_t dataType, RValue* value)
{
    if (offset < 0 || !IsDataType(dataType)) return -1;
    EncodedValue e;
    if (!EncodeValue(dataType, value, false, &e)) return -1;
    bool wrap = m_type == buffer_wrap;
    if (wrap) {
        if (m_size <= 0) return -1;
        offset %= m_size;
    }
    if (dataType == buffer_u8 || dataType == buffer_s8) {
        if (offset >= m_size) return -1;
        m_data[offset] = e.bytes[0];
        RaiseUsedSize(static_cast<int64_t>(offset) + 1);
        return 0;
    }
    if (wrap) {
        int64_t pos = offset;
        StoreWrapped(&pos, e.data, e.width, false);
        return 0;
    }
    if (static_cast<int64_t>(offset) + e.width > m_size) return -1;
    if (e.width > 0) memcpy(m_data + offset, e.data, static_cast<size_t>(e.width));
    RaiseUsedSize(static_cast<int64_t>(offset) + e.width);
    return 0;
}

// ---------------------------------------------------------------------------
// Files and text forms

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t size)
{
    int32_t start, length;
    UsedRegion(offset, size, &start, &length);
    static const uint8_t kNothing = 0;
    return WriteSaveAreaFile(fileName, m_data ? m_data + start : &kNothing, length);
}

bool IBuffer::Load(const char* fileName, int32_t fileOffset, int32_t size, int32_t bufferOffset)
{
    if (!fileName) return false;
    if (strncmp(fileName, "http://", 7) == 0 || strncmp(fileName, "https://", 8) == 0) return false;
    int32_t length = 0;
    char* file = SaveAreaFileExists(fileName) ? ReadSaveAreaFile(fileName, &length) : nullptr;
    if (!file) file = ReadBundleFile(fileName, &length);
    if (!file) return false;
    CopyIntoBuffer(this, reinterpret_cast<uint8_t*>(file), length, fileOffset, size, bufferOffset,
                   m_type == buffer_grow || m_size == 0, m_type == buffer_wrap, false);
    MEM_FREE(file);
    return true;
}

void IBuffer::Base64Encode(RValue* out, int32_t offset, int32_t size)
{
    int32_t start, length;
    UsedRegion(offset, size, &start, &length);
    int32_t textLength = 4 * ((length + 2) / 3);
    char* text = static_cast<char*>(MEM_ALLOC(static_cast<size_t>(textLength) + 1));
    EncodeBase64Text(m_data ? m_data + start : nullptr, length, text);
    SetStringValueAdopt(out, text, textLength);
}

bool IBuffer::Base64Decode(const char* text, int32_t bufferOffset, int32_t size)
{
    if (!text) return false;
    int32_t length = Base64DecodedLengthOf(text);
    if (length <= 0) return false;
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(length)));
    DecodeBase64Text(text, length, block);
    CopyIntoBuffer(this, block, length, 0, size, bufferOffset, m_type == buffer_grow || m_size == 0,
                   m_type == buffer_wrap, false);
    MEM_FREE(block);
    return true;
}

// ---------------------------------------------------------------------------
// Digests

void IBuffer::MD5(RValue* out, int32_t offset, int32_t size)
{
    if (m_size <= 0 || !g_BufferDigestHooks.md5) return;
    uint8_t* temp;
    int32_t length;
    const uint8_t* bytes = DigestRegion(offset, size, &length, &temp);
    g_BufferDigestHooks.md5(bytes, length, out);
    if (temp) MEM_FREE(temp);
}

void IBuffer::SHA1(RValue* out, int32_t offset, int32_t size)
{
    if (!g_BufferDigestHooks.sha1) return;
    uint8_t* temp;
    int32_t length;
    const uint8_t* bytes = DigestRegion(offset, size, &length, &temp);
    g_BufferDigestHooks.sha1(bytes, length, out);
    if (temp) MEM_FREE(temp);
}

void IBuffer::CRC32(RValue* out, int32_t offset, int32_t size)
{
    uint8_t* temp;
    int32_t length;
    const uint8_t* bytes = DigestRegion(offset, size, &length, &temp);
    uint32_t crc = Crc32_Bytes(bytes, length);
    if (temp) MEM_FREE(temp);
    FreeAndUndefine(out);
    *out = MakeReal(static_cast<double>(crc));
}

// ---------------------------------------------------------------------------
// Size, copies and fills

// A new zeroed block of new size + alignment; the old contents up to the smaller size move over.
void IBuffer::Resize(int32_t newSize)
{
    if (newSize < 0) return;
    uint32_t blockSize = static_cast<uint32_t>(newSize) + static_cast<uint32_t>(m_alignment);
    auto* block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(blockSize));
    uintptr_t a = reinterpret_cast<uintptr_t>(block);
    uintptr_t aligned = (a + static_cast<uintptr_t>(m_alignment) - 1) & ~(static_cast<uintptr_t>(m_alignment) - 1);
    uint8_t* data = block + (aligned - a);
    int32_t keep = std::min(m_size, newSize);
    if (keep > 0 && m_data) memcpy(data, m_data, static_cast<size_t>(keep));
    // Wrapped memory that the buffer does not own stays with its holder.
    if (m_ownsBlock && m_block) MEM_FREE(m_block);
    m_block = block;
    m_blockSize = blockSize;
    m_data = data;
    m_ownsBlock = true;
    m_size = newSize;
    if (m_position >= m_size) {
        m_position = 0;
        m_alignPhase = 0;
    }
    m_usedSize = std::min(m_size, std::max(m_usedSize, m_position));
}

void IBuffer::CopyTo(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset)
{
    if (!destination) return;
    CopyIntoBuffer(destination, m_data, m_size, sourceOffset, size, destinationOffset,
                   destination->m_type == buffer_grow || destination->m_size == 0,
                   destination->m_type == buffer_wrap, m_type == buffer_wrap);
}

// Values at aligned offsets of the region (every stride bytes, or at multiples of the
// alignment), gaps between them zeroed or skipped; stops when no whole element fits.
void IBuffer::Fill(int32_t offset, int32_t size, int32_t dataType, RValue* value, int32_t stride, bool zeroGaps)
{
    if (m_size <= 0 || !IsDataType(dataType)) return;
    EncodedValue e;
    if (!EncodeValue(dataType, value, true, &e)) return;
    if (size < 0) size = m_size;
    bool wrap = m_type == buffer_wrap;
    if (wrap) {
        offset = static_cast<int32_t>(Modulo(offset, m_size));
    } else {
        if (offset < 0 || offset >= m_size) return;
        size = std::min(size, m_size - offset);
    }
    int32_t width = e.width;
    if (stride > 0 && stride < width) width = stride;
    if (width <= 0) return;

    static const uint8_t kZeroes[256] = {};
    auto store = [&](int64_t rel, const uint8_t* bytes, int64_t n) {
        int64_t pos = offset + rel;
        if (wrap) {
            pos %= m_size;
            StoreWrapped(&pos, bytes, n, false);
        } else {
            memcpy(m_data + pos, bytes, static_cast<size_t>(n));
            RaiseUsedSize(pos + n);
        }
    };
    auto zero = [&](int64_t rel, int64_t n) {
        while (n > 0) {
            int64_t piece = std::min<int64_t>(n, sizeof kZeroes);
            store(rel, kZeroes, piece);
            rel += piece;
            n -= piece;
        }
    };
    // First value offset at or after rel (relative to the region start).
    auto nextSlot = [&](int64_t rel) -> int64_t {
        if (stride >= 1) return ((rel + stride - 1) / stride) * stride;
        int64_t mask = m_alignment - 1;
        return ((offset + rel + mask) & ~mask) - offset;
    };

    const int64_t region = size;
    int64_t pos = 0;
    while (pos < region) {
        int64_t slot = nextSlot(pos);
        int64_t gapEnd = std::min(slot, region);
        if (gapEnd > pos) {
            if (zeroGaps) zero(pos, gapEnd - pos);
            pos = gapEnd;
        }
        if (slot + width > region) break;
        store(slot, e.data, width);
        pos = slot + width;
    }
}

// ---------------------------------------------------------------------------
// Surfaces

void IBuffer::GetSurface(int32_t surface)
{
    const BufferSurfaceHooks& h = g_BufferSurfaceHooks;
    if (!h.exists || !h.width || !h.height || !h.readPixels || !h.exists(surface)) return;
    int32_t width = h.width(surface);
    int32_t height = h.height(surface);
    if (width <= 0 || height <= 0) return;
    uint8_t* pixels = h.readPixels(surface);
    if (!pixels) return;
    int32_t row = width * 4;
    for (int32_t y = 0; y < height; ++y) WriteBytes(buffer_u8, pixels + static_cast<int64_t>(y) * row, row);
    MEM_FREE(pixels);
}

void IBuffer::SetSurface(int32_t surface, int32_t offset)
{
    const BufferSurfaceHooks& h = g_BufferSurfaceHooks;
    if (!h.exists || !h.width || !h.height || !h.writePixels || !h.exists(surface)) return;
    int64_t bytes = static_cast<int64_t>(h.width(surface)) * h.height(surface) * 4;
    if (offset < 0 || bytes < 0 || offset + bytes > m_size) return;
    h.writePixels(surface, m_data + offset);
}

// ---------------------------------------------------------------------------
// zlib

uint8_t* IBuffer::Compress(int32_t offset, int32_t size, int32_t* outLength)
{
    int32_t start, length;
    UsedRegion(offset, size, &start, &length);
    if (length <= 0 || !m_data) return nullptr;
    uLongf capacity = static_cast<uLongf>(length) + static_cast<uLongf>(length) / 100 + 12;
    auto* out = static_cast<uint8_t*>(MEM_ALLOC(capacity));
    if (compress(out, &capacity, m_data + start, static_cast<uLong>(length)) != Z_OK) {
        MEM_FREE(out);
        return nullptr;
    }
    if (outLength) *outLength = static_cast<int32_t>(capacity);
    return out;
}

// Inflates the used bytes as one zlib stream into a block that grows by its starting size.
uint8_t* IBuffer::Decompress(int32_t* outLength)
{
    if (!m_data || m_usedSize <= 0) return nullptr;
    int64_t step = 2 * static_cast<int64_t>(m_usedSize) < 8191 ? 8192 : 2 * static_cast<int64_t>(m_usedSize);
    z_stream zs;
    memset(&zs, 0, sizeof zs);
    zs.next_in = m_data;
    zs.avail_in = static_cast<uInt>(m_usedSize);
    int err = inflateInit(&zs);
    if (err != Z_OK) {
        g_ProcessConsole.Output("inflateInit failed with error:%d\n", err);
        return nullptr;
    }
    int64_t capacity = step;
    auto* out = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(capacity)));
    for (;;) {
        if (static_cast<int64_t>(zs.total_out) >= capacity) {
            capacity += step;
            out = static_cast<uint8_t*>(MEM_REALLOC(out, static_cast<size_t>(capacity)));
        }
        zs.next_out = out + zs.total_out;
        zs.avail_out = static_cast<uInt>(capacity - static_cast<int64_t>(zs.total_out));
        err = inflate(&zs, Z_NO_FLUSH);
        if (err == Z_STREAM_END) break;
        if (err != Z_OK) {
            g_ProcessConsole.Output("inflate failed with error:%d %s\n", err, zs.msg ? zs.msg : "");
            inflateEnd(&zs);
            MEM_FREE(out);
            return nullptr;
        }
    }
    if (outLength) *outLength = static_cast<int32_t>(zs.total_out);
    inflateEnd(&zs);
    return out;
}

// ---------------------------------------------------------------------------
// Strings through the scratch value and stream-style copies

int32_t IBuffer::WriteString(const char* text)
{
    SetStringValue(&m_scratch, text ? text : "\x04");
    int32_t result = Write(buffer_string, &m_scratch);
    FreeAndUndefine(&m_scratch);
    return result;
}

char* IBuffer::ReadString()
{
    Read(buffer_string, &m_scratch);
    char* copy = nullptr;
    if (m_scratch.Kind() == VALUE_STRING && m_scratch.str && m_scratch.str->text) {
        size_t n = strlen(m_scratch.str->text) + 1;
        copy = static_cast<char*>(MEM_ALLOC(n));
        memcpy(copy, m_scratch.str->text, n);
    }
    FreeAndUndefine(&m_scratch);
    return copy;
}

int32_t IBuffer::WriteRaw(const void* data, int32_t elementSize, int32_t count)
{
    int64_t n = static_cast<int64_t>(elementSize) * count;
    if (!data || n <= 0) {
        RaiseUsedSize(m_position);
        return 0;
    }
    if (n > INT32_MAX) return 0;
    auto* bytes = static_cast<const uint8_t*>(data);
    if (m_type == buffer_wrap) {
        if (m_size <= 0) return 0;
        WrapPosition();
        int64_t pos = m_position;
        StoreWrapped(&pos, bytes, n, true);
        m_position = static_cast<int32_t>(pos);
        return static_cast<int32_t>(n);
    }
    if (m_type == buffer_grow) {
        int64_t end = static_cast<int64_t>(m_position) + n;
        if (end > INT32_MAX) return 0;
        if (end > m_size) Resize(static_cast<int32_t>(end));
    } else {
        if (m_position >= m_size) return 0;
        n = std::min<int64_t>(n, m_size - m_position);
    }
    memcpy(m_data + m_position, bytes, static_cast<size_t>(n));
    m_position += static_cast<int32_t>(n);
    RaiseUsedSize(m_position);
    return static_cast<int32_t>(n);
}

int32_t IBuffer::ReadRaw(void* data, int32_t elementSize, int32_t count)
{
    int64_t n = static_cast<int64_t>(elementSize) * count;
    if (!data || n <= 0 || n > INT32_MAX) return 0;
    auto* bytes = static_cast<uint8_t*>(data);
    if (m_type == buffer_wrap) {
        if (m_size <= 0) return 0;
        WrapPosition();
        int64_t pos = m_position;
        LoadWrapped(&pos, bytes, n, true);
        m_position = static_cast<int32_t>(pos);
        return static_cast<int32_t>(n);
    }
    if (m_position >= m_size) return 0;
    n = std::min<int64_t>(n, m_size - m_position);
    memcpy(bytes, m_data + m_position, static_cast<size_t>(n));
    m_position += static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
}

// ---------------------------------------------------------------------------
// Buffer_Fast: single bytes, no alignment, no growth

int32_t Buffer_Fast::Write(int32_t dataType, RValue* value)
{
    if (dataType != buffer_u8) return BUFFER_TYPE_NOT_ALLOWED;
    if (m_position >= m_size) return BUFFER_NO_ROOM;
    m_data[m_position] = static_cast<uint8_t>(GetArgInt32(value, 0));
    if (m_usedSize < m_position + 1) m_usedSize = m_position + 1;
    ++m_position;
    return BUFFER_OK;
}

int32_t Buffer_Fast::Read(int32_t dataType, RValue* out)
{
    FreeAndUndefine(out);
    *out = MakeReal(0);
    if (dataType != buffer_u8) return BUFFER_TYPE_NOT_ALLOWED;
    if (m_position >= m_size) return BUFFER_NO_ROOM;
    out->real = m_data[m_position++];
    return BUFFER_OK;
}

int32_t Buffer_Fast::Peek(int32_t offset, int32_t dataType, RValue* out)
{
    if (dataType != buffer_u8 || offset < 0 || offset >= m_size) return -1;
    FreeAndUndefine(out);
    *out = MakeReal(m_data[offset]);
    return 0;
}

int32_t Buffer_Fast::Poke(int32_t offset, int32_t dataType, RValue* value)
{
    if (dataType != buffer_u8 || offset < 0 || offset >= m_size) return -1;
    m_data[offset] = static_cast<uint8_t>(GetArgInt32(value, 0));
    if (m_usedSize < offset + 1) m_usedSize = offset + 1;
    return 0;
}

// ---------------------------------------------------------------------------
// Copies between blocks and buffers

namespace {

// The piecewise copy shared by CopyIntoBuffer and CopyIntoMemory (offsets already normalised on
// the source side). owner, when given, has its used size raised after each piece.
int32_t CopyPieces(uint8_t* destination, int32_t destinationLength, const uint8_t* source, int32_t sourceLength,
                   int32_t sourceOffset, int64_t count, int32_t destinationOffset, bool destinationWraps,
                   bool sourceWraps, IBuffer* owner)
{
    if (destinationLength <= 0 || !destination) return -1;
    int64_t t = destinationOffset;
    if (destinationWraps) {
        t = Modulo(t, destinationLength);
    } else {
        if (t >= destinationLength) return -1;
        count = std::min<int64_t>(count, destinationLength - t);
    }
    int64_t s = sourceOffset;
    while (count > 0) {
        int64_t piece = count;
        if (sourceWraps) piece = std::min<int64_t>(piece, sourceLength - s);
        if (destinationWraps) piece = std::min<int64_t>(piece, destinationLength - t);
        memmove(destination + t, source + s, static_cast<size_t>(piece));
        s += piece;
        t += piece;
        count -= piece;
        if (owner) owner->RaiseUsedSize(t);
        if (sourceWraps && s >= sourceLength) s = 0;
        if (destinationWraps && t >= destinationLength) t = 0;
    }
    return static_cast<int32_t>(t);
}

// Source-side rules: a negative count is the whole source; a wrapping source offset is reduced
// into range, otherwise it is clamped and the count clipped to what the source holds.
bool NormaliseSource(const uint8_t* source, int32_t sourceLength, int32_t* sourceOffset, int64_t* count,
                     bool sourceWraps)
{
    if (!source || sourceLength < 1) return false;
    if (*count < 0) *count = sourceLength;
    if (sourceWraps) {
        *sourceOffset = static_cast<int32_t>(Modulo(*sourceOffset, sourceLength));
    } else {
        *sourceOffset = std::clamp(*sourceOffset, 0, sourceLength - 1);
        *count = std::min<int64_t>(*count, sourceLength - *sourceOffset);
    }
    return true;
}

} // namespace

int32_t CopyIntoBuffer(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                       int32_t count, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                       bool sourceWraps)
{
    int64_t n = count;
    if (!destination || !NormaliseSource(source, sourceLength, &sourceOffset, &n, sourceWraps)) return -1;
    if (destinationOffset < 0 && !destinationWraps) destinationOffset = 0;
    if (mayGrow && destination->m_type == buffer_grow) {
        int64_t end = static_cast<int64_t>(destinationOffset) + n;
        if (end > destination->m_size && end <= INT32_MAX) {
            // A source inside the destination's own block moves with it.
            const uint8_t* block = destination->m_data;
            bool inside = block && source >= block && source < block + destination->m_size;
            ptrdiff_t at = inside ? source - block : 0;
            destination->Resize(static_cast<int32_t>(end));
            if (inside) source = destination->m_data + at;
        }
    }
    return CopyPieces(destination->m_data, destination->m_size, source, sourceLength, sourceOffset, n,
                      destinationOffset, destinationWraps, sourceWraps, destination);
}

int32_t CopyIntoMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source, int32_t sourceLength,
                       int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool destinationWraps,
                       bool sourceWraps)
{
    int64_t n = count;
    if (!NormaliseSource(source, sourceLength, &sourceOffset, &n, sourceWraps)) return -1;
    if (destinationOffset < 0 && !destinationWraps) destinationOffset = 0;
    return CopyPieces(destination, destinationLength, source, sourceLength, sourceOffset, n, destinationOffset,
                      destinationWraps, sourceWraps, nullptr);
}
