// Binary buffers: a block of bytes with a position, typed little-endian reads and writes, alignment and growth modes.
#ifndef RUNNER_BUFFER_IBUFFER_H
#define RUNNER_BUFFER_IBUFFER_H

#include "Files/Code/RValue.h"

#include <cstdint>

// How a buffer behaves at its end (script constants).
enum BufferType : int32_t {
    buffer_fixed = 0,     // never grows; a value that does not fit is refused
    buffer_grow = 1,      // grows on writes past the end
    buffer_wrap = 2,      // writes and reads continue at offset 0 past the end
    buffer_fast = 3,      // single bytes only (Buffer_Fast)
    buffer_vbuffer = 4,   // behaves exactly as buffer_fixed
};

// The data types of typed reads and writes (script constants); all little-endian.
enum BufferDataType : int32_t {
    buffer_u8 = 1,
    buffer_s8 = 2,
    buffer_u16 = 3,
    buffer_s16 = 4,
    buffer_u32 = 5,
    buffer_s32 = 6,
    buffer_f16 = 7,
    buffer_f32 = 8,
    buffer_f64 = 9,
    buffer_bool = 10,
    buffer_string = 11,
    buffer_u64 = 12,
    buffer_text = 13,
};

// Seek origins (script constants).
enum BufferSeekOrigin : int32_t {
    buffer_seek_start = 0,
    buffer_seek_relative = 1,
    buffer_seek_end = 2,
};

// Result codes of the buffer operations.
constexpr int32_t BUFFER_OK = 0;
constexpr int32_t BUFFER_BAD_TYPE = -1;
constexpr int32_t BUFFER_NO_ROOM = -2;
constexpr int32_t BUFFER_TYPE_NOT_ALLOWED = -4;
// The value a read past the end leaves in its out value.
constexpr double BUFFER_READ_PAST_END_VALUE = -3.0;

// Fixed width in bytes of a data type: 0 for both text types and for unknown numbers.
int32_t BufferTypeSize(int32_t dataType);

// IEEE 754 half conversions used by buffer_f16 (rounding at the first dropped bit, ties away from zero).
uint16_t FloatToHalf(float f);
float HalfToFloat(uint16_t h);

class IBuffer {
public:
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Aligns the position, writes one value of the data type and moves past it.
    virtual int32_t Write(int32_t dataType, RValue* value);
    // Raw bytes at the position, unaligned; only buffer_u8 is accepted.
    virtual int32_t WriteBytes(int32_t dataType, const void* data, int32_t length);
    // Aligns the position, reads one value and moves past it.
    virtual int32_t Read(int32_t dataType, RValue* out);
    // Moves the position; answers it.
    virtual int32_t Seek(int32_t origin, int32_t offset);
    // One value at an absolute offset; neither aligns, moves nor grows. Answer 0 when the
    // out value was set, -1 when nothing happened.
    virtual int32_t Peek(int32_t offset, int32_t dataType, RValue* out);
    virtual int32_t Poke(int32_t offset, int32_t dataType, RValue* value);
    // A region of the used bytes, raw, to a save-area file.
    virtual bool Save(const char* fileName, int32_t offset, int32_t size);
    // A region of a file (save area first, then bundle) copied into the buffer.
    virtual bool Load(const char* fileName, int32_t fileOffset, int32_t size, int32_t bufferOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    virtual bool Base64Decode(const char* text, int32_t bufferOffset, int32_t size);
    // Digests of a region of the whole size; the MD5 and SHA-1 routines come through g_BufferDigestHooks.
    virtual void MD5(RValue* out, int32_t offset, int32_t size);
    virtual void SHA1(RValue* out, int32_t offset, int32_t size);
    virtual void CRC32(RValue* out, int32_t offset, int32_t size);
    virtual void Resize(int32_t newSize);
    virtual void CopyTo(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
    virtual void Fill(int32_t offset, int32_t size, int32_t dataType, RValue* value, int32_t stride, bool zeroGaps);
    // Surface pixels appended at the position / uploaded from an offset, through g_BufferSurfaceHooks.
    virtual void GetSurface(int32_t surface);
    virtual void SetSurface(int32_t surface, int32_t offset);
    // New memory-manager blocks owned by the caller, or null.
    virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outLength);
    virtual uint8_t* Decompress(int32_t* outLength);

    // A buffer_string through the scratch value; a null text is written as the byte 0x04.
    int32_t WriteString(const char* text);
    // A buffer_string through the scratch value, as a new memory-manager text; null when the
    // read gave no string.
    char* ReadString();
    // Stream-style byte copies at the position; answer the bytes moved.
    int32_t WriteRaw(const void* data, int32_t elementSize, int32_t count);
    int32_t ReadRaw(void* data, int32_t elementSize, int32_t count);
    // Used size := min(size, max(used size, end)).
    void RaiseUsedSize(int64_t end);

    // ---- fields, in record order
    uint8_t* m_block = nullptr;     // the allocation (null for an empty buffer)
    uint32_t m_blockSize = 0;       // size + alignment
    uint8_t* m_data = nullptr;      // first aligned address inside the block; offsets count from here
    int32_t m_size = 0;             // usable bytes
    int32_t m_alignment = 1;        // a power of two from 1 to 1024
    int32_t m_type = buffer_grow;   // BufferType
    int32_t m_position = 0;
    int32_t m_usedSize = 0;         // largest end offset ever written, never above the size
    int32_t m_alignPhase = 0;       // wrap buffers: where aligned positions fall along the stream
    RValue m_scratch;               // work value of WriteString, ReadString and the save formats
    bool m_ownsBlock = true;
    int32_t m_refCount = 0;         // users other than the buffer table

protected:
    // Empty: size 0, alignment 1, grow, no block.
    IBuffer();
    // A zero-filled block of size + alignment bytes; the alignment is rounded up to a power of two.
    IBuffer(int32_t size, int32_t type, int32_t alignment);
    // Wraps memory the caller holds; freed with the buffer when owns is set.
    IBuffer(void* data, int32_t size, int32_t type, int32_t alignment, bool owns);

    void AlignPosition();
    // Brings a wrap position into 0..size-1, keeping the phase along the stream.
    void WrapPosition();
    // Copies n bytes at pos (0..size-1) with wrap: pos continues at 0 past the end, and the phase
    // follows the stream when trackPhase is set (typed reads and writes, not peeks and pokes).
    void StoreWrapped(int64_t* pos, const uint8_t* bytes, int64_t n, bool trackPhase);
    void LoadWrapped(int64_t* pos, uint8_t* bytes, int64_t n, bool trackPhase);
    // The bytes of a digest region of the whole size: a pointer into the data, or a gathered copy
    // in *temp (the caller frees it) when a wrap region runs past the end.
    const uint8_t* DigestRegion(int32_t offset, int32_t size, int32_t* length, uint8_t** temp);
    // Clamps a region to the used bytes.
    void UsedRegion(int32_t offset, int32_t size, int32_t* start, int32_t* length) const;
};

// Types 0, 1, 2 and 4.
class Buffer_Standard final : public IBuffer {
public:
    Buffer_Standard() = default;
    Buffer_Standard(int32_t size, int32_t type, int32_t alignment) : IBuffer(size, type, alignment) {}
    Buffer_Standard(void* data, int32_t size, int32_t type, int32_t alignment, bool owns)
        : IBuffer(data, size, type, alignment, owns)
    {
    }
    ~Buffer_Standard() override;
};

// Type 3: single bytes without alignment or growth.
class Buffer_Fast final : public IBuffer {
public:
    Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, buffer_fast, alignment) {}
    ~Buffer_Fast() override;

    int32_t Write(int32_t dataType, RValue* value) override;
    int32_t Read(int32_t dataType, RValue* out) override;
    int32_t Peek(int32_t offset, int32_t dataType, RValue* out) override;
    int32_t Poke(int32_t offset, int32_t dataType, RValue* value) override;
};

// Copies count bytes of a source block into a buffer (see the wrap and growth flags); answers
// the destination offset after the copy, or -1.
int32_t CopyIntoBuffer(IBuffer* destination, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                       int32_t count, int32_t destinationOffset, bool mayGrow, bool destinationWraps,
                       bool sourceWraps);
// The same onto a plain block that never grows.
int32_t CopyIntoMemory(uint8_t* destination, int32_t destinationLength, const uint8_t* source, int32_t sourceLength,
                       int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool destinationWraps,
                       bool sourceWraps);

// The MD5 and SHA-1 routines: each sets out to the digest text of the bytes.
struct BufferDigestHooks {
    void (*md5)(const uint8_t* bytes, int32_t length, RValue* out);
    void (*sha1)(const uint8_t* bytes, int32_t length, RValue* out);
};
extern BufferDigestHooks g_BufferDigestHooks;

// What buffers ask of the renderer's surfaces; installed by the renderer when it starts.
struct BufferSurfaceHooks {
    bool (*exists)(int32_t surface);
    int32_t (*width)(int32_t surface);
    int32_t (*height)(int32_t surface);
    // The surface's width x height RGBA bytes as a new memory-manager block (caller frees), or null.
    uint8_t* (*readPixels)(int32_t surface);
    // Uploads width x height RGBA bytes into the surface's texture.
    void (*writePixels)(int32_t surface, const uint8_t* bytes);
};
extern BufferSurfaceHooks g_BufferSurfaceHooks;

#endif
