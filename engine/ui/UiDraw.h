#pragma once
// Draws every active canvas of the scene over the world (the UiSystem does, last in each frame the
// renderer draws). Logical screen coordinates (1080 x 1920, origin bottom-left, y up) map to
// target pixels as px = offsetX + x * scale, py = offsetY + (1920 - y) * scale.
#include <cstddef>

#include <nlohmann/json.hpp>

struct SDL_Renderer;

namespace gw {

class Scene;

// `settings`: the "ui" section of content/settings.json ({"font", "boldFont"}: font files;
// otherwise fontconfig's DejaVu Sans). The font is chosen once, at the first text drawn.
void DrawUi(Scene& scene, SDL_Renderer* target, float scale, int offsetX, int offsetY,
            const nlohmann::json& settings = nlohmann::json::object());

// How many text images have been rendered with SDL_ttf so far (tests: a label is not re-rendered
// unless its text, size or wrap width changes).
size_t UiTextRenders();

}  // namespace gw
