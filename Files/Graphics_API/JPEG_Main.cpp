// Image decoding: PNG through libpng, JPEG through libjpeg, GIF through giflib, all from memory.
#include "Files/Graphics_API/JPEG_Main.h"

#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <csetjmp>

#include <jpeglib.h>
#include <jerror.h>
#include <gif_lib.h>

int32_t g_TextureGlobalScale = 1;

namespace {

PNGDecoder* s_decoder = nullptr;

const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool HasPngSignature(const void* data, int32_t size)
{
    return data != nullptr && size >= 8 && memcmp(data, kPngSignature, 8) == 0;
}

// The source of a libpng read: memory with a bound; reading past it is a libpng error.
struct PngSource {
    const uint8_t* data;
    int32_t size;
    int32_t position;
};

void PngReadFromMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > static_cast<png_size_t>(src->size - src->position)) png_error(png, "read past the end of the data");
    memcpy(out, src->data + src->position, length);
    src->position += static_cast<int32_t>(length);
}

// libpng errors long-jump back to the setjmp of the reading step; warnings are not shown.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

void ReleasePngStructs(PNGDecoder* d)
{
    auto png = static_cast<png_structp>(d->png);
    auto info = static_cast<png_infop>(d->info);
    auto endInfo = static_cast<png_infop>(d->endInfo);
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, endInfo ? &endInfo : nullptr);
    d->png = d->info = d->endInfo = nullptr;
}

void ReleasePngPixels(PNGDecoder* d)
{
    MEM_FREE(d->pixels);
    MEM_FREE(d->rows);
    d->pixels = nullptr;
    d->rows = nullptr;
}

// Everything after the setjmp of ReadPNG: transforms, buffers and the image read.
void ReadPngImage(PNGDecoder* d, png_structp png, png_infop info)
{
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    if (width == 0 || height == 0) png_error(png, "empty image");

    if (bitDepth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    const bool paletteAlpha = colourType == PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
        if (paletteAlpha) png_set_tRNS_to_alpha(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
        (colourType == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const png_size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected row size");
    d->width = static_cast<int32_t>(width);
    d->height = static_cast<int32_t>(height);
    d->pixels = static_cast<uint8_t*>(MEM_ALLOC(rowBytes * height));
    d->rows = static_cast<uint8_t**>(MEM_ALLOC(sizeof(uint8_t*) * height));
    for (png_uint_32 y = 0; y < height; ++y) d->rows[y] = d->pixels + rowBytes * y;
    png_read_image(png, d->rows);
}

// Creates the libpng read structures over the decoder's data, past the signature.
bool CreatePngStructs(PNGDecoder* d, PngSource* source)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return false;
    d->png = png;
    d->info = png_create_info_struct(png);
    d->endInfo = png_create_info_struct(png);
    if (!d->info || !d->endInfo) {
        ReleasePngStructs(d);
        return false;
    }
    png_set_user_limits(png, kMaxDecodedImageSide, kMaxDecodedImageSide);
    png_set_read_fn(png, source, PngReadFromMemory);
    png_set_sig_bytes(png, 8);
    return true;
}

} // namespace

// Signature check, libpng set-up with a long-jump error handler, then the whole image.
bool ReadPNG(PNGDecoder* d)
{
    if (!HasPngSignature(d->data, d->size)) {
        g_ProcessConsole.Output("Not a PNG\n");
        d->failed = true;
        return false;
    }
    PngSource source {d->data, d->size, 8};
    if (!CreatePngStructs(d, &source)) {
        g_ProcessConsole.Output("ReadPNG :: a PNG error occured\n");
        d->failed = true;
        return false;
    }
    auto png = static_cast<png_structp>(d->png);
    if (setjmp(png_jmpbuf(png))) {
        ReleasePngStructs(d);
        ReleasePngPixels(d);
        d->failed = true;
        g_ProcessConsole.Output("ReadPNG :: a PNG error occured\n");
        return false;
    }
    ReadPngImage(d, png, static_cast<png_infop>(d->info));
    d->readPosition = source.position;
    ReleasePngStructs(d);
    return true;
}

// Halves the decoded image while the global scale asks for it: a scale of 2 halves once, 4
// twice, 8 three times; a 1-pixel-wide or 1-pixel-high image is left alone.
static void ApplyGlobalScale(PNGDecoder* d)
{
    int32_t s = g_TextureGlobalScale;
    if (s <= 1) return;
    while (d->width > 1 && d->height >= 2) {
        HalfTexture(d->width / 2, d->height / 2, d->pixels, d->width, d->height, d->pixels);
        d->width /= 2;
        d->height /= 2;
        const bool last = s <= 3;
        s /= 2;
        if (last) break;
    }
}

const uint32_t* DecodePNG(const void* data, int32_t size, int32_t* width, int32_t* height, bool applyScale)
{
    if (!s_decoder) {
        s_decoder = new PNGDecoder;
        s_decoder->data = static_cast<const uint8_t*>(data);
        s_decoder->size = size;
        if (!ReadPNG(s_decoder)) {
            delete s_decoder;
            s_decoder = nullptr;
            if (width) *width = -1;
            if (height) *height = -1;
            return nullptr;
        }
        if (applyScale) ApplyGlobalScale(s_decoder);
    }
    if (width) *width = s_decoder->width;
    if (height) *height = s_decoder->height;
    return reinterpret_cast<const uint32_t*>(s_decoder->pixels);
}

void FreePNGDecoder()
{
    if (!s_decoder) return;
    ReleasePngStructs(s_decoder);
    ReleasePngPixels(s_decoder);
    delete s_decoder;
    s_decoder = nullptr;
}

// Header only: the texture takes the PNG's size and format 6.
void getTextureInfo(GLTexture* texture)
{
    if (!texture) return;
    if (!HasPngSignature(texture->source, texture->sourceSize)) {
        g_ProcessConsole.Output("Not a PNG\n");
        return;
    }
    PNGDecoder d;
    PngSource source {texture->source, texture->sourceSize, 8};
    if (!CreatePngStructs(&d, &source)) {
        g_ProcessConsole.Output("getTextureInfo :: a PNG error occured\n");
        return;
    }
    auto png = static_cast<png_structp>(d.png);
    auto info = static_cast<png_infop>(d.info);
    if (setjmp(png_jmpbuf(png))) {
        ReleasePngStructs(&d);
        g_ProcessConsole.Output("getTextureInfo :: a PNG error occured\n");
        return;
    }
    png_read_info(png, info);
    texture->width = static_cast<int32_t>(png_get_image_width(png, info));
    texture->height = static_cast<int32_t>(png_get_image_height(png, info));
    texture->format = kTextureFormatRGBA8888;
    ReleasePngStructs(&d);
}

// Destination pixel (i, j) averages the 2 x 2 source block at the scaled position, per channel.
// Columns and rows past the source's last are clamped to it.
void HalfTexture(int32_t destWidth, int32_t destHeight, uint8_t* dest, int32_t sourceWidth, int32_t sourceHeight,
                 const uint8_t* source)
{
    if (!dest || !source || destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
    const int64_t xStep = static_cast<int64_t>(sourceWidth) * 65536 / destWidth;
    const int64_t yStep = static_cast<int64_t>(sourceHeight) * 65536 / destHeight;
    for (int32_t i = 0; i < destHeight; ++i) {
        int64_t r0 = (i * yStep) >> 16;
        if (r0 > sourceHeight - 1) r0 = sourceHeight - 1;
        const int64_t r1 = r0 + 1 < sourceHeight ? r0 + 1 : r0;
        for (int32_t j = 0; j < destWidth; ++j) {
            int64_t c0 = (j * xStep) >> 16;
            if (c0 > sourceWidth - 1) c0 = sourceWidth - 1;
            const int64_t c1 = c0 + 1 < sourceWidth ? c0 + 1 : c0;
            const uint8_t* p00 = source + 4 * (r0 * sourceWidth + c0);
            const uint8_t* p01 = source + 4 * (r0 * sourceWidth + c1);
            const uint8_t* p10 = source + 4 * (r1 * sourceWidth + c0);
            const uint8_t* p11 = source + 4 * (r1 * sourceWidth + c1);
            uint8_t out[4];
            for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>((p00[k] + p01[k] + p10[k] + p11[k]) >> 2);
            memcpy(dest + 4 * (static_cast<int64_t>(i) * destWidth + j), out, 4);
        }
    }
}

// ---- JPEG

namespace {

// The error manager: libjpeg errors and warnings (damaged data) long-jump out of the decode.
struct JpegError {
    jpeg_error_mgr manager;
    jmp_buf jump;
    uint8_t* row;      // the scan-line buffer and the result, freed when a decode fails
    uint8_t* result;
    int32_t width;     // the decoded size, 0 until a decode completes
    int32_t height;
};

void JpegErrorExit(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }

void JpegEmitMessage(j_common_ptr cinfo, int level)
{
    // Level -1 is a warning about corrupt data: refused like an error.
    if (level < 0) longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void JpegOutputMessage(j_common_ptr) {}

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

// All data is in memory from the start: asking for more means the data ended early.
boolean JpegFillInput(j_decompress_ptr cinfo)
{
    ERREXIT(cinfo, JERR_INPUT_EOF);
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    if (static_cast<size_t>(count) > src->bytes_in_buffer) JpegFillInput(cinfo);
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

// The decode proper; errors long-jump to DecodeJPEG, which owns the buffers.
void DecodeJpegImage(jpeg_decompress_struct* cinfo, uint8_t** rowOut, uint8_t** resultOut, int32_t* width,
                     int32_t* height)
{
    int header = jpeg_read_header(cinfo, FALSE);
    for (int tries = 0; header == JPEG_HEADER_TABLES_ONLY && tries < 8; ++tries) header = jpeg_read_header(cinfo, FALSE);
    if (header != JPEG_HEADER_OK) return;
    if (cinfo->image_width == 0 || cinfo->image_height == 0 || cinfo->image_width > kMaxDecodedImageSide ||
        cinfo->image_height > kMaxDecodedImageSide)
        return;
    jpeg_start_decompress(cinfo);
    const int32_t w = static_cast<int32_t>(cinfo->output_width);
    const int32_t h = static_cast<int32_t>(cinfo->output_height);
    const int components = cinfo->output_components;
    if (components != 1 && components != 3 && components != 4) return;
    *rowOut = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(w) * components));
    *resultOut = static_cast<uint8_t*>(MEM_ALLOC(static_cast<size_t>(w) * h * 4));
    uint8_t* row = *rowOut;
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* out = *resultOut + static_cast<size_t>(cinfo->output_scanline) * w * 4;
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) ERREXIT(cinfo, JERR_INPUT_EOF);
        for (int32_t x = 0; x < w; ++x, out += 4) {
            if (components == 1) {
                out[0] = out[1] = out[2] = row[x];
                out[3] = 255;
            } else if (components == 3) {
                out[0] = row[3 * x];
                out[1] = row[3 * x + 1];
                out[2] = row[3 * x + 2];
                out[3] = 255;
            } else {
                memcpy(out, row + 4 * x, 4);
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    *width = w;
    *height = h;
}

} // namespace

uint8_t* DecodeJPEG(const void* data, int32_t size, int32_t* width, int32_t* height)
{
    if (!data || size <= 0) return nullptr;
    jpeg_decompress_struct cinfo;
    JpegError error;
    jpeg_source_mgr source;
    error.row = error.result = nullptr;
    error.width = error.height = 0;
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.emit_message = JpegEmitMessage;
    error.manager.output_message = JpegOutputMessage;
    if (setjmp(error.jump)) {
        // The buffers are reached through the error record, which lives in memory.
        JpegError* volatile e = &error;
        jpeg_destroy_decompress(&cinfo);
        MEM_FREE(e->row);
        MEM_FREE(e->result);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    source.next_input_byte = static_cast<const JOCTET*>(data);
    source.bytes_in_buffer = static_cast<size_t>(size);
    source.init_source = JpegInitSource;
    source.fill_input_buffer = JpegFillInput;
    source.skip_input_data = JpegSkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = JpegTermSource;
    cinfo.src = &source;
    DecodeJpegImage(&cinfo, &error.row, &error.result, &error.width, &error.height);
    jpeg_destroy_decompress(&cinfo);
    MEM_FREE(error.row);
    if (error.width == 0 || error.height == 0) {
        MEM_FREE(error.result);
        return nullptr;
    }
    if (width) *width = error.width;
    if (height) *height = error.height;
    return error.result;
}

// ---- GIF

namespace {

struct GifSource {
    const uint8_t* data;
    int32_t size;
    int32_t position;
};

// Copies from memory and advances; a short count at the end makes giflib fail the read.
int GifReadFromMemory(GifFileType* gif, GifByteType* out, int length)
{
    auto* src = static_cast<GifSource*>(gif->UserData);
    if (length <= 0) return 0;
    const int32_t left = src->size - src->position;
    const int32_t n = length < left ? length : left;
    memcpy(out, src->data + src->position, static_cast<size_t>(n));
    src->position += n;
    return n;
}

// Reads records up to and including the first image: its graphics control block's transparent
// index, and its raster placed at the image's offset on the logical screen. False on any error.
bool ReadFirstGifImage(GifFileType* gif, uint8_t* result, int32_t screenWidth, int32_t screenHeight)
{
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == TERMINATE_RECORD_TYPE) return true;   // no image: fully transparent
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
            bool first = true;
            while (ext) {
                if (first && code == GRAPHICS_EXT_FUNC_CODE && ext[0] == 4) transparent = (ext[1] & 1) ? ext[4] : -1;
                first = false;
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
        const GifImageDesc& desc = gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0 || desc.Width > kMaxDecodedImageSide || desc.Height > kMaxDecodedImageSide)
            return false;
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        GifPixelType* line = static_cast<GifPixelType*>(MEM_ALLOC(static_cast<size_t>(desc.Width)));
        // Interlaced images arrive in four passes of rows.
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        bool ok = true;
        for (int pass = 0; pass < passes && ok; ++pass) {
            const int start = desc.Interlace ? kStart[pass] : 0;
            const int step = desc.Interlace ? kStep[pass] : 1;
            for (int y = start; y < desc.Height; y += step) {
                if (DGifGetLine(gif, line, desc.Width) == GIF_ERROR) {
                    ok = false;
                    break;
                }
                const int sy = desc.Top + y;
                if (!map || sy < 0 || sy >= screenHeight) continue;
                for (int x = 0; x < desc.Width; ++x) {
                    const int sx = desc.Left + x;
                    if (sx < 0 || sx >= screenWidth) continue;
                    const int index = line[x];
                    uint8_t* out = result + 4 * (static_cast<size_t>(sy) * screenWidth + sx);
                    // An index past the colour table is damaged data: left transparent black.
                    if (index >= map->ColorCount) continue;
                    out[0] = map->Colors[index].Red;
                    out[1] = map->Colors[index].Green;
                    out[2] = map->Colors[index].Blue;
                    out[3] = index == transparent ? 0 : 255;
                }
            }
        }
        MEM_FREE(line);
        return ok;
    }
}

} // namespace

uint8_t* DecodeGIF(const void* data, int32_t size, int32_t* width, int32_t* height)
{
    if (!data || size <= 0) return nullptr;
    GifSource source {static_cast<const uint8_t*>(data), size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, GifReadFromMemory, &error);
    if (!gif) return nullptr;
    const int32_t w = gif->SWidth;
    const int32_t h = gif->SHeight;
    uint8_t* result = nullptr;
    if (w > 0 && h > 0 && w <= kMaxDecodedImageSide && h <= kMaxDecodedImageSide) {
        result = static_cast<uint8_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(w) * h * 4));
        if (!ReadFirstGifImage(gif, result, w, h)) {
            MEM_FREE(result);
            result = nullptr;
        }
    }
    DGifCloseFile(gif, &error);
    if (result) {
        if (width) *width = w;
        if (height) *height = h;
    }
    return result;
}
