#pragma once
// A keyed float curve. Between two keys the value follows a cubic Hermite segment whose slopes
// at the ends are the keys' tangents (value units per second): the left key's outTangent and the
// right key's inTangent. A key marked `step` holds its value until the next key. Before the first
// key and after the last the curve holds the end values.
#include <vector>

#include "engine/scene/Fields.h"

namespace gw {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    bool step = false;  // hold `value` until the next key

    void Describe(Fields& f) {
        f("time", time);
        f("value", value);
        f("inTangent", inTangent);
        f("outTangent", outTangent);
        f("step", step);
    }
};

struct AnimationCurve {
    std::vector<Keyframe> keys;  // kept sorted by time

    // Keys read from a file may come in any order.
    void Describe(Fields& f);

    float Evaluate(float t) const;
    // Inserts a key in time order (a key at the same time is replaced).
    void AddKey(Keyframe k);
    float Duration() const { return keys.empty() ? 0 : keys.back().time - keys.front().time; }

    // A straight line from (t0, v0) to (t1, v1), held outside.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // The same value from t0 to t1.
    static AnimationCurve Constant(float t0, float t1, float v);
    // Sets each key's tangents to the slopes of its neighbouring segments, so the curve is
    // piecewise linear (the Hermite segment with both end slopes equal to the chord is the chord).
    void MakeLinear();
};

}  // namespace gw
