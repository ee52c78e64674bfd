// A recorded run of the real game plays back to the same state at every mark, on uneven frame
// deltas (as a window's are), from the progress it was recorded on; one input changed is a
// desync reported at the first mark after it, through the file and the application as well.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "apps/gemwake/replay/Playback.h"
#include "apps/gemwake/replay/Recorder.h"
#include "apps/gemwake/replay/ReplayFile.h"
#include "engine/app/Application.h"
#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/input/Input.h"
#include "game/GameComponents.h"
#include "game/progress/SaveStore.h"
#include "tests/game/progress/ProgressFixture.h"

namespace replay {
namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 1500;
constexpr uint64_t kSeed = 11;

// A window's deltas: around 1/60 s, never twice the same for long, with a stall now and then.
double WindowDelta(int frame) {
    if (frame % 400 == 399) return 0.2;
    return 1.0 / 60.0 + 0.002 * std::sin(frame * 0.7);
}

// The finger: down on free ground after the menu, sweeping, lifted now and then.
void Finger(gw::Input& input, int frame) {
    if (frame < 700) return;
    const float t = static_cast<float>(frame) / 60.0f;
    const float x = 900.0f + 150.0f * std::sin(t * 0.9f), y = 250.0f + 80.0f * std::sin(t * 1.8f);
    const int cycle = (frame - 700) % 300;
    if (cycle == 0)
        input.ScriptTouch(gw::TouchPhase::Began, 900.0f, 250.0f);
    else if (cycle == 280)
        input.ScriptTouch(gw::TouchPhase::Ended, x, y);
    else if (cycle < 280)
        input.ScriptTouch(gw::TouchPhase::Moved, x, y);
}

class ReplayRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        recorded_ = new Replay(Record(written_));
    }
    static void TearDownTestSuite() {
        delete recorded_;
        delete written_;
    }

    // The recording, and in `written` the file the recorder wrote at the end.
    static Replay Record(Replay*& written) {
        const fs::path dir = progress_test::FreshDataDir();
        Save start;
        start.highestLevelReached = 2;
        start.totalGemsCollected = 30;
        std::string error;
        EXPECT_TRUE(SaveStore(dir).Save(start, error)) << error;
        fs::create_directories(dir);
        Recorder recorder((dir / "run.replay").string(), "test");
        {
            gw::EngineOptions o = progress_test::OptionsFor(dir);
            o.seed = kSeed;
            o.headlessRules = false;  // as a window records
            gw::Engine game(o);
            recorder.Started(game, "Main");
            game.LoadSceneNow("Main");
            for (int f = 0; f < kFrames; ++f) {
                Finger(game.input(), f);
                game.Frame(WindowDelta(f));
            }
            EXPECT_EQ(recorder.Finished(game, gw::ExitStatus::kOk), gw::ExitStatus::kOk);
        }
        written = new Replay(ReplayFile::Read((dir / "run.replay").string()));
        std::error_code ec;
        fs::remove_all(dir, ec);
        return recorder.replay();
    }

    // Plays `r` in a fresh engine on a fresh data folder holding its progress.
    static Playback Play(const Replay& r) {
        const fs::path dir = progress_test::FreshDataDir();
        std::string error;
        if (r.progress) {
            EXPECT_TRUE(SaveStore(dir).Save(*r.progress, error)) << error;
        }
        Playback playback(r, "test", false);
        {
            gw::EngineOptions o = progress_test::OptionsFor(dir);
            o.seed = r.seed;
            o.headlessRules = r.headlessRules;
            gw::Engine game(o);
            playback.Started(game, r.scene);
            game.LoadSceneNow(r.scene);
            while (playback.RunFrame(game, 1.0)) {}
        }
        std::error_code ec;
        fs::remove_all(dir, ec);
        return playback;
    }

    static Replay* recorded_;
    static Replay* written_;
};

Replay* ReplayRun::recorded_ = nullptr;
Replay* ReplayRun::written_ = nullptr;

TEST_F(ReplayRun, TheRecordingHoldsTheStartTheFramesAndAMarkEachSecond) {
    const Replay& r = *recorded_;
    ASSERT_EQ(r.frames.size(), static_cast<size_t>(kFrames));
    EXPECT_EQ(r.seed, kSeed);
    EXPECT_EQ(r.scene, "Main");
    EXPECT_FALSE(r.headlessRules);
    ASSERT_TRUE(r.progress);
    EXPECT_EQ(r.progress->highestLevelReached, 2);
    EXPECT_EQ(r.frames[10].delta, WindowDelta(10));
    EXPECT_EQ(r.frames[700].input.pointers.size(), 1u);
    double seconds = 0;
    for (const gw::FrameRecord& f : r.frames) seconds += std::min(f.delta, 1.0 / 3.0);
    // One mark per whole second of real time; the file adds one after the last frame.
    EXPECT_EQ(r.marks.size(), static_cast<size_t>(std::floor(seconds)));
    EXPECT_EQ(written_->frames, r.frames);
    ASSERT_EQ(written_->marks.size(), r.marks.size() + 1);
    EXPECT_EQ(written_->marks.back().frame, static_cast<uint64_t>(kFrames));
}

TEST_F(ReplayRun, PlaysBackWithEveryMarkAgreeing) {
    const Playback p = Play(*recorded_);
    EXPECT_FALSE(p.desynced()) << "desync in second " << p.failedMark().second;
    EXPECT_EQ(p.framesPlayed(), recorded_->frames.size());
    EXPECT_EQ(p.marksChecked(), recorded_->marks.size());
}

TEST_F(ReplayRun, TheFileTheRecorderWrotePlaysTheSameToItsLastFrame) {
    const Playback p = Play(*written_);
    EXPECT_FALSE(p.desynced()) << "desync in second " << p.failedMark().second;
    EXPECT_EQ(p.marksChecked(), written_->marks.size());
}

TEST_F(ReplayRun, AnEditedTouchIsADesyncAtTheFirstMarkAfterIt) {
    Replay edited = *recorded_;
    const size_t at = 760;  // the finger is down and sweeping
    ASSERT_EQ(edited.frames[at].input.pointers.size(), 1u);
    edited.frames[at].input.pointers[0].position.x -= 400;
    const Playback p = Play(edited);
    ASSERT_TRUE(p.desynced());
    size_t first = 0;
    while (edited.marks[first].frame <= at) ++first;
    EXPECT_EQ(p.failedMark(), edited.marks[first]);
    EXPECT_EQ(p.marksChecked(), first);
}

TEST_F(ReplayRun, ARecordingWithAnotherStartingProgressDesyncs) {
    Replay edited = *recorded_;
    edited.progress->highestLevelReached = 7;
    EXPECT_TRUE(Play(edited).desynced());
}

TEST_F(ReplayRun, TheCommandLineReportsTheDesyncSecondAndItsStatus) {
    const fs::path dir = progress_test::FreshDataDir();
    fs::create_directories(dir);
    const std::string good = (dir / "good.replay").string(), bad = (dir / "bad.replay").string();
    Replay edited = *recorded_;
    edited.frames[760].input.pointers[0].position.x -= 400;
    std::string error;
    ASSERT_TRUE(ReplayFile::Write(good, *recorded_, error)) << error;
    ASSERT_TRUE(ReplayFile::Write(bad, edited, error)) << error;
    {
        std::ostringstream out, err;
        EXPECT_EQ(Playback::Run({good, "test", true, false, ""}, out, err), gw::ExitStatus::kOk) << err.str();
        EXPECT_NE(out.str().find("no desync"), std::string::npos) << out.str();
    }
    {
        std::ostringstream out, err;
        EXPECT_EQ(Playback::Run({bad, "test", true, false, ""}, out, err), gw::ExitStatus::kDesync);
        size_t first = 0;
        while (edited.marks[first].frame <= 760) ++first;
        EXPECT_NE(err.str().find("desync in second " + std::to_string(edited.marks[first].second) + " "),
                  std::string::npos)
            << err.str();
    }
    {
        std::ostringstream out, err;
        EXPECT_EQ(Playback::Run({good, "another", true, false, ""}, out, err), gw::ExitStatus::kUsage);
        EXPECT_NE(err.str().find("recorded by gemwake test; this is gemwake another"), std::string::npos) << err.str();
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace replay
