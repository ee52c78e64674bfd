#pragma once
// The 2D physics world (Box2D underneath).
#include "engine/app/EngineSystem.h"

namespace gw {

class PhysicsWorld : public EngineSystem {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;
    void PhysicsStep(float dt) override;
};

}  // namespace gw
