#pragma once
// A bullet whose motion is made of two parts in its own frame: a primary motion along its up
// axis (forwards, backwards, or scaled over time by a curve) and a lateral one along its right
// axis (none, a sine of the distance travelled, or a curve of that distance). It stands still for
// `movementDelay` game seconds after it appears, then moves every frame. Set up in the scene or
// a template; it has no contact handling and never removes itself.
//
// The distance travelled is measured in the world, from where the bullet stood before its first
// frame, so a bullet under a parent weaves exactly as one at the root does.
#include <cstdint>

#include "engine/anim/AnimationCurve.h"
#include "engine/math/Math.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class ExperimentalBullet : public gw::Component {
public:
    enum class PrimaryDirection : int32_t { Forwards = 0, Backwards = 1, CustomCurve = 2 };
    enum class LateralDirection : int32_t { none = 0, StandardSin = 1, CustomCurve = 2 };

    PrimaryDirection primaryDirection = PrimaryDirection::Forwards;
    LateralDirection lateralDirection = LateralDirection::none;
    float movementDelay = 0.25f;
    float speed = 1;
    float curveMultiplier = 1;
    gw::AnimationCurve primaryCurve;
    gw::AnimationCurve lateralCurve;
    gw::Ref<gw::Rigidbody2D> rb;
    float spawnTime = 0;
    gw::vec2 startingY{0, 0};

    // The velocity this frame's move uses (distance per second), from the bullet's axes, the
    // time since it began to move and the distance from its start.
    gw::vec2 Velocity(gw::vec2 up, gw::vec2 right, float sinceMoving, float travelled) const;

    void Describe(gw::Fields& f) override;
    void OnStart() override;
    void OnFrame() override;
};
