/*
 * Runs a lab with four modes, one active at a time. SetMode is the way between them: Leave stops
 * what the old mode started, then Enter starts the new one, so whatever a mode creates in Enter
 * needs its clean-up in Leave. Each frame Keys turns key presses into the same calls that Bind
 * offers by name, or into changes on the preview tool, and the caption is then rebuilt from the
 * state that results.
 */
#include "game/arcs/ArcLab.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/app/Engine.h"
#include "engine/input/Input.h"
#include "engine/scene/Fields.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Methods.h"
#include "engine/scene/Scene.h"
#include "game/arcs/ArcGeometry.h"
#include "game/arcs/BulletSpawner.h"
#include "game/arcs/EditorBulletPatternCreator.h"
#include "game/arcs/OldBullet.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/enemies/EnemySpawner.h"
#include "game/patterns/BulletManager.h"
#include "game/patterns/PatternLab.h"

namespace {
constexpr const char* kPreviewName = "Bullet Pattern";
constexpr int32_t kRing = 12;          // bullets in the B key's ring
constexpr float kRingRadius = 0.6f;    // where they start around the centre
constexpr float kSlowMotion = 0.2f;    // the game's slowed time scale
constexpr float kPreviewTurn = 30.0f;  // degrees the R key turns the preview tool
}  // namespace

void ArcLab::Describe(gw::Fields& f) {
    f("mode", mode);
    f("level", level);
    f("curveInterval", curveInterval);
    f("scripted", scripted);
    f("scriptedCaption", scriptedCaption);
    f("arcSpawner", arcSpawner);
    f("difficulty", difficulty);
    f("bouncingBullet", bouncingBullet);
    f("ringCentre", ringCentre);
    f("curveBullets", curveBullets);
    f("curveLanes", curveLanes);
    f("preview", preview);
    f("caption", caption);
    f("workbench", workbench);
}

void ArcLab::Bind(gw::Methods& m) {
    m("SetMode", &ArcLab::SetMode);
    m("SetLevel", &ArcLab::SetLevel);
    m("FireBouncingRing", &ArcLab::FireBouncingRing);
    m("ClearPreviews", &ArcLab::ClearPreviews);
    m("PreviewCount", &ArcLab::PreviewCount);
    m("SetSlowMotion", &ArcLab::SetSlowMotion);
    m("SlowMotion", &ArcLab::SlowMotion);
    m("Caption", &ArcLab::Caption);
}

// The configured mode is set aside and the lab enters the scripted patterns first. SetMode ignores
// a change to the current mode, so without this step a configured mode 3 would never be entered.
void ArcLab::OnStart() {
    int32_t first = mode;
    mode = kPatterns;
    Enter(kPatterns);
    if (first != kPatterns) SetMode(first);
}

void ArcLab::SetMode(int32_t m) {
    // Thrown before anything changes, so a bad number leaves the current mode running.
    if (m < kPatterns || m > kPreview) throw gw::EngineError(fmt::format("no lab mode {} (1 to 4)", m));
    if (m == mode) return;
    Leave(mode);
    mode = m;
    Enter(mode);
}

void ArcLab::SetLevel(int32_t l) {
    // There is no upper limit here; a negative level becomes 0. The level is kept even when no
    // difficulty object is set.
    level = std::max(0, l);
    if (ExperimentalDifficulty* d = difficulty.Get()) d->curLevel = level;
}

void ArcLab::Leave(int32_t m) {
    switch (m) {
        case kPatterns:
            if (scripted) scripted->SetActive(false);
            // Its bullets in flight go back to their pool with it.
            if (BulletManager* pool = BulletManager::instance.Get()) pool->DeactivateAll();
            break;
        case kArcSpawner:
            if (arcSpawner) arcSpawner->StopEnemies();
            break;
        case kCurves:
            // The stream stops before the lanes are emptied, so it cannot add another bullet
            // afterwards. Every child of a lane is destroyed, so nothing lasting should be
            // parented there.
            StopSequence(curveStream_);
            for (auto& lane : curveLanes)
                if (gw::GameObject* l = lane.Get())
                    for (auto& b : l->children()) l->scene()->Destroy(b.get());
            break;
        case kPreview:
            ClearPreviews();
            break;
    }
}

void ArcLab::Enter(int32_t m) {
    bool patterns = m == kPatterns;
    if (scripted) scripted->SetActive(patterns);
    if (scriptedCaption) scriptedCaption->SetActive(patterns);
    // The two captions take turns: the scripted one shows in mode 1, this one in the other three.
    if (caption) caption->gameObject().SetActive(!patterns);
    switch (m) {
        case kArcSpawner:
            // Pushes the stored level to the difficulty object before the enemies start, as a
            // level configured in the scene has not reached it yet.
            SetLevel(level);
            arcSpawner->StartEnemies();
            break;
        case kCurves:
            curveStream_ = StartSequence(CurveStream());
            break;
        default:
            break;
    }
}

// Fires one bullet per lane at once, then waits, without end; only stopping the sequence in Leave
// finishes it. The interval is read anew each round, so a change applies from the next wait.
gw::Sequence ArcLab::CurveStream() {
    for (;;) {
        // Bullets and lanes pair up by index, and extras in the longer list are ignored: 3 bullets
        // with 2 lanes fire 2.
        size_t lanes = std::min(curveBullets.size(), curveLanes.size());
        for (size_t i = 0; i < lanes; ++i) {
            gw::GameObject* lane = curveLanes[i].Get();
            if (!lane) continue;
            // Under the lane: the curve bullet measures its path in the world all the same.
            gw::Transform& t = lane->transform();
            gw::Instantiate(curveBullets[i], t.position(), t.rotation(), lane);
        }
        co_await gw::GameSeconds(curveInterval);
    }
}

int32_t ArcLab::FireBouncingRing(int32_t count) {
    // Also keeps a count of 0 out of the division below.
    if (count < 1) return 0;
    gw::vec3 centre = ringCentre ? ringCentre->transform().position() : transform().position();
    // The fixed speed applies only when no difficulty object is set.
    float speed = difficulty ? difficulty->GetBulletSpeed() : 4.0f;
    // A full turn without repeating the first bullet at the end.
    ArcGeometry ring{0, 360.0f - 360.0f / static_cast<float>(count), 0};
    for (int32_t i = 0; i < count; ++i) {
        // With 12 bullets the arc ends at 330, so the step is 330 / 11 = 30 and the headings are
        // 0, 30 and so on to 330. A single bullet gets an arc from 0 to 0 and sits straight above
        // the centre.
        gw::vec3 at = ring.Position(centre, kRingRadius, i, count);
        gw::GameObject& b = gw::Instantiate(bouncingBullet, at, ArcGeometry::FacingCenter(at, centre));
        b.SetName(fmt::format("Bouncer {}", i));
        if (OldBullet* ob = b.GetComponent<OldBullet>()) ob->BulletSetup(true, speed, OldBullet::movementType::Angular);
    }
    return count;
}

// Matches by name among the scene's root objects only, so any root with that name goes, whoever
// made it, and one placed under a parent stays.
void ArcLab::ClearPreviews() {
    gw::Scene& scene = *gameObject().scene();
    for (auto& root : scene.roots())
        if (root->name() == kPreviewName) scene.Destroy(root.get());
}

int32_t ArcLab::PreviewCount() {
    const auto& roots = gameObject().scene()->roots();
    // Skips roots that are marked destroyed but still listed, so they do not inflate the count.
    return static_cast<int32_t>(std::count_if(roots.begin(), roots.end(),
                                              [](auto& r) { return r->name() == kPreviewName && !r->IsDestroyed(); }));
}

void ArcLab::SetSlowMotion(bool on) {
    if (PatternLab* w = workbench.Get())
        w->SetSpeed(on ? kSlowMotion : 1.0f);  // a paused lab stays paused
    else
        gw::Time::SetTimeScale(on ? kSlowMotion : 1.0f);
}

// Any speed below 1 counts as slow, so at 0.5 the M key returns to 1 rather than going down to
// 0.2.
bool ArcLab::SlowMotion() {
    if (PatternLab* w = workbench.Get()) return w->speed < 1.0f;
    return gw::Time::timeScale() < 1.0f;
}

std::string ArcLab::Caption() {
    switch (mode) {
        case kArcSpawner: {
            if (!difficulty) return "Arc spawner";
            ExperimentalDifficulty& d = *difficulty;
            int32_t count = d.GetCurBulletCount();
            float speed = d.GetBulletSpeed();
            // A negative frequency is shown as no pause.
            float pause = std::max(0.0f, d.GetBulletFrequency());
            std::string now = "rising";
            // The text stays "rising" until the first active obelisk has a spawner with a pattern
            // name to show.
            if (arcSpawner && !arcSpawner->activeObelisks.empty())
                if (gw::GameObject* o = arcSpawner->activeObelisks.front().first.Get())
                    if (auto* s = o->GetComponent<BulletSpawner>(); s && !s->CurrentPattern().empty())
                        now = s->CurrentPattern();
            // Random arcs hold 3 up to one less than the level's count.
            std::string sizes = count > 4 ? fmt::format("3 to {}", count - 1) : "3";
            // A level count of 8 reads "3 to 7"; 4 or less reads just "3".
            return fmt::format(
                "Arc spawner, level {}: arcs of {} bullets at speed {:g}, {:g} s between patterns. Now: {}\n"
                "Z/X level, B bouncing ring",
                level, sizes, speed, pause, now);
        }
        case kCurves:
            return std::string(
                "Curve bullets: left StandardSin weaves about its path, middle Backwards flies against "
                "its up axis, right CustomCurve speeds up and sways.");
        case kPreview: {
            if (!preview) return "Preview tool";
            EditorBulletPatternCreator& p = *preview;
            return fmt::format(
                "Preview tool: arcs of {} from {:g} to {:g} deg, radius {:g}, turned {:g} deg; {} \"{}\" "
                "objects.\nSpace build, Z/X count, R turn, C clear",
                p.curBulletCount, p.startingAngle, p.finalAngle, p.radius,
                ArcGeometry::SpinOf(p.transform().rotation()), PreviewCount(), kPreviewName);
        }
        default:
            return "Scripted patterns";
    }
}

void ArcLab::Keys() {
    using gw::Input;
    // The mode numbers double as key names, so renumbering the enum would move the keys too.
    for (int32_t m = kPatterns; m <= kPreview; ++m)
        if (Input::GetKeyDown(std::to_string(m))) SetMode(m);
    if (Input::GetKeyDown("M")) SetSlowMotion(!SlowMotion());
    // X wins when both keys go down in the same frame.
    int32_t step = Input::GetKeyDown("X") ? 1 : Input::GetKeyDown("Z") ? -1 : 0;
    if (mode == kArcSpawner) {
        if (step) SetLevel(level + step);
        if (Input::GetKeyDown("B")) FireBouncingRing(kRing);
    } else if (mode == kPreview && preview) {
        EditorBulletPatternCreator& p = *preview;
        // Stops at 0, however often Z is pressed.
        if (step) p.curBulletCount = std::max(0, p.curBulletCount + step);
        // Only raises the flag; building the arc is left to the tool.
        if (Input::GetKeyDown("Space")) p.spawnBullets = true;
        if (Input::GetKeyDown("R")) p.transform().SetRotation(p.transform().rotation() * gw::RotationZ(kPreviewTurn));
        if (Input::GetKeyDown("C")) ClearPreviews();
    }
}

// Keys run first, so the caption already shows the effect of a key pressed in this frame.
void ArcLab::OnFrame() {
    Keys();
    if (gw::Text* t = caption.Get(); t && mode != kPatterns) {
        std::string s = Caption();
        // The caption is composed every frame but stored only when it differs, which leaves an
        // unchanged label alone.
        if (s != t->text) t->text = std::move(s);
    }
}
