/*
 * Takes a snapshot of the run at each activation; counters that change while the screen is up do
 * not reach the labels until it is enabled again. Distance comes already formatted from
 * CurrentRunMetrics, the two counts straight from its fields.
 */
#include "game/progress/DeathScreen.h"

#include <string>

#include "engine/scene/Fields.h"
#include "game/common/Labels.h"
#include "game/progress/CurrentRunMetrics.h"

void DeathScreen::Describe(gw::Fields& f) {
    f("metrics", metrics);
    f("distanceRanCount", distanceRanCount);
    f("bulletsAvoidedCount", bulletsAvoidedCount);
    f("gemsCollectedCount", gemsCollectedCount);
}

void DeathScreen::OnEnable() {
    SetLabel(distanceRanCount, metrics->GetDistance());
    SetLabel(bulletsAvoidedCount, std::to_string(metrics->bulletsAvoided));
    SetLabel(gemsCollectedCount, std::to_string(metrics->gemsCollected));
}

void DeathScreen::OnDisable() {
    SetLabel(distanceRanCount, "");
    SetLabel(bulletsAvoidedCount, "");
    SetLabel(gemsCollectedCount, "");
}
