/*
 * Works out world matrices and poses from local position, rotation and scale by recursing up the
 * parent chain, and caches both. A cached value holds while the transform's own version and the
 * parent's stamp match those it was made from. Each recomputation takes a fresh stamp, so a change
 * high in the chain reaches a descendant when that one is next asked. Setters write local values
 * and raise the version; world-space setters first convert through the parent. A separate drawn
 * pose, good for one draw frame, shifts only what is drawn.
 */
#include "engine/scene/Transform.h"

#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/GameObject.h"

namespace gw {

// The version goes up even when the value is unchanged, so a repeated write still makes the cached
// pose and matrix stale.
void Transform::SetLocalPosition(vec3 p) {
    localPosition_ = p;
    ++version_;
}
void Transform::SetLocalRotation(quat q) {
    localRotation_ = glm::normalize(q);
    ++version_;
}
void Transform::SetLocalScale(vec3 s) {
    localScale_ = s;
    ++version_;
}
void Transform::CopyLocalPose(const Transform& other) {
    localPosition_ = other.localPosition_;
    localRotation_ = other.localRotation_;
    localScale_ = other.localScale_;
    ++version_;
}

namespace {
uint32_t g_drawFrame = 1;
// Stamps are handed out by pre-increment, which leaves 0 to mean that a matrix or pose has not
// been worked out yet.
uint64_t g_worldStamps = 0;
uint64_t g_poseStamps = 0;

// translate(p) * mat4_cast(q) * scale(s), written out: the same numbers without two products.
mat4 Compose(vec3 p, quat q, vec3 s) {
    const glm::mat3 r = glm::mat3_cast(q);
    return mat4(vec4(r[0] * s.x, 0.0f), vec4(r[1] * s.y, 0.0f), vec4(r[2] * s.z, 0.0f), vec4(p, 1.0f));
}
}  // namespace

const mat4& Transform::localToWorld() const {
    const Transform* p = parent();
    if (p) {
        const mat4& parentWorld = p->localToWorld();  // refreshes the parent's stamp first
        // The own version is not enough: when a grandparent moves, version_ stays the same here
        // and in the parent, but the call above has given the parent a new stamp.
        if (cacheVersion_ == version_ && cacheParentStamp_ == p->worldStamp_) return worldCache_;
        const mat4 local = Compose(localPosition_, localRotation_, localScale_);
        // Under an unmoved root (a pool, a folder object) the product would give the same numbers.
        worldCache_ = p->worldIdentity_ ? local : parentWorld * local;
        cacheParentStamp_ = p->worldStamp_;
    } else {
        if (cacheVersion_ == version_ && worldStamp_ != 0) return worldCache_;
        worldCache_ = Compose(localPosition_, localRotation_, localScale_);
    }
    // Compared by value, so a -0.0 element passes here, while the bitwise test in IsExactIdentity
    // rejects one.
    worldIdentity_ = worldCache_ == mat4(1.0f);
    cacheVersion_ = version_;
    worldStamp_ = ++g_worldStamps;
    return worldCache_;
}

const Transform::Pose& Transform::pose() const {
    const Transform* p = parent();
    if (p) {
        const Pose& parentPose = p->pose();  // refreshes the parent's stamp first
        if (poseVersion_ == version_ && poseParentStamp_ == p->poseStamp_) return pose_;
        // Walks the chain instead of using parentPose, because a pose carries no scale: local x 3
        // under an unrotated root at x 5 with scale 2 lands at 5 + 2 * 3 = 11.
        pose_.position = p->TransformPoint(localPosition_);
        pose_.rotation = parentPose.rotation * localRotation_;
        poseParentStamp_ = p->poseStamp_;
    } else {
        if (poseVersion_ == version_ && poseStamp_ != 0) return pose_;
        pose_.position = localPosition_;
        pose_.rotation = localRotation_;
    }
    poseVersion_ = version_;
    poseStamp_ = ++g_poseStamps;
    return pose_;
}

bool Transform::IsExactIdentity() const {
    struct Local {
        vec3 p;
        quat r;
        vec3 s;
    };
    static const Local kFresh{vec3(0.0f), quat(1.0f, 0.0f, 0.0f, 0.0f), vec3(1.0f)};
    static_assert(sizeof(Local) == sizeof(vec3) * 2 + sizeof(quat));
    return std::memcmp(&localPosition_, &kFresh.p, sizeof(vec3)) == 0 &&
           std::memcmp(&localRotation_, &kFresh.r, sizeof(quat)) == 0 &&
           std::memcmp(&localScale_, &kFresh.s, sizeof(vec3)) == 0;
}

void Transform::SetPositionKeepingZ(vec2 xy) {
    const Transform* p = parent_;
    if (!p) {
        SetLocalPosition(vec3(xy, localPosition_.z));
        return;
    }
    if (!p->parent_ && std::isfinite(xy.x) && std::isfinite(xy.y) && xy.x != 0.0f && xy.y != 0.0f &&
        std::isfinite(localPosition_.z) && p->IsExactIdentity()) {
        // Through the root's identity each finite nonzero coordinate comes out as it went in
        // (the terms the rotation adds are zeros), and a zero z as a positive zero both ways.
        SetLocalPosition(vec3(xy, localPosition_.z + 0.0f));
        return;
    }
    SetPosition(vec3(xy, positionNow().z));
}

vec3 Transform::lossyScale() const {
    if (Transform* p = parent()) return p->lossyScale() * localScale_;
    return localScale_;
}

vec3 Transform::TransformPoint(vec3 local) const {
    vec3 p = localPosition_ + localRotation_ * (localScale_ * local);
    if (Transform* par = parent()) return par->TransformPoint(p);
    return p;
}

// The reverse of TransformPoint: the ancestors are undone first, from the root down, then this
// offset, rotation and scale. World x 11 under that same kind of root (x 5, scale 2) gives (11 -
// 5) / 2 = 3. An axis with zero scale cannot be undone and yields 0.
vec3 Transform::InverseTransformPoint(vec3 world) const {
    vec3 inParent = world;
    if (Transform* par = parent()) inParent = par->InverseTransformPoint(world);
    vec3 d = glm::inverse(localRotation_) * (inParent - localPosition_);
    auto safeDiv = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
    return {safeDiv(d.x, localScale_.x), safeDiv(d.y, localScale_.y), safeDiv(d.z, localScale_.z)};
}

void Transform::SetPosition(vec3 world) {
    if (Transform* par = parent())
        SetLocalPosition(par->InverseTransformPoint(world));
    else
        SetLocalPosition(world);
}

// Solves parent * local = world for local. The inverse must stand on the left, since quaternion
// products do not commute.
void Transform::SetRotation(quat world) {
    if (Transform* par = parent())
        SetLocalRotation(glm::inverse(par->rotation()) * world);
    else
        SetLocalRotation(world);
}

void Transform::SetPositionAndRotation(vec3 world, quat rot) {
    if (Transform* par = parent()) {
        localPosition_ = par->InverseTransformPoint(world);
        localRotation_ = glm::normalize(glm::inverse(par->rotation()) * rot);
    } else {
        localPosition_ = world;
        localRotation_ = glm::normalize(rot);
    }
    ++version_;
}

// Leaves version_ alone, so a drawn pose does not count as a move by code and the cached values
// stay valid.
void Transform::SetDrawnPose(vec3 p, quat r) const {
    drawnPosition_ = p;
    drawnRotation_ = r;
    drawnFrame_ = g_drawFrame;
}

// Expires all drawn poses at once without visiting them, because DrawnAncestor accepts only the
// current number. The count starts at 1 so that a new transform, marked 0, has none.
void Transform::NextDrawFrame() { ++g_drawFrame; }

const Transform* Transform::DrawnAncestor() const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t->drawnFrame_ == g_drawFrame) return t;
    return nullptr;
}

namespace {
// The drawn pose of `a` moves everything under it rigidly: world -> drawn world.
mat4 DrawShift(const Transform& a, vec3 drawnPos, quat drawnRot) {
    const quat turn = drawnRot * glm::inverse(a.rotation());
    // Read from the right: bring the simulated position of `a` to the origin, turn, then place it
    // at the drawn position. Without a turn, if `a` is at x 10 and drawn at x 9, a child at x 12
    // is drawn at x 11.
    return glm::translate(mat4(1.0f), drawnPos) * glm::mat4_cast(turn) * glm::translate(mat4(1.0f), -a.position());
}
}  // namespace

mat4 Transform::drawMatrix() const {
    const Transform* a = DrawnAncestor();
    if (!a) return localToWorld();
    return DrawShift(*a, a->drawnPosition_, a->drawnRotation_) * localToWorld();
}

vec3 Transform::drawnPosition() const {
    const Transform* a = DrawnAncestor();
    if (!a) return position();
    if (a == this) return drawnPosition_;
    return vec3(DrawShift(*a, a->drawnPosition_, a->drawnRotation_) * vec4(position(), 1.0f));
}

quat Transform::drawnRotation() const {
    const Transform* a = DrawnAncestor();
    if (!a) return rotation();
    if (a == this) return drawnRotation_;
    return a->drawnRotation_ * glm::inverse(a->rotation()) * rotation();
}

}  // namespace gw
