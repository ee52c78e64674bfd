/*
 * Checks that a scene change asked for during a frame waits until that frame is over, that
 * AppServices reaches the running engine, and that Screen keeps a logical size apart from the
 * window's. The fixture writes a small content folder and makes it the content root before
 * Settings::Load reads the two-scene list from it. A component placed in both scenes pushes the
 * active scene's name into a static vector, which the test reads after each frame. The screen test
 * needs no engine.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/app/AppServices.h"
#include "engine/app/Engine.h"
#include "engine/core/Log.h"
#include "engine/app/SceneManager.h"
#include "engine/app/Screen.h"
#include "engine/core/Content.h"
#include "engine/scene/TypeRegistry.h"
#include "engine/scene/Scene.h"

namespace gw {
namespace {

namespace fs = std::filesystem;

// Asks for scene 1 in its first frame and notes which scene was active around the request.
class SceneSwitcher : public Component {
public:
    // Static because the instances are made from the scene files and go away with their scene,
    // while the test reads the names afterwards. The fixture clears it so that one test's names do
    // not reach the next.
    static inline std::vector<std::string> seen;
    void OnFrame() override {
        seen.push_back(SceneManager::GetActiveScene().name);
        // Scene 1 holds this component too, but there it only notes the name, so the switch
        // happens once and does not repeat every frame.
        if (SceneManager::GetActiveScene().buildIndex == 0) {
            SceneManager::LoadScene(1);
            seen.push_back(SceneManager::GetActiveScene().name);
        }
    }
};

// A content folder with a two-scene build list.
class SceneManagerTest : public ::testing::Test {
protected:
    SceneManagerTest() : oldRoot(Content::Root()) {
        // The scene files name the component by this string, so it has to be registered before a
        // scene is loaded.
        TypeRegistry::Register<SceneSwitcher>("SceneSwitcher");
        // The process id keeps test programs running side by side out of each other's folder.
        root = fs::temp_directory_path() / ("gw_scenes_" + std::to_string(::getpid()));
        fs::create_directories(root / "scenes");
        Write("settings.json", R"({"scenes": ["First", "Second"]})");
        Write("scenes/First.json", R"({"objects": [{"name": "One", "components": [{"type": "SceneSwitcher"}]}]})");
        Write("scenes/Second.json", R"({"objects": [{"name": "Two", "components": [{"type": "SceneSwitcher"}]}]})");
        Content::SetRoot(root.string());
        SceneSwitcher::seen.clear();
    }
    ~SceneManagerTest() override {
        Content::SetRoot(oldRoot);
        fs::remove_all(root);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything reads it. The parent folder must already exist, as a file stream does not create
    // one.
    void Write(const std::string& path, const char* text) { std::ofstream(root / path) << text; }

    std::string oldRoot;
    fs::path root;
};

TEST_F(SceneManagerTest, LoadSceneTakesEffectAtTheEndOfTheFrame) {
    Engine engine(EngineOptions{}, Settings::Load());
    engine.LoadSceneNow("First");
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_EQ(SceneManager::GetSceneNameByBuildIndex(1), "Second");
    EXPECT_EQ(SceneManager::GetActiveScene().name, "First");
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 0);

    // The component in First pushes "First", asks for scene 1 and pushes "First" again. The swap
    // comes before Frame returns, but Second's component has had no frame yet, hence exactly two
    // entries.
    engine.Frame(1.0 / 60);
    EXPECT_EQ(SceneSwitcher::seen, (std::vector<std::string>{"First", "First"})) << "no change inside the frame";
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Second");
    EXPECT_EQ(SceneManager::GetActiveScene().buildIndex, 1);
    EXPECT_NE(engine.scene().Find("Two"), nullptr);
    EXPECT_EQ(engine.scene().Find("One"), nullptr);

    engine.Frame(1.0 / 60);
    EXPECT_EQ(SceneSwitcher::seen.back(), "Second");
    EXPECT_EQ(SceneManager::GetActiveScene().name, "Second");

    // With two scenes the valid indexes are 0 and 1. A bad index or name throws at the call
    // itself, not later when the frame ends.
    EXPECT_THROW(SceneManager::LoadScene(2), EngineError);
    EXPECT_THROW(SceneManager::LoadScene("Third"), EngineError);
    EXPECT_THROW(SceneManager::GetSceneNameByBuildIndex(-1), EngineError);
    SceneManager::LoadScene("First");
    engine.Frame(1.0 / 60);
    EXPECT_EQ(SceneManager::GetActiveScene().name, "First");
}

TEST_F(SceneManagerTest, QuitAndDataPathForwardToTheEngine) {
    EngineOptions o;
    o.dataDir = (root / "data").string();
    Engine engine(o, Settings::Load());
    EXPECT_EQ(AppServices::persistentDataPath(), o.dataDir);
    EXPECT_FALSE(fs::exists(o.dataDir)) << "not created until written";
    EXPECT_FALSE(engine.quitRequested());
    // Quit only raises a flag on the engine; it does not end the process, so the test can go on to
    // read it.
    AppServices::Quit();
    EXPECT_TRUE(engine.quitRequested());
}

TEST(Screen, LogicalPortraitAndTheWindowBehindIt) {
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 1920);
    EXPECT_EQ(Screen::orientation(), ScreenOrientation::Portrait);
    // A size of 0 by 0 stands for no window, and the pixel size then falls back to the logical
    // one.
    Screen::SetWindowSize(0, 0);
    EXPECT_FALSE(Screen::hasWindow());
    EXPECT_EQ(Screen::pixelWidth(), 1080) << "without a window, frames are drawn at the logical size";
    Screen::SetWindowSize(540, 960);
    EXPECT_TRUE(Screen::hasWindow());
    EXPECT_EQ(Screen::pixelWidth(), 540);
    EXPECT_EQ(Screen::pixelHeight(), 960);
    // The window size outlives this test, so it is put back to none for those that follow.
    Screen::SetWindowSize(0, 0);
}

}  // namespace
}  // namespace gw
