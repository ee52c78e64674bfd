#pragma once
namespace gw {
// Registers the engine's own component types (cameras, renderers, bodies, UI...) by name.
void RegisterEngineComponents();
}  // namespace gw
