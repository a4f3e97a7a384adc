// Image decoding from memory: PNG (libpng), JPEG (libjpeg) and GIF (giflib) into 32-bit pixels
// (bytes R, G, B, A in memory, rows top first, no padding).
#ifndef RUNNER_GRAPHICS_API_JPEG_MAIN_H
#define RUNNER_GRAPHICS_API_JPEG_MAIN_H

#include <cstdint>

class GLTexture;

// Largest image side any decoder accepts; keeps width x height x 4 well inside 32 bits.
constexpr int32_t kMaxDecodedImageSide = 16384;

// The one cached PNG decode: the source bytes, the libpng structures while a read runs, and
// the decoded pixels (row bytes x height, owned) with one row pointer per row (owned).
struct PNGDecoder {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t readPosition = 0;   // bytes consumed, the 8 signature bytes included
    bool failed = false;
    int32_t width = 0;
    int32_t height = 0;
    void* png = nullptr;        // png_structp
    void* info = nullptr;       // png_infop
    void* endInfo = nullptr;    // png_infop
    uint8_t* pixels = nullptr;
    uint8_t** rows = nullptr;
};

// The texture global scale: 1 at start, a positive power of two set by texture_global_scale.
extern int32_t g_TextureGlobalScale;

// Decodes PNG data. The pixels belong to the one cached decoder and stay valid until
// FreePNGDecoder; while it exists every call answers the same image whatever data it is given.
// With applyScale the global texture scale halves the image. On failure width and height are
// -1 and the answer is null.
const uint32_t* DecodePNG(const void* data, int32_t size, int32_t* width, int32_t* height, bool applyScale);
// Releases the cached decoder; no effect when none exists.
void FreePNGDecoder();
// The decoding step over decoder->data: false (with its message) for a wrong signature or any
// libpng error. 8-bit output is always RGBA.
bool ReadPNG(PNGDecoder* decoder);
// Reads only the PNG header of the texture's source: width, height and format 6 on success;
// on failure the record keeps its old size.
void getTextureInfo(GLTexture* texture);

// JPEG and GIF data into a new pixel buffer from the memory manager (the caller frees it), or
// null when the data cannot be decoded.
uint8_t* DecodeJPEG(const void* data, int32_t size, int32_t* width, int32_t* height);
uint8_t* DecodeGIF(const void* data, int32_t size, int32_t* width, int32_t* height);

// Box-filters a 32-bit image down to the destination size; safe in place for halving.
void HalfTexture(int32_t destWidth, int32_t destHeight, uint8_t* dest, int32_t sourceWidth, int32_t sourceHeight,
                 const uint8_t* source);

#endif
