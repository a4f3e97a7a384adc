// CPU-side 32-bit bitmaps.
#include "Files/Graphics/Graphics_Bitmap32.h"

#include "Files/Platform/TBitmap.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

bool Transparent(uint32_t p) { return p <= 0x00FFFFFFu; }

// The colour (low 24 bits r | g << 8 | b << 16) as a pixel word 0xFFRRGGBB.
uint32_t OpaqueWord(uint32_t colour)
{
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Per channel c1 (1 - t) + c2 t, rounded to nearest with ties to even, as a colour word.
uint32_t Blend(uint32_t c1, uint32_t c2, double t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
        const double v = std::nearbyint(a * (1.0 - t) + b * t);
        out |= static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)) << shift;
    }
    return out;
}

// Writes a colour word into a 24-bit row as bytes blue, green, red.
void Put24(uint8_t* row, int32_t x, uint32_t colour)
{
    row[3 * x] = static_cast<uint8_t>((colour >> 16) & 0xFF);
    row[3 * x + 1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    row[3 * x + 2] = static_cast<uint8_t>(colour & 0xFF);
}

// The gradient colour of kind 0, 1, 2, 4 or 5 at (x, y).
double GradientT(int32_t kind, int32_t x, int32_t y, int32_t w, int32_t h)
{
    switch (kind) {
    case 0: return static_cast<double>(x) / w;
    case 1: return static_cast<double>(y) / h;
    case 2: {
        const int32_t m = std::min({x, w - 1 - x, y, h - 1 - y});
        return m / (std::min(w, h) / 2.0);
    }
    case 4: return std::min(x, w - 1 - x) / (w / 2.0);
    default: return std::min(y, h - 1 - y) / (h / 2.0);
    }
}

} // namespace

void CBitmap32::Allocate(int32_t w, int32_t h)
{
    m_width = w;
    m_height = h;
    m_byteLength = w * h * 4;
    m_pixels = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(m_byteLength > 0 ? m_byteLength : 4)));
}

void CBitmap32::Release()
{
    MEM_FREE(m_pixels);
    m_pixels = nullptr;
    m_byteLength = 0;
    m_valid = false;
}

CBitmap32::~CBitmap32() { Release(); }

CBitmap32::CBitmap32(const CBitmap32& other)
{
    m_valid = other.m_valid;
    m_width = other.m_width;
    m_height = other.m_height;
    if (other.m_valid && other.m_pixels) {
        Allocate(other.m_width, other.m_height);
        memcpy(m_pixels, other.m_pixels, static_cast<size_t>(m_byteLength));
    }
}

CBitmap32::CBitmap32(const CBitmap32* source, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!source || !source->m_valid || x < 0 || y < 0 || w <= 0 || h <= 0 ||
        static_cast<int64_t>(x) + w > source->m_width || static_cast<int64_t>(y) + h > source->m_height)
        return;
    m_valid = true;
    Allocate(w, h);
    for (int32_t row = 0; row < h; ++row)
        memcpy(m_pixels + static_cast<size_t>(row) * w,
               source->m_pixels + static_cast<size_t>(y + row) * source->m_width + x, static_cast<size_t>(w) * 4);
}

CBitmap32::CBitmap32(int32_t w, int32_t h, uint32_t colour)
{
    m_valid = true;
    Allocate(std::max(w, 1), std::max(h, 1));
    std::fill(m_pixels, m_pixels + static_cast<size_t>(m_width) * m_height, OpaqueWord(colour));
}

// The gradient is drawn into a 24-bit image first and converted, as any image is.
CBitmap32::CBitmap32(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind)
{
    const int32_t W = std::max(w, 1), H = std::max(h, 1);
    TBitmap* image = TBitmap::Create();
    image->SetPixelFormat(6);
    image->SetWidth(W);
    image->SetHeight(H);
    int32_t stride = 0;
    uint8_t* pixels = image->GetScanLine(0, nullptr, &stride);
    if (kind == 3) {
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) Put24(pixels + static_cast<size_t>(y) * stride, x, colour1);
        const double half = std::min(W, H) / 2.0;
        for (int32_t k = 0; k < half; ++k) {
            const uint32_t c = Blend(colour1, colour2, k / half);
            const double rx = (W - 2.0 * k) / 2.0, ry = (H - 2.0 * k) / 2.0;
            for (int32_t y = k; y <= H - 1 - k; ++y) {
                for (int32_t x = k; x <= W - 1 - k; ++x) {
                    const double dx = x - W / 2.0, dy = y - H / 2.0;
                    if ((dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) <= 1.0) Put24(pixels + static_cast<size_t>(y) * stride, x, c);
                }
            }
        }
    } else if (kind >= 0 && kind <= 5) {
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                Put24(pixels + static_cast<size_t>(y) * stride, x, Blend(colour1, colour2, GradientT(kind, x, y, W, H)));
    }
    image->UnlockScanLine();
    FromImage(image, false, false);
    delete image;
}

CBitmap32::CBitmap32(IBitmap* image, bool removeBackground, bool smooth) { FromImage(image, removeBackground, smooth); }

CBitmap32::CBitmap32(IBitmap* image, bool removeBackground, bool smooth, bool keepAlpha)
{
    if (keepAlpha)
        FromImage32(image, removeBackground, smooth);
    else
        FromImage(image, removeBackground, smooth);
}

// Rows of a 24- or 32-bit image as opaque words blue | green << 8 | red << 16 | 0xFF << 24.
void CBitmap32::FromImage(IBitmap* image, bool removeBackground, bool smooth)
{
    if (!image) return;
    IBitmap* source = image;
    TBitmap* copy = nullptr;
    int32_t format = image->GetPixelFormat();
    if (format != 6 && format != 7) {
        copy = TBitmap::Create();
        copy->Assign(image);
        source = copy;
        format = copy->GetPixelFormat();
    }
    if (format == 6 || format == 7) {
        const int32_t w = source->GetWidth(), h = source->GetHeight();
        if (w >= 0 && h >= 0) {
            m_valid = true;
            Allocate(w, h);
            const int32_t bpp = format == 6 ? 3 : 4;
            for (int32_t y = 0; y < h; ++y) {
                uint8_t* row = nullptr;
                int32_t stride = 0;
                source->GetScanLine(y, &row, &stride);
                uint32_t* out = m_pixels + static_cast<size_t>(y) * w;
                for (int32_t x = 0; x < w; ++x) {
                    const uint8_t* p = row + static_cast<size_t>(x) * bpp;
                    out[x] = p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | 0xFF000000u;
                }
            }
            source->UnlockScanLine();
        }
    }
    delete copy;
    if (m_valid && removeBackground) {
        RemoveBackground();
        FillTransparentColours();
        if (smooth) Smooth();
    }
}

// Rows of a 32-bit image copied as they are, alpha included.
void CBitmap32::FromImage32(IBitmap* image, bool removeBackground, bool smooth)
{
    if (!image) return;
    if (IBitmap* linked = image->GetAuxData()) image->Assign(linked);
    if (image->GetPixelFormat() != 7) return;
    const int32_t w = image->GetWidth(), h = image->GetHeight();
    if (w < 0 || h < 0) return;
    m_valid = true;
    Allocate(w, h);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        image->GetScanLine(y, &row, &stride);
        memcpy(m_pixels + static_cast<size_t>(y) * w, row, static_cast<size_t>(w) * 4);
    }
    image->UnlockScanLine();
    if (removeBackground && m_width > 0 && m_height > 0) {
        RemoveBackground();
        FillTransparentColours();
        if (smooth) Smooth();
    }
}

// The colour of the first pixel of the last row becomes transparent wherever it appears.
void CBitmap32::RemoveBackground()
{
    if (!m_valid || m_width <= 0 || m_height <= 0) return;
    const uint32_t key = m_pixels[static_cast<size_t>(m_height - 1) * m_width] & 0x00FFFFFFu;
    const size_t n = static_cast<size_t>(m_width) * m_height;
    for (size_t i = 0; i < n; ++i)
        if ((m_pixels[i] & 0x00FFFFFFu) == key) m_pixels[i] = key;
}

// Transparent pixels take the colour (alpha 0) of the first opaque neighbour left, right, above,
// below, read as the pass finds them.
void CBitmap32::FillTransparentColours()
{
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t& p = m_pixels[static_cast<size_t>(y) * m_width + x];
            if (!Transparent(p)) continue;
            const int32_t dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
            for (int k = 0; k < 4; ++k) {
                const int32_t nx = x + dx[k], ny = y + dy[k];
                if (nx < 0 || ny < 0 || nx >= m_width || ny >= m_height) continue;
                const uint32_t q = m_pixels[static_cast<size_t>(ny) * m_width + nx];
                if (!Transparent(q)) {
                    p = q & 0x00FFFFFFu;
                    break;
                }
            }
        }
    }
}

// Each transparent pixel takes 0x20 of alpha from every pixel of its 3 x 3 neighbourhood that
// has at least that much, in place.
void CBitmap32::Smooth()
{
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (!Transparent(m_pixels[static_cast<size_t>(y) * m_width + x])) continue;
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(m_height - 1, y + 1); ++ny) {
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(m_width - 1, x + 1); ++nx) {
                    uint32_t& q = m_pixels[static_cast<size_t>(ny) * m_width + nx];
                    if ((q >> 24) >= 0x20) q -= 0x20000000u;
                }
            }
        }
    }
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other)
{
    if (!other || !m_valid || !other->m_pixels) return;
    const int32_t w = std::min(m_width, other->m_width), h = std::min(m_height, other->m_height);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& p = m_pixels[static_cast<size_t>(y) * m_width + x];
            const uint32_t q = other->m_pixels[static_cast<size_t>(y) * other->m_width + x];
            const uint32_t mask = ((q & 0xFF) + ((q >> 8) & 0xFF) + ((q >> 16) & 0xFF)) / 3;
            const uint32_t alpha = std::min(p >> 24, mask);
            p = (p & 0x00FFFFFFu) | alpha << 24;
        }
    }
}

// Nearest neighbour: target (x, y) takes source (x * width / w, y * height / h).
void CBitmap32::Resize(int32_t w, int32_t h)
{
    if (!m_valid || w <= 0 || h <= 0 || (w == m_width && h == m_height)) return;
    auto* out = static_cast<uint32_t*>(MEM_ALLOC_CLEAR(static_cast<size_t>(w) * h * 4));
    for (int32_t y = 0; y < h; ++y) {
        const int64_t sy = static_cast<int64_t>(y) * m_height / h;
        for (int32_t x = 0; x < w; ++x) {
            const int64_t sx = static_cast<int64_t>(x) * m_width / w;
            out[static_cast<size_t>(y) * w + x] = m_pixels[sy * m_width + sx];
        }
    }
    MEM_FREE(m_pixels);
    m_pixels = out;
    m_width = w;
    m_height = h;
    m_byteLength = w * h * 4;
}

Bitmap32Rect* CBitmap32::GetBoundingBox() const
{
    auto* r = static_cast<Bitmap32Rect*>(MEM_ALLOC_CLEAR(sizeof(Bitmap32Rect)));
    if (!m_valid || m_width <= 0 || m_height <= 0) return r;
    *r = {m_width - 1, m_height - 1, 0, 0};
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if ((m_pixels[static_cast<size_t>(y) * m_width + x] >> 24) == 0) continue;
            r->left = std::min(r->left, x);
            r->top = std::min(r->top, y);
            r->right = std::max(r->right, x);
            r->bottom = std::max(r->bottom, y);
        }
    }
    return r;
}

// The pixels as a TBitmap of 3 (format 6) or 4 (format 7) bytes per pixel: blue, green, red and,
// with 4, alpha, taken from the low byte of each 0xAARRGGBB word up.
TBitmap* CBitmap32::ToTBitmap(int32_t format, int32_t bytesPerPixel) const
{
    if (!m_valid) return nullptr;
    TBitmap* image = TBitmap::Create();
    image->SetPixelFormat(format);
    image->SetWidth(m_width);
    image->SetHeight(m_height);
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* row = nullptr;
        int32_t stride = 0;
        image->GetScanLine(y, &row, &stride);
        for (int32_t x = 0; x < m_width; ++x) {
            const uint32_t p = m_pixels[static_cast<size_t>(y) * m_width + x];
            for (int32_t k = 0; k < bytesPerPixel; ++k) row[bytesPerPixel * x + k] = static_cast<uint8_t>(p >> (8 * k));
        }
    }
    image->UnlockScanLine();
    return image;
}

TBitmap* CBitmap32::ToTBitmap24() const { return ToTBitmap(6, 3); }

TBitmap* CBitmap32::ToTBitmap32() const { return ToTBitmap(7, 4); }
