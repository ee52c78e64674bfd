#pragma once
// The death menu's statistics: writes the run's distance, avoided bullets and gems into its labels
// when shown, and clears them when hidden.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"

class CurrentRunMetrics;

class DeathScreen : public gw::Component {
public:
    gw::Ref<CurrentRunMetrics> metrics;
    gw::Ref<gw::Text> distanceRanCount;
    gw::Ref<gw::Text> bulletsAvoidedCount;
    gw::Ref<gw::Text> gemsCollectedCount;

    void Describe(gw::Fields& f) override;
    void OnEnable() override;
    void OnDisable() override;
};
