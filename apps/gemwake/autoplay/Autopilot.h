#pragma once
// The autopilot: plays the Main scene through scripted touches only (the same input path as the
// driver), one run after another, and prints a JSON line per run and one with totals. It reads
// the game's state to decide; it never writes it.
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <unordered_map>

#include "apps/gemwake/autoplay/Planner.h"
#include "engine/app/Engine.h"
#include "engine/input/Input.h"
#include "engine/math/Math.h"
#include "engine/scene/GameObject.h"

namespace autoplay {

struct AutoplayOptions {
    double seconds = 300;    // game seconds to play
    double dt = 1.0 / 60.0;  // fixed frame delta
    uint64_t seed = 1;
    std::string dataDir;       // empty: a fresh temporary directory, removed at the end
    int startLevel = 0;        // picked on the menu's level buttons when it differs
    float fingerSpeed = 1500;  // logical px per real second
    std::string screenshot;    // PNG path prefix for shots ("" = none)
    double shotEvery = 0;      // game seconds between shots; deaths are always shot
    int boatTaps = 2;          // touches on the collection boat per intermission
};

// Plays `options.seconds` of game time in a new engine. Returns the exit status (gw::ExitStatus):
// kOk, kCheckFailed when an error line was logged or the game got stuck, kContent when the content
// failed to load, kRuntime for another failure.
int RunAutoplay(const AutoplayOptions& options, std::ostream& out, std::ostream& err);

struct RunStats {
    int run = 0;
    int startLevel = 0;
    int level = 0;
    float distance = 0;
    int bulletsAvoided = 0;
    int gems = 0;
    int hits = 0;               // hits the trail or a spare life absorbed
    std::string cause;          // "Bullet", "Off Screen", "time limit", ...
    std::string detail;         // what the autopilot saw at the end: "view", "water", "bullet"
    double seconds = 0;         // game seconds from the starting touch
    bool intermission = false;  // an intermission began during the run
};

class Autopilot {
public:
    Autopilot(gw::Engine& engine, const AutoplayOptions& options, std::ostream& out, std::ostream& err);

    // Before each frame: looks at the scene and scripts the next frame's touch.
    void BeforeFrame();
    // After each frame: time accounting and stuck checks.
    void AfterFrame();
    // Prints the unfinished run (if any) and the totals line.
    void Finish();

    double gameSeconds() const { return totalSeconds_; }
    int faults() const { return faults_; }
    // A stuck or broken state of the game: one line on stderr and one JSON line on stdout.
    void Fault(const std::string& what);

private:
    enum class Phase { WaitMenu, Running, Dead, EndingRun };

    void WaitForMenu();
    void Run();
    void OnDeathMenu();
    void StartRun();
    void PrintRun(const RunStats& r);
    void Shot(const std::string& tag);

    Snapshot TakeSnapshot();
    void MoveFingerToward(gw::vec2 screenTarget);
    void Tap(gw::vec2 screen);
    void Touch(gw::TouchPhase phase, gw::vec2 screen);
    gw::vec2 ToScreen(gw::vec2 world) const;
    gw::vec2 FreePoint(gw::vec2 preferred) const;  // a screen point on no button
    bool TapButtonUnder(gw::GameObject* root, const std::string& nameContains);
    void HandleBoat(const Plan& plan);
    gw::vec2 PlayerPos() const;

    gw::Engine& engine_;
    AutoplayOptions opt_;
    std::ostream& out_;
    std::ostream& err_;
    PlannerSettings planner_;

    Phase phase_ = Phase::WaitMenu;
    gw::Ref<gw::GameObject> endingScene_;  // the run metrics' object; empty once the scene reloaded
    double phaseSince_ = 0;                // total game seconds when the phase began
    int phaseFrames_ = 0;
    int runIndex_ = 0;
    RunStats cur_;
    bool runActive_ = false;
    double runStart_ = 0;
    bool wasInvincible_ = false;
    int levelTries_ = 0;
    double lastLevelTry_ = -1;
    int startAttempts_ = 0;
    double lastStartTry_ = -100;

    bool fingerDown_ = false;
    gw::vec2 finger_{0.0f};
    std::deque<std::pair<gw::TouchPhase, gw::vec2>> ops_;

    std::unordered_map<const gw::GameObject*, gw::vec2> lastBulletPos_;
    int boatTapsDone_ = 0;
    double lastBoatTap_ = -100;
    bool inIntermission_ = false;
    float lastDistance_ = 0;
    int lastDirection_ = 0;
    gw::vec2 lastPlayer_{0.0f}, lastTarget_{0.0f};  // for the debug line at a death
    double distanceStalledSince_ = 0;

    double totalSeconds_ = 0;
    double nextShot_ = 0;
    int shots_ = 0;
    int runsDone_ = 0;
    int maxLevel_ = 0;
    long long levelSum_ = 0;
    int faults_ = 0;
};

}  // namespace autoplay
