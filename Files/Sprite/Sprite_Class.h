// CSprite (size, origin, box, frames, kind, masks, sequence keys): loading, drawing, pixel tests; skeleton records.
#ifndef RUNNER_SPRITE_SPRITE_CLASS_H
#define RUNNER_SPRITE_SPRITE_CLASS_H

#include <cstdint>
#include <string>
#include <vector>

class CBitmap32;
class CInstance;
class CSprite;
class ImageBounds;
struct TexturePageEntry;

// Sprite kinds.
constexpr int32_t SPRITE_KIND_BITMAP = 0;
constexpr int32_t SPRITE_KIND_VECTOR = 1;
constexpr int32_t SPRITE_KIND_SKELETON = 2;
// The frame count a skeletal sprite reports.
constexpr int32_t SPRITE_SKELETON_FRAME_COUNT = 2147483647;

// An integer rectangle, inclusive on all four sides.
struct SpriteRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// One frame key of a sequence that plays a sprite: where the frame starts on the
// sequence's time line and how long it lasts.
struct SequenceFrameKey {
    float start;
    float length;
};

// ((a mod b) + b) mod b, so the result lies in [0, b); a unchanged when b <= 0.
float PositiveFmod(float a, float b);

// The skeleton data of a skeletal sprite. Until the skeletal animation code arrives it holds
// only what instances read: the length of its first animation in sprite frames, and no
// bounding polygons.
class CSkeletonSprite {
public:
    float m_animationFrames = 0;
};

// The skeletal animation state of one instance. m_frame must stay the first field: the
// instance code rescales it together with the image index.
class CSkeletonInstance {
public:
    int32_t m_frame = 0;
    CSkeletonSprite* m_data = nullptr;

    CSkeletonInstance() = default;
    CSkeletonInstance(const CSkeletonInstance& other) = default;
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;

    // Makes the state for the skeleton data (none: an empty state).
    void Init(CSkeletonSprite* data);
    // Disposes of the state.
    void Free();
    // Sprite frames that the animation on the track lasts; 0 for a track that does not exist.
    float GetFrameCount(const CSprite* sprite, int32_t track) const;
    // Integer bounds of the posed skeleton; false when it has no bounding polygons.
    bool GetBoundingBox(SpriteRect* out, float frame, float x, float y, float xscale, float yscale,
                        float angle) const;

    // Tests of the posed skeleton's bounding polygons. A skeleton without polygons touches
    // nothing, so until polygons exist they answer false.
    bool CollidePoint(float frame, float x, float y, float xscale, float yscale, float angle, float px,
                      float py) const;
    bool CollideLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                     float x2, float y2) const;
    bool CollideRectangle(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                          float y1, float x2, float y2) const;
    bool CollideEllipse(float frame, float x, float y, float xscale, float yscale, float angle,
                        const SpriteRect& rect) const;
    bool CollideMask(float frame, float x, float y, float xscale, float yscale, float angle, const CSprite* other,
                     const SpriteRect& otherBox, int32_t otherFrame, int32_t otherX, int32_t otherY,
                     float otherXScale, float otherYScale, float otherAngle) const;
    bool CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                         const CSkeletonInstance* other, float otherFrame, float otherX, float otherY,
                         float otherXScale, float otherYScale, float otherAngle) const;
};

// A sprite. Owned by the sprite table (Sprite_Main.h).
class CSprite {
public:
    CSprite();
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Returns the sprite to its empty state: frees skeleton, bitmaps, owned frame records,
    // texture slots and run-time masks and resets size, origin, box and flags.
    void Clear();
    // Reads the SPRT record at offset `record` of the image; majorVersion is the data file's
    // major version. Every offset is checked against the image first: a record that does not
    // fit answers false with the reason in *error.
    bool LoadFromData(const ImageBounds& image, uint32_t record, int32_t majorVersion, std::string* error);
    // Recomputes the bounding radius from origin and size.
    void ComputeBoundingRadius();
    // Turns the data file's packed masks into run-time masks, once.
    void ExpandMasks();
    // Frees every frame texture slot (slots become -1).
    void FreeFrameTextures();

    // The texture handle of a frame: with frame entries the entry's address (frame wrapped into
    // the frame count), else the frame's texture slot (wrapped likewise); -1 without frames or
    // for vector sprites.
    intptr_t GetFrameTexture(int32_t frame) const;
    // The opaque part of a frame: with frame entries the entry's crop rectangle, else the frame
    // bitmap's box of non-transparent pixels; all 0 when the frame is out of range.
    SpriteRect GetFrameBounds(int32_t frame) const;
    // The frame index f wrapped into 0..count-1 (C remainder, negatives moved up by count).
    int32_t WrapFrame(int32_t frame) const;
    // Whether a sequence drives the frames.
    bool HasSequence() const { return !m_sequenceKeys.empty(); }

    // Drawing. Frames wrap into the frame count; culled operations test the bounding radius
    // (scaled for the scaled ones) against the culling rectangle. Angles are degrees.
    void Draw(int32_t frame, float x, float y) const;
    void DrawExt(float frame, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                 float alpha) const;
    void DrawInstance(CInstance* instance) const;
    void DrawInstanceSimple(CInstance* instance) const;
    void DrawStretched(int32_t frame, int32_t colour, float x, float y, float width, float height, float alpha) const;
    void DrawPart(int32_t frame, int32_t colour, float left, float top, float width, float height, float x, float y,
                  float xscale, float yscale, float alpha) const;
    void DrawGeneral(int32_t frame, int32_t c1, int32_t c2, int32_t c3, int32_t c4, float left, float top,
                     float width, float height, float x, float y, float xscale, float yscale, float angle,
                     float alpha) const;
    void DrawTiled(int32_t frame, bool htile, bool vtile, float x, float y, float xscale, float yscale,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, int32_t colour,
                   float alpha) const;
    void DrawPos(int32_t frame, int32_t colour, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                 float y4, float alpha) const;

    // True when the sprite has run-time masks (otherwise it counts as solid over its frame).
    bool MasksValid() const { return !m_masks.empty(); }
    // The mask that serves frame f: f mod the mask count, made non-negative.
    int32_t MaskNumber(int32_t frame) const;
    // Whether pixel (fx, fy) of the mask is solid; pixels outside the frame or the mask are not.
    bool MaskSolid(int32_t mask, int32_t fx, int32_t fy) const;

    // Precise tests of the sprite placed with its origin at (x, y) (rounded instance position),
    // scaled and rotated; box is the instance's integer bounding box.
    bool PointInMask(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, int32_t px, int32_t py,
                     float xscale, float yscale, float angle) const;
    bool RectangleInMask(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, const SpriteRect& rect,
                         float xscale, float yscale, float angle) const;
    bool EllipseInMask(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, const SpriteRect& rect,
                       float xscale, float yscale, float angle) const;
    bool LineInMask(int32_t frame, const SpriteRect& box, int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2, float xscale, float yscale, float angle) const;

    int32_t m_width = 1;
    int32_t m_height = 1;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    // 0 automatic, 1 full image, 2 manual.
    int32_t m_bboxMode = 0;
    SpriteRect m_bbox {0, 0, 0, 0};
    int32_t m_frameCount = 0;
    // Largest distance from the origin to a frame corner, rounded up; culling grows by it.
    int32_t m_boundingRadius = 0;
    // Frames per second (type 0) or per game frame (type 1).
    float m_playbackSpeed = 30.0f;
    int32_t m_playbackSpeedType = 0;
    int32_t m_kind = SPRITE_KIND_BITMAP;
    // Collision kind: precise (pixel masks) or rotated rectangle; neither is a plain rectangle.
    bool m_precise = true;
    bool m_rotatedRect = false;
    bool m_transparent = true;
    bool m_smooth = false;
    bool m_preload = true;
    // One mask per frame (else one mask serves every frame).
    bool m_separateMasks = true;
    // Set for vector records of the data file.
    bool m_vectorFromDataFile = false;
    // The frame entries are owned records (run-time sprites), not entries of the data file.
    bool m_ownsFrameEntries = false;
    int32_t m_ownedFrameEntryCount = 0;
    // Frames as texture-page entries, one per frame (null entries allowed); empty when the
    // frames are texture slots instead.
    std::vector<TexturePageEntry*> m_frames;
    // Frame texture slots (owned, -1 for none), used when there are no frame entries.
    std::vector<int32_t> m_textures;
    // Frame bitmaps (owned) of run-time sprites.
    std::vector<CBitmap32*> m_bitmaps;
    // Packed masks inside the loaded data file (not owned) and how many there are.
    const uint8_t* m_dataMasks = nullptr;
    int32_t m_dataMaskCount = 0;
    // Run-time masks: m_width x m_height bytes each, rows from the top, 1 = solid.
    std::vector<std::vector<uint8_t>> m_masks;
    // Skeleton data of a skeletal sprite (owned), else null.
    CSkeletonSprite* m_skeleton = nullptr;
    // Frame keys of the sequence that plays the sprite; empty when no sequence does.
    std::vector<SequenceFrameKey> m_sequenceKeys;
    // The table's copy of the name (not owned); null for none.
    const char* m_name = nullptr;
    int32_t m_index = 0;

private:
    bool FrameOpening(int32_t& frame, bool& answer) const;
    bool MapFloor(int32_t mask, float dx, float dy, float s, float c, float xscale, float yscale) const;
    bool Visible(float x, float y, float extent, bool useDepthTest) const;
    void DrawFrameExt(int32_t f, int32_t colour, float xorig, float yorig, float x, float y, float xscale,
                      float yscale, float angle, float alpha) const;
    void ReportDrawError(bool drawn) const;
};

// Pixel overlap of two placed sprites over the intersection of their boxes. A sprite without
// masks counts as solid over its whole frame. Positions are rounded instance positions.
bool PreciseCollision(const CSprite* spriteA, int32_t frameA, const SpriteRect& boxA, int32_t xA, int32_t yA,
                      const CSprite* spriteB, float xscaleA, float yscaleA, float angleA, float xscaleB,
                      float yscaleB, float angleB, int32_t frameB, const SpriteRect& boxB, int32_t xB, int32_t yB);

#endif
