#pragma once
// Where the course is walkable: the path cells of a tile's tile map (sprites named
// "sprites/course/path_*"), as world boxes merged along rows and columns.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "apps/gemwake/autoplay/Planner.h"
#include "engine/render/SpriteRenderer.h"

namespace autoplay {

void AddPathBoxes(gw::TilemapRenderer& tiles, std::vector<Box>& out);

// The same boxes, the tile map's runs of path cells read once per tile map rather than every
// frame (a tile's cells never change; its place does, so the boxes are worked out each time).
class CourseCells {
public:
    void AddPathBoxes(gw::TilemapRenderer& tiles, std::vector<Box>& out);

private:
    struct Run {
        size_t row, first, last;
    };
    struct Entry {
        uint32_t generation = 0;
        const void* rows = nullptr;  // the rows' storage when they were read
        size_t rowCount = 0;
        std::vector<Run> runs;
    };
    static void ReadRuns(const gw::TilemapRenderer& tiles, std::vector<Run>& runs);
    static void AddBoxes(gw::TilemapRenderer& tiles, const std::vector<Run>& runs, std::vector<Box>& out);

    std::unordered_map<uint32_t, Entry> byHandle_;
};

}  // namespace autoplay
