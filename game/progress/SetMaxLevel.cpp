/*
 * Offers a SetLevel method, bound by name, that writes 100 into the linked GameData's
 * highestLevelReached, whatever it held.
 */
#include "game/progress/SetMaxLevel.h"

#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "game/progress/GameData.h"

void SetMaxLevel::Describe(gw::Fields& f) { f("gameData", gameData); }
void SetMaxLevel::Bind(gw::Methods& m) { m("SetLevel", &SetMaxLevel::SetLevel); }
void SetMaxLevel::SetLevel() { gameData->highestLevelReached = 100; }
