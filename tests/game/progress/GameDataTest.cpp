/*
 * Follows GameData through a whole session: a test puts a save file, a damaged one or none into
 * the data directory, loads the Main scene and steps the clock. It then reads the result from the
 * difficulty, the menu and death screen, the log and the file on disk. The save has to be in place
 * before the scene loads, because the load sequence reads it in its first step. One step is enough
 * to see loaded values, while getting past the loading screen to the intro takes about three
 * seconds.
 */
#include <gtest/gtest.h>

#include "engine/core/Content.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/app/SceneManager.h"
#include "engine/scene/Methods.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/progress/CurrentRunMetrics.h"
#include "game/progress/GameData.h"
#include "game/progress/SaveFile.h"
#include "game/progress/SaveWriter.h"
#include "tests/game/progress/ProgressFixture.h"
#include "tests/support/CaseName.h"

namespace {

// The Main scene's start-up, from the real content, against a data directory of our own.
class StartUpTest : public progress_test::ProgressFixture {
protected:
    void LoadMain() { engine.LoadSceneNow("Main"); }
    // Looked up anew on each call, because a scene reload replaces the component. Don't hold the
    // reference across one.
    GameData& Data() { return *scene().Find("Canvas")->GetComponent<GameData>(); }
    ExperimentalDifficulty& Diff() {
        return *scene().Find("DifficultyController")->GetComponent<ExperimentalDifficulty>();
    }
    bool IntroShown() { return scene().Find("Canvas/Intro")->activeSelf(); }
    // The difficulty's own start value: what the scene file gives it, else the component default.
    static int32_t SceneStartLevel() {
        // Reading the level from the scene file keeps these tests right when the content changes
        // it. The fallbacks in value() let objects without a name and components without a type be
        // passed over.
        gw::Json scene = gw::Content::ReadJson("scenes/Main.json");
        for (const gw::Json& o : scene["objects"])
            if (o.value("name", "") == "DifficultyController")
                for (const gw::Json& c : o["components"])
                    if (c.value("type", "") == "ExperimentalDifficulty")
                        return c.value("curLevel", ExperimentalDifficulty{}.curLevel);
        return ExperimentalDifficulty{}.curLevel;
    }
    bool LoadingShown() { return scene().Find("Canvas/LoadingScreen")->activeSelf(); }
    std::string MenuLevel() { return scene().Find("Canvas/MainMenu/StartLevel/Value")->GetComponent<gw::Text>()->text; }
};

TEST_F(StartUpTest, NoSaveFileHoldsTheLoadingScreenThreeSecondsThenShowsTheIntroWithDefaults) {
    LoadMain();
    // 2.9 s here and 0.2 s below bracket the three-second hold, leaving a tenth of a second on
    // either side.
    StepSeconds(2.9);
    EXPECT_TRUE(LoadingShown());
    EXPECT_FALSE(IntroShown());
    EXPECT_FALSE(Data().dataLoaded);
    StepSeconds(0.2);
    EXPECT_FALSE(LoadingShown());
    EXPECT_TRUE(IntroShown());
    EXPECT_TRUE(Data().dataLoaded);
    // Without a save the level comes from the scene, not from rounding highestLevelReached.
    EXPECT_EQ(Diff().curLevel, SceneStartLevel()) << "the difficulty's own start value";
    EXPECT_EQ(Data().highestLevelReached, 0);
}

struct StartLevelCase {
    int32_t highest;
    int32_t startLevel;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside StartLevelCase.
// Without it a failing case is printed as raw bytes.
void PrintTo(const StartLevelCase& c, std::ostream* os) {
    *os << "highest " << c.highest << " starts at " << c.startLevel;
}

class StartLevelRule : public StartUpTest, public ::testing::WithParamInterface<StartLevelCase> {};

TEST_P(StartLevelRule, StartsAtTheHighestMultipleOfFiveReached) {
    Save s;
    s.highestLevelReached = GetParam().highest;
    WriteSave(s);
    LoadMain();
    Step(1);  // the file is read in the load sequence's first step
    // The highest level is rounded down to a multiple of five: 7 gives 5, 12 gives 10 and 4 gives
    // 0, while 5 and 10 stay as they are.
    EXPECT_EQ(Diff().curLevel, GetParam().startLevel);
    EXPECT_EQ(MenuLevel(), std::to_string(GetParam().startLevel));
    // Only the start level is rounded. The level reached keeps its stored value, or a player's
    // progress would shrink with each load and save.
    EXPECT_EQ(Data().highestLevelReached, GetParam().highest);
}

INSTANTIATE_TEST_SUITE_P(Table, StartLevelRule,
                         ::testing::Values(StartLevelCase{4, 0}, StartLevelCase{7, 5}, StartLevelCase{12, 10},
                                           StartLevelCase{0, 0}, StartLevelCase{5, 5}, StartLevelCase{10, 10}),
                         [](const ::testing::TestParamInfo<StartLevelCase>& i) {
                             // Case names may hold only letters, digits and underscores and must
                             // differ within the suite, so both numbers go through NumberName.
                             return "Highest" + gw::test::NumberName(i.param.highest) + "StartsAt" +
                                    gw::test::NumberName(i.param.startLevel);
                         });

TEST_F(StartUpTest, LoadingAndSavingAgainWritesTheSameSixValues) {
    // The values are in field order: highest level, current gems, total gems, gems lost, distance,
    // plays until ad. All six differ, so two fields mixed up while loading or saving would show,
    // and 1234.5 is exact in a float, so comparing for equality is fair.
    Save s{17, 42, 99, 3, 1234.5f, 2};
    WriteSave(s);
    LoadMain();
    StepSeconds(3.1);
    Data().SaveGame();
    EXPECT_EQ(ReadSave(), s) << "gemsLost and playsUntilAd included";
    EXPECT_TRUE(Data().dataSaved);
}

TEST_F(StartUpTest, ARejectedFileIsMovedAsideAndStartUpGoesOnWithDefaults) {
    // A class record with another name: the same layout otherwise.
    auto bytes = SaveFile::Encode(Save{12, 5, 5, 0, 1, 0});
    // Four characters are searched for, which leaves out the literal's closing zero. Overwriting
    // one byte in place turns "Save" into "Xave" without changing any length, so the name is all
    // that differs.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin("Save"), std::begin("Save") + 4);
    ASSERT_NE(at, bytes.end());
    *at = 'X';
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the scene loads.
    std::ofstream(SavePath(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    LoadMain();
    StepSeconds(3.1);
    EXPECT_TRUE(IntroShown());
    EXPECT_TRUE(Data().dataLoaded);
    // The file held 12, so a 0 shows that nothing from the refused record was taken over.
    EXPECT_EQ(Data().highestLevelReached, 0);
    EXPECT_EQ(Diff().curLevel, SceneStartLevel());
    EXPECT_FALSE(std::filesystem::exists(SavePath()));
    EXPECT_TRUE(std::filesystem::exists(dataDir / "savedata.data.rejected"));
    bool warned = false;
    for (const auto& l : gw::Log::All())
        if (l.level == gw::LogLevel::Warning && l.text.find("rejected") != std::string::npos) warned = true;
    EXPECT_TRUE(warned);
}

TEST_F(StartUpTest, AFileThatCannotBeReadIsReportedKeptAndNeverSavedOver) {
    // A folder where the file goes stands for any file the game cannot read (root reads through
    // permissions; the store's own tests drop to another user for those).
    std::filesystem::create_directories(SavePath() / "inside");
    LoadMain();
    StepSeconds(3.1);
    EXPECT_TRUE(IntroShown()) << "start-up goes on with the defaults";
    EXPECT_EQ(Data().highestLevelReached, 0);
    // Start-up may have logged warnings of its own. Clearing them means the one found below comes
    // from the save.
    gw::Log::Clear();
    Data().highestLevelReached = 9;
    Data().SaveGame();
    // Saving goes through SaveWriter, so it is flushed before the disk and the log are looked at.
    SaveWriter::Get().Flush();
    // dataSaved means that saving is over, not that anything reached the disk.
    EXPECT_TRUE(Data().dataSaved) << "the end of a run still goes on";
    // The folder is neither moved aside like a rejected file nor replaced by the new save.
    EXPECT_TRUE(std::filesystem::is_directory(SavePath() / "inside"));
    bool warned = false;
    for (const auto& l : gw::Log::All())
        if (l.level == gw::LogLevel::Warning && l.text.find("not saved") != std::string::npos) warned = true;
    EXPECT_TRUE(warned) << "every save says it was not written";
}

TEST_F(StartUpTest, StoredValuesBeyondWhatTheGameHoldsAreClamped) {
    // One value too large, one below zero and one that is not a number. NaN fails every ordered
    // comparison, so clamping needs to handle it separately, and the expected distance is 0.
    WriteSave(Save{std::numeric_limits<int32_t>::max(), -4, 5, 0, std::numeric_limits<float>::quiet_NaN(), 0});
    LoadMain();
    Step(1);
    EXPECT_EQ(Data().highestLevelReached, Save::kMaxLevel);
    // The start level follows from the clamped level, not the stored one. Integer division drops
    // the remainder before multiplying back.
    EXPECT_EQ(Diff().curLevel, Save::kMaxLevel / 5 * 5);
    EXPECT_EQ(Data().curGemCount, 0);
    EXPECT_EQ(Data().distanceTravelled, 0.0f);
}

TEST_F(StartUpTest, DeleteDataRemovesTheFileBeforeLoading) {
    WriteSave(Save{12, 5, 5, 0, 1, 0});
    engine.ResetScene("Main");
    auto& o = scene().CreateObject("Data");
    // The object stays inactive until DELETEDATA is set, since activating it runs the load at
    // once, with no step in between.
    o.SetActive(false);
    auto& data = o.AddComponent<GameData>();
    data.DELETEDATA = true;
    o.SetActive(true);
    EXPECT_FALSE(std::filesystem::exists(SavePath()));
    // The flag clears itself, so one request deletes one time.
    EXPECT_FALSE(data.DELETEDATA);
    EXPECT_EQ(data.highestLevelReached, 0);
}

TEST_F(StartUpTest, LevelButtonsUnlockUpToTheHighestLevelOnceLoaded) {
    Save s;
    s.highestLevelReached = 10;
    WriteSave(s);
    LoadMain();
    StepSeconds(12.5);  // intro loops, exits and hands over to the menu
    ASSERT_TRUE(scene().Find("Canvas/MainMenu")->activeSelf());
    struct Row {
        int level;
        bool unlocked;
    };
    // A button is open when its level is at most the highest reached: with 10 stored, the button
    // for 10 is still open and 15 is the first locked one.
    for (Row r : {Row{0, true}, Row{5, true}, Row{10, true}, Row{15, false}, Row{50, false}}) {
        auto* b = scene().Find("Canvas/MainMenu/Levels/Level" + std::to_string(r.level))->GetComponent<gw::Button>();
        EXPECT_EQ(b->interactable, r.unlocked) << "level " << r.level;
    }
    // Choosing a level sets it and shows it.
    scene().Find("Canvas/MainMenu/Levels/Level5")->GetComponent<gw::Button>()->Click();
    EXPECT_EQ(Diff().curLevel, 5);
    EXPECT_EQ(MenuLevel(), "5");

    // Unlock all, then re-activating the menu re-evaluates every button.
    scene().Find("Canvas/MainMenu/UnlockAll")->GetComponent<gw::Button>()->Click();
    EXPECT_EQ(Data().highestLevelReached, 100);
    scene().Find("Canvas/MainMenu")->SetActive(false);
    scene().Find("Canvas/MainMenu")->SetActive(true);
    Step(1);
    EXPECT_TRUE(scene().Find("Canvas/MainMenu/Levels/Level50")->GetComponent<gw::Button>()->interactable);
}

TEST_F(StartUpTest, EndRunBanksGemsAndDistanceSavesAndReloads) {
    Save s{3, 10, 20, 1, 100.0f, 0};
    WriteSave(s);
    LoadMain();
    StepSeconds(3.1);
    auto* metrics = scene().Find("GameController")->GetComponent<CurrentRunMetrics>();
    // The run's figures have to be set before the death menu is shown, because its labels are
    // filled in on activation.
    metrics->gemsCollected = 7;
    metrics->distanceRan = 55.5f;
    auto* endRun = scene().Find("Canvas/DeathMenu/Panel/EndRun")->GetComponent<gw::Button>();
    scene().Find("Canvas/DeathMenu")->SetActive(true);
    EXPECT_EQ(scene().Find("Canvas/DeathMenu/Panel/Distance/Value")->GetComponent<gw::Text>()->text, "55.5");
    EXPECT_EQ(scene().Find("Canvas/DeathMenu/Panel/Gems/Value")->GetComponent<gw::Text>()->text, "7");
    endRun->Click();
    Save after = ReadSave();
    // The run is added to both gem counts, 10 + 7 = 17 and 20 + 7 = 27, and to the distance, 100 +
    // 55.5 = 155.5. Gems lost stay at 1.
    EXPECT_EQ(after.curGemCount, 17);
    EXPECT_EQ(after.totalGemsCollected, 27);
    EXPECT_FLOAT_EQ(after.distanceTravelled, 155.5f);
    EXPECT_EQ(after.gemsLost, 1);
    // Kept only to compare addresses. After the reload it must not be dereferenced.
    GameData* before = &Data();
    Step(1);  // the reload happens at the end of the frame
    ASSERT_NE(&Data(), before);
    EXPECT_EQ(scene().Find("GameController")->GetComponent<CurrentRunMetrics>()->gemsCollected, 0);
    EXPECT_TRUE(LoadingShown()) << "the scene starts again at the loading screen";
    // The new GameData needs a step of its own to read the file, which brings back the 17 gems
    // just banked.
    Step(1);
    EXPECT_EQ(Data().curGemCount, 17);
}

TEST_F(StartUpTest, DeathScreenLabelsAreEmptyWhileHidden) {
    LoadMain();
    auto* metrics = scene().Find("GameController")->GetComponent<CurrentRunMetrics>();
    metrics->distanceRan = 12.34f;
    metrics->bulletsAvoided = 9;
    auto* menu = scene().Find("Canvas/DeathMenu");
    menu->SetActive(true);
    // Distances are shown with one decimal, so 12.34 reads 12.3.
    EXPECT_EQ(scene().Find("Canvas/DeathMenu/Panel/Distance/Value")->GetComponent<gw::Text>()->text, "12.3");
    EXPECT_EQ(scene().Find("Canvas/DeathMenu/Panel/Bullets/Value")->GetComponent<gw::Text>()->text, "9");
    menu->SetActive(false);
    EXPECT_EQ(scene().Find("Canvas/DeathMenu/Panel/Distance/Value")->GetComponent<gw::Text>()->text, "");
}

}  // namespace
