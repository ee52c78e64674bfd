#pragma once
// Small menu components: level buttons, the unlock-all button, panel show/hide, the death
// screen's statistics and the total-gems counter.
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"

namespace gw {
class Button;
class Text;
}
class GameData;
class ExperimentalDifficulty;
class CurrentRunMetrics;

// A level-select button. Its level is the number in the caption on child 0; it unlocks once the
// save is loaded and highestLevelReached is at least that level.
class ProgressButtons : public gw::Component {
public:
    gw::Ref<gw::Button> btn;
    int32_t level = 0;
    gw::Ref<GameData> gameData;
    gw::Ref<ExperimentalDifficulty> diff;
    gw::Ref<gw::Text> menuDisplay;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnEnable() override;
    void OnStart() override;

    void SetLevel();

private:
    gw::Sequence initialize();
};

class SetMaxLevel : public gw::Component {
public:
    gw::Ref<GameData> gameData;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void SetLevel();
};

class ShowMenu : public gw::Component {
public:
    gw::Ref<gw::GameObject> menu;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void show();
    void hide();
};

// Shows and hides child 0 of its own object (the death menu, the shop panel).
class DeathMenuShow : public gw::Component {
public:
    void Bind(gw::Methods& m) override;
    void ShowDeathMenu();
    void HideDeathMenu();
};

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

// Writes totalGemsCollected into the Text on its own object when activated.
class GemCounterUpdate : public gw::Component {
public:
    gw::Ref<GameData> gameData;

    void Describe(gw::Fields& f) override;
    void OnEnable() override;
};

// Swaps the menu for the HUD each time a run starts (the character's `started` turns true), so the
// menu never sits over a running course.
class RunStateSwitch : public gw::Component {
public:
    gw::Ref<gw::GameObject> player;
    std::vector<gw::Ref<gw::GameObject>> hideWhenRunning;
    std::vector<gw::Ref<gw::GameObject>> showWhenRunning;

    void Describe(gw::Fields& f) override;
    void OnFrame() override;

private:
    bool running_ = false;
};
