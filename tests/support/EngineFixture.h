#pragma once
// A running engine with an empty scene, for tests of engine semantics and game components.
//
//   class MyTest : public gw::test::EngineFixture {};
//   TEST_F(MyTest, X) { auto& o = scene().CreateObject("A"); Step(10); }
#include <gtest/gtest.h>

#include <string>

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/scene/Scene.h"
#include "tests/support/OrderProbe.h"

namespace gw::test {

class EngineFixture : public ::testing::Test {
protected:
    static constexpr double kDt = 1.0 / 60.0;

    EngineFixture() {
        Log::Clear();
        OrderProbe::ClearLog();
        RegisterOrderProbe();
        engine.ResetScene();
    }

    Scene& scene() { return engine.scene(); }
    Clock& clock() { return engine.clock(); }
    // Runs `frames` frames of `dt` unscaled seconds each.
    void Step(int frames = 1, double dt = kDt) {
        for (int i = 0; i < frames; ++i) engine.Frame(dt);
    }
    // The main camera every game scene has: orthographic, at z = -10, tagged "MainCamera".
    Camera& AddMainCamera() {
        GameObject& cam = scene().CreateObject("Main Camera");
        cam.SetTag("MainCamera");
        cam.transform().SetPosition({0, 0, -10});
        return cam.AddComponent<Camera>();
    }
    // Error lines logged since the test began.
    int Errors() const { return Log::CountErrors(); }
    std::string LastLogLine() const { return Log::All().empty() ? std::string() : Log::All().back().text; }

    Engine engine;
};

}  // namespace gw::test
