#include "engine/scene/TypeRegistry.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/physics/PolygonCollider2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace gw {

// Component types of this folder, by the names scenes use.
void RegisterPhysicsComponents() {
    TypeRegistry::Register<Rigidbody2D>("Rigidbody2D");
    TypeRegistry::Register<CircleCollider2D>("CircleCollider2D");
    TypeRegistry::Register<BoxCollider2D>("BoxCollider2D");
    TypeRegistry::Register<PolygonCollider2D>("PolygonCollider2D");
}

}  // namespace gw
