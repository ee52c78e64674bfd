#pragma once
// The 2D physics world (Box2D underneath).
//
// Each step: bodies and shapes are brought up to date with the scene (transforms moved by code
// teleport their bodies, changed fields, scales and layers rebuild what they affect), forces and
// moves requested since the last step are applied, Box2D advances, bodies write their poses back,
// then the contacts that began during the step are reported: OnCollision for solid pairs,
// OnTrigger when either collider is a trigger, to the components of each collider's object and,
// if different, of the object that owns its body. Contacts are collected first and dispatched
// after the step, so hooks may create and destroy anything; a pair whose collider has gone or
// been disabled meanwhile is skipped. Kinematic bodies report contacts with static and kinematic
// colliders too (Box2D alone only pairs them with dynamic bodies).
//
// Layers and the collision matrix come from content/settings.json; see CollisionMatrix.h for the
// format. Queries take a layer mask (bit n = layer n) and see triggers unless queriesHitTriggers
// is false.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/EngineSystem.h"
#include "engine/math/Math.h"
#include "engine/physics/Collision.h"
#include "engine/physics/CollisionMatrix.h"
#include "engine/scene/Object.h"

class b2World;
class b2Body;
class b2Fixture;

namespace gw {

class BodySwarm;
class Collider;
class Component;
class GameObject;
class Rigidbody2D;

struct RaycastHit2D {
    Collider* collider = nullptr;
    vec2 point{0, 0};
    vec2 normal{0, 0};  // surface normal at the hit, facing the ray
    float distance = 0;
    float fraction = 0;  // of the cast's length
};

class PhysicsWorld : public EngineSystem {
public:
    static constexpr float kGravity = -9.81f;

    // `settings` is content/settings.json (its "layers" and "collisionMatrix"); a bad matrix is
    // reported as an error line and every layer meets every other.
    explicit PhysicsWorld(const nlohmann::json& settings = nlohmann::json::object());
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    void PhysicsStep(float dt) override;
    void SceneUnloading(Scene&) override;

    // The topmost collider (nearest the camera, i.e. smallest world z) containing the point, among
    // the layers in the mask; nullptr if none. Ties go to the collider created last. Stands in for
    // a ray from the orthographic camera.
    Collider* OverlapPoint(vec2 worldPoint, uint32_t layerMask = kAllLayers);
    // The first collider the segment a→b meets (one containing `a` counts, at fraction 0).
    std::optional<RaycastHit2D> Linecast(vec2 a, vec2 b, uint32_t layerMask = kAllLayers);
    std::optional<RaycastHit2D> Raycast(vec2 origin, vec2 direction,
                                        float distance = std::numeric_limits<float>::infinity(),
                                        uint32_t layerMask = kAllLayers);
    // The topmost collider overlapping the circle, as OverlapPoint chooses; and all of them.
    Collider* OverlapCircle(vec2 center, float radius, uint32_t layerMask = kAllLayers);
    std::vector<Collider*> OverlapCircleAll(vec2 center, float radius, uint32_t layerMask = kAllLayers);

    bool queriesHitTriggers = true;

    const CollisionMatrix& collisionMatrix() const { return matrix_; }
    // Changes which layers meet; existing contacts are filtered again.
    void SetCollisionMatrix(const CollisionMatrix& m);

    // Brings bodies and shapes up to date with the scene now (done before every step and query).
    void SyncTransforms();

    // Gives every body it moves a drawn pose for the frame about to be drawn (Transform::
    // SetDrawnPose): its pose interpolated between the start and the end of the last step by
    // `fraction` (how far game time has gone into the next step), so what is drawn moves every
    // frame whatever the time scale. A body moved by code since the step is drawn where it is; one
    // with a move requested (MovePosition, say a finger dragging it) is drawn at that point now,
    // not a frame later when the step makes it. Changes nothing the game reads.
    void PrepareDraw(float fraction);

    b2World& world() { return *world_; }
    // Box2D bodies (swarm members count only while Box2D steps them for a contact).
    size_t BodyCount() const;
    // Bodies stepped in the swarm pass.
    size_t SwarmCount() const;
    BodySwarm& swarm() { return *swarm_; }
    const BodySwarm& swarm() const { return *swarm_; }

    // Component internals.
    void AddBody(Rigidbody2D& rb);
    void DisableBody(Rigidbody2D& rb);
    void RemoveBody(Rigidbody2D& rb);
    void AddCollider(Collider& c);
    void DisableCollider(Collider& c);
    void RemoveCollider(Collider& c);
    bool ShouldCollide(const Collider& a, const Collider& b) const;

private:
    friend class BodySwarm;
    // Gives the body exactly `mass`, whatever its shapes' areas, over fixtures of equal density.
    static void SetExactMass(b2Body* b, float mass);
    struct Listener;
    struct Filter;
    struct ContactEvent;
    // What the step needs of one live body, packed so the passes before and after the Box2D step
    // walk one array instead of components, objects and bodies scattered over the heap.
    struct BodySync {
        Rigidbody2D* rb = nullptr;
        b2Body* body = nullptr;
        GameObject* object = nullptr;
        Collider* shape = nullptr;  // the body's only collider, when on the body's own object
        uint64_t sig = 0;           // ChainSig of the object at the last sync or write-back
        uint64_t shapeSig = ~0ull;  // sig at which `shape`'s placement was last checked
        const void* parentSeen = nullptr;
        vec2 pos{0, 0};  // pose last written to / read from the transform
        float angle = 0;
        uint32_t flags = 0;  // constraints at the sync, kRestore
        // The object's world pose at the start of the last step, for drawing between steps.
        vec2 fromPos{0, 0};
        quat fromRot{1, 0, 0, 0};
        bool from = false;
    };

    void Sync(bool forStep, float dt);
    void UpdateCollider(Collider& c);
    void ResolvePending(bool update);
    void SyncBodyFields(Rigidbody2D& rb);
    void SyncBodyPose(BodySync& r);
    void ApplyRequests(BodySync& r, float dt);
    void WriteBack(BodySync& r);
    void RefreshShape(Rigidbody2D& rb);
    void RemoveLive(Rigidbody2D& rb);
    void ApplyMass(Rigidbody2D& rb);
    void Attach(Collider& c);
    void Detach(Collider& c);
    void DestroyFixture(Collider& c);
    b2Body* BodyFor(Collider& c);
    void KinematicContacts();
    void Dispatch();
    void ResetWorld();
    // Every body and collider lets go of its Box2D objects and its place in our lists.
    void ForgetComponents();
    bool Accepts(const Collider& c, uint32_t mask) const;

    std::unique_ptr<b2World> world_;
    std::unique_ptr<BodySwarm> swarm_;
    std::unique_ptr<Listener> listener_;
    std::unique_ptr<Filter> filter_;
    CollisionMatrix matrix_;
    // Every registered component (enabled or not); the enabled bodies, at their liveIndex_.
    std::vector<Rigidbody2D*> allBodies_;
    std::vector<BodySync> live_;
    std::vector<Collider*> allColliders_, liveColliders_;
    // Enabled colliders not yet placed on a body, and those on static bodies of their own; the
    // rest are kept up to date through their body's list.
    std::vector<Collider*> pending_, loose_;
    std::vector<Rigidbody2D*> kinematic_;  // live kinematic bodies, gathered at the sync
    std::vector<Rigidbody2D*> migrating_;  // into or out of the swarm at this sync
    std::vector<Ref<Component>> targets_;  // scratch for contact delivery
    bool reattach_ = false;                // a body came or went: colliders look for their body again
    std::vector<ContactEvent> events_;
    // Kept between steps, so that a step with contacts or a query allocates nothing once warm.
    std::vector<ContactEvent> spareEvents_;
    std::vector<ContactPoint2D> spareContacts_;
    std::vector<b2Fixture*> found_;  // a query's fixtures
    // Kinematic pairs touching after the last step (sorted), and those of this one.
    std::vector<uint64_t> kinematicTouching_, touchingScratch_;
    bool stepping_ = false;
};

// Short forms for game code: the active scene's physics world.
class Physics2D {
public:
    static PhysicsWorld& World();
    static std::optional<RaycastHit2D> Linecast(vec2 a, vec2 b, uint32_t layerMask = kAllLayers) {
        return World().Linecast(a, b, layerMask);
    }
    static std::optional<RaycastHit2D> Raycast(vec2 origin, vec2 direction,
                                               float distance = std::numeric_limits<float>::infinity(),
                                               uint32_t layerMask = kAllLayers) {
        return World().Raycast(origin, direction, distance, layerMask);
    }
    static Collider* OverlapPoint(vec2 p, uint32_t layerMask = kAllLayers) {
        return World().OverlapPoint(p, layerMask);
    }
};

}  // namespace gw
