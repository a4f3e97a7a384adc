// Cameras and the camera table: view and projection matrices, target following, camera
// scripts and their collector proxy, lookup by id, life over rooms and the save section.
#ifndef RUNNER_GRAPHICS_GRAPHICS_SUPPORT_H
#define RUNNER_GRAPHICS_GRAPHICS_SUPPORT_H

#include "Files/Code/Code_Matrix.h"
#include "Files/Code/Code_Object.h"
#include "Files/Code/RValue.h"

#include <cstdint>

class CCamera;
class CInstance;
class CView;
class IBuffer;
struct GCNodeList;

// A view rectangle in room coordinates: its centre and two half-axis vectors; the corners
// are centre ± g ± h.
struct ViewQuad {
    float cx, cy;
    float gx, gy;
    float hx, hy;
};

// Keeps a camera's script values alive for the collector: a root while its camera holds it.
class Camera_GCProxy final : public QPObjectBase {
public:
    explicit Camera_GCProxy(CCamera* camera);
    ~Camera_GCProxy() override;

    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeToList(bool keepMap, GCNodeList* list) override;

    CCamera* m_camera;   // null once the camera let go of it
};

// Fatal error "<name> :: invalid script reference" unless the value is a number, int32, int64,
// bool or a method; answers whether it was valid.
bool CheckScriptRef(const RValue* value, const char* name);

// A camera: a view rectangle with an angle, the matrices built from it (or set directly),
// begin, end and update scripts, and the following of a target within a border.
class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    int32_t GetID() const { return m_id; }
    float GetViewX() const { return m_viewX; }
    float GetViewY() const { return m_viewY; }
    float GetViewWidth() const { return m_viewWidth; }
    float GetViewHeight() const { return m_viewHeight; }
    float GetViewAngle() const { return m_angle; }
    // Plain writes: they do not mark the camera dirty (callers that move it do, MarkDirty).
    void SetViewX(float v) { m_viewX = v; }
    void SetViewY(float v) { m_viewY = v; }
    void SetViewWidth(float v) { m_viewWidth = v; }
    void SetViewHeight(float v) { m_viewHeight = v; }
    void SetViewAngle(float v) { m_angle = v; }
    // A pending change: the matrices must be rebuilt from the view rectangle before use.
    bool IsDirty() const { return m_dirty; }
    void MarkDirty() { m_dirty = true; }
    // True while the matrices are a plain 2D orthographic pair (sprites may be culled).
    bool IsSimple2D() const { return m_simple2D; }

    // Copies of the matrices; a dirty camera is rebuilt first.
    Matrix4 GetViewMat();
    Matrix4 GetProjMat();
    Matrix4 GetViewProjMat();
    Matrix4 GetInvViewProjMat();
    // Store a matrix and recompute its inverse, the view-projection pair and the 2D flag.
    void SetViewMat(const Matrix4& m);
    void SetProjMat(const Matrix4& m);
    // Both at once, the derived matrices worked out once.
    void SetMatrices(const Matrix4& view, const Matrix4& projection);

    // View and projection from the rectangle and angle around the centre; clear the dirty flag.
    void BuildOrthographic(float cx, float cy);
    void BuildPerspective(float cx, float cy);
    void Build2DMatrices(float cx, float cy) { BuildOrthographic(cx, cy); }
    // Rebuilds around the rectangle's centre, keeping the kind of projection in force.
    void RebuildMatrices();

    // Makes the matrices current: the 2D view record, the view bounds and both matrix slots.
    void Apply();
    // Runs the update script, else follows the target; then rebuilds when still dirty.
    void Update();
    // Each answers whether a script ran.
    bool RunBeginScript();
    bool RunEndScript();

    // Checked, counted stores of a script value (a method gets the camera its proxy).
    void SetBeginScript(const RValue* value);
    void SetEndScript(const RValue* value);
    void SetUpdateScript(const RValue* value);

    // Copies the six matrices, the view rectangle and the angle only.
    void CopyFrom(const CCamera* other);
    // Lets go of the proxy (no longer a root) and releases the three scripts.
    void FreeReferences();

    // The rectangle the matrices show on the plane z = 0, as a centre and half axes (from
    // the inverse view-projection; a dirty camera is rebuilt first).
    ViewQuad GetViewQuad();

    // ---- fields, in record order
    Camera_GCProxy* m_proxy = nullptr;
    Matrix4 m_projMat;
    Matrix4 m_viewMat;
    Matrix4 m_viewProjMat;
    Matrix4 m_invProjMat;
    Matrix4 m_invViewMat;
    Matrix4 m_invViewProjMat;
    float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0;
    float m_speedX = 0, m_speedY = 0;   // negative: jump to the new position at once
    float m_borderX = 0, m_borderY = 0;
    float m_angle = 0;                  // degrees
    int32_t m_target = -1;              // instance id (100000 up) or object index; -1 none
    int32_t m_id = -1;                  // slot in the camera table
    RValue m_beginScript;
    RValue m_endScript;
    RValue m_updateScript;
    bool m_simple2D = true;
    bool m_dirty = false;
    bool m_roomCopy = false;   // cloned for a run-time room: destroyed at its end
    bool m_keep = false;       // a view camera of a persistent room: survives its end

private:
    void StoreScript(RValue* slot, const RValue* value, const char* name);
    bool RunScript(const RValue* script);
    // Recomputes the view-projection, its inverse and the 2D flag.
    void UpdateDerived();
    void RebuildIfDirty()
    {
        if (m_dirty) RebuildMatrices();
    }
};

constexpr int32_t CAMERA_CACHE_SIZE = 9;

// The table of cameras by id; the active camera; the cache of the default and view cameras.
class CCameraManager {
public:
    // A camera with the defaults in the first free slot from the search start (the table
    // doubles when full); its id is the slot.
    CCamera* CreateCamera();
    // The camera of that id; null for -1 or an id with no camera.
    CCamera* GetCamera(int32_t id);
    CCamera* GetActiveCamera() const { return m_activeCamera; }
    // No active camera, or a plain 2D one: what tiling and view culling assume.
    bool ActiveCameraIsSimple2D() const { return !m_activeCamera || m_activeCamera->IsSimple2D(); }
    // Null for -1 or an unknown id.
    void SetActiveCamera(int32_t id);
    void DestroyCamera(int32_t id);
    // The camera of a room template's view: rectangle, borders, speeds and followed object.
    CCamera* CreateCameraFromView(const CView* view);
    // A copy for a run-time room (room-copy flag set); null for an unknown id.
    CCamera* CloneCamera(int32_t id);
    // While a room is current: slot 0 the default camera, 1..8 the room's view cameras.
    void RefreshCache();
    // Makes the script-self instance when there is none; refreshes the cache.
    void OnRoomStart();
    // Drops the script-self instance, destroys the room copies not kept, empties the cache.
    void OnRoomEnd();
    // Destroys every camera (before a data file is read).
    void Reset();
    // Reset and the table's memory freed (program exit).
    void Shutdown();
    // The camera section of the whole-game save buffer.
    void WriteToBuffer(IBuffer* buffer);
    // Replaces every camera with the saved ones; false when the section was cut short.
    bool ReadFromBuffer(IBuffer* buffer);
    // Installs a camera under an id (-1: placed as CreateCamera does); a camera whose id
    // cannot be held is destroyed.
    void AddCamera(CCamera* camera, int32_t id);

    // Self and other of camera scripts; null outside a room.
    CInstance* GetScriptInstance() const { return m_scriptInstance; }

    // ---- fields, in record order
    CCamera* m_activeCamera = nullptr;
    CInstance* m_scriptInstance = nullptr;
    CCamera** m_cameras = nullptr;   // m_capacity slots once allocated; null slots are free
    CCamera* m_cache[CAMERA_CACHE_SIZE] = {};
    int32_t m_capacity = 1;
    int32_t m_searchStart = 0;
    int32_t m_lastUsed = -1;

private:
    // Grows the slot array to at least n slots (new slots free).
    void Grow(int32_t n);
    // First free slot from the search start, growing when there is none.
    int32_t FreeSlot();
    // Takes the camera out of the cache and the active pointer, then frees it.
    void Discard(CCamera* camera);
    // Frees the slot's camera and the slot; refreshes the cache.
    void DestroySlot(int32_t slot);
};

extern CCameraManager g_CameraManager;
// The camera for surfaces, rooms without views and the GUI pass; -1 for none.
extern int32_t g_DefaultCameraId;

// The id of a copy of the camera of that id for a run-time room; -1 when there is none.
int32_t Camera_CloneForRoomCopy(int32_t cameraId);

#endif
