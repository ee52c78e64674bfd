#include "engine/physics/PhysicsWorld.h"

namespace gw {

PhysicsWorld::PhysicsWorld() = default;
PhysicsWorld::~PhysicsWorld() = default;
void PhysicsWorld::PhysicsStep(float) {}
Collider* PhysicsWorld::OverlapPoint(vec2, uint32_t) { return nullptr; }

}  // namespace gw
