#pragma once
// The Demo scene's own components (the engine on its own, no game), registered by name for its
// scene file and the driver.
namespace demo {

void RegisterDemoComponents();

}  // namespace demo
