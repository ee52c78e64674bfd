/*
 * Plays the game unattended: on each frame it reads the scene, decides on a touch, feeds it to the
 * engine's scripted input, and writes runs, faults and totals as JSON lines. RunAutoplay owns the
 * engine and calls BeforeFrame, Engine::Frame and AfterFrame in that order, then Finish once.
 * BeforeFrame sends queued taps first, then deals with an advertisement, then hands over to the
 * handler of the current phase, which leads from the menu through a run to its death and on to a
 * revival or a reload. AfterFrame advances the game clock and turns a phase that lasts too long
 * into a fault and a fresh scene. The handlers share that clock, the time the phase began and the
 * state of the one finger.
 */
#include "apps/gemwake/autoplay/Autopilot.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "engine/app/Application.h"
#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/ContentError.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/services/TestAdvertising.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Canvas.h"
#include "game/arcs/BulletSpawner.h"
#include "game/arcs/OldBullet.h"
#include "game/course/ExperimentalPathing.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/gems/Gem.h"
#include "game/monetization/PowerupListings.h"
#include "game/monetization/ShopMenu.h"
#include "game/player/BulletClear.h"
#include "game/player/DragPlayer.h"
#include "game/progress/CurrentRunMetrics.h"
#include "game/progress/GameData.h"
#include "game/progress/ProgressButtons.h"

using namespace gw;
using nlohmann::json;

namespace autoplay {

namespace {

// The constructor also uses this scale to turn the finger's speed into world units.
constexpr float kPixelsPerUnit = kLogicalHeight / (2.0f * 9.6f);  // fallback without a camera
constexpr double kDeathMenuWait = 5.0;                            // game seconds a death may take to show its menu
constexpr double kReloadWait = 3.0;                               // game seconds End Run may take to reload the scene
constexpr double kMenuWait = 60.0;                                // game seconds the menu may take to appear
constexpr double kStalledCourse = 20.0;                           // game seconds without distance during a run
constexpr double kReviveWait = 10.0;                              // game seconds a continue may take to revive
constexpr double kSettleSeconds = 6.0;  // game seconds the obelisks take to fill an emptied screen again

template <class T>
T* FindComponent(Scene& scene) {
    // The first active match in visiting order wins; the visit itself runs on over the remaining
    // objects, which the test on found skips.
    T* found = nullptr;
    scene.ForEachObject([&](GameObject& o) {
        if (!found && o.activeInHierarchy())
            if (T* c = o.GetComponent<T>()) found = c;
    });
    return found;
}

template <class T>
T* OnTagged(const char* tag) {
    // Null both when no object has the tag and when the object lacks the component, so callers
    // need only one check.
    GameObject* o = Engine::Get().scene().FindWithTag(tag);
    return o ? o->GetComponent<T>() : nullptr;
}

float ColliderRadius(const GameObject& o, float fallback) {
    if (const Collider* c = o.GetComponent<Collider>()) {
        // Around the object's position, which is what dragging moves: the shape may sit off it.
        Bounds b = c->bounds();
        // The larger half-size plus the offset gives a circle around the position that reaches
        // past the shape's sides: extents of 0.3 by 0.2 with the centre 0.1 off give 0.4. A result
        // of zero falls through to the fallback.
        float r = std::max(b.extents.x, b.extents.y) + glm::length(vec2(b.center) - vec2(o.transform().position()));
        if (r > 0) return r;
    }
    return fallback;
}

// A negative entry is an empty slot; ability 0 counts as a filled one.
int FilledSlots(const DragPlayer& p) {
    return static_cast<int>(
        std::count_if(p.storedAbilities.begin(), p.storedAbilities.end(), [](int32_t a) { return a >= 0; }));
}

// Shortens the two known death messages for the report and passes other text through unchanged, so
// a new message still shows up in the run's line.
std::string CauseFromMessage(const std::string& text) {
    if (text == DragPlayer::kShotMessage) return "Bullet";
    if (text == DragPlayer::kOffScreenMessage) return "Off Screen";
    return text.empty() ? "unknown" : text;
}

}  // namespace

Autopilot::Autopilot(Engine& engine, const AutoplayOptions& options, std::ostream& out, std::ostream& err)
    : engine_(engine), opt_(options), out_(out), err_(err) {
    // Pixels per second become world units per second, so that the planner reckons with the same
    // speed limit that MoveFingerToward keeps to.
    planner_.maxSpeed = opt_.fingerSpeed / kPixelsPerUnit;
    planner_.gemRange = opt_.gemRange;
    nextShot_ = opt_.shotEvery;
    // The value "2" adds a line for every planned frame; another value, even an empty one, gives
    // only the lines for deaths, turns and the shop.
    if (const char* dbg = std::getenv("AUTOPLAY_DEBUG")) debug_ = std::string(dbg) == "2" ? 2 : 1;
}

// --- input ------------------------------------------------------------------------------------

void Autopilot::Touch(TouchPhase phase, vec2 screen) {
    // finger_ keeps the clamped point, so later moves and lifts start from where the game really
    // saw the finger. Touches go through here to keep finger_ and fingerDown_ in step with the
    // input.
    screen = glm::clamp(screen, vec2(0.0f), vec2(kLogicalWidth, kLogicalHeight));
    engine_.input().ScriptTouch(phase, screen.x, screen.y);
    finger_ = screen;
    if (phase == TouchPhase::Began) fingerDown_ = true;
    if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) fingerDown_ = false;
}

// Only queues the touch: BeforeFrame sends one entry a frame. With the finger down a tap takes
// three frames (lift, press, lift), otherwise two. The lift has to come first because there is a
// single finger.
void Autopilot::Tap(vec2 screen) {
    if (fingerDown_) ops_.emplace_back(TouchPhase::Ended, finger_);
    ops_.emplace_back(TouchPhase::Began, screen);
    ops_.emplace_back(TouchPhase::Ended, screen);
}

void Autopilot::MoveFingerToward(vec2 target) {
    vec2 d = target - finger_;
    // The longest move allowed in one frame. At 3000 pixels a second and a dt of 0.02 the step is
    // 60, so a target 150 pixels away is approached by 60/150, or 0.4 of the way.
    float len = glm::length(d), step = opt_.fingerSpeed * static_cast<float>(opt_.dt);
    if (len < 0.5f) return;  // resting finger: stationary
    Touch(TouchPhase::Moved, len > step ? finger_ + d * (step / len) : target);
}

vec2 Autopilot::ToScreen(vec2 world) const {
    Camera* cam = Camera::main();
    // Without a camera the world's origin is taken to lie in the middle of the screen.
    if (!cam) return world * kPixelsPerUnit + vec2(kLogicalWidth, kLogicalHeight) * 0.5f;
    return vec2(cam->WorldToScreen(vec3(world, 0.0f)));
}

// Finds a place to put the finger down without pressing a button. The preferred point is pulled 10
// pixels inside the screen and tried first.
vec2 Autopilot::FreePoint(vec2 preferred) const {
    std::vector<Rect> buttons;
    ForEachUiObject(engine_.scene(), [&](GameObject& o, const Rect& r) {
        if (o.GetComponent<Selectable>()) buttons.push_back(r);
    });
    auto free = [&](vec2 p) {
        for (const Rect& r : buttons)
            if (r.Contains(p)) return false;
        return true;
    };
    vec2 p = glm::clamp(preferred, vec2(10.0f), vec2(kLogicalWidth - 10, kLogicalHeight - 10));
    if (free(p)) return p;
    // Searches outward in rings 60 pixels apart, with twelve points 30 degrees apart on each
    // (0.5236 radians), so the first hit lies on the nearest ring that has a free point. If none
    // is free, the preferred point is returned all the same.
    for (float r = 60; r < 1200; r += 60)
        for (int a = 0; a < 12; ++a) {
            vec2 q = p + r * vec2(std::cos(a * 0.5236f), std::sin(a * 0.5236f));
            if (q.x > 10 && q.y > 10 && q.x < kLogicalWidth - 10 && q.y < kLogicalHeight - 10 && free(q)) return q;
        }
    return p;
}

// Searches depth first for an active control whose name contains the text, and queues a tap on its
// middle. True means that the tap is queued, not that the game has reacted; callers confirm the
// effect later.
bool Autopilot::TapButtonUnder(GameObject* root, const std::string& nameContains) {
    if (!root) return false;
    GameObject* found = nullptr;
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        // Stopping at an inactive object leaves out its whole subtree, so hidden buttons are not
        // tapped.
        if (found || !o.activeInHierarchy()) return;
        if (o.GetComponent<Selectable>() && o.name().find(nameContains) != std::string::npos) {
            found = &o;
            return;
        }
        for (size_t i = 0; i < o.childCount(); ++i) walk(o.child(i));
    };
    walk(*root);
    if (!found) return false;
    Tap(UiScreenRect(*found).center());
    return true;
}

vec2 Autopilot::PlayerPos() const {
    GameObject* p = engine_.scene().FindWithTag("Player");
    return p ? vec2(p->transform().position()) : vec2(0.0f);
}

// --- reports ----------------------------------------------------------------------------------

void Autopilot::PrintRun(const RunStats& r) {
    // Advertisement counters run over the whole session, so a line reports the difference since
    // the last one printed: 5 seen with 3 already printed gives 2. An advertisement shown between
    // two runs therefore falls to the later run.
    json j = {{"run", r.run},
              {"startLevel", r.startLevel},
              {"level", r.level},
              {"distance", std::round(r.distance * 10) / 10},
              {"bulletsAvoided", r.bulletsAvoided},
              {"gems", r.gems},
              {"hits", r.hits},
              {"cause", r.cause},
              {"detail", r.detail},
              {"intermission", r.intermission},
              {"purchases", r.purchases},
              {"abilitiesUsed", r.abilitiesUsed},
              {"continues", r.continues},
              {"interstitials", interstitials_ - printedInterstitials_},
              {"rewarded", rewarded_ - printedRewarded_},
              {"seconds", std::round(r.seconds * 10) / 10}};
    printedInterstitials_ = interstitials_;
    printedRewarded_ = rewarded_;
    out_ << j.dump() << std::endl;
    ++runsDone_;
    maxLevel_ = std::max(maxLevel_, r.level);
    levelSum_ += r.level;
}

// Records a problem without stopping the session: play goes on, and RunAutoplay turns a count
// above zero into a failed check at the end. Callers that can recover do so themselves after this
// call.
void Autopilot::Fault(const std::string& what) {
    ++faults_;
    err_ << "autoplay: fault at " << totalSeconds_ << " s: " << what << std::endl;
    out_ << json{{"fault", what}, {"at", std::round(totalSeconds_ * 10) / 10}}.dump() << std::endl;
    Shot("fault");
}

void Autopilot::Shot(const std::string& tag) {
    if (opt_.screenshot.empty()) return;
    // With the prefix "out/a", the first picture tagged "t5" becomes "out/a-0-t5.png". The running
    // number keeps pictures with the same tag apart, and it advances even if saving fails.
    std::string file = opt_.screenshot + "-" + std::to_string(shots_++) + "-" + tag + ".png", e;
    std::error_code ec;
    if (auto dir = std::filesystem::path(file).parent_path(); !dir.empty())
        std::filesystem::create_directories(dir, ec);
    // A directory that could not be made is not reported on its own; what shows is the failure to
    // save the picture.
    if (!engine_.renderer().Screenshot(file, e)) err_ << "autoplay: screenshot: " << e << std::endl;
}

void Autopilot::Finish() {
    // A run still open at the end gets its line here with the figures of this moment. OnDeathMenu
    // clears runActive_ once it has printed, so a finished run is not printed twice.
    if (runActive_) {
        cur_.cause = "time limit";
        if (auto* d = OnTagged<ExperimentalDifficulty>("DifficultyController")) cur_.level = d->curLevel;
        if (auto* m = OnTagged<CurrentRunMetrics>("GameController")) {
            cur_.distance = m->distanceRan, cur_.bulletsAvoided = m->bulletsAvoided, cur_.gems = m->gemsCollected;
        }
        cur_.seconds = totalSeconds_ - runStart_;
        PrintRun(cur_);
        runActive_ = false;
    }
    if (opt_.rampTable) PrintRampTable();
    // The mean level is rounded to one decimal: levels summing to 10 over 3 runs give round(33.3)
    // / 10, or 3.3. With no runs it is 0, which avoids a division by zero.
    json j = {{"runs", runsDone_},
              {"totalSeconds", std::round(totalSeconds_ * 10) / 10},
              {"maxLevel", maxLevel_},
              {"meanLevel", runsDone_ ? std::round(10.0 * static_cast<double>(levelSum_) / runsDone_) / 10 : 0.0},
              {"purchases", purchases_},
              {"abilitiesUsed", abilities_},
              {"continues", continues_},
              {"interstitials", interstitials_},
              {"rewarded", rewarded_},
              {"enemies", {{"pattern", patternEnemies_}, {"arc", arcEnemies_}}},
              {"errors", Log::CountErrors()},
              {"faults", faults_}};
    out_ << j.dump() << std::endl;
}

// --- the frame --------------------------------------------------------------------------------

void Autopilot::BeforeFrame() {
    // Returning after one queued touch keeps a tap's press and lift on separate frames, with no
    // steering between them. The queue comes before the advertisement check, so the tap that
    // closes an advertisement can get through while it covers the screen.
    if (!ops_.empty()) {
        auto [phase, pos] = ops_.front();
        ops_.pop_front();
        Touch(phase, pos);
        return;
    }
    if (engine_.advertising().covering()) {
        Advertisement();
        return;
    }
    // Reaching this point means that nothing covers the game, so the next advertisement starts
    // counting from its first frame.
    adFrames_ = 0;
    switch (phase_) {
        case Phase::WaitMenu:
            WaitForMenu();
            break;
        case Phase::Running:
            Run();
            break;
        case Phase::Dead:
            OnDeathMenu();
            break;
        case Phase::Reviving:
            WaitForRevive();
            break;
        case Phase::EndingRun:
            // The reference names an object of the old scene and tests false once that object is
            // gone. It is also empty after a forced reload, so the phase then ends on the next
            // pass through here.
            if (!endingScene_) {  // the scene has been reloaded
                phase_ = Phase::WaitMenu;
                phaseSince_ = totalSeconds_;
                levelTries_ = 0;
                startAttempts_ = 0;
                // The map is keyed by address. A bullet of the new scene could get the address of
                // an old one and be given a velocity from an unrelated position.
                lastBulletPos_.clear();
            }
            break;
    }
}

void Autopilot::AfterFrame() {
    // A frame under a full-screen advertisement is no frame of the game: no game time passed.
    const uint64_t frame = engine_.clock().frameCount();
    // Leaving here also holds the phase time limits, so a long advertisement cannot cause a fault.
    if (frame == lastFrame_) return;
    lastFrame_ = frame;
    totalSeconds_ += Time::deltaTime();
    if (opt_.rampTable && phase_ == Phase::Running) CountLevel();
    double inPhase = totalSeconds_ - phaseSince_;
    if (opt_.shotEvery > 0 && totalSeconds_ >= nextShot_) {
        Shot("t" + std::to_string(static_cast<int>(totalSeconds_)));
        // Adding the interval, and not restarting from now, keeps pictures on a fixed grid: with
        // an interval of 10, one taken at 10.02 is still followed by one due at 20.
        nextShot_ += opt_.shotEvery;
    }
    if (phase_ == Phase::WaitMenu && inPhase > kMenuWait) {
        Fault("no run could be started within " + std::to_string(static_cast<int>(kMenuWait)) +
              " s of the scene loading");
        engine_.LoadSceneNow("Main");
        // The phase stays the same but its clock restarts, which gives the reloaded scene the full
        // wait again.
        phaseSince_ = totalSeconds_;
    }
    if (phase_ == Phase::Dead && inPhase > kDeathMenuWait) {
        Fault("the death menu did not appear within 5 s of the character dying");
        phase_ = Phase::EndingRun;
        // An empty reference tells BeforeFrame that there is no old scene left to wait for, so it
        // goes on to the menu phase.
        endingScene_ = Ref<GameObject>();
        engine_.LoadSceneNow("Main");
    }
    if (phase_ == Phase::Reviving && inPhase > kReviveWait) {
        Fault("the continue did not bring the character back within 10 s");
        phase_ = Phase::EndingRun;
        endingScene_ = Ref<GameObject>();
        engine_.LoadSceneNow("Main");
    }
    if (phase_ == Phase::EndingRun && endingScene_ && inPhase > kReloadWait) {
        Fault("End Run did not reload the scene within 3 s");
        // Clearing the reference lets BeforeFrame move on, and keeps this fault from being raised
        // again on the next frame.
        endingScene_ = Ref<GameObject>();
        engine_.LoadSceneNow("Main");
    }
}

// Called on each frame of the menu phase, it makes at most one move and returns: it waits for the
// saved data, picks the level, lifts a finger that had no effect, then touches down. The run
// counts as begun only when the player object says so, which is why that test comes before the
// others.
void Autopilot::WaitForMenu() {
    GameData* data = FindComponent<GameData>(engine_.scene());
    auto* diff = OnTagged<ExperimentalDifficulty>("DifficultyController");
    auto* player = OnTagged<DragPlayer>("Player");
    if (!data || !data->dataLoaded || !player) return;
    if (player->started) {
        StartRun();
        return;
    }
    // Give the menu a moment to come up before touching.
    if (totalSeconds_ - phaseSince_ < 0.5) return;
    // Pick the start level on the menu's level buttons, once the menu is up (the menu may still be
    // sliding in when a tap lands: try again a few times until the level is the one asked for).
    ProgressButtons* wanted = nullptr;
    engine_.scene().ForEachObject([&](GameObject& o) {
        auto* b = o.GetComponent<ProgressButtons>();
        if (!wanted && b && o.activeInHierarchy() && b->level == opt_.startLevel) wanted = b;
    });
    // Skipped when the level is already right. After 30 seconds without the button, or after eight
    // taps on it, the run is started at whatever level is set.
    if (diff && diff->curLevel != opt_.startLevel) {
        if (!wanted && totalSeconds_ - phaseSince_ < 30) return;  // the intro is still playing
        if (wanted && levelTries_ < 8) {
            // Leaves time for the queued tap to go out and for the level to change before it is
            // judged to have missed.
            if (totalSeconds_ - lastLevelTry_ < 0.6) return;
            lastLevelTry_ = totalSeconds_;
            ++levelTries_;
            Tap(UiScreenRect(wanted->gameObject()).center());
            return;
        }
    }
    if (fingerDown_) {
        // The touch did not start the run; lift and try again a little later.
        Touch(TouchPhase::Ended, finger_);
        return;
    }
    if (totalSeconds_ - lastStartTry_ < 0.5) return;
    lastStartTry_ = totalSeconds_;
    // Equality raises the fault once, when the count passes twenty; touching goes on until the
    // time limit in AfterFrame.
    if (++startAttempts_ == 20) Fault("twenty touches on the menu have not started the run");
    // The finger stays down after this. If the run starts, Run steers with the same touch.
    Touch(TouchPhase::Began, FreePoint(ToScreen(PlayerPos())));
}

void Autopilot::StartRun() {
    phase_ = Phase::Running;
    phaseSince_ = totalSeconds_;
    runActive_ = true;
    runStart_ = totalSeconds_;
    cur_ = RunStats{};
    cur_.run = runIndex_++;
    if (auto* d = OnTagged<ExperimentalDifficulty>("DifficultyController")) cur_.startLevel = d->curLevel;
    boatTapsDone_ = 0;
    inIntermission_ = false;
    wasInvincible_ = false;
    lastDistance_ = 0;
    distanceStalledSince_ = totalSeconds_;
    // A value no real level is expected to have, so that the first counted frame registers this
    // run with its level.
    lastLevel_ = -1000000;
    auto* metrics = OnTagged<CurrentRunMetrics>("GameController");
    // Gems already on the counter become the baseline, so CountLevel does not book them as picked
    // up in the first frame.
    lastGemsPicked_ = metrics ? metrics->gemsCollected : 0;
}

// Adds the frame just played to the sums of the current level. The bullet counts come from the
// snapshot that Run took before the frame, and quantities are weighted by time so that
// PrintRampTable can divide by the seconds.
void Autopilot::CountLevel() {
    auto* d = OnTagged<ExperimentalDifficulty>("DifficultyController");
    auto* path = OnTagged<ExperimentalPathing>("PathController");
    auto* player = OnTagged<DragPlayer>("Player");
    auto* metrics = OnTagged<CurrentRunMetrics>("GameController");
    if (!d || !path || !player || player->dead || !player->started) return;
    int picked = metrics ? metrics->gemsCollected : lastGemsPicked_;
    int pickedNow = picked - lastGemsPicked_;
    lastGemsPicked_ = picked;
    int placed = newGems_;
    // Both gem counts are consumed before the intermission check. Gems seen or picked up during an
    // intermission are thus dropped, not charged to the level that follows.
    newGems_ = 0;
    if (path->Intermission) return;
    LevelStats& l = levels_[d->curLevel];
    // Counts entries into a level, not frames: it goes up when the level differs from that of the
    // last counted frame.
    if (d->curLevel != lastLevel_) ++l.runs, lastLevel_ = d->curLevel;
    double dt = Time::deltaTime();
    l.seconds += dt;
    // Holding 10 bullets for 2 seconds and 20 for 1 second adds up to 40 bullet-seconds, a mean of
    // 13.3 over the 3 seconds.
    l.bulletSeconds += dt * static_cast<double>(lastBulletCount_);
    l.arcBulletSeconds += dt * static_cast<double>(lastArcBulletCount_);
    l.maxBullets = std::max(l.maxBullets, static_cast<int>(lastBulletCount_));
    // While a bullet clear is active this mark moves along with the clock. Settled time starts
    // again more than 6 seconds after the clear ends or after the run or revival began, whichever
    // is later, so emptied screens do not lower the settled mean.
    if (player->bulletClear && player->bulletClear->enabled()) disturbedAt_ = totalSeconds_;
    if (totalSeconds_ - std::max(disturbedAt_, phaseSince_) > kSettleSeconds) {
        l.settledSeconds += dt;
        l.settledBulletSeconds += dt * static_cast<double>(lastBulletCount_);
    }
    l.speedSeconds += dt * path->pathSpeed;
    l.gemsPlaced += placed;
    l.gemsPicked += pickedNow;
}

void Autopilot::PrintRampTable() {
    auto round1 = [](double v) { return std::round(v * 10) / 10; };
    for (const auto& [level, l] : levels_) {
        // Rates are per minute of counted time: 4 gems in 30 seconds are 4 / 0.5, or 8 a minute. A
        // level without time reports 0.
        double minutes = l.seconds / 60;
        json j = {{"level", level},
                  {"runs", l.runs},
                  {"seconds", round1(l.seconds)},
                  {"bulletsInFlight", l.seconds > 0 ? round1(l.bulletSeconds / l.seconds) : 0.0},
                  {"maxBullets", l.maxBullets},
                  {"courseSpeed", l.seconds > 0 ? round1(l.speedSeconds / l.seconds) : 0.0},
                  {"gemsPlacedPerMinute", minutes > 0 ? round1(l.gemsPlaced / minutes) : 0.0},
                  {"gemsPickedPerMinute", minutes > 0 ? round1(l.gemsPicked / minutes) : 0.0},
                  {"gemsPlaced", l.gemsPlaced},
                  {"gemsPicked", l.gemsPicked},
                  {"bulletSeconds", round1(l.bulletSeconds)},
                  {"arcBulletSeconds", round1(l.arcBulletSeconds)},
                  {"settledSeconds", round1(l.settledSeconds)},
                  {"settledBulletSeconds", round1(l.settledBulletSeconds)},
                  {"speedSeconds", round1(l.speedSeconds)},
                  {"hits", l.hits},
                  {"deaths", l.deaths}};
        out_ << json{{"ramp", j}}.dump() << std::endl;
    }
}

// Gathers what the planner needs in world units. It also remembers bullet positions and gems for
// the next call, so it must run once per frame of play: a second call in the same frame would
// measure bullets as standing still and lose the count of new gems.
Snapshot Autopilot::TakeSnapshot() {
    Snapshot s;
    Scene& scene = engine_.scene();
    GameObject* player = scene.FindWithTag("Player");
    if (player) {
        s.player = vec2(player->transform().position());
        s.playerRadius = ColliderRadius(*player, 0.35f);
    }
    if (Camera* cam = Camera::main()) {
        vec2 a = vec2(cam->ScreenToWorld(vec3(0, 0, 0))),
             b = vec2(cam->ScreenToWorld(vec3(kLogicalWidth, kLogicalHeight, 0)));
        // Taking the minimum and maximum keeps the box valid whichever way the screen's axes run
        // against the world's.
        s.view = Box{glm::min(a, b), glm::max(a, b)};
    } else {
        s.view = Box{{-5.4f, -9.6f}, {5.4f, 9.6f}};
    }
    if (auto* path = OnTagged<ExperimentalPathing>("PathController")) {
        for (auto& ref : path->pathObjects)
            if (GameObject* tile = ref.Get())
                if (auto* tm = tile->GetComponentInChildren<TilemapRenderer>()) cells_.AddPathBoxes(*tm, s.path);
        // The course slides against its own heading: heading up at speed 2 gives a velocity of 2
        // downward.
        s.courseVelocity = -vec2(ExperimentalPathing::DirectionVector(path->curDirection)) * path->pathSpeed;
        // A corner ahead, the course not yet turned there: its middle is where the old and the
        // new stretch meet.
        bool turnAhead = path->cornerSpawned && path->curDirection != path->nextDirection;
        // Only the first corner in the list matters, hence the break at the end of the body.
        // Without a turn ahead the loop does not start and hasGoal keeps its initial value.
        for (size_t i = 0; turnAhead && i < path->pathObjects.size(); ++i) {
            GameObject* tile = path->pathObjects[i].Get();
            if (!tile || tile->name() != "Turn") continue;
            s.hasGoal = true;
            s.goal = vec2(tile->transform().position());
            // The course turns once the tile before the corner has left the view.
            GameObject* before = i > 0 ? path->pathObjects[i - 1].Get() : nullptr;
            auto* tm = before ? before->GetComponentInChildren<TilemapRenderer>() : nullptr;
            Camera* cam = Camera::main();
            if (path->pathSpeed > 0 && cam) {
                vec2 d = vec2(ExperimentalPathing::DirectionVector(path->curDirection));
                s.turnIn = 0;  // the corner is already rearmost
                if (tm) {
                    Bounds bb = tm->bounds();
                    Box b{vec2(bb.min()), vec2(bb.max())};
                    // All four corners are projected on the heading, so the same lines serve each
                    // direction. far is the tile's leading edge and near the view's trailing edge;
                    // with far at 3, near at -9.6 and a speed of 2, the tile is gone in 12.6 / 2,
                    // or 6.3 seconds.
                    float far = std::max({glm::dot(d, b.min), glm::dot(d, b.max), glm::dot(d, vec2(b.min.x, b.max.y)),
                                          glm::dot(d, vec2(b.max.x, b.min.y))});
                    float near = std::min({glm::dot(d, s.view.min), glm::dot(d, s.view.max),
                                           glm::dot(d, vec2(s.view.min.x, s.view.max.y)),
                                           glm::dot(d, vec2(s.view.max.x, s.view.min.y))});
                    s.turnIn = std::max(0.0f, far - near) / path->pathSpeed;
                }
                // It also waits until the corner's crossing (a path width about its centre) is wholly
                // in view along the travel: across the narrow screen that comes later.
                vec2 half = cam->halfExtents();
                float halfView = d.x != 0 ? half.x : half.y;
                float ahead = glm::dot(s.goal - vec2(cam->transform().position()), d);
                float crossingIn = (ahead + path->pathOffset / 8 - halfView - 0.05f) / path->pathSpeed;
                // Both conditions must hold before the course turns, so the later one decides.
                // This also discards a negative crossing time, which means that the crossing is
                // already in view.
                s.turnIn = std::max(s.turnIn, crossingIn);
                s.velocityAfterTurn =
                    -vec2(ExperimentalPathing::DirectionVector(path->nextDirection)) * path->pathSpeed;
            }
            break;
        }
    }
    float dt = Time::deltaTime();
    std::unordered_map<const GameObject*, vec2> seen;
    size_t arcs = 0;
    for (GameObject* b : scene.FindAllWithTag("Bullet")) {
        MovingBullet mb;
        mb.position = vec2(b->transform().position());
        mb.radius = ColliderRadius(*b, 0.15f);
        // The velocity is measured from the last snapshot where there is one, so it covers
        // whatever moved the bullet. A bullet seen for the first time falls back on its rigid
        // body.
        auto last = lastBulletPos_.find(b);
        if (last != lastBulletPos_.end() && dt > 0)
            mb.velocity = (mb.position - last->second) / dt;
        else if (auto* rb = b->GetComponent<Rigidbody2D>())
            mb.velocity = rb->velocity();
        // A bullet just taken from the pool jumps; its step says nothing about its flight.
        if (glm::length(mb.velocity) > 60.0f) mb.velocity = vec2(0.0f);
        seen[b] = mb.position;
        s.bullets.push_back(mb);
        if (opt_.rampTable) arcs += b->GetComponent<OldBullet>() != nullptr;
    }
    // Replacing the whole map forgets bullets that are gone. The pointers serve as keys only and
    // are not followed, so a destroyed bullet does no harm here.
    lastBulletPos_ = std::move(seen);
    lastArcBulletCount_ = arcs;
    gemsSeenNow_.clear();
    newGems_ = 0;
    for (const auto& root : scene.roots()) FindGems(*root, s.gems);
    // During the walk gemsSeen_ still holds the previous snapshot, which is what makes a gem count
    // as new. A gem that was missing from one snapshot and comes back is counted again.
    std::swap(gemsSeen_, gemsSeenNow_);
    return s;
}

// Collects gems and counts enemies in a single walk of the tree, leaving out branches that can
// hold neither.
void Autopilot::FindGems(GameObject& o, std::vector<vec2>& out) {
    // Nothing below an inactive object is active; bullets carry no gems.
    if (!o.activeInHierarchy() || o.tag() == "Bullet") return;
    if (o.tag() == "Enemy") {
        // Index and generation are packed into one key, so two objects that share an index but
        // differ in generation count as two.
        uint64_t id = (uint64_t{o.HandleIndex()} << 32) | o.HandleGeneration();
        // enemiesSeen_ is kept across snapshots, so an enemy that stays in view for many frames is
        // counted once.
        if (enemiesSeen_.insert(id).second) ++(o.GetComponent<BulletSpawner>() ? arcEnemies_ : patternEnemies_);
        return;  // an obelisk carries no gems
    }
    if (Gem* g = o.GetComponent<Gem>())
        if (!g->collected) {
            out.push_back(vec2(o.transform().position()));
            uint64_t id = (uint64_t{o.HandleIndex()} << 32) | o.HandleGeneration();
            gemsSeenNow_.insert(id);
            if (!gemsSeen_.count(id)) ++newGems_;
        }
    for (const auto& child : o.children()) FindGems(*child, out);
}

// Handles one frame of a run. Results of earlier taps are settled first, then the scene is read,
// and only then is a new touch chosen; a death ends the work before any planning.
void Autopilot::Run() {
    auto* player = OnTagged<DragPlayer>("Player");
    auto* metrics = OnTagged<CurrentRunMetrics>("GameController");
    auto* path = OnTagged<ExperimentalPathing>("PathController");
    if (!player) return;
    if (metrics) {
        // An intermission counts as progress, since the course may stand still there without being
        // stuck.
        if (metrics->distanceRan > lastDistance_ + 1e-3f || (path && path->Intermission))
            distanceStalledSince_ = totalSeconds_;
        lastDistance_ = metrics->distanceRan;
        if (totalSeconds_ - distanceStalledSince_ > kStalledCourse && !player->dead) {
            Fault("the course has not moved for 20 s of a run");
            // Restarting the wait makes a lasting stall raise a fault every 20 seconds and not on
            // every frame.
            distanceStalledSince_ = totalSeconds_;
        }
    }
    // A hit shows only as invincibility switching on, so the change is counted, not the state.
    // UseAbilities sets a flag when the invincibility is to come from an ability, and that flag
    // absorbs one such change.
    if (player->invincible && !wasInvincible_) {
        if (usedInvincibility_) {
            usedInvincibility_ = false;  // the ability, not a hit
        } else {
            ++cur_.hits;
            if (opt_.rampTable)
                if (auto* d = OnTagged<ExperimentalDifficulty>("DifficultyController")) ++levels_[d->curLevel].hits;
        }
    }
    wasInvincible_ = player->invincible;
    // A purchase counts only once the listing's sold-out mark appears. Shop passes over listings
    // that already show it, so its appearance means that the tap worked. After a second without it
    // the purchase is given up and Shop may try again.
    if (GameObject* sold = pendingPurchase_.Get(); sold && sold->activeSelf()) {
        ++cur_.purchases, ++purchases_;
        pendingPurchase_ = Ref<GameObject>();
    } else if (pendingPurchase_ && totalSeconds_ - pendingSince_ > 1.0) {
        pendingPurchase_ = Ref<GameObject>();
    }
    // Run is reached only when the queue has drained, so the tap on the ability has gone out by
    // now. Fewer filled slots than before prove that it was used; -1 means that nothing is waiting
    // to be checked.
    if (slotsBeforeUse_ >= 0 && ops_.empty()) {
        if (FilledSlots(*player) < slotsBeforeUse_) ++cur_.abilitiesUsed, ++abilities_;
        slotsBeforeUse_ = -1;
    }
    if (path && path->Intermission) cur_.intermission = true;

    Snapshot s = TakeSnapshot();
    // Kept for CountLevel, which runs after the frame and takes no snapshot of its own.
    lastBulletCount_ = s.bullets.size();
    if (player->dead) {
        // The detail below is judged by geometry, in the order view, water, bullet, so the last is
        // what remains when the character is inside the view and on the path. The cause comes
        // separately, from the text of the death menu.
        if (opt_.rampTable)
            if (auto* d = OnTagged<ExperimentalDifficulty>("DifficultyController")) ++levels_[d->curLevel].deaths;
        // What the autopilot saw at the end, to tell the water from the view's edge.
        if (!s.view.Contains(s.player))
            cur_.detail = "view";
        else if (!OnPath(s.path, s.player, s.playerRadius))
            cur_.detail = "water";
        else
            cur_.detail = "bullet";
        cur_.seconds = totalSeconds_ - runStart_;
        if (debug_) {
            err_ << "death at " << totalSeconds_ << " player " << s.player.x << "," << s.player.y << " r "
                 << s.playerRadius << " prev " << lastPlayer_.x << "," << lastPlayer_.y << " target " << lastTarget_.x
                 << "," << lastTarget_.y << " view " << s.view.min.x << "," << s.view.min.y << " .. " << s.view.max.x
                 << "," << s.view.max.y << " boxes:";
            for (const Box& b : s.path)
                err_ << " [" << b.min.x << "," << b.min.y << " .. " << b.max.x << "," << b.max.y << "]";
            err_ << std::endl;
        }
        // The menu's buttons are tapped next, and those taps should start with no finger on the
        // screen.
        if (fingerDown_) Touch(TouchPhase::Ended, finger_);
        phase_ = Phase::Dead;
        phaseSince_ = totalSeconds_;
        return;
    }

    if (path && static_cast<int>(path->curDirection) != lastDirection_) {
        if (debug_) {
            err_ << "turn " << lastDirection_ << " -> " << static_cast<int>(path->curDirection) << " at "
                 << totalSeconds_ << " player " << s.player.x << "," << s.player.y << " boxes:";
            for (const Box& b : s.path)
                err_ << " [" << b.min.x << "," << b.min.y << " .. " << b.max.x << "," << b.max.y << "]";
            err_ << std::endl;
        }
        lastDirection_ = static_cast<int>(path->curDirection);
    }
    Plan plan = ChooseTarget(s, planner_);
    if (debug_ == 2)
        err_ << "frame " << totalSeconds_ << " player " << s.player.x << "," << s.player.y << " target "
             << plan.target.x << "," << plan.target.y << " cost " << plan.cost << " finger " << finger_.x << ","
             << finger_.y << " down " << fingerDown_ << " turnIn " << s.turnIn << " goal " << s.hasGoal << " "
             << s.goal.x << "," << s.goal.y << std::endl;
    lastPlayer_ = s.player;
    lastTarget_ = plan.target;
    // The boat and the shop take precedence over abilities. If either queued a tap, steering is
    // left out for this frame, because the tap begins by lifting the finger that steers.
    HandleBoat(plan);
    if (ops_.empty()) UseAbilities(plan, s);
    if (!ops_.empty()) return;
    if (!fingerDown_) {
        // The finger need not land on the character: the anchor taken at touch down makes up for
        // the distance, so a point clear of buttons serves as well.
        Touch(TouchPhase::Began, FreePoint(ToScreen(s.player)));
        return;
    }
    // The character goes where the finger goes, minus the anchor taken when the touch began.
    vec2 fingerWorld = plan.target + vec2(player->deltaX, player->deltaY);
    // With a target of (1, 2) and an anchor of (0.5, -1), the finger has to go to (1.5, 1).
    vec2 want = ToScreen(fingerWorld);
    if (want.x < 2 || want.y < 2 || want.x > kLogicalWidth - 2 || want.y > kLogicalHeight - 2) {
        // No room left for the finger: lift it and put it down on the character again.
        Touch(TouchPhase::Ended, finger_);
        return;
    }
    MoveFingerToward(want);
}

// Deals with an open shop first and only then looks for a boat to touch. A threat holds back both,
// since a tap leaves the character unsteered for a few frames.
void Autopilot::HandleBoat(const Plan& plan) {
    auto* path = OnTagged<ExperimentalPathing>("PathController");
    bool intermission = path && path->intermissionStarted;
    // The allowance of boat touches is restored when an intermission begins, not on each of its
    // frames.
    if (intermission && !inIntermission_) boatTapsDone_ = 0;
    inIntermission_ = intermission;
    // The shop open after a touch on the boat: buy what the trail pays for, then close it.
    if (GameObject* shop = engine_.scene().FindWithTag("Shop"))
        if (shop->childCount() > 0 && shop->child(0).activeInHierarchy() && totalSeconds_ - lastBoatTap_ > 0.5 &&
            !plan.threatened) {
            // True means that a purchase was just tapped or is still pending, so the shop is
            // closed only when nothing more is to be bought.
            if (Shop()) return;
            if (totalSeconds_ - lastBoatTap_ > 1.0 && TapButtonUnder(&shop->child(0), "Close")) {
                // The closing tap shares the boat's timer: it also delays the next boat touch by
                // 2.5 seconds and the next try at closing by one second.
                lastBoatTap_ = totalSeconds_;
                return;
            }
        }
    if (!intermission || boatTapsDone_ >= opt_.boatTaps || plan.threatened) return;
    if (totalSeconds_ - lastBoatTap_ < 2.5) return;
    for (GameObject* boat : engine_.scene().FindAllWithTag("CollectionBoat")) {
        vec2 p = ToScreen(vec2(boat->transform().position()));
        // Boats outside the screen or within 40 pixels of its edge are passed over, since Touch
        // would clamp such a point and might miss.
        if (p.x < 40 || p.y < 40 || p.x > kLogicalWidth - 40 || p.y > kLogicalHeight - 40) continue;
        Tap(p);
        ++boatTapsDone_;
        lastBoatTap_ = totalSeconds_;
        return;
    }
}

// Picks at most one item per call and taps it. It returns true while a purchase is under way and
// false when there is nothing to buy, which is the caller's sign to close the shop.
bool Autopilot::Shop() {
    if (pendingPurchase_ || totalSeconds_ - lastShopTap_ < 0.4) return true;  // the last tap first
    auto* player = OnTagged<DragPlayer>("Player");
    GameObject* shop = engine_.scene().FindWithTag("Shop");
    if (!player || !shop || shop->childCount() == 0) return false;
    // A spare life first (a hit costs the whole trail, a life only itself), then the abilities,
    // dearest first; none that would push a stored ability out.
    const int order[] = {0, 3, 2, 1};
    PowerupListings* best = nullptr;
    int bestRank = 99;
    for (PowerupListings* l : shop->child(0).GetComponentsInChildren<PowerupListings>()) {
        if (!l->button || !l->button->interactable || !l->shopMenu || l->curItemID < 0) continue;
        if (l->soldOut && l->soldOut->activeSelf()) continue;
        // Item 0 does not take up an ability slot, so only the others are held back when two slots
        // are filled.
        if (l->curItemID > 0 && FilledSlots(*player) >= 2) continue;
        auto& prices = l->shopMenu->basePrices;
        // The item number serves as an index into the prices, so it is checked against their count
        // before the read.
        if (static_cast<size_t>(l->curItemID) >= prices.size()) continue;
        if (prices[static_cast<size_t>(l->curItemID)] > player->TrailGemCount()) continue;
        // The rank is the item's place in order: item 3 gets 1 and item 1 gets 3. An item not
        // listed gets 4, which still beats the starting 99, so it is bought when nothing better is
        // on offer.
        int rank = static_cast<int>(std::find(std::begin(order), std::end(order), l->curItemID) - std::begin(order));
        if (rank < bestRank) best = l, bestRank = rank;
    }
    if (debug_) {
        err_ << "shop at " << totalSeconds_ << ": trail " << player->TrailGemCount() << ", offers";
        for (PowerupListings* l : shop->child(0).GetComponentsInChildren<PowerupListings>())
            err_ << " " << l->curItemID;
        err_ << ", buying " << (best ? best->curItemID : -1) << std::endl;
    }
    if (!best) return false;
    Tap(UiScreenRect(best->button->gameObject()).center());
    // Run watches this mark to learn whether the purchase went through; until it is settled, the
    // check at the top blocks another one.
    pendingPurchase_ = best->soldOut;
    pendingSince_ = totalSeconds_;
    lastShopTap_ = totalSeconds_;
    return true;
}

void Autopilot::UseAbilities(const Plan& plan, const Snapshot& s) {
    auto* player = OnTagged<DragPlayer>("Player");
    // The first slot is the one that decides: if it is empty, nothing is used, whatever the others
    // hold.
    if (!player || player->storedAbilities.empty() || player->storedAbilities[0] < 0) return;
    // At a calm moment with bullets about: the tap lifts the finger off the character for a few frames.
    if (plan.threatened || s.bullets.size() < 6 || totalSeconds_ - lastAbility_ < 4.0) return;
    if (!TapButtonUnder(engine_.scene().Find("Canvas/HUD"), "Use")) return;
    // Counted while the tap is still in the queue, so this is the number before use that Run
    // compares against.
    slotsBeforeUse_ = FilledSlots(*player);
    // For this ability Run must expect invincibility to switch on and not book it as a hit.
    usedInvincibility_ = player->storedAbilities[0] == 3;
    lastAbility_ = totalSeconds_;
}

void Autopilot::Advertisement() {
    TestAdvertising& ads = engine_.advertising();
    // Counts an advertisement once, on its first covered frame. A placement missing from the
    // settings is counted as an interstitial.
    if (adFrames_++ == 0) {
        auto kind = ads.settings().placements.find(ads.showingPlacement());
        if (kind != ads.settings().placements.end() && kind->second == TestAdSettings::Kind::Rewarded)
            ++rewarded_;
        else
            ++interstitials_;
    }
    if (fingerDown_) {
        Touch(TouchPhase::Ended, finger_);
        return;
    }
    // A look at an interstitial, then its close; a rewarded one offers its close once it has played.
    if (adFrames_ * opt_.dt < 1.0) return;
    // The wait above is reckoned in frames times dt, because the game clock stands still here; at
    // a dt of 0.02 it is about 50 frames. As long as no close control is offered, the next frame
    // asks again.
    if (auto close = ads.ControlRect("close")) Tap(close->center());
}

// Waits for the character to return after a continue, then touches down to set it going again. The
// same run carries on: StartRun is not called, so the run's figures are kept.
void Autopilot::WaitForRevive() {
    auto* player = OnTagged<DragPlayer>("Player");  // not found while it is switched off
    if (!player) return;
    if (player->dead) {
        // Back in the middle of the screen, over water: the death menu comes again.
        phase_ = Phase::Dead;
        phaseSince_ = totalSeconds_;
        return;
    }
    if (player->started) {
        phase_ = Phase::Running;
        phaseSince_ = totalSeconds_;
        // Invincibility already present at the revival is taken as the starting state, so Run does
        // not count it as a hit.
        wasInvincible_ = player->invincible;
        distanceStalledSince_ = totalSeconds_;
        return;
    }
    if (fingerDown_) {
        Touch(TouchPhase::Ended, finger_);
        return;
    }
    if (totalSeconds_ - lastStartTry_ < 0.3) return;
    lastStartTry_ = totalSeconds_;
    Touch(TouchPhase::Began, FreePoint(ToScreen(PlayerPos())));
}

// Waits for the death menu, records the run's figures and then either continues or ends the run.
// If the menu does not come, the time limit in AfterFrame takes over.
void Autopilot::OnDeathMenu() {
    GameObject* menu = engine_.scene().Find("Canvas/DeathMenu");
    if (!menu || !menu->activeInHierarchy()) return;
    if (totalSeconds_ - phaseSince_ < 0.3) return;  // let the menu settle as a player would
    // The figures are read before any button is tapped, because ending the run replaces the scene
    // that holds them. After a continue, a later death overwrites them with the newer totals.
    if (auto* player = OnTagged<DragPlayer>("Player"))
        if (player->deathText) cur_.cause = CauseFromMessage(player->deathText->text);
    if (auto* d = OnTagged<ExperimentalDifficulty>("DifficultyController")) cur_.level = d->curLevel;
    auto* metrics = OnTagged<CurrentRunMetrics>("GameController");
    if (metrics) {
        cur_.distance = metrics->distanceRan;
        cur_.bulletsAvoided = metrics->bulletsAvoided;
        cur_.gems = metrics->gemsCollected;
    }
    Shot("death" + std::to_string(cur_.run));
    // The tap is tried only while continues are left. If the menu offers no such button, control
    // falls through to ending the run. A continued run prints no line yet.
    if (cur_.continues < opt_.continues && TapButtonUnder(menu, "Continue")) {
        ++cur_.continues, ++continues_;
        phase_ = Phase::Reviving;
        phaseSince_ = totalSeconds_;
        lastStartTry_ = totalSeconds_;
        return;
    }
    PrintRun(cur_);
    runActive_ = false;
    // Any object of the present scene would do as a marker for the reload. Without one, the wait
    // is over at once.
    endingScene_ = metrics ? Ref<GameObject>(&metrics->gameObject()) : Ref<GameObject>();
    if (!TapButtonUnder(menu, "End")) {
        Fault("the death menu has no End Run button; calling ContinueAfterDeath");
        if (metrics) metrics->ContinueAfterDeath();
    }
    phase_ = Phase::EndingRun;
    phaseSince_ = totalSeconds_;
}

// --- the process ------------------------------------------------------------------------------

int RunAutoplay(const AutoplayOptions& opt, std::ostream& out, std::ostream& err) {
    // Written as a negation so that a NaN is rejected too; a plain test for dt <= 0 would let it
    // pass.
    if (!(opt.dt > 0) || opt.dt > 1.0) {
        err << "gemwake: --dt must be in (0, 1]\n";
        return ExitStatus::kUsage;
    }
    namespace fs = std::filesystem;
    std::string dataDir = opt.dataDir;
    bool temporary = dataDir.empty();
    if (temporary) {
        std::string pattern = (fs::temp_directory_path() / "gemwake-autoplay-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        // mkdtemp replaces the six X characters in place, so it needs a writable, zero-terminated
        // buffer and not the string itself.
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) {
            err << "gemwake: cannot create a temporary data directory under " << fs::temp_directory_path() << "\n";
            return ExitStatus::kRuntime;
        }
        dataDir = buf.data();
    }
    int status = ExitStatus::kOk;
    try {
        // The engine lives inside the try block, so it is destroyed before the temporary directory
        // is removed below, also when an exception is thrown.
        EngineOptions eo;
        eo.headless = true;
        eo.seed = opt.seed;
        eo.dataDir = dataDir;
        Engine engine(eo, Settings::Load());
        if (opt.observer) opt.observer->Started(engine, "Main");
        engine.LoadSceneNow("Main");
        Autopilot pilot(engine, opt, out, err);
        // Enough frames for the game time asked for even if the game ran slowed throughout.
        long long maxFrames = static_cast<long long>(opt.seconds / opt.dt * 6) + 600;
        // Ends at the game time asked for, at a quit, or at the frame cap, which also stops a
        // session whose clock no longer advances. For 60 seconds at a dt of 0.5 the cap is 120 * 6
        // + 600, or 1320 frames.
        for (long long f = 0; f < maxFrames && pilot.gameSeconds() < opt.seconds && !engine.quitRequested(); ++f) {
            pilot.BeforeFrame();
            engine.Frame(opt.dt);
            pilot.AfterFrame();
        }
        if (engine.quitRequested()) pilot.Fault("the game quit");
        pilot.Finish();
        // Errors in the log fail the check even when the autopilot itself raised no fault. An
        // observer receives this status and may replace it.
        status = (Log::CountErrors() > 0 || pilot.faults() > 0) ? ExitStatus::kCheckFailed : ExitStatus::kOk;
        if (opt.observer) status = opt.observer->Finished(engine, status);
    } catch (const ContentError& e) {
        err << "gemwake: " << e.what() << "\n";
        status = ExitStatus::kContent;
    } catch (const std::exception& e) {
        err << "gemwake: " << e.what() << "\n";
        status = ExitStatus::kRuntime;
    }
    // Only a directory made here is removed; one named by the caller stays with its contents. An
    // error while removing it does not change the status.
    if (temporary) {
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }
    return status;
}

}  // namespace autoplay
