#pragma once
// The contact record handed to OnCollision (colliders: Collider.h and its shapes).
#include <vector>

#include "engine/math/Math.h"

namespace gw {

class GameObject;
class Rigidbody2D;
class Collider;

struct ContactPoint2D {
    vec2 point{0, 0};
    vec2 normal{0, 0};     // from the other collider toward ours
    float separation = 0;  // negative while penetrating
};

// What a component sees when its collider starts touching another one (solid contacts).
struct Collision {
    Collider* collider = nullptr;       // the other one
    Collider* otherCollider = nullptr;  // ours
    Rigidbody2D* rigidbody = nullptr;   // the other's body, null when it has none
    std::vector<ContactPoint2D> contacts;
    // The other collider's object.
    GameObject& gameObject() const;
};

}  // namespace gw
