/*
 * Reads the total once per activation, so gems banked while the label is showing appear at the
 * next one.
 */
#include "game/progress/GemCounterUpdate.h"

#include <string>

#include "engine/scene/Fields.h"
#include "engine/ui/Text.h"
#include "game/common/Labels.h"
#include "game/progress/GameData.h"

void GemCounterUpdate::Describe(gw::Fields& f) { f("gameData", gameData); }

void GemCounterUpdate::OnEnable() { SetLabel(GetComponent<gw::Text>(), std::to_string(gameData->totalGemsCollected)); }
