#pragma once
// The unlock-all button: raises the highest level reached to 100, so every level button unlocks.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class GameData;

class SetMaxLevel : public gw::Component {
public:
    gw::Ref<GameData> gameData;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void SetLevel();
};
