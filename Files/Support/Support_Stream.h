// CMemoryStream: the growable little-endian byte stream in memory, its zlib pumps and hex text form.
#ifndef RUNNER_SUPPORT_STREAM_H
#define RUNNER_SUPPORT_STREAM_H

#include <cstdint>

// Sizes and positions are handled as signed 32-bit values, so a stream stays below 2 GiB.
// Every write lands at the position and moves it on; a write that runs past the block grows
// it to max(2 x size, position + n) through the memory manager (growth is zero-filled).
// Reads never touch bytes outside [0, size): a fixed-width value that does not fit entirely
// between the position and the size reads as 0 (false) and leaves the position. Reads and
// writes at a negative position do nothing.
class CMemoryStream {
public:
    // n > 0 allocates a zeroed block of n bytes at once.
    explicit CMemoryStream(int32_t initialSize = 0);
    ~CMemoryStream();
    CMemoryStream(const CMemoryStream&) = delete;
    CMemoryStream& operator=(const CMemoryStream&) = delete;

    // Frees the block unless it is borrowed; the position stays.
    void FreeData();
    // Takes block and size as the data, position 0. The previous block is not freed
    // (SetData(nullptr, 0) hands it to the caller) and the borrowed mark is left as it was.
    void SetData(void* block, int32_t size);
    uint8_t* GetData() const { return m_data; }
    int32_t GetSize() const { return static_cast<int32_t>(m_size); }
    int32_t GetPosition() const { return static_cast<int32_t>(m_position); }
    void SetPosition(int32_t position) { m_position = position; }
    bool IsBorrowed() const { return m_borrowed; }
    void SetBorrowed(bool borrowed) { m_borrowed = borrowed; }
    // Origin 0 start, 1 current, 2 end; another origin leaves the position. Not limited to the data.
    int32_t Seek(int32_t offset, int32_t origin);

    // Raw bytes; each answers the count moved (0 on a null pointer, n <= 0 or a block that
    // cannot grow). A borrowed block is never grown.
    int32_t WriteBytes(const void* source, int32_t n);
    int32_t ReadBytes(void* destination, int32_t n);
    int32_t Reserve(int32_t n);
    // Moves n bytes from source's position: n = 0 copies the whole source; n > 0 with share
    // makes this stream a view into the source's block (position n, set it back to read).
    int32_t CopyFrom(CMemoryStream* source, int32_t n, bool share);

    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteDouble(double value);
    void WriteBool(bool value);
    // int32 byte count (0 for null), then the bytes without terminator.
    void WriteString(const char* text);
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    bool ReadBool();
    // New memory-manager text, or null for a length of 0 or when no byte of it remains;
    // a text cut short by the end of the data comes back shorter.
    char* ReadString();
    void ReadString(char** out);
    // A new stream holding a copy of the next counted block, position 0.
    CMemoryStream* ReadStream();
    // Skips a counted block; answers the new position.
    int32_t SkipBlock();

    // Appends source's whole block as a counted zlib block; source's position is kept.
    void WriteCompressed(CMemoryStream* source);
    // Inflates the counted block at the position into a new stream whose size is the
    // inflated byte count (position 0), or null. The position moves past the block either way.
    CMemoryStream* ZDecompressStream();

    // New memory-manager text of two upper-case hex digits per byte from 0 to the position;
    // null when the position is 0.
    void ToHexString(char** out) const;
    // Replaces the data by the bytes the hex text encodes (either case), position 0.
    void FromHexString(const char* text);

    // Loads a file from the save area, else the bundle, dropping its first skip bytes.
    void LoadFile(const char* name, int32_t skip);
    // Writes the bytes from 0 to the position to path, unmapped.
    void SaveFile(const char* path) const;

private:
    // Makes room for n bytes at the position; false when the block cannot grow.
    bool Grow(int64_t n);
    // Bytes readable from the position (0 at a negative position or past the end).
    int64_t Remaining() const;
    // Drops the block: freed when owned, forgotten when borrowed; the stream owns nothing after.
    void ReleaseBlock();

    bool m_borrowed;
    int64_t m_size;
    int64_t m_position;
    uint8_t* m_data;
};

// zlib pumps over 16,384-byte chunks from source's position to destination's position.
// 0 on success; a negative zlib status on failure, -1 when the destination cannot grow.
int InflateStream(CMemoryStream* source, CMemoryStream* destination);
int DeflateStream(CMemoryStream* source, CMemoryStream* destination, int level);

// Byte scrambling of a range in place (length < 1: to the end of the data). Each routine
// undoes the other for the same seed, start and length.
void ScrambleStreamRange(CMemoryStream* stream, int32_t seed, int32_t start, int32_t length);
void UnscrambleStreamRange(CMemoryStream* stream, int32_t seed, int32_t start, int32_t length);
// A scrambled block that carries its own table: int32 count n, a 256-byte permutation made
// from the seed, then the n substituted bytes. The writer appends source's whole block at
// destination's position; the reader answers a new stream with the restored bytes
// (position 0) and moves past the block, or answers null and leaves the position when the
// block is cut short or its table is not a permutation.
void WriteScrambledBlock(CMemoryStream* destination, CMemoryStream* source, int32_t seed);
CMemoryStream* ReadScrambledBlock(CMemoryStream* stream);

// Sleeps through SleepMicroseconds.
void SleepFor(int64_t microseconds, bool precise);

#endif
