#include "engine/anim/Animator.h"

#include <algorithm>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Log.h"
#include "engine/scene/Methods.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Image.h"

namespace gw {

namespace {
uint64_t g_nextSerial = 1;
// A chain of zero-length states, or a tiny looping clip under a long frame, must not spin.
constexpr int kMaxStepsPerAdvance = 256;
}  // namespace

void Codec<AnimatorUpdateMode>::Read(const Json& j, AnimatorUpdateMode& m, LoadContext& ctx) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        if (s == "scaled")
            m = AnimatorUpdateMode::Scaled;
        else if (s == "unscaled")
            m = AnimatorUpdateMode::Unscaled;
        else
            ctx.Fail("unknown update mode \"" + s + "\" (expected scaled, unscaled)");
        return;
    }
    int i = 0;
    Codec<int>::Read(j, i, ctx);
    if (i != 0 && i != 1) ctx.Fail("unknown update mode " + std::to_string(i) + " (expected \"scaled\", \"unscaled\")");
    m = static_cast<AnimatorUpdateMode>(i);
}

Json Codec<AnimatorUpdateMode>::Write(const AnimatorUpdateMode& m, SaveContext&) {
    return m == AnimatorUpdateMode::Unscaled ? "unscaled" : "scaled";
}

void Animator::Describe(Fields& f) {
    f("states", states);
    f("transitions", transitions);
    f("defaultState", defaultState);
    f("updateMode", updateMode);
}

void Animator::Bind(Methods& m) {
    m("SetTrigger", &Animator::SetTrigger);
    m("ResetTrigger", &Animator::ResetTrigger);
    m("Play", &Animator::Play);
}

Animator::~Animator() {
    if (registeredWith_) registeredWith_->Unregister(this);
}

void Animator::OnLoaded(const std::string&) { ReserveTargets(); }

void Animator::OnCreate() {
    serial_ = g_nextSerial++;
    ReserveTargets();
    CheckNames();
}

void Animator::ReserveTargets() {
    // Room for the largest clip's tracks, made when the animator is built or copied rather than
    // when it first plays (a frame of its own otherwise).
    size_t most = 0;
    for (const AnimatorState& s : states)
        if (const AnimationClip* clip = s.clip.get()) most = std::max(most, clip->tracks.size());
    targets_.reserve(most);
}

void Animator::OnEnable() {
    registeredWith_ = &Service<AnimationSystem>("animation system");
    registeredWith_->Register(this);
}

void Animator::OnDisable() {
    if (registeredWith_) registeredWith_->Unregister(this);
    registeredWith_ = nullptr;
}

void Animator::CheckNames() {
    // Names are plain strings in the file, so a typo would only show as a state machine that never
    // moves; say so once, up front.
    for (size_t i = 0; i < states.size(); ++i) {
        if (FindState(states[i].name) != static_cast<int>(i))
            Log::Error("{}: states[{}].name: state \"{}\" is listed twice", DebugName(), i, states[i].name);
        if (states[i].speed < 0)
            Log::Error("{}: states[{}].speed: {} is negative; the state will not move", DebugName(), i,
                       states[i].speed);
        if (!states[i].next.empty() && FindState(states[i].next) < 0)
            Log::Error("{}: states[{}].next: no state \"{}\"", DebugName(), i, states[i].next);
    }
    for (size_t i = 0; i < transitions.size(); ++i) {
        const AnimatorTransition& t = transitions[i];
        if (t.from != "" && t.from != "Any" && FindState(t.from) < 0)
            Log::Error("{}: transitions[{}].from: no state \"{}\"", DebugName(), i, t.from);
        if (FindState(t.to) < 0) Log::Error("{}: transitions[{}].to: no state \"{}\"", DebugName(), i, t.to);
    }
    if (!defaultState.empty() && FindState(defaultState) < 0)
        Log::Error("{}: defaultState: no state \"{}\"", DebugName(), defaultState);
}

int Animator::FindState(const std::string& name) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == name) return static_cast<int>(i);
    return -1;
}

const AnimatorState* Animator::Current() const {
    if (current_ < 0 || static_cast<size_t>(current_) >= states.size()) return nullptr;
    return &states[static_cast<size_t>(current_)];
}

void Animator::EnsureStarted() {
    if (Current() || states.empty()) return;
    int s = defaultState.empty() ? 0 : FindState(defaultState);
    Enter(s < 0 ? 0 : s);
}

void Animator::Enter(int state) {
    current_ = state;
    time_ = 0;
    loops_ = 0;
    fresh_ = true;
    holding_ = false;
    ++entered_;
    targets_.clear();
}

// The set triggers are a short list (a name is set at most once): setting one keeps the list's
// room, where a set would allocate a node each time.
void Animator::SetTrigger(std::string name) {
    if (!IsTriggerSet(name)) triggers_.push_back(std::move(name));
}
void Animator::ResetTrigger(std::string name) { std::erase(triggers_, name); }

void Animator::Play(std::string stateName) {
    int s = FindState(stateName);
    if (s < 0) throw EngineError("Animator has no state \"" + stateName + "\"");
    Enter(s);
}

std::string Animator::GetCurrentState() {
    EnsureStarted();
    const AnimatorState* s = Current();
    return s ? s->name : std::string();
}

float Animator::normalizedTime() const {
    const AnimatorState* s = Current();
    if (!s) return 0;
    float length = s->clip ? s->clip->length : 0;
    if (length <= 0) return fresh_ ? 0.0f : 1.0f;
    return static_cast<float>(loops_) + time_ / length;
}

void Animator::Advance(float dt) {
    EnsureStarted();
    if (!Current()) return;

    // One transition per step: the first listed that the current state and a set trigger allow.
    for (const AnimatorTransition& t : transitions) {
        if (t.from != "" && t.from != "Any" && t.from != Current()->name) continue;
        auto trig = std::find(triggers_.begin(), triggers_.end(), t.trigger);
        if (trig == triggers_.end()) continue;
        int to = FindState(t.to);
        if (to < 0) continue;  // reported by CheckNames
        triggers_.erase(trig);
        Enter(to);
        break;
    }

    float remaining = dt;  // in animator seconds, before each state's speed
    for (int guard = 0; guard < kMaxStepsPerAdvance; ++guard) {
        const AnimatorState& state = *Current();
        float speed = std::max(0.0f, state.speed);
        float step = remaining * speed;
        std::shared_ptr<AnimationClip> clip = state.clip.shared();  // kept alive across event calls
        float length = clip ? clip->length : 0;
        bool inclusive = fresh_;
        fresh_ = false;
        if (holding_) return;
        float from = time_, to = from + step;
        if (to < length) {
            if (clip && !FireEvents(from, to, inclusive)) return;
            time_ = to;
            Apply(to);
            return;
        }
        // The end of the clip is reached in this step.
        if (clip && !FireEvents(from, length, inclusive)) return;
        remaining = speed > 0 ? (to - length) / speed : 0;
        int next = state.next.empty() ? -1 : FindState(state.next);
        if (next >= 0) {
            time_ = length;
            Apply(length);
            Enter(next);
        } else if (clip && clip->loop) {
            ++loops_;
            time_ = 0;
            fresh_ = true;  // events at 0 belong to the new loop
        } else {
            time_ = length;
            Apply(length);
            holding_ = true;
            return;
        }
    }
}

bool Animator::FireEvents(float from, float to, bool inclusive) {
    std::shared_ptr<AnimationClip> clip = Current()->clip.shared();
    uint64_t entered = entered_;
    Ref<Animator> self(this);
    for (const AnimationEvent& e : clip->events) {
        if (e.time > to) break;
        if (e.time < from || (e.time == from && !inclusive)) continue;
        FireEvent(e, *clip);
        // The call may have played another state, switched us off or even removed us.
        if (!self || entered_ != entered) return false;
        if (!isActiveAndEnabled()) {
            // Switched off by its own event (a clip that pauses itself): resume just after it,
            // or switching back on would fire the same event again and pause for good.
            time_ = e.time;
            return false;
        }
    }
    return true;
}

void Animator::FireEvent(const AnimationEvent& e, const AnimationClip& clip) {
    if (Component* target = FindBinding(gameObject(), e.method)) {
        // Events fire every frame: the hook's name is formatted only for a fault.
        Scene::GuardNamed(
            *target, [&] { return fmt::format("animation event {} at {}s of {}", e.method, e.time, clip.name); },
            [&] { InvokeMethod(*target, e.method, e.args); });
        return;
    }
    Log::Error("{}: animation event at {}s of {}: no component here binds {}", DebugName(), e.time, clip.name,
               e.method);
}

void Animator::WarnOnce(const AnimationClip& clip, size_t track, const std::string& message) {
    // Once per clip track: the pose is written every frame.
    if (warned_.insert(clip.name + "#" + std::to_string(track)).second)
        Log::Warning("{}: {}: tracks[{}]: {}", DebugName(), clip.name, track, message);
}

void Animator::Apply(float t) {
    const AnimatorState* state = Current();
    if (!state || !state->clip) return;
    const AnimationClip& clip = *state->clip;
    targets_.resize(clip.tracks.size());
    for (size_t i = 0; i < clip.tracks.size(); ++i) {
        const AnimationTrack& track = clip.tracks[i];
        GameObject* target = targets_[i].Get();
        if (!target) {
            target = track.path.empty() ? &gameObject() : gameObject().Find(track.path);
            targets_[i] = target;
            if (!target) {
                WarnOnce(clip, i, fmt::format("path: no object \"{}\" below this one", track.path));
                continue;
            }
        }
        Transform& tr = target->transform();
        auto write = [&](auto v) {
            for (int c = 0; c < track.channelCount; ++c) v[track.firstChannel + c] = track.Sample(c, t);
            return v;
        };
        switch (track.property) {
            case AnimProperty::LocalPosition:
                tr.SetLocalPosition(write(tr.localPosition()));
                break;
            case AnimProperty::LocalRotation:
                tr.SetLocalEulerAngles(write(tr.localEulerAngles()));
                break;
            case AnimProperty::LocalScale:
                tr.SetLocalScale(write(tr.localScale()));
                break;
            case AnimProperty::Color: {
                Color* color = nullptr;
                if (auto* sr = target->GetComponent<SpriteRenderer>())
                    color = &sr->color;
                else if (auto* image = target->GetComponent<Image>())
                    color = &image->color;
                if (!color) {
                    WarnOnce(clip, i, fmt::format("{} has no SpriteRenderer or Image to tint", target->Path()));
                    break;
                }
                vec4 v = write(vec4(color->r, color->g, color->b, color->a));
                *color = Color(v.r, v.g, v.b, v.a);
                break;
            }
            case AnimProperty::Sprite:
                if (auto* sr = target->GetComponent<SpriteRenderer>())
                    sr->sprite = track.SampleSprite(t);
                else if (auto* image = target->GetComponent<Image>())
                    image->sprite = track.SampleSprite(t);
                else
                    WarnOnce(clip, i,
                             fmt::format("{} has no SpriteRenderer or Image to show a sprite", target->Path()));
                break;
            case AnimProperty::Active:
                target->SetActive(track.SampleActive(t));
                break;
        }
    }
}

}  // namespace gw
