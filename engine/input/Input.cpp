/*
 * Turns SDL events and scripted input into one set of touches, keys and axis values per frame, and
 * sends pointer hooks for finger 0. HandleSdlEvent translates an event and adds it to
 * queuedFrame_, where scripted touches and keys go too. BeginFrame swaps that frame in, or takes a
 * replayed one, and Apply rebuilds the state that the game's queries read, so touches and keys
 * hold still between frames. DispatchPointerHooks works from the same touches. Pausing cancels the
 * fingers that are down and drops window presses and pointer reports until the app resumes.
 */
#include "engine/input/Input.h"

#include <nlohmann/json.hpp>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/core/ContentError.h"
#include "engine/core/Log.h"
#include "engine/scene/Scene.h"

namespace gw {

namespace {

// One table serves both directions: KeyNameFor searches it by code and NormaliseKey by name, so
// events and game code end up with the same spelling.
struct KeyName {
    SDL_Keycode code;
    const char* name;
};

// Non-letter, non-digit keys the game can ask for.
constexpr std::array<KeyName, 9> kNamedKeys{{
    {SDLK_UP, "UpArrow"},
    {SDLK_DOWN, "DownArrow"},
    {SDLK_LEFT, "LeftArrow"},
    {SDLK_RIGHT, "RightArrow"},
    {SDLK_SPACE, "Space"},
    {SDLK_ESCAPE, "Escape"},
    {SDLK_RETURN, "Return"},
    {SDLK_TAB, "Tab"},
    {SDLK_BACKSPACE, "Backspace"},
}};

// Relies on SDL's letter and digit key codes being consecutive: SDLK_a + 2 gives "C". The keypad's
// Enter shares the name "Return". An empty result means a key the game cannot ask for, and
// Translate then ignores the event.
std::string KeyNameFor(SDL_Keycode code) {
    if (code >= SDLK_a && code <= SDLK_z) return std::string(1, static_cast<char>('A' + (code - SDLK_a)));
    if (code >= SDLK_0 && code <= SDLK_9) return std::string(1, static_cast<char>('0' + (code - SDLK_0)));
    if (code == SDLK_KP_ENTER) return "Return";
    for (const KeyName& k : kNamedKeys)
        if (k.code == code) return k.name;
    return {};
}

// SDL finger ids are unique per touch device only.
uint64_t TouchSource(SDL_TouchID device, SDL_FingerID finger) {
    // The multiplication binds tighter than the xor, so the device id is spread over the whole
    // word before the finger id is mixed in. Finger 0 on device 1 and finger 0 on device 2
    // therefore get different sources.
    uint64_t h = static_cast<uint64_t>(device) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(finger);
    return h | (1ull << 63);  // never collides with the mouse or the driver
}

// Pages are played on phones, one finger at a time.
#ifdef __EMSCRIPTEN__
constexpr bool kSingleFingerByDefault = true;
#else
constexpr bool kSingleFingerByDefault = false;
#endif

// For names given by code: an unknown one throws instead of quietly reading as a key that is never
// pressed. Configure calls NormaliseKey itself so that it can name the bad field.
std::string RequireKey(std::string_view name) {
    std::string k = Input::NormaliseKey(name);
    if (k.empty()) throw EngineError("unknown key name \"" + std::string(name) + "\"");
    return k;
}

}  // namespace

// A mapping callback takes precedence and receives whole pixels, so fractions are cut off. Without
// one, the window is stretched linearly onto the logical screen.
vec2 WindowMapping::ToLogical(float wx, float wy) const {
    int x = static_cast<int>(wx), y = static_cast<int>(wy);
    if (toLogical) return toLogical(x, y);
    // Window y grows downwards and logical y upwards, hence the subtraction: wy = 0 gives
    // kLogicalHeight and wy = height gives 0. The max keeps a window of zero size from dividing by
    // zero.
    return {wx * kLogicalWidth / static_cast<float>(std::max(width, 1)),
            kLogicalHeight - wy * kLogicalHeight / static_cast<float>(std::max(height, 1))};
}

Input::Input(bool readsWindowEvents) : readsWindowEvents_(readsWindowEvents), singleFinger_(kSingleFingerByDefault) {}
Input::~Input() = default;

// The static queries go through here, so they read the input service of the active scene and throw
// when no scene is active.
Input& Input::Current() {
    Scene* s = Scene::Active();
    if (!s) throw EngineError("no scene is running");
    return s->services().Get<Input>("input");
}

// ---- game code -------------------------------------------------------------------------------

int Input::touchCount() { return static_cast<int>(Current().touches_.size()); }

// Valid indices run from 0 to touchCount() - 1. The reference points into touches_, which Apply
// clears and refills, so it must not be kept past the frame. An index is a place in the list, not
// a fingerId.
const Touch& Input::GetTouch(int i) {
    const auto& t = Current().touches_;
    if (i < 0 || static_cast<size_t>(i) >= t.size())
        throw EngineError("touch index " + std::to_string(i) + " out of range (" + std::to_string(t.size()) +
                          " touches)");
    return t[static_cast<size_t>(i)];
}

// Searches by id, since finger 0 need not come first in the list, or be there at all while other
// fingers are down.
const Touch* Input::finger0() const {
    for (const Touch& t : touches_)
        if (t.fingerId == 0) return &t;
    return nullptr;
}

// The mouse buttons are a view of finger 0, whether a mouse, a touch or a script put it down.
// Buttons other than 0 read as not pressed.
bool Input::GetMouseButton(int button) {
    const Touch* t = button == 0 ? Current().finger0() : nullptr;
    return t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled;
}

bool Input::GetMouseButtonDown(int button) {
    const Touch* t = button == 0 ? Current().finger0() : nullptr;
    return t && t->phase == TouchPhase::Began;
}

// True for one frame, as an ended or cancelled finger is removed at the start of the next Apply. A
// cancelled press counts as a release here too.
bool Input::GetMouseButtonUp(int button) {
    const Touch* t = button == 0 ? Current().finger0() : nullptr;
    return t && (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled);
}

vec2 Input::mousePosition() { return Current().mousePosition_; }

bool Input::GetKeyDown(std::string_view keyName) {
    std::string k = RequireKey(keyName);
    return Current().keysDown_.count(k) > 0;
}

// Held keys come from two sets: keysHeld_ lasts until a release, scriptHeld_ only for the frame
// that ScriptKey fed.
bool Input::GetKey(std::string_view keyName) {
    std::string k = RequireKey(keyName);
    const Input& in = Current();
    return in.keysHeld_.count(k) > 0 || in.scriptHeld_.count(k) > 0;
}

float Input::GetAxis(std::string_view axis) {
    Input& in = Current();
    // Throws for an unknown axis, so the choice of scripted value below can take anything other
    // than "Horizontal" to be "Vertical".
    const AxisKeys& keys = in.KeysOf(axis);
    auto anyHeld = [&](const std::vector<std::string>& list) {
        for (const std::string& k : list)
            if (in.keysHeld_.count(k) > 0 || in.scriptHeld_.count(k) > 0) return true;
        return false;
    };
    const float scripted = axis == "Horizontal" ? in.scriptHorizontal_ : in.scriptVertical_;
    // The two bools subtract to -1, 0 or 1, so opposite keys held together cancel out. The
    // scripted value is added before clamping: a positive key with a scripted 0.5 makes 1.5,
    // returned as 1.
    const float v = static_cast<float>(anyHeld(keys.positive) - anyHeld(keys.negative)) + scripted;
    return std::clamp(v, -1.0f, 1.0f);
}

Input::AxisKeys& Input::KeysOf(std::string_view axis) {
    if (axis == "Horizontal") return horizontalKeys_;
    if (axis == "Vertical") return verticalKeys_;
    throw EngineError("unknown input axis \"" + std::string(axis) + "\"");
}

void Input::SetAxisKeys(std::string_view axis, const std::vector<std::string>& negative,
                        const std::vector<std::string>& positive) {
    AxisKeys& keys = KeysOf(axis);
    // Filled completely before it replaces the old keys, so a bad name throws with the axis
    // unchanged.
    AxisKeys next;
    for (const std::string& k : negative) next.negative.push_back(RequireKey(k));
    for (const std::string& k : positive) next.positive.push_back(RequireKey(k));
    keys = std::move(next);
}

void Input::Configure(const nlohmann::json& section) {
    // A missing or empty section keeps the present keys.
    if (section.is_null() || section.empty()) return;
    // Always throws, so the code after a failed check does not run. The field is appended to
    // "input": ".axes.Horizontal" is reported as 'input.axes.Horizontal'.
    auto fail = [](const std::string& field, const std::string& what) {
        throw ContentError("settings.json: field 'input" + field + "': " + what);
    };
    if (!section.is_object()) fail("", "expected an object");
    for (auto it = section.begin(); it != section.end(); ++it)
        if (it.key() != "axes") fail("." + it.key(), "unknown field");
    auto axes = section.find("axes");
    if (axes == section.end()) return;
    if (!axes->is_object()) fail(".axes", "expected an object");
    // Everything is checked before anything changes.
    AxisKeys horizontal = horizontalKeys_, vertical = verticalKeys_;
    for (auto it = axes->begin(); it != axes->end(); ++it) {
        const std::string where = ".axes." + it.key();
        if (it.key() != "Horizontal" && it.key() != "Vertical") fail(where, "unknown axis");
        if (!it->is_object()) fail(where, "expected an object with \"negative\" and \"positive\"");
        AxisKeys& keys = it.key() == "Horizontal" ? horizontal : vertical;
        for (auto side = it->begin(); side != it->end(); ++side) {
            const std::string field = where + "." + side.key();
            if (side.key() != "negative" && side.key() != "positive") fail(field, "unknown field");
            if (!side->is_array()) fail(field, "expected an array of key names");
            std::vector<std::string> list;
            for (const auto& k : *side) {
                // A value that is not a string becomes an empty name and so fails the same check
                // as an unknown key.
                std::string name = k.is_string() ? NormaliseKey(k.get<std::string>()) : std::string();
                if (name.empty()) fail(field, "unknown key name " + k.dump());
                list.push_back(std::move(name));
            }
            // A side it leaves out keeps its keys.
            (side.key() == "negative" ? keys.negative : keys.positive) = std::move(list);
        }
    }
    horizontalKeys_ = std::move(horizontal);
    verticalKeys_ = std::move(vertical);
}

// Gives the one spelling under which the key sets store a key: "a" becomes "A", while longer names
// must match the table exactly, so "space" gives an empty string. The unsigned char casts matter
// because isalnum and toupper are undefined for negative values.
std::string Input::NormaliseKey(std::string_view name) {
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    for (const KeyName& k : kNamedKeys)
        if (name == k.name) return k.name;
    return {};
}

// ---- scripted input ------------------------------------------------------------------------------

void Input::ScriptTouch(TouchPhase phase, float x, float y) {
    // Goes through the pointer queue like a real finger, so the rules of ApplyPointer hold for
    // scripts too: Began and Ended queued for one frame are reported as a press and then a release
    // a frame later. The position is already in logical coordinates.
    PointerEvent e;
    e.source = kScriptSource;
    e.position = {x, y};
    switch (phase) {
        case TouchPhase::Began:
            e.kind = PointerEvent::Kind::Down;
            break;
        case TouchPhase::Moved:
            e.kind = PointerEvent::Kind::Move;
            break;
        case TouchPhase::Stationary:
            return;  // a finger that is down and unmoved is stationary anyway
        case TouchPhase::Ended:
            e.kind = PointerEvent::Kind::Up;
            break;
        case TouchPhase::Canceled:
            e.kind = PointerEvent::Kind::Cancel;
            break;
    }
    QueuePointer(e);
}

// Lasts one frame: Apply clears scriptHeld_ before adding the new keys, so a script that holds a
// key must call this for every frame.
void Input::ScriptKey(const std::string& key) { queuedFrame_.scriptKeys.push_back(RequireKey(key)); }

void Input::ScriptAxis(const std::string& axis, float value) {
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // The value stays set until another call or an applied replay frame changes it.
    if (!(value >= -1.0f && value <= 1.0f)) throw EngineError("axis value must be in [-1, 1]");
    if (axis == "Horizontal")
        scriptHorizontal_ = value;
    else if (axis == "Vertical")
        scriptVertical_ = value;
    else
        throw EngineError("unknown input axis \"" + axis + "\"");
}

// Matches the lower-case names exactly; on false, out is left as it was.
bool Input::ParsePhase(const std::string& s, TouchPhase& out) {
    if (s == "began")
        out = TouchPhase::Began;
    else if (s == "moved")
        out = TouchPhase::Moved;
    else if (s == "stationary")
        out = TouchPhase::Stationary;
    else if (s == "ended")
        out = TouchPhase::Ended;
    else if (s == "canceled")
        out = TouchPhase::Canceled;
    else
        return false;
    return true;
}

// ---- SDL events --------------------------------------------------------------------------------

InputEvent Input::Translate(const SDL_Event& e, const WindowMapping& map) {
    // Starts as type None, which HandleSdlEvent ignores; each break before a type is set drops the
    // event. Nothing is queued here.
    InputEvent out;
    auto pointer = [&](PointerEvent::Kind kind, uint64_t source, vec2 pos) {
        out.type = InputEvent::Type::Pointer;
        out.pointer = {kind, source, pos};
    };
    switch (e.type) {
        case SDL_QUIT:
            out.type = InputEvent::Type::Quit;
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
            out.type = InputEvent::Type::Pause;
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            out.type = InputEvent::Type::Resume;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                // Not HIDDEN on the desktop: SDL reports it while a window is first being shown.
                // In the browser HIDDEN and SHOWN are the page's visibility (another tab, another
                // app in front, the phone's screen off).
                case SDL_WINDOWEVENT_FOCUS_LOST:
                case SDL_WINDOWEVENT_MINIMIZED:
#ifdef __EMSCRIPTEN__
                case SDL_WINDOWEVENT_HIDDEN:
#endif
                    out.type = InputEvent::Type::Pause;
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                case SDL_WINDOWEVENT_RESTORED:
#ifdef __EMSCRIPTEN__
                case SDL_WINDOWEVENT_SHOWN:
#endif
                    out.type = InputEvent::Type::Resume;
                    break;
                default:
                    break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Mouse events SDL made from a touch: the touch itself already counts.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
            pointer(e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Kind::Down : PointerEvent::Kind::Up, kMouseSource,
                    map.ToLogical(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            pointer(PointerEvent::Kind::Move, kMouseSource,
                    map.ToLogical(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            // Motion with the button up only moves the mouse position.
            if (!(e.motion.state & SDL_BUTTON_LMASK)) out.type = InputEvent::Type::MouseMotion;
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Touches SDL made from the mouse: the mouse itself already counts.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) break;
            PointerEvent::Kind kind = e.type == SDL_FINGERDOWN ? PointerEvent::Kind::Down
                                      : e.type == SDL_FINGERUP ? PointerEvent::Kind::Up
                                                               : PointerEvent::Kind::Move;
            // SDL gives finger positions as fractions of the window, so they are scaled to pixels
            // first: 0.5 in a window 800 wide becomes 400.
            vec2 pos = map.ToLogical(e.tfinger.x * static_cast<float>(map.width),
                                     e.tfinger.y * static_cast<float>(map.height));
            pointer(kind, TouchSource(e.tfinger.touchId, e.tfinger.fingerId), pos);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Key repeats are dropped, so a key kept down counts as one press in GetKeyDown.
            if (e.type == SDL_KEYDOWN && e.key.repeat) break;
            std::string name = KeyNameFor(e.key.keysym.sym);
            if (name.empty()) break;
            out.type = e.type == SDL_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
            out.key = std::move(name);
            break;
        }
        default:
            break;
    }
    return out;
}

WindowMapping Input::CurrentMapping() const { return mapping_ ? mapping_() : WindowMapping{}; }

void Input::HandleSdlEvent(const SDL_Event& e) {
    InputEvent ev = Translate(e, CurrentMapping());
    switch (ev.type) {
        case InputEvent::Type::None:
            break;
        case InputEvent::Type::Quit:
            // Leaving the paused state lets the loop in WaitWhilePaused end, so a quit is not held
            // up by a pause.
            quitRequested_ = true;
            SetPaused(false);
            break;
        case InputEvent::Type::Pause:
            SetPaused(true);
            break;
        case InputEvent::Type::Resume:
            SetPaused(false);
            break;
        case InputEvent::Type::MouseMotion:
            // Queued like any report (a move with no finger down only moves the mouse position),
            // so a replay sees the mouse where the game saw it.
            if (!paused_) QueuePointer(ev.pointer);
            break;
        case InputEvent::Type::Pointer:
            // What happens while the app is away (the click that brings it back) is not play.
            if (!paused_) QueuePointer(ev.pointer);
            break;
        case InputEvent::Type::KeyDown:
            if (!paused_) queuedFrame_.keyDowns.push_back(ev.key);
            break;
        case InputEvent::Type::KeyUp:
            // Queued even while paused, unlike presses; releasing a key that is not held does no
            // harm in Apply.
            queuedFrame_.keyUps.push_back(ev.key);
            break;
    }
}

// ---- pausing ------------------------------------------------------------------------------------

void Input::SetPaused(bool p) {
    // Several events can report the same change, such as a lost focus followed by a minimise; only
    // the first queues cancels and calls the listener.
    if (p == paused_) return;
    paused_ = p;
    if (p) {
        // Fingers down when the app leaves are cancelled, as a phone does.
        for (const Finger& f : fingers_)
            if (!f.ended && !f.canceled) QueuePointer({PointerEvent::Kind::Cancel, f.source, f.position});
        // Key releases may go to another window while the app is away, so Apply is told to forget
        // the held keys, which could otherwise stay down.
        queuedFrame_.releaseHeld = true;
    }
    if (pauseListener_) pauseListener_(p);
    if (p)
        Log::Info("app paused");
    else
        Log::Info("app resumed");
}

// Does not block. The loop tests paused_ before polling, so it stops at the event that resumes the
// app and leaves later ones for BeginFrame.
bool Input::PollWhilePaused() {
    SDL_Event e;
    while (paused_ && SDL_WasInit(SDL_INIT_VIDEO) && SDL_PollEvent(&e)) HandleSdlEvent(e);
    // Without SDL video no event could end the pause, so it is ended here.
    if (quitRequested_ || !SDL_WasInit(SDL_INIT_VIDEO)) SetPaused(false);
    return paused_;
}

// The blocking counterpart of PollWhilePaused: returns once the app has resumed or quit has been
// requested.
void Input::WaitWhilePaused() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        SetPaused(false);
        return;
    }
    SDL_Event e;
    while (paused_) {
        // The wait ends after at most 200 ms even without an event, so quitRequested_ is looked at
        // regularly.
        if (SDL_WaitEventTimeout(&e, 200)) HandleSdlEvent(e);
        if (quitRequested_) SetPaused(false);
    }
}

// ---- the frame -------------------------------------------------------------------------------

Input::Finger* Input::FindFinger(uint64_t source) {
    // Skips fingers already reported as ended or cancelled, which stay listed until the next
    // Apply. A new press from the same source then gets a new entry.
    for (Finger& f : fingers_)
        if (f.source == source && !f.ended && !f.canceled) return &f;
    return nullptr;
}

// The lowest id not in use: with 0 and 2 taken it gives 1. A finger reported as ended keeps its id
// until Apply removes it.
int Input::FreeFingerId() const {
    for (int id = 0;; ++id) {
        bool used = std::any_of(fingers_.begin(), fingers_.end(), [id](const Finger& f) { return f.id == id; });
        if (!used) return id;
    }
}

void Input::ApplyPointer(const PointerEvent& e) {
    Finger* f = FindFinger(e.source);
    switch (e.kind) {
        case PointerEvent::Kind::Down: {
            if (f) {  // a second down without an up: treat it as a move
                // A finger whose end is already pending keeps the position it was released at.
                if (!f->pendingEnd()) f->position = e.position;
                break;
            }
            if (singleFinger_ && !fingers_.empty()) break;  // another finger is down
            int id = FreeFingerId();
            fingers_.push_back({});
            // Taken after push_back, since growing the list can move its elements.
            f = &fingers_.back();
            f->source = e.source;
            f->id = id;
            f->position = f->previous = e.position;
            f->began = true;
            break;
        }
        case PointerEvent::Kind::Move:
            if (f && !f->pendingEnd()) f->position = e.position;
            break;
        case PointerEvent::Kind::Up:
        case PointerEvent::Kind::Cancel: {
            // An up or cancel without a finger is ignored, as happens for a press that was never
            // accepted, and a second end does not override a pending one.
            if (!f || f->pendingEnd()) break;
            bool cancel = e.kind == PointerEvent::Kind::Cancel;
            if (!cancel) f->position = e.position;
            // Down and up within one frame: report the press now and the release next frame, so
            // the game sees both.
            if (f->began)
                (cancel ? f->cancelNextFrame : f->endNextFrame) = true;
            else
                (cancel ? f->canceled : f->ended) = true;
            break;
        }
    }
    // Finger 0 moves the mouse position, so code written for the mouse follows a touch as well.
    if (f && f->id == 0) mousePosition_ = f->position;
    // The mouse moves it even with no button down, when there is no finger to follow.
    if (e.source == kMouseSource) mousePosition_ = e.position;
}

void Input::BeginFrame() {
    // Window mode reads SDL; headless runs take only scripted input.
    if (readsWindowEvents_ && SDL_WasInit(SDL_INIT_VIDEO)) {
        // Runs before the frame is chosen, so quit and pause events act at once even when a replay
        // supplies the frame.
        SDL_Event e;
        while (SDL_PollEvent(&e)) HandleSdlEvent(e);
    }

    // Live reports are dropped while a replay supplies the frame; the frame applied is kept
    // (swapped, so the lists keep their storage) for whoever records it.
    if (replayed_) {
        applied_ = *replayed_;
        // A replayed frame serves once; the next BeginFrame goes back to live input unless another
        // is supplied.
        replayed_ = nullptr;
    } else {
        // The scripted axes are stored in the frame, so a recording carries them along with the
        // events.
        queuedFrame_.horizontal = scriptHorizontal_;
        queuedFrame_.vertical = scriptVertical_;
        std::swap(applied_, queuedFrame_);
    }
    queuedFrame_.Clear();
    Apply(applied_);
}

void Input::Apply(const InputFrame& frame) {
    // Last frame's releases are gone; the rest carry over.
    std::erase_if(fingers_, [](const Finger& f) { return f.ended || f.canceled; });
    for (Finger& f : fingers_) {
        // The last position becomes the base for this frame's movement, so this must come before
        // the new pointer events are applied.
        f.previous = f.position;
        f.began = false;
        // A release held back last frame is reported now. A quick tap is thus Began in one frame
        // and Ended in the next.
        if (f.endNextFrame) f.ended = true;
        if (f.cancelNextFrame) f.canceled = true;
        f.endNextFrame = f.cancelNextFrame = false;
    }
    for (const PointerEvent& e : frame.pointers) ApplyPointer(e);

    touches_.clear();
    for (const Finger& f : fingers_) {
        Touch t;
        t.fingerId = f.id;
        t.position = f.position;
        // For example, a finger going from (10, 10) to (14, 10) gives a delta of (4, 0) and the
        // phase Moved. In its first frame the delta is zero, even if moves followed the press.
        t.deltaPosition = f.began ? vec2(0.0f) : f.position - f.previous;
        if (f.began)
            t.phase = TouchPhase::Began;
        else if (f.ended)
            t.phase = TouchPhase::Ended;
        else if (f.canceled)
            t.phase = TouchPhase::Canceled;
        else
            t.phase = f.position != f.previous ? TouchPhase::Moved : TouchPhase::Stationary;
        touches_.push_back(t);
    }

    // Changes nothing for a live frame, which was filled from these values; a replayed frame
    // brings its own.
    scriptHorizontal_ = frame.horizontal;
    scriptVertical_ = frame.vertical;
    // Comes before the presses are added, so a key pressed in this frame remains held.
    if (frame.releaseHeld) keysHeld_.clear();
    keysDown_.clear();
    scriptHeld_.clear();
    for (const std::string& k : frame.keyDowns) {
        keysDown_.insert(k);
        keysHeld_.insert(k);
    }
    for (const std::string& k : frame.scriptKeys) {
        keysDown_.insert(k);
        scriptHeld_.insert(k);
    }
    // A key released in the same frame it was pressed still counts as pressed (and held) this
    // frame; its release takes effect the next.
    std::vector<std::string> ups = std::move(lateUps_);
    // A moved-from vector has no guaranteed contents, so it is emptied before new late releases
    // are added.
    lateUps_.clear();
    ups.insert(ups.end(), frame.keyUps.begin(), frame.keyUps.end());
    for (std::string& k : ups) {
        // keysDown_ holds only this frame's presses, so a tap within frame 1 is put off here, then
        // erased from keysHeld_ in frame 2.
        if (keysDown_.count(k))
            lateUps_.push_back(std::move(k));
        else
            keysHeld_.erase(k);
    }
}

void Input::SendPointerHook(GameObject& o, void (Component::*hook)(), const char* name) {
    // Hooks may add or destroy components: walk handles taken first, into a list kept between
    // calls (a held finger calls every frame; a hook that presses again nests a list of its own).
    const size_t depth = hookDepth_;
    // Each nesting level has its own list. Elements are reached by index every time, because a
    // nested call may resize hookTargets_ and a reference into it would dangle.
    if (depth >= hookTargets_.size()) hookTargets_.resize(depth + 1);
    hookTargets_[depth].clear();
    for (auto& c : o.components()) hookTargets_[depth].emplace_back(c.get());
    ++hookDepth_;
    for (size_t i = 0; i < hookTargets_[depth].size(); ++i) {
        // Looked up just before each call: an earlier hook may have destroyed or disabled this
        // component.
        Component* c = hookTargets_[depth][i].Get();
        if (!c || !c->isActiveAndEnabled()) continue;
        Scene::Guard(*c, name, [c, hook] { (c->*hook)(); });
    }
    --hookDepth_;
}

// Only finger 0 sends hooks. The press picks an object, and that object gets the later hooks until
// the finger ends; nothing is picked again on the way. Held starts the frame after Down.
void Input::DispatchPointerHooks() {
    const Touch* f0 = finger0();
    if (!f0) {
        pointerTarget_.Reset();
        return;
    }
    switch (f0->phase) {
        case TouchPhase::Began: {
            // Cleared before picking, so a press that hits nothing sends no held or release hook
            // to an earlier target.
            pointerTarget_.Reset();
            GameObject* hit = picker_ ? picker_(f0->position) : nullptr;
            if (!hit) return;
            // Stored before the hook runs, so pointerTarget() already gives this object inside
            // OnPointerDown.
            pointerTarget_ = hit;
            SendPointerHook(*pointerTarget_, &Component::OnPointerDown, "OnPointerDown");
            break;
        }
        case TouchPhase::Moved:
        case TouchPhase::Stationary:
            if (GameObject* o = pointerTarget_.Get(); o && !o->IsDestroyed())
                SendPointerHook(*o, &Component::OnPointerHeld, "OnPointerHeld");
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled:
            // The release goes to the object the press began on, wherever the finger is now.
            if (GameObject* o = pointerTarget_.Get()) SendPointerHook(*o, &Component::OnPointerUp, "OnPointerUp");
            pointerTarget_.Reset();
            break;
    }
}

GameObject* Input::pointerTarget() const { return pointerTarget_.Get(); }

// Uses the touches the last Apply left.
void Input::AfterPhysics() { DispatchPointerHooks(); }

// The finger itself stays tracked, but over a scene change it sends no further hooks until a new
// press picks a target.
void Input::SceneUnloading(Scene&) { pointerTarget_.Reset(); }

}  // namespace gw
