// The pattern lab's workbench in the real PatternLab scene: a pattern file of one's own on show,
// edited on disk while the lab runs; its keys; the test character flying through its patterns.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <cmath>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "engine/app/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Rigidbody2D.h"
#include "game/GameComponents.h"
#include "game/arcs/ArcLab.h"
#include "game/patterns/Bullet.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/PatternLab.h"
#include "game/player/Player.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;

// A ring of `count` bullets every 30 frames, flying down the screen from the emitter; `extra`
// goes into the bullet tag, `tail` after the BulletPattern component.
std::string Ring(int count, const std::string& extra = "", const std::string& tail = "") {
    // Doubled braces are literal ones to fmt. The angle is a whole-number division, 45 for 8
    // bullets and 30 for 12, so count must be a divisor of 360 for the ring to close evenly. Both
    // extra and tail bring their own leading comma, which keeps the JSON valid when they are left
    // empty.
    return fmt::format(R"({{"name": "ring", "rotation": [90, 270, 0], "components": [{{"type": "BulletPattern",
  "started": true, "waitBeforeRepeating": 0, "fireTags": [{{"actions": [
    {{"type": 3, "repeatCount": [{0}, 0]}},
    {{"type": 1, "direction": 3, "angle": [{1}, 0, 0], "bulletTagIndex": 1}},
    {{"type": 4}},
    {{"type": 0, "waitTime": [30, 0, 0]}}]}}],
  "bulletTags": [{{"speed": [3, 0, 0], "templateIndex": 0 {2}}}]}} {3}]}})",
                       count, 360 / count, extra, tail);
}

// Drives the lab as its user would: write file_, have the lab show it, step frames, then read the
// lab's counters. The lab belongs to the loaded scene; the fixture only holds a pointer to it.
class Workbench : public gw::test::EngineFixture {
protected:
    Workbench() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        // A folder of its own: ctest runs the cases side by side.
        std::string pattern = (fs::temp_directory_path() / "gemwake-workbench-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own buffer, and
        // pattern holds the real path afterwards.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        dir_ = pattern;
        file_ = (dir_ / "ring.json").string();
        engine.LoadSceneNow("PatternLab");
        lab = scene().Find("Lab/Emitter")->GetComponent<PatternLab>();
        Step(1);  // the lab's own list puts its first pattern on show
    }
    ~Workbench() override {
        // With an error code a failed removal is ignored; an exception leaving a destructor would
        // end the whole test run.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Write(const std::string& text) {
        // A modification time of its own even within the file system's tick.
        auto before = fs::exists(file_) ? fs::last_write_time(file_) : fs::file_time_type{};
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // its time is read below.
        std::ofstream(file_, std::ios::trunc) << text;
        // Two writes within one tick would carry the same time; the second is then moved on by 10
        // ms so that the edit can be told from the version before it.
        if (fs::last_write_time(file_) == before) fs::last_write_time(file_, before + std::chrono::milliseconds(10));
    }
    // The step at the end lets the first ring fire, so tests start out with count bullets fired.
    void ShowRing(int count) {
        Write(Ring(count));
        lab->Show(file_);
        Step(1);
    }
    // Frames until the workbench reloads, at most a second's worth; -1 when it does not.
    int FramesToReload() {
        // Returns on the very frame the counter changes, so a caller still sees the new version
        // with only its first ring fired. Frames count from 1, which is why callers take anything
        // above 0 as success.
        const int before = lab->reloads;
        for (int f = 1; f <= 60; ++f) {
            Step(1);
            if (lab->reloads != before) return f;
        }
        return -1;
    }

    PatternLab* lab = nullptr;
    fs::path dir_;
    std::string file_;
};

TEST_F(Workbench, AnEditIsOnShowWithinAQuarterSecondAndStartsFromItsFirstShot) {
    ShowRing(8);
    // Rings come 30 frames apart, so 40 more frames bring the second but not a third: 2 x 8 = 16.
    Step(40);
    EXPECT_EQ(lab->bulletsFired, 16);
    const int restarts = lab->restarts;
    Write(Ring(12));
    const int frames = FramesToReload();
    ASSERT_GT(frames, 0) << "not reloaded within a second";
    // A quarter second is 15 frames at 60 a second; one more is allowed for where the write falls
    // between two looks.
    EXPECT_LE(frames, 16) << "looked at every quarter second";
    EXPECT_EQ(lab->restarts, restarts + 1);
    EXPECT_EQ(lab->bulletsFired, 12) << "the new version's first ring, and nothing of the old";
    EXPECT_EQ(lab->bulletsInFlight, 12);
    EXPECT_EQ(lab->BulletsInFlight(), 12) << "the old version's bullets went back to the pool";
    EXPECT_EQ(lab->fault, "");
    EXPECT_EQ(Errors(), 0);
}

struct BadEdit {
    std::string name;
    // When empty, the test removes the file instead of writing it.
    std::string text;
    std::string fault;  // a piece of the fault shown
};

// Workbench is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class BadEdits : public Workbench, public ::testing::WithParamInterface<BadEdit> {};

// A bad edit shows its fault; the version on show goes on firing; the next good edit clears it.
TEST_P(BadEdits, AreShownAndKeepTheVersionOnShow) {
    ShowRing(8);
    const BadEdit& c = GetParam();
    if (c.text.empty())
        fs::remove(file_);
    else
        Write(c.text);
    // Two quarter-second looks long, so the bad edit has been met wherever the write fell.
    Step(30);
    EXPECT_NE(lab->fault.find(c.fault), std::string::npos) << lab->fault;
    EXPECT_NE(lab->Overlay().find("FAULT: "), std::string::npos);
    EXPECT_EQ(lab->reloads, 0);
    // The next 30 frames span one full ring period, so a version that is still running must fire
    // again.
    const int64_t fired = lab->bulletsFired;
    Step(30);
    EXPECT_GT(lab->bulletsFired, fired) << "the version on show stopped";
    Step(60);
    EXPECT_EQ(lab->reloads, 0) << "a fault is reported once, not reloaded at every look";
    // Also brings the file back in the cases that removed it.
    Write(Ring(6));
    ASSERT_GT(FramesToReload(), 0);
    EXPECT_EQ(lab->fault, "");
    EXPECT_EQ(lab->bulletsFired, 6);
    EXPECT_EQ(Errors(), 0) << "a content fault is a warning, not an error of the game";
}

// Each extra or tail is spliced into an otherwise good ring, so the fault named is the only one in
// the file. The templateIndex case writes that key a second time, after Ring's own 0, and counts
// on the later value being used. CaseName is needed because gtest allows no spaces in test names.
INSTANTIATE_TEST_SUITE_P(
    Table, BadEdits,
    ::testing::Values(BadEdit{"broken JSON", R"({"name": "ring", "components": [)", "ring.json: line 1"},
                      BadEdit{"half written", "", "ring.json"},
                      BadEdit{"unknown field", Ring(12, R"(, "colour": 3)"), "field 'bulletTags[0].colour'"},
                      BadEdit{"unknown component", Ring(12, "", R"(, {"type": "Sparkler"})"), "Sparkler"},
                      BadEdit{"bullet tag outside the list", Ring(12, R"(, "templateIndex": 40)"), "templateIndex"},
                      BadEdit{"not a pattern", R"({"name": "ring", "components": []})", "not a pattern"},
                      BadEdit{"file removed", "", "ring.json"}),
    [](const ::testing::TestParamInfo<BadEdit>& i) { return gw::test::CaseName(i.param.name); });

TEST_F(Workbench, APatternThatEndsOnItsOwnStartsAgain) {
    // The pattern dies after half a second, so the 60 frames below hold its end and at least one
    // new start.
    Write(Ring(4, "", R"(, {"type": "TimeToDie", "timeBeforeDeath": 0.5})"));
    lab->Show(file_);
    Step(60);
    EXPECT_GE(lab->restarts, 2);
    EXPECT_NE(lab->bulletsFired, 0);
    // The run in progress still reaches its end within the next second; with loop off no other
    // follows, and the restart count stands still.
    lab->loop = false;
    const int restarts = lab->restarts;
    Step(60);
    EXPECT_EQ(lab->restarts, restarts);
    EXPECT_EQ(lab->bulletsInFlight, 0);
}

TEST_F(Workbench, AFaultyFileIsNotShownAndSaysWhy) {
    Write(Ring(8, R"(, "templateIndex": 40)"));
    // Asked for directly, a faulty file throws, while a bad edit met during a run only sets fault.
    // Here fault is filled in as well, so the overlay can still give the reason.
    EXPECT_THROW(lab->Show(file_), gw::EngineError);
    EXPECT_NE(lab->fault.find("templateIndex"), std::string::npos) << lab->fault;
    EXPECT_THROW(lab->Show((dir_ / "nothing.json").string()), gw::EngineError);
}

// ---- keys ----------------------------------------------------------------------------------------

struct KeyCase {
    std::string key;
    // May be null when the case needs no preparation.
    std::function<void(PatternLab&)> before;
    std::function<bool(PatternLab&)> after;
    // Also the test's name: the same key appears in several cases, and gtest needs names that
    // differ.
    std::string what;
};

class Keys : public Workbench, public ::testing::WithParamInterface<KeyCase> {};

// The key is scripted before the step because the lab reads its input during a frame. The step
// ahead of it lets the preparation take effect first.
TEST_P(Keys, DoWhatTheLabSays) {
    ShowRing(8);
    const KeyCase& c = GetParam();
    if (c.before) c.before(*lab);
    Step(1);
    engine.input().ScriptKey(c.key);
    Step(1);
    EXPECT_TRUE(c.after(*lab)) << c.what;
}

// ShowRing leaves restarts at 1, so a key that restarts brings it to 2. Speeds move along a fixed
// ladder, from 1 down to 0.5 or up to 2, and from 0.3 down to the next rung, 0.2; they can be
// compared exactly, while the rank is allowed a rounding error. After T, 8 bullets rather than 16
// show that the count began anew.
INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    ::testing::Values(
        KeyCase{"P", nullptr, [](PatternLab& l) { return l.paused && gw::Time::timeScale() == 0; }, "P pauses"},
        KeyCase{"P", [](PatternLab& l) { l.SetPaused(true); },
                [](PatternLab& l) { return !l.paused && gw::Time::timeScale() == 1; }, "P again runs on"},
        KeyCase{"N", nullptr, [](PatternLab& l) { return l.paused; }, "N steps and stays paused"},
        KeyCase{"K", nullptr, [](PatternLab& l) { return l.speed == 0.5f && gw::Time::timeScale() == 0.5f; },
                "K slower"},
        KeyCase{"L", nullptr, [](PatternLab& l) { return l.speed == 2.0f; }, "L faster"},
        KeyCase{"L", [](PatternLab& l) { l.SetSpeed(8); }, [](PatternLab& l) { return l.speed == 8.0f; },
                "L stops at 8"},
        KeyCase{"K", [](PatternLab& l) { l.SetSpeed(0.3f); }, [](PatternLab& l) { return l.speed == 0.2f; },
                "K from between speeds"},
        KeyCase{"I", nullptr, [](PatternLab& l) { return std::abs(l.Rank() - 0.1f) < 1e-6f && l.restarts == 2; },
                "I raises the rank and restarts"},
        KeyCase{"U", nullptr, [](PatternLab& l) { return l.Rank() == 0; }, "U stops at rank 0"},
        KeyCase{"E", [](PatternLab& l) { l.seed = 7; }, [](PatternLab& l) { return l.seed == 8 && l.restarts == 2; },
                "E next seed"},
        KeyCase{"T", nullptr, [](PatternLab& l) { return l.restarts == 2 && l.bulletsFired == 8; }, "T restarts"}),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return gw::test::CaseName(i.param.what); });

TEST_F(Workbench, PausedTheGameStandsAndEachStepIsOnePhysicsStep) {
    ShowRing(8);
    lab->SetPaused(true);
    Step(1);
    // Compared exactly below, since a time scale of 0 must add nothing at all.
    const double t = gw::Time::time();
    const int64_t fired = lab->bulletsFired;
    Step(60);
    EXPECT_EQ(gw::Time::time(), t);
    EXPECT_EQ(lab->bulletsFired, fired);
    for (int i = 0; i < 25; ++i) {
        // Asks the lab for one physics step; the three engine frames after it must advance the
        // game by that step alone. Running freely, the 75 frames would add 1.25 s instead of 0.5
        // s.
        lab->Step();
        Step(3);
    }
    EXPECT_NEAR(gw::Time::time() - t, 0.5, 1e-9) << "25 steps of 0.02 s";
    EXPECT_EQ(lab->bulletsFired, 16) << "the second ring, 30 frames in";
}

TEST_F(Workbench, TheSeedMakesRandomPatternsRepeat) {
    // Random angles: one seed, one picture.
    Write(R"({"name": "rain", "rotation": [90, 270, 0], "components": [{"type": "BulletPattern", "started": true,
      "fireTags": [{"actions": [{"type": 1, "direction": 0, "angle": [-60, 60, 0], "randomAngle": true,
      "bulletTagIndex": 1}, {"type": 0, "waitTime": [2, 0, 0]}]}],
      "bulletTags": [{"speed": [3, 0, 0], "templateIndex": 0}]}]})");
    // The headings of the first five shots: the pool hands out its bullets in creation order.
    auto positions = [&] {
        Step(30);
        std::vector<float> headings;
        auto& list = BulletManager::Get().bullets.at(0).bl;
        for (size_t i = 0; i < 5 && i < list.size(); ++i) {
            const gw::vec3 f = list[i]->transform().forward();
            // Rounded to a tenth of a degree, so that float noise cannot spoil the exact
            // comparison of two runs.
            headings.push_back(std::round(std::atan2(f.x, f.y) * 1800.0f / 3.14159265f) / 10.0f);
        }
        return headings;
    };
    lab->Show(file_);
    lab->SetSeed(5);
    const std::vector<float> first = positions();
    lab->SetSeed(6);
    const std::vector<float> other = positions();
    // Seed 6 ran in between, so a match here shows that setting the seed starts the random
    // sequence over, not that the picture merely stayed as it was.
    lab->SetSeed(5);
    EXPECT_EQ(positions(), first);
    EXPECT_NE(other, first);
}

// Speed and pause are kept apart: M changes the chosen speed to 0.2 while the time scale stays 0,
// and only ending the pause puts that speed into effect. A second M returns to normal speed.
TEST_F(Workbench, SlowMotionFromTheArcModesKeepsAPausedLabPaused) {
    ArcLab* arcs = scene().Find("Lab/ArcModes")->GetComponent<ArcLab>();
    lab->SetPaused(true);
    engine.input().ScriptKey("M");
    Step(1);
    EXPECT_EQ(lab->speed, 0.2f);
    EXPECT_EQ(gw::Time::timeScale(), 0.0f);
    lab->SetPaused(false);
    EXPECT_EQ(gw::Time::timeScale(), 0.2f);
    EXPECT_TRUE(arcs->SlowMotion());
    engine.input().ScriptKey("M");
    Step(1);
    EXPECT_EQ(gw::Time::timeScale(), 1.0f);
}

TEST_F(Workbench, TheTestCharacterFliesThroughItsPatterns) {
    // An aimed stream at the character, which counts every hit and never dies.
    Write(R"({"name": "stream", "rotation": [90, 270, 0], "components": [{"type": "BulletPattern", "started": true,
      "fireTags": [{"actions": [{"type": 1, "direction": 0, "bulletTagIndex": 1}, {"type": 0, "waitTime": [10, 0, 0]}]}],
      "bulletTags": [{"speed": [8, 0, 0], "templateIndex": 0}]}]})");
    lab->Show(file_);
    // Found by tag, as the character comes with the scene and not with the pattern file.
    gw::GameObject* p = scene().FindWithTag("Player");
    Player* player = p->GetComponent<Player>();
    Step(120);
    EXPECT_GT(player->hitCount, 3);
    // Steered out of the stream's way and back: it keeps flying, it keeps counting.
    engine.input().ScriptAxis("Horizontal", 1);
    Step(20);
    // A scripted axis holds its value until it is set again, so it has to be released here.
    engine.input().ScriptAxis("Horizontal", 0);
    Step(60);
    EXPECT_GT(p->transform().position().x, 1.0f);
    // Still active after more than three hits, which is how the test tells that hits are counted
    // without killing the character.
    EXPECT_TRUE(p->activeInHierarchy());
    EXPECT_EQ(Errors(), 0);
}

}  // namespace
