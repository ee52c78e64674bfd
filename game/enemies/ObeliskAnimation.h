#pragma once
// On the animated part of an obelisk, two levels below its root. The obelisk's clips call these
// at set points: rise, toggle the top and bottom parts, pause for the patterns, sink and go.
#include "engine/scene/Component.h"

class ObeliskAnimation : public gw::Component {
public:
    gw::Ref<gw::GameObject> top;
    gw::Ref<gw::GameObject> bot;

    void ContinueAnimation();
    void ToggleTop();
    void ToggleBot();
    void PauseAnimation();
    void DestroySelf();

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
};
