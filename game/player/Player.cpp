/*
 * Steers a rigid body from two input axes and counts bullet contacts, whether they come as a
 * trigger or through HitByBullet. OnCreate has to find the body first, because OnPhysicsStep
 * dereferences rb without a check.
 */
#include "game/player/Player.h"

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

void Player::Describe(gw::Fields& f) {
    f("go", go);
    f("rb", rb);
    f("speed", speed);
    f("hitCount", hitCount);
}

void Player::OnCreate() {
    rb = GetComponent<gw::Rigidbody2D>();
    go = &gameObject();
    tform = &transform();
}

gw::vec2 Player::SteeringForce(float h, float v, gw::vec2 velocity) const {
    // Its own frame, rotation only: a turned test character flies along its own up.
    const gw::vec3 target = transform().TransformDirection(gw::vec3(h, v, 0.0f)) * speed;
    // The force shrinks as the body nears the target: at full deflection, a target of 24 and a
    // velocity of 10 give 14, and none is left at 24.
    return gw::vec2(target) - velocity;
}

void Player::OnPhysicsStep() {
    gw::Rigidbody2D& body = *rb;
    body.AddForce(SteeringForce(gw::Input::GetAxis("Horizontal"), gw::Input::GetAxis("Vertical"), body.velocity()));
}

void Player::OnTrigger(gw::Collider& other) {
    if (other.gameObject().CompareTag("Bullet")) CountHit();
}

void Player::HitByBullet() { CountHit(); }

void Player::CountHit() {
    ++hitCount;
    gw::Log::Info("Hit {} times!", hitCount);
}
