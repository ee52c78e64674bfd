#pragma once
// Removes its object at the first press of the primary pointer (a touch counts), anywhere on the
// screen: a hint that the player's first press dismisses.
#include "engine/scene/Component.h"

class OnClickDestroy : public gw::Component {
public:
    void OnFrame() override;
};
