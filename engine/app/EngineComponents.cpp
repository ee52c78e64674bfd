#include "engine/app/EngineComponents.h"

#include "engine/scene/TypeRegistry.h"

namespace gw {

// Each folder registers its own types; keep one function per folder so edits never collide.
void RegisterPhysicsComponents();
void RegisterRenderComponents();
void RegisterUiComponents();
void RegisterAnimComponents();
void RegisterAudioComponents();

void RegisterEngineComponents() {
    RegisterPhysicsComponents();
    RegisterRenderComponents();
    RegisterUiComponents();
    RegisterAnimComponents();
    RegisterAudioComponents();
}

}  // namespace gw
