/*
 * Runs a game whose values change with time. StartGame loads the initial values, and StartRunParts
 * then sets the course moving, starts the two spawners and launches four endless sequences, one
 * per value. Three of the values wait to be read through the getters, while the course speed is
 * also pushed to the course. StopRamps ends the sequences but keeps the values, which is what lets
 * ResumeGame go on from them.
 */
#include "game/difficulty/DifficultyController.h"

#include <algorithm>

#include "engine/app/Engine.h"
#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "game/course/ExperimentalPathing.h"
#include "game/enemies/EnemySpawner.h"
#include "game/gems/GemSpawner.h"

void DifficultyController::Describe(gw::Fields& f) {
    f("initLevel", initLevel);
    f("startTime", startTime);
    f("pathController", pathController);
    f("gemSpawner", gemSpawner);
    f("enemySpawner", enemySpawner);
    f("initBulletSpeed", initBulletSpeed);
    f("bulletSpeedTimer", bulletSpeedTimer);
    f("bulletSpeedChange", bulletSpeedChange);
    f("bulletSpeedMax", bulletSpeedMax);
    f("curBulletSpeed", curBulletSpeed);
    f("initBulletFrequency", initBulletFrequency);
    f("bulletFrequencyTimer", bulletFrequencyTimer);
    f("bulletFrequencyChange", bulletFrequencyChange);
    f("bulletFrequencyMin", bulletFrequencyMin);
    f("curBulletFrequency", curBulletFrequency);
    f("initPathSpeed", initPathSpeed);
    f("pathSpeedTimer", pathSpeedTimer);
    f("pathSpeedChange", pathSpeedChange);
    f("pathSpeedMax", pathSpeedMax);
    f("curPathSpeed", curPathSpeed);
    f("initBulletCount", initBulletCount);
    f("bulletCountTimer", bulletCountTimer);
    f("bulletCountChange", bulletCountChange);
    f("bulletCountMax", bulletCountMax);
    f("curBulletCount", curBulletCount);
}

void DifficultyController::Bind(gw::Methods& m) {
    m("StartGame", &DifficultyController::StartGame);
    m("GetBulletSpeed", &DifficultyController::GetBulletSpeed);
    m("GetBulletFrequency", &DifficultyController::GetBulletFrequency);
    m("GetCurPathSpeed", &DifficultyController::GetCurPathSpeed);
    m("GetCurBulletCount", &DifficultyController::GetCurBulletCount);
    m("StopRamps", &DifficultyController::StopRamps);
    m("ResumeGame", &DifficultyController::ResumeGame);
    m("BulletSpeedUpdate", &DifficultyController::BulletSpeedUpdate);
    m("BulletFrequencyUpdate", &DifficultyController::BulletFrequencyUpdate);
    m("PathSpeedUpdate", &DifficultyController::PathSpeedUpdate);
    m("BulletCountUpdate", &DifficultyController::BulletCountUpdate);
}

// Holds the course still until StartRunParts gives it a speed.
void DifficultyController::OnEnable() { pathController->pathSpeed = 0; }

// The initial values must be in place before StartRunParts, which hands curPathSpeed to the
// course.
void DifficultyController::StartGame() {
    startTime = static_cast<float>(gw::Time::time());
    curBulletSpeed = initBulletSpeed;
    curBulletCount = initBulletCount;
    curBulletFrequency = initBulletFrequency;
    curPathSpeed = initPathSpeed;
    StartRunParts();
}

// Leaves startTime and the current values alone; only the moving parts start again.
void DifficultyController::ResumeGame() { StartRunParts(); }

void DifficultyController::StartRunParts() {
    pathController->pathSpeed = curPathSpeed;
    enemySpawner->StartEnemies();  // spawnEnemies on, then the obelisk count check
    // The sequence is started on the gem spawner, not on this component, so it is not one of the
    // ramps started here.
    gemSpawner->StartSequence(gemSpawner->GemSpawning());
    StartRamps();
}

void DifficultyController::StartRamps() {
    StartSequence(BulletSpeedUpdate());
    StartSequence(BulletFrequencyUpdate());
    StartSequence(PathSpeedUpdate());
    StartSequence(BulletCountUpdate());
}

void DifficultyController::StopRamps() { StopAllSequences(); }

// Waits first, so the initial speed holds for one full period. bulletSpeedMax has to be set: with
// its default of 0 the first step would bring the speed down to 0.
gw::Sequence DifficultyController::BulletSpeedUpdate() {
    for (;;) {
        co_await gw::GameSeconds(bulletSpeedTimer);
        curBulletSpeed = std::min(bulletSpeedMax, curBulletSpeed + bulletSpeedChange);
    }
}

// The value is an interval, so it steps down to a minimum: from 3 with change 0.5 and minimum 1 it
// reaches 1 after four steps and stays there.
gw::Sequence DifficultyController::BulletFrequencyUpdate() {
    for (;;) {
        co_await gw::GameSeconds(bulletFrequencyTimer);
        curBulletFrequency = std::max(bulletFrequencyMin, curBulletFrequency - bulletFrequencyChange);
    }
}

// The course keeps its own copy of the speed, so each step must write it there as well.
gw::Sequence DifficultyController::PathSpeedUpdate() {
    for (;;) {
        co_await gw::GameSeconds(pathSpeedTimer);
        curPathSpeed = std::min(pathSpeedMax, curPathSpeed + pathSpeedChange);
        pathController->pathSpeed = curPathSpeed;
    }
}

// The last step is cut to the bound: 3 with change 2 and maximum 6 goes to 5, then 6.
gw::Sequence DifficultyController::BulletCountUpdate() {
    for (;;) {
        co_await gw::GameSeconds(static_cast<double>(bulletCountTimer));
        curBulletCount = std::min(bulletCountMax, curBulletCount + bulletCountChange);
    }
}
