#pragma once
// Where the course is walkable: the path cells of a tile's tile map (sprites named
// "sprites/course/path_*"), as world boxes merged along rows and columns.
#include <vector>

#include "apps/gemwake/autoplay/Planner.h"
#include "engine/render/SpriteRenderer.h"

namespace autoplay {

void AddPathBoxes(gw::TilemapRenderer& tiles, std::vector<Box>& out);

}  // namespace autoplay
