#include "apps/gemwake/autoplay/Planner.h"

#include <algorithm>
#include <cmath>
#include <limits>

using gw::vec2;

namespace autoplay {

namespace {

// Weights of the cost terms. A hit or a step into the water outweighs everything else; a gem
// is worth a detour only while nothing threatens.
constexpr float kHitCost = 1000.0f;
constexpr float kNearMissCost = 150.0f;
constexpr float kWaterSoonCost = 400.0f;
constexpr float kWaterLaterCost = 30.0f;
constexpr float kTightCost = 3.0f;
constexpr float kGemPull = 1.0f;
constexpr float kGemReached = 20.0f;
constexpr float kGoalPull = 1.5f;
constexpr float kMoveCost = 0.15f;
constexpr float kCentreCost = 0.3f;
constexpr float kLongHorizon = 1.6f;
// Missing the corner's crossing when the course turns is as sure a death as a hit, only later:
// it weighs more the nearer the turn.
constexpr float kTurnMissCost = 700.0f;
constexpr float kTurnWatch = 2.0f;

bool Covered(const std::vector<Box>& path, vec2 p) {
    for (const Box& b : path)
        if (b.Contains(p)) return true;
    return false;
}

// Where the character is t seconds after setting off from `from` toward `to` at `speed`.
vec2 Along(vec2 from, vec2 to, float speed, float t) {
    vec2 d = to - from;
    float len = glm::length(d);
    if (len <= 1e-6f) return to;
    float travelled = std::min(len, speed * t);
    return from + d * (travelled / len);
}

struct Evaluation {
    float cost = 0;
    float bulletCost = 0;
};

}  // namespace

bool OnPath(const std::vector<Box>& path, vec2 p, float margin, vec2 shift) {
    if (path.empty()) return true;
    vec2 q = p - shift;  // the course moved by `shift`: test p against where the cells were
    // Cells are larger than the square, so covering its corners covers all of it.
    return Covered(path, q + vec2(-margin, -margin)) && Covered(path, q + vec2(margin, -margin)) &&
           Covered(path, q + vec2(-margin, margin)) && Covered(path, q + vec2(margin, margin));
}

vec2 CourseShift(const Snapshot& s, float t) {
    if (s.turnIn < 0 || t <= s.turnIn) return s.courseVelocity * t;
    return s.courseVelocity * s.turnIn + s.velocityAfterTurn * (t - s.turnIn);
}

float TimeOnPath(const Snapshot& s, vec2 p, float horizon, float step) {
    for (float t = 0; t <= horizon; t += step)
        if (!OnPath(s.path, p, s.playerRadius, CourseShift(s, t))) return t;
    return horizon;
}

namespace {

// The first time (from one step ahead, up to `until`) at which the character heading for c is
// over water; `until` when never.
float WaterTime(const Snapshot& s, const PlannerSettings& cfg, vec2 c, float until) {
    if (s.path.empty()) return until;
    for (float t = cfg.step; t <= until; t += cfg.step) {
        vec2 p = Along(s.player, c, cfg.maxSpeed, t);
        if (!OnPath(s.path, p, s.playerRadius + cfg.waterSafety, CourseShift(s, t))) return t;
    }
    return until;
}

float BulletCost(const Snapshot& s, const PlannerSettings& cfg, vec2 c, const std::vector<const MovingBullet*>& near) {
    float total = 0;
    for (const MovingBullet* b : near) {
        float worst = 0;
        for (float t = 0; t <= cfg.horizon; t += cfg.step) {
            vec2 p = Along(s.player, c, cfg.maxSpeed, t);
            float gap = glm::length(p - (b->position + b->velocity * t)) - b->radius - s.playerRadius;
            float urgency = 1.0f - 0.6f * t / cfg.horizon;  // sooner dangers weigh more
            float v = 0;
            if (gap < 0)
                v = kHitCost * urgency;
            else if (gap < cfg.bulletClearance)
                v = kNearMissCost * urgency * (1.0f - gap / cfg.bulletClearance);
            worst = std::max(worst, v);
        }
        total += worst;
    }
    return total;
}

}  // namespace

Plan ChooseTarget(const Snapshot& s, const PlannerSettings& cfg) {
    Box inner = s.view.Shrunk(cfg.viewMargin);
    if (inner.min.x > inner.max.x || inner.min.y > inner.max.y) inner = Box{s.view.center(), s.view.center()};
    auto clampIn = [&](vec2 p) { return glm::clamp(p, inner.min, inner.max); };

    // Only bullets that could meet the character within the horizon matter.
    std::vector<const MovingBullet*> near;
    float reach = cfg.maxSpeed * cfg.horizon + s.playerRadius + cfg.bulletClearance;
    for (const MovingBullet& b : s.bullets) {
        float travel = glm::length(b.velocity) * cfg.horizon;
        if (glm::length(b.position - s.player) <= reach + travel + b.radius) near.push_back(&b);
    }

    // Gems worth fetching: in the view and on dry ground.
    std::vector<int> gems;
    for (size_t i = 0; i < s.gems.size(); ++i) {
        vec2 g = s.gems[i];
        if (inner.Contains(g) && glm::length(g - s.player) <= cfg.gemRange && OnPath(s.path, g, s.playerRadius))
            gems.push_back(static_cast<int>(i));
    }

    std::vector<vec2> candidates;
    candidates.push_back(clampIn(s.player));
    const float radii[] = {0.4f, 0.8f, 1.5f, 2.5f, 4.0f, 6.0f};
    constexpr int kAngles = 16;
    for (float r : radii)
        for (int a = 0; a < kAngles; ++a) {
            float ang = 6.2831853f * (static_cast<float>(a) + (r > 1.0f ? 0.5f : 0.0f)) / kAngles;
            candidates.push_back(clampIn(s.player + r * vec2(std::cos(ang), std::sin(ang))));
        }
    for (int i : gems) candidates.push_back(clampIn(s.gems[static_cast<size_t>(i)]));
    if (s.hasGoal) candidates.push_back(clampIn(s.goal));
    for (const Box& b : s.path)
        if (glm::length(b.center() - s.player) < 7.0f) candidates.push_back(clampIn(b.center()));

    Plan best;
    best.cost = std::numeric_limits<float>::max();
    float stayBulletCost = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
        vec2 c = candidates[k];
        float dist = glm::length(c - s.player);
        float arrive = dist / cfg.maxSpeed;
        float cost = kMoveCost * dist + kCentreCost * glm::length(c - s.view.center());

        float wet = WaterTime(s, cfg, c, kLongHorizon);
        if (wet < cfg.horizon) cost += kWaterSoonCost * (1.0f - wet / cfg.horizon);
        cost += kWaterLaterCost * (1.0f - wet / kLongHorizon);
        for (float extra : {0.4f, 0.8f, cfg.waterClearance})
            if (!OnPath(s.path, c, s.playerRadius + extra, CourseShift(s, arrive))) cost += kTightCost;

        if (s.turnIn >= 0 && s.turnIn < kTurnWatch && !s.path.empty()) {
            bool dryAfter = true;
            // Long enough after the turn for the corner's old arm (a path width) to have gone by.
            for (float after : {0.0f, 0.3f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f})
                if (!OnPath(s.path, c, s.playerRadius + cfg.waterSafety,
                            CourseShift(s, std::max(arrive, s.turnIn + after))))
                    dryAfter = false;
            if (!dryAfter) cost += kTurnMissCost * (1.0f - s.turnIn / kTurnWatch);
        }

        float bc = BulletCost(s, cfg, c, near);
        cost += bc;
        if (k == 0) stayBulletCost = bc;

        if (s.hasGoal) cost += kGoalPull * glm::length(c - clampIn(s.goal + CourseShift(s, arrive)));

        int fetched = -1;
        if (!gems.empty()) {
            float nearest = std::numeric_limits<float>::max();
            for (int i : gems) {
                float d = glm::length(c - (s.gems[static_cast<size_t>(i)] + CourseShift(s, arrive)));
                if (d < nearest) nearest = d, fetched = i;
            }
            cost += kGemPull * nearest;
            if (nearest < s.playerRadius + 0.3f) cost -= kGemReached;
        }

        if (cost < best.cost) {
            best.cost = cost;
            best.target = c;
            best.gem = fetched;
        }
    }
    best.threatened = stayBulletCost > 0;
    return best;
}

}  // namespace autoplay
