#pragma once
// Shows and hides child 0 of its own object (the death menu, the shop panel).
#include "engine/scene/Component.h"

class DeathMenuShow : public gw::Component {
public:
    void Bind(gw::Methods& m) override;
    void ShowDeathMenu();
    void HideDeathMenu();
};
