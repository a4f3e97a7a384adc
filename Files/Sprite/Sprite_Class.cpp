// CSprite: the record and its loading from the data file, drawing, mask lookups and the
// precise pixel tests; the minimal skeleton records.
#include "Files/Sprite/Sprite_Class.h"

#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Support.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/RenderState.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Run/Run_GameData.h"
#include "Files/Run/Run_Header.h"
#include "Platform/ByteRead.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr float kPi = 3.1415927f;

// The column (or row) that v names after truncation toward zero, when it lies in [0, limit).
// Tested on the float first, so huge or NaN values never reach the integer conversion.
bool TruncIndex(float v, int32_t limit, int32_t* out)
{
    if (!(v > -1.0f && v < static_cast<float>(limit))) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// The column (or row) that v names after flooring, when it lies in [0, limit).
bool FloorIndex(float v, int32_t limit, int32_t* out)
{
    if (!(v >= 0.0f && v < static_cast<float>(limit))) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Sine and cosine of the angle that undoes an image angle (degrees).
void UndoAngle(float angle, float* s, float* c)
{
    float a = (-angle * kPi) / 180.0f;
    *s = sinf(a);
    *c = cosf(a);
}

} // namespace

float PositiveFmod(float a, float b)
{
    if (b <= 0) return a;
    return fmodf(fmodf(a, b) + b, b);
}

// ---------------------------------------------------------------------------
// Skeleton records

void CSkeletonInstance::Init(CSkeletonSprite* data)
{
    m_frame = 0;
    m_data = data;
}

void CSkeletonInstance::Free()
{
    m_frame = 0;
    m_data = nullptr;
}

float CSkeletonInstance::GetFrameCount(const CSprite*, int32_t track) const
{
    if (track != 0 || !m_data) return 0;
    return m_data->m_animationFrames;
}

bool CSkeletonInstance::GetBoundingBox(SpriteRect*, float, float, float, float, float, float) const { return false; }

bool CSkeletonInstance::CollidePoint(float, float, float, float, float, float, float, float) const { return false; }

bool CSkeletonInstance::CollideLine(float, float, float, float, float, float, float, float, float, float) const
{
    return false;
}

bool CSkeletonInstance::CollideRectangle(float, float, float, float, float, float, float, float, float, float) const
{
    return false;
}

bool CSkeletonInstance::CollideEllipse(float, float, float, float, float, float, const SpriteRect&) const
{
    return false;
}

bool CSkeletonInstance::CollideMask(float, float, float, float, float, float, const CSprite*, const SpriteRect&,
                                    int32_t, int32_t, int32_t, float, float, float) const
{
    return false;
}

bool CSkeletonInstance::CollideSkeleton(float, float, float, float, float, float, const CSkeletonInstance*, float,
                                        float, float, float, float, float) const
{
    return false;
}

// ---------------------------------------------------------------------------
// The record

CSprite::CSprite()
{
    Clear();
    m_playbackSpeed = 30.0f;
    m_playbackSpeedType = 0;
    m_separateMasks = true;
    m_ownsFrameEntries = false;
    m_rotatedRect = false;
}

CSprite::~CSprite() { Clear(); }

void CSprite::Clear()
{
    delete m_skeleton;
    m_skeleton = nullptr;
    if (m_ownsFrameEntries) {
        // Owned records come one per frame bitmap.
        const size_t owned = std::min(m_frames.size(), m_bitmaps.size());
        for (size_t i = 0; i < owned; ++i) MEM_FREE(m_frames[i]);
        m_ownsFrameEntries = false;
        m_ownedFrameEntryCount = 0;
    }
    m_frames.clear();
    for (CBitmap32* b : m_bitmaps) delete b;
    m_bitmaps.clear();
    m_sequenceKeys.clear();
    FreeFrameTextures();
    m_textures.clear();
    m_masks.clear();
    m_dataMasks = nullptr;
    m_dataMaskCount = 0;
    m_vectorFromDataFile = false;
    m_frameCount = 0;
    m_width = 1;
    m_height = 1;
    m_originX = 0;
    m_originY = 0;
    m_bbox = {0, 0, 0, 0};
    m_bboxMode = 0;
    m_transparent = true;
    m_smooth = false;
    m_preload = true;
    m_precise = true;
    m_kind = SPRITE_KIND_BITMAP;
    m_name = nullptr;
    m_index = 0;
}

void CSprite::FreeFrameTextures()
{
    for (int32_t& slot : m_textures) {
        if (slot != -1) Texture_Free(slot);
        slot = -1;
    }
}

// Each distance is taken in single precision, rounded up and truncated before the comparison.
void CSprite::ComputeBoundingRadius()
{
    const float ox = static_cast<float>(m_originX), oy = static_cast<float>(m_originY);
    const float rx = static_cast<float>(m_width) - ox, by = static_cast<float>(m_height) - oy;
    int32_t radius = 0;
    for (auto [dx, dy] : {std::pair {ox, oy}, std::pair {rx, oy}, std::pair {ox, by}, std::pair {rx, by}}) {
        const float d = ceilf(sqrtf(dx * dx + dy * dy));
        const int32_t r = d < 2147483520.0f ? static_cast<int32_t>(d) : 2147483647;
        radius = std::max(radius, r);
    }
    m_boundingRadius = radius;
}

void CSprite::ExpandMasks()
{
    if (MasksValid() || m_dataMaskCount <= 0 || m_dataMasks == nullptr) return;
    m_separateMasks = m_dataMaskCount == m_frameCount;
    const size_t w = static_cast<size_t>(std::max(m_width, 0)), h = static_cast<size_t>(std::max(m_height, 0));
    const size_t stride = (w + 7) / 8;
    const uint8_t* packed = m_dataMasks;
    m_masks.assign(static_cast<size_t>(m_dataMaskCount), std::vector<uint8_t>());
    for (std::vector<uint8_t>& mask : m_masks) {
        mask.resize(w * h);
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                mask[y * w + x] = (packed[y * stride + x / 8] >> (7 - x % 8)) & 1;
        packed += h * stride;
    }
}

namespace {

// A reading position inside the image with the checks every field needs.
struct RecordCursor {
    const ImageBounds& image;
    uint64_t at;
    std::string* error;

    bool Need(uint64_t bytes, const char* what)
    {
        if (image.Has(at, bytes)) return true;
        char text[200];
        snprintf(text, sizeof text, "chunk SPRT: %s at %llu runs past the file (%llu bytes)", what,
                 static_cast<unsigned long long>(at), static_cast<unsigned long long>(image.Size()));
        *error = text;
        return false;
    }
    uint32_t U32()
    {
        const uint32_t v = ReadU32(image.Base() + at);
        at += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32()
    {
        const float v = ReadF32(image.Base() + at);
        at += 4;
        return v;
    }
};


// A list of `count` texture-page entry offsets at the cursor; 0 gives a null frame, any other
// offset must hold a whole entry.
bool ReadFrameList(RecordCursor& c, uint64_t count, std::vector<TexturePageEntry*>* frames)
{
    if (!c.Need(4 * count, "frame list")) return false;
    frames->reserve(static_cast<size_t>(count));
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t entry = c.U32();
        if (entry != 0 && !c.image.Has(entry, sizeof(TexturePageEntry)))
            return DataDamage(c.error, "chunk SPRT: frame entry offset %llu outside the file", entry);
        // Entries are used in place; the texture reader rewrites their page numbers.
        frames->push_back(entry ? reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(c.image.Base()) + entry)
                                : nullptr);
    }
    return true;
}

} // namespace

// Layouts: the old one (word +56 is the frame count) holds bitmap frames only; the versioned
// one (+56 is -1) adds a record version, a kind and, in files of major version 2 or more,
// playback speed and type, a sequence offset (version 2) and a nine-slice offset (version 3).
bool CSprite::LoadFromData(const ImageBounds& image, uint32_t record, int32_t majorVersion, std::string* error)
{
    Clear();
    RecordCursor c {image, record, error};
    if (!c.Need(60, "sprite record")) return false;
    c.U32();   // name: the table reads it
    m_width = c.I32();
    m_height = c.I32();
    if (m_width < 0 || m_height < 0) return DataDamage(error, "chunk SPRT: sprite record at %llu has a negative size", record);
    m_bbox.left = c.I32();
    m_bbox.right = c.I32();
    m_bbox.bottom = c.I32();
    m_bbox.top = c.I32();
    m_transparent = c.U32() != 0;
    m_smooth = c.U32() != 0;
    m_preload = c.U32() != 0;
    m_bboxMode = c.I32();
    const int32_t collision = c.I32();
    m_precise = collision == 1;
    m_rotatedRect = collision == 2;
    m_originX = c.I32();
    m_originY = c.I32();
    const int32_t layout = c.I32();

    uint32_t sequence = 0, nineSlice = 0;
    int32_t version = 0;
    int64_t frameCount = -1;   // the bitmap frame count when it precedes the list
    if (layout != -1) {
        m_kind = SPRITE_KIND_BITMAP;
        frameCount = layout;
        if (majorVersion > 1 && layout == 0) {
            if (!c.Need(4, "frame count")) return false;
            frameCount = c.I32();
        }
    } else {
        if (!c.Need(8, "sprite record version")) return false;
        version = c.I32();
        m_kind = c.I32();
        if (majorVersion > 1) {
            if (!c.Need(version >= 3 ? 16 : version == 2 ? 12 : 8, "sprite playback fields")) return false;
            m_playbackSpeed = c.F32();
            m_playbackSpeedType = c.I32();
            if (version >= 2) sequence = c.U32();
            if (version >= 3) nineSlice = c.U32();
        }
    }

    switch (m_kind) {
    case SPRITE_KIND_BITMAP: {
        if (frameCount < 0) {
            if (!c.Need(4, "frame count")) return false;
            frameCount = c.I32();
        }
        if (frameCount < 0) return DataDamage(error, "chunk SPRT: sprite record at %llu has a negative frame count", record);
        if (!ReadFrameList(c, static_cast<uint64_t>(frameCount), &m_frames)) return false;
        if (!c.Need(4, "mask count")) return false;
        const int32_t masks = c.I32();
        if (masks < 0) return DataDamage(error, "chunk SPRT: sprite record at %llu has a negative mask count", record);
        const uint64_t bytes = static_cast<uint64_t>(masks) * static_cast<uint64_t>(m_height) *
                               ((static_cast<uint64_t>(m_width) + 7) / 8);
        if (!c.Need(bytes, "collision masks")) return false;
        m_frameCount = static_cast<int32_t>(frameCount);
        m_dataMaskCount = masks;
        m_dataMasks = masks > 0 ? image.Base() + c.at : nullptr;
        m_separateMasks = masks == m_frameCount;
        ComputeBoundingRadius();
        // Precise tests read run-time masks, so the packed ones are expanded now.
        ExpandMasks();
        break;
    }
    case SPRITE_KIND_VECTOR: {
        if (!c.Need(4, "vector data version")) return false;
        const uint32_t vectorVersion = c.U32();
        if (vectorVersion >= 8) {
            if (!c.Need(4, "vector texture count")) return false;
            if (!ReadFrameList(c, c.U32(), &m_frames)) return false;
        }
        // The shape data that follows is read by the vector sprite code; until then the
        // sprite has no frames to draw.
        m_vectorFromDataFile = true;
        break;
    }
    case SPRITE_KIND_SKELETON: {
        if (!c.Need(12, "skeleton header")) return false;
        const uint32_t format = c.U32();
        const uint64_t json = c.U32(), atlas = c.U32();
        uint64_t texture = 0;
        if (format <= 1) {
            if (!c.Need(12, "skeleton texture header")) return false;
            texture = c.U32();
            c.at += 8;
        } else if (format == 2) {
            if (!c.Need(4, "skeleton texture count")) return false;
            c.U32();
        }
        if (!c.Need(json + atlas + texture, "skeleton data")) return false;
        m_frameCount = SPRITE_SKELETON_FRAME_COUNT;
        break;
    }
    default:
        return DataDamage(error, "chunk SPRT: sprite record at %llu has an unknown kind", record);
    }

    if (majorVersion > 1 && sequence != 0 && !image.Has(sequence, 8))
        return DataDamage(error, "chunk SPRT: sequence offset %llu outside the file", sequence);
    if (majorVersion > 1 && nineSlice != 0 && !image.Has(nineSlice, 40))
        return DataDamage(error, "chunk SPRT: nine-slice offset %llu outside the file", nineSlice);
    return true;
}

int32_t CSprite::WrapFrame(int32_t frame) const
{
    if (m_frameCount <= 0) return 0;
    int32_t f = frame % m_frameCount;
    return f < 0 ? f + m_frameCount : f;
}

intptr_t CSprite::GetFrameTexture(int32_t frame) const
{
    if (m_kind == SPRITE_KIND_VECTOR || m_frameCount < 1) return -1;
    const int32_t f = WrapFrame(frame);
    if (!m_frames.empty())
        return static_cast<size_t>(f) < m_frames.size() ? reinterpret_cast<intptr_t>(m_frames[static_cast<size_t>(f)])
                                                       : -1;
    return static_cast<size_t>(f) < m_textures.size() ? m_textures[static_cast<size_t>(f)] : -1;
}

SpriteRect CSprite::GetFrameBounds(int32_t frame) const
{
    SpriteRect r {0, 0, 0, 0};
    if (frame < 0 || frame >= m_frameCount || m_kind == SPRITE_KIND_VECTOR) return r;
    const size_t f = static_cast<size_t>(frame);
    if (!m_frames.empty()) {
        const TexturePageEntry* e = f < m_frames.size() ? m_frames[f] : nullptr;
        if (e) r = {e->xoffset, e->yoffset, e->xoffset + e->width, e->yoffset + e->height};
        return r;
    }
    if (f < m_bitmaps.size() && m_bitmaps[f]) {
        Bitmap32Rect* b = m_bitmaps[f]->GetBoundingBox();
        if (b) {
            r = {b->left, b->top, b->right, b->bottom};
            MEM_FREE(b);
        }
    }
    return r;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// A float frame taken down (floor or truncation already applied) and wrapped into the count
// in double precision, so huge values wrap too; -1 for a value that is not a number.
int32_t WrapFloatFrame(double frame, int32_t count)
{
    if (!std::isfinite(frame) || count <= 0) return -1;
    double r = std::fmod(frame, static_cast<double>(count));
    if (r < 0) r += count;
    return static_cast<int32_t>(r);
}

} // namespace

// Culling: the square of half-side `extent` around (x, y) against the culling rectangle. Sprites
// that fail are still drawn through a camera that is not plain 2D in layer-mode files.
bool CSprite::Visible(float x, float y, float extent, bool useDepthTest) const
{
    if (g_CullRectDirty) UpdateCullRect();
    if (m_kind == SPRITE_KIND_SKELETON || g_NoCull) return true;
    if (useDepthTest && RenderState_Get(RS_ZTestEnable) != 0) return true;
    const IntRect& r = g_CullRect;
    if (extent >= static_cast<float>(r.top) - y && extent >= y - static_cast<float>(r.bottom) &&
        extent >= static_cast<float>(r.left) - x && extent >= x - static_cast<float>(r.right))
        return true;
    return LayerSystemOn && !g_CameraManager.ActiveCameraIsSimple2D();
}

void CSprite::ReportDrawError(bool drawn) const
{
    if (!drawn) g_ProcessConsole.Output("Error attempting to draw sprite %s\n", m_name ? m_name : "");
}

// Frame f (already wrapped) of a bitmap sprite, scaled and rotated (radians) about its origin.
void CSprite::DrawFrameExt(int32_t f, int32_t colour, float xorig, float yorig, float x, float y, float xscale,
                           float yscale, float angle, float alpha) const
{
    const size_t i = static_cast<size_t>(f);
    bool drawn;
    if (!m_frames.empty())
        drawn = TPE_DrawExt(i < m_frames.size() ? m_frames[i] : nullptr, colour, xorig, yorig, x, y, xscale, yscale,
                            angle, alpha);
    else
        drawn = Texture_DrawExt(i < m_textures.size() ? m_textures[i] : -1, colour, xorig, yorig, x, y, xscale,
                                yscale, angle, alpha);
    ReportDrawError(drawn);
}

void CSprite::Draw(int32_t frame, float x, float y) const
{
    if (m_frameCount < 1 || (frame < 0 && HasSequence())) return;
    if (!Visible(x, y, static_cast<float>(m_boundingRadius), false)) return;
    // Vector and skeletal frames have drawers of their own.
    if (m_kind != SPRITE_KIND_BITMAP) return;
    const size_t f = static_cast<size_t>(WrapFrame(frame));
    const float left = x - static_cast<float>(m_originX), top = y - static_cast<float>(m_originY);
    bool drawn;
    if (!m_frames.empty()) drawn = TPE_Draw(f < m_frames.size() ? m_frames[f] : nullptr, left, top);
    else drawn = Texture_Draw(f < m_textures.size() ? m_textures[f] : -1, left, top);
    ReportDrawError(drawn);
}

void CSprite::DrawExt(float frame, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                      float alpha) const
{
    if (m_frameCount < 1 || (frame < 0 && HasSequence())) return;
    const int32_t f = WrapFloatFrame(std::floor(static_cast<double>(frame)), m_frameCount);
    const float radius = static_cast<float>(m_boundingRadius);
    if (!Visible(x, y, std::max(fabsf(radius * xscale), fabsf(radius * yscale)), true)) return;
    if (m_kind != SPRITE_KIND_BITMAP || f < 0) return;
    DrawFrameExt(f, colour, static_cast<float>(m_originX), static_cast<float>(m_originY), x, y, xscale, yscale,
                 angle * 3.1415927f / 180.0f, alpha);
}

void CSprite::DrawInstance(CInstance* instance) const
{
    if (!instance || m_frameCount < 1) return;
    const float radius = static_cast<float>(m_boundingRadius);
    const float extent = std::max(fabsf(radius * instance->m_xscale), fabsf(radius * instance->m_yscale));
    if (!Visible(instance->m_x, instance->m_y, extent, true)) return;
    if (m_kind != SPRITE_KIND_BITMAP) return;
    const int32_t f = WrapFloatFrame(std::trunc(static_cast<double>(instance->GetImageIndex())), m_frameCount);
    if (f < 0) return;
    DrawFrameExt(f, static_cast<int32_t>(instance->m_blend), static_cast<float>(m_originX),
                 static_cast<float>(m_originY), instance->m_x, instance->m_y, instance->m_xscale, instance->m_yscale,
                 instance->m_angle * 3.1415927f / 180.0f, instance->m_alpha);
}

void CSprite::DrawInstanceSimple(CInstance* instance) const
{
    if (!instance || m_frameCount < 1) return;
    if (!Visible(instance->m_x, instance->m_y, static_cast<float>(m_boundingRadius), false)) return;
    if (m_kind != SPRITE_KIND_BITMAP) return;
    const int32_t f = WrapFloatFrame(std::trunc(static_cast<double>(instance->GetImageIndex())), m_frameCount);
    if (f < 0) return;
    const size_t i = static_cast<size_t>(f);
    const float left = instance->m_x - static_cast<float>(m_originX), top = instance->m_y - static_cast<float>(m_originY);
    bool drawn;
    if (!m_frames.empty()) drawn = TPE_Draw(i < m_frames.size() ? m_frames[i] : nullptr, left, top);
    else drawn = Texture_Draw(i < m_textures.size() ? m_textures[i] : -1, left, top);
    ReportDrawError(drawn);
}

// The frame's top-left lands at (x, y) whatever the origin.
void CSprite::DrawStretched(int32_t frame, int32_t colour, float x, float y, float width, float height,
                            float alpha) const
{
    if (!(height > 0) || !(width > 0) || m_width < 1 || m_height < 1) return;
    if (m_frameCount < 1 || (frame < 0 && HasSequence())) return;
    if (m_kind != SPRITE_KIND_BITMAP || (m_frames.empty() && m_textures.empty())) return;
    DrawFrameExt(WrapFrame(frame), colour, 0, 0, x, y, width / static_cast<float>(m_width),
                 height / static_cast<float>(m_height), 0, alpha);
}

// The part rectangle is in frame pixels; the origin is not applied.
void CSprite::DrawPart(int32_t frame, int32_t colour, float left, float top, float width, float height, float x,
                       float y, float xscale, float yscale, float alpha) const
{
    if (m_kind != SPRITE_KIND_BITMAP || m_frameCount < 1 || (frame < 0 && HasSequence())) return;
    const size_t f = static_cast<size_t>(WrapFrame(frame));
    bool drawn;
    if (!m_frames.empty())
        drawn = TPE_DrawPart(f < m_frames.size() ? m_frames[f] : nullptr, colour, left, top, width, height, x, y,
                             xscale, yscale, 0, alpha);
    else
        drawn = Texture_DrawPart(f < m_textures.size() ? m_textures[f] : -1, colour, left, top, width, height, x, y,
                                 xscale, yscale, 0, alpha);
    ReportDrawError(drawn);
}

// Culled by the circle around the centre of the rotated, scaled part rectangle.
void CSprite::DrawGeneral(int32_t frame, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float left, float top,
                          float width, float height, float x, float y, float xscale, float yscale, float angle,
                          float alpha) const
{
    if (m_kind != SPRITE_KIND_BITMAP || m_frameCount < 1 || (frame < 0 && HasSequence())) return;
    if (g_CullRectDirty) UpdateCullRect();
    if (!g_NoCull) {
        const double a = static_cast<double>(angle) * 3.141592653589793 / 180.0;
        const double c = std::cos(a), s = std::sin(a);
        const double w = width, h = height;
        const double scale = std::max(xscale, yscale);
        const double extent = std::sqrt(w * w + h * h) * scale * 0.5;
        const double cx = x + (c * w * 0.5 + s * h * 0.5) * scale;
        const double cy = y - (s * w * 0.5 - c * h * 0.5) * scale;
        const IntRect& r = g_CullRect;
        const bool visible = extent >= r.top - cy && extent >= cy - r.bottom && extent >= r.left - cx &&
                             extent >= cx - r.right;
        if (!visible && !(LayerSystemOn && !g_CameraManager.ActiveCameraIsSimple2D())) return;
    }
    const size_t f = static_cast<size_t>(WrapFrame(frame));
    const float radians = angle * 3.1415927f / 180.0f;
    bool drawn;
    if (!m_frames.empty())
        drawn = TPE_DrawGeneral(f < m_frames.size() ? m_frames[f] : nullptr, c1, c2, c3, c4, left, top, width, height,
                                x, y, xscale, yscale, radians, alpha);
    else
        drawn = Texture_DrawGeneral(f < m_textures.size() ? m_textures[f] : -1, c1, c2, c3, c4, left, top, width,
                                    height, x, y, xscale, yscale, radians, alpha);
    ReportDrawError(drawn);
}

// Frame entries tile across the culling rectangle by themselves; texture slots need the area.
void CSprite::DrawTiled(int32_t frame, bool htile, bool vtile, float x, float y, float xscale, float yscale,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, int32_t colour,
                        float alpha) const
{
    if (m_frameCount < 1 || (frame < 0 && HasSequence())) return;
    if (m_kind != SPRITE_KIND_BITMAP || (m_frames.empty() && m_textures.empty())) return;
    const size_t f = static_cast<size_t>(WrapFrame(frame));
    const float ox = static_cast<float>(m_originX), oy = static_cast<float>(m_originY);
    bool drawn;
    if (!m_frames.empty())
        drawn = TPE_DrawTiled(f < m_frames.size() ? m_frames[f] : nullptr, htile, vtile, colour, ox, oy, x, y, xscale,
                              yscale, alpha);
    else
        drawn = Texture_DrawTiled(f < m_textures.size() ? m_textures[f] : -1, htile, vtile, colour, ox, oy, x, y,
                                  xscale, yscale, areaLeft, areaTop, areaWidth, areaHeight, alpha);
    ReportDrawError(drawn);
}

// The frame's corners go to the four points top-left, top-right, bottom-right, bottom-left.
void CSprite::DrawPos(int32_t frame, int32_t colour, float x1, float y1, float x2, float y2, float x3, float y3,
                      float x4, float y4, float alpha) const
{
    if (m_frameCount < 1 || (frame < 0 && HasSequence()) || m_frames.empty()) return;
    const size_t f = static_cast<size_t>(WrapFrame(frame));
    ReportDrawError(TPE_DrawPos(f < m_frames.size() ? m_frames[f] : nullptr, colour, x1, y1, x2, y2, x3, y3, x4, y4,
                                alpha));
}

// ---------------------------------------------------------------------------
// Masks

int32_t CSprite::MaskNumber(int32_t frame) const
{
    int32_t n = static_cast<int32_t>(m_masks.size());
    if (n <= 0) return frame;
    return ((frame % n) + n) % n;
}

bool CSprite::MaskSolid(int32_t mask, int32_t fx, int32_t fy) const
{
    if (mask < 0 || mask >= static_cast<int32_t>(m_masks.size())) return false;
    if (fx < 0 || fy < 0 || fx >= m_width || fy >= m_height) return false;
    const std::vector<uint8_t>& pixels = m_masks[static_cast<size_t>(mask)];
    size_t at = static_cast<size_t>(fy) * static_cast<size_t>(m_width) + static_cast<size_t>(fx);
    return at < pixels.size() && pixels[at] != 0;
}

// The opening of the shape tests: a sprite without masks answers true (its box already
// passed), one without frames false; otherwise the frame becomes its mask number.
bool CSprite::FrameOpening(int32_t& frame, bool& answer) const
{
    if (!MasksValid()) {
        answer = true;
        return false;
    }
    if (m_frameCount < 1) {
        answer = false;
        return false;
    }
    frame = MaskNumber(frame);
    return true;
}

// Maps an offset from the placed sprite's pixel corner (dx, dy) into the frame by undoing
// angle and scale, flooring, and reads the mask there.
bool CSprite::MapFloor(int32_t mask, float dx, float dy, float s, float c, float xscale, float yscale) const
{
    int32_t fx, fy;
    if (!FloorIndex((s * dy + c * dx) / xscale + static_cast<float>(m_originX), m_width, &fx)) return false;
    if (!FloorIndex((dy * c - dx * s) / yscale + static_cast<float>(m_originY), m_height, &fy)) return false;
    return MaskSolid(mask, fx, fy);
}

bool CSprite::PointInMask(int32_t frame, const SpriteRect&, int32_t x, int32_t y, int32_t px, int32_t py,
                          float xscale, float yscale, float angle) const
{
    bool answer;
    if (!FrameOpening(frame, answer)) return answer;
    float dx = static_cast<float>(px) - (static_cast<float>(x) - 0.5f);
    float dy = static_cast<float>(py) - (static_cast<float>(y) - 0.5f);
    float s = 0, c = 1;
    if (!(fabsf(angle) < 0.0001f)) UndoAngle(angle, &s, &c);
    return MapFloor(frame, dx, dy, s, c, xscale, yscale);
}

bool CSprite::RectangleInMask(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, const SpriteRect& rect,
                              float xscale, float yscale, float angle) const
{
    bool answer;
    if (!FrameOpening(frame, answer)) return answer;
    const int64_t l = std::max(box.left, rect.left), r = std::min(box.right, rect.right);
    const int64_t t = std::max(box.top, rect.top), b = std::min(box.bottom, rect.bottom);
    const float hx = static_cast<float>(x) - 0.5f, hy = static_cast<float>(y) - 0.5f;
    const bool plain = xscale == 1 && yscale == 1 && fabsf(angle) < 0.0001f;
    float s = 0, c = 1;
    if (!plain) UndoAngle(angle, &s, &c);
    for (int64_t i = l; i <= r; ++i) {
        for (int64_t j = t; j <= b; ++j) {
            float dx = static_cast<float>(i) - hx, dy = static_cast<float>(j) - hy;
            if (plain) {
                // Truncation: the column and row just before the frame read column and row 0.
                int32_t fx, fy;
                if (!TruncIndex(dx + static_cast<float>(m_originX), m_width, &fx)) continue;
                if (!TruncIndex(dy + static_cast<float>(m_originY), m_height, &fy)) continue;
                if (MaskSolid(frame, fx, fy)) return true;
            } else if (MapFloor(frame, dx, dy, s, c, xscale, yscale)) {
                return true;
            }
        }
    }
    return false;
}

bool CSprite::EllipseInMask(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, const SpriteRect& rect,
                            float xscale, float yscale, float angle) const
{
    bool answer;
    if (!FrameOpening(frame, answer)) return answer;
    const int64_t l = std::max(box.left, rect.left), r = std::min(box.right, rect.right);
    const int64_t t = std::max(box.top, rect.top), b = std::min(box.bottom, rect.bottom);
    const float cx = static_cast<float>((static_cast<int64_t>(rect.left) + rect.right) / 2);
    const float cy = static_cast<float>((static_cast<int64_t>(rect.top) + rect.bottom) / 2);
    const float rx = static_cast<float>((static_cast<int64_t>(rect.right) - rect.left) / 2);
    const float ry = static_cast<float>((static_cast<int64_t>(rect.bottom) - rect.top) / 2);
    const bool plain = xscale == 1 && yscale == 1 && fabsf(angle) < 0.0001f;
    const float hx = static_cast<float>(x) - 0.5f, hy = static_cast<float>(y) - 0.5f;
    float s = 0, c = 1;
    if (!plain) UndoAngle(angle, &s, &c);
    for (int64_t i = l; i <= r; ++i) {
        for (int64_t j = t; j <= b; ++j) {
            float ex = (static_cast<float>(i) - cx) / rx, ey = (static_cast<float>(j) - cy) / ry;
            if (!(ex * ex + ey * ey <= 1.0f)) continue;
            if (plain) {
                int64_t fx = i - x + m_originX, fy = j - y + m_originY;
                if (fx < 0 || fy < 0 || fx >= m_width || fy >= m_height) continue;
                if (MaskSolid(frame, static_cast<int32_t>(fx), static_cast<int32_t>(fy))) return true;
            } else if (MapFloor(frame, static_cast<float>(i) - hx, static_cast<float>(j) - hy, s, c, xscale,
                                yscale)) {
                return true;
            }
        }
    }
    return false;
}

// Lines that are not horizontal or vertical are stepped along their longer axis, one pixel
// row (or column) at a time, inside the instance's box.
bool CSprite::LineInMask(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, float xscale, float yscale, float angle) const
{
    if (x1 == x2 || y1 == y2) {
        SpriteRect rect {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
        return RectangleInMask(frame, box, x, y, rect, xscale, yscale, angle);
    }
    bool answer;
    if (!FrameOpening(frame, answer)) return answer;
    float s, c;
    UndoAngle(angle, &s, &c);
    const float hx = static_cast<float>(x) - 0.5f, hy = static_cast<float>(y) - 0.5f;
    if (std::llabs(static_cast<int64_t>(x2) - x1) < std::llabs(static_cast<int64_t>(y2) - y1)) {
        const bool firstLow = y1 < y2;
        const int32_t lowY = firstLow ? y1 : y2, highY = firstLow ? y2 : y1;
        const float x0 = static_cast<float>(firstLow ? x1 : x2), xEnd = static_cast<float>(firstLow ? x2 : x1);
        const float span = static_cast<float>(static_cast<int64_t>(highY) - lowY);
        for (int64_t j = std::max(box.top, lowY); j <= std::min(box.bottom, highY); ++j) {
            float lx = x0 + static_cast<float>(j - lowY) * (xEnd - x0) / span;
            if (MapFloor(frame, lx - hx, static_cast<float>(j) - hy, s, c, xscale, yscale)) return true;
        }
    } else {
        const bool firstLow = x1 < x2;
        const int32_t lowX = firstLow ? x1 : x2, highX = firstLow ? x2 : x1;
        const float y0 = static_cast<float>(firstLow ? y1 : y2), yEnd = static_cast<float>(firstLow ? y2 : y1);
        const float span = static_cast<float>(static_cast<int64_t>(highX) - lowX);
        for (int64_t i = std::max(box.left, lowX); i <= std::min(box.right, highX); ++i) {
            float ly = y0 + static_cast<float>(i - lowX) * (yEnd - y0) / span;
            if (MapFloor(frame, static_cast<float>(i) - hx, ly - hy, s, c, xscale, yscale)) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Sprite against sprite

namespace {

// How room pixels map into both frames: exactly (all scales 1, both angles 0), scaled (both
// angles 0) or rotated.
enum class PixelForm { Exact, Scaled, Rotated };

// One placed sprite of a precise test.
struct Placed {
    const CSprite* sprite;
    int32_t mask;   // mask number, or -1 when the sprite has no masks
    int32_t x, y;
    float xscale, yscale;
    float s, c;
    int32_t m, n;   // 1 when the scale on that axis is negative

    // Maps room pixel (i, j) into the frame; false when it falls outside the frame.
    bool Map(PixelForm form, int64_t i, int64_t j, int32_t* fx, int32_t* fy) const
    {
        const CSprite* sp = sprite;
        switch (form) {
        case PixelForm::Exact: {
            int64_t X = i - x + sp->m_originX, Y = j - y + sp->m_originY;
            if (X < 0 || Y < 0 || X >= sp->m_width || Y >= sp->m_height) return false;
            *fx = static_cast<int32_t>(X);
            *fy = static_cast<int32_t>(Y);
            return true;
        }
        case PixelForm::Scaled: {
            float vx = static_cast<float>(sp->m_originX) + static_cast<float>(i - x + m) / xscale;
            float vy = static_cast<float>(sp->m_originY) + static_cast<float>(j - y + n) / yscale;
            return TruncIndex(vx, sp->m_width, fx) && TruncIndex(vy, sp->m_height, fy);
        }
        case PixelForm::Rotated:
        default: {
            float dx = static_cast<float>(i - x + m), dy = static_cast<float>(j - y + n);
            float vx = (s * dy + c * dx) / xscale + static_cast<float>(sp->m_originX);
            float vy = (c * dy - s * dx) / yscale + static_cast<float>(sp->m_originY);
            return FloorIndex(vx, sp->m_width, fx) && FloorIndex(vy, sp->m_height, fy);
        }
        }
    }
};

Placed Place(const CSprite* sprite, int32_t frame, int32_t x, int32_t y, float xscale, float yscale, float angle)
{
    Placed p {sprite, sprite->MasksValid() ? sprite->MaskNumber(frame) : -1, x, y, xscale, yscale, 0, 1,
              xscale < 0 ? 1 : 0, yscale < 0 ? 1 : 0};
    UndoAngle(angle, &p.s, &p.c);
    return p;
}

} // namespace

bool PreciseCollision(const CSprite* spriteA, int32_t frameA, const SpriteRect& boxA, int32_t xA, int32_t yA,
                      const CSprite* spriteB, float xscaleA, float yscaleA, float angleA, float xscaleB,
                      float yscaleB, float angleB, int32_t frameB, const SpriteRect& boxB, int32_t xB, int32_t yB)
{
    if (!spriteA || !spriteB || spriteA->m_frameCount < 1 || spriteB->m_frameCount < 1) return false;
    if (xscaleA == 0 || yscaleA == 0 || xscaleB == 0 || yscaleB == 0) return false;
    const int64_t left = std::max(boxA.left, boxB.left), right = std::min(boxA.right, boxB.right);
    const int64_t top = std::max(boxA.top, boxB.top), bottom = std::min(boxA.bottom, boxB.bottom);
    if (left > right || top > bottom) return false;

    PixelForm form = PixelForm::Rotated;
    if (angleA == 0 && angleB == 0) {
        form = xscaleA == 1 && yscaleA == 1 && xscaleB == 1 && yscaleB == 1 ? PixelForm::Exact : PixelForm::Scaled;
    }
    const Placed a = Place(spriteA, frameA, xA, yA, xscaleA, yscaleA, angleA);
    const Placed b = Place(spriteB, frameB, xB, yB, xscaleB, yscaleB, angleB);
    for (int64_t i = left; i <= right; ++i) {
        for (int64_t j = top; j <= bottom; ++j) {
            int32_t fx, fy;
            if (!a.Map(form, i, j, &fx, &fy)) continue;
            if (a.mask >= 0 && !spriteA->MaskSolid(a.mask, fx, fy)) continue;
            if (!b.Map(form, i, j, &fx, &fy)) continue;
            if (b.mask < 0 || spriteB->MaskSolid(b.mask, fx, fy)) return true;
        }
    }
    return false;
}
