/*
 * Spaces bullets along an arc by heading, turns a heading into a point, and gives the rotation
 * that faces back to the centre.
 */
#include "game/arcs/ArcGeometry.h"

#include <cmath>

#include "game/common/Heading.h"

namespace {
// The conversion the arc tables were laid out with.
constexpr float kArcDeg2Rad = 0.017453292f;
}  // namespace

float ArcGeometry::AngleOf(int i, int n) const {
    if (n == 1) return (startingAngle + finalAngle) * 0.5f - spin;
    // From 120 to 240 with n = 5 the step is 30, giving 120, 150, 180, 210, 240. Spin is
    // subtracted because it runs anticlockwise and headings clockwise.
    float step = (finalAngle - startingAngle) / static_cast<float>(n - 1);
    return startingAngle + step * static_cast<float>(i) - spin;
}

gw::vec3 ArcGeometry::Position(gw::vec3 center, float radius, int i, int n) const {
    float a = AngleOf(i, n) * kArcDeg2Rad;
    // Sine goes with x and cosine with y because heading 0 points up: 90 lands at +x.
    return {center.x + radius * std::sin(a), center.y + radius * std::cos(a), center.z};
}

gw::quat ArcGeometry::FacingCenter(gw::vec3 at, gw::vec3 center) {
    gw::vec2 d(center.x - at.x, center.y - at.y);
    // A zero vector has no direction to turn to.
    if (d.x == 0.0f && d.y == 0.0f) return gw::quat(1, 0, 0, 0);
    return Heading::UpAlong(d);
}

float ArcGeometry::SpinOf(const gw::quat& rotation) { return gw::QuatToEuler(rotation).z; }
