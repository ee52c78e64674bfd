#pragma once
// Touches, pointer hooks, keys and axes; fed by SDL events or by the driver's scripted input.
//
// Every source (SDL touch, the mouse's left button, the driver) becomes the same pointer events,
// and BeginFrame turns the events queued since the last frame into this frame's touch list. The
// first finger down is finger 0 whatever its source, so a mouse acts as a finger as on a phone,
// and finger 0 is also "mouse button 0".
//
// Input knows nothing of the systems around it; the engine hands it what it needs: how window
// coordinates map to the logical screen (the renderer's letterbox), what lies under a screen point
// (the main camera and the physics world), and who wants to know when the app goes away and comes
// back (audio). The UI reads finger 0 itself, after the pointer hooks.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/EngineSystem.h"
#include "engine/input/InputFrame.h"
#include "engine/input/PointerEvent.h"
#include "engine/math/Math.h"
#include "engine/scene/Object.h"

union SDL_Event;

namespace gw {

class Component;
class GameObject;

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    vec2 position{0.0f};       // logical px, origin bottom-left, y up
    vec2 deltaPosition{0.0f};  // since the last frame; zero in the frame it began
    TouchPhase phase = TouchPhase::Began;
};

// What one SDL event means to the game, given how window pixels map to the logical screen.
struct InputEvent {
    enum class Type { None, Pointer, MouseMotion, KeyDown, KeyUp, Quit, Pause, Resume };
    Type type = Type::None;
    PointerEvent pointer;
    std::string key;  // key name for KeyDown / KeyUp
};

struct WindowMapping {
    int width = 1080;  // window size in window coordinates (what SDL mouse events use)
    int height = 1920;
    // Window coordinates to logical px (letterbox removed). Identity-with-flip when empty.
    std::function<vec2(int, int)> toLogical;
    vec2 ToLogical(float wx, float wy) const;
};

class Input : public EngineSystem {
public:
    static constexpr uint64_t kMouseSource = 1;
    static constexpr uint64_t kScriptSource = 2;

    // With `readsWindowEvents` (window mode) each frame begins by reading SDL's event queue;
    // otherwise only queued and scripted input counts.
    explicit Input(bool readsWindowEvents = false);
    ~Input() override;

    // Frame step 1: pump SDL (window mode) and build this frame's touches and keys.
    void BeginFrame() override;
    // The next BeginFrame applies `frame` instead of what was queued (a replay): live reports are
    // read and dropped, though the window's quit and focus changes still count.
    void ReplayNextFrame(const InputFrame& frame) { replayed_ = &frame; }
    // What the last BeginFrame applied (for recording).
    const InputFrame& lastFrame() const { return applied_; }
    // Frame step 4: pointer hooks on the collider a press began on.
    void AfterPhysics() override;
    void SceneUnloading(Scene&) override;

    // Finger 0 this frame (the mouse's left button or the first touch), or nullptr.
    const Touch* finger0() const;

    // --- what the engine hands it ------------------------------------------------------------
    // The object under a screen point (logical px) that a press there goes to, or nullptr.
    void SetPointerPicker(std::function<GameObject*(vec2 screenPoint)> picker) { picker_ = std::move(picker); }
    // How window coordinates map to logical px; by default, identity with y flipped.
    void SetWindowMapping(std::function<WindowMapping()> provider) { mapping_ = std::move(provider); }
    // Told whenever the app goes to the background (true) and comes back (false).
    void SetPauseListener(std::function<void(bool paused)> listener) { pauseListener_ = std::move(listener); }
    // One finger only: while a finger is down, presses of other fingers (and their moves and
    // releases) are ignored, so a second finger never takes over the drag. On in the browser,
    // where the page is played on phones; off elsewhere.
    void SetSingleFinger(bool on) { singleFinger_ = on; }

    // --- game code: static, reading the active scene's input ---------------------------------
    static int touchCount();
    // An index outside [0, touchCount) is an EngineError.
    static const Touch& GetTouch(int i);
    // Button 0 is finger 0 (the mouse's left button or the first touch); other buttons read false.
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static vec2 mousePosition();
    // Key names: "W", "A", ..., "0".."9", "UpArrow", "DownArrow", "LeftArrow", "RightArrow",
    // "Space", "Escape", "Return", "Tab", "Backspace". An unknown name is an EngineError.
    static bool GetKeyDown(std::string_view keyName);
    static bool GetKey(std::string_view keyName);
    // "Horizontal" or "Vertical", in [-1, 1]: the axis keys held (arrows and WASD unless the
    // settings say otherwise), plus the scripted value.
    static float GetAxis(std::string_view axis);

    // --- settings -----------------------------------------------------------------------------
    // The keys that push an axis toward -1 and +1 (EngineError on an unknown axis or key name).
    void SetAxisKeys(std::string_view axis, const std::vector<std::string>& negative,
                     const std::vector<std::string>& positive);
    // settings.json's "input" section: {"axes": {"Horizontal": {"negative": ["LeftArrow"],
    // "positive": ["RightArrow"]}, ...}}; axes it leaves out keep their keys. A bad section is a
    // ContentError naming the field.
    void Configure(const nlohmann::json& section);

    // --- scripted input (the driver) ---------------------------------------------------------
    // Finger 0 for the next frame: began puts it down (it stays down until ended / canceled),
    // moved moves it, stationary leaves it.
    void ScriptTouch(TouchPhase phase, float x, float y);
    // The key counts as pressed (and held) in the next frame.
    void ScriptKey(const std::string& key);
    void ScriptAxis(const std::string& axis, float value);
    static bool ParsePhase(const std::string& s, TouchPhase& out);

    // --- window and platform -----------------------------------------------------------------
    // Queues a raw pointer report for the next BeginFrame (what SDL events and the driver feed).
    void QueuePointer(const PointerEvent& e) { queuedFrame_.pointers.push_back(e); }
    // Applies one SDL event: pointer and key reports are queued, quit is remembered (see
    // quitRequested), focus changes pause and resume.
    void HandleSdlEvent(const SDL_Event& e);
    // Pure translation of one SDL event, with SDL's synthetic duplicates (mouse from touch,
    // touch from mouse) dropped as None.
    static InputEvent Translate(const SDL_Event& e, const WindowMapping& map);

    // The app is in the background: the window loop runs no frames and the pause listener has
    // paused the sound.
    bool paused() const { return paused_; }
    void SetPaused(bool p);
    // Blocks on SDL events until the app comes back (or the window is closed).
    void WaitWhilePaused();
    // Handles the SDL events queued so far without waiting (the browser, where nothing may block);
    // returns whether the app is still away.
    bool PollWhilePaused();
    // The window was closed (SDL's quit event).
    bool quitRequested() const { return quitRequested_; }

    // The object the current press began on (empty when none).
    GameObject* pointerTarget() const;

    static std::string NormaliseKey(std::string_view name);  // "w" -> "W"; unknown -> ""

private:
    struct Finger {
        uint64_t source = 0;
        int id = 0;
        vec2 position{0.0f};
        vec2 previous{0.0f};
        bool began = false, ended = false, canceled = false;
        bool endNextFrame = false, cancelNextFrame = false;  // released in the frame it began
        bool pendingEnd() const { return endNextFrame || cancelNextFrame; }
    };
    void ApplyPointer(const PointerEvent& e);
    Finger* FindFinger(uint64_t source);
    int FreeFingerId() const;
    static Input& Current();
    void DispatchPointerHooks();
    void SendPointerHook(GameObject& o, void (Component::*hook)(), const char* name);
    std::vector<std::vector<Ref<Component>>> hookTargets_;  // SendPointerHook's lists, by depth
    size_t hookDepth_ = 0;
    WindowMapping CurrentMapping() const;

    std::vector<Finger> fingers_;
    std::vector<Touch> touches_;
    vec2 mousePosition_{0.0f};

    void Apply(const InputFrame& frame);
    InputFrame queuedFrame_;  // pointers, key downs and ups, scripted keys since the last frame
    InputFrame applied_;
    const InputFrame* replayed_ = nullptr;
    std::vector<std::string> lateUps_;  // released in the frame they were pressed: next frame
    std::set<std::string, std::less<>> keysHeld_, keysDown_, scriptHeld_;
    float scriptHorizontal_ = 0, scriptVertical_ = 0;
    struct AxisKeys {
        std::vector<std::string> negative, positive;
    };
    AxisKeys horizontalKeys_{{"A", "LeftArrow"}, {"D", "RightArrow"}};
    AxisKeys verticalKeys_{{"S", "DownArrow"}, {"W", "UpArrow"}};
    AxisKeys& KeysOf(std::string_view axis);

    Ref<GameObject> pointerTarget_;
    std::function<GameObject*(vec2)> picker_;
    std::function<WindowMapping()> mapping_;
    std::function<void(bool)> pauseListener_;

    bool readsWindowEvents_;
    bool singleFinger_;
    bool paused_ = false;
    bool quitRequested_ = false;
};

}  // namespace gw
