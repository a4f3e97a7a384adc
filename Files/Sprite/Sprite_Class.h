// CSprite (size, origin, box, frames, kind, masks, sequence keys), its pixel tests, skeleton records.
#ifndef RUNNER_SPRITE_SPRITE_CLASS_H
#define RUNNER_SPRITE_SPRITE_CLASS_H

#include <cstdint>
#include <vector>

class CSprite;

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
    CSprite() = default;
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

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
    SpriteRect m_bbox {0, 0, 0, 0};
    int32_t m_frameCount = 0;
    // Frames per second (type 0) or per game frame (type 1).
    float m_playbackSpeed = 30.0f;
    int32_t m_playbackSpeedType = 0;
    int32_t m_kind = SPRITE_KIND_BITMAP;
    // Collision kind: precise (pixel masks) or rotated rectangle; neither is a plain rectangle.
    bool m_precise = true;
    bool m_rotatedRect = false;
    // Run-time masks: m_width x m_height bytes each, rows from the top, 1 = solid.
    std::vector<std::vector<uint8_t>> m_masks;
    // Skeleton data of a skeletal sprite (owned), else null.
    CSkeletonSprite* m_skeleton = nullptr;
    // Frame keys of the sequence that plays the sprite; empty when no sequence does.
    std::vector<SequenceFrameKey> m_sequenceKeys;
    int32_t m_index = 0;

private:
    bool FrameOpening(int32_t& frame, bool& answer) const;
    bool MapFloor(int32_t mask, float dx, float dy, float s, float c, float xscale, float yscale) const;
};

// Pixel overlap of two placed sprites over the intersection of their boxes. A sprite without
// masks counts as solid over its whole frame. Positions are rounded instance positions.
bool PreciseCollision(const CSprite* spriteA, int32_t frameA, const SpriteRect& boxA, int32_t xA, int32_t yA,
                      const CSprite* spriteB, float xscaleA, float yscaleA, float angleA, float xscaleB,
                      float yscaleB, float angleB, int32_t frameB, const SpriteRect& boxB, int32_t xB, int32_t yB);

#endif
