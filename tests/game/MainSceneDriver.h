#pragma once
// The real Main scene in a headless engine with its own data directory, played through the
// driver's protocol, as a tester at the keyboard would: JSON commands in, JSON answers out.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/Driver.h"
#include "tests/game/progress/ProgressFixture.h"

namespace main_scene_test {

class MainSceneDriver : public progress_test::ProgressFixture {
protected:
    explicit MainSceneDriver(const std::string& sceneName = "Main") : driver(engine, [this] { engine.Frame(kDt); }) {
        engine.LoadSceneNow(sceneName);
    }
    // Sends one command; a failed answer fails the test.
    nlohmann::json Send(const nlohmann::json& command) {
        nlohmann::json a = driver.Handle(command);
        EXPECT_EQ(a["ok"], true) << command.dump() << " -> " << a.dump();
        return a;
    }
    nlohmann::json StepFrames(int frames) { return Send({{"op", "step"}, {"frames", frames}}); }
    nlohmann::json Get(const std::string& path, const std::string& component, const std::string& field) {
        return Send({{"op", "get"}, {"path", path}, {"component", component}, {"fields", {field}}})["values"][field];
    }
    bool Active(const std::string& path) { return Send({{"op", "get"}, {"path", path}})["activeInHierarchy"]; }
    void Touch(const char* phase, float x, float y) { Send({{"op", "touch"}, {"phase", phase}, {"x", x}, {"y", y}}); }
    // Down and up again, a frame each.
    void Tap(float x, float y) {
        Touch("began", x, y);
        StepFrames(1);
        Touch("ended", x, y);
        StepFrames(1);
    }
    // Loading screen, intro and hand-over: the menu is up after this.
    void StepToMenu() {
        for (int i = 0; i < 40 && !Active("Canvas/MainMenu"); ++i) StepFrames(30);
        ASSERT_TRUE(Active("Canvas/MainMenu"));
    }

    gw::Driver driver;
};

}  // namespace main_scene_test
