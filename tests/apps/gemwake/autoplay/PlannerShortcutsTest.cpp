// The planner skips work it can prove changes nothing (bullets too far ever to come near, drags that
// stay inside one dry box). This holds it to that: on random situations it must choose exactly what
// the plain search, written out here step for step, chooses, to the last bit of cost and target.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "apps/gemwake/autoplay/Planner.h"

using namespace autoplay;
using gw::vec2;

namespace {

// --- the plain search: every candidate, every step, every bullet ------------------------------

vec2 Along(vec2 from, vec2 to, float speed, float t) {
    // Moves in a straight line at constant speed and stops at `to`: with 10 to go at speed 4, t =
    // 2 gives 8 along the way and t = 3 gives `to` itself.
    vec2 d = to - from;
    float len = glm::length(d);
    // Without this a candidate at the character's own position would divide by zero below.
    if (len <= 1e-6f) return to;
    float travelled = std::min(len, speed * t);
    return from + d * (travelled / len);
}

// Walks toward `c` while the course scrolls and returns the first sampled time at which the
// character plus its safety margin is off the path, or `until` if that never happens. With no path
// known, nothing counts as water.
float PlainWaterTime(const Snapshot& s, const PlannerSettings& cfg, vec2 c, float until) {
    if (s.path.empty()) return until;
    // Sampling begins one step in, so the starting position is not tested. Adding up `t` is part
    // of the result: computing it as a multiple of the step could round differently and break the
    // bit comparison.
    for (float t = cfg.step; t <= until; t += cfg.step) {
        vec2 p = Along(s.player, c, cfg.maxSpeed, t);
        if (!OnPath(s.path, p, s.playerRadius + cfg.waterSafety, CourseShift(s, t))) return t;
    }
    return until;
}

// Each bullet counts once, by its worst moment over the horizon, and the bullets are then summed.
// A slow bullet that stays close for many steps is therefore not charged for each of them.
float PlainBulletCost(const Snapshot& s, const PlannerSettings& cfg, vec2 c,
                      const std::vector<const MovingBullet*>& near) {
    float total = 0;
    for (const MovingBullet* b : near) {
        float worst = 0;
        for (float t = 0; t <= cfg.horizon; t += cfg.step) {
            vec2 p = Along(s.player, c, cfg.maxSpeed, t);
            float gap = glm::length(p - (b->position + b->velocity * t)) - b->radius - s.playerRadius;
            // Falls from 1 now to 0.4 at the horizon, so an overlap costs 1000 at once but 400 at
            // the end. A gap of half the clearance costs 75 at t = 0.
            float urgency = 1.0f - 0.6f * t / cfg.horizon;
            float v = 0;
            if (gap < 0)
                v = 1000.0f * urgency;
            else if (gap < cfg.bulletClearance)
                v = 150.0f * urgency * (1.0f - gap / cfg.bulletClearance);
            worst = std::max(worst, v);
        }
        total += worst;
    }
    return total;
}

Plan PlainChooseTarget(const Snapshot& s, const PlannerSettings& cfg) {
    Box inner = s.view.Shrunk(cfg.viewMargin);
    // A margin wider than half the view turns the box inside out, and clamping needs min <= max,
    // so it shrinks to the view's centre.
    if (inner.min.x > inner.max.x || inner.min.y > inner.max.y) inner = Box{s.view.center(), s.view.center()};
    auto clampIn = [&](vec2 p) { return glm::clamp(p, inner.min, inner.max); };
    std::vector<const MovingBullet*> near;
    // The farthest the character's edge can get within the horizon, plus the clearance. A bullet
    // still beyond this after its own travel and radius are allowed for would cost exactly 0, so
    // dropping it cannot change a sum.
    float reach = cfg.maxSpeed * cfg.horizon + s.playerRadius + cfg.bulletClearance;
    for (const MovingBullet& b : s.bullets)
        if (glm::length(b.position - s.player) <= reach + glm::length(b.velocity) * cfg.horizon + b.radius)
            near.push_back(&b);
    // Indices into `s.gems`, not positions, because the plan reports its gem by index.
    std::vector<int> gems;
    for (size_t i = 0; i < s.gems.size(); ++i) {
        vec2 g = s.gems[i];
        if (inner.Contains(g) && glm::length(g - s.player) <= cfg.gemRange && OnPath(s.path, g, s.playerRadius))
            gems.push_back(static_cast<int>(i));
    }
    // Staying put must remain the first candidate: the loop below takes the bullet cost of index 0
    // as the threat.
    std::vector<vec2> candidates{clampIn(s.player)};
    for (float r : {0.4f, 0.8f, 1.5f, 2.5f, 4.0f, 6.0f})
        for (int a = 0; a < 16; ++a) {
            // Rings wider than 1 are turned by half a step, 11.25 degrees, so their directions
            // fall between those of the two inner rings.
            float ang = 6.2831853f * (static_cast<float>(a) + (r > 1.0f ? 0.5f : 0.0f)) / 16;
            candidates.push_back(clampIn(s.player + r * vec2(std::cos(ang), std::sin(ang))));
        }
    for (int i : gems) candidates.push_back(clampIn(s.gems[static_cast<size_t>(i)]));
    if (s.hasGoal) candidates.push_back(clampIn(s.goal));
    for (const Box& b : s.path)
        if (glm::length(b.center() - s.player) < 7.0f) candidates.push_back(clampIn(b.center()));

    Plan best;
    best.cost = std::numeric_limits<float>::max();
    float stay = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
        vec2 c = candidates[k];
        float dist = glm::length(c - s.player);
        float arrive = dist / cfg.maxSpeed;
        float cost = 0.15f * dist + 0.3f * glm::length(c - s.view.center());
        float wet = PlainWaterTime(s, cfg, c, 1.6f);
        // Water within the horizon costs up to 400, and half that when it comes halfway through.
        // The next line adds a milder charge over the full 1.6 s: water at 0.4 s adds 22.5.
        if (wet < cfg.horizon) cost += 400.0f * (1.0f - wet / cfg.horizon);
        cost += 30.0f * (1.0f - wet / 1.6f);
        // Each margin that does not fit at the moment of arrival adds 3, so a spot close to the
        // shore pays up to 9.
        for (float extra : {0.4f, 0.8f, cfg.waterClearance})
            if (!OnPath(s.path, c, s.playerRadius + extra, CourseShift(s, arrive))) cost += 3.0f;
        if (s.turnIn >= 0 && s.turnIn < 2.0f && !s.path.empty()) {
            // One wet sample after the turn is enough to charge the candidate. Samples earlier
            // than the arrival are moved to it, since the character is not there yet. A turn 0.5 s
            // away costs 525.
            bool dryAfter = true;
            for (float after : {0.0f, 0.3f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f})
                if (!OnPath(s.path, c, s.playerRadius + cfg.waterSafety,
                            CourseShift(s, std::max(arrive, s.turnIn + after))))
                    dryAfter = false;
            if (!dryAfter) cost += 700.0f * (1.0f - s.turnIn / 2.0f);
        }
        float bc = PlainBulletCost(s, cfg, c, near);
        cost += bc;
        if (k == 0) stay = bc;
        // The goal is carried along with the course until arrival and then clamped, so a goal
        // outside the view pulls toward the nearest allowed edge.
        if (s.hasGoal) cost += 1.5f * glm::length(c - clampIn(s.goal + CourseShift(s, arrive)));
        // Names the gem nearest to the candidate on arrival, even if the candidate does not reach
        // it; only coming within the pickup distance earns the 20 off. It stays -1 when no gem
        // qualified.
        int fetched = -1;
        if (!gems.empty()) {
            float nearest = std::numeric_limits<float>::max();
            for (int i : gems) {
                float d = glm::length(c - (s.gems[static_cast<size_t>(i)] + CourseShift(s, arrive)));
                if (d < nearest) nearest = d, fetched = i;
            }
            cost += nearest;
            if (nearest < s.playerRadius + 0.3f) cost -= 20.0f;
        }
        // The strict comparison keeps the earlier of two equal candidates, so the order in which
        // they were added decides ties.
        if (cost < best.cost) best.cost = cost, best.target = c, best.gem = fetched;
    }
    // Judged by staying put, not by the chosen target: a plan that dodges every bullet still
    // reports a threat.
    best.threatened = stay > 0;
    return best;
}

// --- random situations ------------------------------------------------------------------------

struct Kind {
    std::string name;
    int bullets;
    bool corner;     // the course about to turn at a corner, else straight tiles
    bool crowdNear;  // the bullets bunched around the character
};

Snapshot Random(const Kind& kind, std::mt19937& rng) {
    auto u = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    Snapshot s;
    s.view = Box{{-5.4f, -9.6f}, {5.4f, 9.6f}};
    s.player = {u(-3.5f, 3.5f), u(-8.0f, 8.0f)};
    float speed = u(5, 18);
    if (kind.corner) {
        // The strip and the band to its right share a 7.68 square below `top`, and the goal is
        // that square's centre.
        float top = u(6, 20);
        s.path = {Box{{-3.84f, -200.0f}, {3.84f, top}}, Box{{-3.84f, top - 7.68f}, {200.0f, top}}};
        s.courseVelocity = {0, -speed};
        // Reaches past the 2 s at which the search starts to weigh a turn, so situations on both
        // sides of that limit occur.
        s.turnIn = u(0, 2.5f);
        s.velocityAfterTurn = {-speed, 0};
        s.hasGoal = true;
        s.goal = {0, top - 3.84f};
    } else {
        // Tiles one after another, their seams where rounding left them.
        float y0 = u(-40, -10);
        for (int i = 0; i < 5; ++i) {
            float lo = y0 + 30.72f * static_cast<float>(i), hi = lo + 30.72f;
            s.path.push_back(Box{{-3.84f, lo}, {3.84f, hi + (i % 2 ? 1e-6f : 0.0f)}});
        }
        s.courseVelocity = {0, -speed};
    }
    for (int i = 0; i < kind.bullets; ++i) {
        vec2 at = kind.crowdNear ? s.player + vec2(u(-3, 3), u(-3, 3)) : vec2(u(-5.4f, 5.4f), u(-9.6f, 9.6f));
        float a = u(0, 6.2831853f), v = u(0, 12);
        s.bullets.push_back({at, v * vec2(std::cos(a), std::sin(a)), u(0.1f, 0.4f)});
    }
    // The ranges go beyond the view and the straight path, so some gems have to be filtered out.
    for (int i = 0; i < 3; ++i) s.gems.push_back({u(-6, 6), u(-10, 10)});
    return s;
}

// Unlike ==, this tells 0 from -0 and accepts a NaN with the same bits.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class PlannerShortcuts : public ::testing::TestWithParam<Kind> {};

TEST_P(PlannerShortcuts, ChooseExactlyWhatThePlainSearchChooses) {
    // One generator runs through all 60 situations, so an added or removed draw in `Random`
    // changes every later one.
    std::mt19937 rng(12345);
    PlannerSettings cfg;
    for (int i = 0; i < 60; ++i) {
        Snapshot s = Random(GetParam(), rng);
        Plan fast = ChooseTarget(s, cfg), plain = PlainChooseTarget(s, cfg);
        SCOPED_TRACE("situation " + std::to_string(i));
        EXPECT_TRUE(SameBits(fast.cost, plain.cost)) << fast.cost << " vs " << plain.cost;
        EXPECT_TRUE(SameBits(fast.target.x, plain.target.x) && SameBits(fast.target.y, plain.target.y))
            << fast.target.x << "," << fast.target.y << " vs " << plain.target.x << "," << plain.target.y;
        EXPECT_EQ(fast.threatened, plain.threatened);
        EXPECT_EQ(fast.gem, plain.gem);
    }
}

INSTANTIATE_TEST_SUITE_P(Situations, PlannerShortcuts,
                         ::testing::Values(Kind{"calm_straight", 0, false, false}, Kind{"scattered", 60, false, false},
                                           Kind{"crowd_around", 120, false, true}, Kind{"corner", 20, true, false},
                                           Kind{"corner_crowd", 80, true, true}),
                         [](const auto& info) { return info.param.name; });

// Here the point stands still while an L-shaped course slides left at 5 per second. The strip's
// right edge passes (0, -5) at 0.768 s, while (0, 5) lies in the long band.
TEST(PlannerShortcuts, TimeOnPathMatchesStepByStep) {
    Snapshot s;
    s.path = {Box{{-3.84f, -200.0f}, {3.84f, 9.6f}}, Box{{-3.84f, 1.92f}, {200.0f, 9.6f}}};
    s.courseVelocity = {-5, 0};
    for (vec2 p : {vec2(0, -5), vec2(0, 5), vec2(3.5f, 5), vec2(-3.0f, 0)}) {
        float plain = 1.6f;
        // This check includes t = 0, so a point that starts off the path gives 0.
        for (float t = 0; t <= 1.6f; t += 0.05f)
            if (!OnPath(s.path, p, s.playerRadius, CourseShift(s, t))) {
                plain = t;
                break;
            }
        EXPECT_TRUE(SameBits(TimeOnPath(s, p, 1.6f, 0.05f), plain)) << p.x << "," << p.y;
    }
}

}  // namespace
