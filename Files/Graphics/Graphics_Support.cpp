// Cameras: target following and the view rectangle; the camera table with lookup by id.
#include "Files/Graphics/Graphics_Support.h"

#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

CCameraManager g_CameraManager;

namespace {

constexpr int32_t kFirstInstanceId = 100000;

// The followed instance: by id when the target is one, else the object's first live
// instance among its own and its descendants'.
CInstance* FindTarget(int32_t target)
{
    if (target >= kFirstInstanceId) {
        CInstance* i = FindInstanceById(target);
        return i && i->IsLive() ? i : nullptr;
    }
    CObjectDef* object = Object_Get(target);
    if (!object) return nullptr;
    for (CInstance* i : object->m_instancesWithDescendants) {
        if (i && i->IsLive()) return i;
    }
    return nullptr;
}

// One axis of the follow: centred when the border covers half the view, else pushed by the
// border from whichever edge the point came too near.
float FollowAxis(float view, float size, float border, float point)
{
    if (2 * border >= size) return point - size * 0.5f;
    if (view > point - border) return point - border;
    if (point + border > view + size) return point + border - size;
    return view;
}

// At most speed units towards the wanted position; a negative speed jumps.
float LimitBySpeed(float current, float wanted, float speed)
{
    if (speed < 0) return wanted;
    if (wanted < current && current - wanted > speed) return current - speed;
    if (wanted > current && wanted - current > speed) return current + speed;
    return wanted;
}

} // namespace

// ---------------------------------------------------------------------------
// CCamera

void CCamera::Update()
{
    CInstance* instance = m_target >= 0 ? FindTarget(m_target) : nullptr;
    if (instance) {
        if (instance->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) instance->Compute_BoundingBox(true);
        const float fx = floorf(instance->m_x), fy = floorf(instance->m_y);
        float x = std::max(0.0f, FollowAxis(m_viewX, m_viewWidth, m_borderX, fx));
        float y = std::max(0.0f, FollowAxis(m_viewY, m_viewHeight, m_borderY, fy));
        if (CurrentRoom) {
            const float rw = static_cast<float>(CurrentRoom->m_width), rh = static_cast<float>(CurrentRoom->m_height);
            if (x + m_viewWidth > rw) x = rw - m_viewWidth;
            if (y + m_viewHeight > rh) y = rh - m_viewHeight;
        }
        m_viewX = LimitBySpeed(m_viewX, x, m_speedX);
        m_viewY = LimitBySpeed(m_viewY, y, m_speedY);
    }
    m_dirty = false;
}

// The half axes of the rectangle turned by -angle degrees about its centre (single precision).
ViewQuad CCamera::GetViewQuad() const
{
    const float hw = m_viewWidth * 0.5f, hh = m_viewHeight * 0.5f;
    const float a = m_angle * -0.017453292f;
    const float c = cosf(a), s = sinf(a);
    return {m_viewX + hw, m_viewY + hh, c * hw, -s * hw, s * hh, c * hh};
}

// ---------------------------------------------------------------------------
// CCameraManager

CCameraManager::~CCameraManager()
{
    Reset();
    free(m_cameras);
}

CCamera* CCameraManager::CreateCamera()
{
    for (;;) {
        for (int32_t i = std::max(0, m_searchStart); i < m_capacity; ++i) {
            if (m_cameras[i]) continue;
            auto* camera = new CCamera();
            camera->m_id = i;
            m_cameras[i] = camera;
            m_lastUsed = i;
            return camera;
        }
        // Full from the search start on: double the table (the new slots are free).
        const int32_t capacity = m_capacity > 0 ? m_capacity * 2 : 1;
        m_cameras = static_cast<CCamera**>(realloc(m_cameras, sizeof(CCamera*) * static_cast<size_t>(capacity)));
        std::fill(m_cameras + m_capacity, m_cameras + capacity, nullptr);
        m_capacity = capacity;
    }
}

// The last-used slot first, then a scan that remembers where it found the camera.
CCamera* CCameraManager::GetCamera(int32_t id)
{
    if (m_lastUsed >= 0 && m_lastUsed < m_capacity && m_cameras[m_lastUsed] && m_cameras[m_lastUsed]->m_id == id)
        return m_cameras[m_lastUsed];
    if (id == -1) return nullptr;
    for (int32_t i = 0; i < m_capacity; ++i) {
        if (m_cameras[i] && m_cameras[i]->m_id == id) {
            m_lastUsed = i;
            return m_cameras[i];
        }
    }
    return nullptr;
}

void CCameraManager::DestroyCamera(int32_t id)
{
    if (id == -1) return;
    CCamera* camera = GetCamera(id);
    if (!camera) return;
    const int32_t slot = m_lastUsed;
    delete camera;
    m_cameras[slot] = nullptr;
    m_lastUsed = -1;
}

void CCameraManager::Reset()
{
    for (int32_t i = 0; i < m_capacity; ++i) {
        delete m_cameras[i];
        m_cameras[i] = nullptr;
    }
    m_lastUsed = -1;
}
