#pragma once
// Advances every Animator once per frame and fires its events.
#include "engine/app/EngineSystem.h"

namespace gw {

class AnimationSystem : public EngineSystem {
public:
    void Animate(float dt) override;
};

}  // namespace gw
