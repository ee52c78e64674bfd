#include "engine/scene/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"

namespace gw {

// Component types of this folder, by the names scenes use.
void RegisterRenderComponents() {
    TypeRegistry::Register<Camera>("Camera");
    TypeRegistry::Register<SpriteRenderer>("SpriteRenderer");
    TypeRegistry::Register<TilemapRenderer>("TilemapRenderer");
}

}  // namespace gw
