/*
 * Builds small scenes, runs them frame by frame and keeps what the contact hooks received, so a
 * test can check it afterwards. The builder methods return references to what they add, and a test
 * sets further fields through them before Frames lets the engine step. During a frame the probe's
 * overrides store the contact first and then run the test's callback, if there is one. The lists
 * only grow, so their sizes count everything since the probe was added.
 */
#pragma once
// Physics test helpers: an engine stepping 0.02 s per frame (one physics step each) and a probe
// that records contacts and can act inside the hooks.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/physics/Collision.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody2D.h"
#include "tests/support/EngineFixture.h"

namespace gw::test {

class ContactProbe : public Component {
public:
    // Keeps the parts of a Collision that tests compare, so they can be read after the hook has
    // returned.
    struct Hit {
        Ref<Collider> other, ours;
        Rigidbody2D* rigidbody = nullptr;
        std::vector<ContactPoint2D> contacts;
    };
    std::vector<Hit> collisions;
    std::vector<Ref<Collider>> triggers;
    std::function<void(ContactProbe&)> onPhysicsStep;
    std::function<void(ContactProbe&, const Collision&)> onCollision;
    std::function<void(ContactProbe&, Collider&)> onTrigger;

    void OnPhysicsStep() override {
        // An empty std::function throws when called, so each callback is tested first.
        if (onPhysicsStep) onPhysicsStep(*this);
    }
    void OnCollision(const Collision& c) override {
        // Stored before the callback runs, so the record is made even when the callback destroys
        // something.
        collisions.push_back({c.collider, c.otherCollider, c.rigidbody, c.contacts});
        if (onCollision) onCollision(*this, c);
    }
    void OnTrigger(Collider& other) override {
        triggers.emplace_back(&other);
        if (onTrigger) onTrigger(*this, other);
    }
};

class PhysicsTest : public EngineFixture {
public:  // helpers are used from case tables too
    static constexpr double kStep = 0.02;

    PhysicsTest() { physics().SetCollisionMatrix(CollisionMatrix{}); }

    PhysicsWorld& physics() { return engine.physics(); }
    void Frames(int n = 1) { Step(n, kStep); }

    GameObject& Object(const std::string& name, vec2 pos, GameObject* parent = nullptr) {
        GameObject& o = scene().CreateObject(name, parent);
        // Set after parenting and through SetPosition, so a child's pos is a world position and
        // not an offset from its parent.
        o.transform().SetPosition(vec3(pos, 0));
        return o;
    }
    Rigidbody2D& Body(GameObject& o, Rigidbody2D::BodyType type = Rigidbody2D::BodyType::Dynamic, float gravity = 0) {
        auto& rb = o.AddComponent<Rigidbody2D>();
        rb.bodyType = type;
        // Gravity is 0 unless asked for, so bodies move only as the test drives them.
        rb.gravityScale = gravity;
        return rb;
    }
    CircleCollider2D& Circle(GameObject& o, float radius, bool trigger = false) {
        auto& c = o.AddComponent<CircleCollider2D>();
        c.radius = radius;
        c.isTrigger = trigger;
        return c;
    }
    BoxCollider2D& Box(GameObject& o, vec2 size, bool trigger = false) {
        auto& c = o.AddComponent<BoxCollider2D>();
        c.size = size;
        c.isTrigger = trigger;
        return c;
    }
    // A dynamic ball without gravity, with a probe.
    GameObject& Ball(const std::string& name, vec2 pos, float radius = 0.5f) {
        GameObject& o = Object(name, pos);
        Body(o);
        Circle(o, radius);
        o.AddComponent<ContactProbe>();
        return o;
    }
    // The object must already have a ContactProbe, since the pointer is dereferenced unchecked.
    static ContactProbe& Probe(GameObject& o) { return *o.GetComponent<ContactProbe>(); }
};

}  // namespace gw::test
