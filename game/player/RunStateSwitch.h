#pragma once
// Swaps the menu for the HUD each time the character starts a run (its `started` turns true), so
// the menu never sits over a running course, and makes the calls bound to a new play when the
// first run of the scene starts (a run continued after death is the same play). Scene furniture
// of ours beside the character: the objects it swaps and the calls it makes are set in the scene.
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/MethodCall.h"

class RunStateSwitch : public gw::Component {
public:
    gw::Ref<gw::GameObject> player;
    std::vector<gw::Ref<gw::GameObject>> hideWhenRunning;
    std::vector<gw::Ref<gw::GameObject>> showWhenRunning;
    gw::UiEvent<> onPlayStarted;  // once per scene, when its first run starts

    void Describe(gw::Fields& f) override;
    void OnFrame() override;

private:
    bool running_ = false;
    bool played_ = false;
};
