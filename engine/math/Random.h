#pragma once
// Seedable random numbers with our own mapping from bits to ranges, so a seed means the same
// sequence on every platform and standard library.
#include <cstdint>

#include "engine/math/Math.h"

namespace gw {

class Random {
public:
    explicit Random(uint64_t seed = 0x9E3779B97F4A7C15ull) { Seed(seed); }
    void Seed(uint64_t seed);

    uint64_t NextBits();
    // Uniform integer in [a, b); returns a when b <= a.
    int Range(int a, int b);
    // Uniform float in [a, b] (either order).
    float Range(float a, float b);
    // Uniform in [0, 1].
    float Value();
    // Uniform point in the unit disc.
    vec2 InsideUnitCircle();

    // The game's shared generator (seeded by --seed).
    static Random& Global();

private:
    uint64_t s_[4];
};

}  // namespace gw
