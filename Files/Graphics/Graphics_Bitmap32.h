// CPU-side 32-bit bitmaps: made from images, colours, gradients, copies and crops; background
// removal, edge smoothing, alpha masks, rescaling, bounding boxes and conversion back to images.
#ifndef RUNNER_GRAPHICS_GRAPHICS_BITMAP32_H
#define RUNNER_GRAPHICS_GRAPHICS_BITMAP32_H

#include <cstdint>

class IBitmap;
class TBitmap;

// A rectangle answered by GetBoundingBox (16 bytes from the memory manager, owned by the caller).
struct Bitmap32Rect {
    int32_t left, top, right, bottom;
};

// Pixel words are 0xAARRGGBB; a pixel is transparent when its word is at most 0x00FFFFFF.
class CBitmap32 {
public:
    CBitmap32(const CBitmap32& other);
    // The rectangle (x, y, w, h) of source; invalid unless it lies inside a valid source.
    CBitmap32(const CBitmap32* source, int32_t x, int32_t y, int32_t w, int32_t h);
    // Every pixel the colour (r | g << 8 | b << 16) with alpha 0xFF; sizes at least 1.
    CBitmap32(int32_t w, int32_t h, uint32_t colour);
    // A two-colour gradient of kind 0..5 (other kinds stay black); every pixel opaque.
    CBitmap32(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind);
    // Opaque pixels from an image of pixel format 6 or 7 (others through a copy).
    CBitmap32(IBitmap* image, bool removeBackground, bool smooth);
    // keepAlpha: pixels with their alpha from a 32-bit image; else as the form above.
    CBitmap32(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha);
    CBitmap32& operator=(const CBitmap32&) = delete;
    virtual ~CBitmap32();

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // The pixels (still the bitmap's) and their byte length.
    uint32_t* GetData(int32_t* byteLength) const
    {
        if (byteLength) *byteLength = m_byteLength;
        return m_pixels;
    }

    void SetAlphaFromBitmap(const CBitmap32* other);
    void Resize(int32_t w, int32_t h);
    Bitmap32Rect* GetBoundingBox() const;
    TBitmap* ToTBitmap24() const;
    TBitmap* ToTBitmap(int32_t format, int32_t bytesPerPixel) const;
    TBitmap* ToTBitmap32() const;

    void RemoveBackground();
    void FillTransparentColours();
    void Smooth();

private:
    void Allocate(int32_t w, int32_t h);
    void FromImage(IBitmap* image, bool removeBackground, bool smooth);
    void FromImage32(IBitmap* image, bool removeBackground, bool smooth);
    void Release();

    bool m_valid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_byteLength = 0;
    uint32_t* m_pixels = nullptr;
};

#endif
