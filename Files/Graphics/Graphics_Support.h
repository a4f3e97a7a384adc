// Cameras and the camera table: view rectangles, target following and lookup by id.
#ifndef RUNNER_GRAPHICS_GRAPHICS_SUPPORT_H
#define RUNNER_GRAPHICS_GRAPHICS_SUPPORT_H

#include <cstdint>

// A view rectangle in room coordinates: its centre and two half-axis vectors; the corners
// are centre ± g ± h.
struct ViewQuad {
    float cx, cy;
    float gx, gy;
    float hx, hy;
};

// A camera: a view rectangle with an angle and the following of a target within a border.
class CCamera {
public:
    int32_t GetID() const { return m_id; }
    float GetViewX() const { return m_viewX; }
    float GetViewY() const { return m_viewY; }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetViewAngle() const { return m_angle; }
    void SetViewX(float v) { m_viewX = v; }
    void SetViewY(float v) { m_viewY = v; }
    void SetViewWidth(float v) { m_viewWidth = v; }
    void SetViewHeight(float v) { m_viewHeight = v; }
    void SetViewAngle(float v) { m_angle = v; }
    // A pending change: the camera must be rebuilt from its view rectangle before use.
    bool IsDirty() const { return m_dirty; }
    void MarkDirty() { m_dirty = true; }
    bool IsSimple2D() const { return m_simple2D; }

    // Follows the target within the border at the view speed, clamped to the current room,
    // then clears a pending change.
    void Update();
    // The view rectangle rotated by the angle about its centre.
    ViewQuad GetViewQuad() const;

    float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
    float m_speedX = 0, m_speedY = 0;
    float m_borderX = 0, m_borderY = 0;
    float m_angle = 0;
    int32_t m_target = -1;
    int32_t m_id = -1;
    bool m_simple2D = true;
    bool m_dirty = false;
    bool m_roomCopy = false;
    bool m_keep = false;
};

// The table of cameras by id.
class CCameraManager {
public:
    ~CCameraManager();

    // A camera with the defaults in the first free slot from the search start (the table
    // doubles when full); its id is the slot.
    CCamera* CreateCamera();
    // The camera of that id; null for -1 or an id with no camera.
    CCamera* GetCamera(int32_t id);
    void DestroyCamera(int32_t id);
    // Destroys every camera.
    void Reset();

    CCamera** m_cameras = nullptr;
    int32_t m_capacity = 0;
    int32_t m_searchStart = 0;
    int32_t m_lastUsed = -1;
};

extern CCameraManager g_CameraManager;

#endif
