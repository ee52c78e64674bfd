#pragma once
// A 2D rigid body. Its b2Body lives as long as the component: deactivating the object disables
// the body and reactivating it puts it back at the object's current pose (pooled bullets).
//
// Fields may be changed at any time; the body picks them up before the next step. Before every
// step a transform moved by code teleports the body; after it the body writes its position back
// (keeping z) and its rotation unless rotation is frozen.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/SmallList.h"
#include "engine/math/Math.h"
#include "engine/scene/Component.h"

class b2Body;

namespace gw {

class Collider;
class PhysicsWorld;

class Rigidbody2D : public Component {
public:
    enum class BodyType : int { Dynamic = 0, Kinematic = 1, Static = 2 };
    enum Constraints : int {
        None = 0,
        FreezePositionX = 1,
        FreezePositionY = 2,
        FreezeRotation = 4,
        FreezePosition = 3,
        FreezeAll = 7,
    };

    ~Rigidbody2D() override;

private:
    // First, so that they take the room the base leaves at its end.
    bool swarmSeen_ = false;
    bool shapeDirty_ = false;  // its colliders changed: the swarm looks for its shape again

public:
    BodyType bodyType = BodyType::Dynamic;
    float mass = 1;  // the body's mass exactly, whatever its shapes
    float drag = 0;  // linear damping
    float angularDrag = 0.05f;
    float gravityScale = 1;  // of the world gravity (0, -9.81)
    int constraints = None;  // Constraints bits
    // One of many bodies that never meet each other (bullets): stepped in the world's dense swarm
    // pass instead of as a Box2D body, with the same motion and contacts (see BodySwarm.h). Read
    // at the next step: a body changes sides keeping its motion.
    bool swarm = false;

    vec2 velocity() const;
    void SetVelocity(vec2 v);
    float angularVelocity() const;  // degrees per second, counter-clockwise
    void SetAngularVelocity(float degreesPerSecond);
    // Body position and rotation (degrees) as simulated.
    vec2 position() const;
    float rotation() const;

    // Continuous force through the centre of mass, applied during the next step. Forces requested
    // before a step add up.
    void AddForce(vec2 force);
    // Moves to the position during the next physics step (a request made in OnFrame waits for the
    // next frame's first step). A kinematic body travels there (sweeping through what lies
    // between), others are placed there. The move wins over a transform set by code since the
    // last step, and the next step alone applies it.
    // @warning Requests do not add up: the last one before a step wins and the earlier ones are
    // dropped without a word. Two paths that each move the body in one frame (a touch in OnFrame
    // and a pointer hook, say) must agree which of them has the last word.
    void MovePosition(vec2 position);
    // The same for the rotation, in degrees; the last request before a step wins.
    void MoveRotation(float degrees);
    // The move requested for the next step, if any.
    const std::optional<vec2>& requestedPosition() const { return movePosition_; }

    // A swarm body whose settings, collider, layer, scale and parent stay as they are while it is
    // in the swarm (a pooled bullet in flight): each step the swarm then reads only its transform
    // (moved or turned by code) and a force goes straight to its motion. They are read again
    // after joining the swarm, a move request, or SetSteady; a change made to the fields alone
    // in between is not seen.
    void SetSteady(bool on);
    bool steady() const { return steady_; }
    // Where the values a step reads on this body start (for prefetching ahead of a pass).
    const void* stepLine() const { return &bodyType; }

    bool isKinematic() const { return bodyType == BodyType::Kinematic; }
    // The underlying body (null before the component is first enabled, and for a swarm body).
    b2Body* body() const { return body_; }
    bool inSwarm() const { return swarmIndex_ >= 0; }
    // The colliders whose shapes are on this body (the first in place, any more in recycled memory).
    using ColliderList = SmallList<Collider*, 1, Recycling<Collider*>>;
    const ColliderList& attachedColliders() const { return colliders_; }

    Rigidbody2D();
    void Describe(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnRemove() override;

private:
    friend class PhysicsWorld;
    friend class BodySwarm;
    // Checked against the fields above every step: kept right after them, one cache line,
    // with what a force or a velocity read on a swarm body needs.
    bool massDirty_ = true;
    bool requested_ = false;  // a force or move waits for the next step
    bool steady_ = false;
    int swarmIndex_ = -1;               // slot in the world's swarm while enabled there
    float pendingAngularVelocity_ = 0;  // before the body exists (with pendingVelocity_)
    PhysicsWorld* world_ = nullptr;
    BodyType appliedType_ = BodyType::Dynamic;  // values last given to the body
    float appliedMass_ = -1;
    float appliedDrag_ = -1, appliedAngularDrag_ = -1, appliedGravity_ = -1;
    int appliedConstraints_ = -1;
    b2Body* body_ = nullptr;
    // Requests for the next step.
    vec2 force_{0, 0};
    std::optional<vec2> movePosition_;
    std::optional<float> moveRotation_;  // radians
    // Kept while a kinematic move drives the velocity for one step.
    std::optional<vec2> savedVelocity_;
    std::optional<float> savedAngularVelocity_;
    vec2 expectedPos_{0, 0};  // frozen axes hold these coordinates
    ColliderList colliders_;  // colliders whose shapes are on this body
    int liveIndex_ = -1;
    int allIndex_ = -1;
    // Before the body exists.
    vec2 pendingVelocity_{0, 0};
};

}  // namespace gw
