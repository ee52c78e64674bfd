#pragma once
// Holds its object's world rotation at upright, whatever its parents do: the obelisk's root
// turns to aim at the player, while its figure keeps standing.
#include "engine/scene/Component.h"

class KeepUpright : public gw::Component {
public:
    void OnStart() override { Hold(); }
    void OnFrame() override { Hold(); }

private:
    void Hold();
};
