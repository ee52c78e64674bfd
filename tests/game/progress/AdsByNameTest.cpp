// Progress and the advertising components, which are not part of the game yet: stand-ins
// registered under their names show what GameData and CurrentRunMetrics hand over and call,
// so the typed components that replace AdsByName keep the same contract.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Fields.h"
#include "engine/scene/Methods.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Text.h"
#include "game/difficulty/ExperimentalDifficulty.h"
#include "game/progress/CurrentRunMetrics.h"
#include "game/progress/GameData.h"
#include "tests/game/progress/ProgressFixture.h"

namespace {

class StandInAdsManager : public gw::Component {
public:
    int32_t playCounter = 0;
    std::vector<std::string> rewarded;  // names of the objects revived after a rewarded ad

    void Describe(gw::Fields& f) override {
        f("playCounter", playCounter);
        // A counter past 1000 is refused, as a store service would refuse it. (Below zero never
        // reaches it: loaded values are clamped first.)
        if (playCounter > 1000) throw gw::EngineError("playCounter past 1000");
    }
    void Bind(gw::Methods& m) override { m("RewardedAd", &StandInAdsManager::RewardedAd); }
    void RewardedAd(gw::Ref<gw::GameObject> player) { rewarded.push_back(player->name()); }
};

class StandInBannerAds : public gw::Component {
public:
    int starts = 0;
    void Bind(gw::Methods& m) override { m("Banner", &StandInBannerAds::Banner); }
    gw::Sequence Banner() {
        ++starts;
        co_await gw::NextFrame{};
    }
};

class AdsByNameTest : public progress_test::ProgressFixture {
protected:
    AdsByNameTest() {
        gw::TypeRegistry::Register<StandInAdsManager>("AdsManager");
        gw::TypeRegistry::Register<StandInBannerAds>("BannerAds");
        auto& adsObject = scene().CreateObject("Ads");
        adsObject.SetTag("AdManager");
        ads = &adsObject.AddComponent<StandInAdsManager>();
        banner = &scene().CreateObject("Banner").AddComponent<StandInBannerAds>();
        auto& diffObject = scene().CreateObject("Difficulty");
        diffObject.SetActive(false);  // its run never starts here; GameData only writes its level
        diff = &diffObject.AddComponent<ExperimentalDifficulty>();
    }

    // A GameData wired to the stand-ins and to plain panels; its load runs at once.
    GameData& StartGameData() {
        auto& o = scene().CreateObject("Data");
        o.SetActive(false);
        GameData& d = o.AddComponent<GameData>();
        d.loadingScreen = &scene().CreateObject("Loading");
        d.intro = &scene().CreateObject("Intro");
        d.mainMenu = &scene().CreateObject("Menu");
        d.menuDisplay = &scene().CreateObject("Level").AddComponent<gw::Text>();
        d.diff = diff;
        d.adsManager = &ads->gameObject();
        d.BannerAds = &banner->gameObject();
        o.SetActive(true);
        return d;
    }

    StandInAdsManager* ads = nullptr;
    StandInBannerAds* banner = nullptr;
    ExperimentalDifficulty* diff = nullptr;
};

TEST_F(AdsByNameTest, TheSavedCounterGoesToTheAdsManagerAndComesBackWithEachSave) {
    Save s;
    s.playsUntilAd = 2;
    WriteSave(s);
    GameData& data = StartGameData();
    EXPECT_EQ(ads->playCounter, 2);
    ads->playCounter = 3;  // a counted play
    data.SaveGame();
    EXPECT_EQ(ReadSave().playsUntilAd, 3);
}

TEST_F(AdsByNameTest, ACounterTheAdsManagerRefusesBecomesFour) {
    Save s;
    s.playsUntilAd = 5000;
    WriteSave(s);
    StartGameData();
    EXPECT_EQ(ads->playCounter, 4);
    EXPECT_EQ(gw::Log::CountErrors(), 0);
}

TEST_F(AdsByNameTest, TheMenuStartsTheBannerSequence) {
    GameData& data = StartGameData();
    data.SetMainMenu();
    Step(2);
    EXPECT_EQ(banner->starts, 1);
    EXPECT_TRUE(data.mainMenu->activeSelf());
}

TEST_F(AdsByNameTest, ContinuingShowsTheRewardedAdForThePlayer) {
    auto& player = scene().CreateObject("Player");
    player.SetTag("Player");
    auto& metrics = scene().CreateObject("GameController").AddComponent<CurrentRunMetrics>();
    metrics.AfterDeathResume();
    EXPECT_EQ(ads->rewarded, std::vector<std::string>{"Player"});
    // An ad object without the AdsManager is a fault that names it, and nothing is shown.
    ads->gameObject().SetTag("Untagged");
    auto& bare = scene().CreateObject("BareAds");
    bare.SetTag("AdManager");
    EXPECT_THROW(metrics.AfterDeathResume(), gw::EngineError);
    EXPECT_EQ(ads->rewarded.size(), 1u);
}

}  // namespace
