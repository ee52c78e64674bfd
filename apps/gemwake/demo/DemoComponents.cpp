/*
 * Ties the name "TriggerChime" to its class in the engine's type registry.
 */
#include "apps/gemwake/demo/DemoComponents.h"

#include "apps/gemwake/demo/TriggerChime.h"
#include "engine/scene/TypeRegistry.h"

namespace demo {

void RegisterDemoComponents() { gw::TypeRegistry::Register<TriggerChime>("TriggerChime"); }

}  // namespace demo
