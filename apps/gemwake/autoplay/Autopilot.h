#pragma once
// The autopilot: plays the Main scene through scripted touches only (the same input path as the
// driver), one run after another, and prints a JSON line per run and one with totals. It reads
// the game's state to decide; it never writes it.
#include <cstdint>
#include <deque>
#include <map>
#include <unordered_set>
#include <iosfwd>
#include <string>
#include <unordered_map>

#include "apps/gemwake/autoplay/CourseCells.h"
#include "apps/gemwake/autoplay/Planner.h"
#include "engine/app/Engine.h"
#include "engine/app/RunObserver.h"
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
    int boatTaps = 4;          // touches on the collection boat per intermission (each opening draws fresh wares)
    int continues = 1;         // continues after a rewarded advertisement per run, then End Run
    float gemRange = 6.0f;     // world units: gems further from the character are left alone
    bool rampTable = false;    // also print, per level, what playing it was like (LevelStats)
    gw::RunObserver* observer = nullptr;  // told of the run's start and end (a recorder)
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
    int purchases = 0;          // items bought at the boat's shop
    int abilitiesUsed = 0;
    int continues = 0;      // rewarded continues after a death
    int interstitials = 0;  // interstitial advertisements shown from the run's start to its end
    int rewarded = 0;       // rewarded advertisements shown
};

// What the levels were like while the character was alive on them (intermissions left out), summed
// over every run: time played, and bullets in flight, course speed and gems weighted by that time.
struct LevelStats {
    double seconds = 0;
    double bulletSeconds = 0;     // bullets in flight times seconds
    double arcBulletSeconds = 0;  // the same for the arc obelisks' bullets alone
    int maxBullets = 0;
    double speedSeconds = 0;  // course speed times seconds
    int gemsPlaced = 0;       // gems that appeared on the course
    int gemsPicked = 0;
    int hits = 0;  // hits the trail or a spare life absorbed
    int deaths = 0;
    int runs = 0;  // runs that played on this level
    // The same bullet counts over the settled seconds alone: not within kSettleSeconds of a
    // clearing wave (every absorbed hit sends one), a revive or the run's start, which empty
    // the screen whatever the level's values are.
    double settledSeconds = 0;
    double settledBulletSeconds = 0;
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
    enum class Phase { WaitMenu, Running, Dead, Reviving, EndingRun };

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
    // The shop is open: buys the best item the trail pays for; false when there is none.
    bool Shop();
    // Uses a stored ability at a calm moment with bullets about.
    void UseAbilities(const Plan& plan, const Snapshot& s);
    // A full-screen advertisement is up: closes it as a player would (a rewarded one once it may).
    void Advertisement();
    void WaitForRevive();
    gw::vec2 PlayerPos() const;
    // The gems still on the course, in scene order; counts those not seen before.
    void FindGems(gw::GameObject& o, std::vector<gw::vec2>& out);
    void CountLevel();  // after a frame of a run: the level's time, bullets, speed and gems
    void PrintRampTable();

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
    CourseCells cells_;
    std::vector<gw::vec2> gemsScratch_;
    int debug_ = 0;  // AUTOPLAY_DEBUG: 1 deaths, turns and the shop; 2 also every frame
    std::map<int, LevelStats> levels_;
    std::unordered_set<uint64_t> gemsSeen_, gemsSeenNow_;  // handles of gems on the course
    std::unordered_set<uint64_t> enemiesSeen_;             // handles of every enemy that stood in play
    int patternEnemies_ = 0, arcEnemies_ = 0;              // of those, by kind
    int newGems_ = 0;                                      // gems first seen in the last snapshot
    size_t lastBulletCount_ = 0;
    size_t lastArcBulletCount_ = 0;
    double disturbedAt_ = 0;  // the last clearing wave, revive or run start (ramp table)
    int lastGemsPicked_ = 0;
    int lastLevel_ = -1000000;
    int boatTapsDone_ = 0;
    double lastBoatTap_ = -100;
    bool inIntermission_ = false;
    float lastDistance_ = 0;
    int lastDirection_ = 0;
    gw::vec2 lastPlayer_{0.0f}, lastTarget_{0.0f};  // for the debug line at a death
    double distanceStalledSince_ = 0;

    // Purchases and abilities are counted once the game shows them done.
    gw::Ref<gw::GameObject> pendingPurchase_;  // a slot's sold overlay, after its buy button was tapped
    double pendingSince_ = 0;
    int slotsBeforeUse_ = -1;  // filled ability slots when the ability button was tapped
    bool usedInvincibility_ = false;
    double lastAbility_ = -100;
    double lastShopTap_ = -100;
    int adFrames_ = 0;  // frames the advertisement up now has been shown
    int interstitials_ = 0, rewarded_ = 0, purchases_ = 0, abilities_ = 0, continues_ = 0;
    int printedInterstitials_ = 0, printedRewarded_ = 0;
    uint64_t lastFrame_ = 0;

    double totalSeconds_ = 0;
    double nextShot_ = 0;
    int shots_ = 0;
    int runsDone_ = 0;
    int maxLevel_ = 0;
    long long levelSum_ = 0;
    int faults_ = 0;
};

}  // namespace autoplay
