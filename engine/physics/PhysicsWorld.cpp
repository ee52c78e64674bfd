#include "engine/physics/PhysicsWorld.h"

namespace gw {

PhysicsWorld::PhysicsWorld() = default;
PhysicsWorld::~PhysicsWorld() = default;
void PhysicsWorld::PhysicsStep(float) {}

}  // namespace gw
