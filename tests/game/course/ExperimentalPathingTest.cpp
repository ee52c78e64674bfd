// The course: building, scrolling, recycling and turns, driven by real frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/app/EngineComponents.h"
#include "engine/data/Template.h"
#include "engine/math/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Text.h"
#include "game/GameComponents.h"
#include "game/course/ExperimentalPathing.h"
#include "game/course/GemBoatController.h"
#include "game/course/TurnSignal.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/enemies/EnemySpawner.h"
#include "game/progress/CurrentRunMetrics.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

using namespace gw;
using Dir = ExperimentalPathing::Directions;

namespace {

// A tile template whose first child (named `label`, so a test can tell templates apart) holds
// an 8 x 8 tile map of empty cells: full-size bounds, no sprites to load.
TemplateRef TileTemplate(const std::string& label) {
    Json rows = Json::array();
    for (int r = 0; r < 8; ++r) rows.push_back(Json(std::vector<std::string>(8, "")));
    Json root = {
        {"name", "Tile"},
        {"children",
         Json::array({{{"name", label},
                       {"components",
                        Json::array({{{"type", "TilemapRenderer"}, {"cellSize", {3.84, 3.84}}, {"rows", rows}}})}}})}};
    return TemplateRef(Template::FromJson(root, "test/" + label), "test/" + label);
}

bool IsVertical(Dir d) { return d == Dir::Up || d == Dir::Down; }

class CourseTest : public test::EngineFixture {
protected:
    CourseTest() {
        RegisterEngineComponents();
        RegisterGameComponents();
        AddMainCamera();
    }

    // The course object, built (activated) with the test templates.
    ExperimentalPathing& MakeCourse(float speed, int count = 6, bool withMetrics = false) {
        GameObject& o = scene().CreateObject("PathController");
        o.SetActive(false);
        auto& p = o.AddComponent<ExperimentalPathing>();
        p.primaryPaths = {TileTemplate("V"), TileTemplate("H")};
        p.secondaryPaths = {TileTemplate("C0"), TileTemplate("C1"), TileTemplate("C2"), TileTemplate("C3")};
        p.pathSpeed = speed;
        p.pathCount = count;
        if (withMetrics) {
            auto& m = scene().CreateObject("GameController").AddComponent<CurrentRunMetrics>();
            p.metrics = &m;
            metrics = &m;
        }
        o.SetActive(true);
        return p;
    }

    static std::vector<GameObject*> Tiles(const ExperimentalPathing& p) {
        std::vector<GameObject*> out;
        for (auto& r : p.pathObjects) out.push_back(r.Get());
        return out;
    }
    static std::string Label(GameObject* tile) { return tile->child(0).name(); }

    // Tiles in the scene, counting only those not about to be destroyed.
    int LiveTiles() {
        int n = 0;
        for (auto& r : scene().roots())
            if (r->childCount() > 0 && r->child(0).GetComponent<TilemapRenderer>() && !r->IsDestroyed()) ++n;
        return n;
    }

    CurrentRunMetrics* metrics = nullptr;
};

TEST_F(CourseTest, BuildsAColumnUpFromTheOrigin) {
    auto& p = MakeCourse(0);
    ASSERT_EQ(p.pathObjects.size(), 6u);
    const float expected[] = {0, 30.72f, 61.44f, 92.16f, 122.88f, 153.6f};
    for (size_t i = 0; i < 6; ++i) {
        GameObject* t = p.pathObjects[i].Get();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->name(), "Vert");
        EXPECT_EQ(Label(t), "V");
        EXPECT_NEAR(t->transform().position().y, expected[i], 1e-3f);
        EXPECT_EQ(t->transform().position().x, 0.0f);
        ASSERT_TRUE(p.curPaths.count(t));
        EXPECT_FALSE(p.curPaths.at(t));
    }
    EXPECT_EQ(p.mainPath, p.primaryPaths[0]);
    EXPECT_EQ(p.curDirection, Dir::Up);
}

TEST_F(CourseTest, TileCountIsHeldToThreeToEight) {
    struct Case {
        int asked, built;
    };
    for (Case c : {Case{1, 3}, Case{3, 3}, Case{8, 8}, Case{20, 8}}) {
        engine.ResetScene();
        AddMainCamera();
        auto& p = MakeCourse(0, c.asked);
        EXPECT_EQ(p.pathObjects.size(), static_cast<size_t>(c.built)) << "asked " << c.asked;
    }
}

TEST_F(CourseTest, SpeedZeroMovesNothingAndCountsNoDistance) {
    auto& p = MakeCourse(0, 6, true);
    Step(120);
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(p.pathObjects[i]->transform().position().y, 30.72f * i, 1e-4f);
    EXPECT_EQ(metrics->distanceRan, 0.0f);
    EXPECT_EQ(LiveTiles(), 6);
}

TEST_F(CourseTest, MovementAndDistanceFollowTheTimeScale) {
    struct Case {
        float timeScale;
        bool mainMenu;
    };
    for (Case c : {Case{1, false}, Case{0.2f, false}, Case{1, true}}) {
        engine.ResetScene();
        AddMainCamera();
        auto& p = MakeCourse(6, 6, true);
        p.mainMenu = c.mainMenu;
        clock().SetTimeScale(c.timeScale);
        Step(30, 1.0 / 60.0);  // half a real second
        float moved = -p.pathObjects[0]->transform().position().y;
        EXPECT_NEAR(moved, 3.0f * c.timeScale, 1e-3f) << "time scale " << c.timeScale;
        EXPECT_NEAR(metrics->distanceRan, c.mainMenu ? 0.0f : 3.0f * c.timeScale, 1e-3f);
        clock().SetTimeScale(1);
    }
}

TEST_F(CourseTest, StraightCourseRecyclesTheOldestTileToTheFront) {
    auto& p = MakeCourse(30);
    p.prepTurn = false;
    p.changeChance = 100;  // never turns
    std::vector<GameObject*> order = Tiles(p);
    int recycles = 0;
    for (int f = 0; f < 60 * 40 && recycles < 14; ++f) {
        Step();
        std::vector<GameObject*> now = Tiles(p);
        if (now == order) continue;
        // One step of the rotation: the old rear tile is now in front.
        std::vector<GameObject*> rotated(order.begin() + 1, order.end());
        rotated.push_back(order.front());
        ASSERT_EQ(now, rotated) << "after " << recycles << " recycles";
        EXPECT_NEAR(now.back()->transform().position().y, now[4]->transform().position().y + 30.72f, 1e-3f);
        EXPECT_FALSE(p.curPaths.at(now.back()));
        order = now;
        ++recycles;
    }
    EXPECT_EQ(recycles, 14);
    EXPECT_EQ(LiveTiles(), 6);
}

TEST_F(CourseTest, TileNeverSeenIsNeverRecycled) {
    auto& p = MakeCourse(40);
    p.prepTurn = false;
    p.changeChance = 100;
    GameObject* hidden = p.pathObjects[2].Get();
    hidden->transform().SetPosition({1000, 61.44f, 0});  // off to the side, never in view
    for (int f = 0; f < 60 * 30; ++f) {
        Step();
        std::vector<GameObject*> now = Tiles(p);
        ASSERT_EQ(std::set<GameObject*>(now.begin(), now.end()).size(), 6u) << "a tile was lost or listed twice";
        ASSERT_NE(std::find(now.begin(), now.end(), hidden), now.end());
        ASSERT_EQ(hidden->transform().position().x, 1000.0f);
        ASSERT_FALSE(p.curPaths.at(hidden));
    }
    EXPECT_EQ(p.pathObjects[0].Get(), hidden);  // everything else went round it
    EXPECT_EQ(LiveTiles(), 6);
}

struct TurnCase {
    Dir cur;
    bool odd;
    int corner;
    Dir next;
};

std::string DirName(Dir d) {
    switch (d) {
        case Dir::Up:
            return "Up";
        case Dir::Down:
            return "Down";
        case Dir::Left:
            return "Left";
        case Dir::Right:
            return "Right";
    }
    return "Dir" + std::to_string(static_cast<int>(d));
}

void PrintTo(const TurnCase& c, std::ostream* os) {
    *os << DirName(c.cur) << (c.odd ? ", odd" : ", even") << " draws: corner " << c.corner << ", then "
        << DirName(c.next);
}

class TurnTable : public ::testing::TestWithParam<TurnCase> {};

TEST_P(TurnTable, CornerAndNextDirection) {
    const TurnCase& c = GetParam();
    for (int r = c.odd ? 1 : 0; r < 100; r += 2) {
        auto got = ExperimentalPathing::CornerFor(c.cur, r);
        ASSERT_EQ(got.templateIndex, c.corner) << "r " << r;
        ASSERT_EQ(got.next, c.next) << "r " << r;
    }
    EXPECT_NE(IsVertical(c.cur), IsVertical(c.next)) << "a quarter turn";
}

INSTANTIATE_TEST_SUITE_P(
    AllDirections, TurnTable,
    ::testing::Values(TurnCase{Dir::Up, true, 0, Dir::Right}, TurnCase{Dir::Up, false, 2, Dir::Left},
                      TurnCase{Dir::Down, true, 1, Dir::Right}, TurnCase{Dir::Down, false, 3, Dir::Left},
                      TurnCase{Dir::Left, true, 0, Dir::Down}, TurnCase{Dir::Left, false, 1, Dir::Up},
                      TurnCase{Dir::Right, true, 2, Dir::Down}, TurnCase{Dir::Right, false, 3, Dir::Up}),
    [](const ::testing::TestParamInfo<TurnCase>& i) {
        return DirName(i.param.cur) + (i.param.odd ? "Odd" : "Even") + "To" + DirName(i.param.next);
    });

// The corner piece must open toward where the course came from and where it goes: the shapes of
// the four corner templates (0 bottom+right, 1 top+right, 2 bottom+left, 3 top+left).
TEST(TurnGeometry, CornerJoinsTheIncomingAndOutgoingSides) {
    struct Opening {
        bool bottom, top, left, right;
    };
    const Opening shapes[4] = {
        {true, false, false, true}, {false, true, false, true}, {true, false, true, false}, {false, true, true, false}};
    // Travelling `d` you enter through the side opposite to d and leave through side d.
    auto has = [](const Opening& o, Dir side) {
        switch (side) {
            case Dir::Up:
                return o.top;
            case Dir::Down:
                return o.bottom;
            case Dir::Left:
                return o.left;
            case Dir::Right:
                return o.right;
        }
        return false;
    };
    auto opposite = [](Dir d) {
        switch (d) {
            case Dir::Up:
                return Dir::Down;
            case Dir::Down:
                return Dir::Up;
            case Dir::Left:
                return Dir::Right;
            case Dir::Right:
                return Dir::Left;
        }
        return d;
    };
    for (Dir d : {Dir::Up, Dir::Down, Dir::Left, Dir::Right})
        for (int r : {0, 1}) {
            auto c = ExperimentalPathing::CornerFor(d, r);
            EXPECT_TRUE(has(shapes[c.templateIndex], opposite(d))) << "enter " << int(d) << " r " << r;
            EXPECT_TRUE(has(shapes[c.templateIndex], c.next)) << "leave " << int(d) << " r " << r;
        }
}

// Long runs with turns as often as allowed: the course stays six tiles end to end, every turn is
// a quarter turn, and the straight template alternates with the orientation.
TEST_F(CourseTest, LongRunsKeepSixJoinedTilesAndOnlyQuarterTurns) {
    for (uint64_t seed : {1u, 7u, 12345u}) {
        engine.ResetScene();
        AddMainCamera();
        Random::Global().Seed(seed);
        auto& p = MakeCourse(60);
        p.changeTimer = 0;
        p.changeChance = -1;  // every roll prepares a turn
        Dir dir = p.curDirection;
        int turns = 0;
        for (int f = 0; f < 60 * 600; ++f) {  // ten minutes at 60 frames a second
            Step();
            ASSERT_EQ(p.pathObjects.size(), 6u);
            ASSERT_EQ(LiveTiles(), 6) << "frame " << f;
            for (size_t i = 1; i < 6; ++i) {
                float gap = glm::length(p.pathObjects[i]->transform().position() -
                                        p.pathObjects[i - 1]->transform().position());
                ASSERT_NEAR(gap, 30.72f, 1e-2f) << "tiles " << i - 1 << "," << i << " frame " << f;
            }
            if (p.curDirection != dir) {
                ASSERT_NE(IsVertical(p.curDirection), IsVertical(dir)) << "reversed or went straight at a turn";
                dir = p.curDirection;
                ++turns;
                EXPECT_EQ(p.pathObjects[0]->name(), "Turn");
                // The new stretch starts inside the view: the corner's crossing is wholly on screen
                // across the old direction of travel (the narrow width matters most).
                vec3 c = p.pathObjects[0]->transform().position();
                if (IsVertical(dir))
                    EXPECT_LE(std::fabs(c.x) + 3.84f, 5.4f + 0.06f) << "frame " << f;
                else
                    EXPECT_LE(std::fabs(c.y) + 3.84f, 9.6f + 0.06f) << "frame " << f;
                // The straight template matches the new orientation.
                EXPECT_EQ(p.mainPath, p.primaryPaths[IsVertical(dir) ? 0 : 1]);
            }
        }
        EXPECT_GT(turns, 50) << "seed " << seed;
    }
}

// Long frames: up to the 1/3 s cap at top speed and beyond, a frame moves the course further than
// the window in which a corner's crossing is wholly in view. Every corner laid still turns the
// course, inside that window, and the course never leaves the screen.
struct LongFrameCase {
    std::string name;
    double dt;
    float speed;
};

void PrintTo(const LongFrameCase& c, std::ostream* os) { *os << c.name; }

class LongFrames : public CourseTest, public ::testing::WithParamInterface<LongFrameCase> {};

TEST_P(LongFrames, EveryCornerTurnsTheCourseInView) {
    Random::Global().Seed(16);
    auto& p = MakeCourse(GetParam().speed);
    p.changeTimer = 0;
    p.changeChance = -1;  // every roll prepares a turn
    Dir dir = p.curDirection;
    bool corner = false;
    int corners = 0, turns = 0;
    const int frames = static_cast<int>(400 / GetParam().dt);  // 400 s of game time
    for (int f = 0; f < frames; ++f) {
        Step(1, GetParam().dt);
        if (p.cornerSpawned && !corner) ++corners;
        if (!p.cornerSpawned && corner) {
            ASSERT_EQ(p.curDirection, p.nextDirection) << "frame " << f << ": a corner left without turning the course";
        }
        corner = p.cornerSpawned;
        if (p.curDirection != dir) {
            ASSERT_NE(IsVertical(p.curDirection), IsVertical(dir)) << "frame " << f;
            dir = p.curDirection;
            ++turns;
            const vec3 c = p.pathObjects[0]->transform().position();
            if (IsVertical(dir))
                ASSERT_LE(std::fabs(c.x) + 3.84f, 5.4f + 0.06f) << "frame " << f;
            else
                ASSERT_LE(std::fabs(c.y) + 3.84f, 9.6f + 0.06f) << "frame " << f;
        }
        // The course runs under the camera: some tile covers the middle of the screen (a lost turn
        // carries every tile away).
        bool under = false;
        for (auto& r : p.pathObjects) {
            const vec3 c = r->transform().position();
            under = under || (std::fabs(c.x) <= 15.37f && std::fabs(c.y) <= 15.37f);
        }
        ASSERT_TRUE(under) << "frame " << f << ": the course left the screen";
    }
    EXPECT_GT(corners, 20);
    EXPECT_GE(turns, corners - 1) << "only a corner laid in the last moments may still be on its way";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LongFrames,
    ::testing::Values(LongFrameCase{"OneSixtiethAtTopSpeed", 1.0 / 60.0, 13}, LongFrameCase{"TenthAtTopSpeed", 0.1, 13},
                      LongFrameCase{"QuarterAtTopSpeed", 0.25, 13}, LongFrameCase{"CapAtTopSpeed", 0.3333, 13},
                      LongFrameCase{"CapAtTwiceTopSpeed", 0.3333, 26}, LongFrameCase{"CapAtSixty", 0.3333, 60}),
    test::ByName{});

// Turns of vertical travel wait until their crossing is `turnClearance` inside the top or bottom
// of the view, so the new stretch runs clear of the HUD; the course tells how long until a turn,
// and the turn signal shows it for its lead time and no longer.
struct ClearanceCase {
    std::string name;
    float clearance;
    float speed;
};

void PrintTo(const ClearanceCase& c, std::ostream* os) { *os << c.name; }

class TurnClearance : public CourseTest, public ::testing::WithParamInterface<ClearanceCase> {};

TEST_P(TurnClearance, TheNewStretchLiesInsideTheClearanceAndIsSignalledAhead) {
    Random::Global().Seed(21);
    const ClearanceCase& c = GetParam();
    auto& p = MakeCourse(c.speed);
    p.changeTimer = 0;
    p.changeChance = -1;  // every roll prepares a turn
    p.turnClearance = c.clearance;
    GameObject& ui = scene().CreateObject("TurnSignal");
    auto& signal = ui.AddComponent<TurnSignal>();
    GameObject& banner = scene().CreateObject("Banner", &ui);
    banner.SetActive(false);
    auto& caption = banner.AddComponent<Text>();
    signal.pathing = &p;
    signal.banner = &banner;
    signal.label = &caption;
    signal.leadSeconds = 2.5f;
    const double dt = 1.0 / 60.0;
    Dir dir = p.curDirection;
    std::vector<float> seconds;  // SecondsToTurn, frame by frame
    std::vector<bool> shown;     // the banner, frame by frame
    int verticalTurns = 0;
    for (int f = 0; f < 30000 && verticalTurns < 3; ++f) {
        Step(1, dt);
        if (p.curDirection != dir) {
            const vec3 crossing = p.pathObjects[0]->transform().position();
            if (IsVertical(dir)) {
                ++verticalTurns;
                const float reach = std::fabs(crossing.y) + 3.84f;
                EXPECT_LE(reach, 9.6f - c.clearance + 0.06f) << "frame " << f;
                EXPECT_GE(reach, 9.6f - c.clearance - c.speed * dt - 0.06f) << "frame " << f << ": turned late";
            }
            // Two seconds ahead the wait was two seconds, and the banner was up; three seconds
            // ahead it was not yet.
            const size_t at = seconds.size();
            ASSERT_GE(at, 200u);
            EXPECT_NEAR(seconds[at - 120], 2.0f, 0.05f) << "frame " << f;
            EXPECT_TRUE(shown[at - 120]) << "frame " << f;
            EXPECT_FALSE(shown[at - 180]) << "frame " << f;
            EXPECT_EQ(caption.text, TurnSignal::Wording(p.curDirection));
            dir = p.curDirection;
            seconds.clear();
            shown.clear();
        }
        seconds.push_back(p.SecondsToTurn());
        shown.push_back(banner.activeSelf());
        if (dir == p.curDirection && !p.cornerSpawned) {
            EXPECT_FALSE(banner.activeSelf()) << "frame " << f << ": no turn is coming";
        }
    }
    EXPECT_EQ(verticalTurns, 3);
    EXPECT_EQ(Errors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, TurnClearance,
                         ::testing::Values(ClearanceCase{"NoClearance", 0, 8}, ClearanceCase{"TwoUnits", 2, 8},
                                           ClearanceCase{"TwoUnitsAtTopSpeed", 2, 13},
                                           ClearanceCase{"ThreeUnitsSlow", 3, 5}),
                         test::ByName{});

TEST(TurnSignalWording, SaysWhichWayTheCourseGoes) {
    EXPECT_NE(TurnSignal::Wording(Dir::Left).find("LEFT"), std::string::npos);
    EXPECT_NE(TurnSignal::Wording(Dir::Right).find("RIGHT"), std::string::npos);
    EXPECT_NE(TurnSignal::Wording(Dir::Up).find("UP"), std::string::npos);
    EXPECT_NE(TurnSignal::Wording(Dir::Down).find("DOWN"), std::string::npos);
}

TEST_F(CourseTest, NoTurnComingIsForeverAway) {
    auto& p = MakeCourse(0);
    EXPECT_TRUE(std::isinf(p.SecondsToTurn()));
}

TEST_F(CourseTest, TurnRollsFollowTheChanceAndTheCooldown) {
    struct Case {
        float chance, timer;
        bool turns;
    };
    for (Case c : {Case{99, 0, false}, Case{150, 0, false}, Case{-1, 0, true}, Case{-1, 1e9f, false}}) {
        engine.ResetScene();
        AddMainCamera();
        auto& p = MakeCourse(60);
        p.prepTurn = false;
        p.changeChance = c.chance;
        p.changeTimer = c.timer;
        int corners = 0;  // corners laid: cornerSpawned switching on
        bool wasSpawned = false;
        for (int f = 0; f < 60 * 60; ++f) {
            Step();
            if (p.cornerSpawned && !wasSpawned) ++corners;
            wasSpawned = p.cornerSpawned;
        }
        if (c.turns)
            EXPECT_GT(corners, 5) << "chance " << c.chance;
        else
            EXPECT_EQ(corners, 0) << "chance " << c.chance << " timer " << c.timer;
    }
}

TEST_F(CourseTest, FirstRecycledTileOfARunBecomesACorner) {
    Random::Global().Seed(3);
    auto& p = MakeCourse(60);
    p.changeChance = 100;
    while (p.pathObjects.back()->name() != "Turn") Step();
    GameObject* corner = p.pathObjects.back().Get();
    auto want = ExperimentalPathing::CornerFor(Dir::Up, p.nextDirection == Dir::Right ? 1 : 0);
    EXPECT_EQ(Label(corner), "C" + std::to_string(want.templateIndex));
    EXPECT_TRUE(p.cornerSpawned);
    EXPECT_FALSE(p.prepTurn);
    EXPECT_EQ(p.mainPath, p.primaryPaths[1]);
    // The course behind the corner is rebuilt horizontally, and it turns when the corner is last.
    while (p.curDirection == Dir::Up) Step();
    EXPECT_EQ(p.curDirection, p.nextDirection);
    EXPECT_EQ(p.pathObjects[0].Get(), corner);
    for (size_t i = 1; i < 6; ++i) {
        EXPECT_EQ(p.pathObjects[i]->name(), "Horizontal");
        EXPECT_EQ(Label(p.pathObjects[i].Get()), "H");
    }
    // Once the corner has gone the cool-down starts and no turn is in progress.
    while (p.cornerSpawned) Step();
    EXPECT_NEAR(p.lastDirChange, static_cast<float>(clock().time()), 0.05f);
}

// The stretch after a turn, known from the moment its corner is laid: where the course really
// runs once it has turned, and where no obelisk may stand by then.
class ComingStretch : public CourseTest {
protected:
    static constexpr vec2 kHalfFootprint{0.6f, 1.25f};

    // Probes over the whole view, those off the band's edge by more than `margin`, and whether
    // each lies across the band of half width `halfWidth` through `crossing` across `axis`.
    struct Probe {
        vec2 at;
        bool across;
    };
    static std::vector<Probe> Probes(vec3 crossing, vec3 axis, float halfWidth, float margin) {
        std::vector<Probe> out;
        for (float x = -5.4f; x <= 5.4f; x += 0.45f)
            for (float y = -9.6f; y <= 9.6f; y += 0.6f) {
                const float extent = axis.x != 0 ? kHalfFootprint.x : kHalfFootprint.y;
                const float across = std::fabs(glm::dot(vec3(x, y, 0) - crossing, axis)) - (halfWidth + extent);
                if (std::fabs(across) > margin) out.push_back({{x, y}, across < 0});
            }
        return out;
    }

    // A course that turns as often as it may, the character beside it.
    ExperimentalPathing& TurningCourse(uint32_t seed) {
        Random::Global().Seed(seed);
        scene().CreateObject("Player").SetTag("Player");
        auto& p = MakeCourse(8);
        p.changeTimer = 0;
        p.changeChance = -1;
        return p;
    }

    // Where the band across the view is predicted: once a corner is laid (`OnComingStretch`), or
    // in straight travel before any is (`OnTurnBand`), when which way the next turn goes is not drawn.
    enum class Predict { LaidCorner, TurnBand };

    // Four turns of a course at speed 8: at each, the prediction taken before it matches, probe
    // by probe, the band the new stretch really runs in, and no turn is coming any more. Returns
    // how many of the turns had been predicted.
    int PredictedTurns(uint32_t seed, Predict mode) {
        auto& p = TurningCourse(seed);
        const float step = 8.0f / 60.0f;
        int turns = 0, predictedTurns = 0;
        std::vector<std::pair<vec2, bool>> predicted;
        Dir dir = p.curDirection;
        for (int f = 0; f < 20000 && turns < 4; ++f) {
            Step();
            if (p.curDirection != dir) {
                // The band of the new stretch runs through the corner's crossing, across the old travel.
                const vec3 crossing = p.pathObjects[0]->transform().position();
                const vec3 axis = ExperimentalPathing::DirectionVector(dir);
                int checked = 0;
                for (const Probe& probe : Probes(crossing, axis, 3.84f, step + 0.05f))
                    for (auto& [at, was] : predicted)
                        if (at == probe.at) {
                            EXPECT_EQ(was, probe.across) << "turn " << turns << " at " << at.x << ", " << at.y;
                            ++checked;
                        }
                if (!predicted.empty()) {
                    EXPECT_GT(checked, 200);
                    ++predictedTurns;
                }
                EXPECT_FALSE(p.OnComingStretch({0, 0}, kHalfFootprint)) << "no turn is coming any more";
                predicted.clear();
                dir = p.curDirection;
                ++turns;
            } else if (predicted.empty()) {
                const bool laid = p.cornerSpawned && p.nextDirection != p.curDirection;
                if (mode == Predict::LaidCorner ? laid : !p.cornerSpawned)
                    for (const Probe& probe : Probes({0, 0, 0}, {1, 0, 0}, 0, -1))
                        predicted.emplace_back(probe.at, mode == Predict::LaidCorner
                                                             ? p.OnComingStretch(probe.at, kHalfFootprint)
                                                             : p.OnTurnBand(probe.at, kHalfFootprint));
            }
        }
        EXPECT_EQ(turns, 4);
        EXPECT_EQ(Errors(), 0);
        return predictedTurns;
    }

    // Just after a turn from `dir`: no obelisk stands across the stretch it laid.
    static void ExpectNoneOnTheNewStretch(const ExperimentalPathing& p, const EnemySpawner& spawner, Dir dir,
                                          int turn) {
        const vec3 crossing = p.pathObjects[0]->transform().position();
        const vec3 axis = ExperimentalPathing::DirectionVector(dir);
        const float extent = axis.x != 0 ? kHalfFootprint.x : kHalfFootprint.y;
        for (const auto& [o, point] : spawner.activeObelisks)
            EXPECT_GE(std::fabs(glm::dot(point->transform().position() - crossing, axis)), 3.84f + extent - 0.2f)
                << "turn " << turn << ": " << o->name() << " stands on the new stretch";
    }

    // A level of one obelisk, at spawn points down both sides of the view as in the game.
    EnemySpawner& MakeSpawner(ExperimentalPathing& p) {
        GameObject& dc = scene().CreateObject("DifficultyController");
        dc.SetActive(false);
        auto& difficulty = dc.AddComponent<ExperimentalDifficulty>();
        difficulty.SetEnabled(false);
        difficulty.pathController = &p;
        difficulty.curLevel = 0;
        dc.SetActive(true);
        auto& spawner = scene().CreateObject("Enemies").AddComponent<EnemySpawner>();
        spawner.difficultyController = &difficulty;
        spawner.obelisk = {TemplateRef(Template::FromJson(Json::parse(R"({"name": "Obelisk", "tag": "Enemy",
            "components": [{"type": "EnemyController"}]})"),
                                                          "test/obelisk"),
                                       "test/obelisk")};
        for (float y : {6.0f, 2.6f, -0.8f, -4.2f})
            for (float x : {-4.75f, 4.75f}) {
                GameObject& point = scene().CreateObject("Spawn", &spawner.gameObject());
                point.transform().SetPosition({x, y, 0});
                spawner.obeliskSpawnLocations.emplace_back(&point);
            }
        p.enemySpawner = &spawner;
        return spawner;
    }
};

TEST_F(ComingStretch, PredictedWhenTheCornerIsLaidIsWhereTheCourseRunsAfterTheTurn) {
    EXPECT_EQ(PredictedTurns(5, Predict::LaidCorner), 4) << "a turn came that was never predicted";
}

TEST_F(ComingStretch, TheTurnBandKnownBeforeAnyCornerIsLaidIsWhereTheNextTurnRuns) {
    EXPECT_GE(PredictedTurns(9, Predict::TurnBand), 2) << "the band was never asked before a corner was laid";
}

TEST_F(ComingStretch, NoObeliskStandsOnTheStretchAfterATurn) {
    auto& p = TurningCourse(11);
    EnemySpawner& spawner = MakeSpawner(p);
    spawner.StartEnemies();
    int turns = 0, moved = 0;
    Dir dir = p.curDirection;
    for (int f = 0; f < 20000 && turns < 6; ++f) {
        GameObject* before = spawner.activeObelisks.empty() ? nullptr : spawner.activeObelisks[0].first.Get();
        Step();
        ASSERT_EQ(spawner.activeObelisks.size(), 1u) << "frame " << f;
        moved += before && spawner.activeObelisks[0].first.Get() != before;
        const vec3 point = spawner.activeObelisks[0].second->transform().position();
        if (p.curDirection != dir) {
            ExpectNoneOnTheNewStretch(p, spawner, dir, turns);
            dir = p.curDirection;
            ++turns;
        } else if (p.cornerSpawned && p.nextDirection != p.curDirection) {
            EXPECT_FALSE(p.OnComingStretch(vec2(point), kHalfFootprint)) << "frame " << f;
        }
    }
    EXPECT_EQ(turns, 6);
    EXPECT_GT(moved, 0) << "no obelisk ever had to make way: the case was not met";
    EXPECT_EQ(Errors(), 0);
}

TEST_F(ComingStretch, AnArcObeliskOnTheStretchAfterATurnGoesThoughItsClipHasEnded) {
    auto& p = TurningCourse(11);
    EnemySpawner& spawner = MakeSpawner(p);
    // Risen in 1.5 s and standing on its clip's last frame, as the game's arc obelisk does.
    spawner.arcObelisk = {TemplateRef(Template::FromJson(Json::parse(R"({"name": "ArcObelisk", "tag": "Enemy",
        "components": [{"type": "EnemyController"}],
        "children": [{"name": "Body", "children": [{"name": "Anim",
            "components": [{"type": "Animator", "defaultState": "Rise",
                            "states": [{"name": "Rise", "clip": "animations/enemies/arc_obelisk.json"}]},
                           {"type": "ObeliskAnimation", "top": "Body/Anim/Glow", "bot": "Body/Anim/Ripple"}],
            "children": [{"name": "Ripple", "active": false}, {"name": "Glow", "active": false}]}]}]})"),
                                                         "test/arc-obelisk"),
                                      "test/arc-obelisk")};
    spawner.arcObeliskFromLevel = 0;
    spawner.arcObeliskChance = 100;
    spawner.StartEnemies();
    int turns = 0, arcsMoved = 0;
    Dir dir = p.curDirection;
    for (int f = 0; f < 40000 && turns < 12; ++f) {
        auto arc = [&]() -> GameObject* {
            for (auto& e : spawner.activeObelisks)
                if (e.first && e.first->name().starts_with("ArcObelisk")) return e.first.Get();
            return nullptr;
        };
        GameObject* arcBefore = arc();
        Step();
        ASSERT_EQ(spawner.activeObelisks.size(), 2u) << "frame " << f;
        arcsMoved += arcBefore && arc() != arcBefore;
        if (p.curDirection == dir) continue;
        ExpectNoneOnTheNewStretch(p, spawner, dir, turns);
        dir = p.curDirection;
        ++turns;
    }
    EXPECT_EQ(turns, 12);
    EXPECT_GT(arcsMoved, 0) << "no arc obelisk ever had to make way: the case was not met";
    EXPECT_EQ(Errors(), 0);
}

TEST_F(ComingStretch, AnObeliskRisesOffTheBandOfTheNextTurn) {
    auto& p = TurningCourse(3);
    EnemySpawner& spawner = MakeSpawner(p);
    spawner.StartEnemies();
    // The obelisk is taken away every few frames, so its replacements rise in straight travel,
    // in turns and after them; half the points down each side lie across the next turn's band.
    int placed = 0;
    for (int f = 0; f < 3000; ++f) {
        const Dir dir = p.curDirection;
        if (f % 7 == 0) scene().Destroy(spawner.activeObelisks[0].first.Get());
        Step();
        ASSERT_EQ(spawner.activeObelisks.size(), 1u) << "frame " << f;
        if (f % 7 != 0 || p.curDirection != dir) continue;
        const vec3 point = spawner.activeObelisks[0].second->transform().position();
        EXPECT_FALSE(p.OnTurnBand(vec2(point), kHalfFootprint)) << "frame " << f << ": raised where the next turn runs";
        ++placed;
    }
    EXPECT_GT(placed, 300);
    EXPECT_EQ(Errors(), 0);
}

class IntermissionTest : public CourseTest {
protected:
    // Six boats at the side, each with somewhere to wait and somewhere to go.
    void AddBoats(ExperimentalPathing& p) {
        for (int i = 0; i < 6; ++i) {
            GameObject& wait = scene().CreateObject("Wait" + std::to_string(i));
            GameObject& away = scene().CreateObject("Away" + std::to_string(i));
            away.transform().SetPosition({100, 0, 0});
            GameObject& boat = scene().CreateObject("Boat" + std::to_string(i));
            auto& b = boat.AddComponent<GemBoatController>();
            b.waitingDestination = &wait;
            b.FinalDestination = &away;
            b.speed = 1;
            boat.SetActive(false);
            p.GemCollectors.emplace_back(&boat);
        }
        info = &scene().CreateObject("IntermissionInfo");
        p.intermissionInfo = info;
    }
    GameObject* info = nullptr;
};

TEST_F(IntermissionTest, CountdownOfFifteenGameSecondsWithABoatAndNoNewTurns) {
    auto& p = MakeCourse(20);
    AddBoats(p);
    p.prepTurn = true;
    p.changeTimer = 0;
    p.changeChance = -1;
    p.StartIntermission();
    EXPECT_FALSE(p.prepTurn) << "a corner about to be laid is dropped";
    EXPECT_TRUE(p.Intermission);
    EXPECT_TRUE(p.intermissionStarted);
    // Heading up with the tiles at x = 0: boat 5.
    ASSERT_EQ(p.curGemCollector.Get(), p.GemCollectors[5].Get());
    EXPECT_TRUE(p.GemCollectors[5]->activeSelf());
    bool turned = false;
    for (int f = 0; f < 60 * 14; ++f) {
        Step();
        turned = turned || p.prepTurn || p.cornerSpawned;
    }
    EXPECT_FALSE(turned) << "no turn is prepared during an intermission";
    EXPECT_TRUE(p.Intermission);
    Step(90);
    EXPECT_FALSE(p.Intermission);
    EXPECT_FALSE(p.intermissionStarted);
    EXPECT_FALSE(info->activeSelf());
    // The boat sails off (or has already arrived and gone).
    auto* boat = p.GemCollectors[5]->GetComponent<GemBoatController>();
    EXPECT_TRUE(boat->finished || !p.GemCollectors[5]->activeSelf());
}

TEST_F(IntermissionTest, ATurnInProgressFinishesBeforeTheCountdownStarts) {
    Random::Global().Seed(5);
    auto& p = MakeCourse(40);
    AddBoats(p);
    p.changeChance = 100;
    while (!p.cornerSpawned) Step();
    p.StartIntermission();
    EXPECT_TRUE(p.Intermission);
    EXPECT_FALSE(p.intermissionStarted) << "waits for the corner";
    while (p.cornerSpawned) {
        Step();
        ASSERT_TRUE(!p.cornerSpawned || !p.intermissionStarted);
    }
    EXPECT_TRUE(p.intermissionStarted) << "starts as the corner leaves the view";
    EXPECT_TRUE(p.curGemCollector);
}

}  // namespace
