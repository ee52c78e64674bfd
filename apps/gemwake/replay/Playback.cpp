/*
 * Drives the application through a recorded run and turns the outcome into messages and an exit
 * status. Run reads the replay, puts its saved progress in a temporary data folder and hands the
 * application a Playback as its observer. RunFrame then feeds the engine one recorded frame per
 * call and compares state hashes wherever a mark falls due. Afterwards Run reads the counters left
 * in the Playback to word its report, so they must not be reset when the run ends.
 */
#include "apps/gemwake/replay/Playback.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "apps/gemwake/replay/ReplayFile.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "game/GameStateHash.h"
#include "game/progress/IntroScene.h"
#include "game/progress/SaveStore.h"

namespace replay {

namespace fs = std::filesystem;

Playback::Playback(const Replay& replay, std::string name, bool paced)
    : replay_(replay), name_(std::move(name)), paced_(paced) {}

// What the game keeps for a whole session (the intro seen once) starts afresh, as when the
// recording began.
void Playback::Started(gw::Engine&, const std::string&) { IntroScene::ResetHandedOver(); }

bool Playback::RunFrame(gw::Engine& engine, double) {
    if (desynced_ || next_ >= replay_.frames.size()) return false;
    // Already advanced here, next_ counts frames from 1 as Mark::frame does: after frames[0] it is
    // 1, so a mark with frame 1 is checked right after that frame.
    const gw::FrameRecord& f = replay_.frames[next_++];
    if (paced_) {
        // A window shows the run at the speed it was played.
        if (next_ == 1) start_ = std::chrono::steady_clock::now();
        // Each frame is due at the start time plus the sum of all deltas so far, so a slow frame
        // causes no lasting drift. With deltas of 0.02 the third frame is due 0.06 s after the
        // start, however long the first two took.
        recordedTime_ += f.delta;
        std::this_thread::sleep_until(start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                   std::chrono::duration<double>(recordedTime_)));
    }
    engine.PlayFrame(f);
    // One cursor is enough because the parser accepts marks only in strictly rising frame order.
    if (mark_ < replay_.marks.size() && replay_.marks[mark_].frame == next_) {
        const Mark& m = replay_.marks[mark_];
        actual_ = GameStateHash::Of(engine);
        if (actual_ != m.hash) {
            // The cursor stays on the failed mark, so marksChecked() counts only the checks that
            // agreed.
            desynced_ = true;
            failed_ = m;
            return false;
        }
        ++mark_;
    }
    return next_ < replay_.frames.size();
}

int Playback::Finished(gw::Engine&, int status) {
    if (desynced_) return gw::ExitStatus::kDesync;
    return status;
}

int Playback::Run(const PlaybackOptions& opt, std::ostream& out, std::ostream& err) {
    Replay rp;
    try {
        rp = ReplayFile::Read(opt.file);
        if (rp.gameVersion != opt.gameVersion)
            throw ReplayError(
                fmt::format("{}: recorded by gemwake {}; this is gemwake {}, which may play it differently", opt.file,
                            rp.gameVersion, opt.gameVersion));
        if (rp.frames.empty()) throw ReplayError(opt.file + ": the recording holds no frames");
    } catch (const ReplayError& e) {
        err << "gemwake: --replay: " << e.what() << "\n";
        return gw::ExitStatus::kUsage;
    }

    // The recorded progress goes into a data folder of the replay's own: the player's saves are
    // neither read nor touched.
    std::string pattern = (fs::temp_directory_path() / "gemwake-replay-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        err << "gemwake: cannot create a temporary data folder under " << fs::temp_directory_path() << "\n";
        return gw::ExitStatus::kRuntime;
    }
    const std::string dataDir = buf.data();
    int status = gw::ExitStatus::kOk;
    std::string error;
    if (rp.progress && !SaveStore(dataDir).Save(*rp.progress, error)) {
        err << "gemwake: " << error << "\n";
        // No return here: the run is skipped but the temporary folder is still removed below.
        status = gw::ExitStatus::kRuntime;
    }

    Playback playback(rp, opt.file, !opt.headless);
    if (status == gw::ExitStatus::kOk) {
        gw::AppOptions o;
        o.headless = opt.headless;
        o.fullscreen = opt.fullscreen;
        o.scene = rp.scene;
        o.seed = rp.seed;
        o.dataDir = dataDir;
        o.screenshot = opt.screenshot;
        o.headlessRules = rp.headlessRules;
        o.observer = &playback;
        status = gw::Application::Run(o, std::cin, out, err);
    }
    // With an error code, a failed clean-up neither throws nor changes the outcome of the run.
    std::error_code ec;
    fs::remove_all(dataDir, ec);

    // A desync takes precedence over whatever status the application returned.
    if (playback.desynced()) {
        const Mark& m = playback.failedMark();
        err << fmt::format(
            "gemwake: replay {}: desync in second {} (state checked after frame {} of {}): the game's state differs "
            "from the recording's ({:016x}, recorded {:016x}); {} earlier checks agreed\n",
            opt.file, m.second, m.frame, rp.frames.size(), playback.actual_, m.hash, playback.marksChecked());
        return gw::ExitStatus::kDesync;
    }
    if (status == gw::ExitStatus::kOk) {
        if (playback.framesPlayed() < rp.frames.size())
            err << fmt::format("gemwake: replay {}: the game ended after {} of {} frames\n", opt.file,
                               playback.framesPlayed(), rp.frames.size());
        else
            out << fmt::format("replay {}: {} frames played, {} of {} state checks agree, no desync\n", opt.file,
                               playback.framesPlayed(), playback.marksChecked(), rp.marks.size());
    }
    return status;
}

}  // namespace replay
