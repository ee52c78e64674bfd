#pragma once
// Where the course is walkable: the path cells of a tile's tile map (sprites named
// "sprites/course/path_*"), as world boxes merged along rows and columns.
#include <vector>

#include "game/autoplay/Planner.h"

namespace gw {
class TilemapRenderer;
}

namespace autoplay {

void AddPathBoxes(gw::TilemapRenderer& tiles, std::vector<Box>& out);

}  // namespace autoplay
