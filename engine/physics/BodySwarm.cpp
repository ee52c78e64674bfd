/*
 * Flies many simple bodies without a lasting Box2D body for each: their motion sits in an array
 * parallel to the member list and is advanced with Box2D's own arithmetic. For a step, Sync takes
 * in scene changes, BeginStep tests members against colliders that have Box2D fixtures and lends a
 * proxy body to those whose solid contact must push something, and FinishStep collects the results
 * and writes poses to the transforms. Box2D's own step belongs between BeginStep and FinishStep. A
 * Rigidbody2D finds its entry through swarmIndex_, which is negative while it has none.
 */
#include "engine/physics/BodySwarm.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "engine/core/Log.h"
#include "engine/physics/BodyMath.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/physics/ShapeContact.h"
#include "engine/scene/GameObject.h"

namespace gw {

namespace {

using namespace bodymath;

// These flags share one word with the Rigidbody2D freeze bits, which a full Sync replaces under
// the FreezeAll mask. A new flag must not overlap that mask, or it would be wiped there.
constexpr uint32_t kRestore = 8;       // a kinematic move borrowed the velocity for this step
constexpr uint32_t kDynamic = 16;      // forces and gravity act
constexpr uint32_t kStatic = 32;       // does not move
constexpr uint32_t kHasCentre = 64;    // centre of mass off the body origin
constexpr uint32_t kInBox2D = 128;     // a proxy body steps it this time
constexpr uint32_t kSteadyRead = 256;  // a steady member read in full: forces come straight in

// A member's shape as Box2D would hold it, built on the stack for a test.
struct LocalShape {
    b2CircleShape circle;
    b2PolygonShape poly;
    // Points into this same object, so a copied LocalShape would still refer to the original's
    // circle or polygon.
    const b2Shape* shape = nullptr;
    explicit LocalShape(const ShapeSpec& s) {
        if (s.circle) {
            circle.m_p.Set(s.center.x, s.center.y);
            circle.m_radius = s.radius;
            shape = &circle;
        } else {
            // The count in the spec must not exceed kMaxPoints, as nothing here checks it. Set
            // builds a convex hull from the points, so their order inside the polygon may differ
            // from the spec's.
            b2Vec2 pts[ShapeSpec::kMaxPoints];
            for (int i = 0; i < s.count; ++i) pts[i].Set(s.points[i].x, s.points[i].y);
            poly.Set(pts, s.count);
            shape = &poly;
        }
    }
};

b2Transform XForm(vec2 p, float a) { return b2Transform(b2Vec2(p.x, p.y), b2Rot(a)); }

}  // namespace

BodySwarm::BodySwarm(PhysicsWorld& world) : world_(world) {
    // Room for a pool's first bullets at once (the lists are cleared, never freed).
    constexpr size_t kRoom = 1024;
    members_.reserve(kRoom);
    motion_.reserve(kRoom);
    touching_.reserve(kRoom / 16);
    touchingNext_.reserve(kRoom / 16);
    found_.reserve(kRoom / 16);
}

// Proxies are destroyed through world_.world_, so the Box2D world must outlive the swarm.
BodySwarm::~BodySwarm() { Clear(); }

// Needs swarmIndex_ >= 0, since the cast would turn -1 into a huge index. The reference holds only
// until the next Add or Remove, which may move the members.
BodySwarm::Member& BodySwarm::MemberOf(const Rigidbody2D& rb) { return members_[static_cast<size_t>(rb.swarmIndex_)]; }
const BodySwarm::Member& BodySwarm::MemberOf(const Rigidbody2D& rb) const {
    return members_[static_cast<size_t>(rb.swarmIndex_)];
}

void BodySwarm::Clear() {
    for (Member& m : members_) {
        DropProxy(m);
        // With the index back at -1, a later Refresh or Remove of this body does nothing, and it
        // can be added again.
        m.rb->swarmIndex_ = -1;
    }
    members_.clear();
    motion_.clear();
    touching_.clear();
    promoted_.clear();
    found_.clear();
}

// Appends to members_ and motion_ together, so one index serves both. Adding a body that is
// already a member does nothing. Unless keepRequests is set, forces and moves asked for before it
// joined are dropped; otherwise they wait for the next Sync made for a step.
void BodySwarm::Add(Rigidbody2D& rb, bool keepRequests) {
    if (rb.swarmIndex_ >= 0) return;
    rb.swarmIndex_ = static_cast<int>(members_.size());
    Member& m = members_.emplace_back();
    Motion& mo = motion_.emplace_back();
    m.rb = &rb;
    m.object = &rb.gameObject();
    m.steady = rb.steady_;
    Transform& t = rb.transform();
    vec3 p = t.position();
    m.pos = vec2(p.x, p.y);
    m.angle = Heading(t.rotation());
    m.sig = ChainSig(*m.object);
    m.parentSeen = m.object->parent();
    // The centre of mass starts at the body origin; SetMass shifts it once the shape is known to
    // be off centre.
    mo.c = m.pos;
    mo.a = m.angle;
    // First time at the velocity set before; back from the pool at rest (as a Box2D body is).
    mo.v = rb.swarmSeen_ ? vec2(0) : rb.pendingVelocity_;
    mo.w = rb.swarmSeen_ ? 0.0f : rb.pendingAngularVelocity_;
    rb.swarmSeen_ = true;
    if (!keepRequests) {
        rb.force_ = vec2(0);
        rb.movePosition_.reset();
        rb.moveRotation_.reset();
        rb.requested_ = false;
    }
    rb.appliedType_ = rb.bodyType;
    rb.appliedDrag_ = rb.drag;
    rb.appliedAngularDrag_ = rb.angularDrag;
    rb.appliedGravity_ = rb.gravityScale;
    rb.appliedConstraints_ = rb.constraints;
    // The applied values above already equal the current ones, so this flag is what makes the
    // first full Sync call SyncFields. Without it the damping, the gravity scale and the kDynamic
    // and kStatic flags would not reach the motion.
    rb.massDirty_ = true;
    rb.shapeDirty_ = true;
}

// Makes the next Sync read a steady member in full. Needed after a change to anything but its
// transform, because SyncSteady does not look at the body's fields or its collider. Until that
// Sync, AddSteadyForce turns forces away.
void BodySwarm::Refresh(const Rigidbody2D& rb) {
    if (rb.swarmIndex_ < 0) return;
    Member& m = MemberOf(rb);
    m.steady = rb.steady_;
    m.fresh = true;
    motion_[static_cast<size_t>(rb.swarmIndex_)].flags &= ~kSteadyRead;
}

// True means the force has been dealt with, which includes being dropped because the body is not
// dynamic. False means nothing was taken and the caller still has to hold the force.
bool BodySwarm::AddSteadyForce(const Rigidbody2D& rb, vec2 f) {
    if (rb.swarmIndex_ < 0) return false;
    Motion& mo = motion_[static_cast<size_t>(rb.swarmIndex_)];
    if (!(mo.flags & kSteadyRead)) return false;
    // As a request applied at the sync: only forces on a dynamic body count.
    if (mo.flags & kDynamic) {
        mo.f.x += f.x;
        mo.f.y += f.y;
    }
    return true;
}

void BodySwarm::Remove(Rigidbody2D& rb) {
    int i = rb.swarmIndex_;
    if (i < 0) return;
    Member& m = members_[static_cast<size_t>(i)];
    // What it stops at is kept for a later flight's first velocity read and its next Add.
    rb.pendingVelocity_ = motion_[static_cast<size_t>(i)].v;
    rb.pendingAngularVelocity_ = motion_[static_cast<size_t>(i)].w;
    DropProxy(m);
    // Contacts end with the body, as Box2D's do: touching again later begins anew.
    std::erase_if(touching_, [&](const Touch& t) { return t.rb == &rb; });
    // The last member fills the gap, so removal costs the same at any index. Removing index 1 of 5
    // moves member 4 into slot 1 and repoints its swarmIndex_. Both arrays must move together, and
    // an index held across a Remove may then name another member.
    const size_t last = members_.size() - 1;
    if (static_cast<size_t>(i) != last) {
        members_[static_cast<size_t>(i)] = members_[last];
        motion_[static_cast<size_t>(i)] = motion_[last];
        members_[static_cast<size_t>(i)].rb->swarmIndex_ = i;
    }
    members_.pop_back();
    motion_.pop_back();
    rb.swarmIndex_ = -1;
}

// ---- scene to swarm ------------------------------------------------------------------------

void BodySwarm::Sync(bool forStep, float dt, std::vector<Rigidbody2D*>& leaving) {
    // Steady members that were read once take the short path; for the rest, only what differs is
    // redone, in the order fields, pose, shape, mass. SyncShape compares against the signature
    // SyncPose has just stored, and SetMass needs the finished shape. Requests are applied, and
    // the starting pose recorded, only when forStep is set.
    const size_t n = members_.size();
    // Member lines are fetched 16 ahead so that the object and body pointers inside them can be
    // followed 8 ahead without a stall. The prefetches are only hints and change no result.
    constexpr size_t kAhead = 8, kMemberAhead = 16;
    memberLayers_ = 0;
    for (size_t i = 0; i < n; ++i) {
        if (i + kMemberAhead < n) {
            const char* a = reinterpret_cast<const char*>(&members_[i + kMemberAhead]);
            __builtin_prefetch(a);
            __builtin_prefetch(a + 64, 1);
        }
        if (i + kAhead < n) {
            const Member& a = members_[i + kAhead];
            __builtin_prefetch(&a.object->transform());
            if (!a.steady || a.fresh) {
                __builtin_prefetch(&a.rb->bodyType);
                if (a.shape) __builtin_prefetch(&a.shape->isTrigger);
            }
        }
        Member& m = members_[i];
        if (m.steady && !m.fresh) {
            SyncSteady(i, forStep, dt);
            continue;
        }
        Rigidbody2D& rb = *m.rb;
        if (!rb.swarm) {
            // Only reported: removing it here would move the last member into slot i and upset the
            // loop. It stays a member until the caller takes it out, and the rest of this sync
            // passes it by.
            leaving.push_back(&rb);
            continue;
        }
        if (rb.bodyType != rb.appliedType_ || rb.mass != rb.appliedMass_ || rb.drag != rb.appliedDrag_ ||
            rb.angularDrag != rb.appliedAngularDrag_ || rb.gravityScale != rb.appliedGravity_ ||
            rb.constraints != rb.appliedConstraints_ || rb.massDirty_)
            SyncFields(i);
        GameObject& o = *m.object;
        // For an object without a parent the signature is just its own version, so this test is
        // cheap. A parented one goes to SyncPose every time, because a moved parent does not show
        // in the child's version. parentSeen catches an object that has just lost its parent.
        if (o.parent() || m.parentSeen || o.transform().version() != m.sig) SyncPose(i);
        if (rb.shapeDirty_ || m.shapeSig != m.sig ||
            (m.shape &&
             (o.layer() != m.shape->layer_ || m.shape->isTrigger != m.shape->sensor_ || m.shape->ParamsChanged())))
            SyncShape(i);
        // Comes after SyncShape, which sets massDirty_ when the new shape changes the mass data.
        if (rb.massDirty_) SetMass(i);
        m.layer = m.shape ? static_cast<uint8_t>(m.shape->layer_ & 31) : 0;
        m.held = (rb.constraints & Rigidbody2D::FreezePosition) != 0;
        m.fixedTurn = (rb.constraints & Rigidbody2D::FreezeRotation) != 0;
        m.fresh = false;
        // Collects the layers of members that have a shape, from which GatherTargets works out
        // which colliders are worth listing.
        if (m.shape) memberLayers_ |= 1u << m.layer;
        if (forStep) {
            m.fromPos = m.pos;
            // Local: reading the world rotation here would work out every member's world pose at
            // every step, for a draw that may never come. The draw puts the parent back on.
            m.fromRot = o.transform().localRotation();
            m.from = true;
        }
        Motion& mo = motion_[i];
        // The freeze bits are copied so that WriteBack can test them without reading the
        // Rigidbody2D of each member.
        mo.flags = (mo.flags & ~static_cast<uint32_t>(Rigidbody2D::FreezeAll)) |
                   static_cast<uint32_t>(rb.constraints & Rigidbody2D::FreezeAll);
        // A member with a frozen position goes in even without a request, because WriteBack holds
        // it at expectedPos_, which ApplyRequests sets.
        if (forStep && (rb.requested_ || (rb.constraints & Rigidbody2D::FreezePosition))) ApplyRequests(i, dt);
        if (m.steady)
            mo.flags |= kSteadyRead;
        else
            mo.flags &= ~kSteadyRead;
    }
}

void BodySwarm::SyncSteady(size_t i, bool forStep, float dt) {
    // Only the transform can have changed (moved or turned by code); the rest stays as the last
    // full sync left it, and forces came straight to the motion.
    Member& m = members_[i];
    Transform& t = m.object->transform();
    const auto* parent = static_cast<const GameObject*>(m.parentSeen);
    // The same sum ChainSig gives for the object itself: own version 3 and a parent at 5 make 8.
    // The remembered parent saves reading the object's parent link, so a steady member must not be
    // given another parent without a Refresh.
    const uint64_t sig = parent ? t.version() + ChainSig(*parent) : t.version();
    const bool moved = sig != m.sig;
    if (moved) {
        SyncPose(i);
        m.shapeSig = m.sig;  // its shape stays as it was built
    }
    if (m.shape) memberLayers_ |= 1u << m.layer;
    if (!forStep) return;
    m.fromPos = m.pos;
    // The rotation a frozen member's last step began with is still the one, unless code turned it.
    if (moved || !m.fixedTurn || !m.from) m.fromRot = t.localRotation();
    m.from = true;
    // Other steady members skip this, as their forces arrive through AddSteadyForce; a held one
    // still needs expectedPos_ for this step.
    if (m.held) ApplyRequests(i, dt);
}

void BodySwarm::SyncFields(size_t i) {
    Member& m = members_[i];
    Motion& mo = motion_[i];
    Rigidbody2D& rb = *m.rb;
    if (rb.bodyType != rb.appliedType_) {
        // As Box2D's SetType: forces dropped, a static body stops.
        rb.appliedType_ = rb.bodyType;
        mo.f = vec2(0);
        if (rb.bodyType == Rigidbody2D::BodyType::Static) {
            mo.v = vec2(0);
            mo.w = 0;
        }
        rb.massDirty_ = true;
    }
    rb.appliedDrag_ = rb.drag;
    rb.appliedAngularDrag_ = rb.angularDrag;
    rb.appliedGravity_ = rb.gravityScale;
    if (rb.constraints != rb.appliedConstraints_) {
        // Only switching the rotation lock stops the turning; a change to the position freeze
        // alone keeps the angular velocity. A negative appliedConstraints_ counts as not locked
        // before.
        const bool fixedNow = (rb.constraints & Rigidbody2D::FreezeRotation) != 0;
        const bool fixedBefore =
            rb.appliedConstraints_ >= 0 && (rb.appliedConstraints_ & Rigidbody2D::FreezeRotation) != 0;
        if (fixedNow != fixedBefore) mo.w = 0;  // Box2D's SetFixedRotation stops the turning
        rb.appliedConstraints_ = rb.constraints;
    }
    mo.damp = rb.drag;
    mo.adamp = rb.angularDrag;
    mo.gs = rb.gravityScale;
    // appliedMass_ is left alone here, since SetMass records it when it works the new mass out.
    if (rb.mass != rb.appliedMass_) rb.massDirty_ = true;
    mo.flags &= ~(kDynamic | kStatic);
    if (rb.bodyType == Rigidbody2D::BodyType::Dynamic) mo.flags |= kDynamic;
    if (rb.bodyType == Rigidbody2D::BodyType::Static) mo.flags |= kStatic;
}

void BodySwarm::SyncPose(size_t i) {
    Member& m = members_[i];
    GameObject& o = *m.object;
    const GameObject* parent = o.parent();
    uint64_t sig = parent ? ChainSig(o) : o.transform().version();
    if (sig == m.sig && parent == m.parentSeen) return;
    m.sig = sig;
    m.parentSeen = parent;
    Transform& t = o.transform();
    vec3 p3 = t.positionNow();
    vec2 p(p3.x, p3.y);
    Motion& mo = motion_[i];
    float angle = mo.a;
    // Only the shortest turn is added, so whole turns in mo.a survive. With mo.a at 6.5 rad and
    // the transform turned to 0.5, the difference of -6 wraps to about 0.283 and the angle becomes
    // 6.783. When the x axis points out of the screen plane the fallback makes the difference 0.
    float dAngle = WrapPi(PlanarHeading(t.rotationNow(), angle) - angle);
    // The version can grow without a real move, and reading a pose back through parents rounds it.
    // Teleporting for such noise would disturb the flight; the signature is already stored, so the
    // check is not repeated.
    if (Near(p, PositionOf(mo, m)) && std::fabs(dAngle) <= 1e-6f) return;
    Teleport(i, p, angle + dAngle);
    // The transform already holds this pose, so it is noted as written and WriteBack has nothing
    // to do unless the step moves the member.
    m.pos = p;
    m.angle = mo.a;
}

// Leaves velocities alone, and m.pos and m.angle too: after a teleport asked for by a request,
// WriteBack sees the difference and moves the transform.
void BodySwarm::Teleport(size_t i, vec2 p, float angle) {
    // As b2Body::SetTransform: the centre of mass follows the origin.
    Motion& mo = motion_[i];
    const Member& m = members_[i];
    mo.a = angle;
    if (mo.flags & kHasCentre) {
        const b2Transform xf = XForm(p, angle);
        const b2Vec2 c = b2Mul(xf, b2Vec2(m.lc.x, m.lc.y));
        mo.c = vec2(c.x, c.y);
    } else {
        mo.c = p;
    }
}

// Takes the turned local centre off the stored one to get the body origin. With a local centre of
// (1, 0), a quarter turn and the centre at (10, 6), the origin is (10, 5). Transforms and shapes
// use the origin, while integration moves the centre.
vec2 BodySwarm::PositionOf(const Motion& mo, const Member& m) const {
    if (!(mo.flags & kHasCentre)) return mo.c;
    const b2Rot q(mo.a);
    const b2Vec2 d = b2Mul(q, b2Vec2(m.lc.x, m.lc.y));
    return vec2(mo.c.x - d.x, mo.c.y - d.y);
}

void BodySwarm::SyncShape(size_t i) {
    Member& m = members_[i];
    Rigidbody2D& rb = *m.rb;
    GameObject& o = *m.object;
    m.shapeSig = m.sig;
    // Turned or moved only (a bullet on its course): the shape follows its scale alone.
    const vec3 s = o.transform().lossyScale();
    if (!rb.shapeDirty_ && m.shape && s == m.scale && o.layer() == m.shape->layer_ &&
        m.shape->isTrigger == m.shape->sensor_ && !m.shape->ParamsChanged())
        return;
    rb.shapeDirty_ = false;
    m.scale = s;
    Collider* c = nullptr;
    // The first live collider on the member's own object becomes its shape. Further ones on that
    // object, and those on children, are passed over.
    for (Collider* k : rb.colliders_)
        if (&k->gameObject() == m.object && k->liveIndex_ >= 0) {
            c = k;
            break;
        }
    Collider* before = m.shape;
    m.shape = nullptr;
    m.reach = 0;
    if (!c) {
        if (before) rb.massDirty_ = true;
        return;
    }
    // The frame carries the scale but no offset or turn; the tests place the shape through XForm
    // with the motion's current origin and angle.
    const ShapeFrame frame{vec2(0), vec2(s.x, 0), vec2(0, s.y)};
    ShapeSpec spec;
    const char* why = "";
    c->RememberParams();
    c->frame_ = frame;
    const int layer = o.layer();
    const bool sensor = c->isTrigger;
    if (!c->BuildShape(frame, spec, why)) {
        // Warned once until a build succeeds, because a member without a shape tries again
        // whenever code moves it. Meanwhile it flies on but touches nothing.
        if (!c->warnedBadShape_) {
            Log::Warning("{}: no physics shape: {}", c->DebugName(), why);
            c->warnedBadShape_ = true;
        }
        c->swarmShape_ = false;
        rb.massDirty_ = true;
        return;
    }
    c->warnedBadShape_ = false;
    if (!c->swarmShape_ || !(spec == c->spec_) || layer != c->layer_) {
        ++c->fixtureGen_;  // a new shape: what it touches begins anew
        rb.massDirty_ = true;
    }
    // Turning the trigger setting on or off changes the mass data, as sensors are left out of it,
    // but keeps fixtureGen_, so a touch already known is not begun anew by this alone.
    if (sensor != c->sensor_) rb.massDirty_ = true;
    c->spec_ = spec;
    c->layer_ = layer;
    c->sensor_ = sensor;
    c->swarmShape_ = true;
    m.shape = c;
    if (spec.circle) {
        // The farthest the shape gets from the body origin at any angle, so the box in Collide
        // need not depend on the turn. A circle of radius 2 centred at (3, 4) reaches 5 + 2 = 7.
        m.reach = glm::length(spec.center) + spec.radius;
    } else {
        for (int k = 0; k < spec.count; ++k) m.reach = std::max(m.reach, glm::length(spec.points[k]));
        m.reach += b2_polygonRadius;
    }
    m.reach *= 1.0001f;  // rounding slack: the box only rules out, the exact test decides
    if (before != c) rb.massDirty_ = true;
}

void BodySwarm::SetMass(size_t i) {
    // The numbers PhysicsWorld gives a Box2D body with this one shape (see ApplyMass).
    Member& m = members_[i];
    Motion& mo = motion_[i];
    Rigidbody2D& rb = *m.rb;
    rb.massDirty_ = false;
    rb.appliedMass_ = rb.mass;
    m.lc = vec2(0);
    mo.flags &= ~kHasCentre;
    if (rb.appliedType_ != Rigidbody2D::BodyType::Dynamic) {
        mo.hm = 0;
        mo.mass = 0;
        return;
    }
    // The floor keeps a zero or negative mass from giving an infinite or negative inverse; the
    // inverse stays at 10000 or below.
    const float mass = std::max(rb.mass, 1e-4f);
    if (m.shape && !m.shape->sensor_) {
        LocalShape ls(m.shape->spec_);
        b2MassData unit;
        // At density 1 the result is the shape's area, and mass over area is then the density that
        // gives the wanted mass. A shape of area 2 with mass 6 gets density 3.
        ls.shape->ComputeMass(&unit, 1.0f);
        if (unit.mass > 0) {
            b2MassData md;
            ls.shape->ComputeMass(&md, mass / unit.mass);
            if (md.mass > 0) {
                // Multiplying by the mass and dividing again looks idle, but Box2D does it when it
                // sums up fixtures, and the rounding has to match for the member to fly the same.
                b2Vec2 lc = md.mass * md.center;
                lc *= 1.0f / md.mass;
                m.lc = vec2(lc.x, lc.y);
            }
        }
    }
    mo.mass = mass > 0 ? mass : 1.0f;
    mo.hm = 1.0f / mo.mass;
    if (m.lc != vec2(0)) {
        mo.flags |= kHasCentre;
        Teleport(i, m.pos, mo.a);  // Box2D moves the centre with the new local one, not the origin
    }
}

// Turns what was asked of the Rigidbody2D into motion for this one step, then clears it. Run
// before the contact tests, so a teleported member is tested where it lands.
void BodySwarm::ApplyRequests(size_t i, float dt) {
    Member& m = members_[i];
    Motion& mo = motion_[i];
    Rigidbody2D& rb = *m.rb;
    int freeze = rb.constraints & Rigidbody2D::FreezePosition;
    if (!rb.requested_ && !freeze) return;
    rb.requested_ = false;
    if (!rb.movePosition_ && !rb.moveRotation_ && rb.force_ == vec2(0) && !freeze) return;
    const bool kinematic = rb.appliedType_ == Rigidbody2D::BodyType::Kinematic;
    bool moving = false;
    vec2 at = PositionOf(mo, m);
    if (rb.movePosition_) {
        vec2 target = *rb.movePosition_;
        rb.movePosition_.reset();
        vec2 delta = target - at;
        // A kinematic move is made by lending the velocity that covers it in one step: 0.5 units
        // in 0.02 s needs 25 units per second. WriteBack puts the old velocity back. A move close
        // to Box2D's limit per step would be cut short by Integrate, so it teleports, as do moves
        // of other body types.
        if (kinematic && dt > 0 && glm::length(delta) < 0.95f * b2_maxTranslation) {
            rb.savedVelocity_ = mo.v;
            mo.flags |= kRestore;
            mo.v = delta / dt;
            moving = true;
        } else {
            Teleport(i, target, mo.a);
        }
        // Where a frozen axis is held after the step, so a position freeze does not block a move
        // that was asked for.
        rb.expectedPos_ = target;
    } else {
        rb.expectedPos_ = at;
    }
    if (rb.moveRotation_) {
        float target = *rb.moveRotation_;
        rb.moveRotation_.reset();
        float delta = WrapPi(target - mo.a);
        if (kinematic && dt > 0 && std::fabs(delta) < 0.95f * b2_maxRotation) {
            rb.savedAngularVelocity_ = mo.w;
            mo.flags |= kRestore;
            mo.w = delta / dt;
        } else {
            // The origin is read again because the move above may have changed it. The shorter way
            // round is added to mo.a, so whole turns are kept.
            Teleport(i, PositionOf(mo, m), mo.a + WrapPi(target - mo.a));
        }
    }
    if (rb.force_ != vec2(0)) {
        if (mo.flags & kDynamic) {
            mo.f.x += rb.force_.x;
            mo.f.y += rb.force_.y;
        }
        rb.force_ = vec2(0);
    }
    // A borrowed velocity must survive the freeze, or the requested move would not happen.
    if (freeze && !moving) {
        if (freeze & Rigidbody2D::FreezePositionX) mo.v.x = 0;
        if (freeze & Rigidbody2D::FreezePositionY) mo.v.y = 0;
    }
}

// ---- contacts --------------------------------------------------------------------------------

void BodySwarm::GatherTargets() {
    targets_.clear();
    targetLayers_ = 0;
    uint32_t meets = 0;  // layers some member meets (members' layers as the last sync saw them)
    // Joins the masks of the layers in use. With members on layers 3 and 5 that meet {1} and {1,
    // 2}, only colliders on layers 1 and 2 are listed below.
    for (int layer = 0; layer < CollisionMatrix::kLayers; ++layer)
        if ((memberLayers_ >> layer) & 1u) meets |= world_.matrix_.MaskOf(layer);
    if (!meets) return;
    // Colliders with a Box2D shape: those on the world's bodies and those on static bodies of
    // their own (never a swarm member's, however many there are).
    auto consider = [&](Collider* c) {
        if (c->liveIndex_ < 0 || !c->fixture_ || !((meets >> (static_cast<unsigned>(c->layer_) & 31u)) & 1u)) return;
        b2Fixture* f = c->fixture_;
        b2AABB box;
        f->GetShape()->ComputeAABB(&box, f->GetBody()->GetTransform(), 0);
        // Box, sensor state and body type are taken once, so Collide can rule most pairs out
        // without going through Box2D for each member.
        targets_.push_back({c, vec2(box.lowerBound.x, box.lowerBound.y), vec2(box.upperBound.x, box.upperBound.y),
                            c->layer_, f->IsSensor(), f->GetBody()->GetType() == b2_dynamicBody});
        targetLayers_ |= 1u << (static_cast<unsigned>(c->layer_) & 31u);
    };
    for (const PhysicsWorld::BodySync& r : world_.live_)
        for (Collider* c : r.rb->colliders_) consider(c);
    for (Collider* c : world_.loose_) consider(c);
    // Targets in creation order, whatever the order of the lists they came from.
    std::sort(targets_.begin(), targets_.end(),
              [](const Target& a, const Target& b) { return a.collider->serial_ < b.collider->serial_; });
}

bool BodySwarm::Touched(const Touch& t) const {
    return std::find(touching_.begin(), touching_.end(), t) != touching_.end();
}

// Tests one member at its pose before this step's motion. The caller has checked that it has a
// shape, which is read here without a test.
void BodySwarm::Collide(size_t i) {
    Member& m = members_[i];
    const Motion& mo = motion_[i];
    const uint32_t mask = world_.matrix_.MaskOf(m.layer) & targetLayers_;
    if (!mask) return;
    const vec2 p = PositionOf(mo, m);
    const vec2 lo = p - vec2(m.reach), hi = p + vec2(m.reach);
    for (const Target& t : targets_) {
        // The comparisons are strict, so boxes that only touch go on to the exact test.
        if (lo.x > t.hi.x || lo.y > t.hi.y || t.lo.x > hi.x || t.lo.y > hi.y) continue;
        if (!((mask >> (static_cast<unsigned>(t.layer) & 31u)) & 1u)) continue;
        Collider& own = *m.shape;
        b2Fixture* f = t.collider->fixture_;
        const LocalShape ls(own.spec_);
        const b2Transform xa = XForm(p, mo.a);
        const b2Transform& xb = f->GetBody()->GetTransform();
        const bool trigger = own.sensor_ || t.sensor;
        ShapeContact shape;
        const bool touching = trigger ? ShapesOverlap(*ls.shape, xa, *f->GetShape(), xb)
                                      : SolidContact(*ls.shape, xa, *f->GetShape(), xb, &shape);
        if (!touching) continue;
        // Solid contacts that push something are Box2D's, for the member's time in Box2D.
        if (!trigger && ((mo.flags & kDynamic) || t.pushed)) {
            if (!m.proxy) m.promote = true;
            continue;
        }
        // Identified by serial and generation as well as by body, so a target whose fixture was
        // rebuilt counts as a new touch.
        const Touch key{m.rb, t.collider->serial_, t.collider->fixtureGen_};
        touchingNext_.push_back(key);
        if (!Touched(key)) {
            // The older shape first, as Box2D orders a pair; the normal then points at the member.
            shape.normal = -shape.normal;
            found_.push_back({t.collider, &own, trigger, shape});
        }
    }
}

// Starts the step's contact lists afresh. Needs a Sync first, for the member layers, shapes and
// poses it tests with.
void BodySwarm::BeginStep() {
    found_.clear();
    touchingNext_.clear();
    promoted_.clear();
    if (members_.empty()) {
        touching_.clear();
        return;
    }
    GatherTargets();
    if (!targets_.empty()) {
        for (size_t i = 0; i < members_.size(); ++i) {
            Member& m = members_[i];
            if (!m.shape || (motion_[i].flags & kStatic)) continue;
            Collide(i);
            if (m.promote || m.proxy) promoted_.push_back(i);
        }
    }
    // The old list had to stay whole while the members were tested, as Touched looks in it. A pair
    // not found this time drops out here, so it counts as new when it meets again.
    touching_.swap(touchingNext_);
    // Made in creation order of their shapes, as Box2D keeps bodies made over time.
    std::sort(promoted_.begin(), promoted_.end(),
              [&](size_t a, size_t b) { return members_[a].shape->serial_ < members_[b].shape->serial_; });
    for (size_t i : promoted_) MakeProxy(i);
}

void BodySwarm::MakeProxy(size_t i) {
    Member& m = members_[i];
    Motion& mo = motion_[i];
    Rigidbody2D& rb = *m.rb;
    m.promote = false;
    mo.flags |= kInBox2D;
    const vec2 p = PositionOf(mo, m);
    if (!m.proxy) {
        // The proxy starts from the member's current motion and settings, so Box2D takes over in
        // mid-flight.
        b2BodyDef def;
        def.type = B2Type(rb.appliedType_);
        def.position.Set(p.x, p.y);
        def.angle = mo.a;
        def.linearVelocity.Set(mo.v.x, mo.v.y);
        def.angularVelocity = mo.w;
        def.linearDamping = mo.damp;
        def.angularDamping = mo.adamp;
        def.gravityScale = rb.gravityScale;
        def.fixedRotation = (rb.constraints & Rigidbody2D::FreezeRotation) != 0;
        // The swarm has no sleeping of its own, so Box2D must not put the proxy to rest either.
        def.allowSleep = false;
        def.userData.pointer = reinterpret_cast<uintptr_t>(&rb);
        m.proxy = world_.world_->CreateBody(&def);
        const LocalShape ls(m.shape->spec_);
        b2FixtureDef fd;
        fd.shape = ls.shape;
        fd.density = m.shape->sensor_ ? 0.0f : 1.0f;
        fd.isSensor = m.shape->sensor_;
        fd.userData.pointer = reinterpret_cast<uintptr_t>(m.shape);
        m.proxy->CreateFixture(&fd);
        // The density of 1 only gives the fixture some mass; the body's real mass is set here.
        PhysicsWorld::SetExactMass(m.proxy, rb.mass);
        ++proxyCount_;
    } else {
        const b2Vec2 at = m.proxy->GetPosition();
        // A kept proxy normally stands where it was read back, and an idle SetTransform would
        // still update Box2D's broad phase.
        if (at.x != p.x || at.y != p.y || m.proxy->GetAngle() != mo.a) m.proxy->SetTransform(b2Vec2(p.x, p.y), mo.a);
        m.proxy->SetLinearVelocity(b2Vec2(mo.v.x, mo.v.y));
        m.proxy->SetAngularVelocity(mo.w);
    }
    if (mo.f != vec2(0)) m.proxy->ApplyForceToCenter(b2Vec2(mo.f.x, mo.f.y), true);
}

void BodySwarm::ReadProxy(size_t i) {
    Member& m = members_[i];
    Motion& mo = motion_[i];
    b2Body* b = m.proxy;
    const b2Vec2 c = b->GetWorldCenter();
    // The world centre is what mo.c holds, so it goes in without conversion; PositionOf works out
    // the origin when it is needed.
    mo.c = vec2(c.x, c.y);
    mo.a = b->GetAngle();
    const b2Vec2 v = b->GetLinearVelocity();
    mo.v = vec2(v.x, v.y);
    mo.w = b->GetAngularVelocity();
    mo.f = vec2(0);
    mo.flags &= ~kInBox2D;
    // Stays in Box2D while a solid contact of its own touches; back to the swarm after.
    for (b2ContactEdge* e = b->GetContactList(); e; e = e->next)
        if (e->contact->IsTouching() && !e->contact->GetFixtureA()->IsSensor() &&
            !e->contact->GetFixtureB()->IsSensor())
            return;
    DropProxy(m);
}

// Does nothing without a proxy. Box2D does not allow a body to be destroyed during its own step,
// so this must not be reached from a contact callback.
void BodySwarm::DropProxy(Member& m) {
    if (!m.proxy) return;
    world_.world_->DestroyBody(m.proxy);
    m.proxy = nullptr;
    --proxyCount_;
}

// ---- the step --------------------------------------------------------------------------------

void BodySwarm::Integrate(Motion& mo, float h) const {
    // Box2D's island step for a body alone, operation for operation, so a member flies exactly
    // as its Box2D body did.
    b2Vec2 v(mo.v.x, mo.v.y);
    float w = mo.w;
    if (mo.flags & kDynamic) {
        const b2Vec2 g = world_.world_->GetGravity();
        // Velocity changes first and the new value moves the body. Gravity of -10 with a scale of
        // 1 over 0.02 s takes a resting body to -0.2 and moves it by -0.004. Regrouping the terms
        // would change the rounding.
        v += h * mo.hm * ((mo.gs * mo.mass) * g + b2Vec2(mo.f.x, mo.f.y));
        // Dividing by 1 + h * damp slows the body without ever reversing it, however large the
        // damping: a drag of 5 at 0.02 s divides by 1.1.
        v *= 1.0f / (1.0f + h * mo.damp);
        w *= 1.0f / (1.0f + h * mo.adamp);
    }
    b2Vec2 translation = h * v;
    // The velocity itself is cut, not just this step's move, so the member stays at the lower
    // speed afterwards.
    if (b2Dot(translation, translation) > b2_maxTranslationSquared) {
        float ratio = b2_maxTranslation / translation.Length();
        v *= ratio;
    }
    float rotation = h * w;
    if (rotation * rotation > b2_maxRotationSquared) {
        float ratio = b2_maxRotation / b2Abs(rotation);
        w *= ratio;
    }
    b2Vec2 c(mo.c.x, mo.c.y);
    c += h * v;
    mo.c = vec2(c.x, c.y);
    mo.a += h * w;
    mo.v = vec2(v.x, v.y);
    mo.w = w;
    // Forces last one step and have to be added again for the next.
    mo.f = vec2(0);
}

void BodySwarm::FinishStep(float dt) {
    const size_t n = members_.size();
    for (size_t i : promoted_)
        if (i < n && members_[i].proxy) ReadProxy(i);
    // One pass: each member's motion and write-back touch nothing of another's. Its lines are
    // asked for well ahead, its transform once its member line has come in.
    constexpr size_t kAhead = 16, kTransformAhead = 8;
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            __builtin_prefetch(&members_[i + kAhead]);
            __builtin_prefetch(&motion_[i + kAhead], 1);
        }
        if (i + kTransformAhead < n) {
            const char* t = reinterpret_cast<const char*>(&members_[i + kTransformAhead].object->transform());
            __builtin_prefetch(t, 1);
            __builtin_prefetch(t + 48, 1);  // the local values may start the next line
        }
        Motion& mo = motion_[i];
        if (mo.flags & kStatic)
            mo.f = vec2(0);
        else if (!(mo.flags & kInBox2D))
            Integrate(mo, dt);
        WriteBack(i);
    }
}

void BodySwarm::WriteBack(size_t i) {
    // As PhysicsWorld::WriteBack for a Box2D body.
    Member& m = members_[i];
    Motion& mo = motion_[i];
    vec2 pos = PositionOf(mo, m);
    if (mo.flags & (kRestore | Rigidbody2D::FreezePosition)) {
        Rigidbody2D& rb = *m.rb;
        mo.flags &= ~kRestore;
        // Puts back what ApplyRequests borrowed, so a kinematic body keeps its own velocity once
        // the move is done.
        if (rb.savedVelocity_) {
            mo.v = *rb.savedVelocity_;
            rb.savedVelocity_.reset();
        }
        if (rb.savedAngularVelocity_) {
            mo.w = *rb.savedAngularVelocity_;
            rb.savedAngularVelocity_.reset();
        }
        if (uint32_t freeze = mo.flags & Rigidbody2D::FreezePosition) {
            vec2 held = pos;
            if (freeze & Rigidbody2D::FreezePositionX) {
                // The step may have drifted along a frozen axis, for example in a proxy that was
                // pushed. The other axis keeps its new value.
                held.x = rb.expectedPos_.x;
                mo.v.x = 0;
            }
            if (freeze & Rigidbody2D::FreezePositionY) {
                held.y = rb.expectedPos_.y;
                mo.v.y = 0;
            }
            if (held != pos) {
                Teleport(i, held, mo.a);
                pos = held;
            }
        }
    }
    const float angle = mo.a;
    const bool rotate = !(mo.flags & Rigidbody2D::FreezeRotation) && angle != m.angle;
    if (pos == m.pos && !rotate) return;
    GameObject& o = *m.object;
    Transform& t = o.transform();
    const bool root = m.parentSeen == nullptr;
    if (rotate) {
        // Only the change of angle is applied, about the z axis and on top of the current
        // rotation, so a 3D tilt is kept. From 0.2 to 0.3 rad the object turns by 0.1.
        quat turn = glm::angleAxis(angle - m.angle, vec3(0, 0, 1));
        t.SetPositionAndRotation(vec3(pos, t.positionNow().z), turn * t.rotationNow());
    } else {
        t.SetPositionKeepingZ(pos);
    }
    m.pos = pos;
    m.angle = angle;
    // A steady member keeps its parent: the chain is the one it was seen under, and its object
    // (whose parent link may sit in a line the pass did not fetch) need not be read.
    const auto* parent = static_cast<const GameObject*>(m.parentSeen);
    // Writing the transform raised its version, so the signature is taken again. A shape that was
    // up to date moves on to the new one, because this write leaves the scale as it was.
    const uint64_t sig = root ? t.version() : m.steady ? t.version() + ChainSig(*parent) : ChainSig(o);
    // A steady member's shape is not looked at again until it is fresh (then it is checked once).
    if ((!m.steady || m.fresh) && m.shapeSig == m.sig) m.shapeSig = sig;
    // Without this, the next Sync would take the swarm's own write for a move made by code.
    m.sig = sig;
}

void BodySwarm::PrepareDraw(float fraction) const {
    for (const Member& m : members_)
        if (m.from) {
            // Members without a recorded start of step are skipped. fromPos is a world position,
            // while fromRot is local and gets the parent's current rotation put on.
            const Transform& t = m.object->transform();
            const Transform* p = t.parent();
            DrawBetweenSteps(*m.rb, t, m.pos, m.fromPos, p ? p->rotation() * m.fromRot : m.fromRot, fraction);
        }
}

// ---- state and queries -----------------------------------------------------------------------

vec2 BodySwarm::velocity(const Rigidbody2D& rb) const { return motion_[static_cast<size_t>(rb.swarmIndex_)].v; }
// Like its neighbours, this indexes straight into motion_, so the body must be a member. A
// velocity set between BeginStep and FinishStep is overwritten when the member's proxy is read
// back.
void BodySwarm::SetVelocity(const Rigidbody2D& rb, vec2 v) { motion_[static_cast<size_t>(rb.swarmIndex_)].v = v; }
float BodySwarm::angularVelocity(const Rigidbody2D& rb) const { return motion_[static_cast<size_t>(rb.swarmIndex_)].w; }
void BodySwarm::SetAngularVelocity(const Rigidbody2D& rb, float w) {
    motion_[static_cast<size_t>(rb.swarmIndex_)].w = w;
}
vec2 BodySwarm::position(const Rigidbody2D& rb) const {
    const size_t i = static_cast<size_t>(rb.swarmIndex_);
    // The body origin, not the centre of mass.
    return PositionOf(motion_[i], members_[i]);
}
float BodySwarm::angle(const Rigidbody2D& rb) const { return motion_[static_cast<size_t>(rb.swarmIndex_)].a; }

bool BodySwarm::TestPoint(const Collider& c, vec2 p) const {
    const Rigidbody2D* rb = c.attached_;
    // Only the collider chosen as the member's shape answers. The pose comes from the motion, so a
    // transform moved by code counts only after the next Sync.
    if (!rb || rb->swarmIndex_ < 0 || MemberOf(*rb).shape != &c) return false;
    const size_t i = static_cast<size_t>(rb->swarmIndex_);
    const LocalShape ls(c.spec_);
    return ls.shape->TestPoint(XForm(PositionOf(motion_[i], members_[i]), motion_[i].a), b2Vec2(p.x, p.y));
}

bool BodySwarm::TestCircle(const Collider& c, vec2 centre, float radius) const {
    const Rigidbody2D* rb = c.attached_;
    if (!rb || rb->swarmIndex_ < 0 || MemberOf(*rb).shape != &c) return false;
    const size_t i = static_cast<size_t>(rb->swarmIndex_);
    const LocalShape ls(c.spec_);
    b2CircleShape circle;
    // A zero or negative radius becomes a tiny circle, which tests practically a point.
    circle.m_radius = std::max(radius, 1e-6f);
    return ShapesOverlap(circle, XForm(centre, 0), *ls.shape, XForm(PositionOf(motion_[i], members_[i]), motion_[i].a));
}

bool BodySwarm::RayCast(const Collider& c, vec2 a, vec2 b, float& fraction, vec2& normal) const {
    const Rigidbody2D* rb = c.attached_;
    if (!rb || rb->swarmIndex_ < 0 || MemberOf(*rb).shape != &c) return false;
    const size_t i = static_cast<size_t>(rb->swarmIndex_);
    const LocalShape ls(c.spec_);
    b2RayCastInput in;
    in.p1.Set(a.x, a.y);
    in.p2.Set(b.x, b.y);
    // The ray ends at b, and fraction runs from a to b: for a ray from x = 0 to 10 that hits at 4,
    // it is 0.4. On a miss fraction and normal are left as they were.
    in.maxFraction = 1;
    b2RayCastOutput out;
    if (!ls.shape->RayCast(&out, in, XForm(PositionOf(motion_[i], members_[i]), motion_[i].a), 0)) return false;
    fraction = out.fraction;
    normal = vec2(out.normal.x, out.normal.y);
    return true;
}

bool BodySwarm::ShapeBounds(const Collider& c, vec2& lo, vec2& hi) const {
    const Rigidbody2D* rb = c.attached_;
    if (!rb || rb->swarmIndex_ < 0 || MemberOf(*rb).shape != &c) return false;
    const size_t i = static_cast<size_t>(rb->swarmIndex_);
    const LocalShape ls(c.spec_);
    b2AABB box;
    // The exact box at the current pose; for a polygon Box2D adds its thin skin, so it comes out
    // slightly larger than the corners.
    ls.shape->ComputeAABB(&box, XForm(PositionOf(motion_[i], members_[i]), motion_[i].a), 0);
    lo = vec2(box.lowerBound.x, box.lowerBound.y);
    hi = vec2(box.upperBound.x, box.upperBound.y);
    return true;
}

}  // namespace gw
