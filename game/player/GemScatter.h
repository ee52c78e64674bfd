#pragma once
// A lost trail gem's last flight: drawn only, it flies off, spins, shrinks and fades, then
// removes itself. Moves in real time so a hit in slow motion still reads as a burst.
#include "engine/math/Math.h"
#include "engine/scene/Component.h"

class GemScatter : public gw::Component {
public:
    gw::vec2 velocity{0, 0};  // world units a real second
    float spin = 540;         // degrees a real second
    float life = 0.7f;        // real seconds
    float drag = 3.0f;        // of the velocity, a second

    void Describe(gw::Fields& f) override;
    void OnFrame() override;

private:
    double born_ = -1;
    double last_ = -1;
    gw::vec3 scale_{1, 1, 1};
    float alpha_ = 1;
};
