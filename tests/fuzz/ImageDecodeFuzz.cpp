// Fuzz target: arbitrary bytes through the PNG, JPEG and GIF decoders and the PNG header reader.
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Files/Graphics_API/JPEG_Main.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        MemoryManager::Init();
        return true;
    }();
    (void)ready;
    if (size > (1u << 24)) return 0;
    const int32_t n = static_cast<int32_t>(size);
    int32_t w = 0, h = 0;
    // Each decoder is also given the data behind a valid signature, so that mutations reach past it.
    if (DecodePNG(data, n, &w, &h, (size & 1) != 0)) FreePNGDecoder();
    FreePNGDecoder();
    if (uint8_t* p = DecodeJPEG(data, n, &w, &h)) MEM_FREE(p);
    if (uint8_t* p = DecodeGIF(data, n, &w, &h)) MEM_FREE(p);

    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    static const uint8_t kJpeg[2] = {0xFF, 0xD8};
    static const uint8_t kGif[6] = {'G', 'I', 'F', '8', '9', 'a'};
    uint8_t* framed = static_cast<uint8_t*>(MEM_ALLOC(size + 8));
    memcpy(framed, kPng, 8);
    if (size) memcpy(framed + 8, data, size);
    if (DecodePNG(framed, n + 8, &w, &h, false)) FreePNGDecoder();
    GLTexture* t = GLTexture::CreateFromData(framed, n + 8, nullptr, kTextureFormatRGBA8888, true);
    t->Free();
    memcpy(framed + 6, kJpeg, 2);
    if (uint8_t* p = DecodeJPEG(framed + 6, n + 2, &w, &h)) MEM_FREE(p);
    memcpy(framed + 2, kGif, 6);
    if (uint8_t* p = DecodeGIF(framed + 2, n + 6, &w, &h)) MEM_FREE(p);
    MEM_FREE(framed);
    return 0;
}
