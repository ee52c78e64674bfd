#pragma once
// Starts and stops a run and advances its level every levelTimer seconds of game time. Owns the
// level number and the per-level values (bullet speed, volley interval, bullet count, course speed).
// Lives on the object tagged "DifficultyController".
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"
#include "engine/ui/Text.h"

class ExperimentalPathing;
class GameData;
class GemSpawner;
class EnemySpawner;
class TimedRun;
class DifficultyController;

class ExperimentalDifficulty : public gw::Component {
public:
    gw::Ref<gw::Text> levelUI;
    int32_t curLevel = 1;
    int32_t clearedLevels = 0;  // level increases since the scene was loaded
    float levelTimer = 30;
    int32_t bossFrequency = 5;
    float startTime = 0;
    gw::Ref<ExperimentalPathing> pathController;
    gw::Ref<GemSpawner> gemSpawner;
    gw::Ref<EnemySpawner> enemySpawner;
    gw::Ref<GameData> gameData;
    gw::Ref<gw::AudioSource> audioSource;  // the level-up sound; own object's source
    // The menu's timed run: when it is chosen, StartGame and PlayerDeath hand the run to it and
    // the bullet and course values come from its ramps instead of the level.
    gw::Ref<TimedRun> timedRun;

    // Bullet Speed Settings
    float initBulletSpeed = 5;
    float bulletSpeedChange = 0;
    float bulletSpeedMax = 0;
    float curBulletSpeed = 0;
    // Bullet Frequency Settings
    float initBulletFrequency = 3;
    float bulletFrequencyChange = 0;
    float bulletFrequencyMin = 0;
    float curBulletFrequency = 0;
    // Path Speed Settings
    float initPathSpeed = 5;
    float pathSpeedChange = 0;
    float pathSpeedMax = 0;
    float curPathSpeed = 0;
    // Bullet Count Settings
    int32_t initBulletCount = 3;
    float bulletCountChange = 0;
    float bulletCountMax = 0;
    float curBulletCount = 3;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnEnable() override;

    void StartGame();
    void PlayerDeath();
    void SetLevel(int32_t level) { curLevel = level; }
    int32_t GetCurLevel() { return curLevel; }
    float GetBulletSpeed();
    float GetBulletFrequency();
    int32_t GetCurBulletCount();
    float GetCurPathSpeed();
    int32_t GetCurDifficulty() { return curLevel < 20 ? 0 : 2; }

private:
    // The controller of a timed run being played, else nullptr.
    DifficultyController* Timed() const;
    gw::Sequence LevelTimer();
    void BulletSpeedUpdate();
    void BulletFrequencyUpdate();
    void PathSpeedUpdate();
    void BulletCountUpdate();
    std::vector<gw::GameObject*> enemies_;  // kept for PlayerDeath's clearing: no list made per death
};
