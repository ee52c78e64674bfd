// Gems land on dry ground: on every kind of course tile the spawner's scatter around the gem tile
// puts the whole gem over path cells and clear of the water's triggers, drawn at its usual size.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/EngineComponents.h"
#include "engine/data/Template.h"
#include "engine/physics/Collider.h"
#include "engine/render/SpriteRenderer.h"
#include "game/GameComponents.h"
#include "game/course/ExperimentalPathing.h"
#include "game/gems/Gem.h"
#include "game/gems/GemSpawner.h"
#include "game/player/InWaterDeath.h"
#include "tests/support/EngineFixture.h"

namespace {

// Runs once for each course tile template, whose name is the parameter. The tiles come from their
// real templates, so the test measures against the tilemap cells and water colliders that the game
// itself loads.
class GemGround : public gw::test::EngineFixture, public ::testing::WithParamInterface<std::string> {
protected:
    GemGround() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        AddMainCamera();
        auto& course = scene().CreateObject("Course");
        // Switched off before the component is added, so that the course does not run and the
        // tiles stay where the loop puts them.
        course.SetActive(false);
        pathing = &course.AddComponent<ExperimentalPathing>();
        for (int i = 0; i < 3; ++i) {
            gw::GameObject& tile = gw::Instantiate(gw::TemplateRef::Load("templates/course/" + GetParam() + ".json"));
            // Tiles stand at y = 0, 30.72 and 61.44. The test takes its gems from the one at index
            // 2.
            tile.transform().SetPosition({0, 30.72f * static_cast<float>(i), 0});
            pathing->pathObjects.push_back(&tile);
        }
        auto& sp = scene().CreateObject("GemSpawner");
        spawner = &sp.AddComponent<GemSpawner>();
        spawner->gemTemplate = gw::TemplateRef::Load("templates/gems/Gem.json");
        spawner->pathController = pathing;
    }

    // Whether world point p lies on one of the gem tile's path cells.
    bool OnPathCell(gw::vec2 p) {
        // Walks the cells of the tilemap and accepts p if it falls within half a cell of a path
        // cell's centre, edges included. The centre is in world space but the half size is the
        // tilemap's own, so the result holds for a tilemap at world scale 1, square to the axes.
        gw::GameObject& tile = *pathing->pathObjects[2].Get();
        auto* tm = tile.GetComponentInChildren<gw::TilemapRenderer>();
        gw::vec2 half = tm->cellSize * 0.5f;
        for (size_t r = 0; r < tm->rows.size(); ++r)
            for (size_t c = 0; c < tm->rows[r].size(); ++c) {
                // A cell counts as path by the text of its entry alone, so renaming the path art
                // makes every gem look as if it were over water.
                if (tm->rows[r][c].find("/path_") == std::string::npos) continue;
                gw::vec2 centre(tm->transform().TransformPoint(tm->CellCenterLocal(r, c)));
                gw::vec2 d = glm::abs(p - centre);
                if (d.x <= half.x && d.y <= half.y) return true;
            }
        return false;
    }

    ExperimentalPathing* pathing;
    GemSpawner* spawner;
};

TEST_P(GemGround, ScatteredGemsStayOnThePath) {
    gw::GameObject& tile = *pathing->pathObjects[2].Get();
    std::vector<gw::Bounds> water;
    for (InWaterDeath* w : tile.GetComponentsInChildren<InWaterDeath>())
        water.push_back(w->gameObject().GetComponent<gw::Collider>()->bounds());
    // With no water found, the trigger loop below would have nothing to compare and would pass
    // without testing.
    ASSERT_FALSE(water.empty());
    const float reach = 0.25f;  // the gem's half size as drawn
    for (int i = 0; i < 300; ++i) {
        // A hit lowers the chance again, so it is raised before each attempt; a draw of 0 then
        // places a gem every time.
        spawner->spawnChance = 1000;
        ASSERT_TRUE(spawner->Attempt(0));
        gw::GameObject& gem = *tile.children().back();
        ASSERT_NE(gem.GetComponent<Gem>(), nullptr);
        gw::vec2 at(gem.transform().position());
        SCOPED_TRACE(std::to_string(at.x) + ", " + std::to_string(at.y));
        EXPECT_NEAR(gem.transform().lossyScale().x, 1.0f, 1e-6f) << "drawn at another size";
        // The corners may lie on different path cells; each has to be on one.
        for (gw::vec2 corner :
             {gw::vec2(-reach, -reach), gw::vec2(reach, -reach), gw::vec2(-reach, reach), gw::vec2(reach, reach)})
            EXPECT_TRUE(OnPathCell(at + corner)) << "over water";
        for (const gw::Bounds& b : water) {
            gw::vec2 lo(b.min()), hi(b.max());
            // Two boxes overlap only if they do so on both axes. The comparisons are strict, so
            // touching is allowed: a gem at x = 1.75 reaches 2.0 and is still clear of a trigger
            // that begins at 2.0.
            EXPECT_FALSE(at.x + reach > lo.x && at.x - reach < hi.x && at.y + reach > lo.y && at.y - reach < hi.y)
                << "inside a water trigger";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tiles, GemGround,
                         ::testing::Values("PathVertical", "PathHorizontal", "CornerBottomRight", "CornerTopRight",
                                           "CornerBottomLeft", "CornerTopLeft"),
                         [](const auto& info) { return info.param; });

}  // namespace
