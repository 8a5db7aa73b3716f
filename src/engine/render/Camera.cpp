/*
 * Converts points between world, viewport and screen space from a camera's settings and transform,
 * and tracks which cameras are enabled. Viewport space is the hub: world conversions go through
 * the view and projection, screen conversions through pixelRect, and the remaining ones chain
 * these two. Nothing derived is cached, so each call reflects the current screen size, rect and
 * transform. OnEnable and OnDisable maintain a shared list that main, allCameras and
 * allCamerasCount read.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/math/MathUtil.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Application.h"

namespace Engine {

template <class R>
void Camera::Describe(R& r) {
    r.property("fieldOfView", &Camera::fieldOfView, &Camera::set_fieldOfView);
    r.property("orthographic", &Camera::orthographic, &Camera::set_orthographic);
    r.property("orthographicSize", &Camera::orthographicSize, &Camera::set_orthographicSize);
    r.property("nearClipPlane", &Camera::nearClipPlane, &Camera::set_nearClipPlane);
    r.property("farClipPlane", &Camera::farClipPlane, &Camera::set_farClipPlane);
    r.property("depth", &Camera::depth, &Camera::set_depth);
    r.property("clearFlags", &Camera::clearFlags, &Camera::set_clearFlags);
    r.property("backgroundColor", &Camera::backgroundColor, &Camera::set_backgroundColor);
    r.property("rect", &Camera::rect, &Camera::set_rect);
    r.property("cullingMask", &Camera::cullingMask, &Camera::set_cullingMask);
    // The pixel values have no setter because they follow from rect and the screen size.
    r.property("pixelRect", &Camera::pixelRect);
    r.property("pixelWidth", &Camera::pixelWidth);
    r.property("pixelHeight", &Camera::pixelHeight);
    r.property("aspect", &Camera::aspect, &Camera::set_aspect);
    r.method("WorldToScreenPoint", &Camera::WorldToScreenPoint);
    r.method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint);
    r.method("WorldToViewportPoint", &Camera::WorldToViewportPoint);
    r.method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint);
    r.method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint);
    r.method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint);
    r.method("ResetAspect", &Camera::ResetAspect);
    r.property("main", &Camera::main);
    r.property("allCamerasCount", &Camera::allCamerasCount);
}

CORVANE_DEFINE_TYPE(Camera, "Camera")

namespace {
// The list holds plain pointers and owns nothing, so a camera must pass through OnDisable before
// it is destroyed, or main would follow a dangling pointer.
std::vector<Camera*>& Enabled() {
    static std::vector<Camera*> all;
    return all;
}
std::uint64_t g_nextEnable = 1;
}  // namespace

// Numbers start at 1 and only grow, so 0 marks a camera that was never enabled. Enabling again
// takes a new number and a place at the back, which keeps the list sorted by enable order.
void Camera::OnEnable() {
    m_enableOrder = g_nextEnable++;
    Enabled().push_back(this);
}

void Camera::OnDisable() {
    auto& all = Enabled();
    // Erasing this way keeps the others in order, which main depends on for choosing the first
    // match.
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

Camera* Camera::main() {
    for (Camera* c : Enabled())
        if (c->gameObject() && c->gameObject()->CompareTag("MainCamera")) return c;
    return nullptr;
}

// Returns a copy, so a caller can enable or disable cameras while looping over it.
std::vector<Camera*> Camera::allCameras() { return Enabled(); }
int Camera::allCamerasCount() { return static_cast<int>(Enabled().size()); }

// The edges are clamped, not the size, so a rect reaching past the screen is cut off there. On an
// 800 by 600 screen, a rect of (0.5, 0, 1, 1) has its right edge cut from 1.5 to 1 and covers x
// from 400 to 800.
Rect Camera::pixelRect() const {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    const float x0 = std::clamp(m_rect.x, 0.0f, 1.0f), y0 = std::clamp(m_rect.y, 0.0f, 1.0f);
    const float x1 = std::clamp(m_rect.xMax(), 0.0f, 1.0f), y1 = std::clamp(m_rect.yMax(), 0.0f, 1.0f);
    return Rect::MinMaxRect(x0 * w, y0 * h, x1 * w, y1 * h);
}

int Camera::pixelWidth() const { return static_cast<int>(std::lround(pixelRect().width)); }
int Camera::pixelHeight() const { return static_cast<int>(std::lround(pixelRect().height)); }

float Camera::aspect() const {
    // Zero, the initial value and what ResetAspect stores, means the ratio is derived. An empty
    // pixel rect gives 1 to avoid dividing by zero.
    if (m_aspect > 0) return m_aspect;
    const Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform* t = transform();
    // Unit scale is used on purpose in place of the transform's own, so a scaled object does not
    // stretch the view.
    const Matrix4x4 cameraToWorld = Matrix4x4::TRS(t->position(), t->rotation(), Vector3::one());
    // The flip is applied after the inverse, in camera space: a point 5 units ahead at +z ends up
    // at view z -5.
    return Matrix4x4::Scale({1, 1, -1}) * cameraToWorld.inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    if (m_orthographic) {
        // The size is half the height: 5 with an aspect of 2 spans -10 to 10 across and -5 to 5
        // up.
        const float h = m_orthographicSize, w = h * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, m_near, m_far);
    }
    return Matrix4x4::Perspective(m_fieldOfView, aspect(), m_near, m_far);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    const Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
    const Vector4 clip = projectionMatrix() * Vector4(view, 1.0f);
    const float w = clip.w != 0 ? clip.w : 1e-20f;
    // Clip coordinates of -1..1 become 0..1. The returned z is the distance ahead, not a depth
    // buffer value, and it is negative behind the camera.
    return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, -view.z};
}

// Undoes WorldToViewportPoint, with z giving the distance ahead. In perspective the half-height
// grows with it: at 60 degrees and distance 10 it is 10 * tan(30°), about 5.77. At distance 0
// every perspective point collapses onto the camera's position.
Vector3 Camera::ViewportToWorldPoint(const Vector3& vp) const {
    const float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1, d = vp.z;
    Vector3 view;
    if (m_orthographic) {
        view = {nx * m_orthographicSize * aspect(), ny * m_orthographicSize, -d};
    } else {
        const float t = std::tan(m_fieldOfView * Mathf::Deg2Rad * 0.5f);
        view = {nx * d * t * aspect(), ny * d * t, -d};
    }
    return cameraToWorldMatrix().MultiplyPoint3x4(view);
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
    const Rect r = pixelRect();
    // An empty rect yields 0 on that axis instead of dividing by zero; z passes through unchanged.
    return {r.width > 0 ? (s.x - r.x) / r.width : 0, r.height > 0 ? (s.y - r.y) / r.height : 0, s.z};
}

Vector3 Camera::ViewportToScreenPoint(const Vector3& v) const {
    const Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(screen));
}

// Orthographic rays are all parallel, so they share the transform's forward. Perspective rays fan
// out, so the direction comes from the same viewport point taken at the near and far planes.
Ray Camera::ViewportPointToRay(const Vector3& vp) const {
    const Vector3 nearPoint = ViewportToWorldPoint({vp.x, vp.y, m_near});
    if (m_orthographic) return Ray(nearPoint, transform()->forward());
    const Vector3 farPoint = ViewportToWorldPoint({vp.x, vp.y, m_far});
    return Ray(nearPoint, farPoint - nearPoint);
}

Ray Camera::ScreenPointToRay(const Vector3& screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

}  // namespace Engine
