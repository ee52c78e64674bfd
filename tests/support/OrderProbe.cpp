/*
 * Hooks append to one process-wide log, and the lifecycle, frame and physics hooks also bump a
 * counter and run an optional callback. The filters scan that log and return copies, so reading it
 * in a test never changes it.
 */
#include "tests/support/OrderProbe.h"

#include "engine/scene/Fields.h"
#include "engine/scene/TypeRegistry.h"

namespace gw::test {

// Built on the first call, so it is ready whatever order static objects are initialised in.
std::vector<std::string>& OrderProbe::Log() {
    static std::vector<std::string> log;
    return log;
}

std::vector<std::string> OrderProbe::HooksOf(const std::string& label) {
    std::vector<std::string> out;
    // The colon ends the label: "A:" picks "Start" out of "A:Start" but passes over "AB:Start".
    std::string prefix = label + ":";
    for (const std::string& e : Log())
        if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e.substr(prefix.size()));
    return out;
}

std::vector<std::string> OrderProbe::LogWithout(const std::string& hook) {
    std::vector<std::string> out;
    // With the colon, "Step" would not drop "A:PhysicsStep".
    std::string suffix = ":" + hook;
    for (const std::string& e : Log())
        if (!e.ends_with(suffix)) out.push_back(e);
    return out;
}

std::vector<std::string> OrderProbe::HooksOfWithout(const std::string& label, const std::string& hook) {
    std::vector<std::string> out;
    // The strings are moved out of HooksOf's own copy, not out of the log.
    for (std::string& h : HooksOf(label))
        if (h != hook) out.push_back(std::move(h));
    return out;
}

void OrderProbe::Describe(Fields& f) { f("label", label); }

void OrderProbe::Record(const char* hook) { Log().push_back(label + ":" + hook); }

// Recording and counting come before the callback, so it sees this hook's entry, and hooks it sets
// off are logged after it.
void OrderProbe::OnCreate() {
    Record("Create");
    ++creates;
    if (onCreate) onCreate(*this);
}
void OrderProbe::OnEnable() {
    Record("Enable");
    ++enables;
    if (onEnable) onEnable(*this);
}
void OrderProbe::OnDisable() {
    Record("Disable");
    ++disables;
    if (onDisable) onDisable(*this);
}
void OrderProbe::OnStart() {
    Record("Start");
    ++starts;
    if (onStart) onStart(*this);
}
void OrderProbe::OnFrame() {
    Record("Frame");
    ++frames;
    if (onFrame) onFrame(*this);
}
void OrderProbe::OnPhysicsStep() {
    Record("PhysicsStep");
    ++physicsSteps;
    if (onPhysicsStep) onPhysicsStep(*this);
}
void OrderProbe::OnCollision(const Collision&) { Record("Collision"); }
void OrderProbe::OnTrigger(Collider&) { Record("Trigger"); }
void OrderProbe::OnPointerDown() { Record("PointerDown"); }
void OrderProbe::OnPointerHeld() { Record("PointerHeld"); }
void OrderProbe::OnPointerUp() { Record("PointerUp"); }
void OrderProbe::OnRemove() {
    Record("Remove");
    ++removes;
    if (onRemove) onRemove(*this);
}

void RegisterOrderProbe() { TypeRegistry::Register<OrderProbe>("OrderProbe"); }

}  // namespace gw::test
