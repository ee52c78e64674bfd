#pragma once
// Placement of a GameObject: local position, rotation and scale, with world values derived through
// the parent chain on demand. Every change bumps a counter that physics and rendering use to see
// that a transform was moved by code.
#include "engine/math/Math.h"

namespace gw {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    GameObject& gameObject() const { return owner_; }
    Transform* parent() const { return parent_; }

    vec3 localPosition() const { return localPosition_; }
    quat localRotation() const { return localRotation_; }
    vec3 localScale() const { return localScale_; }
    vec3 localEulerAngles() const { return QuatToEuler(localRotation_); }
    void SetLocalPosition(vec3 p);
    void SetLocalRotation(quat q);
    void SetLocalScale(vec3 s);
    void SetLocalEulerAngles(vec3 degrees) { SetLocalRotation(EulerToQuat(degrees)); }
    // The local position, rotation and scale of `other`, bit for bit (a copy of a built object).
    void CopyLocalPose(const Transform& other);

    // World position and rotation are kept until this transform or one above it changes, so
    // asking many times a step (bullets, view tests, physics) costs no parent walk with math.
    vec3 position() const { return pose().position; }
    quat rotation() const { return pose().rotation; }
    // The same numbers worked out now and not kept: for a caller about to move the transform
    // (physics writing a step back), which would only make a kept pose stale again.
    vec3 positionNow() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }
    quat rotationNow() const { return parent_ ? parent_->rotation() * localRotation_ : localRotation_; }
    vec3 eulerAngles() const { return QuatToEuler(rotation()); }
    // Product of the scales down the chain (exact without rotated, non-uniformly scaled parents).
    vec3 lossyScale() const;
    void SetPosition(vec3 worldPosition);
    void SetRotation(quat worldRotation);
    void SetEulerAngles(vec3 degrees) { SetRotation(EulerToQuat(degrees)); }
    // Both at once, a single parent walk.
    void SetPositionAndRotation(vec3 worldPosition, quat worldRotation);

    vec3 right() const { return rotation() * vec3(1, 0, 0); }
    vec3 up() const { return rotation() * vec3(0, 1, 0); }
    vec3 forward() const { return rotation() * vec3(0, 0, 1); }

    void Translate(vec3 worldDelta) { SetPosition(position() + worldDelta); }
    void Rotate(vec3 eulerDegrees) { SetLocalRotation(localRotation_ * EulerToQuat(eulerDegrees)); }

    const mat4& localToWorld() const;
    // The world matrix is exactly the identity (a pool or folder object left where it was made):
    // a child's world matrix is then its local one, bit for bit.
    bool worldIsIdentity() const {
        localToWorld();
        return worldIdentity_;
    }
    mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    vec3 TransformPoint(vec3 local) const;
    vec3 InverseTransformPoint(vec3 world) const;
    vec3 TransformDirection(vec3 local) const { return rotation() * local; }

    // Local position, rotation and scale are exactly those of a fresh transform, bit for bit
    // (zeros positive): a root like that moves nothing under it.
    bool IsExactIdentity() const;
    // SetPosition(vec3(xy, positionNow().z)): moved in the screen plane, keeping its depth (physics
    // writing a step back). A root writes its local position at once. Under an exactly fresh root
    // (a pool) the local position is the world one, and it is written without the arithmetic
    // through the root wherever that gives the same numbers bit for bit
    // (x, y finite and nonzero, z finite: the sign a zero comes out with depends on the others).
    void SetPositionKeepingZ(vec2 xy);

    // Increases whenever this transform's local values change.
    uint32_t version() const { return version_; }

    // Where this object is drawn in the frame being drawn, when that differs from where it is:
    // physics interpolates the poses of the bodies it moves between its last two steps, and the
    // drawn pose of a body carries its children along. Nothing the game reads changes.
    // SetDrawnPose holds for the current draw frame only (NextDrawFrame starts another).
    void SetDrawnPose(vec3 worldPosition, quat worldRotation) const;
    static void NextDrawFrame();
    // The world matrix to draw with, and the drawn position and rotation (the simulated ones
    // when no drawn pose applies to this transform or one above it).
    mat4 drawMatrix() const;
    vec3 drawnPosition() const;
    quat drawnRotation() const;

private:
    friend class GameObject;  // keeps parent_ beside its own parent link (SetParentLink)
    // A new parent (or none): the kept pose and matrix were worked out under the old one.
    void SetParentLink(Transform* p) {
        parent_ = p;
        poseVersion_ = cacheVersion_ = version_ - 1;
    }
    struct Pose {
        vec3 position{0, 0, 0};
        quat rotation{1, 0, 0, 0};
    };
    // The world pose, worked out as the parent chain gives it and kept until this transform, its
    // parent or the parent's own pose changes (a kept value is stamped; a parent's stamp that
    // changed since tells a child to work its own out again).
    const Pose& pose() const;

    // What a step reads for every body and bullet comes first, in two cache lines: the version
    // (physics compares it every step), the local values and the kept pose.
    GameObject& owner_;
    Transform* parent_ = nullptr;
    uint32_t version_ = 0;
    mutable uint32_t poseVersion_ = ~0u;
    vec3 localPosition_{0, 0, 0};
    quat localRotation_{1, 0, 0, 0};
    vec3 localScale_{1, 1, 1};
    mutable Pose pose_;
    // The world matrix, kept the same way: renderers and view tests ask for it many times a frame.
    mutable uint32_t cacheVersion_ = ~0u;
    mutable uint64_t poseParentStamp_ = 0;
    mutable uint64_t poseStamp_ = 0;
    mutable mat4 worldCache_{1.0f};
    mutable uint64_t cacheParentStamp_ = 0;
    mutable uint64_t worldStamp_ = 0;
    // The drawn pose (SetDrawnPose), valid in draw frame drawnFrame_.
    mutable uint32_t drawnFrame_ = 0;
    mutable vec3 drawnPosition_{0, 0, 0};
    mutable quat drawnRotation_{1, 0, 0, 0};
    mutable bool worldIdentity_ = false;  // the cached matrix is exactly the identity
    // The nearest of this transform and those above it with a drawn pose this draw frame.
    const Transform* DrawnAncestor() const;
};

}  // namespace gw
