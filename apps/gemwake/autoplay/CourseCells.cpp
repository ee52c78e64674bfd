/*
 * Turns the path cells of a tile map into world boxes in two stages. Runs of neighbouring path
 * cells are found per row and cached by the map's handle; each call then places them with the
 * current transform, so a moving tile needs no new read of its cells.
 */
#include "apps/gemwake/autoplay/CourseCells.h"

#include <cmath>
#include <string>

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Transform.h"

using gw::vec2;

namespace autoplay {

namespace {
bool IsPath(const std::string& cell) { return cell.find("/path_") != std::string::npos; }
bool Near(float a, float b) { return std::abs(a - b) < 1e-3f; }
}  // namespace

void CourseCells::ReadRuns(const gw::TilemapRenderer& tm, std::vector<Run>& runs) {
    runs.clear();
    for (size_t r = 0; r < tm.rows.size(); ++r) {
        const auto& row = tm.rows[r];
        for (size_t c = 0; c < row.size();) {
            if (!IsPath(row[c])) {
                ++c;
                continue;
            }
            // Both ends are inclusive: path cells at columns 2, 3 and 4 give first 2 and last 4.
            size_t end = c;
            while (end + 1 < row.size() && IsPath(row[end + 1])) ++end;
            runs.push_back({r, c, end});
            c = end + 1;
        }
    }
}

void CourseCells::AddBoxes(gw::TilemapRenderer& tm, const std::vector<Run>& runs, std::vector<Box>& out) {
    const gw::Transform& t = tm.transform();
    gw::vec3 scale = t.lossyScale();
    vec2 half = tm.cellSize * 0.5f * vec2(std::abs(scale.x), std::abs(scale.y));
    std::vector<Box> boxes;
    for (const Run& run : runs) {
        vec2 a = vec2(t.TransformPoint(tm.CellCenterLocal(run.row, run.first)));
        vec2 b = vec2(t.TransformPoint(tm.CellCenterLocal(run.row, run.last)));
        // Centres are widened by half a cell, so three unit cells span 2 + 1 = 3. Taking min and
        // max keeps the box valid when a negative scale swaps the ends.
        Box box{glm::min(a, b) - half, glm::max(a, b) + half};
        // A run spanning the same columns as one in the row above extends that box.
        bool joined = false;
        for (Box& prev : boxes)
            if (Near(prev.min.x, box.min.x) && Near(prev.max.x, box.max.x) && Near(prev.min.y, box.max.y)) {
                prev.min.y = box.min.y;
                joined = true;
                break;
            }
        if (!joined) boxes.push_back(box);
    }
    out.insert(out.end(), boxes.begin(), boxes.end());
}

void CourseCells::AddPathBoxes(gw::TilemapRenderer& tm, std::vector<Box>& out) {
    Entry& e = byHandle_[tm.HandleIndex()];
    // The generation catches a reused handle index, the pointer and count a replaced row array; a
    // cell edited in place goes unnoticed.
    if (e.generation != tm.HandleGeneration() || e.rows != tm.rows.data() || e.rowCount != tm.rows.size()) {
        e.generation = tm.HandleGeneration();
        e.rows = tm.rows.data();
        e.rowCount = tm.rows.size();
        ReadRuns(tm, e.runs);
    }
    AddBoxes(tm, e.runs, out);
}

// The temporary cache makes every call read the cells again.
void AddPathBoxes(gw::TilemapRenderer& tm, std::vector<Box>& out) { CourseCells().AddPathBoxes(tm, out); }

}  // namespace autoplay
