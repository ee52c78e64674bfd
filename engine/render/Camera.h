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
    bool IsVisible(const Bounds& bounds) const;
};

}  // namespace gw
