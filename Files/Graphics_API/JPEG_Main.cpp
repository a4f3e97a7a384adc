// Image decoding: PNG through libpng.
#include "Files/Graphics_API/JPEG_Main.h"

#include "Platform/MemoryManager.h"

#include <png.h>

#include <cstring>

namespace {

struct PNGDecoder {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* pixels = nullptr;
};

PNGDecoder* s_decoder = nullptr;

// Largest side accepted: keeps width x height x 4 well inside 32 bits.
constexpr uint32_t kMaxSide = 16384;

bool ReadPNG(PNGDecoder* d, const void* data, int32_t size)
{
    if (!data || size <= 0) return false;
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, static_cast<size_t>(size))) return false;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    d->pixels = static_cast<uint32_t*>(MEM_ALLOC(PNG_IMAGE_SIZE(image)));
    if (!png_image_finish_read(&image, nullptr, d->pixels, 0, nullptr)) {
        png_image_free(&image);
        MEM_FREE(d->pixels);
        d->pixels = nullptr;
        return false;
    }
    d->width = static_cast<int32_t>(image.width);
    d->height = static_cast<int32_t>(image.height);
    return true;
}

} // namespace

const uint32_t* DecodePNG(const void* data, int32_t size, int32_t* width, int32_t* height, bool)
{
    if (!s_decoder) {
        s_decoder = new PNGDecoder;
        if (!ReadPNG(s_decoder, data, size)) {
            delete s_decoder;
            s_decoder = nullptr;
            if (width) *width = -1;
            if (height) *height = -1;
            return nullptr;
        }
    }
    if (width) *width = s_decoder->width;
    if (height) *height = s_decoder->height;
    return s_decoder->pixels;
}

void FreePNGDecoder()
{
    if (!s_decoder) return;
    MEM_FREE(s_decoder->pixels);
    delete s_decoder;
    s_decoder = nullptr;
}
