#include "apps/gemwake/demo/DemoComponents.h"

#include "apps/gemwake/demo/TriggerChime.h"
#include "engine/data/TypeRegistry.h"

namespace demo {

void RegisterDemoComponents() { gw::TypeRegistry::Register<TriggerChime>("TriggerChime"); }

}  // namespace demo
