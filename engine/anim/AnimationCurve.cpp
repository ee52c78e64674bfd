/*
 * Evaluates float curves by binary search over keys sorted by time, an order Describe restores
 * after visiting the fields and AddKey keeps on insertion. Tangents are stored in the keys, so a
 * curve meant to be straight needs MakeLinear again after its keys change.
 */
#include "engine/anim/AnimationCurve.h"

#include <algorithm>

namespace gw {

void AnimationCurve::Describe(Fields& f) {
    f("keys", keys);
    // Stable, so keys sharing a time keep their listed order: the segment before ends at the
    // first, the one after starts at the last.
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

float AnimationCurve::Evaluate(float t) const {
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // First key strictly after t; the segment is [i-1, i].
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float x, const Keyframe& k) { return x < k.time; });
    // The end checks leave front < t < back, so both neighbours exist.
    const Keyframe& a = *(it - 1);
    const Keyframe& b = *it;
    if (a.step) return a.value;
    float dt = b.time - a.time;
    if (dt <= 0) return b.value;
    float s = (t - a.time) / dt;
    float s2 = s * s, s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    // Slopes are per second but s runs 0 to 1, hence the dt factors. Keys (0, 0) and (2, 4) with
    // slopes 2 give 0.5 + 2 - 0.5 = 2 at t = 1.
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

void AnimationCurve::AddKey(Keyframe k) {
    auto it = std::lower_bound(keys.begin(), keys.end(), k.time, [](const Keyframe& e, float x) { return e.time < x; });
    if (it != keys.end() && it->time == k.time)
        *it = k;
    else
        keys.insert(it, k);
}

// The first inTangent and last outTangent stay as they were; Evaluate reads neither.
void AnimationCurve::MakeLinear() {
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            float dt = keys[i].time - keys[i - 1].time;
            keys[i].inTangent = dt > 0 ? (keys[i].value - keys[i - 1].value) / dt : 0;
        }
        if (i + 1 < keys.size()) {
            float dt = keys[i + 1].time - keys[i].time;
            keys[i].outTangent = dt > 0 ? (keys[i + 1].value - keys[i].value) / dt : 0;
        }
    }
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    AnimationCurve c;
    c.AddKey({t0, v0, 0, 0, false});
    // If t1 equals t0 this replaces the first key, leaving a constant v1.
    c.AddKey({t1, v1, 0, 0, false});
    c.MakeLinear();
    return c;
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    AnimationCurve c;
    c.AddKey({t0, v, 0, 0, false});
    c.AddKey({t1, v, 0, 0, false});
    return c;
}

}  // namespace gw
