/*
 * Moves a bullet by recomputing its velocity from its current axes every frame. OnStart records
 * the starting point and time; OnFrame waits out the delay, derives time and distance from those
 * records, and passes them to Velocity, which adds the primary and lateral parts.
 */
#include "game/arcs/ExperimentalBullet.h"

#include <cmath>

#include "engine/app/Engine.h"
#include "engine/core/EngineError.h"
#include "engine/scene/Fields.h"
#include "engine/time/Clock.h"

namespace {
constexpr float kStep = static_cast<float>(gw::Clock::kPhysicsStep);
}  // namespace

void ExperimentalBullet::Describe(gw::Fields& f) {
    f("primaryDirection", primaryDirection);
    f("lateralDirection", lateralDirection);
    f("movementDelay", movementDelay);
    f("speed", speed);
    f("curveMultiplier", curveMultiplier);
    f("primaryCurve", primaryCurve);
    f("lateralCurve", lateralCurve);
    f("rb", rb);
    f("spawnTime", spawnTime);
    f("startingY", startingY);
}

void ExperimentalBullet::OnStart() {
    gw::vec3 p = transform().position();
    // Holds the whole starting point, x as well as y.
    startingY = {p.x, p.y};
    spawnTime = static_cast<float>(gw::Time::time());
    rb = GetComponent<gw::Rigidbody2D>();
    if (!rb) throw gw::EngineError("needs a Rigidbody2D to move");
}

gw::vec2 ExperimentalBullet::Velocity(gw::vec2 up, gw::vec2 right, float sinceMoving, float travelled) const {
    gw::vec2 primary{0, 0};
    switch (primaryDirection) {
        case PrimaryDirection::Forwards:
            primary = up * speed;
            break;
        case PrimaryDirection::Backwards:
            primary = -up * speed;
            break;
        case PrimaryDirection::CustomCurve:
            primary = up * primaryCurve.Evaluate(sinceMoving) * speed;
            break;
    }
    gw::vec2 lateral{0, 0};
    switch (lateralDirection) {
        case LateralDirection::none:
            break;
        // curveMultiplier sets how quickly the sine swings here, but the strength of the sideways
        // motion in CustomCurve. Neither is scaled by speed, so the sine part stays within 1 unit
        // per second.
        case LateralDirection::StandardSin:
            lateral = right * std::sin(travelled * curveMultiplier);
            break;
        case LateralDirection::CustomCurve:
            lateral = right * lateralCurve.Evaluate(travelled) * curveMultiplier;
            break;
    }
    return primary + lateral;
}

void ExperimentalBullet::OnFrame() {
    gw::Rigidbody2D* body = rb.Get();
    if (!body) return;  // reported once, before the first frame
    float now = static_cast<float>(gw::Time::time());
    if (now < spawnTime + movementDelay) return;
    gw::Transform& t = transform();
    gw::vec3 up = t.up(), right = t.right(), at = t.position();
    // Straight-line distance, not path length: a bullet now 3 across and 4 up from its start gives
    // 5, whatever route it took.
    float travelled = glm::length(gw::vec2(at.x, at.y) - startingY);
    // Time counts from the end of the delay, so primaryCurve is read from about 0: spawned at 10
    // with a delay of 0.25, a bullet at 10.75 passes 0.5.
    gw::vec2 v = Velocity({up.x, up.y}, {right.x, right.y}, now - (movementDelay + spawnTime), travelled);
    // One physics step's worth of motion per frame, whatever the frame's length.
    body->MovePosition(gw::vec2(at.x, at.y) + v * kStep);
}
