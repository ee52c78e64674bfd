#pragma once
// A state machine of animation clips on one object.
//
// Scene fields:
//   "states":      [{"name": "Idle", "clip": "animations/idle.json", "speed": 1, "next": ""}, ...]
//   "transitions": [{"from": "Idle", "trigger": "Jump", "to": "Jump"}, ...]   ("" or "Any": any state)
//   "defaultState": "Idle"   ("" = the first state)
//   "updateMode":   "scaled" (game time, default) or "unscaled" (real time)
// plus the component's "enabled" flag: a disabled (or inactive) animator is frozen where it is and
// applies nothing; enabled again it goes on from there.
//
// Each animation step (frame step 7): a set trigger with a transition from the current state (or
// Any; the first listed wins) is consumed and that state starts at 0; an unconsumed trigger stays
// set. Then the playhead advances by delta x speed, events whose time it crosses fire once each
// (an event at 0 fires when the state starts, an event at the end before moving on), and the
// clip's keys are applied. At the clip's end the state goes to `next` if set (the rest of the
// delta carries over), else loops or holds the last pose per the clip. A state holding its last
// pose stops writing, so code may move the object afterwards.
// Events call a bound method on the first component of this object that binds the name; a fault
// there is logged as one error line and the animation goes on.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/scene/Asset.h"
#include "engine/scene/Component.h"

namespace gw {

class AnimationSystem;

struct AnimatorState {
    std::string name;
    Asset<AnimationClip> clip;
    float speed = 1;
    std::string next;  // state to go to at the clip's end; "" = loop or hold, per the clip

    void Describe(Fields& f) {
        f("name", name);
        f("clip", clip);
        f("speed", speed);
        f("next", next);
    }
};

struct AnimatorTransition {
    std::string from;  // "" or "Any": from every state
    std::string trigger;
    std::string to;

    void Describe(Fields& f) {
        f("from", from);
        f("trigger", trigger);
        f("to", to);
    }
};

enum class AnimatorUpdateMode { Scaled = 0, Unscaled = 1 };

// "scaled" / "unscaled" in files (0 and 1 are read too).
template <>
struct Codec<AnimatorUpdateMode> {
    static void Read(const Json& j, AnimatorUpdateMode& m, LoadContext& ctx);
    static Json Write(const AnimatorUpdateMode& m, SaveContext&);
};

class Animator : public Component {
public:
    // In recycled memory, as the animator itself: a copy of a template's animator allocates
    // nothing once others have come and gone.
    using StateList = std::vector<AnimatorState, Recycling<AnimatorState>>;
    StateList states;
    std::vector<AnimatorTransition> transitions;
    std::string defaultState;
    AnimatorUpdateMode updateMode = AnimatorUpdateMode::Scaled;

    void Describe(Fields& f) override;
    void Bind(Methods& m) override;
    void OnLoaded(const std::string& file) override;
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    ~Animator() override;

    void SetTrigger(std::string name);
    void ResetTrigger(std::string name);
    bool IsTriggerSet(const std::string& name) const {
        return std::find(triggers_.begin(), triggers_.end(), name) != triggers_.end();
    }
    // Starts a state from its beginning (at the next animation step). Unknown names are an EngineError.
    void Play(std::string stateName);
    // The current state's name ("" when there are no states).
    std::string GetCurrentState();
    bool IsInState(const std::string& name) { return GetCurrentState() == name; }
    // Completed loops plus the fraction of the clip played; 1 once a non-looping clip has ended.
    float normalizedTime() const;
    // Seconds into the current loop of the current clip.
    float stateTime() const { return time_; }

    // Advances by `dt` seconds of this animator's time; called by the AnimationSystem.
    void Advance(float dt);
    uint64_t creationSerial() const { return serial_; }

private:
    int FindState(const std::string& name) const;
    // The current state; game code may edit `states`, so it is looked up by index each time.
    const AnimatorState* Current() const;
    void EnsureStarted();
    void Enter(int state);
    // Fires events in (from, to], or [from, to] when `inclusive`. False when an event changed the
    // state or switched this animator off, so the caller must stop.
    bool FireEvents(float from, float to, bool inclusive);
    void Apply(float t);
    void CheckNames();
    void ReserveTargets();
    void FireEvent(const AnimationEvent& e, const AnimationClip& clip);
    void WarnOnce(const AnimationClip& clip, size_t track, const std::string& message);

    int current_ = -1;
    float time_ = 0;
    int loops_ = 0;
    bool fresh_ = false;    // entered and not yet advanced: events at 0 are still due
    bool holding_ = false;  // a finished non-looping clip, pose already written
    uint64_t entered_ = 0;  // bumps on every state entry, so an event can tell it changed the state
    std::vector<std::string, Recycling<std::string>> triggers_;
    std::vector<Ref<GameObject>, Recycling<Ref<GameObject>>> targets_;  // per track of the current clip
    std::set<std::string> warned_;
    uint64_t serial_ = 0;
    AnimationSystem* registeredWith_ = nullptr;
};

}  // namespace gw
