#include "apps/gemwake/replay/Recorder.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "apps/gemwake/replay/ReplayFile.h"
#include "engine/app/Application.h"
#include "engine/core/Log.h"
#include "game/GameStateHash.h"
#include "game/progress/SaveFile.h"
#include "game/progress/IntroScene.h"

namespace replay {

namespace {

// The progress the game will load: what the save file decodes to, clamped as the game clamps
// it. A file that does not decode or cannot be read gives the game no progress either.
std::optional<Save> StartingProgress(const std::string& dataDir) {
    std::ifstream in(dataDir + "/savedata.data", std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    std::optional<Save> s = SaveFile::Decode(bytes, error);
    if (s) s = s->Clamped();
    return s;
}

}  // namespace

Recorder::Recorder(std::string path, std::string gameVersion) : path_(std::move(path)) {
    replay_.gameVersion = std::move(gameVersion);
}

void Recorder::Started(gw::Engine& engine, const std::string& firstScene) {
    IntroScene::ResetHandedOver();  // a recording starts as the program does, and so does its playback
    replay_.seed = engine.options().seed;
    replay_.scene = firstScene;
    replay_.headlessRules = engine.options().headlessRules.value_or(engine.options().headless);
    replay_.progress = StartingProgress(engine.PersistentDataPath());
    engine.Provide<gw::RunRecorder>(this);
    engine.SetFrameListener([this, &engine](const gw::FrameRecord& f) { AfterFrame(engine, f); });
}

void Recorder::AfterFrame(gw::Engine& engine, const gw::FrameRecord& frame) {
    replay_.frames.push_back(frame);
    const double now = engine.clock().realTime();
    if (now >= static_cast<double>(nextSecond_)) {
        const auto second = static_cast<int64_t>(std::floor(now));
        replay_.marks.push_back({replay_.frames.size(), second, GameStateHash::Of(engine)});
        nextSecond_ = second + 1;
    }
    if (!keepPath_.empty()) {
        const std::string path = std::move(keepPath_);
        keepPath_.clear();
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        std::string error;
        if (Write(engine, path, error))
            gw::Log::Info("kept the run's replay in {}", path);
        else
            gw::Log::Warning("{}", error);
    }
}

bool Recorder::Write(gw::Engine& engine, const std::string& path, std::string& error) {
    // The run's end is checked too: a mark after the last frame, for this file only (the
    // recording may go on).
    const bool marked = !replay_.marks.empty() && replay_.marks.back().frame == replay_.frames.size();
    if (!marked && !replay_.frames.empty())
        replay_.marks.push_back({replay_.frames.size(), static_cast<int64_t>(std::floor(engine.clock().realTime())),
                                 GameStateHash::Of(engine)});
    const bool written = ReplayFile::Write(path, replay_, error);
    if (!marked && !replay_.frames.empty()) replay_.marks.pop_back();
    return written;
}

void Recorder::KeepAtFrameEnd(const std::string& path) { keepPath_ = path; }

int Recorder::Finished(gw::Engine& engine, int status) {
    engine.SetFrameListener({});
    engine.Provide<gw::RunRecorder>(nullptr);
    if (path_.empty()) return status;
    std::string error;
    if (!Write(engine, path_, error)) {
        gw::Log::Error("{}", error);
        return status == gw::ExitStatus::kOk ? gw::ExitStatus::kRuntime : status;
    }
    gw::Log::Info("recorded {} frames in {}", replay_.frames.size(), path_);
    return status;
}

}  // namespace replay
