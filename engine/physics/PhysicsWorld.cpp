/*
 * Keeps Box2D and the scene in agreement and reports what touches. A step runs Sync, which carries
 * component changes into bodies and fixtures, then Box2D's and the swarm's step with WriteBack
 * moving the objects, and at the end Dispatch, which calls the hooks. Contacts found on the way
 * wait in events_, so the hooks run after Box2D has finished. Components and world refer to each
 * other by raw pointers and list indices, which registration and removal must keep matched.
 * Queries sync first, then search both Box2D's fixtures and the swarm's shapes.
 */
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

#include "engine/core/Log.h"
#include "engine/physics/BodyMath.h"
#include "engine/physics/BodySwarm.h"
#include "engine/physics/ShapeContact.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/scene/Scene.h"

namespace gw {

namespace {

using namespace bodymath;

// The pointer is stored as user data when UpdateCollider creates the fixture.
Collider* ColliderOf(b2Fixture* f) { return reinterpret_cast<Collider*>(f->GetUserData().pointer); }

// Removes in constant time by moving the last item into the gap and correcting its index, so the
// order of the list is not kept: removing slot 0 of three puts the third item there. The item's
// own index is reset at the end because the item may itself be the last one. A negative index
// means it is not listed, and nothing happens.
template <class T>
void SwapRemove(std::vector<T*>& list, T& item, int T::*index) {
    int i = item.*index;
    if (i < 0) return;
    T* last = list.back();
    list[static_cast<size_t>(i)] = last;
    last->*index = i;
    list.pop_back();
    item.*index = -1;
}

// The index doubles as the mark of membership, so adding an item twice leaves one entry.
template <class T>
void PushIndexed(std::vector<T*>& list, T& item, int T::*index) {
    if (item.*index >= 0) return;
    item.*index = static_cast<int>(list.size());
    list.push_back(&item);
}

// Every fixture whose box meets the query's, into the world's kept buffer.
struct Gather : b2QueryCallback {
    // Refers to a buffer owned by the caller, so its room is reused; a second Gather on the same
    // buffer wipes the results of the first.
    std::vector<b2Fixture*>& found;
    explicit Gather(std::vector<b2Fixture*>& into) : found(into) { found.clear(); }
    bool ReportFixture(b2Fixture* f) override {
        found.push_back(f);
        // True tells Box2D to go on with the query.
        return true;
    }
};

// Flags of a body's sync record besides its constraint bits.
constexpr uint32_t kRestore = 8;  // a kinematic move borrowed the velocity for this step

}  // namespace

// ---- Box2D callbacks -------------------------------------------------------------------------

struct PhysicsWorld::ContactEvent {
    // Held as Ref because a hook run for an earlier event may destroy either collider before this
    // event's turn; Dispatch looks both up again.
    Ref<Collider> a, b;
    bool trigger = false;
    int count = 0;
    vec2 normal{0, 0};  // from a toward b
    vec2 points[b2_maxManifoldPoints]{};
    float separations[b2_maxManifoldPoints]{};
};

// Box2D calls this in the middle of its step, when bodies and fixtures must not be created or
// destroyed. The contact is therefore copied into an event and game code hears of it later.
struct PhysicsWorld::Listener : b2ContactListener {
    PhysicsWorld& world;
    explicit Listener(PhysicsWorld& w) : world(w) {}
    void BeginContact(b2Contact* contact) override {
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        Collider* a = ColliderOf(fa);
        Collider* b = ColliderOf(fb);
        if (!a || !b) return;
        ContactEvent ev;
        ev.a = a;
        ev.b = b;
        ev.trigger = fa->IsSensor() || fb->IsSensor();
        // Box2D computes no manifold for sensors, so a trigger event keeps a count of 0 and a zero
        // normal.
        if (!ev.trigger) {
            b2WorldManifold wm;
            contact->GetWorldManifold(&wm);
            ev.count = contact->GetManifold()->pointCount;
            ev.normal = V2(wm.normal);
            for (int i = 0; i < ev.count; ++i) {
                ev.points[i] = V2(wm.points[i]);
                ev.separations[i] = wm.separations[i];
            }
        }
        world.events_.push_back(std::move(ev));
    }
};

// Box2D asks this when it pairs fixtures. Pairs that already exist are asked about again after a
// Refilter, so a change of layer or matrix needs one.
struct PhysicsWorld::Filter : b2ContactFilter {
    PhysicsWorld& world;
    explicit Filter(PhysicsWorld& w) : world(w) {}
    bool ShouldCollide(b2Fixture* fa, b2Fixture* fb) override {
        Collider* a = ColliderOf(fa);
        Collider* b = ColliderOf(fb);
        return a && b && world.ShouldCollide(*a, *b);
    }
};

// ---- lifetime --------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(const nlohmann::json& settings) {
    // Built inside the engine's constructor, where throwing would leave a half-made engine
    // registered: a bad matrix is reported and every layer meets every other.
    try {
        // If this throws, the assignment does not take place and matrix_ keeps its default.
        matrix_ = CollisionMatrix::FromSettings(settings);
    } catch (const std::exception& ex) {
        Log::Error("physics layers: {}", ex.what());
    }
    swarm_ = std::make_unique<BodySwarm>(*this);
    // Room for a scene's first bodies and contacts at once: these lists are cleared, never freed,
    // and growing them a few at a time would allocate in one frame after another of a first run.
    constexpr size_t kRoom = 1024;
    allBodies_.reserve(kRoom);
    allColliders_.reserve(kRoom);
    liveColliders_.reserve(kRoom);
    pending_.reserve(kRoom / 4);
    live_.reserve(kRoom / 4);
    events_.reserve(kRoom / 16);
    listener_ = std::make_unique<Listener>(*this);
    filter_ = std::make_unique<Filter>(*this);
    // Comes last because it clears the swarm and hands the listener and the filter to the new
    // b2World, so all three must exist by now.
    ResetWorld();
}

PhysicsWorld::~PhysicsWorld() {
    // Components that outlive us must not reach back.
    ForgetComponents();
}

// Cuts the registered components loose without destroying anything in Box2D; the bodies and
// fixtures die with the b2World. It walks the full registries, not the live lists, because
// disabled components hold pointers too. The lists themselves are left alone, so a caller that
// goes on using the world has to clear them, as ResetWorld does.
void PhysicsWorld::ForgetComponents() {
    swarm_->Clear();
    for (Rigidbody2D* rb : allBodies_) {
        rb->world_ = nullptr;
        rb->body_ = nullptr;
        rb->colliders_.clear();
        rb->liveIndex_ = rb->allIndex_ = -1;
    }
    for (Collider* c : allColliders_) {
        c->world_ = nullptr;
        c->fixture_ = nullptr;
        c->ownBody_ = nullptr;
        c->attached_ = nullptr;
        c->attachmentKnown_ = false;
        c->liveIndex_ = c->allIndex_ = c->pendingIndex_ = c->looseIndex_ = -1;
    }
}

void PhysicsWorld::ResetWorld() {
    // Gravity of the previous world carries over; kGravity is used when there is none yet.
    b2Vec2 g(0, kGravity);
    if (world_) g = world_->GetGravity();
    // Must run before the lists are emptied and the old world is replaced: it finds the components
    // through those lists, and they would otherwise keep pointers to freed bodies.
    ForgetComponents();
    allBodies_.clear();
    pending_.clear();
    loose_.clear();
    live_.clear();
    allColliders_.clear();
    liveColliders_.clear();
    events_.clear();
    kinematicTouching_.clear();
    world_ = std::make_unique<b2World>(g);
    world_->SetAllowSleeping(false);  // game code teleports bodies all the time
    world_->SetContactListener(listener_.get());
    world_->SetContactFilter(filter_.get());
}

void PhysicsWorld::SceneUnloading(Scene&) { ResetWorld(); }

size_t PhysicsWorld::BodyCount() const { return static_cast<size_t>(world_->GetBodyCount()); }

size_t PhysicsWorld::SwarmCount() const { return swarm_->size(); }

// Pairs that already exist were judged by the old matrix, so each fixture is refiltered to have
// them judged again.
void PhysicsWorld::SetCollisionMatrix(const CollisionMatrix& m) {
    matrix_ = m;
    for (b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) f->Refilter();
}

bool PhysicsWorld::ShouldCollide(const Collider& a, const Collider& b) const {
    // A swarm body in Box2D for a solid contact meets solid shapes only: its triggers are the
    // swarm's to report, and swarm bodies never meet each other.
    const bool swarmA = a.swarmShape_, swarmB = b.swarmShape_;
    // With two swarm shapes the flags are equal and the pair is refused; with one, the sensor
    // flags decide; with none, the matrix alone does.
    if ((swarmA || swarmB) && (swarmA == swarmB || a.sensor_ || b.sensor_)) return false;
    // These are the layers stored at the last sync, not the objects' current ones.
    return matrix_.Meet(a.layer_, b.layer_);
}

// ---- registration ----------------------------------------------------------------------------

void PhysicsWorld::AddBody(Rigidbody2D& rb) {
    // Registration lasts until RemoveBody, while the live record comes and goes with enabling.
    if (!rb.world_) {
        rb.world_ = this;
        PushIndexed(allBodies_, rb, &Rigidbody2D::allIndex_);
    }
    // A swarm body gets neither a b2Body nor a record in live_. One that still has its b2Body goes
    // on below even with the flag set, and the next Sync moves it across.
    if (rb.swarm && !rb.body_) {
        if (!rb.swarmSeen_) reattach_ = true;  // colliders below may have been waiting for a body
        swarm_->Add(rb);
        return;
    }
    Transform& t = rb.transform();
    vec3 p = t.position();
    float angle = Heading(t.rotation());
    if (!rb.body_) {
        b2BodyDef def;
        def.type = B2Type(rb.bodyType);
        def.position.Set(p.x, p.y);
        def.angle = angle;
        def.linearVelocity = B2(rb.pendingVelocity_);
        def.angularVelocity = rb.pendingAngularVelocity_;
        def.linearDamping = rb.drag;
        def.angularDamping = rb.angularDrag;
        def.gravityScale = rb.gravityScale;
        def.fixedRotation = (rb.constraints & Rigidbody2D::FreezeRotation) != 0;
        def.allowSleep = false;
        def.userData.pointer = reinterpret_cast<uintptr_t>(&rb);
        rb.body_ = world_->CreateBody(&def);
        // The applied fields note what the body was built with, so Sync finds no difference on its
        // first pass. Mass has to wait, as it depends on fixtures that do not exist yet.
        rb.appliedType_ = rb.bodyType;
        rb.appliedDrag_ = rb.drag;
        rb.appliedAngularDrag_ = rb.angularDrag;
        rb.appliedGravity_ = rb.gravityScale;
        rb.appliedConstraints_ = rb.constraints;
        rb.massDirty_ = true;
        reattach_ = true;  // colliders below may have been waiting for a body
    } else {
        // Back from the pool: where the object is now, at rest, nothing pending.
        rb.body_->SetTransform(b2Vec2(p.x, p.y), angle);
        rb.body_->SetLinearVelocity(b2Vec2(0, 0));
        rb.body_->SetAngularVelocity(0);
        rb.body_->SetEnabled(true);
    }
    // Requests left from before enabling are dropped, for new and reused bodies alike.
    rb.force_ = vec2(0);
    rb.movePosition_.reset();
    rb.moveRotation_.reset();
    rb.requested_ = false;
    if (rb.liveIndex_ < 0) {
        rb.liveIndex_ = static_cast<int>(live_.size());
        live_.emplace_back();
    }
    BodySync& r = live_[static_cast<size_t>(rb.liveIndex_)];
    // The record is replaced even when the body kept its slot, so no flag or pose from earlier
    // carries over.
    r = BodySync{};
    r.rb = &rb;
    r.body = rb.body_;
    r.object = &rb.gameObject();
    r.sig = ChainSig(rb.gameObject());
    r.parentSeen = rb.gameObject().parent();
    r.pos = vec2(p.x, p.y);
    // Read back from Box2D because WriteBack compares it for exact equality with the body's angle.
    r.angle = rb.body_->GetAngle();
    RefreshShape(rb);
}

// Prepares the short path in Sync. When the body's single collider sits on the body's own object,
// the record points at it, and a few compares can stand in for UpdateCollider. With two colliders,
// or one on a child object, the pointer is null and Sync goes through the list. Call this whenever
// colliders_ of a live body changes, or the record may point at a collider that has left.
void PhysicsWorld::RefreshShape(Rigidbody2D& rb) {
    rb.shapeDirty_ = true;
    if (rb.liveIndex_ < 0) return;
    BodySync& r = live_[static_cast<size_t>(rb.liveIndex_)];
    r.shape =
        rb.colliders_.size() == 1 && &rb.colliders_[0]->gameObject() == &rb.gameObject() ? rb.colliders_[0] : nullptr;
    // A value meant to differ from the record's signature, so the next sync looks at the collider
    // in full.
    r.shapeSig = ~0ull;
}

// Fills the gap with the last record and corrects that body's index. An index or reference into
// live_ held across this call may therefore mean another body.
void PhysicsWorld::RemoveLive(Rigidbody2D& rb) {
    int i = rb.liveIndex_;
    if (i < 0) return;
    if (static_cast<size_t>(i) + 1 != live_.size()) {
        live_[static_cast<size_t>(i)] = live_.back();
        live_[static_cast<size_t>(i)].rb->liveIndex_ = i;
    }
    live_.pop_back();
    rb.liveIndex_ = -1;
}

// The b2Body and its fixtures are kept for the next AddBody; without a live record, Sync and
// WriteBack pass it by.
void PhysicsWorld::DisableBody(Rigidbody2D& rb) {
    swarm_->Remove(rb);
    if (rb.body_) rb.body_->SetEnabled(false);
    RemoveLive(rb);
}

void PhysicsWorld::RemoveBody(Rigidbody2D& rb) {
    // Returns at once for a body that was not registered or is already removed.
    if (rb.world_ != this) return;
    // The shapes on this body go with it; their colliders look for a body again.
    for (Collider* c : rb.colliders_) {
        c->fixture_ = nullptr;
        c->attached_ = nullptr;
        c->attachmentKnown_ = false;
        // Enabled colliders queue for a new body now. A disabled one is queued by AddCollider when
        // it comes back, because its attachment is no longer known.
        if (c->liveIndex_ >= 0) PushIndexed(pending_, *c, &Collider::pendingIndex_);
    }
    rb.colliders_.clear();
    swarm_->Remove(rb);
    if (rb.body_) world_->DestroyBody(rb.body_);
    rb.body_ = nullptr;
    RemoveLive(rb);
    SwapRemove(allBodies_, rb, &Rigidbody2D::allIndex_);
    rb.world_ = nullptr;
}

// Registers the collider the first time and otherwise just queues work: the fixture is built at
// the next sync. If the attachment is still known, the search for a body is skipped.
void PhysicsWorld::AddCollider(Collider& c) {
    if (!c.world_) {
        c.world_ = this;
        PushIndexed(allColliders_, c, &Collider::allIndex_);
    }
    c.chainSig_ = ~0ull;  // build at the next sync
    if (c.attached_) RefreshShape(*c.attached_);
    PushIndexed(liveColliders_, c, &Collider::liveIndex_);
    if (!c.attachmentKnown_) PushIndexed(pending_, c, &Collider::pendingIndex_);
}

// The attachment stays, and so does a static body of its own, so enabling the collider again
// mainly needs a new fixture.
void PhysicsWorld::DisableCollider(Collider& c) {
    DestroyFixture(c);
    if (c.attached_) c.attached_->shapeDirty_ = true;
    SwapRemove(liveColliders_, c, &Collider::liveIndex_);
    SwapRemove(pending_, c, &Collider::pendingIndex_);
}

// Undoes both AddCollider and Attach. OnRemove and the destructor can both lead here; clearing
// world_ at the end makes the second one harmless.
void PhysicsWorld::RemoveCollider(Collider& c) {
    if (c.world_ != this) return;
    DestroyFixture(c);
    if (c.attached_) c.attached_->shapeDirty_ = true;
    Detach(c);
    SwapRemove(liveColliders_, c, &Collider::liveIndex_);
    SwapRemove(pending_, c, &Collider::pendingIndex_);
    SwapRemove(allColliders_, c, &Collider::allIndex_);
    c.world_ = nullptr;
}

void PhysicsWorld::DestroyFixture(Collider& c) {
    if (!c.fixture_) return;
    b2Body* b = c.fixture_->GetBody();
    b->DestroyFixture(c.fixture_);
    c.fixture_ = nullptr;
    // The body's mass has to be spread again over the fixtures that remain.
    if (c.attached_) c.attached_->massDirty_ = true;
}

// Leaves the collider without a body, whichever kind it had. The fixture goes first, because
// destroying the static body it sits on would free it and leave fixture_ pointing at nothing
// valid.
void PhysicsWorld::Detach(Collider& c) {
    DestroyFixture(c);
    c.swarmShape_ = false;
    if (c.attached_) {
        auto& list = c.attached_->colliders_;
        list.erase(std::remove(list.begin(), list.end(), &c), list.end());
        // After the erase, since it reads the size of the list.
        RefreshShape(*c.attached_);
        c.attached_ = nullptr;
    }
    if (c.ownBody_) {
        world_->DestroyBody(c.ownBody_);
        c.ownBody_ = nullptr;
    }
    SwapRemove(loose_, c, &Collider::looseIndex_);
    c.attachmentKnown_ = false;
}

// Finds the body the collider belongs to now, on its own object or above, and moves it there if
// that has changed. No shape is built here; the stale signature leaves that to UpdateCollider.
void PhysicsWorld::Attach(Collider& c) {
    Rigidbody2D* rb = c.gameObject().GetComponentInParent<Rigidbody2D>();
    // The last test is for a collider with no Rigidbody2D above it: null equals null, but this
    // counts as unchanged when its static body exists.
    if (c.attachmentKnown_ && rb == c.attached_ && (rb || c.ownBody_)) {
        c.parentSeen_ = c.gameObject().parent();
        c.chainSig_ = ~0ull;  // same body, perhaps a new placement on it
        if (rb) RefreshShape(*rb);
        return;
    }
    // Detach also resets attachmentKnown_, so the new state has to be written after it.
    Detach(c);
    c.attachmentKnown_ = true;
    c.chainSig_ = ~0ull;
    c.parentSeen_ = c.gameObject().parent();
    if (rb) {
        if (!rb->world_) {  // never enabled: known to us so its destruction detaches us
            rb->world_ = this;
            PushIndexed(allBodies_, *rb, &Rigidbody2D::allIndex_);
        }
        c.attached_ = rb;
        rb->colliders_.push_back(&c);
        rb->massDirty_ = true;
        RefreshShape(*rb);
    } else {
        vec3 p = c.transform().position();
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position.Set(p.x, p.y);
        def.angle = Heading(c.transform().rotation());
        // The static body takes position and angle; Box2D bodies have no scale, so that goes into
        // the shape's points.
        c.ownBody_ = world_->CreateBody(&def);
        PushIndexed(loose_, c, &Collider::looseIndex_);
    }
}

// Null while the attached Rigidbody2D has no b2Body, as in the swarm or before it is first
// enabled; UpdateCollider then builds no fixture.
b2Body* PhysicsWorld::BodyFor(Collider& c) { return c.attached_ ? c.attached_->body_ : c.ownBody_; }

// ---- keeping Box2D in step with the scene ----------------------------------------------------

void PhysicsWorld::SyncTransforms() { Sync(false, 0); }

// Works in a fixed order: settle which body each waiting collider is on, update live bodies and
// their shapes, then static bodies of their own, then colliders found to have a new parent, and
// last the bodies changing between Box2D and the swarm. For a step it also notes the poses to draw
// from and applies requested moves and forces. A query passes false, so those requests keep
// waiting for the step.
void PhysicsWorld::Sync(bool forStep, float dt) {
    kinematic_.clear();
    if (reattach_) {
        // A body appeared: colliders on static bodies of their own, or below another object's
        // body, may belong to it now.
        for (Collider* c : liveColliders_)
            if (!c->attached_ || &c->attached_->gameObject() != &c->gameObject() || (!c->fixture_ && !c->swarmShape_))
                PushIndexed(pending_, *c, &Collider::pendingIndex_);
        reattach_ = false;
    }
    // Just the attachments are settled here, because the passes below build the shapes.
    ResolvePending(false);
    // One pass over the records; what they point at is fetched a few bodies ahead (memory
    // latency, not work, is what this loop costs). An unchanged body with one collider on its
    // own object reads one line of its component, its object and its collider.
    constexpr size_t kAhead = 6;
    const size_t n = live_.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const BodySync& a = live_[i + kAhead];
            __builtin_prefetch(&a.rb->bodyType);
            __builtin_prefetch(&a.object->transform());  // beside its layer and parent
            if (a.shape) __builtin_prefetch(&a.shape->isTrigger);
        }
        BodySync& r = live_[i];
        Rigidbody2D& rb = *r.rb;
        // Taking the body out now would put another record into slot i and drop one from the end
        // while the loop still counts to n.
        if (rb.swarm) {
            migrating_.push_back(&rb);  // goes to the swarm after this pass, requests and all
            continue;
        }
        // Code writes these fields directly, so a change shows only against the copies last given
        // to Box2D.
        if (rb.bodyType != rb.appliedType_ || rb.mass != rb.appliedMass_ || rb.drag != rb.appliedDrag_ ||
            rb.angularDrag != rb.appliedAngularDrag_ || rb.gravityScale != rb.appliedGravity_ ||
            rb.constraints != rb.appliedConstraints_)
            SyncBodyFields(rb);
        {
            GameObject& o = *r.object;
            // A root object's chain is itself: one compare tells it was not moved by code.
            if (o.parent() || r.parentSeen || o.transform().version() != r.sig) SyncBodyPose(r);
        }
        if (Collider* c = r.shape) {
            GameObject& o = *r.object;
            // If all of this holds, nothing the fixture depends on has changed. A collider whose
            // shape could not be built has no fixture, so it fails the test and is tried again at
            // each sync.
            if (c->liveIndex_ >= 0 &&
                !(r.shapeSig == r.sig && c->fixture_ && c->attachmentKnown_ && o.parent() == c->parentSeen_ &&
                  o.layer() == c->layer_ && c->isTrigger == c->sensor_ && !c->ParamsChanged())) {
                UpdateCollider(*c);
                r.shapeSig = c->chainSig_;  // stays stale (so checked again) if it went to pending_
            }
        } else {
            for (Collider* c : rb.colliders_)
                if (c->liveIndex_ >= 0) UpdateCollider(*c);
        }
        // After the colliders, since the density that gives the wanted mass depends on their final
        // areas.
        if (rb.massDirty_) ApplyMass(rb);
        if (forStep) {
            // The pose to draw from until the next step. It is taken after SyncBodyPose, so a
            // teleport by code is not drawn as a slide.
            r.fromPos = r.pos;
            r.fromRot = r.object->transform().rotation();
            r.from = true;
        }
        // The freeze bits and kRestore share one word, so kRestore must stay outside the bits of
        // FreezeAll. The copy lets WriteBack do without the component for an ordinary body.
        r.flags = (r.flags & kRestore) | static_cast<uint32_t>(rb.constraints & Rigidbody2D::FreezeAll);
        if (forStep && (rb.requested_ || (rb.constraints & Rigidbody2D::FreezePosition))) ApplyRequests(r, dt);
        if (rb.appliedType_ == Rigidbody2D::BodyType::Kinematic) kinematic_.push_back(&rb);
    }
    // These have no record in live_, so the loop above did not reach them.
    for (Collider* c : loose_)
        if (c->liveIndex_ >= 0) UpdateCollider(*c);
    // The passes above are over, so this time the shape and the mass are brought up to date at
    // once.
    ResolvePending(true);  // colliders whose parent changed just now
    // Bodies whose `swarm` changed since they were enabled change sides, keeping their motion.
    for (Rigidbody2D* rb : migrating_) {
        // The motion travels in the pending fields, as the b2Body that holds it is destroyed
        // below.
        rb->pendingVelocity_ = V2(rb->body_->GetLinearVelocity());
        rb->pendingAngularVelocity_ = rb->body_->GetAngularVelocity();
        // Done one by one so that each collider's fixture_ is cleared; DestroyBody alone would
        // free the fixtures and leave the pointers behind.
        for (Collider* c : rb->colliders_) DestroyFixture(*c);
        world_->DestroyBody(rb->body_);
        rb->body_ = nullptr;
        RemoveLive(*rb);
        rb->swarmSeen_ = false;
        swarm_->Add(*rb, true);
    }
    migrating_.clear();
    // Fills the list again, now with bodies going the other way, from the swarm to Box2D, which is
    // why it was cleared just before.
    swarm_->Sync(forStep, dt, migrating_);
    for (Rigidbody2D* rb : migrating_) {
        swarm_->Remove(*rb);
        AddBody(*rb);
        rb->body_->SetLinearVelocity(B2(rb->pendingVelocity_));
        rb->body_->SetAngularVelocity(rb->pendingAngularVelocity_);
        for (Collider* c : rb->colliders_) {
            c->swarmShape_ = false;
            // Makes UpdateCollider work out the placement afresh.
            c->chainSig_ = ~0ull;
            UpdateCollider(*c);
        }
        // The pass that gives the other bodies their mass is already over, so it is done here.
        ApplyMass(*rb);
        if (forStep && (rb->requested_ || (rb->constraints & Rigidbody2D::FreezePosition)))
            ApplyRequests(live_[static_cast<size_t>(rb->liveIndex_)], dt);
    }
    migrating_.clear();
}

// Empties the queue from the back and attaches each collider. With update set, its shape and its
// body's mass follow at once; otherwise the caller's later passes have to do that.
void PhysicsWorld::ResolvePending(bool update) {
    while (!pending_.empty()) {
        Collider* c = pending_.back();
        pending_.pop_back();
        // Reset along with the pop, or PushIndexed would take the collider for still waiting and
        // refuse it next time.
        c->pendingIndex_ = -1;
        Attach(*c);
        if (!update) continue;
        UpdateCollider(*c);
        if (c->attached_ && c->attached_->massDirty_) ApplyMass(*c->attached_);
    }
}

void PhysicsWorld::SyncBodyFields(Rigidbody2D& rb) {
    b2Body* b = rb.body_;
    if (rb.bodyType != rb.appliedType_) {
        b->SetType(B2Type(rb.bodyType));
        rb.appliedType_ = rb.bodyType;
        // SetType makes Box2D recompute the mass from the fixtures, so the exact mass has to be
        // set again.
        rb.massDirty_ = true;
    }
    if (rb.drag != rb.appliedDrag_) b->SetLinearDamping(rb.appliedDrag_ = rb.drag);
    if (rb.angularDrag != rb.appliedAngularDrag_) b->SetAngularDamping(rb.appliedAngularDrag_ = rb.angularDrag);
    if (rb.gravityScale != rb.appliedGravity_) b->SetGravityScale(rb.appliedGravity_ = rb.gravityScale);
    if (rb.constraints != rb.appliedConstraints_) {
        bool fixed = (rb.constraints & Rigidbody2D::FreezeRotation) != 0;
        // Freezing a position axis also changes the constraints but does not concern Box2D's
        // rotation flag; position freezes are enforced in ApplyRequests and WriteBack. Flipping
        // the flag resets the mass data, hence the mark.
        if (fixed != b->IsFixedRotation()) {
            b->SetFixedRotation(fixed);
            rb.massDirty_ = true;
        }
        rb.appliedConstraints_ = rb.constraints;
    }
    // appliedMass_ is left as it is, because ApplyMass updates it.
    if (rb.mass != rb.appliedMass_) rb.massDirty_ = true;
}

// Carries a move made by code from the object to the body. The signature is the transform's own
// version for a root object and ChainSig for one with a parent, so that a moved ancestor is
// noticed too. Equal signatures and the same parent end the work before any pose is computed.
void PhysicsWorld::SyncBodyPose(BodySync& r) {
    GameObject& o = *r.object;
    const GameObject* parent = o.parent();
    uint64_t sig = parent ? ChainSig(o) : o.transform().version();
    if (sig == r.sig && parent == r.parentSeen) return;
    r.sig = sig;
    r.parentSeen = parent;
    Transform& t = o.transform();
    vec3 p3 = t.position();
    vec2 p(p3.x, p3.y);
    b2Body* b = r.body;
    float bodyAngle = b->GetAngle();
    // Wrapped so that the angle does not jump by a full turn: a heading of 0.1 against a body
    // angle of 6.2 gives about 0.18, not -6.1, and the body goes on to 6.38.
    float dAngle = WrapPi(PlanarHeading(t.rotation(), bodyAngle) - bodyAngle);
    // A new signature need not mean a new pose; within the tolerance the body is left alone.
    if (Near(p, V2(b->GetPosition())) && std::fabs(dAngle) <= 1e-6f) return;
    // Moved by code: teleport, keeping the angle continuous.
    b->SetTransform(B2(p), bodyAngle + dAngle);
    // The record must match the body again, or WriteBack would take the teleport for movement made
    // by the step.
    r.pos = p;
    r.angle = b->GetAngle();
}

// Brings one collider's fixture up to date, asking the cheap questions first: attachment,
// hierarchy, layer, trigger flag and own fields, and finally whether the built geometry differs.
// If the attachment is unknown or the parent has changed, the collider is only queued, because
// attaching it edits the very lists the caller may be walking.
void PhysicsWorld::UpdateCollider(Collider& c) {
    GameObject& o = c.gameObject();
    if (!c.attachmentKnown_ || o.parent() != c.parentSeen_) {
        PushIndexed(pending_, c, &Collider::pendingIndex_);
        return;
    }
    b2Body* body = BodyFor(c);
    if (!body) return;

    uint64_t sig = ChainSig(o);
    bool frameChanged = false;
    if (sig != c.chainSig_) {
        c.chainSig_ = sig;
        Transform& t = o.transform();
        ShapeFrame f;
        if (c.attached_ && &c.attached_->gameObject() != &o) {
            // Local placements from this object up to the body's, then the body object's scale.
            GameObject& top = c.attached_->gameObject();
            // Works outward from the collider's object, applying each ancestor's placement to the
            // result so far. With unit scales, an object at (1, 0) below a parent at (0, 2) turned
            // by 90 degrees takes f.t from (0, 0) to (1, 0) and then to (0, 3). The loop stops
            // before the body's object, whose position and rotation the b2Body already has.
            for (GameObject* g = &o; g && g != &top; g = g->parent()) {
                Transform& gt = g->transform();
                vec3 lp = gt.localPosition(), ls = gt.localScale();
                float a = Heading(gt.localRotation());
                vec2 rx(std::cos(a), std::sin(a)), ry(-rx.y, rx.x);
                ShapeFrame local{vec2(lp.x, lp.y), rx * ls.x, ry * ls.y};
                f = ShapeFrame{local.Apply(f.t), local.c0 * f.c0.x + local.c1 * f.c0.y,
                               local.c0 * f.c1.x + local.c1 * f.c1.y};
            }
            vec3 bs = top.transform().lossyScale();
            f = ShapeFrame{f.t * vec2(bs.x, bs.y), f.c0 * vec2(bs.x, bs.y), f.c1 * vec2(bs.x, bs.y)};
        } else {
            // Here the body carries the object's own position and angle, so just the scale is
            // left: (2, 3) gives the columns (2, 0) and (0, 3).
            vec3 s = t.lossyScale();
            f = ShapeFrame{vec2(0), vec2(s.x, 0), vec2(0, s.y)};
        }
        frameChanged = !(f == c.frame_);
        c.frame_ = f;
        // The static body has no component or record to move it, so it follows its object from
        // here.
        if (c.ownBody_) {
            vec3 p = t.position();
            float a = Heading(t.rotation());
            if (!Near(vec2(p.x, p.y), V2(c.ownBody_->GetPosition())) ||
                std::fabs(WrapPi(a - c.ownBody_->GetAngle())) > 1e-6f)
                c.ownBody_->SetTransform(b2Vec2(p.x, p.y), a);
        }
    }

    int layer = o.layer();
    bool sensor = c.isTrigger;
    if (c.fixture_ && !frameChanged && layer == c.layer_ && sensor == c.sensor_ && !c.ParamsChanged()) return;

    ShapeSpec spec;
    const char* why = "";
    c.RememberParams();
    // On failure the old fixture is removed, so that no outdated shape goes on colliding. The
    // warning comes once and is armed again after a successful build.
    if (!c.BuildShape(c.frame_, spec, why)) {
        if (c.fixture_) DestroyFixture(c);
        if (!c.warnedBadShape_) {
            Log::Warning("{}: no physics shape: {}", c.DebugName(), why);
            c.warnedBadShape_ = true;
        }
        return;
    }
    c.warnedBadShape_ = false;
    // Different inputs can give the same geometry: size 2 at scale 0.5 matches size 1 at scale 1.
    // The fixture is then left as it is.
    if (c.fixture_ && spec == c.spec_ && layer == c.layer_ && sensor == c.sensor_) return;

    b2CircleShape circle;
    b2PolygonShape poly;
    b2Vec2 pts[ShapeSpec::kMaxPoints];
    if (spec.circle) {
        circle.m_p = B2(spec.center);
        circle.m_radius = spec.radius;
    } else {
        for (int i = 0; i < spec.count; ++i) pts[i] = B2(spec.points[i]);
        poly.Set(pts, spec.count);
    }
    b2Shape& shape = spec.circle ? static_cast<b2Shape&>(circle) : static_cast<b2Shape&>(poly);

    if (!c.fixture_) {
        b2FixtureDef def;
        // Box2D copies the shape, so the local circle or polygon may go out of scope. For a
        // dynamic body the density is provisional, as SetExactMass replaces it.
        def.shape = &shape;
        def.density = sensor ? 0.0f : 1.0f;
        def.isSensor = sensor;
        def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
        c.layer_ = layer;
        c.fixture_ = body->CreateFixture(&def);
        ++c.fixtureGen_;
    } else {
        // The casts below rely on a collider building the same kind of shape each time; going from
        // circle to polygon on a live fixture would write over an object of another type.
        if (!(spec == c.spec_)) {
            // Reshape in place: the fixture's contacts live on, so a trigger being resized (a
            // shrinking character, a growing wave) does not report what it already touches again.
            if (spec.circle)
                *static_cast<b2CircleShape*>(c.fixture_->GetShape()) = circle;
            else
                *static_cast<b2PolygonShape*>(c.fixture_->GetShape()) = poly;
            body->SetTransform(body->GetPosition(), body->GetAngle());  // refreshes the broad-phase boxes
        }
        if (layer != c.layer_) {
            // The filter reads layer_, so it must hold the new value by the time Box2D asks again.
            c.layer_ = layer;
            c.fixture_->Refilter();
        }
        if (sensor != c.sensor_) c.fixture_->SetSensor(sensor);
    }
    // Stored at the end, as the comparisons above need the previous values.
    c.spec_ = spec;
    c.sensor_ = sensor;
    if (c.attached_) c.attached_->massDirty_ = true;
}

void PhysicsWorld::ApplyMass(Rigidbody2D& rb) {
    rb.massDirty_ = false;
    rb.appliedMass_ = rb.mass;
    SetExactMass(rb.body_, rb.mass);
}

// Spreads the wanted mass over the solid fixtures by area. At density 1 a shape's mass is its
// area, so a mass of 6 on areas 1 and 2 gives density 2 and parts of 2 and 4. Sensors get density
// 0 and add nothing. A mass below 1e-4 is raised to that, since a dynamic body needs a positive
// one.
void PhysicsWorld::SetExactMass(b2Body* b, float bodyMass) {
    if (!b || b->GetType() != b2_dynamicBody) return;
    float mass = std::max(bodyMass, 1e-4f);
    float area = 0;
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
        if (f->IsSensor()) continue;
        b2MassData md;
        f->GetShape()->ComputeMass(&md, 1.0f);
        area += md.mass;
    }
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
        f->SetDensity(f->IsSensor() || area <= 0 ? 0.0f : mass / area);
    b->ResetMassData();
    b2MassData md;
    b->GetMassData(&md);
    // Without solid area, as on a body with triggers alone, the mass sits at the body's origin
    // with no rotational inertia, so torque does not turn it.
    if (area <= 0 || md.mass <= 0) {
        md.mass = mass;
        md.center.SetZero();
        md.I = 0;
    } else {
        // Exactly the mass asked for, whatever the rounding of density times area.
        md.I *= mass / md.mass;
        md.mass = mass;
    }
    b->SetMassData(&md);
}

// Turns waiting moves, turns and forces into Box2D state just before the step. A kinematic body
// borrows the velocity that covers the distance in one step, so it sweeps through what lies
// between: 0.1 units in 0.02 seconds needs a velocity of 5. Other bodies, and moves too long for
// one step, are teleported.
void PhysicsWorld::ApplyRequests(BodySync& r, float dt) {
    Rigidbody2D& rb = *r.rb;
    int freeze = rb.constraints & Rigidbody2D::FreezePosition;
    if (!rb.requested_ && !freeze) return;
    rb.requested_ = false;
    if (!rb.movePosition_ && !rb.moveRotation_ && rb.force_ == vec2(0) && !freeze) return;
    b2Body* b = rb.body_;
    bool kinematic = b->GetType() == b2_kinematicBody;
    bool moving = false;
    if (rb.movePosition_) {
        vec2 target = *rb.movePosition_;
        rb.movePosition_.reset();
        vec2 delta = target - V2(b->GetPosition());
        // Box2D caps a step's travel; a longer move is a jump, not a sweep.
        if (kinematic && dt > 0 && glm::length(delta) < 0.95f * b2_maxTranslation) {
            // WriteBack gives this velocity back, so the borrowed one lasts for a single step.
            rb.savedVelocity_ = V2(b->GetLinearVelocity());
            r.flags |= kRestore;
            b->SetLinearVelocity(B2(delta / dt));
            moving = true;
        } else {
            b->SetTransform(B2(target), b->GetAngle());
        }
        // A frozen axis is held at this position after the step: at the target if a move was
        // requested, else where the body is. A freeze thus stops forces and contacts but not a
        // requested move.
        rb.expectedPos_ = target;
    } else {
        rb.expectedPos_ = V2(b->GetPosition());
    }
    if (rb.moveRotation_) {
        float target = *rb.moveRotation_;
        rb.moveRotation_.reset();
        // Goes the short way round: from 3.0 to -3.0 is a turn of about 0.28 forward, not 6 back.
        float delta = WrapPi(target - b->GetAngle());
        if (kinematic && dt > 0 && std::fabs(delta) < 0.95f * b2_maxRotation) {
            rb.savedAngularVelocity_ = b->GetAngularVelocity();
            r.flags |= kRestore;
            b->SetAngularVelocity(delta / dt);
        } else {
            b->SetTransform(b->GetPosition(), b->GetAngle() + WrapPi(target - b->GetAngle()));
        }
    }
    if (rb.force_ != vec2(0)) {
        // Just dynamic bodies take the force, but it is cleared for the others too, so it does not
        // act later if the body's type changes.
        if (b->GetType() == b2_dynamicBody) b->ApplyForceToCenter(B2(rb.force_), true);
        rb.force_ = vec2(0);
    }
    // During a requested move the velocity must stay even on a frozen axis, or the body would not
    // reach its target.
    if (freeze && !moving) {
        b2Vec2 v = b->GetLinearVelocity();
        if (freeze & Rigidbody2D::FreezePositionX) v.x = 0;
        if (freeze & Rigidbody2D::FreezePositionY) v.y = 0;
        b->SetLinearVelocity(v);
    }
}

// Brings the result of the step back to the object. It first returns borrowed velocities, then
// puts frozen axes back in place, and writes the transform only if the pose differs from the
// recorded one.
void PhysicsWorld::WriteBack(BodySync& r) {
    b2Body* b = r.body;
    vec2 pos = V2(b->GetPosition());
    // Constraints and borrowed velocities as the sync left them: no game code ran since.
    if (r.flags & (kRestore | Rigidbody2D::FreezePosition)) {
        Rigidbody2D& rb = *r.rb;
        r.flags &= ~kRestore;
        if (rb.savedVelocity_) {
            b->SetLinearVelocity(B2(*rb.savedVelocity_));
            rb.savedVelocity_.reset();
        }
        if (rb.savedAngularVelocity_) {
            b->SetAngularVelocity(*rb.savedAngularVelocity_);
            rb.savedAngularVelocity_.reset();
        }
        // Clearing the velocity before the step is not enough, as gravity and contacts act during
        // it. A body held at x = 2 that ends at 2.03 is put back to 2, and the speed it gained on
        // that axis is removed.
        if (uint32_t freeze = r.flags & Rigidbody2D::FreezePosition) {
            b2Vec2 v = b->GetLinearVelocity();
            vec2 held = pos;
            if (freeze & Rigidbody2D::FreezePositionX) {
                held.x = rb.expectedPos_.x;
                v.x = 0;
            }
            if (freeze & Rigidbody2D::FreezePositionY) {
                held.y = rb.expectedPos_.y;
                v.y = 0;
            }
            b->SetLinearVelocity(v);
            if (held != pos) {
                b->SetTransform(B2(held), b->GetAngle());
                pos = held;
            }
        }
    }
    float angle = b->GetAngle();
    bool rotate = !(r.flags & Rigidbody2D::FreezeRotation) && angle != r.angle;
    // A body at rest gets no transform write, so its signature still matches at the next sync.
    if (pos == r.pos && !rotate) return;
    GameObject& o = *r.object;
    Transform& t = o.transform();
    const bool root = r.parentSeen == nullptr;  // checked at the sync
    if (rotate) {
        // Adds just the turn since the last record to the object's rotation, so a tilt about
        // another axis is kept.
        quat turn = glm::angleAxis(angle - r.angle, vec3(0, 0, 1));
        t.SetPositionAndRotation(vec3(pos, t.position().z), turn * t.rotation());
    } else {
        t.SetPositionKeepingZ(pos);  // the common case, without walks
    }
    r.pos = pos;
    r.angle = angle;
    uint64_t sig = root ? t.version() : ChainSig(o);
    // Moving or turning the body's object leaves its own collider's placement on the body as it was.
    if (r.shapeSig == r.sig) r.shapeSig = sig;
    // Marks this move as the world's own; otherwise the next sync would take it for one made by
    // code.
    r.sig = sig;
}

// ---- the step --------------------------------------------------------------------------------

void DrawBetweenSteps(const Rigidbody2D& rb, const Transform& t, vec2 stepPos, vec2 fromPos, quat fromRot,
                      float fraction) {
    const vec3 now = t.position();
    // A move already requested for the next step is drawn at its target right away, without
    // blending.
    if (const auto& move = rb.requestedPosition()) {
        t.SetDrawnPose(vec3(*move, now.z), t.rotation());
        return;
    }
    if (!Near(vec2(now.x, now.y), stepPos)) return;  // moved by code since the step
    const quat rot = t.rotation();
    if (fromPos == stepPos && fromRot == rot) return;
    // At a fraction of 0.25, a body that went from x = 2 to x = 6 is drawn at 3.
    const vec2 p = fromPos + (stepPos - fromPos) * fraction;
    t.SetDrawnPose(vec3(p, now.z), glm::slerp(fromRot, rot, fraction));
}

void PhysicsWorld::PrepareDraw(float fraction) {
    // A body added since the last step has no starting pose yet and is not blended.
    for (const BodySync& r : live_)
        if (r.from) DrawBetweenSteps(*r.rb, r.object->transform(), r.pos, r.fromPos, r.fromRot, fraction);
    swarm_->PrepareDraw(fraction);
}

void PhysicsWorld::PhysicsStep(float dt) {
    // Refuses a step started from within this one, before the bodies and contacts are settled.
    if (stepping_) return;
    stepping_ = true;
    Sync(true, dt);
    swarm_->BeginStep();
    // Eight velocity and three position iterations. The filter and the listener are called from in
    // here.
    world_->Step(dt, 8, 3);
    constexpr size_t kAhead = 6;
    const size_t n = live_.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) {
            const BodySync& a = live_[i + kAhead];
            __builtin_prefetch(&a.body->GetPosition());
            __builtin_prefetch(&a.body->GetWorldCenter());  // beside the angle
            __builtin_prefetch(&a.object->transform(), 1);
        }
        WriteBack(live_[i]);
    }
    swarm_->FinishStep(dt);
    // The swarm's contacts become the same kind of event as Box2D's, so Dispatch treats both
    // alike. Their normal has to run from a to b as well, because Dispatch flips it for one side.
    for (const BodySwarm::Contact& c : swarm_->contacts()) {
        ContactEvent ev;
        ev.a = c.a;
        ev.b = c.b;
        ev.trigger = c.trigger;
        ev.count = c.shape.count;
        ev.normal = c.shape.normal;
        for (int i = 0; i < ev.count; ++i) {
            ev.points[i] = c.shape.points[i];
            ev.separations[i] = c.shape.separations[i];
        }
        events_.push_back(std::move(ev));
    }
    KinematicContacts();
    // Cleared before the hooks run, so a hook may start a step of its own; Dispatch allows for
    // being entered again.
    stepping_ = false;
    Dispatch();
}

void PhysicsWorld::KinematicContacts() {
    // Box2D pairs kinematic bodies only with dynamic ones; players and bullets moved kinematically
    // still need to meet static walls and water triggers, so those pairs are found here.
    // The pairs touching now, in a list kept between steps (a handful at most: searched in place).
    std::vector<uint64_t>& touching = touchingScratch_;
    touching.clear();
    for (Rigidbody2D* rb : kinematic_) {  // no hook has run since the sync gathered them
        b2Body* body = rb->body_;
        if (body->GetType() != b2_kinematicBody) continue;
        for (b2Fixture* fa = body->GetFixtureList(); fa; fa = fa->GetNext()) {
            Gather query(found_);
            // The boxes just narrow the search; SolidContact below decides on the real shapes.
            world_->QueryAABB(&query, fa->GetAABB(0));
            for (b2Fixture* fb : found_) {
                b2Body* other = fb->GetBody();
                // Pairs with a dynamic body come from Box2D itself through the listener and would
                // be reported twice.
                if (other == body || other->GetType() == b2_dynamicBody) continue;
                Collider* ca = ColliderOf(fa);
                Collider* cb = ColliderOf(fb);
                if (!ca || !cb || !ShouldCollide(*ca, *cb)) continue;
                // Putting the smaller serial first gives a pair one key from either side: serials
                // 3 and 7 both ways give (3 << 32) ^ 7. Two kinematic bodies find each other
                // twice, and the search below drops the second find. Keys stay distinct as long as
                // serials fit in 32 bits.
                uint64_t lo = std::min(ca->serial_, cb->serial_), hi = std::max(ca->serial_, cb->serial_);
                uint64_t key = (lo << 32) ^ hi;
                if (std::find(touching.begin(), touching.end(), key) != touching.end()) continue;
                // Box2D's collide functions want the polygon first.
                b2Fixture* f1 = fa;
                b2Fixture* f2 = fb;
                if (f1->GetType() == b2Shape::e_circle && f2->GetType() == b2Shape::e_polygon) std::swap(f1, f2);
                ShapeContact m;
                if (!SolidContact(*f1->GetShape(), f1->GetBody()->GetTransform(), *f2->GetShape(),
                                  f2->GetBody()->GetTransform(), &m))
                    continue;
                touching.push_back(key);
                // A pair that already touched in the last step raises no event, so hooks hear of
                // the start of a contact and not of each step it lasts. The binary search needs
                // the list sorted, which is done at the end of this function.
                if (std::binary_search(kinematicTouching_.begin(), kinematicTouching_.end(), key)) continue;
                ContactEvent ev;
                // Taken from f1 and f2 and not from fa and fb, because the normal belongs to the
                // order after the swap.
                ev.a = ColliderOf(f1);
                ev.b = ColliderOf(f2);
                ev.trigger = f1->IsSensor() || f2->IsSensor();
                if (!ev.trigger) {
                    ev.count = m.count;
                    ev.normal = m.normal;
                    for (int i = 0; i < ev.count; ++i) {
                        ev.points[i] = m.points[i];
                        ev.separations[i] = m.separations[i];
                    }
                }
                events_.push_back(std::move(ev));
            }
        }
    }
    // Pairs that have parted are missing from the new list, so they are reported again if they
    // meet again. The swap leaves the old list as the scratch buffer for the next step.
    std::sort(touching.begin(), touching.end());
    kinematicTouching_.swap(touching);
}

namespace {
// Every enabled component of the collider's object, then of its body's object if that differs.
template <class Fn>
void Deliver(Collider& c, const char* hook, std::vector<Ref<Component>>& targets, Fn&& fn) {
    GameObject* objects[2] = {&c.gameObject(), nullptr};
    if (Rigidbody2D* rb = c.attachedRigidbody(); rb && &rb->gameObject() != objects[0]) objects[1] = &rb->gameObject();
    for (GameObject* o : objects) {
        if (!o) continue;
        targets.clear();
        // Copied into Refs before any hook runs, since a hook may add or remove components while
        // they are being visited, or destroy one whose turn has not come.
        for (auto& comp : o->components()) targets.emplace_back(comp.get());
        for (auto& r : targets) {
            Component* comp = r.Get();
            if (!comp || !comp->isActiveAndEnabled()) continue;
            Scene::Guard(*comp, hook, [&] { fn(*comp); });
        }
    }
}
}  // namespace

void PhysicsWorld::Dispatch() {
    // The events of this step move to a list of their own (hooks may add more for the next one);
    // both lists keep their room between steps. A dispatch from inside a hook makes its own.
    std::vector<ContactEvent> events = std::move(spareEvents_);
    events.clear();
    events.swap(events_);
    Collision col;
    // The contact list borrows a kept buffer too, and gives it back at the end.
    col.contacts.swap(spareContacts_);
    for (ContactEvent& ev : events) {
        Collider* a = ev.a.Get();
        Collider* b = ev.b.Get();
        // A hook of an earlier event may have destroyed or disabled one of the two; the contact is
        // then dropped for both sides.
        if (!a || !b || !a->isActiveAndEnabled() || !b->isActiveAndEnabled()) continue;
        // Both colliders are told: side 0 delivers to a with b as the other one, and side 1 the
        // reverse.
        for (int side = 0; side < 2; ++side) {
            Collider* ours = (side == 0 ? ev.a : ev.b).Get();
            Collider* other = (side == 0 ? ev.b : ev.a).Get();
            if (!ours || !other) break;  // destroyed at once by the first side's hooks
            if (ev.trigger) {
                Deliver(*ours, "OnTrigger", targets_, [other](Component& comp) { comp.OnTrigger(*other); });
                continue;
            }
            col.contacts.clear();
            col.collider = other;
            col.otherCollider = ours;
            col.rigidbody = other->attachedRigidbody();
            // Box2D's normal runs from a to b; ours must point from the other toward us.
            vec2 n = side == 0 ? -ev.normal : ev.normal;
            for (int i = 0; i < ev.count; ++i) col.contacts.push_back({ev.points[i], n, ev.separations[i]});
            Deliver(*ours, "OnCollision", targets_, [&col](Component& comp) { comp.OnCollision(col); });
        }
    }
    events.clear();
    spareEvents_ = std::move(events);
    col.contacts.clear();
    spareContacts_.swap(col.contacts);
}

// ---- queries ---------------------------------------------------------------------------------

bool PhysicsWorld::Accepts(const Collider& c, uint32_t mask) const {
    // Uses the object's current layer, not the one stored with the fixture. Layer 8 passes when
    // bit 8 of the mask, worth 256, is set.
    int layer = c.gameObject().layer();
    return ((mask >> layer) & 1u) && (queriesHitTriggers || !c.isTrigger);
}

namespace {

// Nearest the camera (smallest z); ties go to the later collider.
bool Above(Collider* a, Collider* b) {
    // No best candidate yet, so the first one found wins.
    if (!b) return true;
    float za = a->transform().position().z, zb = b->transform().position().z;
    if (za != zb) return za < zb;
    return a->serial() > b->serial();
}
}  // namespace

// Syncs first so that changes made since the last step count. Box2D offers the fixtures near the
// point and TestPoint checks them exactly; the swarm's shapes are then tried as well, and one
// ranking covers both.
Collider* PhysicsWorld::OverlapPoint(vec2 p, uint32_t mask) {
    SyncTransforms();
    Gather g(found_);
    b2AABB box;
    // Slightly larger than the point, so that rounding does not miss a box whose edge runs through
    // it.
    box.lowerBound = b2Vec2(p.x - 1e-4f, p.y - 1e-4f);
    box.upperBound = b2Vec2(p.x + 1e-4f, p.y + 1e-4f);
    world_->QueryAABB(&g, box);
    Collider* best = nullptr;
    for (b2Fixture* f : g.found) {
        Collider* c = ColliderOf(f);
        // A swarm body may have a fixture in Box2D too. It is skipped here and tested in the swarm
        // loop below, so it does not count twice.
        if (!c || c->swarmShape_ || !Accepts(*c, mask) || !f->TestPoint(B2(p))) continue;
        if (Above(c, best)) best = c;
    }
    swarm_->ForEachShape([&](Collider& c) {
        if (Accepts(c, mask) && swarm_->TestPoint(c, p) && Above(&c, best)) best = &c;
    });
    return best;
}

std::vector<Collider*> PhysicsWorld::OverlapCircleAll(vec2 center, float radius, uint32_t mask) {
    SyncTransforms();
    std::vector<Collider*> out;
    // Negated so that a NaN radius gives an empty result, as a negative one does. A radius of 0 is
    // allowed and acts almost as a point.
    if (!(radius >= 0)) return out;
    b2CircleShape circle;
    circle.m_radius = std::max(radius, 1e-6f);
    b2Transform at(B2(center), b2Rot(0));
    Gather g(found_);
    b2AABB box;
    box.lowerBound = b2Vec2(center.x - radius, center.y - radius);
    box.upperBound = b2Vec2(center.x + radius, center.y + radius);
    world_->QueryAABB(&g, box);
    for (b2Fixture* f : g.found) {
        Collider* c = ColliderOf(f);
        if (!c || c->swarmShape_ || !Accepts(*c, mask)) continue;
        if (b2TestOverlap(&circle, 0, f->GetShape(), 0, at, f->GetBody()->GetTransform())) out.push_back(c);
    }
    swarm_->ForEachShape([&](Collider& c) {
        if (Accepts(c, mask) && swarm_->TestCircle(c, center, radius)) out.push_back(&c);
    });
    return out;
}

Collider* PhysicsWorld::OverlapCircle(vec2 center, float radius, uint32_t mask) {
    // Stays null when nothing overlaps.
    Collider* best = nullptr;
    for (Collider* c : OverlapCircleAll(center, radius, mask))
        if (Above(c, best)) best = c;
    return best;
}

std::optional<RaycastHit2D> PhysicsWorld::Linecast(vec2 a, vec2 b, uint32_t mask) {
    vec2 d = b - a;
    float length = glm::length(d);
    // Refuses NaN and infinite end points, and lines whose length overflows.
    if (!std::isfinite(length)) return std::nullopt;
    // A line that starts inside a collider meets it at once.
    if (Collider* inside = OverlapPoint(a, mask)) {
        RaycastHit2D hit;
        hit.collider = inside;
        hit.point = a;
        // Faces back along the line. A line of no length has no direction, and dividing by it
        // would give NaN.
        hit.normal = length > 0 ? -d / length : vec2(0);
        return hit;
    }
    // The point test above has fully answered a line of no length, and Box2D's ray cast needs two
    // different points.
    if (length <= 0) return std::nullopt;
    struct Cast : b2RayCastCallback {
        const PhysicsWorld* world;
        uint32_t mask;
        std::optional<RaycastHit2D> hit;
        float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
            Collider* c = ColliderOf(f);
            if (!c || c->swarmShape_ || !world->Accepts(*c, mask)) return -1;  // look through it
            hit = RaycastHit2D{c, V2(point), V2(normal), 0, fraction};
            // Returning the fraction cuts the ray off here, so later reports can only be nearer
            // and the last one kept is the closest. The -1 above ignores the fixture and leaves
            // the ray as it is.
            return fraction;
        }
    } cast;
    cast.world = this;
    cast.mask = mask;
    world_->RayCast(&cast, B2(a), B2(b));
    swarm_->ForEachShape([&](Collider& c) {
        float fraction = 1;
        vec2 normal;
        if (!Accepts(c, mask) || !swarm_->RayCast(c, a, b, fraction, normal)) return;
        // Fractions are measured along the same line on both sides, so they compare directly; on a
        // tie the hit already found stays.
        if (cast.hit && cast.hit->fraction <= fraction) return;
        cast.hit = RaycastHit2D{&c, a + d * fraction, normal, 0, fraction};
    });
    if (cast.hit) cast.hit->distance = cast.hit->fraction * length;
    return cast.hit;
}

std::optional<RaycastHit2D> PhysicsWorld::Raycast(vec2 origin, vec2 direction, float distance, uint32_t mask) {
    float len = glm::length(direction);
    // Both tests are negated so that NaN is refused along with a zero direction or a negative
    // distance.
    if (!(len > 0) || !(distance >= 0)) return std::nullopt;
    constexpr float kFar = 1e5f;  // "unlimited", still well inside float precision for Box2D
    // Also makes an infinite distance usable, since Linecast refuses end points that are not
    // finite.
    distance = std::min(distance, kFar);
    // The direction is normalised here, so (0, 5) with a distance of 10 ends 10 units up and not
    // 50.
    return Linecast(origin, origin + direction / len * distance, mask);
}

// Looks the world up through the active scene on each call, so callers need not keep a reference
// that a change of scene could leave behind.
PhysicsWorld& Physics2D::World() {
    Scene* s = Scene::Active();
    if (!s) throw EngineError("no scene is running");
    return s->services().Get<PhysicsWorld>("physics world");
}

}  // namespace gw
