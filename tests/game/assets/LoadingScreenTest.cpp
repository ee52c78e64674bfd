// The start-up loading screen: the game's assets come in through the asset loader while the bar
// fills, then the game scene opens; an asset that fails stops it with the file named on screen and
// in the log, and nothing waits forever.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/Sprite.h"
#include "engine/services/AssetLoader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "game/assets/AssetPreloader.h"
#include "tests/game/MainSceneDriver.h"
#include "tests/support/FixtureContent.h"

namespace {

// Drives the loading scene frame by frame through the scene driver, which sets component values
// with Send and reads them back with Get. The preloader on the Canvas keeps the counts and the
// done and failed flags, and the bar's fill follows its progress. Tests change the preloader's
// settings before the first frame, so that the altered asset list or scene name is the one used.
// After success the scene is replaced, so the preloader is looked up anew and can be null.
const std::string kBroken = gw::test::FixtureContent::Path("assets/broken.svg");

class LoadingScreen : public main_scene_test::MainSceneDriver {
protected:
    gw::test::FixtureContent content_;  // fixture files load as content
    LoadingScreen() : MainSceneDriver("Loading") {}
    // Null once the current scene has no Canvas or its Canvas has no preloader. The pointer must
    // not be kept across frames in which the scene may change.
    AssetPreloader* Preloader() {
        gw::GameObject* c = scene().Find("Canvas");
        return c ? c->GetComponent<AssetPreloader>() : nullptr;
    }
    float Fill() { return Get("Canvas/LoadingScreen/Bar/Fill", "Image", "fillAmount"); }
};

TEST_F(LoadingScreen, TheBarAdvancesAsAssetsFinish) {
    // With openScene off the loading scene stays after the last asset, so the bar and the
    // preloader can still be read when done is set.
    Send({{"op", "set"}, {"path", "Canvas"}, {"component", "AssetPreloader"}, {"values", {{"openScene", false}}}});
    EXPECT_FLOAT_EQ(Fill(), 0);
    std::vector<float> fills;
    for (int frame = 0; frame < 600 && !Preloader()->done; ++frame) {
        StepFrames(1);
        fills.push_back(Fill());
    }
    ASSERT_TRUE(Preloader()->done);
    EXPECT_EQ(Get("Canvas/LoadingScreen", "Image", "sprite"), "sprites/ui/loading_bg.svg") << "its picture came in too";
    ASSERT_GE(fills.size(), 3u) << "the bar should be seen filling over several frames";
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end()));
    EXPECT_LT(fills.front(), 0.5f);
    EXPECT_FLOAT_EQ(fills.back(), 1);
    size_t steps = 0;
    // Each comparison adds 1 when the bar rose since the frame before. Fills of 0, 0.2, 0.2, 0.6
    // and 1 would count 3.
    for (size_t i = 1; i < fills.size(); ++i) steps += fills[i] > fills[i - 1];
    EXPECT_GE(steps, 3u) << "it advances as assets finish, not all at once";
    EXPECT_EQ(Preloader()->loaded, Preloader()->total);
    EXPECT_EQ(gw::Log::CountErrors(), 0);
}

TEST_F(LoadingScreen, ThenTheGameOpensFromWarmCaches) {
    int frames = 0;
    // The scene is asked for its name on each pass because the object behind scene() changes when
    // the game opens. The frame limit ends the loop if that never happens.
    while (scene().name() == "Loading" && frames < 600) {
        StepFrames(1);
        ++frames;
    }
    ASSERT_EQ(scene().name(), "Main") << "the game should open once its assets are in";
    // The game scene starts behind its own loading screen, its bar full.
    EXPECT_TRUE(Active("Canvas/LoadingScreen"));
    EXPECT_FLOAT_EQ(Get("Canvas/LoadingScreen/Bar/Fill", "Image", "fillAmount").get<float>(), 1);
    EXPECT_TRUE(gw::AssetCache<gw::Sprite>::Has("sprites/bullets/small_cyan.svg"));
    // The opened scene must not have left a load waiting in the queue.
    EXPECT_EQ(engine.loader().pending(), 0u);
    EXPECT_EQ(gw::Log::CountErrors(), 0);
}

TEST_F(LoadingScreen, ItsFirstFrameDrawsBeforeItsOwnPictureIsIn) {
    StepFrames(1);
    EXPECT_TRUE(Get("Canvas/LoadingScreen", "Image", "sprite").is_null()) << "a plain colour first";
    for (int i = 0; i < 60 && Get("Canvas/LoadingScreen", "Image", "sprite").is_null(); ++i) StepFrames(1);
    EXPECT_EQ(Get("Canvas/LoadingScreen", "Image", "sprite"), "sprites/ui/loading_bg.svg");
    // If the picture were queued behind the game's assets, the preloader could be done by the time
    // it appears.
    EXPECT_FALSE(Preloader()->done) << "the picture comes first, ahead of the game's assets";
}

TEST_F(LoadingScreen, CountsWhatItLoads) {
    StepFrames(1);
    AssetPreloader* p = Preloader();
    ASSERT_NE(p, nullptr);
    EXPECT_GT(p->total, 50);
    EXPECT_GT(p->loaded, 0);
    // After a single frame the count lies strictly between 0 and the total, so the fill compared
    // below is a real fraction and not one of its end values.
    EXPECT_LT(p->loaded, p->total);
    EXPECT_FLOAT_EQ(Fill(), p->Progress());
}

TEST_F(LoadingScreen, AnAssetThatFailsNamesTheFileAndEndsTheLoading) {
    // The list is replaced by the one broken file, so the error can come from nothing else.
    Send({{"op", "set"}, {"path", "Canvas"}, {"component", "AssetPreloader"}, {"values", {{"assets", {kBroken}}}}});
    StepFrames(120);
    AssetPreloader* p = Preloader();
    ASSERT_NE(p, nullptr) << "the game is not opened";
    EXPECT_TRUE(p->failed);
    EXPECT_FALSE(p->done);
    EXPECT_EQ(p->error.rfind(kBroken, 0), 0u) << p->error;
    EXPECT_EQ(Get("Canvas/LoadingScreen/Loading", "Text", "text"), "LOADING FAILED");
    EXPECT_EQ(Get("Canvas/LoadingScreen/Detail", "Text", "text"), p->error);
    // The count must be exactly 1 before the log is searched, so a failure reported twice is
    // caught as well.
    ASSERT_EQ(gw::Log::CountErrors(), 1);
    bool named = false;
    for (const gw::LogLine& l : gw::Log::All())
        named |= l.level == gw::LogLevel::Error && l.text.find("loading stopped: " + kBroken) == 0;
    EXPECT_TRUE(named);
    // It stays put, saying so, and logs nothing more.
    StepFrames(300);
    EXPECT_EQ(scene().name(), "Loading");
    EXPECT_EQ(gw::Log::CountErrors(), 1);
}

// The asset list is left as it is and only the scene's name is wrong. The failure has to show
// within five frames, and the message gives the path built from the name, scenes/NoSuchScene.json.
TEST_F(LoadingScreen, ASceneThatCannotBeReadEndsTheLoadingToo) {
    Send({{"op", "set"}, {"path", "Canvas"}, {"component", "AssetPreloader"}, {"values", {{"scene", "NoSuchScene"}}}});
    StepFrames(5);
    AssetPreloader* p = Preloader();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->failed);
    EXPECT_NE(p->error.find("scenes/NoSuchScene.json"), std::string::npos) << p->error;
    EXPECT_EQ(gw::Log::CountErrors(), 1);
}

}  // namespace
