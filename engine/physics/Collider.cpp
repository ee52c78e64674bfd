/*
 * Holds the geometry checks and the component side of the collider base class. Enabling, disabling
 * and removing are passed on to PhysicsWorld, which makes the fixtures and sets the private fields
 * read here. Bounds and point tests ask the swarm when the shape lives there and the Box2D fixture
 * otherwise, so they answer for the shape as last synced, not for fields edited since.
 */
#include <algorithm>
#include <atomic>
#include <cmath>

#include <box2d/box2d.h>

#include "engine/scene/Fields.h"
#include "engine/physics/BodySwarm.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody2D.h"

namespace gw {

namespace {
std::atomic<uint64_t> g_colliderSerial{0};

}  // namespace

vec2 ShapeFrame::Apply(vec2 p) const { return t + c0 * p.x + c1 * p.y; }

float ShapeFrame::LengthScale() const { return std::max(glm::length(c0), glm::length(c1)); }

bool ShapeSpec::ValidPolygon(const char*& why) const {
    const ShapeSpec& s = *this;
    if (s.count < 3) {
        why = "a polygon needs at least 3 points";
        return false;
    }
    vec2 mean{0, 0};
    for (int i = 0; i < s.count; ++i) {
        if (!std::isfinite(s.points[i].x) || !std::isfinite(s.points[i].y)) {
            why = "a point is not a finite number";
            return false;
        }
        mean += s.points[i];
    }
    mean /= static_cast<float>(s.count);
    // Points closer than half a linear slop count as one, so a box flattened to a line keeps two
    // of its four corners and fails below.
    const float weld = 0.5f * b2_linearSlop;
    vec2 kept[ShapeSpec::kMaxPoints];
    int n = 0;
    for (int i = 0; i < s.count; ++i) {
        bool dup = false;
        for (int j = 0; j < n; ++j)
            if (glm::dot(s.points[i] - kept[j], s.points[i] - kept[j]) < weld * weld) dup = true;
        if (!dup) kept[n++] = s.points[i];
    }
    // Area of the points taken in angular order (their hull when convex).
    std::sort(kept, kept + n, [&](vec2 a, vec2 b) {
        return std::atan2(a.y - mean.y, a.x - mean.x) < std::atan2(b.y - mean.y, b.x - mean.x);
    });
    // This sum is twice the signed area, hence the 0.5 below. In a unit box each of the four edges
    // adds 0.5, which gives 2 and so an area of 1.
    float area = 0;
    for (int i = 0; i < n; ++i) {
        vec2 a = kept[i] - mean, b = kept[(i + 1) % n] - mean;
        area += a.x * b.y - a.y * b.x;
    }
    // Negated so that a NaN area is refused as well.
    if (n < 3 || !(std::fabs(area) * 0.5f > 1e-6f)) {
        why = "the shape has no area (zero size or scale, or points in a line)";
        return false;
    }
    return true;
}

bool ShapeSpec::operator==(const ShapeSpec& o) const {
    if (circle != o.circle) return false;
    // Each kind compares just the fields it uses, so leftovers in the others do not cause a
    // rebuild.
    if (circle) return center == o.center && radius == o.radius;
    if (count != o.count) return false;
    for (int i = 0; i < count; ++i)
        if (points[i] != o.points[i]) return false;
    return true;
}

GameObject& Collision::gameObject() const {
    if (!collider) throw EngineError("collision without a collider");
    return collider->gameObject();
}

Collider::Collider() : serial_(++g_colliderSerial) {}

Collider::~Collider() {
    // The world clears this pointer when it is reset or destroyed, so a collider that outlives it
    // does not call back.
    if (world_) world_->RemoveCollider(*this);
}

void Collider::Describe(Fields& f) {
    f("isTrigger", isTrigger);
    f("offset", offset);
}

void Collider::OnEnable() { Service<PhysicsWorld>("physics world").AddCollider(*this); }

void Collider::OnDisable() {
    if (world_) world_->DisableCollider(*this);
}

void Collider::OnRemove() {
    if (world_) world_->RemoveCollider(*this);
}

Rigidbody2D* Collider::attachedRigidbody() const {
    // While the attachment is unresolved, as before the first sync, the hierarchy is searched
    // instead.
    if (attachmentKnown_) return attached_;
    return gameObject().GetComponentInParent<Rigidbody2D>();
}

Bounds Collider::bounds() const {
    float z = transform().position().z;
    if (swarmShape_ && world_) {
        vec2 lo, hi;
        if (world_->swarm().ShapeBounds(*this, lo, hi)) return Bounds::FromMinMax(vec3(lo, z), vec3(hi, z));
    }
    if (!fixture_) return Bounds(transform().position(), vec3(0));
    b2AABB box;
    fixture_->GetShape()->ComputeAABB(&box, fixture_->GetBody()->GetTransform(), 0);
    return Bounds::FromMinMax(vec3(box.lowerBound.x, box.lowerBound.y, z), vec3(box.upperBound.x, box.upperBound.y, z));
}

bool Collider::OverlapPoint(vec2 p) const {
    if (swarmShape_ && world_) return world_->swarm().TestPoint(*this, p);
    return fixture_ && fixture_->TestPoint(b2Vec2(p.x, p.y));
}

}  // namespace gw
