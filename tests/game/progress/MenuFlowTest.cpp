// The way into a run and back, played on the real Main scene through the driver: presses before
// the menu is up, the menu's level buttons and label, the first-run hint, the music switch, and
// how quickly End Run brings the menu back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "game/progress/AudioController.h"
#include "tests/game/MainSceneDriver.h"
#include "tests/support/CaseName.h"

namespace {

// Drives the game through the driver's operations, naming objects by scene path. StartRun needs
// the main menu to be up, usually through StepToMenu, and EndRun needs a run in progress. An
// ASSERT that fails inside these helpers leaves only the helper, and the calling test goes on.
class MenuFlow : public main_scene_test::MainSceneDriver {
protected:
    bool Started() { return Get("Player", "DragPlayer", "started"); }
    std::string Text(const std::string& path) { return Get(path, "Text", "text"); }
    // Adding 0.5 rounds to the nearest frame at 60 a second: 0.02 s is 1.2 frames and becomes 1,
    // and 2.9 s becomes 174.
    void StepSeconds(double s) { StepFrames(static_cast<int>(s * 60 + 0.5)); }
    void StartRun() {
        Tap(540, 1500);
        ASSERT_TRUE(Started());
    }
    // Dies and presses End Run once the death menu is up; the scene reloads at the frame's end.
    void EndRun() {
        Send({{"op", "call"},
              {"path", "Player"},
              {"component", "DragPlayer"},
              {"method", "KillPlayer"},
              {"args", {"Bullet"}}});
        // The death menu does not come up at once, so this looks every 30 frames and stops when it
        // is there. The limit of 20 rounds is 600 frames, or ten seconds, after which the ASSERT
        // below reports the failure.
        for (int i = 0; i < 20 && !Active("Canvas/DeathMenu"); ++i) StepFrames(30);
        ASSERT_TRUE(Active("Canvas/DeathMenu"));
        Send({{"op", "click"}, {"path", "Canvas/DeathMenu/Panel/EndRun"}});
        StepFrames(1);
    }
};

struct PressCase {
    // Used by ByName for the test's name, so it should hold only letters, digits and underscores.
    const char* name;
    double atSeconds;  // after the scene opened
    float x, y;
};

class PressBeforeTheMenu : public MenuFlow, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressBeforeTheMenu, StartsNoRun) {
    const PressCase& c = GetParam();
    StepSeconds(c.atSeconds);
    // Makes sure the press really lands while the loading screen is up. Otherwise the case would
    // prove nothing.
    ASSERT_TRUE(Active("Canvas/LoadingScreen"));
    Tap(c.x, c.y);
    // Gives a late start time to show itself. For the press at 2.9 s this runs on to 3.4 s, past
    // the change from loading screen to intro.
    StepSeconds(0.5);
    EXPECT_FALSE(Started()) << "a press on the loading screen reaches no run behind it";
    StepToMenu();
    EXPECT_FALSE(Started()) << "the run waits for a press on the menu";
    // A press on the menu does start a run, so the checks above did not pass merely because
    // touches have no effect.
    StartRun();
}

INSTANTIATE_TEST_SUITE_P(Table, PressBeforeTheMenu,
                         ::testing::Values(PressCase{"FirstFrame", 0.02, 540, 960},
                                           PressCase{"OneSecondInOnTheCourse", 1.0, 540, 1500},
                                           PressCase{"TwoSecondsInAtTheTop", 2.0, 300, 200},
                                           PressCase{"JustBeforeTheIntro", 2.9, 900, 1700}),
                         gw::test::ByName{});

// A finger that went down on the loading screen and then drags moves nothing: the character does
// not jump under it (with the offsets of some earlier press) and cannot be dragged into the water
// before any run has started.
TEST_F(MenuFlow, ADragThatBeganOnTheLoadingScreenMovesNothing) {
    StepSeconds(1.0);
    ASSERT_TRUE(Active("Canvas/LoadingScreen"));
    auto where = [&] { return Send({{"op", "get"}, {"path", "Player"}})["position"]; };
    // The whole position is compared exactly, so even a slight movement fails the test.
    const nlohmann::json before = where();
    Touch("began", 900, 250);
    StepFrames(1);
    // The finger goes from (900, 250) to (544, 517) in 90 frames. With the second before it that
    // makes about 2.5 s, so the drag ends while the loading screen is still up.
    for (int i = 0; i < 90; ++i) {
        Touch("moved", 900 - 4.0f * i, 250 + 3.0f * i);
        StepFrames(1);
    }
    EXPECT_EQ(where(), before) << "the character stays where the scene put it";
    EXPECT_FALSE(Get("Player", "DragPlayer", "dead").get<bool>());
    EXPECT_FALSE(Active("Canvas/DeathMenu"));
    // The finger has to be lifted here so that the tap in StartRun counts as a new press.
    Touch("ended", 540, 520);
    StepToMenu();
    StartRun();
}

// From the program's own first scene: presses all through the first three seconds, on the
// asset loading screen and then on the game's own, start nothing.
class PressFromTheFirstScene : public MenuFlow {
protected:
    // The base class is constructed first, so this load replaces whatever scene its constructor
    // opened.
    PressFromTheFirstScene() { Send({{"op", "load"}, {"scene", "Loading"}}); }
};

TEST_F(PressFromTheFirstScene, StartsNoRunInTheFirstThreeSeconds) {
    ASSERT_EQ(scene().name(), "Loading");
    bool sawMain = false;
    // Eighteen presses, with x moving from 200 to 710, so that the result does not hang on one
    // spot of the screen.
    for (int frame = 0; frame < 180; frame += 10) {
        Tap(200.0f + static_cast<float>(frame) * 3.0f, 1500.0f);
        StepFrames(8);
        // The player is asked about only once Main is open. sawMain then guards against a loop
        // that passes without having checked anything.
        if (scene().name() == "Main") {
            sawMain = true;
            EXPECT_FALSE(Started()) << "frame " << frame;
        }
    }
    ASSERT_TRUE(sawMain) << "the game scene opens within the three seconds";
    StepToMenu();
    EXPECT_FALSE(Started());
}

TEST_F(MenuFlow, UnlockAllOpensEveryLevelAtOnceAndLockedLevelsShowALock) {
    StepToMenu();
    EXPECT_TRUE(Get("Canvas/MainMenu/Levels/Level0", "Button", "interactable"));
    EXPECT_FALSE(Active("Canvas/MainMenu/Levels/Level0/Lock"));
    for (const char* level : {"Level5", "Level25", "Level50"}) {
        const std::string b = std::string("Canvas/MainMenu/Levels/") + level;
        EXPECT_FALSE(Get(b, "Button", "interactable")) << level;
        EXPECT_TRUE(Active(b + "/Lock")) << level << " looks locked";
    }
    Send({{"op", "click"}, {"path", "Canvas/MainMenu/UnlockAll"}});
    StepFrames(1);
    for (const char* level : {"Level5", "Level25", "Level50"}) {
        const std::string b = std::string("Canvas/MainMenu/Levels/") + level;
        EXPECT_TRUE(Get(b, "Button", "interactable")) << level << " opens without leaving the menu";
        EXPECT_FALSE(Active(b + "/Lock")) << level;
    }
    // The click shows that the button works after unlocking and does not just look open.
    Send({{"op", "click"}, {"path", "Canvas/MainMenu/Levels/Level50"}});
    EXPECT_EQ(Text("Canvas/MainMenu/StartLevel/Value"), "50");
}

TEST_F(MenuFlow, ALevelButtonListensOnceHoweverOftenTheMenuIsShown) {
    StepToMenu();
    gw::GameObject* menu = scene().Find("Canvas/MainMenu");
    gw::GameObject* row = scene().Find("Canvas/MainMenu/Levels/Level0");
    ASSERT_TRUE(menu && row);
    // The count is compared with the first showing, not with a fixed number. If every activation
    // added a listener, three more showings would leave three extra, and one click would run the
    // handler several times.
    const size_t before = row->GetComponent<gw::Button>()->onClick.listenerCount();
    for (int i = 0; i < 3; ++i) {
        menu->SetActive(false);
        StepFrames(1);
        menu->SetActive(true);
        StepFrames(1);
    }
    EXPECT_EQ(row->GetComponent<gw::Button>()->onClick.listenerCount(), before);
    Send({{"op", "click"}, {"path", "Canvas/MainMenu/Levels/Level0"}});
    EXPECT_EQ(Text("Canvas/MainMenu/StartLevel/Value"), "0");
}

TEST_F(MenuFlow, TheStartLabelSaysTheLevelTheRunPlays) {
    StepToMenu();
    const std::string label = Text("Canvas/MainMenu/StartLevel/Value");
    EXPECT_EQ(label, std::to_string(Get("DifficultyController", "ExperimentalDifficulty", "curLevel").get<int>()));
    StartRun();
    StepFrames(2);
    // The label was read before the run began, so this ties the menu's promise to the level shown
    // during play.
    EXPECT_EQ(Text("Canvas/HUD/Level/Value"), label);
}

TEST_F(MenuFlow, TheFirstRunHintTellsTheRulesUntilARunStarts) {
    StepToMenu();
    ASSERT_TRUE(Active("Canvas/MainMenu/FirstRunHint"));
    const std::string rules = Text("Canvas/MainMenu/FirstRunHint/Caption");
    // Only key words are looked for, so the hint can be reworded around them. The search is
    // case-sensitive.
    for (const char* rule : {"Drag", "Lift", "stone", "Gems", "shield", "buy"})
        EXPECT_NE(rules.find(rule), std::string::npos) << "the hint says: " << rule;
    StartRun();
    StepFrames(1);
    EXPECT_FALSE(Active("Canvas/MainMenu/FirstRunHint"));
    EndRun();
    StepToMenu();
    gw::GameObject* hint = scene().Find("Canvas/MainMenu/FirstRunHint");
    // The hint may be gone, hidden by itself or a parent, or marked destroyed but still found. The
    // null check has to come first, as the others use the pointer.
    EXPECT_TRUE(!hint || !hint->activeInHierarchy() || hint->IsDestroyed()) << "a played run has left its trace";
}

// The first run opens with a short prompt under the character that the next press takes away;
// a later run has none.
TEST_F(MenuFlow, TheFirstRunsPromptGoesAtTheNextPressAndNeverComesBack) {
    StepToMenu();
    StartRun();
    StepFrames(2);
    ASSERT_TRUE(Active("Canvas/HUD/FirstRunPrompt")) << "the tap that started the run left the prompt";
    const std::string prompt = Text("Canvas/HUD/FirstRunPrompt/Caption");
    EXPECT_NE(prompt.find("DRAG"), std::string::npos);
    EXPECT_NE(prompt.find("SLOW TIME"), std::string::npos);
    // The finger only goes down here and is lifted after the check, so the prompt must go on the
    // press itself and not on the release.
    Touch("began", 540, 1500);
    StepFrames(2);
    gw::GameObject* shown = scene().Find("Canvas/HUD/FirstRunPrompt");
    EXPECT_TRUE(!shown || shown->IsDestroyed()) << "a press takes the prompt away";
    Touch("ended", 540, 1500);
    EndRun();
    StepToMenu();
    StartRun();
    StepFrames(2);
    gw::GameObject* again = scene().Find("Canvas/HUD/FirstRunPrompt");
    EXPECT_TRUE(!again || !again->activeInHierarchy() || again->IsDestroyed()) << "only the first run has it";
}

TEST_F(MenuFlow, EndRunBringsTheMenuBackAfterTheLoadingScreenAlone) {
    StepToMenu();
    StartRun();
    EndRun();
    int frames = 0;
    // The limit of 1200 frames, twenty seconds, turns a menu that never appears into a failure
    // instead of an endless loop.
    while (!Active("Canvas/MainMenu") && frames < 1200) {
        StepFrames(1);
        ++frames;
    }
    // Counting starts after the frame in which EndRun reloads the scene. Three seconds are 180
    // frames, so 175 to 185 are accepted.
    EXPECT_LE(frames, 3 * 60 + 5) << "three seconds of loading screen, then the menu, no intro to sit through";
    EXPECT_GE(frames, 3 * 60 - 5) << "the loading screen keeps its three seconds";
    StartRun();
}

TEST_F(MenuFlow, TheMusicSwitchSurvivesEndRun) {
    StepToMenu();
    Send({{"op", "click"}, {"path", "Canvas/MainMenu/Music"}});
    ASSERT_TRUE(Get("AudioManager", "AudioController", "muteMusic"));
    StartRun();
    EndRun();
    StepToMenu();
    EXPECT_TRUE(Get("AudioManager", "AudioController", "muteMusic"));
    // The toggle shows music on, while muteMusic means off, so the two are always expected to be
    // opposite.
    EXPECT_FALSE(Get("Canvas/MainMenu/Music", "Toggle", "isOn")) << "the switch shows the music off";
    EXPECT_TRUE(AudioController::KeptMute(dataDir.string())) << "kept for the next start of the game";
    // Switching back checks that turning the music on is stored as well, not only turning it off.
    Send({{"op", "click"}, {"path", "Canvas/MainMenu/Music"}});
    EXPECT_FALSE(Get("AudioManager", "AudioController", "muteMusic"));
    EXPECT_FALSE(AudioController::KeptMute(dataDir.string()));
}

TEST_F(MenuFlow, AGameStartedAfterTheMusicWasSwitchedOffStartsWithItOff) {
    // What the last session kept, as a fresh start of the program finds it.
    ASSERT_TRUE(AudioController::KeepMute(dataDir.string(), true));
    // Main is loaded again after the setting was written, so that its start-up finds the stored
    // value.
    Send({{"op", "load"}, {"scene", "Main"}});
    StepFrames(1);
    EXPECT_TRUE(Get("AudioManager", "AudioController", "muteMusic"));
    StepToMenu();
    EXPECT_FALSE(Get("Canvas/MainMenu/Music", "Toggle", "isOn"));
}

}  // namespace
