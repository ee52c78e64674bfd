// The autopilot's idea of dry ground against the course tiles as shipped: every point of a tile
// is either on a path cell or inside one of the tile's water triggers, never both, never neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/EngineComponents.h"
#include "engine/data/Template.h"
#include "engine/physics/Collider.h"
#include "engine/render/SpriteRenderer.h"
#include "game/GameComponents.h"
#include "apps/gemwake/autoplay/CourseCells.h"
#include "game/player/InWaterDeath.h"
#include "tests/support/EngineFixture.h"

using namespace gw;
using autoplay::Box;

class CourseCellsTest : public test::EngineFixture {
protected:
    CourseCellsTest() {
        RegisterEngineComponents();
        RegisterGameComponents();
    }
};

TEST_F(CourseCellsTest, PathCellsAndWaterTriggersTileEachCourseTile) {
    const char* tiles[] = {"templates/course/PathVertical.json",     "templates/course/PathHorizontal.json",
                           "templates/course/CornerBottomLeft.json", "templates/course/CornerBottomRight.json",
                           "templates/course/CornerTopLeft.json",    "templates/course/CornerTopRight.json"};
    const vec3 where{3.0f, -40.0f, 0.0f};  // away from the origin, as a scrolled tile would be
    for (const char* path : tiles) {
        SCOPED_TRACE(path);
        GameObject& tile = Instantiate(TemplateRef::Load(path), where, quat(1, 0, 0, 0));
        Step(3);  // at least one physics step, so the triggers stand where the tile is
        auto* tm = tile.GetComponentInChildren<TilemapRenderer>();
        ASSERT_NE(tm, nullptr);
        std::vector<Box> dry;
        autoplay::AddPathBoxes(*tm, dry);
        ASSERT_FALSE(dry.empty());
        EXPECT_LE(dry.size(), 2u) << "rows of a straight or a corner merge into one or two boxes";

        std::vector<Bounds> water;
        std::function<void(GameObject&)> walk = [&](GameObject& o) {
            if (o.GetComponent<InWaterDeath>())
                if (auto* c = o.GetComponent<Collider>()) water.push_back(c->bounds());
            for (size_t i = 0; i < o.childCount(); ++i) walk(o.child(i));
        };
        walk(tile);
        ASSERT_FALSE(water.empty());

        // Sample off the cell borders (cells are 3.84 wide; 0.48 steps offset by 0.13).
        int wrong = 0;
        for (float x = -15.23f; x < 15.36f && wrong < 5; x += 0.48f)
            for (float y = -15.23f; y < 15.36f && wrong < 5; y += 0.48f) {
                vec2 p = vec2(where) + vec2(x, y);
                bool onPath = autoplay::OnPath(dry, p, 0.0f);
                bool wet = false;
                for (const Bounds& b : water) wet = wet || b.Contains(vec3(p, b.center.z));
                if (onPath == wet) {
                    ++wrong;
                    ADD_FAILURE() << "at tile offset " << x << ", " << y
                                  << (onPath ? ": path and water" : ": neither path nor water");
                }
            }
        Engine::Get().scene().Destroy(&tile);
        Step(1);
    }
}
