/*
 * Checks the difficulty that goes by level: the values derived from a level, the timer that raises
 * it, the intermissions that hold that timer, and what a death and a continue do to it. The
 * fixture wires the component by hand to a course, a save and a label. Tests set the level and
 * factors first, then call a getter or StartGame, let time pass and read the results off those
 * three objects. The course is shared both ways: difficulty writes its speed, and its Intermission
 * flag keeps the level timer waiting.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"
#include "game/course/ExperimentalPathing.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/progress/GameData.h"
#include "game/progress/SaveFile.h"
#include "tests/game/progress/ProgressFixture.h"
#include "tests/support/CaseName.h"

namespace {

// A difficulty controller wired to a standing course and a GameData, as in the Main scene.
class DifficultyTest : public progress_test::ProgressFixture {
protected:
    // Each object that carries a component to be kept quiet is switched off first, given the
    // component, and switched on again only after that component is disabled. Activating it
    // earlier would let the component start up.
    DifficultyTest() {
        // The course is present but switched off, so it builds and moves nothing here.
        auto& courseObj = scene().CreateObject("PathController");
        courseObj.SetActive(false);
        course = &courseObj.AddComponent<ExperimentalPathing>();
        course->SetEnabled(false);
        courseObj.SetActive(true);

        auto& dataObj = scene().CreateObject("Data");
        dataObj.SetActive(false);
        data = &dataObj.AddComponent<GameData>();
        data->SetEnabled(false);  // no start-up load in these tests
        dataObj.SetActive(true);

        auto& ui = scene().CreateObject("Level");
        level = &ui.AddComponent<gw::Text>();

        auto& o = scene().CreateObject("DifficultyController");
        diff = &o.AddComponent<ExperimentalDifficulty>();
        diff->pathController = course;
        diff->gameData = data;
        diff->levelUI = level;
        // The object was active when the component was added, so its own enabling ran while
        // pathController was still empty. Calling OnEnable again has to come after the
        // assignments.
        diff->OnEnable();  // pick up the course reference set after activation
    }

    ExperimentalPathing* course = nullptr;
    GameData* data = nullptr;
    gw::Text* level = nullptr;
    ExperimentalDifficulty* diff = nullptr;
};

// One level with its factors, followed by what each getter should return. storedCount is the raw
// product kept in curBulletCount, while count is what callers get.
struct FormulaCase {
    const char* name;
    int level;
    float speedChange, freqChange, countChange, pathChange, pathMax;
    float bulletSpeed, interval;
    int count;
    float storedCount, pathSpeed;
};

// GoogleTest finds this by argument type, which is why it sits in the same namespace as
// FormulaCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FormulaCase& c, std::ostream* os) {
    *os << c.name << ": level " << c.level << " with changes speed " << c.speedChange << ", frequency " << c.freqChange
        << ", count " << c.countChange << ", path " << c.pathChange << " (max " << c.pathMax << ") gives speed "
        << c.bulletSpeed << ", interval " << c.interval << ", count " << c.count << " (stored " << c.storedCount
        << "), path speed " << c.pathSpeed;
}

class DifficultyFormulas : public DifficultyTest, public ::testing::WithParamInterface<FormulaCase> {};

TEST_P(DifficultyFormulas, PerLevelValuesAndTheirBounds) {
    const FormulaCase& c = GetParam();
    diff->curLevel = c.level;
    diff->bulletSpeedChange = c.speedChange;
    diff->bulletFrequencyChange = c.freqChange;
    diff->bulletCountChange = c.countChange;
    diff->pathSpeedChange = c.pathChange;
    diff->pathSpeedMax = c.pathMax;
    // Each getter works out its value from curLevel and also stores it, so the getter has to be
    // called before the matching cur field is checked.
    EXPECT_FLOAT_EQ(diff->GetBulletSpeed(), c.bulletSpeed);
    EXPECT_FLOAT_EQ(diff->curBulletSpeed, c.bulletSpeed);
    EXPECT_FLOAT_EQ(diff->GetBulletFrequency(), c.interval);
    EXPECT_FLOAT_EQ(diff->curBulletFrequency, c.interval);
    EXPECT_EQ(diff->GetCurBulletCount(), c.count);
    EXPECT_FLOAT_EQ(diff->curBulletCount, c.storedCount);  // before truncation and the minimum
    EXPECT_FLOAT_EQ(diff->GetCurPathSpeed(), c.pathSpeed);
    EXPECT_FLOAT_EQ(diff->curPathSpeed, c.pathSpeed);
    EXPECT_FLOAT_EQ(course->pathSpeed, c.pathSpeed);  // the course takes it at once
}

// Bullet speed is level times factor but at least 4, so level 10 gives 4 and level 20 gives 8. The
// interval is 10 less level times factor: 10 - 20 * 0.3 = 4. The count is the product cut to a
// whole number, at least 3. Path speed is 5 for a product below 5 and otherwise the product up to
// the maximum: 30 * 0.6 = 18 becomes 13.
INSTANTIATE_TEST_SUITE_P(
    Table, DifficultyFormulas,
    ::testing::Values(
        // level 0: every minimum, whatever the factors
        FormulaCase{"Level0GivesEveryMinimum", 0, 0.4f, 0.3f, 0.4f, 0.6f, 13, 4, 10, 3, 0, 5},
        FormulaCase{"Level10CountTruncatedTo3", 10, 0.4f, 0.3f, 0.39f, 0.6f, 13, 4, 7, 3, 3.9f, 6},  // 3.9 bullets -> 3
        FormulaCase{"Level20CountTruncatedTo7", 20, 0.4f, 0.3f, 0.395f, 0.6f, 13, 8, 4, 7, 7.9f, 12},  // 7.9 -> 7
        FormulaCase{"Level30CourseCapped", 30, 0.4f, 0.3f, 0.4f, 0.6f, 13, 12, 1, 12, 12, 13},
        FormulaCase{"Level40IntervalHasNoFloor", 40, 0.4f, 0.3f, 0.4f, 0.6f, 13, 16, -2, 16, 16, 13},
        // a maximum below 5: small products give 5, larger ones the maximum
        FormulaCase{"LowMaxLevel4PathGets5", 4, 0.4f, 0.3f, 0.4f, 1, 3, 4, 8.8f, 3, 1.6f, 5},
        FormulaCase{"LowMaxLevel6PathGetsTheMax", 6, 0.4f, 0.3f, 0.4f, 1, 3, 4, 8.2f, 3, 2.4f, 3}),
    gw::test::ByName{});

// Level 20 itself already belongs to the upper tier, which is numbered 2, not 1.
TEST_F(DifficultyTest, TierSplitsAtTwenty) {
    diff->curLevel = 19;
    EXPECT_EQ(diff->GetCurDifficulty(), 0);
    diff->curLevel = 20;
    EXPECT_EQ(diff->GetCurDifficulty(), 2);
}

TEST_F(DifficultyTest, LevelTimerRaisesShowsAndSavesEachNewHighestLevel) {
    diff->levelTimer = 2;
    diff->pathSpeedChange = 1;
    diff->pathSpeedMax = 30;
    diff->curLevel = 7;
    data->highestLevelReached = 8;
    diff->StartGame();
    EXPECT_EQ(level->text, "7");
    EXPECT_FLOAT_EQ(course->pathSpeed, 7);  // the level's speed replaces initPathSpeed at once
    EXPECT_EQ(data->highestLevelReached, 8);
    EXPECT_FALSE(std::filesystem::exists(SavePath())) << "level 7 is not a new highest";

    // Reaching 8 only equals the stored highest, so nothing is written. The extra 0.05 seconds
    // puts the check safely past the level change and carries over to the next one.
    StepSeconds(2.05);
    EXPECT_EQ(diff->curLevel, 8);
    EXPECT_EQ(level->text, "8");
    EXPECT_FALSE(std::filesystem::exists(SavePath()));

    StepSeconds(2.0);
    EXPECT_EQ(diff->curLevel, 9);
    EXPECT_EQ(data->highestLevelReached, 9);
    EXPECT_EQ(ReadSave().highestLevelReached, 9) << "a new highest level is written at once";
    EXPECT_FLOAT_EQ(course->pathSpeed, 9);
    EXPECT_EQ(diff->clearedLevels, 2);
}

TEST_F(DifficultyTest, IntermissionComesOnFiveKPlusOneAfterEnoughLevelsAndHoldsTheTimer) {
    diff->levelTimer = 1;
    diff->curLevel = 0;
    diff->StartGame();
    // 0 -> 5: no intermission (level 1 comes after a single cleared level).
    StepSeconds(5.02);
    EXPECT_EQ(diff->curLevel, 5);
    EXPECT_FALSE(course->Intermission);
    StepSeconds(1.0);
    EXPECT_EQ(diff->curLevel, 6);
    EXPECT_TRUE(course->Intermission);
    EXPECT_EQ(level->text, "Int.");
    int highest = data->highestLevelReached;
    EXPECT_EQ(highest, 5) << "saved as highest only after the intermission";

    StepSeconds(3.0);  // the timer waits for the course
    EXPECT_EQ(diff->curLevel, 6);
    EXPECT_EQ(level->text, "Int.");

    // The fixture's course is disabled and will not end the intermission, so the test clears the
    // flag itself. Two frames let the waiting timer notice, show the number and record the level.
    course->Intermission = false;
    Step(2);
    EXPECT_EQ(level->text, "6");
    EXPECT_EQ(data->highestLevelReached, 6);
}

TEST_F(DifficultyTest, DeathStopsTheTimerAndCourseAndAContinueKeepsTheLevel) {
    diff->levelTimer = 1;
    diff->curLevel = 3;
    diff->StartGame();
    StepSeconds(1.02);
    EXPECT_EQ(diff->curLevel, 4);
    // The fixture has no spawner, so an object with the tag stands in for the enemies that
    // PlayerDeath clears away. The check comes a frame later.
    auto& enemy = scene().CreateObject("Obelisk");
    enemy.SetTag("Enemy");
    diff->PlayerDeath();
    EXPECT_FLOAT_EQ(course->pathSpeed, 0);
    EXPECT_FLOAT_EQ(diff->curBulletCount, 0);
    Step(1);
    EXPECT_EQ(scene().FindWithTag("Enemy"), nullptr);
    StepSeconds(3);
    EXPECT_EQ(diff->curLevel, 4) << "the level timer is stopped";

    // StartGame serves both a new run and a continue: level 4 and the one cleared level are kept,
    // and only the timer starts over. Nothing changes after 0.9 seconds, and level 5 comes by
    // 1.05.
    diff->StartGame();  // the next touch after a continue
    EXPECT_EQ(diff->curLevel, 4);
    EXPECT_EQ(diff->clearedLevels, 1);
    StepSeconds(0.9);
    EXPECT_EQ(diff->curLevel, 4) << "a full level time again";
    StepSeconds(0.15);
    EXPECT_EQ(diff->curLevel, 5);
}

}  // namespace
