// The asynchronous asset loader: decodes away from the main thread, finishes in the frame's pump
// in request order, fails with the file named, and builds instances under their parent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/app/EngineComponents.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Content.h"
#include "engine/core/ContentError.h"
#include "engine/data/Template.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/services/AssetLoader.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/FixtureContent.h"

namespace gw::test {
namespace {

// A template of engine components only.
const std::string kGlint = FixtureContent::Path("templates/Glint.json");

class AssetLoaderTest : public EngineFixture {
protected:
    // The caches are shared by the whole process, and a cached path finishes inside Load. Without
    // the erasing, an asset left by an earlier test would break the checks that a load is not
    // finished yet.
    AssetLoaderTest() {
        RegisterEngineComponents();
        // Loads in these tests start cold.
        for (const char* p : {"sprites/gems/gem.svg", "sprites/gems/sparkle.svg", "sprites/ui/heart.svg"})
            AssetCache<Sprite>::Erase(p);
        AssetCache<AudioClip>::Erase("sounds/hit.json");
        AssetCache<Template>::Erase(kGlint);
    }
    // The engine's own loader, which Step drives. Tests that make a loader of their own have to
    // pump it themselves.
    AssetLoader& loader() { return engine.loader(); }
    FixtureContent content_;  // fixture files load as content
};

// A sequence that waits for a load, as game code does, and notes where and when it resumed.
class Awaiter : public Component {
public:
    // Must be set before Wait is started, since the first step already awaits it.
    AssetLoad load;
    bool resumed = false;
    // Compared with the test's thread, to show that decoding elsewhere does not move the sequence
    // to a worker.
    std::thread::id thread;
    uint64_t frame = 0;
    Sequence Wait() {
        co_await load;
        resumed = true;
        thread = std::this_thread::get_id();
        frame = Engine::Get().clock().frameCount();
    }
};

TEST_F(AssetLoaderTest, ALoadFinishesInTheFramePumpAndResumesItsSequenceOnTheMainThread) {
    AssetLoad l = loader().Load("sprites/gems/gem.svg");
    EXPECT_FALSE(l.finished()) << "decoded elsewhere, finished in a frame";
    EXPECT_FALSE(AssetCache<Sprite>::Has("sprites/gems/gem.svg"));
    auto& waiter = scene().CreateObject("W").AddComponent<Awaiter>();
    waiter.load = l;
    waiter.StartSequence(waiter.Wait());
    EXPECT_FALSE(waiter.resumed);
    Step();
    ASSERT_TRUE(l.finished());
    EXPECT_FALSE(l.failed()) << l.error();
    EXPECT_TRUE(waiter.resumed) << "in the frame it finished";
    EXPECT_EQ(waiter.thread, std::this_thread::get_id());
    // Equal frame counts mean that the sequence resumed in the same frame in which the load
    // finished, not one later.
    EXPECT_EQ(waiter.frame, engine.clock().frameCount());
    // The loaded sprite is the cached one: what a scene later names is the same asset.
    std::shared_ptr<Sprite> s = l.Get<Sprite>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s, Asset<Sprite>::Load("sprites/gems/gem.svg").shared());
    EXPECT_GT(s->pixelWidth(), 0);
    // Asking for the wrong type gives null rather than an error, so a caller has to test the
    // pointer.
    EXPECT_EQ(l.Get<AudioClip>(), nullptr) << "not a sound";
    EXPECT_EQ(loader().pending(), 0u);
}

// Asks for a load in its first frame.
class Asker : public Component {
public:
    AssetLoad load;
    void OnFrame() override {
        // An empty AssetLoad tests as false, so only the first frame asks; later frames keep the
        // handle they have.
        if (!load) load = Service<AssetLoader>("asset loader").Load("sprites/gems/sparkle.svg");
    }
};

TEST_F(AssetLoaderTest, ALoadAskedForInAFrameFinishesInTheNextOne) {
    auto& asker = scene().CreateObject("Asker").AddComponent<Asker>();
    Step();
    ASSERT_TRUE(asker.load);
    EXPECT_FALSE(asker.load.finished()) << "asking never holds up the frame that asks";
    Step();
    EXPECT_TRUE(asker.load.finished());
    EXPECT_FALSE(asker.load.failed()) << asker.load.error();
}

// Two kinds are requested together and one Step finishes both. The template handed back is the
// cached object itself, as the pointer comparison shows.
TEST_F(AssetLoaderTest, SoundsAndTemplatesLoadTheSameWay) {
    AssetLoad sound = loader().Load("sounds/hit.json");
    AssetLoad tmpl = loader().Load(kGlint);
    Step();
    ASSERT_TRUE(sound.finished() && tmpl.finished());
    ASSERT_TRUE(sound.Get<AudioClip>()) << sound.error();
    EXPECT_GT(sound.Get<AudioClip>()->length(), 0);
    ASSERT_TRUE(tmpl.Get<Template>()) << tmpl.error();
    EXPECT_EQ(tmpl.Get<Template>(), TemplateRef::Load(kGlint).shared());
}

TEST_F(AssetLoaderTest, HeadlessFramesFinishAFixedNumberInRequestOrder) {
    const int perFrame = loader().options().finishesPerFrame;
    // The checks below rely on this: if the pump did not wait for decodes, the number finished per
    // Step would depend on how fast the workers are.
    ASSERT_TRUE(loader().options().waitForDecodes);
    std::vector<AssetLoad> loads;
    std::vector<std::string> paths;
    for (const char* dir : {"sprites/course", "sprites/player"})
        for (const auto& e : std::filesystem::directory_iterator(Content::FullPath(dir)))
            if (e.path().extension() == ".svg") paths.push_back(std::string(dir) + "/" + e.path().filename().string());
    // Directory iteration has no specified order, so sorting makes the requests the same on every
    // run.
    std::sort(paths.begin(), paths.end());
    for (const std::string& p : paths) {
        AssetCache<Sprite>::Erase(p);
        loads.push_back(loader().Load(p));
    }
    // Some loads must still be open after the second Step, or its check would prove nothing. If
    // perFrame were 4, indices 0 to 3 finish in the first Step and 4 to 7 in the second, so a
    // ninth file is needed.
    ASSERT_GT(static_cast<int>(loads.size()), 2 * perFrame);
    Step();
    for (size_t i = 0; i < loads.size(); ++i) EXPECT_EQ(loads[i].finished(), static_cast<int>(i) < perFrame) << i;
    Step();
    for (size_t i = 0; i < loads.size(); ++i) EXPECT_EQ(loads[i].finished(), static_cast<int>(i) < 2 * perFrame) << i;
    // Finishes whatever is left without further frames, so that every load can be checked for
    // errors.
    loader().Drain();
    for (const AssetLoad& l : loads) EXPECT_TRUE(l.finished() && !l.failed()) << l.path() << ": " << l.error();
}

struct Failure {
    const char* name;
    // Serves twice: it is the path requested and the text with which the error must begin.
    std::string path;
    std::string says;  // part of the error
};

class AssetLoaderFailures : public AssetLoaderTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(AssetLoaderFailures, FailWithTheFileNamed) {
    const Failure& f = GetParam();
    AssetLoad l = loader().Load(f.path);
    Step();
    ASSERT_TRUE(l.finished());
    EXPECT_TRUE(l.failed());
    // Searching backwards from position 0 can only match at the very start, so this is a test that
    // the message begins with the path.
    EXPECT_EQ(l.error().rfind(f.path, 0), 0u) << l.error();
    EXPECT_NE(l.error().find(f.says), std::string::npos) << l.error();
    EXPECT_FALSE(l.reference().IsLoaded());
    EXPECT_EQ(Errors(), 0) << "the caller decides what a failure means";
}

// The last two entries fail because of their folder and not their content: AssetKindOf has no kind
// for animations or scenes, so they are refused with the same message as an unknown extension.
INSTANTIATE_TEST_SUITE_P(
    Table, AssetLoaderFailures,
    ::testing::Values(Failure{"Missing sprite", "sprites/nothing/here.svg", "cannot load sprite"},
                      Failure{"Not an image", FixtureContent::Path("assets/broken.svg"), "cannot load sprite"},
                      Failure{"Missing sound", "sounds/nothing.json", "cannot open file"},
                      Failure{"Template that does not check", FixtureContent::Path("templates/BadField.json"),
                              "Linker"},
                      Failure{"Unknown kind", "animations/sparkle.json", "not a sprite"},
                      Failure{"Template outside the templates folder", "scenes/Main.json", "not a sprite"}),
    ByName{});

// No Step is taken, so both results come from Load itself. The synchronous load in between fills
// the cache, and the request after it is answered from there without being queued.
TEST_F(AssetLoaderTest, AnUnknownKindFailsAtOnceAndACachedAssetIsDoneAtOnce) {
    AssetLoad unknown = loader().Load("fonts/whatever.ttf");
    EXPECT_TRUE(unknown.failed());
    Asset<Sprite>::Load("sprites/ui/heart.svg");
    AssetLoad cached = loader().Load("sprites/ui/heart.svg");
    EXPECT_TRUE(cached.finished());
    EXPECT_FALSE(cached.failed());
    EXPECT_EQ(cached.Get<Sprite>(), Asset<Sprite>::Load("sprites/ui/heart.svg").shared());
    EXPECT_EQ(loader().pending(), 0u);
}

// Both handles refer to one task, so the file is decoded once and counted once as pending, and
// both see the same sprite.
TEST_F(AssetLoaderTest, APathAlreadyLoadingSharesThatLoad) {
    AssetLoad a = loader().Load("sprites/gems/sparkle.svg");
    AssetLoad b = loader().Load("sprites/gems/sparkle.svg");
    EXPECT_EQ(a.task(), b.task());
    EXPECT_EQ(loader().pending(), 1u);
    Step();
    EXPECT_EQ(a.Get<Sprite>(), b.Get<Sprite>());
}

TEST_F(AssetLoaderTest, AnInstantiationBuildsUnderItsParentKeepingTheLocalPlacement) {
    GameObject& parent = scene().CreateObject("Parent");
    // Moved away from the origin so that the two ways of attaching differ: keeping the world
    // placement would leave the child at a local (-10, 0, 0), while the test expects zero.
    parent.transform().SetPosition({10, 0, 0});
    AssetLoad l = loader().Instantiate(kGlint, &parent);
    EXPECT_FALSE(l.finished());
    EXPECT_EQ(parent.childCount(), 0u);
    Step();
    ASSERT_TRUE(l.finished());
    ASSERT_FALSE(l.failed()) << l.error();
    GameObject* made = l.instance().Get();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->parent(), &parent);
    EXPECT_EQ(made->transform().localPosition(), vec3(0));
    EXPECT_NE(made->GetComponent<SpriteRenderer>(), nullptr);
    // Even with the template cached, the next one comes in the pump.
    AssetLoad again = loader().Instantiate(kGlint, &parent);
    // A cached template does not make an instantiation immediate, unlike a plain load of a cached
    // asset. Objects appear only in the pump, so the caller never sees its parent's children
    // change during the call.
    EXPECT_FALSE(again.finished());
    Step();
    EXPECT_EQ(parent.childCount(), 2u);
}

TEST_F(AssetLoaderTest, AnInstantiationFailsWhenItsParentIsGoneOrItIsNoTemplate) {
    GameObject& parent = scene().CreateObject("Parent");
    AssetLoad l = loader().Instantiate(kGlint, &parent);
    // The parent is valid when the request is made and destroyed before the pump reaches it, so
    // the loader has to check it again when it finishes and fail with an error that mentions the
    // parent.
    scene().Destroy(&parent);
    Step();
    ASSERT_TRUE(l.finished());
    EXPECT_TRUE(l.failed());
    EXPECT_NE(l.error().find("parent"), std::string::npos) << l.error();
    // The wrong kind is visible from the path alone, so this one fails inside the call, without a
    // Step.
    AssetLoad sprite = loader().Instantiate("sprites/gems/gem.svg", nullptr);
    EXPECT_TRUE(sprite.failed());
    EXPECT_NE(sprite.error().find("not a template"), std::string::npos) << sprite.error();
}

// Even with no worker thread, Load does not decode on the spot; the work is left to Pump. This
// loader is not the engine's, so BeginFrame and Pump are called by hand, in that order.
TEST_F(AssetLoaderTest, WithoutWorkersThePumpDecodesItself) {
    AssetLoader::Options o;
    o.workers = 0;
    AssetLoader own(o);
    AssetLoad l = own.Load("sprites/gems/gem.svg");
    EXPECT_FALSE(l.finished());
    own.BeginFrame();
    own.Pump();
    EXPECT_TRUE(l.finished() && !l.failed()) << l.error();
}

TEST_F(AssetLoaderTest, WithAWindowThePumpNeverWaitsButGetsThere) {
    AssetLoader::Options o;
    o.workers = 1;
    o.waitForDecodes = false;
    AssetLoader own(o);
    AssetCache<AudioClip>::Erase("sounds/music.json");  // the longest to synthesise
    AssetLoad l = own.Load("sounds/music.json");
    // Pump returns even when the decode is not done, so the number of rounds is not known
    // beforehand. The time limit turns a load that never finishes into a failed check instead of a
    // hang, and the short sleep leaves the worker time to run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!l.finished() && std::chrono::steady_clock::now() < until) {
        own.BeginFrame();
        own.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(l.finished() && !l.failed()) << l.error();
}

TEST_F(AssetLoaderTest, ShuttingDownWithLoadsInFlightIsClean) {
    AssetLoader::Options o;
    o.workers = 2;
    // Held by pointer so that the test chooses the moment of destruction, while the workers may
    // still be decoding.
    auto own = std::make_unique<AssetLoader>(o);
    for (const char* p : {"sounds/music.json", "sprites/ui/loading_bg.svg", "sprites/gems/gem.svg"}) {
        // The list mixes a sound with sprites, so each path is erased from both caches; a cached
        // one would finish at once and leave nothing in flight.
        AssetCache<AudioClip>::Erase(p);
        AssetCache<Sprite>::Erase(p);
        own->Load(p);
    }
    own.reset();  // joins the workers; nothing is finished, nothing crashes
    SUCCEED();
}

// The comparison is exact, so it fixes the order as well as the content: sprites and sounds first,
// then the template. A file that cannot be found throws instead of giving an empty list.
TEST_F(AssetLoaderTest, ListsWhatAFileNamesFollowingItsTemplates) {
    const std::vector<std::string> got = AssetLoader::ReferencedAssets(FixtureContent::Path("scenes/Assets.json"));
    EXPECT_EQ(got, (std::vector<std::string>{"sprites/gems/gem.svg", "sounds/hit.json", "sprites/gems/sparkle.svg",
                                             "templates/gems/Sparkle.json"}));
    EXPECT_THROW(AssetLoader::ReferencedAssets("scenes/NoSuchScene.json"), ContentError);
}

TEST_F(AssetLoaderTest, TheGameSceneNamesItsAssetsTemplatesLast) {
    const std::vector<std::string> got = AssetLoader::ReferencedAssets("scenes/Main.json");
    ASSERT_GT(got.size(), 30u);
    // From the first template path on, every entry must be a template, which is the same as saying
    // that none comes before another kind of asset.
    auto firstTemplate = std::find_if(got.begin(), got.end(), [](auto& p) { return p.rfind("templates/", 0) == 0; });
    EXPECT_TRUE(std::all_of(firstTemplate, got.end(), [](auto& p) { return p.rfind("templates/", 0) == 0; }));
    EXPECT_NE(std::find(got.begin(), got.end(), "sprites/bullets/small_cyan.svg"), got.end())
        << "named by a bullet template only";
}

struct BadOptions {
    const char* name;
    const char* json;
    // Given with its section, as in loader.workers, because the message must show where in the
    // settings the value stands.
    const char* field;
};

class AssetLoaderSettings : public ::testing::TestWithParam<BadOptions> {};

// FAIL is reached only if the value is accepted. An exception of another type is not caught here,
// and GoogleTest reports it as a failure too.
TEST_P(AssetLoaderSettings, ABadValueNamesItsField) {
    try {
        AssetLoader::OptionsFrom(nlohmann::json::parse(GetParam().json), true);
        FAIL() << "accepted";
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().field), std::string::npos) << e.what();
    }
}

// Besides values of the wrong range or type, a key the loader does not know is refused, so a
// misspelt setting is not silently ignored.
INSTANTIATE_TEST_SUITE_P(Table, AssetLoaderSettings,
                         ::testing::Values(BadOptions{"Negative workers", R"({"workers": -1})", "loader.workers"},
                                           BadOptions{"Fractional workers", R"({"workers": 1.5})", "loader.workers"},
                                           BadOptions{"No finishes", R"({"finishesPerFrame": 0})",
                                                      "loader.finishesPerFrame"},
                                           BadOptions{"Budget zero", R"({"frameBudgetMs": 0})", "loader.frameBudgetMs"},
                                           BadOptions{"Unknown", R"({"threads": 2})", "loader.threads"},
                                           BadOptions{"Not a number", R"({"workers": "two"})", "loader.workers"}),
                         ByName{});

// The second argument decides waitForDecodes: false switches it off and true switches it on. With
// empty settings there is still at least one worker.
TEST(AssetLoaderOptions, TheSettingsChooseWorkersAndHeadlessWaits) {
    AssetLoader::Options o =
        AssetLoader::OptionsFrom(nlohmann::json::parse(R"({"workers": 3, "finishesPerFrame": 5})"), false);
    EXPECT_EQ(o.workers, 3);
    EXPECT_EQ(o.finishesPerFrame, 5);
    EXPECT_FALSE(o.waitForDecodes);
    EXPECT_TRUE(AssetLoader::OptionsFrom(nlohmann::json::object(), true).waitForDecodes);
    EXPECT_GE(AssetLoader::OptionsFrom(nlohmann::json::object(), true).workers, 1);
}

// An image or .wav extension is enough by itself. A .json file is judged by its folder, which may
// stand anywhere in the path but must match as a whole name: sounds/a.json is a sound,
// mysounds/x.json is nothing.
TEST(AssetKinds, FollowTheFolderAndTheExtension) {
    EXPECT_EQ(AssetKindOf("sprites/a/b.svg"), AssetKind::Sprite);
    EXPECT_EQ(AssetKindOf("/abs/x.png"), AssetKind::Sprite);
    EXPECT_EQ(AssetKindOf("sounds/a.json"), AssetKind::Sound);
    EXPECT_EQ(AssetKindOf("/abs/content/sounds/a.json"), AssetKind::Sound);
    EXPECT_EQ(AssetKindOf("x.wav"), AssetKind::Sound);
    EXPECT_EQ(AssetKindOf("templates/gems/Gem.json"), AssetKind::Template);
    EXPECT_EQ(AssetKindOf("scenes/Main.json"), std::nullopt);
    EXPECT_EQ(AssetKindOf("animations/x.json"), std::nullopt);
    EXPECT_EQ(AssetKindOf("mysounds/x.json"), std::nullopt);
}

}  // namespace
}  // namespace gw::test
