#pragma once
// A water area: the character entering its trigger is hit as if it had left the screen.
#include "engine/scene/Component.h"

class InWaterDeath : public gw::Component {
public:
    void OnTrigger(gw::Collider& other) override;
};
