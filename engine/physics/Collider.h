#pragma once
// The base of the colliders (CircleCollider2D, BoxCollider2D, PolygonCollider2D).
//
// A collider without a Rigidbody2D of its own belongs to the nearest ancestor's body (its shape is
// placed on that body by the relative transform), else to a static body of its own. Shapes follow
// the object's world scale; shape, scale, offset, layer and trigger changes are picked up before
// the next physics step. A disabled collider (component disabled or object inactive) has no shape.
#include <cstdint>

#include "engine/math/Math.h"
#include "engine/math/Bounds.h"
#include "engine/scene/Component.h"

class b2Fixture;
class b2Body;

namespace gw {

class Rigidbody2D;
class PhysicsWorld;

// Placement of a collider's object in its body's frame: body-local p = t + c0 * p.x + c1 * p.y.
struct ShapeFrame {
    vec2 t{0, 0};
    vec2 c0{1, 0};
    vec2 c1{0, 1};
    vec2 Apply(vec2 p) const;
    // How lengths scale (a circle's radius).
    float LengthScale() const;
    bool operator==(const ShapeFrame&) const = default;
};

// Body-local geometry of one collider.
struct ShapeSpec {
    static constexpr int kMaxPoints = 8;  // Box2D's polygon limit
    bool circle = true;
    vec2 center{0, 0};
    float radius = 0;
    int count = 0;
    vec2 points[kMaxPoints]{};
    bool operator==(const ShapeSpec& o) const;
    // Whether these polygon points can be simulated: at least three finite points, and an area once
    // points closer than Box2D welds are merged (Box2D quietly puts a unit box in place of a
    // degenerate polygon, so we check first). False with the reason in `why`.
    bool ValidPolygon(const char*& why) const;
};

class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    // The body this collider's shape is on: its own object's or the nearest ancestor's
    // Rigidbody2D; null when it sits on a static body of its own.
    Rigidbody2D* attachedRigidbody() const;
    // World box around the shape as simulated (empty at the object's position without a shape).
    Bounds bounds() const;
    // Whether the world point lies inside the shape.
    bool OverlapPoint(vec2 worldPoint) const;
    bool hasShape() const { return fixture_ != nullptr || swarmShape_; }

    void Describe(Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnRemove() override;

    // Body-local geometry for the given frame; false when the shape cannot be simulated (the
    // reason goes into `why`).
    virtual bool BuildShape(const ShapeFrame& frame, ShapeSpec& out, const char*& why) const = 0;

    // Order of creation, for the point query's ties.
    uint64_t serial() const { return serial_; }

protected:
    // Whether the shape's own fields changed since RememberParams (checked every step, so cheap).
    virtual bool ParamsChanged() const { return offset != lastOffset_; }
    virtual void RememberParams() { lastOffset_ = offset; }

private:
    friend class PhysicsWorld;
    friend class BodySwarm;
    // The flags first, in the room the base leaves at its end.
    bool warnedBadShape_ = false;
    bool attachmentKnown_ = false;
    bool swarmShape_ = false;        // the shape of a swarm body (no fixture)
    PhysicsWorld* world_ = nullptr;  // set while registered
    b2Body* ownBody_ = nullptr;      // static body when no Rigidbody2D is above us
    Rigidbody2D* attached_ = nullptr;
    int pendingIndex_ = -1;  // waiting to find its body
    int looseIndex_ = -1;    // on a static body of its own
    int allIndex_ = -1;      // slot in the world's registry
    int liveIndex_ = -1;     // slot in the world's enabled list
    // What the fixture was built from.
    uint64_t chainSig_ = ~0ull;
    ShapeFrame frame_;
    ShapeSpec spec_;
    uint64_t serial_;
    b2Fixture* fixture_ = nullptr;
    const void* parentSeen_ = nullptr;
    uint32_t fixtureGen_ = 0;  // counts the shapes built: a rebuilt one touches anew
    // The fields from here on are compared every step: they come last, beside the subclasses'
    // shape fields, so the check reads one cache line per collider.
    int layer_ = -1;
    bool sensor_ = false;

public:
    bool isTrigger = false;
    vec2 offset{0, 0};  // shape centre in the object's local space (scaled with it)

private:
    vec2 lastOffset_{0, 0};
};

}  // namespace gw
