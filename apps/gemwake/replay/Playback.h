#pragma once
// Plays a replay: the recorded start (seed, first scene, the saved progress in a fresh data folder
// of its own, the services' rules), then every recorded frame instead of live input, checking the
// game's state hash at each mark. The first mark that differs is a desync: it is reported with its
// second and frame and the run stops there.
#include <chrono>
#include <iosfwd>
#include <string>

#include "apps/gemwake/replay/Replay.h"
#include "engine/app/RunObserver.h"

namespace replay {

struct PlaybackOptions {
    std::string file;
    std::string gameVersion;  // this game's: a replay another version recorded is refused
    bool headless = true;
    bool fullscreen = false;
    std::string screenshot;  // a PNG of the last frame played
};

class Playback : public gw::RunObserver {
public:
    // `paced`: a window plays at the recorded speed.
    Playback(const Replay& replay, std::string name, bool paced);

    void Started(gw::Engine& engine, const std::string& firstScene) override;
    bool RunFrame(gw::Engine& engine, double delta) override;
    // gw::ExitStatus::kDesync after a desync, else `status`.
    int Finished(gw::Engine& engine, int status) override;

    bool desynced() const { return desynced_; }
    const Mark& failedMark() const { return failed_; }
    size_t framesPlayed() const { return next_; }
    size_t marksChecked() const { return mark_; }

    // Reads the file and plays it through the application (a window, or headless). Returns the
    // exit status: kOk when every mark agrees, kDesync at the first that does not, kUsage for a
    // file that is refused (the reason on `err`), or what the run itself ended with.
    static int Run(const PlaybackOptions& options, std::ostream& out, std::ostream& err);

private:
    const Replay& replay_;
    std::string name_;
    bool paced_;
    size_t next_ = 0;
    size_t mark_ = 0;
    bool desynced_ = false;
    Mark failed_;
    uint64_t actual_ = 0;
    std::chrono::steady_clock::time_point start_;
    double recordedTime_ = 0;
};

}  // namespace replay
