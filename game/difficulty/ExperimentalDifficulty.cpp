/*
 * Drives a run by levels, or hands it to TimedRun when that mode is chosen. StartGame sets the
 * skin, ghost and course going, then starts either the timed run or LevelTimer with the two
 * spawners. LevelTimer raises curLevel, and the getters work out the bullet and course values from
 * it on demand, storing the result as they go. During a timed run the same getters pass on the
 * DifficultyController's values, so callers need not know the mode. PlayerDeath stops both kinds
 * of run and clears the enemies.
 */
#include "game/difficulty/ExperimentalDifficulty.h"

#include <functional>
#include <string>

#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/scene/Scene.h"
#include "game/common/Labels.h"
#include "game/course/ExperimentalPathing.h"
#include "game/difficulty/DifficultyController.h"
#include "game/difficulty/TimedRun.h"
#include "game/enemies/EnemySpawner.h"
#include "game/enemies/GhostController.h"
#include "game/gems/GemSpawner.h"
#include "game/player/AnimController.h"
#include "game/progress/GameData.h"

namespace {
// A run start reaches into several other parts (ghost, spawners). A fault in one of them is logged
// like any run-time fault, but must not keep the level timer and the rest of the run from starting.
void Contained(gw::Component& self, const char* what, const std::function<void()>& call) {
    // Only exceptions derived from std::exception are caught; others still reach the caller. The
    // log line names this component and the part that failed.
    try {
        call();
    } catch (const std::exception& e) {
        gw::Log::Error("{}: {}: {}", self.DebugName(), what, e.what());
    }
}
}  // namespace

void ExperimentalDifficulty::Describe(gw::Fields& f) {
    f("levelUI", levelUI);
    f("curLevel", curLevel);
    f("clearedLevels", clearedLevels);
    f("levelTimer", levelTimer);
    f("bossFrequency", bossFrequency);
    f("startTime", startTime);
    f("pathController", pathController);
    f("gemSpawner", gemSpawner);
    f("enemySpawner", enemySpawner);
    f("gameData", gameData);
    f("audioSource", audioSource);
    f("timedRun", timedRun);
    f("initBulletSpeed", initBulletSpeed);
    f("bulletSpeedChange", bulletSpeedChange);
    f("bulletSpeedMax", bulletSpeedMax);
    f("curBulletSpeed", curBulletSpeed);
    f("initBulletFrequency", initBulletFrequency);
    f("bulletFrequencyChange", bulletFrequencyChange);
    f("bulletFrequencyMin", bulletFrequencyMin);
    f("curBulletFrequency", curBulletFrequency);
    f("initPathSpeed", initPathSpeed);
    f("pathSpeedChange", pathSpeedChange);
    f("pathSpeedMax", pathSpeedMax);
    f("curPathSpeed", curPathSpeed);
    f("initBulletCount", initBulletCount);
    f("bulletCountChange", bulletCountChange);
    f("bulletCountMax", bulletCountMax);
    f("curBulletCount", curBulletCount);
}

void ExperimentalDifficulty::Bind(gw::Methods& m) {
    m("StartGame", &ExperimentalDifficulty::StartGame);
    m("PlayerDeath", &ExperimentalDifficulty::PlayerDeath);
    m("SetLevel", &ExperimentalDifficulty::SetLevel);
    m("GetCurLevel", &ExperimentalDifficulty::GetCurLevel);
    m("GetBulletSpeed", &ExperimentalDifficulty::GetBulletSpeed);
    m("GetBulletFrequency", &ExperimentalDifficulty::GetBulletFrequency);
    m("GetCurBulletCount", &ExperimentalDifficulty::GetCurBulletCount);
    m("GetCurPathSpeed", &ExperimentalDifficulty::GetCurPathSpeed);
    m("GetCurDifficulty", &ExperimentalDifficulty::GetCurDifficulty);
    m("LevelTimer", &ExperimentalDifficulty::LevelTimer);
    m("BulletSpeedUpdate", &ExperimentalDifficulty::BulletSpeedUpdate);
    m("BulletFrequencyUpdate", &ExperimentalDifficulty::BulletFrequencyUpdate);
    m("PathSpeedUpdate", &ExperimentalDifficulty::PathSpeedUpdate);
    m("BulletCountUpdate", &ExperimentalDifficulty::BulletCountUpdate);
}

// The sound source is taken from this component's own object, replacing any value the field held.
void ExperimentalDifficulty::OnEnable() {
    audioSource = GetComponent<gw::AudioSource>();
    enemies_.reserve(64);           // a death's clearing then grows nothing in its frame
    pathController->pathSpeed = 0;  // the course stands still until a run starts
}

// Also gives nullptr when the timed run has no controller set, and the getters then fall back to
// the level formulas.
DifficultyController* ExperimentalDifficulty::Timed() const {
    const TimedRun* t = timedRun.Get();
    return t && t->Drives() ? t->controller.Get() : nullptr;
}

// Grows in proportion to the level but is at least 4: with change 0.5, level 4 gives 2, raised to
// 4, and level 10 gives 5.
float ExperimentalDifficulty::GetBulletSpeed() {
    if (DifficultyController* timed = Timed()) return timed->GetBulletSpeed();
    float v = bulletSpeedChange * static_cast<float>(curLevel);
    if (v < 4) v = 4;
    curBulletSpeed = v;
    return v;
}

// The interval shrinks as the level rises: with change 0.5, level 4 gives 10 - 2 = 8.
float ExperimentalDifficulty::GetBulletFrequency() {
    if (DifficultyController* timed = Timed()) return timed->GetBulletFrequency();
    curBulletFrequency = 10 - bulletFrequencyChange * static_cast<float>(curLevel);
    return curBulletFrequency;
}

// The stored count keeps its fraction; the result is truncated and at least 3. With change 0.75,
// level 5 gives 3.75, returned as 3, and level 6 gives 4.5, returned as 4.
int32_t ExperimentalDifficulty::GetCurBulletCount() {
    if (DifficultyController* timed = Timed()) return timed->GetCurBulletCount();
    curBulletCount = bulletCountChange * static_cast<float>(curLevel);
    int32_t n = static_cast<int32_t>(curBulletCount);
    return n < 3 ? 3 : n;
}

// More than a getter: in a level run it also sets the course's speed, so a call sets a halted
// course moving. With change 0.5 and maximum 8, level 4 gives 2, raised to 5, level 14 gives 7,
// and level 20 gives 10, cut to 8. A timed run returns early and leaves the course alone.
float ExperimentalDifficulty::GetCurPathSpeed() {
    if (DifficultyController* timed = Timed()) return timed->GetCurPathSpeed();
    float v = pathSpeedChange * static_cast<float>(curLevel);
    if (v < 5)
        v = 5;
    else if (v > pathSpeedMax)
        v = pathSpeedMax;
    curPathSpeed = v;
    pathController->pathSpeed = v;
    return v;
}

// Leaves curLevel and clearedLevels as they are, so a run begins at whatever level is set. The
// skin and ghost come before the choice of mode because both modes need them.
void ExperimentalDifficulty::StartGame() {
    startTime = static_cast<float>(gw::Time::time());
    curBulletSpeed = initBulletSpeed;
    curBulletFrequency = initBulletFrequency;
    curPathSpeed = initPathSpeed;
    curBulletCount = static_cast<float>(initBulletCount);
    gw::Scene& scene = gw::Engine::Get().scene();
    // The throws in these blocks carry a message to Contained, which logs it; the start then goes
    // on with the next part.
    Contained(*this, "player skin", [&] {
        gw::GameObject* skin = scene.FindWithTag("PlayerSkin");
        if (!skin) throw gw::EngineError("no object tagged \"PlayerSkin\"");
        AnimController* anim = skin->GetComponent<AnimController>();
        if (!anim) throw gw::EngineError(skin->Path() + " has no AnimController");
        anim->Run();
    });
    // Holds only until LevelTimer or the timed run sets a speed of its own.
    pathController->pathSpeed = initPathSpeed;
    Contained(*this, "ghost", [&] {
        gw::GameObject* ghost = scene.FindWithTag("Ghost");
        if (!ghost) throw gw::EngineError("no object tagged \"Ghost\"");
        GhostController* controller = ghost->GetComponent<GhostController>();
        if (!controller) throw gw::EngineError(ghost->Path() + " has no GhostController");
        controller->StartSequence(controller->ExitScreenSequence());
    });
    if (TimedRun* timed = timedRun.Get(); timed && timed->Drives()) {
        // No levels in a timed run: its controller starts the course, obelisks and gems.
        timed->Begin();
        return;
    }
    // Started ahead of the spawners and outside Contained, so levels advance even if a spawner
    // fails to start.
    StartSequence(LevelTimer());
    Contained(*this, "enemy spawner", [&] {
        enemySpawner->StartEnemies();  // spawnEnemies on, then the obelisk count check
    });
    Contained(*this, "gem spawner", [&] { gemSpawner->StartSequence(gemSpawner->GemSpawning()); });
}

// Each pass shows and plays one level, then waits out any intermission before the next pass. A
// level is saved only when it beats the highest reached.
gw::Sequence ExperimentalDifficulty::LevelTimer() {
    for (;;) {
        SetLabel(levelUI, std::to_string(curLevel));
        if (curLevel > gameData->highestLevelReached) {
            gameData->highestLevelReached = curLevel;
            gameData->SaveGame();
        }
        // Called for its effect on the course; the returned speed is not needed.
        GetCurPathSpeed();
        co_await gw::GameSeconds(levelTimer);
        ++curLevel;
        if (gw::AudioSource* sound = audioSource.Get()) sound->Play();
        ++clearedLevels;
        // Both conditions must hold. From level 1 with bossFrequency 5, reaching level 6 means 5
        // cleared, which is not above 5, so the first intermission comes at level 11 with 10
        // cleared, the next at 16.
        if (curLevel % 5 == 1 && clearedLevels > bossFrequency) {
            pathController->StartIntermission();
            GetCurPathSpeed();
            // Stays up while the loop below waits for the course to clear Intermission; the next
            // pass writes the level number again.
            SetLabel(levelUI, "Int.");
        }
        while (pathController->Intermission) co_await gw::NextFrame{};
    }
}

// Stops the level timer first so that it cannot raise the level or set the course moving again.
// curLevel is kept, so a later StartGame goes on from the level reached.
void ExperimentalDifficulty::PlayerDeath() {
    StopAllSequences();
    // Stop is called whether or not the timed mode is chosen.
    if (TimedRun* timed = timedRun.Get()) timed->Stop();
    pathController->pathSpeed = 0;
    curBulletCount = 0;
    // Contained, so a fault here does not keep the enemies from being cleared below.
    Contained(*this, "enemy spawner", [&] { enemySpawner->spawnEnemies = false; });
    gw::Scene& scene = gw::Engine::Get().scene();
    scene.FindAllWithTag("Enemy", enemies_);
    for (gw::GameObject* enemy : enemies_) scene.Destroy(enemy);
    // Drops the pointers to destroyed objects but keeps the vector's capacity for the next death.
    enemies_.clear();
}

// This and the three steps below change the stored value from where it stands. In a level run the
// matching getter works the value out from curLevel again and overwrites the step.
void ExperimentalDifficulty::BulletSpeedUpdate() {
    curBulletSpeed = std::min(bulletSpeedMax, curBulletSpeed + bulletSpeedChange);
}
// Steps downward, since a shorter interval means more frequent fire.
void ExperimentalDifficulty::BulletFrequencyUpdate() {
    curBulletFrequency = std::max(bulletFrequencyMin, curBulletFrequency - bulletFrequencyChange);
}
// Takes effect at once, as the course is given the new speed too.
void ExperimentalDifficulty::PathSpeedUpdate() {
    curPathSpeed = std::min(pathSpeedMax, curPathSpeed + pathSpeedChange);
    pathController->pathSpeed = curPathSpeed;
}
// The count is a float, so fractional changes add up: two steps of 0.5 take 3 to 4.
void ExperimentalDifficulty::BulletCountUpdate() {
    curBulletCount = std::min(bulletCountMax, curBulletCount + bulletCountChange);
}
