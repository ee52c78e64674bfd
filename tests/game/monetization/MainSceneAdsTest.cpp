// The Main scene's own bindings of the advertisements: the banner under the menu and the start
// button beside it, a play counted when a run starts, and the death menu's Continue, which shows
// the rewarded advertisement and puts the character back on the course with the run intact.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/services/TestAdvertising.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Canvas.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/monetization/AdsManager.h"
#include "game/player/DragPlayer.h"
#include "game/progress/CurrentRunMetrics.h"
#include "tests/game/progress/ProgressFixture.h"

namespace {

// Loads the real Main scene and drives it by scripted touches and button clicks, so a binding
// broken in the scene's data fails here even if the components work. The accessors look their
// objects up afresh on each call, and dereference the result without a check.
class MainSceneAds : public progress_test::ProgressFixture {
protected:
    // Provider settings and a save have to be in place before this call, which runs through
    // loading and reads them. A failed ASSERT here leaves only this helper, and the test goes on.
    void LoadMain() {
        engine.LoadSceneNow("Main");
        StepSeconds(16);  // loading, the intro, the menu
        ASSERT_TRUE(scene().Find("Canvas/MainMenu")->activeInHierarchy());
    }
    gw::TestAdvertising& Ads() { return engine.advertising(); }
    DragPlayer& Player() { return *scene().FindWithTag("Player")->GetComponent<DragPlayer>(); }
    AdsManager& Manager() { return *scene().FindWithTag("AdManager")->GetComponent<AdsManager>(); }
    CurrentRunMetrics& Metrics() { return *scene().FindWithTag("GameController")->GetComponent<CurrentRunMetrics>(); }
    gw::Button& StartButton() { return *scene().Find("Canvas/MainMenu/StartLevel")->GetComponent<gw::Button>(); }
    // The touch is seen by the game in the one frame stepped here.
    void Touch(gw::TouchPhase phase, gw::vec2 at) {
        engine.input().ScriptTouch(phase, at.x, at.y);
        Step();
    }
};

TEST_F(MainSceneAds, TheMenuShowsTheBannerAndItsStartButtonAlwaysWorks) {
    // Set before the scene loads, so that the menu never has a banner to show.
    Ads().Configure({{"fault", "never ready"}});
    LoadMain();
    EXPECT_FALSE(Ads().bannerVisible());
    EXPECT_TRUE(StartButton().interactable) << "no banner, and the game can still be started";
    // Taken from the laid-out button, so the touch still hits it if the menu is rearranged.
    gw::vec2 at = gw::UiScreenRect(StartButton().gameObject()).center();
    Touch(gw::TouchPhase::Began, at);
    EXPECT_FALSE(Player().started) << "the press is the button's";
    // A button clicks on release, so the run starts here and not at the press.
    Touch(gw::TouchPhase::Ended, at);
    EXPECT_TRUE(Player().started) << "its click starts the run";
    EXPECT_FALSE(scene().Find("Canvas/MainMenu")->activeInHierarchy());
    EXPECT_EQ(Manager().playCounter, 1) << "a run started is a play";
    EXPECT_EQ(ReadSave().playsUntilAd, 1);
    EXPECT_EQ(gw::Log::CountErrors(), 0);
}

TEST_F(MainSceneAds, TheBannerIsUpOnTheMenuAndGoesWhenTheRunStarts) {
    LoadMain();
    EXPECT_TRUE(Ads().bannerVisible());
    // A press away from the start button starts the run at once, without waiting for the release.
    Touch(gw::TouchPhase::Began, {540, 1250});
    ASSERT_TRUE(Player().started);
    EXPECT_FALSE(Ads().bannerVisible());
}

TEST_F(MainSceneAds, TheFifthPlayShowsTheInterstitialAsTheRunStarts) {
    Save s;
    // Four stored and the one started here make five, so the interstitial is due and the count
    // returns to 0.
    s.playsUntilAd = 4;
    WriteSave(s);
    LoadMain();
    Touch(gw::TouchPhase::Began, {540, 1250});
    EXPECT_EQ(Ads().showingPlacement(), "video");
    EXPECT_EQ(ReadSave().playsUntilAd, 0);
    const float distance = Metrics().distanceRan;
    // A second of steps under the advertisement, in which the distance must not change at all.
    Step(60);
    EXPECT_EQ(Metrics().distanceRan, distance) << "the course waits under the advertisement";
    // Closing it by its own button lets the same run go on.
    EXPECT_TRUE(Ads().Press("close"));
    Step(30);
    EXPECT_GT(Metrics().distanceRan, distance);
}

TEST_F(MainSceneAds, ContinueShowsTheRewardedAdAndTheRunGoesOnWhereItWas) {
    // About 60 steps of advertisement, well inside the 120 the loop below allows.
    Ads().Configure({{"rewardedSeconds", 1.0}});
    LoadMain();
    Touch(gw::TouchPhase::Began, {540, 1250});
    Step(120);
    // Read before the death, to show later that continuing does not set the difficulty back.
    const int32_t level = scene().Find("DifficultyController")->GetComponent<ExperimentalDifficulty>()->curLevel;
    DragPlayer& p = Player();  // inactive, and so not found by its tag, while it is revived
    // Invincibility would keep the character from being killed.
    p.invincible = false;
    p.KillPlayer("Bullet");
    // The death menu appears only after the death has played out.
    StepSeconds(1.2);
    gw::GameObject* menu = scene().Find("Canvas/DeathMenu");
    ASSERT_TRUE(menu->activeInHierarchy());
    const float distance = Metrics().distanceRan;
    ASSERT_GT(distance, 0.0f);
    Touch(gw::TouchPhase::Ended, {540, 1250});
    // Clicked through the button, so the scene's own binding from Continue to the AdsManager is
    // what is tested.
    scene().Find("Canvas/DeathMenu/Panel/Continue")->GetComponent<gw::Button>()->Click();
    EXPECT_EQ(Ads().showingPlacement(), "rewardedVideo");
    EXPECT_FALSE(menu->activeInHierarchy());
    EXPECT_FALSE(p.gameObject().activeSelf());
    for (int i = 0; i < 120 && Ads().covering(); ++i) Step();
    // The revival happens in the first game frame after the advertisement.
    Step();
    EXPECT_TRUE(p.gameObject().activeSelf());
    EXPECT_FALSE(p.dead);
    EXPECT_EQ(Metrics().distanceRan, distance) << "the run's metrics stay";
    // The revived character waits for a touch, as at the start of a run; no new run is begun, so
    // level, distance and play count carry on.
    Touch(gw::TouchPhase::Began, {540, 1250});
    EXPECT_TRUE(p.started);
    EXPECT_EQ(scene().Find("DifficultyController")->GetComponent<ExperimentalDifficulty>()->curLevel, level);
    Step(60);
    EXPECT_GT(Metrics().distanceRan, distance) << "the course runs again";
    EXPECT_EQ(Manager().playCounter, 1) << "a continued run is the same play";
    EXPECT_EQ(gw::Log::CountErrors(), 0);
}

}  // namespace
