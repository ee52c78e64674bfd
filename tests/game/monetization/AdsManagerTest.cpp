// The game's advertisements on the local test provider: the interstitial every playsUntilAd-th
// counted play with the count kept in the save file, the rewarded continue that revives the
// character whatever the view's result, and the menu's banner with its start button.
#include <gtest/gtest.h>

#include <string>

#include "engine/services/TestAdvertising.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/monetization/AdsManager.h"
#include "game/monetization/BannerAds.h"
#include "game/progress/GameData.h"
#include "tests/game/player/PlayerFixture.h"
#include "tests/game/progress/ProgressFixture.h"
#include "tests/support/CaseName.h"

namespace {

using Kind = gw::TestAdSettings::Kind;

// Quick test advertisements: ready at once, a tenth of a second long.
void QuickAds(gw::TestAdvertising& ads, const char* fault = "none") {
    // The fault is a mode of the test provider, such as "never ready" or "skipped". It is set
    // before the service initializes, except where a test changes it later on purpose.
    ads.Configure(
        {{"readyDelaySeconds", 0.0}, {"interstitialSeconds", 0.1}, {"rewardedSeconds", 0.1}, {"fault", fault}});
}

// ---- the play counter -------------------------------------------------------------------------

class PlayCounter : public progress_test::ProgressFixture {
protected:
    // Set here, ahead of Start, so that the placements are ready within the two frames Start
    // allows.
    PlayCounter() { QuickAds(engine.advertising()); }

    // GameData and the AdsManager as the Main scene wires them; the save is read at once.
    void Start(int32_t playsUntilAd = 5) {
        // Can be called again after a scene reset: it builds new objects and takes the count from
        // the save file, not from the old AdsManager. A test that needs a stored count has to
        // write the save first.
        auto& diffObject = scene().CreateObject("Difficulty");
        // Inactive, because GameData needs only something to refer to here, not a running
        // difficulty.
        diffObject.SetActive(false);
        auto& diff = diffObject.AddComponent<ExperimentalDifficulty>();
        auto& adsObject = scene().CreateObject("AdManager");
        adsObject.SetTag("AdManager");
        ads = &adsObject.AddComponent<AdsManager>();
        ads->playsUntilAd = playsUntilAd;
        auto& o = scene().CreateObject("Canvas");
        // The canvas stays off until every reference is set. Activating it is what makes GameData
        // read the save and hand the count to the AdsManager, so a reference set after that would
        // come too late.
        o.SetActive(false);
        data = &o.AddComponent<GameData>();
        data->loadingScreen = &scene().CreateObject("Loading");
        data->intro = &scene().CreateObject("Intro");
        data->mainMenu = &scene().CreateObject("Menu");
        data->menuDisplay = &scene().CreateObject("Level").AddComponent<gw::Text>();
        data->diff = &diff;
        data->adsManager = ads;
        ads->gameData = data;
        o.SetActive(true);
        Step(2);  // the service initialized and its placements ready
    }
    // One counted play, and the frames until any interstitial has closed and the next is loaded.
    void Play() {
        // Each further play needs a loaded interstitial, so the loop waits for the one on screen
        // to close and the next to be ready. The limit of 60 frames ends the wait when the
        // provider is set never to be ready.
        ads->IncrementPlayCounter();
        for (int i = 0; i < 60 && (engine.advertising().covering() || !engine.advertising().IsReady("video")); ++i)
            Step();
    }
    // The cast is needed because the engine's advertising accessor cannot be called on a const
    // engine; nothing is changed through it.
    int Interstitials() const { return const_cast<gw::Engine&>(engine).advertising().shownCount(Kind::Interstitial); }

    AdsManager* ads = nullptr;
    GameData* data = nullptr;
};

// One row: the cadence and the stored count to begin with, the number of plays made, then the
// interstitials shown and the count left in the save file.
struct CadenceCase {
    const char* name;
    int32_t playsUntilAd, stored;
    int plays;
    int interstitials;
    int32_t saved;
};
void PrintTo(const CadenceCase& c, std::ostream* os) { *os << c.name; }

class Cadence : public PlayCounter, public ::testing::WithParamInterface<CadenceCase> {};

TEST_P(Cadence, EveryNthCountedPlayShowsTheInterstitialAndEachPlayIsSaved) {
    const CadenceCase& c = GetParam();
    Save s;
    s.playsUntilAd = c.stored;
    // Written before Start, which reads it.
    WriteSave(s);
    Start(c.playsUntilAd);
    EXPECT_EQ(ads->playCounter, c.stored);
    for (int i = 0; i < c.plays; ++i) Play();
    EXPECT_EQ(Interstitials(), c.interstitials);
    EXPECT_EQ(ads->playCounter, c.saved);
    // The file is read back as well, since a count kept only in memory would be lost with the
    // scene.
    EXPECT_EQ(ReadSave().playsUntilAd, c.saved);
}

// The count goes up first, is then compared with the cadence, and returns to 0 when an
// advertisement is due. Seven plays from none show one at the fifth and leave 2. A stored 8
// becomes 9, which is past 3, so it shows at once; a test for equality would miss it. With a
// cadence of 0 the first play already counts 1, so each play shows one.
INSTANTIATE_TEST_SUITE_P(Table, Cadence,
                         ::testing::Values(CadenceCase{"the fifth play after four stored", 5, 4, 1, 1, 0},
                                           CadenceCase{"ten plays from none", 5, 0, 10, 2, 0},
                                           CadenceCase{"seven plays from none", 5, 0, 7, 1, 2},
                                           CadenceCase{"four plays from none show nothing", 5, 0, 4, 0, 4},
                                           CadenceCase{"one play per advertisement", 1, 0, 3, 3, 0},
                                           CadenceCase{"zero plays per advertisement is every play", 0, 0, 2, 2, 0},
                                           CadenceCase{"a stored count past the cadence", 3, 8, 1, 1, 0}),
                         gw::test::ByName{});

TEST_F(PlayCounter, TheCountSurvivesARestart) {
    Start();
    Play();
    Play();
    Play();
    ASSERT_EQ(ReadSave().playsUntilAd, 3);
    // Throws away the AdsManager and GameData, leaving the save file as the only place the 3 can
    // come from. Two more plays then make five.
    engine.ResetScene("Main");
    Start();
    EXPECT_EQ(ads->playCounter, 3);
    Play();
    Play();
    EXPECT_EQ(Interstitials(), 1);
    EXPECT_EQ(ReadSave().playsUntilAd, 0);
}

TEST_F(PlayCounter, ANegativeSavedCounterLoadsAsZeroAndTheAdsManagerRefusesOne) {
    Save s;
    s.playsUntilAd = -7;
    WriteSave(s);
    Start();
    EXPECT_EQ(ads->playCounter, 0) << "loaded values are clamped before they reach the AdsManager";
    EXPECT_EQ(gw::Log::CountErrors(), 0);
    // A refused value leaves the counter as it was.
    EXPECT_FALSE(ads->SetPlayCounter(-1));
    EXPECT_EQ(ads->playCounter, 0);
}

TEST_F(PlayCounter, NoInterstitialReadyChangesNothingButTheAdvertisement) {
    // Replaces the fixture's settings before Start initializes the service.
    QuickAds(engine.advertising(), "never ready");
    Start(1);
    Play();
    EXPECT_EQ(Interstitials(), 0);
    EXPECT_EQ(ReadSave().playsUntilAd, 0) << "the count starts again all the same";
}

// ---- the rewarded continue ----------------------------------------------------------------------

class RewardedContinue : public player_test::PlayerTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter is the provider's fault, so the same revival is tested after a full view, a
    // skipped one, a failed one and none at all.
    RewardedContinue() {
        QuickAds(engine.advertising(), GetParam());
        auto& o = scene().CreateObject("AdManager");
        o.SetTag("AdManager");
        ads = &o.AddComponent<AdsManager>();
        Step(2);
    }
    AdsManager* ads = nullptr;
};

TEST_P(RewardedContinue, RevivesTheCharacterOneFrameAfterTheViewWhateverItsResult) {
    // A touch and its release get a run going first, so that the later check of started has
    // something to see cleared.
    Touch(gw::TouchPhase::Began, {0, 0});
    Touch(gw::TouchPhase::Ended, {0, 0});
    // Shrunk so that the return to startingSize can be told from a scale that was never touched.
    player->transform().SetLocalScale({0.6f, 0.6f, 1});
    player->KillPlayer("Bullet");
    // Gives the death time to finish, so that the character is dead before the continue is asked
    // for.
    RealSeconds(1.1);
    ASSERT_TRUE(player->dead);
    ads->RewardedAd(&player->gameObject());
    EXPECT_FALSE(player->gameObject().activeSelf()) << "off until the next frame";
    EXPECT_EQ(ads->player.Get(), &player->gameObject());
    // The clock's frame count shows whether the game moved on. Step is still called under the
    // advertisement, but the count has to stay the same.
    const uint64_t frame = clock().frameCount();
    // Where the fault means nothing covers the game, the loop ends at once and the same checks
    // follow.
    for (int i = 0; i < 120 && engine.advertising().covering(); ++i) {
        Step();
        EXPECT_FALSE(player->gameObject().activeSelf()) << "the game waits under the advertisement";
    }
    ASSERT_FALSE(engine.advertising().covering());
    EXPECT_EQ(clock().frameCount(), frame);
    // The first game frame after the view brings the character back: active, alive, at full size
    // and at the origin, but waiting for a touch.
    Step();
    EXPECT_TRUE(player->gameObject().activeSelf());
    EXPECT_FALSE(player->dead);
    EXPECT_FALSE(player->started) << "the next touch starts the run again";
    EXPECT_EQ(player->transform().localScale(), player->startingSize);
    EXPECT_NEAR(player->transform().position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(player->transform().position().y, 0.0f, 1e-4f);
    EXPECT_EQ(Errors(), 0);
    Touch(gw::TouchPhase::Began, {1, 1});
    EXPECT_TRUE(player->started);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, RewardedContinue,
                         ::testing::Values("none", "never ready", "error", "skipped", "failed"),
                         [](const auto& i) { return gw::test::CaseName(i.param); });

// ---- the banner -------------------------------------------------------------------------------

class Banner : public gw::test::EngineFixture {
protected:
    Banner() {
        RegisterGameComponents();
        // Half a second of loading is 30 steps, long enough for the tests to act before the banner
        // is ready.
        engine.advertising().Configure({{"readyDelaySeconds", 0.5}, {"fault", "none"}});
        start = &scene().CreateObject("Start").AddComponent<gw::Button>();
        start->interactable = false;  // to see BannerAds make it so
        banner = &scene().CreateObject("AdManager").AddComponent<BannerAds>();
        banner->startBtn = start;
        Step();  // initializes the service
    }
    bool Visible() { return engine.advertising().bannerVisible(); }

    gw::Button* start = nullptr;
    BannerAds* banner = nullptr;
};

TEST_F(Banner, ShowsOnceReadyAndThenMakesTheStartButtonInteractable) {
    banner->ShowBanner();
    // 20 steps are a third of a second, short of the 0.5 s delay; the next 20 take it past.
    Step(20);
    EXPECT_FALSE(Visible()) << "still loading";
    EXPECT_FALSE(start->interactable);
    Step(20);
    EXPECT_TRUE(Visible());
    EXPECT_TRUE(start->interactable);
    EXPECT_EQ(engine.advertising().Status()["banner"]["position"], "bottom centre");
    banner->HideBanner();
    EXPECT_FALSE(Visible());
    // Hiding also disables the component, besides taking the banner down.
    EXPECT_FALSE(banner->enabled());
}

TEST_F(Banner, HidingItWhileItWaitsMeansItNeverShows) {
    banner->ShowBanner();
    // Hidden well inside the loading time. The 60 steps after it go past the moment the banner
    // would have appeared.
    Step(10);
    banner->HideBanner();
    Step(60);
    EXPECT_FALSE(Visible());
    EXPECT_FALSE(start->interactable) << "left as the scene set it";
    EXPECT_EQ(banner->SequenceCount(), 0u) << "the waiting stopped";
}

TEST_F(Banner, ABannerThatNeverLoadsLeavesTheStartButtonAsTheSceneSetIt) {
    // The service is already initialized with a working banner on its way; from here on it never
    // becomes ready.
    engine.advertising().Configure({{"fault", "never ready"}});
    banner->ShowBanner();
    Step(120);
    EXPECT_FALSE(Visible());
    EXPECT_FALSE(start->interactable);
    // One sequence, not one more for each frame waited.
    EXPECT_EQ(banner->SequenceCount(), 1u) << "still waiting, a frame at a time";
}

TEST_F(Banner, ABannerGoesWithTheSceneThatPutItUp) {
    banner->ShowBanner();
    Step(40);
    ASSERT_TRUE(Visible());
    // The banner belongs to the engine's service and not to the scene, so nothing but its removal
    // on the reset would take it off the screen.
    engine.ResetScene("Other");
    EXPECT_FALSE(Visible());
}

}  // namespace
