#pragma once
// An engine with its own empty data directory, for tests of progress and the Main scene.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>
#include <unistd.h>

#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"
#include "game/GameComponents.h"
#include "game/progress/IntroScene.h"
#include "game/progress/SaveFile.h"
#include "game/progress/SaveWriter.h"

namespace progress_test {

inline std::filesystem::path FreshDataDir() {
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("gemwake-progress-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline gw::EngineOptions OptionsFor(const std::filesystem::path& dir) {
    gw::EngineOptions o;
    o.headless = true;
    o.dataDir = dir.string();
    return o;
}

class ProgressFixture : public ::testing::Test {
protected:
    static constexpr double kDt = 1.0 / 60.0;

    ProgressFixture() : dataDir(FreshDataDir()), engine(OptionsFor(dataDir)) {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
        gw::Log::Clear();
        IntroScene::ResetHandedOver();  // each test starts the program afresh
        engine.ResetScene("Main");
    }
    ~ProgressFixture() override {
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    gw::Scene& scene() { return engine.scene(); }
    void Step(int frames = 1, double dt = kDt) {
        for (int i = 0; i < frames; ++i) engine.Frame(dt);
    }
    // Steps whole frames until `seconds` of game time have passed (at time scale 1).
    void StepSeconds(double seconds) { Step(static_cast<int>(seconds / kDt + 0.5)); }
    std::filesystem::path SavePath() const { return dataDir / "savedata.data"; }
    // The save file as the game would read it (a test failure if it does not decode).
    Save ReadSave() const {
        SaveWriter::Get().Flush();  // the game writes off the frame loop
        std::ifstream in(SavePath(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        auto s = SaveFile::Decode(bytes, error);
        EXPECT_TRUE(s.has_value()) << error;
        return s.value_or(Save{});
    }
    void WriteSave(const Save& s) const {
        auto bytes = SaveFile::Encode(s);
        std::ofstream(SavePath(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::filesystem::path dataDir;
    gw::Engine engine;
};

}  // namespace progress_test
