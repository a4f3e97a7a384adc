// Cameras: matrices, application to the renderer, target following, scripts and their
// collector proxy; the camera table with lookup by id, room life and the save section.
#include "Files/Graphics/Graphics_Support.h"

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Event.h"
#include "Files/Code/Code_GC.h"
#include "Files/Code/Code_Value.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_Frame.h"
#include "Files/Graphics_API/CommonOpenGL/Graphics_FunctionsM.h"
#include "Files/Javascript/JS_Runtime.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Header.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

CCameraManager g_CameraManager;
int32_t g_DefaultCameraId = -1;

namespace {

constexpr int32_t kFirstInstanceId = 100000;
constexpr float kDegToRad = 0.017453292f;
constexpr float kTwoPi = 6.2831855f;
// Saved ids at or above this are refused: a damaged save must not ask for a huge table.
constexpr int32_t kMaxSavedCameraId = 1 << 20;

void Zero(Matrix4* m) { memset(m->m, 0, sizeof m->m); }

// The matrix's inverse; the matrix itself when it has none.
Matrix4 InverseOf(const Matrix4& m)
{
    Matrix4 inverse = m;
    Matrix_Invert(&inverse);
    return inverse;
}

// (x, y, z, 1) through m; the w component goes to *w.
void Transform(const Matrix4& m, float x, float y, float z, float out[2], float* w = nullptr)
{
    const float* e = m.m;
    out[0] = x * e[0] + y * e[4] + z * e[8] + e[12];
    out[1] = x * e[1] + y * e[5] + z * e[9] + e[13];
    if (w) *w = x * e[3] + y * e[7] + z * e[11] + e[15];
}

// As Transform, divided by w when w is usable.
void Unproject(const Matrix4& m, float x, float y, float z, float out[2])
{
    float w = 1;
    Transform(m, x, y, z, out, &w);
    if (w != 0 && std::isfinite(w)) {
        out[0] /= w;
        out[1] /= w;
    }
}

bool IsPerspective(const Matrix4& projection) { return projection.m[11] != 0.0f; }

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

// Values that can hold a collected reference keep the camera's proxy alive as their container.
bool IsCollectedKind(const RValue* value)
{
    const uint32_t k = value->Kind();
    return k == VALUE_OBJECT || k == VALUE_ARRAY || k == VALUE_ACCESSOR;
}

// The value as a script index for the save section; methods (and anything unset) are -1.
int32_t SavedScript(const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return ValueToInt32(value);
    default: return -1;
    }
}

// ---- save-section reads and writes

void WriteS32(IBuffer* buffer, int32_t v)
{
    RValue value = MakeReal(v);
    buffer->Write(buffer_s32, &value);
}

void WriteF32(IBuffer* buffer, float v)
{
    RValue value = MakeReal(v);
    buffer->Write(buffer_f32, &value);
}

// False once a read runs past the end: the section was cut short.
bool ReadNumber(IBuffer* buffer, int32_t type, double* out)
{
    RValue value = MakeReal(0);
    const bool ok = buffer->Read(type, &value) == BUFFER_OK;
    *out = ok ? ValueToReal(&value) : 0;
    FreeValue(&value);
    return ok;
}

bool ReadS32(IBuffer* buffer, int32_t* out)
{
    double d;
    if (!ReadNumber(buffer, buffer_s32, &d)) return false;
    *out = static_cast<int32_t>(d);
    return true;
}

bool ReadF32(IBuffer* buffer, float* out)
{
    double d;
    if (!ReadNumber(buffer, buffer_f32, &d)) return false;
    *out = static_cast<float>(d);
    return true;
}

void WriteCamera(IBuffer* buffer, const CCamera* c)
{
    WriteS32(buffer, c->m_id);
    for (const Matrix4* m :
         {&c->m_projMat, &c->m_viewMat, &c->m_viewProjMat, &c->m_invProjMat, &c->m_invViewMat, &c->m_invViewProjMat})
        for (float e : m->m) WriteF32(buffer, e);
    for (float f : {c->m_viewX, c->m_viewY, c->m_viewWidth, c->m_viewHeight, c->m_speedX, c->m_speedY, c->m_borderX,
                    c->m_borderY, c->m_angle})
        WriteF32(buffer, f);
    WriteS32(buffer, c->m_target);
    WriteS32(buffer, SavedScript(&c->m_beginScript));
    WriteS32(buffer, SavedScript(&c->m_endScript));
    WriteS32(buffer, SavedScript(&c->m_updateScript));
    WriteS32(buffer, c->m_simple2D ? 1 : 0);
    WriteS32(buffer, c->m_dirty ? 1 : 0);
}

// Fills a default camera from a record; false when the buffer ended inside it.
bool ReadCamera(IBuffer* buffer, CCamera* c, int32_t* id)
{
    if (!ReadS32(buffer, id)) return false;
    for (Matrix4* m :
         {&c->m_projMat, &c->m_viewMat, &c->m_viewProjMat, &c->m_invProjMat, &c->m_invViewMat, &c->m_invViewProjMat})
        for (float& e : m->m)
            if (!ReadF32(buffer, &e)) return false;
    for (float* f : {&c->m_viewX, &c->m_viewY, &c->m_viewWidth, &c->m_viewHeight, &c->m_speedX, &c->m_speedY,
                     &c->m_borderX, &c->m_borderY, &c->m_angle})
        if (!ReadF32(buffer, f)) return false;
    if (!ReadS32(buffer, &c->m_target)) return false;
    for (RValue* script : {&c->m_beginScript, &c->m_endScript, &c->m_updateScript}) {
        int32_t index;
        if (!ReadS32(buffer, &index)) return false;
        FreeValue(script);
        *script = MakeReal(index);
    }
    int32_t simple2D, dirty;
    if (!ReadS32(buffer, &simple2D) || !ReadS32(buffer, &dirty)) return false;
    c->m_simple2D = simple2D != 0;
    c->m_dirty = dirty != 0;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Camera_GCProxy

Camera_GCProxy::Camera_GCProxy(CCamera* camera) : QPObjectBase(0, VALUE_UNSET), m_camera(camera)
{
    RegisterWithCollector();
    m_objectKind = OBJECT_KIND_CONTAINER;
    GC_AddRoot(this);
}

Camera_GCProxy::~Camera_GCProxy()
{
    if (m_tableSlot >= 0) {
        GC_FreeTableSlot(m_tableSlot);
        m_tableSlot = -1;
    }
}

// The camera's three script values are reached through its proxy.
bool Camera_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!QPObjectBase::Mark(bitmap, bitCount)) return false;
    if (m_camera) {
        GC_MarkValue(&m_camera->m_beginScript);
        GC_MarkValue(&m_camera->m_endScript);
        GC_MarkValue(&m_camera->m_updateScript);
    }
    return true;
}

void Camera_GCProxy::Free(bool keepMap)
{
    FreeContents(this, keepMap, nullptr);
    delete this;
}

void Camera_GCProxy::FreeToList(bool keepMap, GCNodeList* list)
{
    FreeContents(this, keepMap, list);
    delete this;
}

bool CheckScriptRef(const RValue* value, const char* name)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return true;
    default: break;
    }
    if (JS_IsCallable(value)) return true;
    ReportFatalError("%s :: invalid script reference", name);
    return false;
}

// ---------------------------------------------------------------------------
// CCamera: matrices

CCamera::CCamera()
{
    Matrix_Identity(&m_projMat);
    Matrix_Identity(&m_viewMat);
    Zero(&m_viewProjMat);
    Matrix_Identity(&m_invProjMat);
    Matrix_Identity(&m_invViewMat);
    Zero(&m_invViewProjMat);
    m_beginScript = MakeReal(-1);
    m_endScript = MakeReal(-1);
    m_updateScript = MakeReal(-1);
}

CCamera::~CCamera() { FreeReferences(); }

Matrix4 CCamera::GetViewMat()
{
    RebuildIfDirty();
    return m_viewMat;
}

Matrix4 CCamera::GetProjMat()
{
    RebuildIfDirty();
    return m_projMat;
}

Matrix4 CCamera::GetViewProjMat()
{
    RebuildIfDirty();
    return m_viewProjMat;
}

Matrix4 CCamera::GetInvViewProjMat()
{
    RebuildIfDirty();
    return m_invViewProjMat;
}

// View-projection is the view followed by the projection. The camera is plain 2D while the
// projection has no cross or perspective terms and the view keeps z out of x and y.
void CCamera::UpdateDerived()
{
    Matrix_Multiply(&m_viewProjMat, &m_viewMat, &m_projMat);
    m_invViewProjMat = InverseOf(m_viewProjMat);
    const float* p = m_projMat.m;
    const float* v = m_viewMat.m;
    m_simple2D = p[1] == 0.0f && p[2] == 0.0f && p[4] == 0.0f && p[6] == 0.0f && p[8] == 0.0f && p[9] == 0.0f &&
                 p[11] == 0.0f && v[2] == 0.0f && v[6] == 0.0f;
}

void CCamera::SetViewMat(const Matrix4& m)
{
    m_viewMat = m;
    m_invViewMat = InverseOf(m);
    UpdateDerived();
}

void CCamera::SetProjMat(const Matrix4& m)
{
    m_projMat = m;
    m_invProjMat = InverseOf(m);
    UpdateDerived();
}

void CCamera::SetMatrices(const Matrix4& view, const Matrix4& projection)
{
    m_viewMat = view;
    m_invViewMat = InverseOf(view);
    m_projMat = projection;
    m_invProjMat = InverseOf(projection);
    UpdateDerived();
}

// Looking down +z from far in front of the plane, turned by the angle about the view axis.
void CCamera::BuildOrthographic(float cx, float cy)
{
    const float a = -m_angle * kDegToRad;
    const float eye[3] = {cx, cy, -16000}, at[3] = {cx, cy, 0}, up[3] = {sinf(a), cosf(a), 0};
    Matrix4 view, projection;
    Matrix_LookAt(&view, eye, at, up);
    Matrix_SetOrthographic(&projection, m_viewWidth, m_viewHeight, 0, 32000);
    SetMatrices(view, projection);
    m_dirty = false;
}

// The eye one view width in front of the plane with a 1-wide frustum at unit distance, so the
// plane z = 0 shows exactly the view rectangle, y down.
void CCamera::BuildPerspective(float cx, float cy)
{
    const float a = -m_angle * kDegToRad;
    const float eye[3] = {cx, cy, -m_viewWidth}, at[3] = {cx, cy, 0}, up[3] = {sinf(a), cosf(a), 0};
    Matrix4 view, projection;
    Matrix_LookAt(&view, eye, at, up);
    Matrix_SetPerspective(&projection, 1, -(m_viewHeight / m_viewWidth), 1, 32000);
    SetMatrices(view, projection);
    m_dirty = false;
}

void CCamera::RebuildMatrices()
{
    const float cx = m_viewX + m_viewWidth * 0.5f, cy = m_viewY + m_viewHeight * 0.5f;
    if (IsPerspective(m_projMat))
        BuildPerspective(cx, cy);
    else
        BuildOrthographic(cx, cy);
}

void CCamera::CopyFrom(const CCamera* other)
{
    m_projMat = other->m_projMat;
    m_viewMat = other->m_viewMat;
    m_viewProjMat = other->m_viewProjMat;
    m_invProjMat = other->m_invProjMat;
    m_invViewMat = other->m_invViewMat;
    m_invViewProjMat = other->m_invViewProjMat;
    m_viewX = other->m_viewX;
    m_viewY = other->m_viewY;
    m_viewWidth = other->m_viewWidth;
    m_viewHeight = other->m_viewHeight;
    m_angle = other->m_angle;
}

// Centre and half axes from the inverse view-projection, unprojected at the depth where the
// plane z = 0 lies (any depth for an orthographic camera).
ViewQuad CCamera::GetViewQuad()
{
    RebuildIfDirty();
    float depth = 0;
    {
        const float* e = m_viewProjMat.m;
        const float x = m_invViewMat.m[12], y = m_invViewMat.m[13];
        const float z = x * e[2] + y * e[6] + e[14];
        const float w = x * e[3] + y * e[7] + e[15];
        if (w != 0 && std::isfinite(z / w)) depth = z / w;
    }
    float c[2], g[2], h[2];
    Unproject(m_invViewProjMat, 0, 0, depth, c);
    Unproject(m_invViewProjMat, 1, 0, depth, g);
    Unproject(m_invViewProjMat, 0, 1, depth, h);
    return {c[0], c[1], g[0] - c[0], g[1] - c[1], h[0] - c[0], h[1] - c[1]};
}

// ---------------------------------------------------------------------------
// CCamera: per frame

void CCamera::Apply()
{
    RebuildIfDirty();
    if (IsPerspective(m_projMat)) {
        const float w = CurrentRoom ? static_cast<float>(CurrentRoom->m_width) : 1.0f;
        const float h = CurrentRoom ? static_cast<float>(CurrentRoom->m_height) : 1.0f;
        g_Current2DView = {0, 0, w, h, 0};
        SetViewBounds(0, 0, w, h, 0);
    } else {
        // The rectangle the inverse view-projection spans between the edges of clip space.
        const Matrix4& m = m_invViewProjMat;
        float left[2], right[2], bottom[2], top[2];
        Transform(m, -1, 0, 0, left);
        Transform(m, 1, 0, 0, right);
        Transform(m, 0, -1, 0, bottom);
        Transform(m, 0, 1, 0, top);
        const float wx = right[0] - left[0], wy = right[1] - left[1];
        const float hx = top[0] - bottom[0], hy = top[1] - bottom[1];
        const float ww = wx * wx + wy * wy, hh = hx * hx + hy * hy;
        const float width = ww > 0 ? sqrtf(ww) : 0;
        const float height = hh > 0 ? sqrtf(hh) : 0;
        const float x = m_invViewMat.m[12] - width * 0.5f;
        const float y = m_invViewMat.m[13] - height * 0.5f;
        float angle = 0;
        if (height > 0) {
            const float dx = hx / height, dy = std::clamp(hy / height, -1.0f, 1.0f);
            float alpha = acosf(dy);
            if (dx < 0) alpha = kTwoPi - alpha;
            angle = alpha / kTwoPi * 360.0f;
        }
        g_Current2DView = {x, y, width, height, angle};
        SetViewBounds(x, y, width, height, angle);
    }
    // Into the window the y axis is flipped: the projection times diag(1, -1, 1, 1).
    Matrix4 projection = m_projMat;
    if (RenderTargetOrientation != -1)
        for (int i : {1, 5, 9, 13}) projection.m[i] = -projection.m[i];
    SetMatrix(MATRIX_VIEW, &m_viewMat);
    SetMatrix(MATRIX_PROJECTION, &projection);
}

void CCamera::Update()
{
    if (!RunScript(&m_updateScript) && m_target >= 0) {
        if (CInstance* instance = FindTarget(m_target)) {
            if (instance->m_instanceFlags & INSTANCE_FLAG_BBOX_DIRTY) instance->Compute_BoundingBox(true);
            const float fx = floorf(instance->m_x), fy = floorf(instance->m_y);
            float x = std::max(0.0f, FollowAxis(m_viewX, m_viewWidth, m_borderX, fx));
            float y = std::max(0.0f, FollowAxis(m_viewY, m_viewHeight, m_borderY, fy));
            if (CurrentRoom) {
                const float rw = static_cast<float>(CurrentRoom->m_width);
                const float rh = static_cast<float>(CurrentRoom->m_height);
                if (x + m_viewWidth > rw) x = rw - m_viewWidth;
                if (y + m_viewHeight > rh) y = rh - m_viewHeight;
            }
            m_viewX = LimitBySpeed(m_viewX, x, m_speedX);
            m_viewY = LimitBySpeed(m_viewY, y, m_speedY);
            RebuildMatrices();
        }
    }
    RebuildIfDirty();
}

// ---------------------------------------------------------------------------
// CCamera: scripts

bool CCamera::RunBeginScript() { return RunScript(&m_beginScript); }

bool CCamera::RunEndScript() { return RunScript(&m_endScript); }

// A method is called on the script-self instance; a script index runs on the global object
// with the object runtime, else on the script-self instance. The event context names the
// camera while it runs.
bool CCamera::RunScript(const RValue* script)
{
    const uint32_t kind = script->Kind();
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET || kind == VALUE_NULL) return false;
    CInstance* self = g_CameraManager.GetScriptInstance();
    RValue callable = *script;   // the stored value stays alive through the proxy
    struct Restore {
        int32_t object;
        ~Restore() { EventContext.object = object; }
    } restore {EventContext.object};
    RValue result = MakeUndefined();
    if (kind == VALUE_OBJECT) {
        EventContext.object = m_id;
        JS_CallValue(&result, self, self, &callable, 0, nullptr);
    } else {
        const int32_t index = ValueToInt32(&callable);
        if (index == -1) return false;
        QPObjectBase* runAs = (g_GameHeader.optionFlags & HEADER_FLAG_OBJECT_RUNTIME) ? g_GlobalObject : self;
        if (!runAs) return false;
        EventContext.object = m_id;
        Script_Execute(index, runAs, runAs, 0, &result, nullptr);
    }
    FreeAndUndefine(&result);
    return true;
}

// Checked first (stored anyway when the error is suppressed); the proxy is pushed as the
// container so the write barrier files references under it.
void CCamera::StoreScript(RValue* slot, const RValue* value, const char* name)
{
    if (!value) return;
    CheckScriptRef(value, name);
    if (IsCollectedKind(value) && !m_proxy) m_proxy = new Camera_GCProxy(this);
    ContextStack::Push(m_proxy);
    AssignValue(slot, value);
    ContextStack::Pop();
}

void CCamera::SetBeginScript(const RValue* value) { StoreScript(&m_beginScript, value, "camera_set_begin_script"); }

void CCamera::SetEndScript(const RValue* value) { StoreScript(&m_endScript, value, "camera_set_end_script"); }

void CCamera::SetUpdateScript(const RValue* value)
{
    StoreScript(&m_updateScript, value, "camera_set_update_script");
}

void CCamera::FreeReferences()
{
    if (m_proxy) {
        m_proxy->m_camera = nullptr;
        GC_RemoveRoot(m_proxy);
        m_proxy = nullptr;
    }
    FreeAndUndefine(&m_beginScript);
    FreeAndUndefine(&m_endScript);
    FreeAndUndefine(&m_updateScript);
}

// ---------------------------------------------------------------------------
// CCameraManager

void CCameraManager::Grow(int32_t n)
{
    if (m_cameras && n <= m_capacity) return;
    const int32_t old = m_cameras ? m_capacity : 0;
    n = std::max(n, m_capacity);
    m_cameras = static_cast<CCamera**>(MEM_REALLOC(m_cameras, sizeof(CCamera*) * static_cast<size_t>(n)));
    std::fill(m_cameras + old, m_cameras + n, nullptr);
    m_capacity = n;
}

int32_t CCameraManager::FreeSlot()
{
    Grow(m_capacity);
    const int32_t start = std::max(0, m_searchStart);
    for (int32_t i = start; i < m_capacity; ++i)
        if (!m_cameras[i]) return i;
    // Full from the search start on: double (the new slots are free) and take the first new one.
    const int32_t slot = std::max(m_capacity, start);
    int32_t n = m_capacity * 2;
    while (n <= slot) n *= 2;
    Grow(n);
    return slot;
}

CCamera* CCameraManager::CreateCamera()
{
    auto* camera = new CCamera();
    const int32_t slot = FreeSlot();
    camera->m_id = slot;
    m_cameras[slot] = camera;
    m_lastUsed = slot;
    return camera;
}

// The last-used slot, the cache, then a scan that remembers where it found the camera.
CCamera* CCameraManager::GetCamera(int32_t id)
{
    if (!m_cameras) return nullptr;
    if (m_lastUsed >= 0 && m_lastUsed < m_capacity && m_cameras[m_lastUsed] && m_cameras[m_lastUsed]->m_id == id)
        return m_cameras[m_lastUsed];
    for (CCamera* c : m_cache)
        if (c && c->m_id == id) return c;
    if (id == -1) return nullptr;
    for (int32_t i = 0; i < m_capacity; ++i) {
        if (m_cameras[i] && m_cameras[i]->m_id == id) {
            m_lastUsed = i;
            return m_cameras[i];
        }
    }
    return nullptr;
}

void CCameraManager::SetActiveCamera(int32_t id) { m_activeCamera = GetCamera(id); }

// No pointer to a freed camera may stay behind: the cache is cleared of it even outside a room.
void CCameraManager::Discard(CCamera* camera)
{
    if (m_activeCamera == camera) m_activeCamera = nullptr;
    for (CCamera*& c : m_cache)
        if (c == camera) c = nullptr;
    camera->FreeReferences();
    delete camera;
}

void CCameraManager::DestroySlot(int32_t slot)
{
    Discard(m_cameras[slot]);
    m_cameras[slot] = nullptr;
    if (m_lastUsed == slot) m_lastUsed = -1;
    RefreshCache();
}

// Found through the last-used slot, else a scan that remembers the slot.
void CCameraManager::DestroyCamera(int32_t id)
{
    if (id == -1 || !m_cameras) return;
    if (m_lastUsed >= 0 && m_lastUsed < m_capacity && m_cameras[m_lastUsed] && m_cameras[m_lastUsed]->m_id == id) {
        DestroySlot(m_lastUsed);
        return;
    }
    for (int32_t i = 0; i < m_capacity; ++i) {
        if (m_cameras[i] && m_cameras[i]->m_id == id) {
            m_lastUsed = i;
            DestroySlot(i);
            return;
        }
    }
}

CCamera* CCameraManager::CreateCameraFromView(const CView* view)
{
    CCamera* camera = CreateCamera();
    camera->m_viewX = view->viewX;
    camera->m_viewY = view->viewY;
    camera->m_viewWidth = view->viewWidth;
    camera->m_viewHeight = view->viewHeight;
    camera->m_borderX = static_cast<float>(view->hborder);
    camera->m_borderY = static_cast<float>(view->vborder);
    camera->m_speedX = static_cast<float>(view->hspeed);
    camera->m_speedY = static_cast<float>(view->vspeed);
    camera->m_angle = 0;
    camera->m_target = view->followedObject;
    camera->BuildOrthographic(view->viewX + view->viewWidth * 0.5f, view->viewY + view->viewHeight * 0.5f);
    return camera;
}

// Settings and scripts copied, the matrices stored anew so the derived ones are recomputed; a
// source with a pending change passes it on so the copy rebuilds from its rectangle too.
CCamera* CCameraManager::CloneCamera(int32_t id)
{
    CCamera* source = GetCamera(id);
    if (!source) return nullptr;
    CCamera* copy = CreateCamera();
    copy->m_viewX = source->m_viewX;
    copy->m_viewY = source->m_viewY;
    copy->m_viewWidth = source->m_viewWidth;
    copy->m_viewHeight = source->m_viewHeight;
    copy->m_speedX = source->m_speedX;
    copy->m_speedY = source->m_speedY;
    copy->m_borderX = source->m_borderX;
    copy->m_borderY = source->m_borderY;
    copy->m_angle = source->m_angle;
    copy->m_target = source->m_target;
    copy->SetBeginScript(&source->m_beginScript);
    copy->SetEndScript(&source->m_endScript);
    copy->SetUpdateScript(&source->m_updateScript);
    copy->SetMatrices(source->m_viewMat, source->m_projMat);
    copy->m_dirty = source->m_dirty;
    copy->m_roomCopy = true;
    copy->m_keep = source->m_keep;
    return copy;
}

void CCameraManager::RefreshCache()
{
    if (!CurrentRoom) return;
    m_cache[0] = g_DefaultCameraId == -1 ? nullptr : GetCamera(g_DefaultCameraId);
    for (int32_t v = 0; v < ROOM_VIEW_COUNT; ++v) {
        const CView* view = CurrentRoom->m_views[v];
        m_cache[v + 1] = view && view->cameraId != -1 ? GetCamera(view->cameraId) : nullptr;
    }
}

// The script-self instance: id 0 at (0, 0) of the internal object, on no object list, a
// collector root while held.
void CCameraManager::OnRoomStart()
{
    if (!m_scriptInstance) {
        m_scriptInstance = CInstance::Create(0, g_InternalObjectIndex, false, 0, 0);
        GC_AddRoot(m_scriptInstance);
    }
    RefreshCache();
}

void CCameraManager::OnRoomEnd()
{
    if (m_scriptInstance) {
        GC_RemoveRoot(m_scriptInstance);
        if (!g_GC.inProgress) {
            GC_Forget(m_scriptInstance);
            delete m_scriptInstance;
        }
        m_scriptInstance = nullptr;
    }
    if (m_cameras) {
        for (int32_t i = std::max(0, m_searchStart); i < m_capacity; ++i) {
            CCamera* c = m_cameras[i];
            if (c && c->m_roomCopy && !c->m_keep) DestroyCamera(c->m_id);
        }
    }
    std::fill(m_cache, m_cache + CAMERA_CACHE_SIZE, nullptr);
}

// Every camera destroyed; the search start goes back to 0 so a fresh load numbers its cameras
// as the first did.
void CCameraManager::Reset()
{
    if (m_cameras) {
        for (int32_t i = 0; i < m_capacity; ++i) {
            if (!m_cameras[i]) continue;
            Discard(m_cameras[i]);
            m_cameras[i] = nullptr;
        }
    }
    std::fill(m_cache, m_cache + CAMERA_CACHE_SIZE, nullptr);
    m_activeCamera = nullptr;
    m_lastUsed = -1;
    m_searchStart = 0;
}

void CCameraManager::Shutdown()
{
    Reset();
    MEM_FREE(m_cameras);
    m_cameras = nullptr;
    m_capacity = 1;
}

void CCameraManager::AddCamera(CCamera* camera, int32_t id)
{
    if (!camera) return;
    if (id == -1) {
        const int32_t slot = FreeSlot();
        camera->m_id = slot;
        m_cameras[slot] = camera;
        m_lastUsed = slot;
        return;
    }
    if (id < 0 || id >= kMaxSavedCameraId) {
        Discard(camera);
        return;
    }
    Grow(m_capacity);
    if (id >= m_capacity) Grow(id < m_capacity * 2 ? m_capacity * 2 : id + 16);
    if (m_cameras[id] == camera) {
        camera->m_id = id;
        return;
    }
    if (m_cameras[id]) DestroySlot(id);
    camera->m_id = id;
    m_cameras[id] = camera;
}

void CCameraManager::WriteToBuffer(IBuffer* buffer)
{
    WriteS32(buffer, m_capacity);
    for (int32_t i = 0; i < m_capacity; ++i) {
        CCamera* c = m_cameras ? m_cameras[i] : nullptr;
        WriteS32(buffer, c ? 1 : 0);
        if (c) WriteCamera(buffer, c);
    }
}

// A section cut short keeps the cameras read so far and answers false.
bool CCameraManager::ReadFromBuffer(IBuffer* buffer)
{
    if (m_cameras)
        for (int32_t i = 0; i < m_capacity; ++i)
            if (m_cameras[i]) DestroySlot(i);
    int32_t count;
    if (!ReadS32(buffer, &count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t present;
        if (!ReadS32(buffer, &present)) return false;
        if (!present) continue;
        auto* camera = new CCamera();
        int32_t id = -1;
        if (!ReadCamera(buffer, camera, &id)) {
            Discard(camera);
            return false;
        }
        AddCamera(camera, id);
    }
    return true;
}

int32_t Camera_CloneForRoomCopy(int32_t cameraId)
{
    CCamera* copy = g_CameraManager.CloneCamera(cameraId);
    return copy ? copy->GetID() : -1;
}
