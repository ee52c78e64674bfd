/*
 * Passes the loaded scene to the UI pointer and to the drawing; while scene_ is null, both are
 * skipped.
 */
#include "engine/ui/UiSystem.h"

#include "engine/input/Input.h"
#include "engine/ui/UiDraw.h"

namespace gw {

void UiSystem::AfterPhysics() {
    if (scene_) pointer_.Update(*scene_, input_.finger0());
}

void UiSystem::SceneUnloading(Scene&) {
    // Forgets the pressed element without sending it a PointerUp.
    pointer_.Reset();
    scene_ = nullptr;
}

void UiSystem::DrawOverlay(SDL_Renderer* target, const Letterbox& box) {
    if (scene_) DrawUi(*scene_, target, box.scale, box.offsetX, box.offsetY, settings_);
}

}  // namespace gw
