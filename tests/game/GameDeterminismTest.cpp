// The real game, headless: the Main scene with every game component, one seed, a scripted finger
// and fixed frames, through runs, deaths and End Run reloads. Two runs in one process end in the
// same state, and that state is pinned.
//
// When a change alters the game's behaviour on purpose (content, timing, a rule), this test
// fails and prints the new hash: check that the change is the intended one (the autopilot's
// summaries for a few seeds are a good second look), then put the printed value in kPinnedHash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/app/Engine.h"
#include "engine/app/EngineComponents.h"
#include "engine/input/Input.h"
#include "engine/render/Sprite.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Button.h"
#include "game/GameComponents.h"
#include "game/GameStateHash.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/patterns/BulletManager.h"
#include "game/player/DragPlayer.h"
#include "game/progress/CurrentRunMetrics.h"
#include "game/progress/IntroScene.h"
#include "tests/game/progress/ProgressFixture.h"

namespace {

constexpr uint64_t kPinnedHash = 0xc67ff5945701aa60;
constexpr uint64_t kSeed = 7;
constexpr double kDt = 1.0 / 60.0;
constexpr int kMenuFrames = 720;   // start-up, intro and menu: 12 s
constexpr int kPlayFrames = 2400;  // 40 s of touches from there on

// What a run went through, besides its hash: the script must really play the game.
struct Played {
    uint64_t hash = 0;
    int runsStarted = 0;
    int endRuns = 0;
    size_t bulletsMade = 0;
};

// The finger: down on free ground beside the menu's buttons, then sweeping a slow figure of
// eight (the character keeps its offset to it), lifted for a second every ten so the game runs
// slowed.
void ScriptFinger(gw::Input& input, int frame) {
    const float t = static_cast<float>(frame) / 60.0f;
    const float x = 900.0f + 160.0f * std::sin(t * 0.9f), y = 250.0f + 90.0f * std::sin(t * 1.8f);
    const int cycle = frame % 600;
    if (frame == 0 || cycle == 60)
        input.ScriptTouch(gw::TouchPhase::Began, 900.0f, 250.0f);
    else if (cycle == 0)
        input.ScriptTouch(gw::TouchPhase::Ended, x, y);
    else if (cycle > 60 || frame < 600)
        input.ScriptTouch(gw::TouchPhase::Moved, x, y);
}

Played Play() {
    Played r;
    IntroScene::ResetHandedOver();  // each play is a fresh start of the program
    const std::filesystem::path dir = progress_test::FreshDataDir();
    {
        gw::EngineOptions o = progress_test::OptionsFor(dir);
        o.seed = kSeed;
        gw::Engine game(o);
        game.LoadSceneNow("Main");
        for (int f = 0; f < kMenuFrames; ++f) game.Frame(kDt);
        bool running = false;
        int deathMenuFrames = 0;
        for (int f = 0; f < kPlayFrames; ++f) {
            ScriptFinger(game.input(), f);
            game.Frame(kDt);
            gw::Scene& scene = game.scene();
            gw::GameObject* player = scene.FindWithTag("Player");
            DragPlayer* drag = player ? player->GetComponent<DragPlayer>() : nullptr;
            const bool nowRunning = drag && drag->started;
            r.runsStarted += nowRunning && !running;
            running = nowRunning;
            if (BulletManager* pool = BulletManager::instance.Get()) {
                size_t made = 0;
                for (const BulletList& list : pool->bullets) made += list.bl.size();
                r.bulletsMade = std::max(r.bulletsMade, made);
            }
            // A player looks at the death menu for a second, then ends the run (the scene reloads).
            gw::GameObject* menu = scene.Find("Canvas/DeathMenu");
            deathMenuFrames = menu && menu->activeInHierarchy() ? deathMenuFrames + 1 : 0;
            if (deathMenuFrames == 60) {
                scene.Find("Canvas/DeathMenu/Panel/EndRun")->GetComponent<gw::Button>()->Click();
                ++r.endRuns;
            }
        }
        r.hash = GameStateHash::Of(game);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return r;
}

TEST(GameDeterminism, TheSeededScriptedMainSceneEndsInThePinnedState) {
    gw::RegisterEngineComponents();
    RegisterGameComponents();
    const Played first = Play();
    EXPECT_GE(first.runsStarted, 2) << "the finger should have started runs";
    EXPECT_GE(first.endRuns, 1) << "a run should have ended through the death menu";
    EXPECT_GT(first.bulletsMade, 0u) << "the obelisks should have fired";
    EXPECT_EQ(gw::Sprite::ResidentBytes(), 0u) << "a headless run without a screenshot rasterises no sprite";
    const Played second = Play();
    EXPECT_EQ(first.hash, second.hash) << "a second run in the same process differs";
    EXPECT_EQ(first.hash, kPinnedHash) << "state hash 0x" << std::hex << first.hash;
}

}  // namespace
