#pragma once
// Swaps the menu for the HUD each time the character starts a run (its `started` turns true), so
// the menu never sits over a running course. Scene furniture of ours beside the character: the
// objects it swaps are set in the scene.
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class RunStateSwitch : public gw::Component {
public:
    gw::Ref<gw::GameObject> player;
    std::vector<gw::Ref<gw::GameObject>> hideWhenRunning;
    std::vector<gw::Ref<gw::GameObject>> showWhenRunning;

    void Describe(gw::Fields& f) override;
    void OnFrame() override;

private:
    bool running_ = false;
};
