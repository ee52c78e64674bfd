/*
 * Keeps the clock of a timed run and passes the run's starts and stops on to the difficulty
 * controller. Begin sets running, OnFrame then adds each frame's time to elapsed and rewrites the
 * label, and Stop clears running, so elapsed holds its value until the next Begin.
 */
#include "game/difficulty/TimedRun.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/app/Engine.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "game/common/Labels.h"
#include "game/difficulty/DifficultyController.h"

void TimedRun::Describe(gw::Fields& f) {
    f("selected", selected);
    f("controller", controller);
    f("clockLabel", clockLabel);
    f("clockCaption", clockCaption);
    f("menuCaption", menuCaption);
    f("clockCaptionText", clockCaptionText);
    f("levelMenuCaption", levelMenuCaption);
    f("timedMenuCaption", timedMenuCaption);
    f("elapsed", elapsed);
    f("running", running);
    f("begun", begun);
}

void TimedRun::Bind(gw::Methods& m) {
    m("SetTimedRun", &TimedRun::SetTimedRun);
    m("Begin", &TimedRun::Begin);
    m("Stop", &TimedRun::Stop);
}

void TimedRun::SetTimedRun(bool on) {
    // A run already going keeps its kind; the choice is for the next one.
    if (begun) return;
    selected = on;
    if (menuCaption) SetLabel(menuCaption, on ? timedMenuCaption : levelMenuCaption);
}

void TimedRun::Begin() {
    // Nothing here sets begun back to false, so the first call starts the controller and later
    // ones resume it. The controller is used unchecked: call this only when Drives() is true.
    if (!begun)
        controller->StartGame();
    else
        controller->ResumeGame();
    begun = true;
    running = true;
    if (clockCaption) SetLabel(clockCaption, clockCaptionText);
    if (clockLabel) SetLabel(clockLabel, FormatClock(elapsed));
}

void TimedRun::Stop() {
    if (!running) return;
    running = false;
    if (DifficultyController* c = controller.Get()) c->StopRamps();
}

void TimedRun::OnFrame() {
    if (!running) return;
    elapsed += gw::Time::deltaTime();
    if (clockLabel) SetLabel(clockLabel, FormatClock(elapsed));
}

std::string TimedRun::FormatClock(float seconds) {
    const int total = seconds > 0 ? static_cast<int>(std::floor(seconds)) : 0;
    // Whole seconds only: 75.9 gives total 75 and "1:15". Minutes do not roll over into hours, so
    // 3600 gives "60:00".
    return fmt::format("{}:{:02}", total / 60, total % 60);
}
