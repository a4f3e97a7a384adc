// In-memory bitmaps kept as a BMP block without its "BM" signature: the image interface and
// the bitmap class (size, pixel format, scan lines, assignment).
#ifndef RUNNER_PLATFORM_TBITMAP_H
#define RUNNER_PLATFORM_TBITMAP_H

#include "Platform/MemoryManager.h"

#include <cstdint>
#include <cstring>

// The operations every in-memory image offers.
class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void SetWidth(int32_t w) = 0;
    virtual int32_t GetWidth() = 0;
    virtual void SetHeight(int32_t h) = 0;
    virtual int32_t GetHeight() = 0;
    virtual void SetPixelFormat(int32_t format) = 0;
    virtual int32_t GetPixelFormat() = 0;
    virtual uint8_t* GetScanLine(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
    virtual void UnlockScanLine() = 0;
    virtual void Assign(IBitmap* other) = 0;
    virtual void Clear() = 0;
    virtual IBitmap* GetAuxData() = 0;
    virtual void SetData(uint8_t* block, int32_t size) = 0;
};

// Pixel formats: 1 (1 bit), 2 (4 bits), 3 (8 bits), 4 (15 bits), 5 (16 bits), 6 (24 bits, bytes
// blue, green, red), 7 (32 bits, the default). Rows have no padding.
class TBitmap : public IBitmap {
public:
    static constexpr int32_t kHeaderSize = 52;

    static TBitmap* Create() { return new TBitmap; }
    ~TBitmap() override { MEM_FREE(m_block); }

    void SetWidth(int32_t w) override
    {
        m_width = w;
        Changed();
    }
    int32_t GetWidth() override { return m_width; }
    void SetHeight(int32_t h) override
    {
        m_height = h;
        Changed();
    }
    int32_t GetHeight() override { return m_height; }
    void SetPixelFormat(int32_t format) override
    {
        m_format = format;
        Changed();
    }
    int32_t GetPixelFormat() override { return m_format; }

    // Makes the zeroed block on first use; answers the first row, and row `row` with the stride
    // through the out pointers.
    uint8_t* GetScanLine(int32_t row, uint8_t** rowPointer, int32_t* stride) override
    {
        if (!m_block) {
            const int64_t rows = m_height > 0 ? m_height : 0;
            const int64_t bytes = static_cast<int64_t>(m_stride > 0 ? m_stride : 0) * rows + kHeaderSize;
            m_block = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(bytes)));
            m_blockSize = static_cast<int32_t>(bytes);
            WriteHeaderWord(8, kHeaderSize);
            m_pixels = m_block + kHeaderSize;
        }
        if (stride) *stride = m_stride;
        if (rowPointer) *rowPointer = m_pixels + static_cast<int64_t>(m_stride) * row;
        return m_pixels;
    }
    void UnlockScanLine() override {}

    // Takes the other image's size, format and a copy of its block.
    void Assign(IBitmap* other) override
    {
        if (other == this || !other) return;
        Clear();
        m_width = other->GetWidth();
        m_height = other->GetHeight();
        m_format = other->GetPixelFormat();
        Recompute();
        if (auto* o = dynamic_cast<TBitmap*>(other); o && o->m_block) {
            m_block = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(o->m_blockSize)));
            memcpy(m_block, o->m_block, static_cast<size_t>(o->m_blockSize));
            m_blockSize = o->m_blockSize;
            m_pixels = m_block + (o->m_pixels - o->m_block);
            m_stride = o->m_stride;
        }
        Changed();
    }
    void Clear() override
    {
        MEM_FREE(m_block);
        m_block = m_pixels = nullptr;
        m_blockSize = 0;
        Changed();
    }
    IBitmap* GetAuxData() override { return nullptr; }
    // Takes over a 32-bit block made in memory (pixels at its stored offset).
    void SetData(uint8_t* block, int32_t size) override
    {
        MEM_FREE(m_block);
        m_block = block;
        m_blockSize = size;
        int32_t offset = 0, w = 0, h = 0;
        memcpy(&offset, block + 8, 4);
        memcpy(&w, block + 16, 4);
        memcpy(&h, block + 20, 4);
        m_pixels = block + offset;
        m_width = w;
        m_height = h;
        m_format = 7;
        m_stride = 4 * w;
    }

    int32_t BytesPerPixel() const { return m_format == 6 ? 3 : m_format == 7 ? 4 : m_format >= 4 ? 2 : 1; }
    int32_t GetStride() const { return m_stride; }
    int32_t ChangeCount() const { return m_changeCount; }

private:
    TBitmap() = default;
    void Changed()
    {
        ++m_changeCount;
        Recompute();
    }
    void Recompute()
    {
        switch (m_format) {
        case 1: m_stride = m_width / 8; break;
        case 2: m_stride = m_width / 2; break;
        case 3: m_stride = m_width; break;
        case 4:
        case 5: m_stride = 2 * m_width; break;
        case 6: m_stride = 3 * m_width; break;
        default: m_stride = 4 * m_width; break;
        }
    }
    void WriteHeaderWord(int32_t at, int32_t value) { memcpy(m_block + at, &value, 4); }

    uint8_t* m_block = nullptr;
    uint8_t* m_pixels = nullptr;
    int32_t m_blockSize = 0;
    int32_t m_format = 7;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    int32_t m_changeCount = -1;
};

#endif
