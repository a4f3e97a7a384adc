// Test helpers for images and textures: texture levels read back from GL, and PNG, JPEG and GIF
// encoders that write test images into memory.
#ifndef RUNNER_TESTS_GRAPHICS_API_TEXTURETESTSUPPORT_H
#define RUNNER_TESTS_GRAPHICS_API_TEXTURETESTSUPPORT_H

#define GL_GLEXT_PROTOTYPES 1
#include "Files/Graphics_API/CommonOpenGL/TexturesM.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <jpeglib.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace texturetest {

// Level `level` of a GL texture read back as RGBA bytes.
inline std::vector<uint8_t> ReadLevel(const GLTexture* t, int level, int* w = nullptr, int* h = nullptr)
{
    GLint lw = 0, lh = 0;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(t->glName));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &lw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &lh);
    std::vector<uint8_t> out(static_cast<size_t>(lw) * lh * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!out.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    if (w) *w = lw;
    if (h) *h = lh;
    return out;
}

// ---- PNG

struct PngSpec {
    int width = 1, height = 1;
    int colourType = PNG_COLOR_TYPE_RGBA;
    int bitDepth = 8;
    std::vector<uint8_t> rows;             // packed rows as libpng takes them, top first
    std::vector<png_color> palette;
    std::vector<uint8_t> transparency;     // tRNS alphas of palette entries
    bool interlaced = false;
};

inline void PngWrite(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
inline void PngFlush(png_structp) {}

inline std::vector<uint8_t> EncodePNG(const PngSpec& s)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!s.palette.empty()) png_set_PLTE(png, info, s.palette.data(), static_cast<int>(s.palette.size()));
    if (!s.transparency.empty())
        png_set_tRNS(png, info, s.transparency.data(), static_cast<int>(s.transparency.size()), nullptr);
    png_write_info(png, info);
    if (s.bitDepth == 16) png_set_swap(png);   // rows are given little-endian
    const size_t stride = s.rows.size() / static_cast<size_t>(s.height);
    std::vector<png_bytep> rows(static_cast<size_t>(s.height));
    for (int y = 0; y < s.height; ++y) rows[static_cast<size_t>(y)] = const_cast<uint8_t*>(s.rows.data()) + stride * y;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// An RGBA image whose pixel (x, y) is {x * 16, y * 16, x + y, 255 - x}.
inline PngSpec PatternRGBA(int w, int h)
{
    PngSpec s;
    s.width = w;
    s.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.rows.insert(s.rows.end(), {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16),
                                         static_cast<uint8_t>(x + y), static_cast<uint8_t>(255 - x)});
    return s;
}

// ---- JPEG

inline std::vector<uint8_t> EncodeJPEG(int w, int h, int components, const std::vector<uint8_t>& pixels)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels.data()) + static_cast<size_t>(c.next_scanline) * w * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

// ---- GIF

inline int GifWrite(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// A GIF of one image with the given colour table and index raster; gce < 0 writes no graphics
// control block, else its flag byte with transparent index `transparent`.
inline std::vector<uint8_t> EncodeGIF(int w, int h, const std::vector<GifColorType>& colours,
                                      const std::vector<uint8_t>& indices, int gce, int transparent,
                                      bool localTable = false, int left = 0, int top = 0, int imageW = -1, int imageH = -1)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, w, h, 8, 0, localTable ? nullptr : map);
    if (gce >= 0) {
        const GifByteType block[4] = {static_cast<GifByteType>(gce), 0, 0, static_cast<GifByteType>(transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
    }
    const int iw = imageW < 0 ? w : imageW, ih = imageH < 0 ? h : imageH;
    EGifPutImageDesc(gif, left, top, iw, ih, false, localTable ? map : nullptr);
    for (int y = 0; y < ih; ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(indices.data()) + static_cast<size_t>(y) * iw, iw);
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

} // namespace texturetest

#endif
