#pragma once
// The orthographic camera. It looks along its transform's forward (+z); x is right and y is up
// on the screen. The logical screen is 1080 x 1920 px (portrait), origin bottom-left, y up, and
// `orthographicSize` is half the view height in world units.
#include <array>

#include "engine/math/Math.h"
#include "engine/math/Bounds.h"
#include "engine/scene/Component.h"

namespace gw {

class Camera : public Component {
public:
    float orthographicSize = 9.6f;
    Color backgroundColor{0.08f, 0.09f, 0.14f, 1.0f};
    float nearClip = 0.3f;
    float farClip = 1000.0f;

    ~Camera() override;
    void Describe(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;

    // The enabled camera on an active object tagged "MainCamera", else the first enabled camera,
    // else nullptr.
    static Camera* main();

    // Half the view's width and height in world units.
    vec2 halfExtents() const { return {orthographicSize * (kLogicalWidth / kLogicalHeight), orthographicSize}; }

    // A screen point (logical px, origin bottom-left; z = distance in front of the camera) to the
    // world point there.
    vec3 ScreenToWorld(vec3 screenPoint) const;
    // The inverse: logical px, z = distance in front of the camera.
    vec3 WorldToScreen(vec3 worldPoint) const;

    // Left, right, bottom, top, near, far; normals point into the view volume.
    void CalculateFrustumPlanes(std::array<Plane, 6>& planes) const;
    // True when the box is wholly or partly inside all six planes.
    static bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& bounds);

    // The view of an unturned camera is a box along the world axes, and the plane test comes down
    // to comparing the box's sides with it: the same arithmetic on the same numbers, so the same
    // answers, for a fraction of the work. `valid` is false for a turned camera (use the planes).
    struct ViewBox {
        bool valid = false;
        float d[6]{};  // the planes' distances: left, right, bottom, top, near, far
        static ViewBox From(const std::array<Plane, 6>& planes);
        bool Test(const Bounds& b) const {
            // Plane k's normal is +axis or -axis: its distance to the centre is ±c, its reach e.
            return !((b.center.x + d[0]) + b.extents.x < 0 || (-b.center.x + d[1]) + b.extents.x < 0 ||
                     (b.center.y + d[2]) + b.extents.y < 0 || (-b.center.y + d[3]) + b.extents.y < 0 ||
                     (b.center.z + d[4]) + b.extents.z < 0 || (-b.center.z + d[5]) + b.extents.z < 0);
        }
    };
    bool IsVisible(const Bounds& bounds) const;
};

}  // namespace gw
