#pragma once
// A level-select button. Its level is the number in the caption on child 0; it unlocks once the
// save is loaded and highestLevelReached is at least that level.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

class GameData;
class ExperimentalDifficulty;

class ProgressButtons : public gw::Component {
public:
    gw::Ref<gw::Button> btn;
    int32_t level = 0;
    gw::Ref<GameData> gameData;
    gw::Ref<ExperimentalDifficulty> diff;
    gw::Ref<gw::Text> menuDisplay;
    // Shown while the button is locked (optional), so a locked level looks locked, not just grey.
    gw::Ref<gw::GameObject> lockMark;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnEnable() override;
    void OnStart() override;

    void SetLevel();

private:
    gw::Sequence initialize();
    gw::Ref<gw::Button> listenedOn_;  // the button our press listener is on
};
