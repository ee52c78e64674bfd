#pragma once
// The pattern lab's workbench, on the lab's emitter. It follows the pattern on show (the newest
// pattern object under this object or under one of its `stages`, such as the keyboard test
// mode), looks at that pattern's file every `checkInterval` real seconds and, when the file has
// changed (time or size), reloads it and restarts the pattern from the top. A bad edit (a syntax
// error, an unknown field, a fault the pattern checker finds) is shown on the overlay and logged
// as a warning, and the version on show stays. A pattern that ends by its own timer starts
// again while `loop` is on.
//
// It also owns the lab's clock: pause, single steps of one physics step (0.02 game seconds), a
// speed; and the pattern's rank and random seed (each restarts the pattern). Keys, none of which
// the lab's other keys use: P pause, N step, K/L slower/faster, U/I rank down/up, E next seed,
// T restart. The overlay shows the file, bullets in flight and fired, the measured simulation
// cost per frame, the clock, rank, seed and any content fault. The driver reaches all of it
// through the bound methods and the fields.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/Template.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "game/patterns/PatternLabFile.h"

class BulletPattern;

class PatternLab : public gw::Component {
public:
    // Settings.
    std::vector<gw::Ref<gw::GameObject>> stages;  // other parents of patterns on show
    gw::Ref<gw::Text> overlay;
    float checkInterval = 0.25f;  // real seconds between looks at the file
    bool loop = true;             // a pattern on show that ends on its own starts again
    float speed = 1;              // the time scale while not paused
    bool paused = false;
    uint64_t seed = 1;  // each restart seeds the game's random numbers with it (the --seed at start)

    // What is on show (read by the driver; the workbench keeps them).
    std::string file;     // the pattern's file, "" when none
    std::string fault;    // the last content fault of that file, "" when it loaded cleanly
    int32_t reloads = 0;  // reloads of changed files
    int32_t restarts = 0;
    int32_t bulletsInFlight = 0;  // fired by the pattern on show
    int64_t bulletsFired = 0;     // by the pattern on show since it started
    float costMs = 0;             // simulation cost per frame, averaged over the last half second
    float peakCostMs = 0;         // the largest single frame of the last second

    // The speeds K and L step through.
    static constexpr std::array<float, 7> kSpeeds{0.1f, 0.2f, 0.5f, 1, 2, 4, 8};
    static constexpr float kRankStep = 0.1f;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnCreate() override;
    void OnFrame() override;

    // Instantiates a pattern template (content path) under this object; returns the new object's
    // path. It is on show from the next frame.
    std::string Spawn(std::string path);
    // Loads and checks a pattern file (a content path, else a file path as it is), puts it on
    // show alone and watches it; returns the new object's path. A fault is an error naming it.
    std::string Show(std::string path);
    // Removes every pattern on show and under the stages, and returns every bullet to its pool.
    void Clear();
    // Bullets in flight in the pool.
    int BulletsInFlight();
    // Looks at the file now; true when it changed and reloaded cleanly.
    bool Reload();
    // Starts the pattern on show again from its first action, with the seed.
    void Restart();

    void SetPaused(bool on);
    void TogglePause();
    // One physics step of game time, then paused.
    void Step();
    // The speed while running: above 0 and at most 8.
    void SetSpeed(float s);
    void Faster();
    void Slower();
    // The pool's rank, 0 to 1; restarts the pattern.
    void SetRank(float r);
    float Rank();
    void SetSeed(uint64_t s);
    // The overlay's text.
    std::string Overlay();

private:
    void Keys();
    // Finds the pattern on show (the newest one) and where it stands.
    void Follow();
    void Adopt(gw::GameObject& o);
    void Measure();
    void ApplyClock();
    std::vector<PatternPool> Pools() const;
    BulletPattern* Shown() const;

    PatternLabFile watched_;
    gw::TemplateRef template_;                                       // the last version of the file that loaded cleanly
    std::vector<std::pair<std::string, gw::TemplateRef>> reloaded_;  // files reloaded here, newest version
    gw::Ref<gw::GameObject> shown_;
    std::vector<gw::Ref<gw::GameObject>> known_;  // pattern objects seen (or made) here
    gw::Ref<gw::GameObject> stage_;               // where the pattern on show stands (it starts again there)
    bool showing_ = false;                        // a pattern was on show and has not been cleared
    double nextLook_ = 0;
    double lastCost_ = 0;
    std::array<float, 60> frameCosts_{};  // ms, the last second of frames at 60 a second
    size_t costAt_ = 0;
};
