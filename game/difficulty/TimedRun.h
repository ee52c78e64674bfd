#pragma once
// The menu's second way to play: a run whose difficulty climbs with time (DifficultyController)
// instead of levels. The menu's toggle chooses it (SetTimedRun); the run then starts on the first
// touch as any run does, and ExperimentalDifficulty hands the run's start and death to it.
//
// What a timed run leaves out, and why a player would not miss it: there are no levels to raise,
// so no level timer, no intermissions (and so no boat or shop) and no new highest level; the
// obelisks and their patterns stay those of the chosen start level, and the HUD shows the time
// survived where a level run shows its level. A continue picks the run up where it stopped (the
// clock and the ramps keep what they reached); ending it banks gems and distance as usual, and the
// reloaded scene is back on level runs until the toggle is chosen again.
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"

class DifficultyController;

class TimedRun : public gw::Component {
public:
    bool selected = false;  // the next run is a timed one
    gw::Ref<DifficultyController> controller;
    gw::Ref<gw::Text> clockLabel;    // where the HUD shows the level: the time survived
    gw::Ref<gw::Text> clockCaption;  // its caption
    gw::Ref<gw::Text> menuCaption;   // the menu's caption over the start level
    std::string clockCaptionText = "TIME";
    std::string levelMenuCaption = "PLAY LEVEL";
    std::string timedMenuCaption = "TIMED FROM";
    float elapsed = 0;     // game seconds of running so far
    bool running = false;  // between a start and a death
    bool begun = false;    // the controller has been started in this scene

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnFrame() override;

    // The menu's toggle.
    void SetTimedRun(bool on);
    // Whether the run being started is a timed one.
    bool Drives() const { return selected && controller; }
    // A run start (the first, or after a continue): the controller starts or resumes.
    void Begin();
    // A death: the ramps and the clock stop where they are.
    void Stop();

    // "m:ss" for the HUD.
    static std::string FormatClock(float seconds);
};
