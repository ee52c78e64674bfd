/*
 * Turns one 64-bit seed into four state words and maps each raw 64-bit output to integers, floats
 * or disc points. Samplers draw through NextBits, so reordering calls changes every later result;
 * Range(int) and InsideUnitCircle may draw more than once.
 */
#include "engine/math/Random.h"

#include <algorithm>
#include <cmath>

namespace gw {

namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
inline uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::Seed(uint64_t seed) {
    // Four different inputs mix to four different words, so even seed 0 cannot leave the all-zero
    // state, from which NextBits would return only 0.
    for (auto& s : s_) s = SplitMix(seed);
}

uint64_t Random::NextBits() {  // xoshiro256**
    uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

int Random::Range(int a, int b) {
    if (b <= a) return a;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
    // Lemire's multiply-shift, rejecting the biased low end.
    uint64_t x = NextBits() >> 32;
    uint64_t m = x * span;
    uint32_t low = static_cast<uint32_t>(m);
    // The threshold is below span, so the slow modulo is skipped when low is already large enough.
    // For span 6 it is 4: low values 0 to 3 are redrawn.
    if (low < span) {
        uint32_t threshold = static_cast<uint32_t>(-static_cast<uint32_t>(span) % static_cast<uint32_t>(span));
        while (low < threshold) {
            x = NextBits() >> 32;
            m = x * span;
            low = static_cast<uint32_t>(m);
        }
    }
    return static_cast<int>(a + static_cast<int64_t>(m >> 32));
}

float Random::Value() {
    // 24 random bits over 2^24 - 1 so both ends are reachable.
    return static_cast<float>(NextBits() >> 40) / 16777215.0f;
}

float Random::Range(float a, float b) {
    // Rounding in a + (b - a) * 1 can land just past b; keep the promise of [a, b].
    float v = a + (b - a) * Value();
    return std::clamp(v, std::min(a, b), std::max(a, b));
}

vec2 Random::InsideUnitCircle() {
    for (;;) {
        float x = Range(-1.0f, 1.0f), y = Range(-1.0f, 1.0f);
        // Corners of the square are rejected, about 21% of tries.
        if (x * x + y * y <= 1.0f) return {x, y};
    }
}

Random& Random::Global() {
    static Random r;
    return r;
}

}  // namespace gw
