#pragma once
// Writes totalGemsCollected into the Text on its own object when activated.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class GameData;

class GemCounterUpdate : public gw::Component {
public:
    gw::Ref<GameData> gameData;

    void Describe(gw::Fields& f) override;
    void OnEnable() override;
};
