#include "engine/anim/Animator.h"
#include "engine/scene/TypeRegistry.h"

namespace gw {

// Component types of this folder, by the names scenes use.
void RegisterAnimComponents() { TypeRegistry::Register<Animator>("Animator"); }

}  // namespace gw
