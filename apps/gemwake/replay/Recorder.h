#pragma once
// Records a run as it is played (a window, the driver, the autopilot): the start, every frame's
// delta, input and asset loads as the engine consumed them, and the game's state hash once a second
// of real time. Writes the replay at the end of the run (when given a path) and whenever the game
// asks to keep it (the death menu).
#include <string>

#include "apps/gemwake/replay/Replay.h"
#include "engine/app/RunObserver.h"
#include "engine/app/RunRecorder.h"

namespace replay {

class Recorder : public gw::RunObserver, public gw::RunRecorder {
public:
    // `path` is written when the run ends ("" : only what the game keeps is written).
    Recorder(std::string path, std::string gameVersion);

    void Started(gw::Engine& engine, const std::string& firstScene) override;
    // Writes the replay (with a mark after the last frame); a write that fails turns a successful
    // status into gw::ExitStatus::kRuntime.
    int Finished(gw::Engine& engine, int status) override;
    void KeepAtFrameEnd(const std::string& path) override;

    // The recording so far (the marks once a second, none yet after the last frame).
    const Replay& replay() const { return replay_; }
    // Writes the recording so far, with a mark after its last frame.
    bool Write(gw::Engine& engine, const std::string& path, std::string& error);

private:
    void AfterFrame(gw::Engine& engine, const gw::FrameRecord& frame);

    std::string path_;
    Replay replay_;
    int64_t nextSecond_ = 1;
    std::string keepPath_;
};

}  // namespace replay
