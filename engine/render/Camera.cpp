/*
 * Keeps a list of the enabled cameras and converts between logical pixels, world points and view
 * planes. Enabling puts a camera on the list, disabling or destroying it takes it off, and main()
 * searches it. Conversions and planes are all worked out afresh from the half extents and the
 * transform's position and rotation, so nothing needs updating when the camera moves.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <vector>

#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"

namespace gw {

namespace {
// Enabled cameras in the order they were enabled.
std::vector<Camera*>& Cameras() {
    // Built on first use, so it exists whenever the first camera asks for it.
    static std::vector<Camera*> list;
    return list;
}
void Forget(Camera* c) {
    auto& l = Cameras();
    l.erase(std::remove(l.begin(), l.end(), c), l.end());
}
}  // namespace

Camera::~Camera() { Forget(this); }

void Camera::Describe(Fields& f) {
    f("orthographicSize", orthographicSize);
    f("backgroundColor", backgroundColor);
    f("nearClip", nearClip);
    f("farClip", farClip);
}

void Camera::OnEnable() {
    // Removing first keeps one entry per camera however often it is enabled; a camera enabled
    // again moves to the back.
    Forget(this);
    Cameras().push_back(this);
}

void Camera::OnDisable() { Forget(this); }

Camera* Camera::main() {
    const auto& l = Cameras();
    for (Camera* c : l)
        if (c->gameObject().activeInHierarchy() && c->gameObject().CompareTag("MainCamera")) return c;
    return l.empty() ? nullptr : l.front();
}

vec3 Camera::ScreenToWorld(vec3 sp) const {
    vec2 h = halfExtents();
    // Pixels become -1..1 across the screen, then world units. With a size of 9.6, half the width
    // is 5.4, so x = 810 of 1080 gives 0.5 and lands 2.7 units right of centre.
    vec3 local((sp.x / kLogicalWidth * 2.0f - 1.0f) * h.x, (sp.y / kLogicalHeight * 2.0f - 1.0f) * h.y, sp.z);
    const Transform& t = transform();
    return t.position() + t.rotation() * local;
}

vec3 Camera::WorldToScreen(vec3 wp) const {
    vec2 h = halfExtents();
    const Transform& t = transform();
    vec3 local = glm::inverse(t.rotation()) * (wp - t.position());
    return {(local.x / h.x + 1.0f) * 0.5f * kLogicalWidth, (local.y / h.y + 1.0f) * 0.5f * kLogicalHeight, local.z};
}

void Camera::CalculateFrustumPlanes(std::array<Plane, 6>& planes) const {
    const Transform& t = transform();
    vec3 p = t.position();
    quat q = t.rotation();
    vec3 r = q * vec3(1, 0, 0), u = q * vec3(0, 1, 0), fwd = q * vec3(0, 0, 1);
    vec2 h = halfExtents();
    planes[0] = Plane::Through(r, p - r * h.x);
    planes[1] = Plane::Through(-r, p + r * h.x);
    planes[2] = Plane::Through(u, p - u * h.y);
    planes[3] = Plane::Through(-u, p + u * h.y);
    planes[4] = Plane::Through(fwd, p + fwd * nearClip);
    planes[5] = Plane::Through(-fwd, p + fwd * farClip);
}

bool Camera::TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& b) {
    for (const Plane& pl : planes) {
        // The box's furthest reach along the normal: if even that is behind the plane, it is out.
        float reach = glm::dot(glm::abs(pl.normal), b.extents);
        // A centre 1 unit behind a plane with a reach of 0.5 gives -0.5 and is out; a sum of
        // exactly 0 still counts as visible.
        if (pl.GetDistanceToPoint(b.center) + reach < 0) return false;
    }
    return true;
}

Camera::ViewBox Camera::ViewBox::From(const std::array<Plane, 6>& planes) {
    static const vec3 kAxes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    ViewBox box;
    for (int k = 0; k < 6; ++k) {
        // The comparison is exact: any difference in a normal returns with valid still false, and
        // d may then be partly filled.
        if (planes[static_cast<size_t>(k)].normal != kAxes[k]) return box;
        box.d[k] = planes[static_cast<size_t>(k)].distance;
    }
    box.valid = true;
    return box;
}

bool Camera::IsVisible(const Bounds& b) const {
    std::array<Plane, 6> planes;
    CalculateFrustumPlanes(planes);
    return TestPlanesAABB(planes, b);
}

}  // namespace gw
