#include "engine/ui/UiDraw.h"

namespace gw {

void DrawUi(Scene&, SDL_Renderer*, float, int, int) {}

}  // namespace gw
