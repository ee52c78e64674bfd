/*
 * Owns the services and the scene of one game and runs its frames. Start creates the services and
 * wires them together; Frame and PlayFrame both go through RunFrame, which takes input, physics,
 * hooks, animation, drawing and destruction in a fixed order and changes the scene last. A scene
 * change tells the systems before the old objects go and again once the new scene is in place.
 * Engines can nest: g_engine points to the newest and each remembers the one before it, so they
 * must be destroyed in reverse order of creation.
 */
#include "engine/app/Engine.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/anim/AnimationSystem.h"
#include "engine/core/Log.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Content.h"
#include "engine/core/ContentError.h"
#include "engine/data/SceneFile.h"
#include "engine/input/Input.h"
#include "engine/math/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/services/TestAdvertising.h"
#include "engine/services/AssetLoader.h"
#include "engine/ui/UiSystem.h"

namespace gw {

// Lets several layers share the renderer's one overlay. They are drawn in list order, so a later
// layer covers an earlier one. The pointers are borrowed, which is why the destructor detaches the
// overlay before the layers go.
struct Engine::Overlays final : RenderOverlay {
    std::vector<RenderOverlay*> layers;
    void DrawOverlay(SDL_Renderer* target, const Letterbox& box) override {
        for (RenderOverlay* l : layers) l->DrawOverlay(target, box);
    }
};

namespace {
// Not owned. The constructor sets it; the destructor, or a failed start, puts the previous engine
// back.
Engine* g_engine = nullptr;

// Bounds the time given to the advertising: -0.01 becomes 0, and a long stall counts as kMaxDelta.
// The clock gets the unbounded delta.
double FrameDelta(double unscaled) { return std::clamp(unscaled, 0.0, Clock::kMaxDelta); }

Settings DefaultSettings() {
    // Tests and tools without a content folder run on a one-scene build list; a settings file
    // that is there but broken stops the engine like any other content fault.
    if (!Content::Exists("settings.json")) return Settings{};
    return Settings::Load();
}
}  // namespace

Engine::Engine(EngineOptions options, std::optional<Settings> settings)
    : options_(std::move(options)),
      settings_(settings ? std::move(*settings) : DefaultSettings()),
      previous_(g_engine) {
    // Registered before Start, so code run while the services are being made can already reach
    // this engine through Get.
    g_engine = this;
    try {
        Start();
    } catch (...) {
        // A service that cannot start (no window, bad settings) must not leave a half-made engine
        // registered; the members made so far go with the exception.
        g_engine = previous_;
        // A constructor that throws gets no destructor call, so the active scene has to be handed
        // back here too.
        Scene::SetActive(previous_ ? previous_->scene_.get() : nullptr);
        throw;
    }
}

// The order matters: the sound and animation use the clock, the UI takes the input, and the wiring
// below needs its services to exist. The scene comes last because it is given the finished service
// table.
void Engine::Start() {
    Random::Global().Seed(options_.seed);
    input_ = std::make_unique<Input>(!options_.headless);
    // Bad layers or a bad collision matrix stop start-up (the world itself would carry on with
    // every layer meeting every other).
    CollisionMatrix::FromSettings(settings_.json());
    physics_ = std::make_unique<PhysicsWorld>(settings_.json());
    animation_ = std::make_unique<AnimationSystem>(clock_);
    renderer_ = std::make_unique<Renderer>(options_.headless, settings_.Section("render"), options_.fullscreen);
    audio_ = std::make_unique<AudioSystem>(options_.headless, &clock_);
    ui_ = std::make_unique<UiSystem>(*input_, settings_.Section("ui"));
    // headlessRules, when set, overrides `headless` for the advertising: true with a window plays
    // by the headless rules, and unset follows `headless`.
    advertising_ = std::make_unique<TestAdvertising>(options_.headlessRules.value_or(options_.headless),
                                                     settings_.Section("advertising"), settings_.Section("ui"));
    loader_ = std::make_unique<AssetLoader>(AssetLoader::OptionsFrom(settings_.Section("loader"), options_.headless));
    input_->Configure(settings_.Section("input"));

    // What input needs from its neighbours: the window's letterbox, what a press lands on, and
    // who pauses the sound while the app is away.
    Renderer* renderer = renderer_.get();
    // The callbacks hold plain pointers to services that the destructor frees before input_, so
    // input must not call them once teardown has begun.
    input_->SetWindowMapping([renderer] {
        WindowMapping m;
        renderer->WindowSize(m.width, m.height);
        m.toLogical = [renderer](int x, int y) { return renderer->WindowToLogical(x, y); };
        return m;
    });
    PhysicsWorld* physics = physics_.get();
    // Without a main camera a press lands on nothing. Otherwise the point is taken to the world
    // and just its x and y are tested against the colliders.
    input_->SetPointerPicker([physics](vec2 screenPoint) -> GameObject* {
        Camera* cam = Camera::main();
        if (!cam) return nullptr;
        Collider* hit = physics->OverlapPoint(vec2(cam->ScreenToWorld(vec3(screenPoint, 0.0f))));
        return hit ? &hit->gameObject() : nullptr;
    });
    AudioSystem* audio = audio_.get();
    input_->SetPauseListener([audio](bool paused) { audio->Pause(paused); });
    // A full-screen advertisement takes the foreground as another app would: the sound pauses.
    advertising_->SetCoverListener([audio](bool covered) { audio->Pause(covered); });
    overlays_ = std::make_unique<Overlays>();
    overlays_->layers = {ui_.get(), advertising_.get()};
    renderer_->SetOverlay(overlays_.get());
    renderer_->SetBeforeDraw([this] { PrepareDrawnPoses(); });

    // The table holds plain pointers; the engine's members keep ownership.
    services_.Provide(input_.get());
    services_.Provide(physics_.get());
    services_.Provide(animation_.get());
    services_.Provide(renderer_.get());
    services_.Provide(audio_.get());
    services_.Provide(ui_.get());
    // Registered under the Advertising type instead of the concrete TestAdvertising, so users ask
    // for the interface.
    services_.Provide<Advertising>(advertising_.get());
    services_.Provide(loader_.get());
    // From here on scene_ is set, so the frame and load code can use it without a null check.
    MakeScene("Untitled");
}

Engine::~Engine() {
    // Objects go first (their hooks may still use the services), then the services.
    if (scene_) {
        // The systems are told while the objects still exist, so they can let go of them; Clear
        // comes after.
        NotifySceneUnloading();
        scene_->Clear();
    }
    scene_.reset();
    scheduler_.StopAll();
    if (renderer_) renderer_->SetOverlay(nullptr);
    advertising_.reset();
    loader_.reset();  // joins its workers; what they decoded is dropped
    ui_.reset();
    audio_.reset();
    renderer_.reset();
    animation_.reset();
    physics_.reset();
    input_.reset();
    // Restored last, so hooks that run during teardown still find this engine through Get.
    g_engine = previous_;
    Scene::SetActive(previous_ ? previous_->scene_.get() : nullptr);
}

Engine& Engine::Get() {
    if (!g_engine) throw EngineError("no engine is running");
    return *g_engine;
}

Engine* Engine::TryGet() { return g_engine; }

// The systems told of scene changes, in this order. Advertising and the loader are not among them.
std::array<EngineSystem*, 6> Engine::Systems() const {
    return {input_.get(), ui_.get(), physics_.get(), animation_.get(), renderer_.get(), audio_.get()};
}

bool Engine::quitRequested() const { return quitRequested_ || input_->quitRequested(); }

// Replacing scene_ destroys the previous Scene, so callers changing scenes notify the systems and
// clear it first. A name outside the build list, such as "Untitled" may be, gets a negative index.
Scene& Engine::MakeScene(const std::string& name) {
    scene_ = std::make_unique<Scene>(name, settings_.SceneIndex(name), &services_);
    Scene::SetActive(scene_.get());
    return *scene_;
}

void Engine::NotifySceneUnloading() {
    for (EngineSystem* s : Systems())
        if (s) s->SceneUnloading(*scene_);
}

void Engine::Frame(double delta) { RunFrame(delta, nullptr); }

void Engine::PlayFrame(const FrameRecord& record) { RunFrame(record.delta, &record); }

// `replayed` is null for a live frame. A replay takes the delta, the input and the count of
// finished loads from the record, so it does not depend on real timing.
void Engine::RunFrame(double delta, const FrameRecord* replayed) {
    if (replayed) input_->ReplayNextFrame(replayed->input);
    record_.delta = delta;
    // A covered frame does not pump the loader, so its record must say 0 and not the last frame's
    // count.
    record_.loaderFinishes = 0;
    // Tested once, at the start: an advertisement that opens during a frame lets that frame
    // finish, and the next one is covered.
    if (advertising_->covering()) {
        CoveredFrame(delta);
    } else {
        clock_.BeginFrame(delta);
        scheduler_.BeginFrame(clock_.frameCount(), clock_.time(), clock_.realTime());
        input_->BeginFrame();  // 1
        advertising_->Update(FrameDelta(delta), input_->finger0());
        audio_->BeginFrame();
        loader_->BeginFrame();
        scene_->RunPendingStarts();         // 2
        // A frame may hold no physics step, one or several, as the clock decides. During a step
        // the scheduler is given the fixed time, and it gets the frame's own time back after the
        // loop.
        while (clock_.TakePhysicsStep()) {  // 3
            scheduler_.BeginPhysicsStep(clock_.physicsStepCount());
            scheduler_.BeginFrame(clock_.frameCount(), clock_.fixedTime(), clock_.realTime());
            scene_->RunPhysicsStep();
            physics_->PhysicsStep(static_cast<float>(Clock::kPhysicsStep));
            scheduler_.ResumePhysicsWaiters();
        }
        clock_.EndPhysicsSteps();
        scheduler_.BeginFrame(clock_.frameCount(), clock_.time(), clock_.realTime());
        input_->AfterPhysics();  // 4
        ui_->AfterPhysics();
        // Run a second time so that objects made during the physics steps are started before their
        // first frame hook.
        scene_->RunPendingStarts();  // 5
        scene_->RunFrame();
        // How many loads are done by now depends on worker threads and varies between runs. If a
        // recorded frame finished 2, its replay finishes exactly 2 here.
        record_.loaderFinishes =  // 6
            replayed ? loader_->PumpExactly(replayed->loaderFinishes) : loader_->Pump();
        scheduler_.ResumeFrameWaiters();
        animation_->Animate(clock_.deltaTime());  // 7
        renderer_->Render();                      // 8
        scene_->ProcessDestructions();            // 9
        // Last, when no hook of the old scene is still running and destroyed objects are gone.
        ProcessSceneLoad();
    }
    if (frameListener_) {
        record_.input = input_->lastFrame();
        frameListener_(record_);
    }
}

void Engine::CoveredFrame(double delta) {
    // No clock, no hooks, no sequences, no physics: the world is exactly where it was.
    input_->BeginFrame();
    advertising_->Update(FrameDelta(delta), input_->finger0());
    renderer_->Render();
}

void Engine::PrepareDrawnPoses() {
    // Both the renderer and the driver's "get" ask for this, so the frame number keeps it to once
    // per frame. Covered frames leave that number alone and reuse the poses.
    if (drawnPosesFrame_ == clock_.frameCount()) return;
    drawnPosesFrame_ = clock_.frameCount();
    Transform::NextDrawFrame();
    physics_->PrepareDraw(static_cast<float>(clock_.stepFraction()));
}

// Replaces the scene immediately, so code running inside the old scene should use RequestSceneLoad
// instead. SceneLoaded follows AttachRoots so that the systems find the objects in place.
void Engine::LoadSceneNow(const std::string& name) {
    // Build the new scene first so a bad file leaves the old one running.
    auto roots = SceneFile::Build(SceneFile::PathFor(name));
    NotifySceneUnloading();
    scene_->Clear();
    MakeScene(name).AttachRoots(std::move(roots));
    for (EngineSystem* s : Systems()) s->SceneLoaded(*scene_);
}

// Like LoadSceneNow but reads no file: the new scene starts empty and the caller fills it.
Scene& Engine::ResetScene(const std::string& name) {
    NotifySceneUnloading();
    scene_->Clear();
    MakeScene(name);
    for (EngineSystem* s : Systems()) s->SceneLoaded(*scene_);
    return *scene_;
}

// Just notes the name; the load happens at the end of an uncovered frame. A later request in the
// same frame replaces this one.
void Engine::RequestSceneLoad(int buildIndex) {
    if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= settings_.scenes().size())
        throw EngineError("no scene with build index " + std::to_string(buildIndex));
    pendingScene_ = settings_.scenes()[static_cast<size_t>(buildIndex)];
}

void Engine::RequestSceneLoad(const std::string& name) {
    // With an empty build list there is nothing to check against, so each name is accepted and a
    // bad one shows up when it is loaded.
    if (settings_.SceneIndex(name) < 0 && !settings_.scenes().empty())
        throw EngineError("scene \"" + name + "\" is not in the build list");
    pendingScene_ = name;
}

void Engine::ProcessSceneLoad() {
    if (!pendingScene_) return;
    std::string name = *pendingScene_;
    // Cleared before loading, so a failed load is not retried every frame and a request made by
    // the new scene's own code is kept for the next frame.
    pendingScene_.reset();
    try {
        LoadSceneNow(name);
    } catch (const std::exception& e) {
        Log::Error("loading scene {}: {}", name, e.what());
    }
}

// The first non-empty choice wins, and an empty variable counts as unset: with just HOME=/h the
// folder is /h/.local/share/gemwake. Nothing is created or checked here.
std::string Engine::PersistentDataPathFor(const std::string& dataDir, std::string* source) {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v ? std::string(v) : std::string();
    };
    std::pair<const char*, std::string> chosen{"", ".gemwake"};
    if (!dataDir.empty())
        chosen = {"--data-dir", dataDir};
    else if (std::string d = env("GEMWAKE_DATA_DIR"); !d.empty())
        chosen = {"$GEMWAKE_DATA_DIR", d};
    else if (std::string x = env("XDG_DATA_HOME"); !x.empty())
        chosen = {"$XDG_DATA_HOME", x + "/gemwake"};
    else if (std::string h = env("HOME"); !h.empty())
        chosen = {"$HOME", h + "/.local/share/gemwake"};
    // `source` may be null. It is left empty for the ".gemwake" fallback, which tells the caller
    // that no option or variable chose the folder.
    if (source) *source = chosen.first;
    return chosen.second;
}

}  // namespace gw
