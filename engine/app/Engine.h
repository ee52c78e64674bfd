#pragma once
// The running game: clock, sequences, the loaded scene, settings and the platform services, and
// the frame loop that drives them. One frame, in this order:
//   1. input for this frame is gathered;
//   2. OnStart for enabled components not yet started;
//   3. physics steps while the accumulated game time allows: OnPhysicsStep on all, the Box2D step,
//      contact hooks, then sequences waiting for the next physics step;
//   4. pointer hooks, then UI presses;
//   5. OnStart for components enabled since step 2, then OnFrame on all (creation order);
//   6. finished asset loads are completed (AssetLoader), then sequences whose wait is over (next
//      frame, game time, real time);
//   7. animation (and its events);
//   8. rendering (the UI over the world);
//   9. end of frame: destructions, then a requested scene load.
//
// The engine is where the floors below it are put together: it makes each service, hands it what
// it needs (settings, the clock, how input maps to the window and what a press hits), and gives
// every scene it makes the table of services its components look up (see Services.h). It also
// makes each new scene the active one (Scene::Active). Nothing below this floor reaches for it.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/app/FrameRecord.h"
#include "engine/core/Services.h"
#include "engine/data/Settings.h"
#include "engine/sequence/Scheduler.h"
#include "engine/time/Clock.h"

namespace gw {

class Scene;
class PhysicsWorld;
class Input;
class Renderer;
class AnimationSystem;
class AudioSystem;
class UiSystem;
class EngineSystem;
class TestAdvertising;
class AssetLoader;

struct EngineOptions {
    bool headless = true;
    uint64_t seed = 1;
    std::string dataDir;      // persistent data directory override (--data-dir)
    bool fullscreen = false;  // the window covers the screen (--fullscreen)
    // Where a service's rules differ with a window (headless, a full-screen advertisement closes
    // itself when it has played; with a window it waits for its close control): as headless when
    // true, as with a window when false, unset as `headless`. A replay keeps its recording's.
    std::optional<bool> headlessRules;
};

class Engine {
public:
    explicit Engine(EngineOptions options = {}, std::optional<Settings> settings = std::nullopt);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The running engine, for the application's own tools and game code (nothing below the
    // application floor uses it). Get raises an EngineError when none is running.
    static Engine& Get();
    static Engine* TryGet();

    // Runs one frame with the given unscaled delta (capped at 1/3 s).
    void Frame(double unscaledDelta);
    // Runs one frame on a recorded frame's delta, input and asset loads instead of live ones.
    void PlayFrame(const FrameRecord& record);
    // Told at the end of every frame what it consumed (a recorder); empty: nobody.
    void SetFrameListener(std::function<void(const FrameRecord&)> listener) { frameListener_ = std::move(listener); }
    // Adds a service to the table every scene carries (one the application makes: a recorder).
    template <class T>
    void Provide(T* service) {
        services_.Provide(service);
    }
    // Gives the bodies physics moves their drawn poses for this frame (once a frame; drawing
    // and the driver's drawn positions ask for it).
    void PrepareDrawnPoses();

    Scene& scene() { return *scene_; }
    Clock& clock() { return clock_; }
    Scheduler& scheduler() { return scheduler_; }
    const Settings& settings() const { return settings_; }
    const EngineOptions& options() const { return options_; }
    PhysicsWorld& physics() { return *physics_; }
    Input& input() { return *input_; }
    Renderer& renderer() { return *renderer_; }
    AnimationSystem& animation() { return *animation_; }
    AudioSystem& audio() { return *audio_; }
    UiSystem& ui() { return *ui_; }
    // The advertising service (provided to scenes as Advertising): the local test provider.
    TestAdvertising& advertising() { return *advertising_; }
    AssetLoader& loader() { return *loader_; }
    const Services& services() const { return services_; }

    // Scenes: by build index or name, now (tools, start-up) or at the end of the frame (game code).
    void LoadSceneNow(const std::string& name);
    void RequestSceneLoad(int buildIndex);
    void RequestSceneLoad(const std::string& name);
    // An empty scene (tests).
    Scene& ResetScene(const std::string& name = "Untitled");

    // Ends the main loop after this frame; also asked for by closing the window.
    void Quit() { quitRequested_ = true; }
    bool quitRequested() const;

    // The persistent data directory: --data-dir, else $GEMWAKE_DATA_DIR, else
    // $XDG_DATA_HOME/gemwake, else ~/.local/share/gemwake. Not created until written to.
    std::string PersistentDataPath() const { return PersistentDataPathFor(options_.dataDir); }
    // The same for a --data-dir value (empty: none given); `source` is told which setting chose it
    // ("--data-dir", "$GEMWAKE_DATA_DIR", "$XDG_DATA_HOME", "$HOME" or "" for the working folder).
    static std::string PersistentDataPathFor(const std::string& dataDir, std::string* source = nullptr);

private:
    uint64_t drawnPosesFrame_ = ~0ull;
    // Makes the services and wires them together.
    void Start();
    // The platform services in the order their hooks run.
    std::array<EngineSystem*, 6> Systems() const;
    void NotifySceneUnloading();
    // Makes a new, empty scene the engine's own and the active one.
    Scene& MakeScene(const std::string& name);
    void ProcessSceneLoad();
    // A frame while a full-screen advertisement has the foreground: input reaches it and the
    // screen is drawn, the game world stands still.
    void CoveredFrame(double unscaledDelta);
    void RunFrame(double unscaledDelta, const FrameRecord* replayed);
    std::function<void(const FrameRecord&)> frameListener_;
    FrameRecord record_;  // what the frame being run consumed

    EngineOptions options_;
    Settings settings_;
    Clock clock_;
    Scheduler scheduler_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<PhysicsWorld> physics_;
    std::unique_ptr<AnimationSystem> animation_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<AudioSystem> audio_;
    std::unique_ptr<UiSystem> ui_;
    std::unique_ptr<TestAdvertising> advertising_;
    struct Overlays;  // what is drawn over the world: the UI, then advertisements
    std::unique_ptr<Overlays> overlays_;
    std::unique_ptr<AssetLoader> loader_;
    Services services_;
    std::optional<std::string> pendingScene_;
    bool quitRequested_ = false;
    Engine* previous_;
};

// Short forms for game code.
namespace Time {
inline float deltaTime();
inline double time();
inline double realtimeSinceStartup();
inline float timeScale();
inline void SetTimeScale(float s);
inline uint64_t frameCount();
}  // namespace Time

}  // namespace gw

namespace gw::Time {
inline float deltaTime() { return Engine::Get().clock().deltaTime(); }
inline double time() { return Engine::Get().clock().time(); }
inline double realtimeSinceStartup() { return Engine::Get().clock().realTime(); }
inline float timeScale() { return Engine::Get().clock().timeScale(); }
inline void SetTimeScale(float s) { Engine::Get().clock().SetTimeScale(s); }
inline uint64_t frameCount() { return Engine::Get().clock().frameCount(); }
}  // namespace gw::Time
