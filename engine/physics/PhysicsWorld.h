#pragma once
// The 2D physics world (Box2D underneath).
#include <cstdint>

#include "engine/app/EngineSystem.h"
#include "engine/math/Math.h"

namespace gw {

class Collider;

class PhysicsWorld : public EngineSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    void PhysicsStep(float dt) override;
    // The topmost collider (nearest the camera, i.e. smallest world z) containing the point, among
    // the layers in the mask; nullptr if none. Stands in for a ray from the orthographic camera.
    Collider* OverlapPoint(vec2 worldPoint, uint32_t layerMask = 0xFFFFFFFFu);
};

}  // namespace gw
