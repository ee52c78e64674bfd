#pragma once
// The keyboard test character of the pattern lab: the "Horizontal" and "Vertical" axes, turned
// into its own frame, give a target velocity of up to `speed`, and a continuous force of (target -
// velocity) pushes its body toward it, so it brakes to a stop with the axes at rest. It never dies:
// every bullet that touches it is counted and logged ("Hit 3 times!"). Bullets reach it as any
// player, through BulletTarget (a solid collider); on a trigger collider it counts the objects
// tagged "Bullet" that enter it. A contact is one or the other, never both.
#include "engine/math/Math.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "game/common/BulletTarget.h"

class Player : public gw::Component, public BulletTarget {
public:
    gw::Ref<gw::GameObject> go;      // its own object
    gw::Transform* tform = nullptr;  // its own transform
    gw::Ref<gw::Rigidbody2D> rb;     // looked up when created
    float speed = 24.0f;             // world units per second at full deflection
    int32_t hitCount = 0;

    void Describe(gw::Fields& f) override;
    void OnCreate() override;
    void OnPhysicsStep() override;
    void OnTrigger(gw::Collider& other) override;
    void HitByBullet() override;

    // The force for axis values (h, v) and the body's current velocity.
    gw::vec2 SteeringForce(float h, float v, gw::vec2 velocity) const;

private:
    void CountHit();
};
