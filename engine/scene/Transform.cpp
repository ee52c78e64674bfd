#include "engine/scene/Transform.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/GameObject.h"

namespace gw {

Transform* Transform::parent() const {
    GameObject* p = owner_.parent();
    return p ? &p->transform() : nullptr;
}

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

namespace {
uint64_t g_worldStamps = 0;
}

mat4 Transform::localToWorld() const {
    const Transform* p = parent();
    if (p) {
        const mat4 parentWorld = p->localToWorld();  // refreshes the parent's stamp first
        if (cacheVersion_ == version_ && cacheParent_ == p && cacheParentStamp_ == p->worldStamp_) return worldCache_;
        worldCache_ = parentWorld * glm::translate(mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                      glm::scale(mat4(1.0f), localScale_);
        cacheParentStamp_ = p->worldStamp_;
    } else {
        if (cacheVersion_ == version_ && cacheParent_ == nullptr && worldStamp_ != 0) return worldCache_;
        worldCache_ = glm::translate(mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                      glm::scale(mat4(1.0f), localScale_);
    }
    cacheParent_ = p;
    cacheVersion_ = version_;
    worldStamp_ = ++g_worldStamps;
    return worldCache_;
}

vec3 Transform::position() const {
    if (Transform* p = parent()) return p->TransformPoint(localPosition_);
    return localPosition_;
}

quat Transform::rotation() const {
    if (Transform* p = parent()) return p->rotation() * localRotation_;
    return localRotation_;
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

}  // namespace gw
