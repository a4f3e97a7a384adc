// Image decoding into 32-bit pixels (bytes R, G, B, A).
#ifndef RUNNER_GRAPHICS_API_JPEG_MAIN_H
#define RUNNER_GRAPHICS_API_JPEG_MAIN_H

#include <cstdint>

// Decodes PNG data. The pixels belong to the one cached decoder and stay valid until
// FreePNGDecoder; while it exists every call answers the same image. On failure width and
// height are -1 and the answer is null.
const uint32_t* DecodePNG(const void* data, int32_t size, int32_t* width, int32_t* height, bool applyScale);
void FreePNGDecoder();

#endif
