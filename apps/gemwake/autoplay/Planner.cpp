#include "apps/gemwake/autoplay/Planner.h"

#include <algorithm>
#include <array>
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
// The quick tests below skip work only when it is sure to change nothing; this is what they leave
// to rounding (world units), far more than float arithmetic on the view's coordinates can lose.
constexpr float kSlack = 1e-3f;

// The candidate targets around the character: rings of directions, the outer ones turned by half
// a step. Made once: the same sines and cosines every frame.
constexpr float kRadii[] = {0.4f, 0.8f, 1.5f, 2.5f, 4.0f, 6.0f};
constexpr int kAngles = 16;
const std::array<vec2, 2 * kAngles>& Directions() {
    static const std::array<vec2, 2 * kAngles> dirs = [] {
        std::array<vec2, 2 * kAngles> d{};
        for (int half = 0; half < 2; ++half)
            for (int a = 0; a < kAngles; ++a) {
                float ang = 6.2831853f * (static_cast<float>(a) + (half ? 0.5f : 0.0f)) / kAngles;
                d[static_cast<size_t>(half * kAngles + a)] = vec2(std::cos(ang), std::sin(ang));
            }
        return d;
    }();
    return dirs;
}

// Any box holding p; `hint` is the box that held the last point asked about, tried first (the
// answer does not depend on the order the boxes are tried in).
bool Covered(const std::vector<Box>& path, vec2 p, size_t& hint) {
    if (hint < path.size() && path[hint].Contains(p)) return true;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i].Contains(p)) {
            hint = i;
            return true;
        }
    return false;
}

bool OnPathFrom(const std::vector<Box>& path, vec2 p, float margin, vec2 shift, size_t& hint) {
    if (path.empty()) return true;
    vec2 q = p - shift;  // the course moved by `shift`: test p against where the cells were
    // Cells are larger than the square, so covering its corners covers all of it.
    return Covered(path, q + vec2(-margin, -margin), hint) && Covered(path, q + vec2(margin, -margin), hint) &&
           Covered(path, q + vec2(-margin, margin), hint) && Covered(path, q + vec2(margin, margin), hint);
}

// The character dragged in a straight line from `from` toward `to` at `speed`, then resting there.
struct Drag {
    vec2 from{0.0f}, to{0.0f}, d{0.0f};
    float len = 0, speed = 0;
    Drag(vec2 a, vec2 b, float v) : from(a), to(b), d(b - a), len(glm::length(b - a)), speed(v) {}
    bool still() const { return len <= 1e-6f; }
    // Where it is t seconds after setting off.
    vec2 At(float t) const {
        if (still()) return to;
        float travelled = std::min(len, speed * t);
        return from + d * (travelled / len);
    }
    // Seconds until it arrives.
    float arrival() const { return still() ? 0.0f : len / speed; }
};

// Boxes on the dry ground from joining two course boxes that meet along a side; a swept square
// inside one of these is inside the course without the course's own boxes being asked.
std::vector<Box> JoinedBoxes(const std::vector<Box>& path) {
    std::vector<Box> out = path;
    for (size_t i = 0; i < path.size(); ++i)
        for (size_t j = i + 1; j < path.size(); ++j) {
            const Box &a = path[i], &b = path[j];
            bool touchY = a.min.y <= b.max.y && b.min.y <= a.max.y;
            bool touchX = a.min.x <= b.max.x && b.min.x <= a.max.x;
            if (!touchX || !touchY) continue;
            // Their common columns over both their rows, and their common rows over both columns.
            out.push_back(Box{{std::max(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
                              {std::min(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}});
            out.push_back(Box{{std::min(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
                              {std::max(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}});
        }
    return out;
}

// A bullet that may come near the character, with where it is at each step of the horizon.
struct Threat {
    const MovingBullet* bullet;
    vec2 lo{0.0f}, hi{0.0f};  // the box its flight over the horizon sweeps
    float reach = 0;          // centre distance below which it counts (clearance included)
    size_t first = 0;         // its positions in Frame::bulletAt
};

// What every candidate shares in one decision.
struct Frame {
    const Snapshot& s;
    const PlannerSettings& cfg;
    // Prediction times, accumulated step by step as the checks always have: index 0 is now.
    std::vector<float> times;
    size_t bulletSteps = 0;  // times up to the horizon
    size_t waterSteps = 0;   // times up to the long horizon
    std::vector<vec2> shifts;
    std::vector<float> urgency;  // sooner dangers weigh more
    std::vector<Threat> threats;
    std::vector<vec2> bulletAt;
    std::vector<Box> joined;
    float waterMargin = 0;

    Frame(const Snapshot& snap, const PlannerSettings& c, const std::vector<const MovingBullet*>& near)
        : s(snap), cfg(c) {
        float until = std::max(cfg.horizon, kLongHorizon);
        for (float t = 0; t <= until; t += cfg.step) {
            times.push_back(t);
            shifts.push_back(CourseShift(s, t));
            urgency.push_back(1.0f - 0.6f * t / cfg.horizon);
            if (t <= cfg.horizon) bulletSteps = times.size();
            if (t <= kLongHorizon) waterSteps = times.size();
        }
        waterMargin = s.playerRadius + cfg.waterSafety;
        if (!s.path.empty()) joined = JoinedBoxes(s.path);
        for (const MovingBullet* b : near) {
            Threat th{b};
            th.first = bulletAt.size();
            for (size_t k = 0; k < bulletSteps; ++k) bulletAt.push_back(b->position + b->velocity * times[k]);
            th.lo = th.hi = b->position;
            if (bulletSteps > 0) {
                th.lo = glm::min(bulletAt[th.first], bulletAt.back());
                th.hi = glm::max(bulletAt[th.first], bulletAt.back());
            }
            th.reach = cfg.bulletClearance + b->radius + s.playerRadius + kSlack;
            threats.push_back(th);
        }
    }

    // The first time (from one step ahead, up to the long horizon) at which the character
    // heading for the drag's end is over water; the long horizon when never.
    float WaterTime(const Drag& drag) const {
        if (s.path.empty() || waterSteps < 2) return kLongHorizon;
        size_t hint = 0;
        float wet = kLongHorizon;
        FirstWet(drag, 1, waterSteps - 1, hint, wet);
        return wet;
    }

    // Finds the first wet step in [k0, k1] (false when there is none): a stretch that stays in one
    // dry box as a whole needs no step tested; otherwise its halves are looked at in turn.
    bool FirstWet(const Drag& drag, size_t k0, size_t k1, size_t& hint, float& wet) const {
        if (StaysDry(drag, times[k0], times[k1])) return false;
        if (k1 - k0 < 4) {
            for (size_t k = k0; k <= k1; ++k)
                if (!OnPathFrom(s.path, drag.At(times[k]), waterMargin, shifts[k], hint)) {
                    wet = times[k];
                    return true;
                }
            return false;
        }
        size_t mid = k0 + (k1 - k0) / 2;
        return FirstWet(drag, k0, mid, hint, wet) || FirstWet(drag, mid + 1, k1, hint, wet);
    }

    // True when the square around the character, from `first` to `last` and as seen from the
    // moving course, stays inside one dry box: then no step in that time is over water.
    bool StaysDry(const Drag& drag, float first, float last) const {
        // The path seen from the course bends only when the drag arrives and when the course turns.
        float bends[4] = {first, last, drag.arrival(), s.turnIn};
        vec2 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
        for (float t : bends) {
            if (!(t >= first && t <= last)) continue;
            vec2 q = drag.At(t) - CourseShift(s, t);
            lo = glm::min(lo, q), hi = glm::max(hi, q);
        }
        float m = waterMargin + kSlack;
        lo -= vec2(m), hi += vec2(m);
        for (const Box& b : joined)
            if (lo.x >= b.min.x && lo.y >= b.min.y && hi.x <= b.max.x && hi.y <= b.max.y) return true;
        return false;
    }

    float BulletCost(const Drag& drag, vec2 c) const {
        if (threats.empty() || bulletSteps == 0) return 0;
        // The box the character's drag sweeps within the horizon.
        vec2 end = drag.At(times[bulletSteps - 1]);
        vec2 lo = glm::min(drag.from, end), hi = glm::max(drag.from, end);
        if (drag.still()) lo = hi = c;
        std::array<vec2, 64> local;
        const bool cached = bulletSteps <= local.size();
        if (cached)
            for (size_t k = 0; k < bulletSteps; ++k) local[k] = drag.At(times[k]);
        float total = 0;
        for (const Threat& th : threats) {
            // Too far apart along x or y ever to come within reach: this bullet adds nothing.
            if (th.lo.x - hi.x > th.reach || lo.x - th.hi.x > th.reach || th.lo.y - hi.y > th.reach ||
                lo.y - th.hi.y > th.reach)
                continue;
            if (!Approaches(drag, th)) continue;
            const MovingBullet* b = th.bullet;
            const float reach2 = th.reach * th.reach;
            float worst = 0;
            for (size_t k = 0; k < bulletSteps; ++k) {
                vec2 p = cached ? local[k] : drag.At(times[k]);
                vec2 apart = p - bulletAt[th.first + k];
                if (glm::dot(apart, apart) > reach2) continue;  // beyond the clearance: costs nothing
                float gap = glm::length(apart) - b->radius - s.playerRadius;
                float v = 0;
                if (gap < 0)
                    v = kHitCost * urgency[k];
                else if (gap < cfg.bulletClearance)
                    v = kNearMissCost * urgency[k] * (1.0f - gap / cfg.bulletClearance);
                worst = std::max(worst, v);
            }
            total += worst;
        }
        return total;
    }

    // Whether the bullet comes within reach of the dragged character at some moment of the
    // horizon, both moving in straight lines (the character in two: the drag, then resting).
    bool Approaches(const Drag& drag, const Threat& th) const {
        const MovingBullet* b = th.bullet;
        float horizonEnd = times[bulletSteps - 1];
        float arrive = std::min(drag.arrival(), horizonEnd);
        auto closest = [&](vec2 start, vec2 rel, float t0, float t1) {
            // |start + rel * t| over [t0, t1]
            float vv = glm::dot(rel, rel);
            float t = vv > 0 ? std::clamp(-glm::dot(start, rel) / vv, t0, t1) : t0;
            return glm::length(start + rel * t);
        };
        if (!drag.still()) {
            vec2 along = drag.d * (drag.speed / drag.len);
            if (closest(drag.from - b->position, along - b->velocity, 0.0f, arrive) <= th.reach) return true;
            if (arrive >= horizonEnd) return false;  // still on its way at the horizon
        }
        return closest(drag.to - b->position, -b->velocity, arrive, horizonEnd) <= th.reach;
    }
};

}  // namespace

bool OnPath(const std::vector<Box>& path, vec2 p, float margin, vec2 shift) {
    size_t hint = 0;
    return OnPathFrom(path, p, margin, shift, hint);
}

vec2 CourseShift(const Snapshot& s, float t) {
    if (s.turnIn < 0 || t <= s.turnIn) return s.courseVelocity * t;
    return s.courseVelocity * s.turnIn + s.velocityAfterTurn * (t - s.turnIn);
}

float TimeOnPath(const Snapshot& s, vec2 p, float horizon, float step) {
    size_t hint = 0;
    for (float t = 0; t <= horizon; t += step)
        if (!OnPathFrom(s.path, p, s.playerRadius, CourseShift(s, t), hint)) return t;
    return horizon;
}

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
    candidates.reserve(1 + std::size(kRadii) * kAngles + gems.size() + 1 + s.path.size());
    candidates.push_back(clampIn(s.player));
    const auto& dirs = Directions();
    for (float r : kRadii)
        for (int a = 0; a < kAngles; ++a)
            candidates.push_back(clampIn(s.player + r * dirs[static_cast<size_t>((r > 1.0f ? kAngles : 0) + a)]));
    for (int i : gems) candidates.push_back(clampIn(s.gems[static_cast<size_t>(i)]));
    if (s.hasGoal) candidates.push_back(clampIn(s.goal));
    for (const Box& b : s.path)
        if (glm::length(b.center() - s.player) < 7.0f) candidates.push_back(clampIn(b.center()));

    const Frame frame(s, cfg, near);
    Plan best;
    best.cost = std::numeric_limits<float>::max();
    float stayBulletCost = 0;
    size_t hint = 0;
    for (size_t k = 0; k < candidates.size(); ++k) {
        vec2 c = candidates[k];
        const Drag drag(s.player, c, cfg.maxSpeed);
        float dist = glm::length(c - s.player);
        float arrive = dist / cfg.maxSpeed;
        vec2 shiftOnArrival = CourseShift(s, arrive);
        const float base = kMoveCost * dist + kCentreCost * glm::length(c - s.view.center());

        // The terms after the water and the bullets: the pulls of the goal and the nearest gem.
        float goal = s.hasGoal ? kGoalPull * glm::length(c - clampIn(s.goal + shiftOnArrival)) : 0.0f;
        int fetched = -1;
        float gemPull = 0, gemReached = 0;
        if (!gems.empty()) {
            float nearest = std::numeric_limits<float>::max();
            for (int i : gems) {
                float d = glm::length(c - (s.gems[static_cast<size_t>(i)] + shiftOnArrival));
                if (d < nearest) nearest = d, fetched = i;
            }
            gemPull = kGemPull * nearest;
            if (nearest < s.playerRadius + 0.3f) gemReached = kGemReached;
        }
        // The cost in the order it always added up. Every water, turn and bullet term is at least
        // 0 and rounding keeps order, so the sum with the ones not worked out yet taken as 0 is a
        // lower bound: a candidate that cannot beat the best so far is dropped before its dear
        // terms, and the plan is the very one the full sums choose.
        auto total = [&](float soon, float later, int tight, float turn, float bullets) {
            float cost = base;
            cost += soon;
            cost += later;
            for (int i = 0; i < tight; ++i) cost += kTightCost;
            cost += turn;
            cost += bullets;
            cost += goal;
            if (!gems.empty()) {
                cost += gemPull;
                cost -= gemReached;
            }
            return cost;
        };
        const bool mustCost = k == 0;  // staying put: its bullet cost says whether the character is threatened
        if (!mustCost && total(0, 0, 0, 0, 0) >= best.cost) continue;

        float wet = frame.WaterTime(drag);
        float soon = wet < cfg.horizon ? kWaterSoonCost * (1.0f - wet / cfg.horizon) : 0.0f;
        float later = kWaterLaterCost * (1.0f - wet / kLongHorizon);
        int tight = 0;
        for (float extra : {0.4f, 0.8f, cfg.waterClearance})
            tight += !OnPathFrom(s.path, c, s.playerRadius + extra, shiftOnArrival, hint);

        float turn = 0;
        if (s.turnIn >= 0 && s.turnIn < kTurnWatch && !s.path.empty()) {
            bool dryAfter = true;
            // Long enough after the turn for the corner's old arm (a path width) to have gone by.
            for (float after : {0.0f, 0.3f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f})
                if (!OnPathFrom(s.path, c, frame.waterMargin, CourseShift(s, std::max(arrive, s.turnIn + after)), hint))
                    dryAfter = false;
            if (!dryAfter) turn = kTurnMissCost * (1.0f - s.turnIn / kTurnWatch);
        }
        if (!mustCost && total(soon, later, tight, turn, 0) >= best.cost) continue;

        float bc = frame.BulletCost(drag, c);
        if (k == 0) stayBulletCost = bc;
        float cost = total(soon, later, tight, turn, bc);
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
