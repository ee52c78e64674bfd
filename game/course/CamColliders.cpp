/*
 * Registers the latest created instance in static references and answers wall queries by casting
 * between a position and the box's centre. Both queries take the centre from the registered
 * object, or from their own object when none is registered.
 */
#include "game/course/CamColliders.h"

#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"

namespace {
constexpr float kReach = 100.0f;  // how far FindPointInBox looks for a wall
constexpr float kInset = 3.0f;    // how far inside the wall its point lies
}  // namespace

gw::Ref<gw::GameObject> CamColliders::tform;
gw::Ref<CamColliders> CamColliders::instance;

void CamColliders::Describe(gw::Fields& f) {
    f("bottom", bottom);
    f("top", top);
    f("right", right);
    f("left", left);
    f("collideMask", collideMask);
}

void CamColliders::Bind(gw::Methods& m) {
    m("isOutSideBox", &CamColliders::isOutSideBox);
    m("FindPointInBox", &CamColliders::FindPointInBox);
}

void CamColliders::OnCreate() {
    instance = this;
    tform = &gameObject();
}

void CamColliders::OnRemove() {
    // An older instance removed after a newer one has registered must leave the newer registration
    // in place.
    if (instance.Get() != this) return;
    instance.Reset();
    tform.Reset();
}

gw::vec3 CamColliders::Centre() const {
    const gw::GameObject* centre = tform.Get();
    return (centre ? *centre : gameObject()).transform().position();
}

bool CamColliders::isOutSideBox(gw::vec3 pos) {
    gw::vec3 c = Centre();
    return gw::Physics2D::Linecast({pos.x, pos.y}, {c.x, c.y}, collideMask).has_value();
}

gw::vec3 CamColliders::FindPointInBox(gw::vec3 pos) {
    gw::vec3 c = Centre();
    gw::vec2 d(pos.x - c.x, pos.y - c.y);
    float len = glm::length(d);
    // A zero length gives no direction and would divide by zero below.
    if (len <= 0.0f) return gw::vec3(0);
    d /= len;
    auto hit = gw::Physics2D::Raycast({c.x, c.y}, d, kReach, collideMask);
    if (!hit) return gw::vec3(0);
    // Steps back from the wall toward the centre: a hit 10 units out gives a point 7 units out.
    gw::vec2 p = hit->point - kInset * d;
    return {p.x, p.y, c.z};
}
