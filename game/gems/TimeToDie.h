#pragma once
// Removes its object a fixed time (game seconds) after each activation; with `testing` it only
// deactivates it, so activating it again re-arms the count.
#include "engine/scene/Component.h"

class TimeToDie : public gw::Component {
public:
    float timeBeforeDeath = 2.0f;
    float spawnedTime = 0;
    bool testing = false;

    void Describe(gw::Fields& f) override;
    void OnEnable() override;
    void OnFrame() override;
};
