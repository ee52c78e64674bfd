/*
 * Tests a box against the water by sampling points, and searches outward in rings for a clear
 * spot.
 */
#include "game/common/Water.h"

#include <cmath>

#include "engine/physics/PhysicsWorld.h"

int Water::PointsIn(gw::vec2 at, gw::vec2 half) {
    const uint32_t water = 1u << kLayer;
    int n = 0;
    for (gw::vec2 corner : {gw::vec2(0, 0), gw::vec2(-half.x, -half.y), gw::vec2(half.x, -half.y),
                            gw::vec2(-half.x, half.y), gw::vec2(half.x, half.y)})
        n += gw::Physics2D::OverlapPoint(at + corner, water) != nullptr;
    return n;
}

gw::vec2 Water::NearestDry(gw::vec2 at, gw::vec2 half, float reach) {
    if (PointsIn(at, half) == 0) return at;
    constexpr float kStep = 0.25f;
    constexpr int kDirections = 24;
    // Smaller rings go first, so the result lies on the nearest ring with a clear sample: reach 1
    // tries radii 0.25, 0.5, 0.75 and 1, while a reach below 0.25 tries none.
    for (float r = kStep; r <= reach; r += kStep)
        for (int i = 0; i < kDirections; ++i) {
            float a = 6.2831853f * static_cast<float>(i) / kDirections;
            gw::vec2 p = at + r * gw::vec2(std::cos(a), std::sin(a));
            if (PointsIn(p, half) == 0) return p;
        }
    return at;
}
