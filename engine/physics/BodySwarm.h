#pragma once
// Bodies that come in swarms (bullets): Rigidbody2D components with `swarm` set. They move exactly
// as a Box2D body with one shape would (velocity closes force x step / mass each step, then the
// position follows the velocity, with gravity, drag, constraints and moves as for any body), but
// they live in dense arrays stepped in one pass and never enter Box2D's broad phase:
//
// - their shape is the one collider on their own object; colliders on children are ignored;
// - at the start of each step each member is tested against the few colliders on layers it
//   meets (never against another member), with Box2D's own narrow-phase tests, so contacts begin
//   exactly when they would for a Box2D body;
// - a member that begins a solid contact with a body that contact pushes (anything dynamic) is
//   handed to Box2D as a body of its own for as long as the contact lasts, so the push on both
//   sides is Box2D's; trigger contacts and solid contacts nothing is pushed by are reported here;
// - continuous collision (Box2D's time of impact) is not run for members: a member fast enough to
//   cross a thin shape within one step passes it.
//
// Contacts are reported through the world like any other (after Box2D's, before the kinematic
// ones), in member order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Math.h"
#include "engine/physics/CollisionMatrix.h"
#include "engine/physics/ShapeContact.h"

class b2Body;
class b2World;

namespace gw {

class Collider;
class GameObject;
class PhysicsWorld;
class Rigidbody2D;
struct ShapeSpec;

class BodySwarm {
public:
    explicit BodySwarm(PhysicsWorld& world);
    BodySwarm(const BodySwarm&) = delete;
    BodySwarm& operator=(const BodySwarm&) = delete;
    ~BodySwarm();

    size_t size() const { return members_.size(); }
    // Box2D bodies standing in for members in a solid contact now.
    size_t proxies() const { return proxyCount_; }

    // Back from a pool it starts at rest with nothing pending, unless `keepRequests` (changing sides).
    void Add(Rigidbody2D& rb, bool keepRequests = false);
    // A member whose settings or requests changed: everything is read at the next sync.
    void Refresh(const Rigidbody2D& rb);
    // A force for the next step, straight to a steady member's motion (false: not one, or one
    // still to be read: the force waits on the body as a request).
    bool AddSteadyForce(const Rigidbody2D& rb, vec2 f);
    void Remove(Rigidbody2D& rb);
    // Lets go of every member (the world is reset); members are told nothing.
    void Clear();

    // Scene to swarm: transforms moved by code, changed fields and shapes, and (for a step) the
    // forces and moves requested since the last one. Members whose `swarm` was cleared are
    // listed in `leaving` and left alone.
    void Sync(bool forStep, float dt, std::vector<Rigidbody2D*>& leaving);
    // At the start of a step: contacts that begin now, and Box2D bodies for the members that
    // begin a solid contact something is pushed by.
    void BeginStep();
    // After Box2D's step: moves every member by one step (those in Box2D read back), writes the
    // poses to the transforms and hands the contacts found at BeginStep to the world.
    void FinishStep(float dt);

    // Contacts that began at this step's BeginStep and are not Box2D's to report: the other
    // collider first, the member's second.
    struct Contact {
        Collider* a;
        Collider* b;
        bool trigger;
        ShapeContact shape;  // solid ones
    };
    const std::vector<Contact>& contacts() const { return found_; }

    // Drawn poses for the frame being drawn (see PhysicsWorld::PrepareDraw).
    void PrepareDraw(float fraction) const;

    // State of one member, by its Rigidbody2D.
    vec2 velocity(const Rigidbody2D& rb) const;
    void SetVelocity(const Rigidbody2D& rb, vec2 v);
    float angularVelocity(const Rigidbody2D& rb) const;
    void SetAngularVelocity(const Rigidbody2D& rb, float w);
    vec2 position(const Rigidbody2D& rb) const;
    float angle(const Rigidbody2D& rb) const;

    // Queries: every member's collider the test accepts that contains the point / overlaps the
    // circle / is met by the segment (first hit, fraction along a→b).
    template <class Fn>
    void ForEachShape(Fn&& fn) const {
        for (const Member& m : members_)
            if (m.shape) fn(*m.shape);
    }
    bool TestPoint(const Collider& c, vec2 p) const;
    bool TestCircle(const Collider& c, vec2 centre, float radius) const;
    bool RayCast(const Collider& c, vec2 a, vec2 b, float& fraction, vec2& normal) const;
    // World box of a member's shape; false if the collider is no member's shape.
    bool ShapeBounds(const Collider& c, vec2& lo, vec2& hi) const;

private:
    // What the integration pass reads and writes, packed: one line per member.
    struct alignas(64) Motion {
        vec2 c{0, 0};  // centre of mass, world
        vec2 v{0, 0};
        vec2 f{0, 0};     // force for this step
        float a = 0;      // angle, radians
        float w = 0;      // radians per second
        float hm = 0;     // 1 / mass (0 unless dynamic)
        float mass = 0;   // for gravity
        float gs = 1;     // gravityScale
        float damp = 0;   // linear drag
        float adamp = 0;  // angular drag
        uint32_t flags = 0;
    };
    // One member as the passes over all members read it: what every step's sync, contact test
    // and write-back read in the first cache line, what a sync writes and the rest in the second.
    struct alignas(64) Member {
        GameObject* object = nullptr;
        const void* parentSeen = nullptr;
        Collider* shape = nullptr;  // the collider on the member's own object, if it has a valid shape
        uint64_t sig = 0;           // ChainSig of the object at the last sync or write-back
        vec2 pos{0, 0};             // pose last written to / read from the transform
        vec2 fromPos{0, 0};         // pos when the last step began
        float angle = 0;
        float reach = 0;         // radius around the body origin that holds the shape
        bool steady = false;     // its body, shape, layer and scale are read only while fresh
        bool fresh = true;       // reads everything at the next sync
        bool from = false;       // fromPos / fromRot hold the pose at the start of the last step
        bool promote = false;    // begins a solid contact this step: goes to Box2D for it
        uint8_t layer = 0;       // its shape's layer, as the last full sync found it
        bool held = false;       // frozen on an axis, as the last full sync found it
        bool fixedTurn = false;  // frozen in rotation, as the last full sync found it

        uint64_t shapeSig = ~0ull;  // sig at which the shape's scale was last read
        quat fromRot{1, 0, 0, 0};   // local: the draw puts the parent's rotation back on
        Rigidbody2D* rb = nullptr;
        vec2 lc{0, 0};        // centre of mass, body-local
        vec3 scale{0, 0, 0};  // the object's world scale the shape was built for
        b2Body* proxy = nullptr;
    };
    static_assert(sizeof(void*) != 8 || offsetof(Member, shapeSig) == 64, "what a step reads fills one line");
    struct Target {
        Collider* collider;
        vec2 lo, hi;  // the shape's world box
        int layer;
        bool sensor;
        bool pushed;  // on a dynamic body: a solid contact moves it
    };
    struct Touch {
        const Rigidbody2D* rb;
        uint64_t collider;  // serial
        uint32_t fixture;   // fixture generation: a rebuilt shape touches anew
        bool operator==(const Touch&) const = default;
    };

    Member& MemberOf(const Rigidbody2D& rb);
    const Member& MemberOf(const Rigidbody2D& rb) const;
    void SyncSteady(size_t i, bool forStep, float dt);
    void SyncFields(size_t i);
    void SyncPose(size_t i);
    void SyncShape(size_t i);
    void SetMass(size_t i);
    void ApplyRequests(size_t i, float dt);
    void Teleport(size_t i, vec2 p, float angle);
    void Integrate(Motion& m, float h) const;
    void WriteBack(size_t i);
    void GatherTargets();
    void Collide(size_t i);
    void MakeProxy(size_t i);
    void ReadProxy(size_t i);
    void DropProxy(Member& m);
    vec2 PositionOf(const Motion& m, const Member& r) const;
    bool Touched(const Touch& t) const;

    PhysicsWorld& world_;
    std::vector<Motion> motion_;
    std::vector<Member> members_;
    std::vector<Target> targets_;
    uint32_t targetLayers_ = 0;  // layers some target is on
    uint32_t memberLayers_ = 0;  // layers some member is on
    std::vector<Touch> touching_, touchingNext_;
    std::vector<size_t> promoted_;
    size_t proxyCount_ = 0;
    std::vector<Contact> found_;
};

}  // namespace gw
