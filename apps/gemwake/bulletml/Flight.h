#pragma once
// Flies a converted pattern in a headless scene of the game's own pieces (its bullet pool with
// the game's bullet templates and their bodies, BulletPattern, Bullet, the engine's physics and
// sequences) and records every bullet, frame by frame, in BulletML's units: relative to the
// firing enemy, x right and y down the screen, one BulletML unit being kUnit world units.
//
// The pattern runs its top actions once (the pause before a rerun is made endless), bullets are
// never taken out for leaving the view, and random values can be pinned so that a run can be
// laid beside another program's.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace bulletml {

struct Path {
    int born = 0;   // frame it was fired in
    int died = -1;  // frame it went back to the pool, -1 if it did not
    std::vector<double> x, y;
};

struct FlightSetup {
    int frames = 300;
    float rank = 0;
    double draw = 0.5;  // every random value at this fraction of its range
    // The player, aimed at, relative to the pattern in BulletML units.
    double targetX = 0, targetY = 260;
};

struct Flight {
    std::vector<Path> bullets;  // in the order they were first seen
    int errors = 0;             // error lines the run logged
    std::string firstError;
};

// `pattern` as the converter writes it.
Flight Fly(const nlohmann::ordered_json& pattern, const FlightSetup& setup);

// The pattern with every random range pinned at `draw` (0 its low end, 1 its high end).
nlohmann::ordered_json PinDraws(nlohmann::ordered_json pattern, double draw);

}  // namespace bulletml
