#pragma once
// Keeps a hint for the player's first run only: once the loaded progress shows that a run has
// been played (a level, a distance or gems banked), the hint's object goes as soon as it is
// active. The in-run prompt pairs it with OnClickDestroy, so the first press of that run
// dismisses it; the menu's card stays until the run starts.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

class GameData;

class FirstRunHint : public gw::Component {
public:
    gw::Ref<GameData> gameData;

    void Describe(gw::Fields& f) override;
    void OnFrame() override;

    // No run has left a trace in the progress yet.
    static bool IsFirstRun(const GameData& data);
};
