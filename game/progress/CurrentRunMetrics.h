#pragma once
// Statistics of the current run, and the two ways out of the death menu: continue the run after a
// rewarded ad, or bank the run into GameData, save and reload the scene.
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"

class GameData;

class CurrentRunMetrics : public gw::Component {
public:
    gw::Ref<GameData> gameData;
    float distanceRan = 0;
    int32_t bulletsAvoided = 0;
    int32_t gemsCollected = 0;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;

    void ChangeDistance(float d) { distanceRan += d; }
    void Changebullets() { ++bulletsAvoided; }
    void ChangeGems() { ++gemsCollected; }
    void ChangeGems(int32_t g) { gemsCollected += g; }
    std::string GetDistance();
    std::string GetBullets();
    std::string GetGems();
    void AfterDeathResume();
    void ContinueAfterDeath();

    // "F1": one digit after the point, rounded half away from zero.
    static std::string FormatDistance(float d);

private:
    gw::Sequence SavingGame();
};
