/*
 * Presents one body through whichever store holds its motion at the moment: a swarm slot, a Box2D
 * body, or, before either exists, the pending velocities and the transform. The accessors test for
 * them in that order. Forces and moves usually wait on the component with requested_ set, for the
 * next step to use. Angles are degrees at the interface and radians inside.
 */
#include "engine/physics/Rigidbody2D.h"

#include <box2d/box2d.h>

#include "engine/scene/Fields.h"
#include "engine/physics/BodySwarm.h"
#include "engine/physics/PhysicsWorld.h"

namespace gw {

// The one collider nearly every body has takes the list's place in the body itself: attaching it at
// the next physics step allocates nothing.
Rigidbody2D::Rigidbody2D() = default;

Rigidbody2D::~Rigidbody2D() {
    // world_ starts out null, so a component that never joined a world has nothing to undo.
    if (world_) world_->RemoveBody(*this);
}

void Rigidbody2D::Describe(Fields& f) {
    f("bodyType", bodyType);
    f("mass", mass);
    f("drag", drag);
    f("angularDrag", angularDrag);
    f("gravityScale", gravityScale);
    f("constraints", constraints);
    f("swarm", swarm);
}

void Rigidbody2D::OnEnable() { Service<PhysicsWorld>("physics world").AddBody(*this); }

void Rigidbody2D::OnDisable() {
    if (world_) world_->DisableBody(*this);
}

void Rigidbody2D::OnRemove() {
    if (world_) world_->RemoveBody(*this);
}

vec2 Rigidbody2D::velocity() const {
    if (swarmIndex_ >= 0) return world_->swarm().velocity(*this);
    if (!body_) return pendingVelocity_;
    b2Vec2 v = body_->GetLinearVelocity();
    return {v.x, v.y};
}

void Rigidbody2D::SetVelocity(vec2 v) {
    if (swarmIndex_ >= 0)
        world_->swarm().SetVelocity(*this, v);
    else if (body_)
        body_->SetLinearVelocity(b2Vec2(v.x, v.y));
    else
        pendingVelocity_ = v;
}

float Rigidbody2D::angularVelocity() const {
    if (swarmIndex_ >= 0) return world_->swarm().angularVelocity(*this) * kRad2Deg;
    // The pending value is held in radians like the body's own, so one conversion serves both.
    return (body_ ? body_->GetAngularVelocity() : pendingAngularVelocity_) * kRad2Deg;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
    float w = degreesPerSecond * kDeg2Rad;
    if (swarmIndex_ >= 0)
        world_->swarm().SetAngularVelocity(*this, w);
    else if (body_)
        body_->SetAngularVelocity(w);
    else
        pendingAngularVelocity_ = w;
}

vec2 Rigidbody2D::position() const {
    if (swarmIndex_ >= 0) return world_->swarm().position(*this);
    if (!body_) {
        vec3 p = transform().position();
        return {p.x, p.y};
    }
    b2Vec2 p = body_->GetPosition();
    return {p.x, p.y};
}

float Rigidbody2D::rotation() const {
    if (swarmIndex_ >= 0) return world_->swarm().angle(*this) * kRad2Deg;
    return body_ ? body_->GetAngle() * kRad2Deg : transform().eulerAngles().z;
}

void Rigidbody2D::AddForce(vec2 f) {
    // When the swarm takes the force it is not added to force_ as well, which would count it
    // twice; if the swarm declines, it waits below like any other.
    if (swarmIndex_ >= 0 && steady_ && world_->swarm().AddSteadyForce(*this, f)) return;
    force_ += f;
    requested_ = true;
}

void Rigidbody2D::MovePosition(vec2 p) {
    movePosition_ = p;
    requested_ = true;
    // Comes after the request is stored: a steady swarm body is not fully reread each step, so the
    // swarm must be told.
    if (swarmIndex_ >= 0) world_->swarm().Refresh(*this);
}

void Rigidbody2D::MoveRotation(float degrees) {
    moveRotation_ = degrees * kDeg2Rad;
    requested_ = true;
    if (swarmIndex_ >= 0) world_->swarm().Refresh(*this);
}

void Rigidbody2D::SetSteady(bool on) {
    steady_ = on;
    // The flag is set first, so that Refresh already finds the new value.
    if (swarmIndex_ >= 0) world_->swarm().Refresh(*this);
}

}  // namespace gw
