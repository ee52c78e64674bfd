// The autopilot's planner, played closed-loop on hand-made situations: the character follows the
// chosen target at the finger's speed while bullets fly and the course scrolls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "apps/gemwake/autoplay/Planner.h"

using namespace autoplay;
using gw::vec2;

namespace {

constexpr float kHalfW = 5.4f, kHalfH = 9.6f;  // the Main camera's view
const Box kView{{-kHalfW, -kHalfH}, {kHalfW, kHalfH}};

// A straight vertical corridor 7.68 wide centred on x = cx, long enough for any test.
Box Corridor(float cx) { return Box{{cx - 3.84f, -200.0f}, {cx + 3.84f, 200.0f}}; }

struct Outcome {
    float minGap = 1e9f;     // closest any bullet came to the character's edge
    bool wet = false;        // the character's circle left the course
    bool outOfView = false;  // its centre came closer than 0.5 to the view's edge
    bool gemReached = false;
    vec2 end{0.0f};
};

// Runs `seconds` of 60 Hz frames: plan, move toward the target by at most maxSpeed / 60, let
// bullets and course move.
Outcome Play(Snapshot s, float seconds, const PlannerSettings& cfg = {}) {
    Outcome o;
    const float dt = 1.0f / 60.0f;
    for (int f = 0; f < static_cast<int>(seconds / dt); ++f) {
        Plan plan = ChooseTarget(s, cfg);
        vec2 d = plan.target - s.player;
        float len = glm::length(d), step = cfg.maxSpeed * dt;
        s.player += len > step ? d * (step / len) : d;
        for (MovingBullet& b : s.bullets) b.position += b.velocity * dt;
        vec2 move = CourseShift(s, dt);
        for (Box& b : s.path) b.min += move, b.max += move;
        for (vec2& g : s.gems) g += move;
        if (s.turnIn >= 0 && (s.turnIn -= dt) < 0) s.courseVelocity = s.velocityAfterTurn, s.turnIn = -1;
        for (const MovingBullet& b : s.bullets)
            o.minGap = std::min(o.minGap, glm::length(b.position - s.player) - b.radius - s.playerRadius);
        if (!OnPath(s.path, s.player, s.playerRadius)) o.wet = true;
        if (!kView.Shrunk(0.5f).Contains(s.player)) o.outOfView = true;
        for (vec2 g : s.gems)
            if (glm::length(g - s.player) < s.playerRadius + 0.3f) o.gemReached = true;
    }
    o.end = s.player;
    return o;
}

Snapshot Straight(vec2 player) {
    Snapshot s;
    s.player = player;
    s.view = kView;
    s.path = {Corridor(0)};
    s.courseVelocity = {0, -5};
    return s;
}

struct Situation {
    std::string name;
    Snapshot snapshot;
    float seconds;
    bool wantGem;  // must reach a gem / must not
};

std::vector<Situation> Situations() {
    std::vector<Situation> t;
    {
        Snapshot s = Straight({0, -2});
        s.bullets = {{{0, 4}, {0, -9}, 0.15f}};  // straight at the character
        t.push_back({"bullet head-on", s, 1.5f, false});
    }
    {
        Snapshot s = Straight({0, -2});
        // A fan of three bullets from above: the character has to find the gap or go round.
        for (float vx : {-2.0f, 0.0f, 2.0f}) s.bullets.push_back({{0, 5}, {vx, -8}, 0.15f});
        t.push_back({"fan of three", s, 1.5f, false});
    }
    {
        Snapshot s = Straight({3.0f, -2});
        s.bullets = {{{-4.0f, -2}, {9, 0}, 0.15f}};  // from the left, near the right shore
        t.push_back({"pushed toward the water", s, 1.5f, false});
    }
    {
        Snapshot s = Straight({0, 7.8f});
        s.bullets = {{{0, 0}, {0, 8}, 0.15f}};  // from below, near the top of the view
        t.push_back({"pushed toward the view's edge", s, 1.5f, false});
    }
    {
        Snapshot s = Straight({-3.3f, -9.0f});  // starts near the shore and the bottom of the view
        t.push_back({"recovers from a corner", s, 1.0f, false});
    }
    {
        Snapshot s = Straight({0, -3});
        s.gems = {{2.5f, 2}};
        t.push_back({"safe gem", s, 1.5f, true});
    }
    {
        Snapshot s = Straight({0, -3});
        s.gems = {{7.0f, -1}};  // in the water beyond the shore
        t.push_back({"gem in the water", s, 1.5f, false});
    }
    {
        Snapshot s = Straight({0, -3});
        s.gems = {{2.0f, -1}};
        s.bullets = {{{2.0f, -1}, {0, -5}, 0.3f}};  // a bullet riding on the gem
        t.push_back({"guarded gem", s, 1.0f, false});
    }
    {
        // A corner: the vertical stretch slides left (course heading right); the character must
        // climb into the horizontal band before the water reaches it.
        Snapshot s;
        s.player = {0, -5};
        s.view = kView;
        s.path = {Box{{-3.84f, -200.0f}, {3.84f, 9.6f}}, Box{{-3.84f, 1.92f}, {200.0f, 9.6f}}};
        s.courseVelocity = {-5, 0};
        t.push_back({"corner to the right", s, 3.0f, false});
    }
    {
        // The same corner while the course still heads up: the end of the vertical stretch comes
        // down, the band leads left.
        Snapshot s;
        s.player = {0, 3};
        s.view = kView;
        s.path = {Box{{-3.84f, -200.0f}, {3.84f, 14.0f}}, Box{{-200.0f, 6.32f}, {3.84f, 14.0f}}};
        s.courseVelocity = {0, -5};
        t.push_back({"end of a stretch", s, 1.6f, false});
    }
    {
        // The course heads up into a corner that turns right in 1.2 s: the character waits in
        // the corner's middle, though the water beyond the corner would reach it if the course
        // went straight on.
        Snapshot s;
        s.player = {0, -2};
        s.view = kView;
        s.path = {Box{{-3.84f, -200.0f}, {3.84f, 15.7f}}, Box{{-3.84f, 8.0f}, {200.0f, 15.7f}}};
        s.courseVelocity = {0, -5};
        s.turnIn = 1.2f;
        s.velocityAfterTurn = {-5, 0};
        s.hasGoal = true;
        s.goal = {0, 11.84f};
        t.push_back({"turn ahead", s, 3.0f, false});
    }
    {
        // Heading right along a band near the bottom of its reach, the character pinned at the
        // left; the corner ahead turns down in 1.4 s, when its crossing has come into view. The
        // band's rest then rises away: only the crossing carries on into the new stretch.
        Snapshot s;
        s.player = {-4.2f, 2.6f};
        s.view = kView;
        s.path = {Box{{-200.0f, 1.8f}, {11.85f, 9.5f}}, Box{{4.17f, -200.0f}, {11.85f, 1.8f}}};
        s.courseVelocity = {-5, 0};
        s.turnIn = 1.4f;
        s.velocityAfterTurn = {0, 5};
        s.hasGoal = true;
        s.goal = {8.0f, 5.65f};
        // A volley coming down the middle, which staying put at the left would avoid.
        for (float y : {9.0f, 11.0f, 13.0f, 15.0f})
            for (float x : {-2.0f, -0.5f, 1.0f}) s.bullets.push_back({{x, y}, {0, -4}, 0.15f});
        t.push_back({"turn across the narrow screen", s, 3.5f, false});
    }
    return t;
}

}  // namespace

TEST(Planner, PlaysSituationsSafely) {
    for (const Situation& sit : Situations()) {
        SCOPED_TRACE(sit.name);
        Outcome o = Play(sit.snapshot, sit.seconds);
        EXPECT_GT(o.minGap, 0.0f) << "hit";
        EXPECT_FALSE(o.wet) << "in the water, ended at " << o.end.x << ", " << o.end.y;
        EXPECT_FALSE(o.outOfView) << "left the view margin, ended at " << o.end.x << ", " << o.end.y;
        EXPECT_EQ(o.gemReached, sit.wantGem);
    }
}

TEST(Planner, HeadOnBulletMakesItStepAsideAtOnce) {
    Snapshot s = Straight({0, -2});
    s.bullets = {{{0, 2}, {0, -9}, 0.15f}};
    Plan p = ChooseTarget(s);
    EXPECT_TRUE(p.threatened);
    EXPECT_GT(std::abs(p.target.x), 0.5f);  // sideways, not back along the bullet's line
}

TEST(Planner, NoThreatMeansStayingPut) {
    Snapshot s = Straight({0, 0});
    s.bullets = {{{4, 8}, {0, 9}, 0.15f}};  // flying away
    Plan p = ChooseTarget(s);
    EXPECT_FALSE(p.threatened);
    EXPECT_LT(glm::length(p.target - s.player), 1.0f);
}

TEST(Planner, TargetsAreAlwaysDryAndInsideTheMargin) {
    // Whatever the player's spot, the chosen target lies in the shrunk view and on the course.
    PlannerSettings cfg;
    for (float x = -3.4f; x <= 3.4f; x += 0.85f)
        for (float y = -8.0f; y <= 8.0f; y += 2.0f) {
            Snapshot s = Straight({x, y});
            s.bullets = {{{x + 0.5f, y + 3}, {0, -9}, 0.15f}, {{x - 3, y}, {9, 0}, 0.15f}};
            s.gems = {{6.0f, y}, {x, 12.0f}};  // one in the water, one out of view
            Plan p = ChooseTarget(s, cfg);
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            EXPECT_TRUE(kView.Shrunk(cfg.viewMargin - 1e-4f).Contains(p.target));
            EXPECT_TRUE(OnPath(s.path, p.target, s.playerRadius + cfg.waterSafety)) << "too close to the water";
        }
}

TEST(Planner, OnPathTestsTheWholeSquareAcrossCells) {
    // Two cells meeting in an L: the inside corner point of the L is water.
    std::vector<Box> l = {Box{{0, 0}, {4, 4}}, Box{{4, 0}, {8, 4}}, Box{{0, 4}, {4, 8}}};
    struct Case {
        vec2 p;
        float margin;
        bool on;
    } cases[] = {
        {{2, 2}, 0.5f, true},         // inside one cell
        {{4, 2}, 0.5f, true},         // across the border of two cells
        {{4.2f, 4.2f}, 0.5f, false},  // the square reaches into the missing cell
        {{3.4f, 3.4f}, 0.5f, true},   // near the inside corner, still in one cell
        {{0.2f, 2}, 0.5f, false},     // over the outer edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.p.x) + ", " + std::to_string(c.p.y));
        EXPECT_EQ(OnPath(l, c.p, c.margin), c.on);
    }
    EXPECT_TRUE(OnPath({}, {100, 100}, 1.0f)) << "no course known: nowhere is water";
    EXPECT_FALSE(OnPath(l, {2, 2}, 0.5f, {10, 0})) << "the course has moved away";
}
