#pragma once
// A run controller that raises difficulty with elapsed time instead of levels: StartGame starts
// the course, the obelisks and the gems, then four ramps step the bullet speed, the volley
// interval, the course speed and the bullet count, each on its own timer and within its bound.
// The timed run (TimedRun) drives it from the menu; a death stops the ramps where they are and a
// continue resumes them from there.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/sequence/Sequence.h"

class ExperimentalPathing;
class GemSpawner;
class EnemySpawner;

class DifficultyController : public gw::Component {
public:
    int32_t initLevel = 1;  // not used
    float startTime = 0;    // game time at StartGame
    gw::Ref<ExperimentalPathing> pathController;
    gw::Ref<GemSpawner> gemSpawner;
    gw::Ref<EnemySpawner> enemySpawner;

    // Bullet Speed Settings
    float initBulletSpeed = 5;
    float bulletSpeedTimer = 0;
    float bulletSpeedChange = 0;
    float bulletSpeedMax = 0;
    float curBulletSpeed = 0;
    // Bullet Frequency Settings
    float initBulletFrequency = 3;
    float bulletFrequencyTimer = 0;
    float bulletFrequencyChange = 0;
    float bulletFrequencyMin = 0;
    float curBulletFrequency = 0;
    // Path Speed Settings
    float initPathSpeed = 5;
    float pathSpeedTimer = 0;
    float pathSpeedChange = 0;
    float pathSpeedMax = 0;
    float curPathSpeed = 0;
    // Bullet Count Settings
    int32_t initBulletCount = 3;
    int32_t bulletCountTimer = 0;  // whole seconds
    int32_t bulletCountChange = 0;
    int32_t bulletCountMax = 0;
    int32_t curBulletCount = 3;

    void Describe(gw::Fields& f) override;
    void Bind(gw::Methods& m) override;
    void OnEnable() override;

    // Starts a time-ramped run from the initial values. Called again, it starts four more ramps
    // beside those running; a run that goes on after a death uses ResumeGame instead.
    void StartGame();
    float GetBulletSpeed() { return curBulletSpeed; }
    float GetBulletFrequency() { return curBulletFrequency; }
    float GetCurPathSpeed() { return curPathSpeed; }
    int32_t GetCurBulletCount() { return curBulletCount; }

    // A death: the ramps stop and the values stay where they got to.
    void StopRamps();
    // A continue: the course at the speed reached, the obelisks and the gems again, and the four
    // ramps from the values reached, each a full timer period ahead.
    void ResumeGame();

private:
    void StartRunParts();
    void StartRamps();
    gw::Sequence BulletSpeedUpdate();
    gw::Sequence BulletFrequencyUpdate();
    gw::Sequence PathSpeedUpdate();
    gw::Sequence BulletCountUpdate();
};
