#pragma once
// The autopilot's decision for one frame: where the character should be next, from a plain
// snapshot of what a player sees (character, view, walkable course, bullets, gems). Pure, so it
// can be tried on hand-made situations.
#include <vector>

#include "engine/math/Math.h"

namespace autoplay {

struct Box {
    gw::vec2 min{0.0f}, max{0.0f};
    bool Contains(gw::vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    gw::vec2 center() const { return (min + max) * 0.5f; }
    Box Shrunk(float m) const { return {min + gw::vec2(m), max - gw::vec2(m)}; }
};

struct MovingBullet {
    gw::vec2 position{0.0f};
    gw::vec2 velocity{0.0f};
    float radius = 0.15f;
};

struct Snapshot {
    gw::vec2 player{0.0f};
    float playerRadius = 0.35f;
    Box view;                       // world box the camera sees
    std::vector<Box> path;          // walkable areas now; empty = no water anywhere
    gw::vec2 courseVelocity{0.0f};  // how the course (and the gems on it) moves, world units/s
    float turnIn = -1;              // seconds until the course turns (negative: no turn known)
    gw::vec2 velocityAfterTurn{0.0f};
    std::vector<MovingBullet> bullets;
    std::vector<gw::vec2> gems;  // gems still on the course
    // A place on the course to make for (moves with the course), e.g. the middle of a corner
    // before the course turns there: it is dry both before and after the turn.
    bool hasGoal = false;
    gw::vec2 goal{0.0f};
};

struct PlannerSettings {
    float maxSpeed = 15.0f;        // how fast the finger can drag the character, units/s
    float viewMargin = 1.2f;       // kept between the character's centre and the view's edge
    float horizon = 0.8f;          // seconds looked ahead
    float step = 1.0f / 30.0f;     // prediction step
    float bulletClearance = 0.7f;  // wanted gap between the character's and a bullet's edges
    float waterClearance = 1.2f;   // wanted gap to the water beyond the character's radius
    // Kept from the water at all times: the water's triggers start a few hundredths inside the
    // drawn path, and the body trails the finger by a step.
    float waterSafety = 0.12f;
    float gemRange = 6.0f;  // gems further than this are ignored
};

struct Plan {
    gw::vec2 target{0.0f};
    float cost = 0;
    bool threatened = false;  // a bullet would come closer than the clearance if we stayed
    int gem = -1;             // the gem being fetched, -1 when none
};

// True when the square of half-size `margin` around p lies on the course after the course has
// moved by `shift`.
bool OnPath(const std::vector<Box>& path, gw::vec2 p, float margin, gw::vec2 shift = gw::vec2(0.0f));

// How far the course has moved t seconds from now, the coming turn included.
gw::vec2 CourseShift(const Snapshot& s, float t);

// Seconds (up to `horizon`) that a character standing still at p stays on the moving course.
float TimeOnPath(const Snapshot& s, gw::vec2 p, float horizon, float step);

Plan ChooseTarget(const Snapshot& s, const PlannerSettings& cfg = {});

}  // namespace autoplay
