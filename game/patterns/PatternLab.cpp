/*
 * Runs a live test bench for bullet patterns: each frame it handles the keys, adopts the newest
 * pattern object in the scene, polls its file and measures its cost. Show, Reload, SetRank,
 * SetSeed, the loop setting and the T key all end in Restart, which builds a new object from
 * template_ under stage_. Adopt and Show move file, watched_, template_ and stage_ together, so
 * these describe one pattern. A new version replaces template_ only after it has loaded, so a bad
 * edit leaves the running pattern alone.
 */
#include "game/patterns/PatternLab.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/app/Engine.h"
#include "engine/core/ContentError.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/math/Random.h"
#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/BulletPattern.h"

namespace {
// Equal to the last entry of kSpeeds, so SetSpeed accepts the fastest step Faster can ask for.
constexpr float kMaxSpeed = 8;
// Must not exceed the size of frameCosts_, or Measure would count some frames twice.
constexpr size_t kAverageFrames = 30;  // half a second at 60 frames a second

// The end of a long path: the overlay has one line for it.
std::string Tail(const std::string& s, size_t n) { return s.size() <= n ? s : "..." + s.substr(s.size() - n); }
}  // namespace

void PatternLab::Describe(gw::Fields& f) {
    f("stages", stages);
    f("overlay", overlay);
    f("checkInterval", checkInterval);
    f("loop", loop);
    f("speed", speed);
    f("paused", paused);
    f("seed", seed);
    // Run-time readings, listed so the driver can read them.
    f("file", file);
    f("fault", fault);
    f("reloads", reloads);
    f("restarts", restarts);
    f("bulletsInFlight", bulletsInFlight);
    f("bulletsFired", bulletsFired);
    f("costMs", costMs);
    f("peakCostMs", peakCostMs);
}

void PatternLab::Bind(gw::Methods& m) {
    m("Spawn", &PatternLab::Spawn);
    m("Show", &PatternLab::Show);
    m("Clear", &PatternLab::Clear);
    m("BulletsInFlight", &PatternLab::BulletsInFlight);
    m("Reload", &PatternLab::Reload);
    m("Restart", &PatternLab::Restart);
    m("SetPaused", &PatternLab::SetPaused);
    m("TogglePause", &PatternLab::TogglePause);
    m("Step", &PatternLab::Step);
    m("SetSpeed", &PatternLab::SetSpeed);
    m("Faster", &PatternLab::Faster);
    m("Slower", &PatternLab::Slower);
    m("SetRank", &PatternLab::SetRank);
    m("Rank", &PatternLab::Rank);
    m("SetSeed", &PatternLab::SetSeed);
    m("Overlay", &PatternLab::Overlay);
}

void PatternLab::OnCreate() {
    if (gw::Engine* e = gw::Engine::TryGet()) seed = e->options().seed;
    if (BulletManager* pool = BulletManager::instance.Get()) {
        pool->cost.on = true;
        // The pool's cost is a running total, so starting from its present value keeps earlier
        // time out of the first reading.
        lastCost_ = pool->cost.seconds;
    }
    stage_ = &gameObject();
    ApplyClock();
}

// ---- what is on show ---------------------------------------------------------------------------

std::string PatternLab::Spawn(std::string path) {
    gw::TemplateRef t;
    try {
        t = gw::TemplateRef::Load(path);
    } catch (const gw::ContentError& e) {
        throw gw::EngineError(e.what());
    }
    // The new object is not entered in known_, which is why Follow sees it as new and adopts it.
    return gw::Instantiate(t, &gameObject()).Path();
}

std::string PatternLab::Show(std::string path) {
    PatternLabFile f(path);
    gw::TemplateRef t;
    try {
        // Loaded into locals before Clear, so a faulty file changes nothing but the fault text and
        // the pattern on show runs on.
        t = f.Load(Pools());
    } catch (const gw::ContentError& e) {
        fault = e.what();
        throw gw::EngineError(e.what());
    }
    Clear();
    watched_ = std::move(f);
    template_ = t;
    file = path;
    fault.clear();
    stage_ = &gameObject();
    Restart();
    return shown_->Path();
}

void PatternLab::Clear() {
    auto clear = [](gw::GameObject* parent) {
        if (!parent) return;
        for (auto& child : parent->children())
            if (child->GetComponent<BulletPattern>()) {
                // Inactive at once, so none of its routines fires again before it goes.
                child->SetActive(false);
                parent->scene()->Destroy(child.get());
            }
    };
    clear(&gameObject());
    for (auto& s : stages) clear(s.Get());
    if (BulletManager* pool = BulletManager::instance.Get()) pool->DeactivateAll();
    // With showing_ false, Follow does not loop the pattern, and rank or seed changes do not bring
    // it back. The file and template_ stay, so Restart can still do so.
    shown_ = nullptr;
    showing_ = false;
}

int PatternLab::BulletsInFlight() {
    BulletManager* pool = BulletManager::instance.Get();
    return pool ? pool->bulletCount : 0;
}

BulletPattern* PatternLab::Shown() const {
    gw::GameObject* o = shown_.Get();
    // A reference can still give an object already marked destroyed, so both are checked.
    return o && !o->IsDestroyed() ? o->GetComponent<BulletPattern>() : nullptr;
}

void PatternLab::Restart() {
    if (!template_) throw gw::EngineError("there is no pattern file on show");
    if (gw::GameObject* old = shown_.Get(); old && !old->IsDestroyed()) {
        old->SetActive(false);
        old->scene()->Destroy(old);
    }
    if (BulletManager* pool = BulletManager::instance.Get()) pool->DeactivateAll();
    // Seeded before the object is built, so random draws made while it is created already come
    // from the start of the sequence.
    gw::Random::Global().Seed(seed);
    // The stage may have gone since the pattern was adopted; this object then takes its place.
    gw::GameObject* parent = stage_.Get();
    // Under its stage with the template's own placement, as the lab's lists place patterns.
    gw::GameObject& o = gw::Instantiate(template_, parent ? parent : &gameObject());
    // Entered as known so that Follow does not take it for a newcomer. Otherwise Adopt would find
    // a reloaded file's entry and restart the pattern again every frame.
    known_.emplace_back(&o);
    shown_ = &o;
    showing_ = true;
    ++restarts;
    bulletsFired = 0;
    bulletsInFlight = 0;
    peakCostMs = 0;
    // The average climbs from zero after a restart: 15 frames of 2 ms give 30 / 30 = 1 ms, and the
    // true 2 ms shows after 30 frames.
    frameCosts_.fill(0);
}

// Reads the file without asking whether it changed; OnFrame asks that first. Every failure is
// caught here and turned into the fault text, so a frame is not broken off by a bad edit.
bool PatternLab::Reload() {
    if (watched_.empty()) return false;
    try {
        gw::TemplateRef t = watched_.Load(Pools());
        template_ = t;
        // One entry per file, holding its newest version, for Adopt to look up when a pattern from
        // that file appears again.
        auto it = std::find_if(reloaded_.begin(), reloaded_.end(), [&](auto& r) { return r.first == file; });
        if (it == reloaded_.end())
            reloaded_.emplace_back(file, t);
        else
            it->second = t;
        fault.clear();
        ++reloads;
        Restart();
        gw::Log::Info("{}: reloaded, the pattern starts again", file);
        return true;
    } catch (const std::exception& e) {
        fault = e.what();
        gw::Log::Warning("{} (the version on show stays)", fault);
        return false;
    }
}

void PatternLab::Adopt(gw::GameObject& o) {
    shown_ = &o;
    stage_ = o.parent();
    showing_ = true;
    // The source path decides whether this is another file. For the same file the watch, the
    // template and any fault text are kept.
    const std::string source = o.GetComponent<BulletPattern>()->Source();
    if (source != file) {
        file = source;
        fault.clear();
        watched_ = PatternLabFile(source);
        // A fresh PatternLabFile has an empty stamp, so without this the first look would see an
        // existing file as changed and reload it.
        watched_.Mark();
        // Emptied first, so that a failed load cannot leave the previous pattern's template to be
        // restarted under this file's name.
        template_ = nullptr;
        try {
            template_ = gw::TemplateRef::Load(source);
        } catch (const gw::ContentError&) {
            // Not from a file (made by hand): on show, but nothing to watch or start again.
        }
    }
    // A list that still holds the version from before a reload here gets the new one.
    auto it = std::find_if(reloaded_.begin(), reloaded_.end(), [&](auto& r) { return r.first == source; });
    if (it != reloaded_.end()) {
        template_ = it->second;
        // Replaces the object just adopted with one built from the newer version, under the same
        // parent.
        Restart();
    }
}

void PatternLab::Follow() {
    // Drops references whose object is gone, so the list does not grow with each restart.
    known_.erase(std::remove_if(known_.begin(), known_.end(), [](auto& r) { return !r.Get(); }), known_.end());
    gw::GameObject* newest = nullptr;
    auto scan = [&](gw::GameObject* parent) {
        if (!parent) return;
        for (auto& child : parent->children()) {
            gw::GameObject* c = child.get();
            // Inactive patterns are skipped without being recorded, so one that is switched on
            // later still counts as new.
            if (c->IsDestroyed() || !c->activeInHierarchy() || !c->GetComponent<BulletPattern>()) continue;
            if (std::none_of(known_.begin(), known_.end(), [c](auto& r) { return r.Get() == c; })) {
                // Each unseen pattern is recorded, but only the last one in scan order is adopted,
                // and the stages come after this object's own children. If two appear in one
                // frame, the earlier one is not adopted later.
                known_.emplace_back(c);
                newest = c;
            }
        }
    };
    scan(&gameObject());
    for (auto& s : stages) scan(s.Get());
    if (newest) Adopt(*newest);
    gw::GameObject* o = shown_.Get();
    // showing_ is still true when a pattern ends by itself and false after Clear, which tells the
    // two cases apart.
    if ((!o || o->IsDestroyed()) && showing_ && loop && template_) Restart();  // it ended on its own (its timer)
}

// ---- the clock, rank and seed --------------------------------------------------------------------

void PatternLab::ApplyClock() {
    // Pausing only sets the scale to 0; speed keeps its value for when the clock runs again.
    if (gw::Engine* e = gw::Engine::TryGet()) e->clock().SetTimeScale(paused ? 0 : speed);
}

void PatternLab::SetPaused(bool on) {
    paused = on;
    ApplyClock();
}

void PatternLab::TogglePause() { SetPaused(!paused); }

void PatternLab::Step() {
    SetPaused(true);
    // The scale is 0 while paused, so the step is added to the clock directly.
    gw::Engine::Get().clock().AddGameTime(gw::Clock::kPhysicsStep);
}

void PatternLab::SetSpeed(float s) {
    // Written as a negated test so that NaN is refused too; infinity fails the upper limit.
    if (!(s > 0) || s > kMaxSpeed)
        throw gw::EngineError(fmt::format("speed {} is not above 0 and at most {}", s, kMaxSpeed));
    speed = s;
    ApplyClock();
}

void PatternLab::Faster() {
    // Takes the first preset above the current speed: 1 and 1.5 both go to 2, and 8 stays at 8.
    // The small margin keeps a speed just under a preset through rounding from stepping to that
    // same preset.
    auto it = std::upper_bound(kSpeeds.begin(), kSpeeds.end(), speed + 1e-4f);
    SetSpeed(it == kSpeeds.end() ? kSpeeds.back() : *it);
}

void PatternLab::Slower() {
    // Finds the first preset not below the current speed and takes the one before it: 1.5 finds 2
    // and goes to 1, while 1 finds itself and goes to 0.5. At 0.1 there is none before, so it
    // stays.
    auto it = std::lower_bound(kSpeeds.begin(), kSpeeds.end(), speed - 1e-4f);
    SetSpeed(it == kSpeeds.begin() ? kSpeeds.front() : *(it - 1));
}

void PatternLab::SetRank(float r) {
    // NaN would pass through std::clamp unchanged, so it has to be stopped here.
    if (!std::isfinite(r)) throw gw::EngineError("rank must be a finite number");
    BulletManager::Get().rank = std::clamp(r, 0.0f, 1.0f);
    if (template_ && showing_) Restart();
}

float PatternLab::Rank() {
    BulletManager* pool = BulletManager::instance.Get();
    return pool ? pool->rank : 0.0f;
}

void PatternLab::SetSeed(uint64_t s) {
    seed = s;
    if (template_ && showing_) Restart();
}

std::vector<PatternPool> PatternLab::Pools() const {
    std::vector<PatternPool> pools;
    // Without a bullet manager the list is empty, and CheckPattern then leaves the template
    // indices unchecked.
    if (BulletManager* pool = BulletManager::instance.Get())
        pools.push_back({gameObject().scene() ? gameObject().scene()->name() : std::string(),
                         static_cast<int>(pool->bulletTemplates.size()), pool->rank});
    return pools;
}

// ---- each frame ----------------------------------------------------------------------------------

void PatternLab::Keys() {
    using gw::Input;
    if (Input::GetKeyDown("P")) TogglePause();
    if (Input::GetKeyDown("N")) Step();
    if (Input::GetKeyDown("K")) Slower();
    if (Input::GetKeyDown("L")) Faster();
    // SetRank clamps, so at either end the rank stays put but the pattern still restarts.
    if (Input::GetKeyDown("U")) SetRank(Rank() - kRankStep);
    if (Input::GetKeyDown("I")) SetRank(Rank() + kRankStep);
    if (Input::GetKeyDown("E")) SetSeed(seed + 1);
    // Needs only a template, so this key also brings back a pattern that Clear removed.
    if (Input::GetKeyDown("T") && template_) Restart();
}

void PatternLab::Measure() {
    BulletManager* pool = BulletManager::instance.Get();
    if (!pool) return;
    // Set again each frame, because the manager may not have existed yet when OnCreate ran.
    pool->cost.on = true;
    // The growth of the total since the last call: from 1.250 s to 1.252 s is 2 ms.
    const float ms = static_cast<float>((pool->cost.seconds - lastCost_) * 1000.0);
    lastCost_ = pool->cost.seconds;
    frameCosts_[costAt_] = ms;
    costAt_ = (costAt_ + 1) % frameCosts_.size();
    float sum = 0;
    // costAt_ is already past the newest entry, so i = 1 is this frame. Adding the size before
    // subtracting keeps the unsigned index from wrapping: with costAt_ 0 it gives 59.
    for (size_t i = 1; i <= kAverageFrames; ++i)
        sum += frameCosts_[(costAt_ + frameCosts_.size() - i) % frameCosts_.size()];
    costMs = sum / static_cast<float>(kAverageFrames);
    peakCostMs = *std::max_element(frameCosts_.begin(), frameCosts_.end());
    if (BulletPattern* p = Shown()) {
        bulletsInFlight = p->BulletsInFlight();
        bulletsFired = static_cast<int64_t>(p->shotsFired);
    } else {
        // Only the count in flight drops to zero; bulletsFired keeps its last value until the next
        // restart.
        bulletsInFlight = 0;
    }
}

std::string PatternLab::Overlay() {
    std::string clock = paused ? "PAUSED" : fmt::format("speed {:g}x", speed);
    std::string s =
        fmt::format("{}\n{} in flight ({} in all)   {} fired   {:.3f} ms/frame (peak {:.3f})\n{}   rank {:g}   seed {}",
                    file.empty() ? "no pattern on show" : Tail(file, 48) + fmt::format("   reloads {}", reloads),
                    bulletsInFlight, BulletsInFlight(), bulletsFired, costMs, peakCostMs, clock, Rank(), seed);
    if (!fault.empty()) s += "\nFAULT: " + fault;
    return s;
}

void PatternLab::OnFrame() {
    Keys();
    // Comes before the file check so that a newly adopted pattern's file is the one looked at.
    Follow();
    // Real time, so edits are picked up while the game clock is paused.
    if (!watched_.empty() && gw::Time::realtimeSinceStartup() >= nextLook_) {
        nextLook_ = gw::Time::realtimeSinceStartup() + checkInterval;
        if (watched_.Changed()) Reload();
    }
    Measure();
    if (gw::Text* t = overlay.Get()) {
        std::string s = Overlay();
        // Assigned only when it differs, so an unchanged text is left untouched.
        if (s != t->text) t->text = std::move(s);
    }
}
