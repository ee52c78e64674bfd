#pragma once
// Shows and hides the panel it is given (`menu`), from buttons.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class ShowMenu : public gw::Component {
public:
    gw::Ref<gw::GameObject> menu;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void show();
    void hide();
};
