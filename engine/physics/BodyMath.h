#pragma once
// Small pieces of arithmetic the physics world and the body swarm share. Private to the .cpp
// files of engine/physics (it includes Box2D).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <box2d/box2d.h>

#include "engine/math/Math.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/GameObject.h"

namespace gw::bodymath {

inline b2Vec2 B2(vec2 v) { return {v.x, v.y}; }
inline vec2 V2(b2Vec2 v) { return {v.x, v.y}; }

// Heading in the screen plane (radians): where the rotation sends the x axis.
inline float Heading(quat q) {
    vec3 r = q * vec3(1, 0, 0);
    return std::atan2(r.y, r.x);
}

// The same, or `fallback` when the x axis points (nearly) out of the screen plane: a bullet's
// heading is a 3D rotation whose x axis faces the camera, and the angle read from it is only noise.
inline float PlanarHeading(quat q, float fallback) {
    vec3 r = q * vec3(1, 0, 0);
    if (r.x * r.x + r.y * r.y < 1e-4f) return fallback;
    return std::atan2(r.y, r.x);
}

inline float WrapPi(float a) {
    a = std::remainder(a, 2.0f * 3.14159265358979f);
    return a;
}

// Changes whenever this transform or one above it changes (versions only grow).
inline uint64_t ChainSig(const GameObject& o) {
    uint64_t s = 0;
    for (const GameObject* p = &o; p; p = p->parent()) s += p->transform().version();
    return s;
}

inline bool Near(vec2 a, vec2 b) {
    vec2 d = glm::abs(a - b);
    float tol = 1e-6f * (1.0f + std::max(std::fabs(a.x), std::fabs(a.y)));
    return d.x <= tol && d.y <= tol;
}

inline b2BodyType B2Type(Rigidbody2D::BodyType t) {
    switch (t) {
        case Rigidbody2D::BodyType::Kinematic:
            return b2_kinematicBody;
        case Rigidbody2D::BodyType::Static:
            return b2_staticBody;
        default:
            return b2_dynamicBody;
    }
}

}  // namespace gw::bodymath

namespace gw {
// Sets the drawn pose of a body's object for the frame being drawn (PhysicsWorld::PrepareDraw):
// `stepPos` is where the last step left it, `fromPos` / `fromRot` its pose when the step began.
void DrawBetweenSteps(const Rigidbody2D& rb, const Transform& t, vec2 stepPos, vec2 fromPos, quat fromRot,
                      float fraction);
}  // namespace gw
