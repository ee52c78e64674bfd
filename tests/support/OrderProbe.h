#pragma once
// A component that records every hook it receives, in one log shared by all probes, so a test can
// pin the order of the lifecycle across objects: entries read "<label>:<Hook>".
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"

namespace gw::test {

class OrderProbe : public Component {
public:
    // The shared log; EngineFixture clears it before each test.
    static std::vector<std::string>& Log();
    // Log entries with this label's hooks only, as hook names.
    static std::vector<std::string> HooksOf(const std::string& label);
    // The log without the entries of one hook (say "PhysicsStep", when a test is about frames).
    static std::vector<std::string> LogWithout(const std::string& hook);
    static std::vector<std::string> HooksOfWithout(const std::string& label, const std::string& hook);
    static void ClearLog() { Log().clear(); }

    explicit OrderProbe(std::string label_ = "probe") : label(std::move(label_)) {}

    std::string label;
    int frames = 0, physicsSteps = 0, starts = 0, creates = 0, enables = 0, disables = 0, removes = 0;
    // Optional actions run inside a hook (after it is recorded).
    std::function<void(OrderProbe&)> onFrame, onStart, onRemove, onCreate, onEnable, onDisable, onPhysicsStep;

    void Describe(Fields& f) override;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnStart() override;
    void OnFrame() override;
    void OnPhysicsStep() override;
    void OnCollision(const Collision&) override;
    void OnTrigger(Collider&) override;
    void OnPointerDown() override;
    void OnPointerHeld() override;
    void OnPointerUp() override;
    void OnRemove() override;

private:
    void Record(const char* hook);
};

// Registers OrderProbe under the name "OrderProbe" so scene and template files can use it.
void RegisterOrderProbe();

}  // namespace gw::test
