// Decoding a 2048 x 2048 PNG made here: the runner's DecodePNG against libpng's simplified API.
#include "Files/Graphics_API/JPEG_Main.h"
#include "Platform/MemoryManager.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstring>
#include <vector>

namespace {

// A 2048 x 2048 RGBA image with gradients and noise, so that it compresses like real art.
const std::vector<uint8_t>& TestPng()
{
    static const std::vector<uint8_t> file = [] {
        MemoryManager::Init();
        const int size = 2048;
        std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
        uint32_t seed = 12345;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                seed = seed * 1103515245u + 12345u;
                uint8_t* p = pixels.data() + (static_cast<size_t>(y) * size + x) * 4;
                p[0] = static_cast<uint8_t>(x / 8);
                p[1] = static_cast<uint8_t>(y / 8);
                p[2] = static_cast<uint8_t>((x ^ y) + ((seed >> 16) & 7));
                p[3] = static_cast<uint8_t>(255 - ((x + y) / 16));
            }
        }
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = size;
        image.height = size;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t length = 0;
        png_image_write_to_memory(&image, nullptr, &length, 0, pixels.data(), 0, nullptr);
        std::vector<uint8_t> out(length);
        png_image_write_to_memory(&image, out.data(), &length, 0, pixels.data(), 0, nullptr);
        out.resize(length);
        return out;
    }();
    return file;
}

void BM_DecodePNG(benchmark::State& state)
{
    const std::vector<uint8_t>& file = TestPng();
    for (auto _ : state) {
        int32_t w = 0, h = 0;
        const uint32_t* pixels = DecodePNG(file.data(), static_cast<int32_t>(file.size()), &w, &h, false);
        benchmark::DoNotOptimize(pixels);
        if (!pixels || w != 2048) state.SkipWithError("decode failed");
        FreePNGDecoder();
    }
    state.SetBytesProcessed(state.iterations() * 2048 * 2048 * 4);
}
BENCHMARK(BM_DecodePNG)->Unit(benchmark::kMillisecond);

void BM_LibpngSimplifiedRead(benchmark::State& state)
{
    const std::vector<uint8_t>& file = TestPng();
    std::vector<uint8_t> pixels(static_cast<size_t>(2048) * 2048 * 4);
    for (auto _ : state) {
        png_image image;
        memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) state.SkipWithError("begin failed");
        image.format = PNG_FORMAT_RGBA;
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(state.iterations() * 2048 * 2048 * 4);
}
BENCHMARK(BM_LibpngSimplifiedRead)->Unit(benchmark::kMillisecond);

} // namespace
