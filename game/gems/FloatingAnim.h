#pragma once
// Bobs its object around the local position it had before its first frame, along two sine waves
// of physics time: one full swing takes 2 / frequency seconds on each axis.
#include "engine/math/Math.h"
#include "engine/scene/Component.h"

class FloatingAnim : public gw::Component {
public:
    float verticalAmplitude = 0.5f;
    float verticalFrequency = 1.0f;
    float horizontalAmplitude = 0.5f;
    float horizontalFrequency = 1.0f;
    gw::vec3 posOffset{0.0f};  // the local position it swings around
    gw::vec3 tempPos{0.0f};    // this frame's position

    void Describe(gw::Fields& f) override;
    void OnStart() override;
    void OnFrame() override;

    // The local position at physics time `t`.
    gw::vec3 PositionAt(double t) const;
};
