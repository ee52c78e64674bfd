#pragma once
// Draws every active canvas of the scene over the world. The renderer calls this last in each
// frame it draws. Logical screen coordinates (1080 x 1920, origin bottom-left, y up) map to target
// pixels as px = offsetX + x * scale, py = offsetY + (1920 - y) * scale.
#include <cstddef>

struct SDL_Renderer;

namespace gw {

class Scene;

void DrawUi(Scene& scene, SDL_Renderer* target, float scale, int offsetX, int offsetY);

// How many text images have been rendered with SDL_ttf so far (tests: a label is not re-rendered
// unless its text, size or wrap width changes).
size_t UiTextRenders();

}  // namespace gw
