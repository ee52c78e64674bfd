#pragma once
// Demo-scene furniture: chimes and counts every body that enters its trigger, and says so on a label.
#include "engine/scene/Component.h"
#include "engine/ui/Text.h"

namespace demo {

class TriggerChime : public gw::Component {
public:
    gw::Ref<gw::Text> label;
    int32_t count = 0;

    void Describe(gw::Fields& f) override;
    void OnTrigger(gw::Collider& other) override;
};

}  // namespace demo
