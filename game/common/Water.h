#pragma once
// The water beside the course: the trigger colliders on the "Water" layer that drown the character
// and that obelisks stand in.
#include "engine/math/Math.h"

struct Water {
    static constexpr int kLayer = 4;
    // How many of five points of the box of half size `half` round `at` (its centre and corners)
    // lie in water: 5 is wholly in the water, 0 wholly clear of it.
    static int PointsIn(gw::vec2 at, gw::vec2 half);
    // The point nearest `at` (searched in rings a quarter unit apart, out to `reach`) whose box of
    // half size `half` lies wholly clear of the water; `at` itself when no such point is found.
    static gw::vec2 NearestDry(gw::vec2 at, gw::vec2 half, float reach);
};
