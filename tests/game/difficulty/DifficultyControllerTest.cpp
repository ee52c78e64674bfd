// The time-ramped controller on its own (its ramps, their timers and bounds, what StartGame sets
// going) and the timed run that gives it a home on the menu, played through the driver.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Log.h"
#include "engine/scene/FieldAccess.h"
#include "engine/scene/GameObject.h"
#include "game/course/ExperimentalPathing.h"
#include "game/difficulty/DifficultyController.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/difficulty/TimedRun.h"
#include "game/enemies/EnemySpawner.h"
#include "game/gems/GemSpawner.h"
#include "game/player/DragPlayer.h"
#include "tests/game/MainSceneDriver.h"
#include "tests/support/CaseName.h"

namespace {

using gw::test::ByName;
using Json = nlohmann::json;

// The controller of the Main scene, with the run it starts.
class DifficultyControllerTest : public main_scene_test::MainSceneDriver {
protected:
    // Every test here runs on the real Main scene: the controller is found by its tag and the
    // course through the controller's own reference, so a scene that lost either would crash in
    // this constructor before a test body runs. The five frames pass before any run is started.
    DifficultyControllerTest() {
        gw::GameObject* o = scene().FindWithTag("DifficultyController");
        controller = o->GetComponent<DifficultyController>();
        course = controller->pathController.Get();
        Step(5);
    }
    DifficultyController* controller = nullptr;
    ExperimentalPathing* course = nullptr;
};

TEST_F(DifficultyControllerTest, StartGameSetsTheStartingValuesAndStartsTheRun) {
    EXPECT_EQ(course->pathSpeed, 0) << "the course stands still until a run starts";
    // These must be written before StartGame, which copies the init fields into the current
    // values. All four differ from the values the ramp table starts from (5, 3, 5 and 3), so a
    // starting value that was ignored would show.
    gw::FieldAccess::Write(
        *controller,
        {{"initBulletSpeed", 7}, {"initBulletFrequency", 2.5}, {"initPathSpeed", 6}, {"initBulletCount", 4}});
    controller->StartGame();
    EXPECT_FLOAT_EQ(controller->GetBulletSpeed(), 7);
    EXPECT_FLOAT_EQ(controller->GetBulletFrequency(), 2.5f);
    EXPECT_FLOAT_EQ(controller->GetCurPathSpeed(), 6);
    EXPECT_EQ(controller->GetCurBulletCount(), 4);
    EXPECT_FLOAT_EQ(course->pathSpeed, 6);
    // No frame is stepped between StartGame and this check, so the clock still reads the time the
    // run began.
    EXPECT_FLOAT_EQ(controller->startTime, static_cast<float>(engine.clock().time()));
    EXPECT_TRUE(controller->enemySpawner->spawnEnemies);
    EXPECT_EQ(scene().FindAllWithTag("Enemy").size(), 1u) << "an obelisk for the level";
    EXPECT_EQ(controller->SequenceCount(), 4u) << "the four ramps";
    EXPECT_GE(controller->gemSpawner->SequenceCount(), 1u) << "gem spawning";
}

// One row of the table. The name does more than label the case: its opening words choose the value
// that is read, in Reading.
struct Ramp {
    const char* name;
    const char* timerField;
    Json settings;  // the ramp's timer, step and bound
    // The ramp's period in game seconds. It repeats the timer written in settings, because the
    // test turns it into a frame count; the two have to agree or the steps are looked for on the
    // wrong frames.
    float timer;
    std::vector<float> readings;  // after 0, 1, 2, ... steps
};

class DifficultyRamps : public DifficultyControllerTest, public ::testing::WithParamInterface<Ramp> {
protected:
    // Picks the getter by how the row's name begins. A name that matches none of the three
    // prefixes falls through to the bullet count, so a row for a new ramp needs its own branch
    // here. The count is turned into a float so that all rows compare in the same way.
    float Reading(const Ramp& r) {
        const std::string n = r.name;
        if (n.find("Bullet speed") == 0) return controller->GetBulletSpeed();
        if (n.find("Volley interval") == 0) return controller->GetBulletFrequency();
        if (n.find("Course speed") == 0) return controller->GetCurPathSpeed();
        return static_cast<float>(controller->GetCurBulletCount());
    }
};

TEST_P(DifficultyRamps, StepOnTheirTimerAndHoldAtTheirBound) {
    const Ramp& r = GetParam();
    // The other ramps sleep through the test.
    Json quiet = {{"bulletSpeedTimer", 1000},
                  {"bulletFrequencyTimer", 1000},
                  {"pathSpeedTimer", 1000},
                  {"bulletCountTimer", 1000}};
    // The order of the two writes matters: the row's settings come second and replace the long
    // timer of the ramp under test. The other way round it would sleep as well. The longest row
    // plays for 8 seconds, far short of the 1000 that hold the others still.
    gw::FieldAccess::Write(*controller, quiet);
    gw::FieldAccess::Write(*controller, r.settings);
    controller->StartGame();
    // The driver's frames are a sixtieth of a second, so a timer of 1.5 gives 90 frames. Rounding
    // keeps a product that lands just under a whole number from losing a frame.
    const int framesPerStep = static_cast<int>(std::lround(r.timer * 60));
    for (size_t i = 0; i < r.readings.size(); ++i) {
        EXPECT_FLOAT_EQ(Reading(r), r.readings[i]) << "after " << i << " steps";
        // The first step comes one full timer period after StartGame, not before.
        Step(framesPerStep - 1);
        // Splitting the period into all frames but one and then a single frame pins the step to
        // its exact frame. With a timer of 1 the bullet speed is still 5 after 59 frames and must
        // read 5.5 after the 60th.
        EXPECT_FLOAT_EQ(Reading(r), r.readings[i]) << "just before step " << i + 1;
        Step(1);
    }
    // The loop ends one step beyond the last reading, so this holds only for a row whose readings
    // end at the bound: 8 stays 8 after the extra step.
    if (std::string(r.name).find("Course speed") == 0) {
        EXPECT_FLOAT_EQ(course->pathSpeed, r.readings.back());
    }
}

// A step that would pass the bound lands on it: course speed goes 5, 7, then 8 rather than 9, and
// the count 3, 5, then 6 rather than 7. Rows end with the bound read at least twice, to show that
// it holds. Those that write no init value rely on the controller's own starting values.
INSTANTIATE_TEST_SUITE_P(
    Table, DifficultyRamps,
    ::testing::Values(
        Ramp{"Bullet speed 5 by 0.5 up to 6",
             "bulletSpeedTimer",
             {{"bulletSpeedTimer", 1.0}, {"bulletSpeedChange", 0.5}, {"bulletSpeedMax", 6}},
             1.0f,
             {5, 5.5f, 6, 6, 6}},
        Ramp{"Bullet speed already at its bound",
             "bulletSpeedTimer",
             {{"initBulletSpeed", 6}, {"bulletSpeedTimer", 0.5}, {"bulletSpeedChange", 0.5}, {"bulletSpeedMax", 6}},
             0.5f,
             {6, 6, 6}},
        Ramp{"Volley interval 3 by 0.75 down to 1.5",
             "bulletFrequencyTimer",
             {{"bulletFrequencyTimer", 2.0}, {"bulletFrequencyChange", 0.75}, {"bulletFrequencyMin", 1.5}},
             2.0f,
             {3, 2.25f, 1.5f, 1.5f}},
        Ramp{"Course speed 5 by 2 up to 8",
             "pathSpeedTimer",
             {{"pathSpeedTimer", 1.5}, {"pathSpeedChange", 2}, {"pathSpeedMax", 8}},
             1.5f,
             {5, 7, 8, 8}},
        Ramp{"Bullet count 3 by 2 up to 6 in whole seconds",
             "bulletCountTimer",
             {{"bulletCountTimer", 2}, {"bulletCountChange", 2}, {"bulletCountMax", 6}},
             2.0f,
             {3, 5, 6, 6}}),
    ByName{});

TEST_F(DifficultyControllerTest, TheRampsRunOnGameTime) {
    gw::FieldAccess::Write(*controller, {{"pathSpeedTimer", 1.0}, {"pathSpeedChange", 1}, {"pathSpeedMax", 20}});
    controller->StartGame();
    engine.clock().SetTimeScale(0.2f);
    Step(60);  // one real second is a fifth of a game second
    EXPECT_FLOAT_EQ(controller->GetCurPathSpeed(), 5);
    // At a scale of 0.2 a frame is worth 1/300 of a game second, so 60 + 241 = 301 frames come to
    // just over one second. The odd frame keeps the check off the exact edge of the period.
    Step(241);
    EXPECT_FLOAT_EQ(controller->GetCurPathSpeed(), 6);
}

TEST_F(DifficultyControllerTest, StoppedRampsKeepTheirValuesAndResumeFromThem) {
    gw::FieldAccess::Write(*controller, {{"pathSpeedTimer", 1.0}, {"pathSpeedChange", 1}, {"pathSpeedMax", 20}});
    controller->StartGame();
    // 121 frames are two full periods and one frame, so the speed has gone from 5 to 7 and the
    // third period has just begun.
    Step(121);
    EXPECT_FLOAT_EQ(controller->GetCurPathSpeed(), 7);
    controller->StopRamps();
    course->pathSpeed = 0;  // what a death does to the course
    Step(300);
    EXPECT_FLOAT_EQ(controller->GetCurPathSpeed(), 7);
    controller->ResumeGame();
    EXPECT_FLOAT_EQ(course->pathSpeed, 7) << "the course at the speed reached";
    // The frame already spent in the third period before the stop must not count. Were it carried
    // over, these 59 frames would complete the second and the speed would already be 8.
    Step(59);
    EXPECT_FLOAT_EQ(controller->GetCurPathSpeed(), 7) << "a full period ahead";
    Step(2);
    EXPECT_FLOAT_EQ(controller->GetCurPathSpeed(), 8);
}

// ---- the timed run, from the menu --------------------------------------------------------

class TimedRunTest : public DifficultyControllerTest {
protected:
    // The menu's switch, in logical px: right of the start level.
    void ChooseTimedRun() { Send({{"op", "click"}, {"path", "Canvas/MainMenu/TimedRun"}}); }
    // Sends only the start of a touch, so the finger stays down afterwards. A test that starts a
    // second run has to send the end of the touch first.
    void StartRun() {
        Touch("began", 540, 1250);  // beside the buttons, as any run starts
        StepFrames(1);
    }
    void Die() { scene().FindWithTag("Player")->GetComponent<DragPlayer>()->KillPlayer("Bullet"); }
};

TEST_F(TimedRunTest, ChosenOnTheMenuItRampsItsValuesOnTheirTimersAndHoldsThemAtTheirBounds) {
    StepToMenu();
    EXPECT_EQ(Get("Canvas/MainMenu/StartLevel/Caption", "Text", "text"), "PLAY LEVEL");
    ChooseTimedRun();
    EXPECT_EQ(Get("DifficultyController", "TimedRun", "selected"), true);
    EXPECT_EQ(Get("Canvas/MainMenu/StartLevel/Caption", "Text", "text"), "TIMED FROM");
    EXPECT_EQ(Get("Player", "DragPlayer", "started"), false) << "the switch is a press on the menu, not a run start";
    Send({{"op", "set"},
          {"path", "DifficultyController"},
          {"component", "DifficultyController"},
          {"values", {{"bulletSpeedTimer", 1}, {"bulletSpeedChange", 0.5}, {"bulletSpeedMax", 6}}}});
    // The run has to last through the four seconds sampled below, so the player must not die on
    // the way.
    Send({{"op", "set"}, {"path", "Player"}, {"component", "DragPlayer"}, {"values", {{"invincible", true}}}});
    StartRun();
    EXPECT_EQ(Get("Player", "DragPlayer", "started"), true);
    std::vector<float> speeds;
    for (int i = 0; i < 4; ++i) {
        // Sampled before the frames are stepped, so the list holds the speed at about 0, 1, 2 and
        // 3 seconds: the start, one step, the bound, and the bound held.
        speeds.push_back(Get("DifficultyController", "DifficultyController", "curBulletSpeed"));
        StepFrames(60);
    }
    EXPECT_EQ(speeds, (std::vector<float>{5, 5.5f, 6, 6}));
    // The course follows its ramp, the level stays where it was chosen and no intermission comes.
    EXPECT_FLOAT_EQ(Get("Course/PathController", "ExperimentalPathing", "pathSpeed").get<float>(),
                    Get("DifficultyController", "DifficultyController", "curPathSpeed").get<float>());
    EXPECT_EQ(Get("DifficultyController", "ExperimentalDifficulty", "curLevel"), 0);
    EXPECT_EQ(Get("Canvas/HUD/Level/Caption", "Text", "text"), "TIME");
    EXPECT_EQ(Get("Canvas/HUD/Level/Value", "Text", "text"), "0:04");
    // What reads the run's bullet values gets the timed ones.
    auto* levels = scene().FindWithTag("DifficultyController")->GetComponent<ExperimentalDifficulty>();
    // At level 0 the level formula alone would give its minimum of 4, so a 6 here can only come
    // from the timed controller.
    EXPECT_FLOAT_EQ(levels->GetBulletSpeed(), 6);
    EXPECT_EQ(levels->GetCurBulletCount(), controller->GetCurBulletCount());
}

TEST_F(TimedRunTest, ADeathStopsTheClockAndTheRampsAndAContinuePicksThemUp) {
    StepToMenu();
    ChooseTimedRun();
    Send({{"op", "set"},
          {"path", "DifficultyController"},
          {"component", "DifficultyController"},
          {"values", {{"pathSpeedTimer", 1}, {"pathSpeedChange", 1}, {"pathSpeedMax", 30}}}});
    StartRun();
    // Two and a half periods: the speed has stepped from 5 to 7 and the next step is half a second
    // off, so a frame more or less at the start does not change the result.
    StepFrames(150);
    const float reached = controller->GetCurPathSpeed();
    EXPECT_FLOAT_EQ(reached, 7);
    Die();
    StepFrames(120);
    EXPECT_EQ(course->pathSpeed, 0);
    EXPECT_FLOAT_EQ(controller->GetCurPathSpeed(), reached) << "the ramps stopped with the run";
    EXPECT_EQ(controller->SequenceCount(), 0u);
    const std::string clock = Get("Canvas/HUD/Level/Value", "Text", "text");
    StepFrames(120);
    EXPECT_EQ(Get("Canvas/HUD/Level/Value", "Text", "text"), clock);
    // A rewarded continue revives the character; its next touch goes on with the timed run.
    Send({{"op", "call"}, {"path", "Player"}, {"component", "DragPlayer"}, {"method", "AfterDeathResume"}});
    Send({{"op", "set"}, {"path", "Canvas/DeathMenu"}, {"values", {{"active", false}}}});
    StepFrames(2);
    // The touch that began the first run is still down. It is lifted here so that StartRun's touch
    // counts as a new one.
    Touch("ended", 540, 1250);
    StepFrames(2);
    StartRun();
    StepFrames(2);
    // 7 rather than the starting 5 shows that the run was resumed, not started afresh.
    EXPECT_FLOAT_EQ(course->pathSpeed, reached);
    EXPECT_EQ(controller->SequenceCount(), 4u) << "four ramps again, not eight";
    StepFrames(60);
    // Only 62 frames have passed since the new touch, enough for one step of a one-second timer
    // and no more: 7 becomes 8.
    EXPECT_FLOAT_EQ(controller->GetCurPathSpeed(), reached + 1);
    EXPECT_EQ(gw::Log::CountErrors(), 0);
}

TEST_F(TimedRunTest, LeftAloneTheMenuStartsALevelRun) {
    StepToMenu();
    StartRun();
    // With the switch untouched none of the time ramps may run, since the level run sets its own
    // values.
    EXPECT_EQ(controller->SequenceCount(), 0u);
    EXPECT_EQ(Get("Canvas/HUD/Level/Caption", "Text", "text"), "LEVEL");
    EXPECT_EQ(Get("DifficultyController", "TimedRun", "running"), false);
}

TEST_F(TimedRunTest, TheSwitchDoesNothingOnceATimedRunHasBegun) {
    StepToMenu();
    ChooseTimedRun();
    StartRun();
    auto* timed = scene().FindWithTag("DifficultyController")->GetComponent<TimedRun>();
    // Called on the component itself, so the refusal has to come from SetTimedRun and not from the
    // menu being out of reach.
    timed->SetTimedRun(false);
    EXPECT_TRUE(timed->selected);
}

// Part seconds are cut off, not rounded, so 9.99 reads 0:09. Seconds are padded to two digits and
// minutes are not, and a negative time reads as zero.
TEST(TimedRunClock, ReadsMinutesAndSeconds) {
    EXPECT_EQ(TimedRun::FormatClock(0), "0:00");
    EXPECT_EQ(TimedRun::FormatClock(9.99f), "0:09");
    EXPECT_EQ(TimedRun::FormatClock(65), "1:05");
    EXPECT_EQ(TimedRun::FormatClock(600), "10:00");
    EXPECT_EQ(TimedRun::FormatClock(-3), "0:00");
}

}  // namespace
