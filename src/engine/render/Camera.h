#pragma once
// A view into the world: where it looks from (its transform), how it projects (perspective by
// vertical field of view, or orthographic by half-height), which part of the screen it fills,
// what it clears first and which layers it draws. Cameras draw in order of depth.
#include <cstdint>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Ray.h"
#include "engine/math/Rect.h"
#include "engine/object/Behaviour.h"

namespace Engine {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera final : public Behaviour {
    CORVANE_OBJECT(Camera, Behaviour)
public:
    // The first enabled camera tagged "MainCamera"; null when there is none.
    static Camera* main();
    // Enabled cameras on active objects, in the order they were enabled.
    static std::vector<Camera*> allCameras();
    static int allCamerasCount();

    float fieldOfView() const { return m_fieldOfView; }
    void set_fieldOfView(float v) { m_fieldOfView = v; }
    bool orthographic() const { return m_orthographic; }
    void set_orthographic(bool v) { m_orthographic = v; }
    float orthographicSize() const { return m_orthographicSize; }
    void set_orthographicSize(float v) { m_orthographicSize = v; }
    float nearClipPlane() const { return m_near; }
    void set_nearClipPlane(float v) { m_near = v; }
    float farClipPlane() const { return m_far; }
    void set_farClipPlane(float v) { m_far = v; }
    float depth() const { return m_depth; }
    void set_depth(float v) { m_depth = v; }
    CameraClearFlags clearFlags() const { return m_clearFlags; }
    void set_clearFlags(CameraClearFlags v) { m_clearFlags = v; }
    const Color& backgroundColor() const { return m_background; }
    void set_backgroundColor(const Color& c) { m_background = c; }
    // Normalised viewport: (0, 0, 1, 1) is the whole screen.
    const Rect& rect() const { return m_rect; }
    void set_rect(const Rect& r) { m_rect = r; }
    int cullingMask() const { return m_cullingMask; }
    void set_cullingMask(int mask) { m_cullingMask = mask; }

    // In screen pixels, from the bottom left.
    Rect pixelRect() const;
    int pixelWidth() const;
    int pixelHeight() const;
    // Width over height of the pixel rect, unless set.
    float aspect() const;
    void set_aspect(float v) { m_aspect = v; }
    void ResetAspect() { m_aspect = 0; }

    // World to view space; the view looks down its -z (a mirror of the world's +z forward).
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }
    Matrix4x4 projectionMatrix() const;

    // Screen points are pixels from the bottom left with z the distance in front of the
    // camera; viewport points are 0..1 over the camera's rect.
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;
    Vector3 ViewportToScreenPoint(const Vector3& viewport) const;
    // From the near plane through the point.
    Ray ScreenPointToRay(const Vector3& screen) const;
    Ray ViewportPointToRay(const Vector3& viewport) const;

    std::uint64_t enableOrder() const { return m_enableOrder; }

    template <class R>
    static void Describe(R& r);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    float m_fieldOfView = 60.0f;
    bool m_orthographic = false;
    float m_orthographicSize = 5.0f;
    float m_near = 0.3f;
    float m_far = 1000.0f;
    float m_depth = 0.0f;
    CameraClearFlags m_clearFlags = CameraClearFlags::Skybox;
    Color m_background{0.192157f, 0.301961f, 0.474510f, 0.0f};
    Rect m_rect{0, 0, 1, 1};
    int m_cullingMask = -1;
    float m_aspect = 0.0f;
    std::uint64_t m_enableOrder = 0;
};

}  // namespace Engine
