// Touches, keys and axes as game code reads them, fed through the driver's scripted path and
// through SDL events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/AudioSystem.h"
#include "engine/input/Input.h"
#include "engine/core/ContentError.h"
#include "engine/render/Renderer.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

// Tests feed reports through in(), call Step() to run a frame, and then read the static Input
// queries as game code would. Touches and keys become readable at the Step, not when they are fed.
class InputTest : public test::EngineFixture {
protected:
    Input& in() { return engine.input(); }
};

// ---- scripted touches ----------------------------------------------------------------------------

struct TouchStep {
    const char* op;  // scripted phase before the frame, or "" for none
    // Passed on whenever op is set, but the stationary and canceled rows give 0,0 and still expect
    // the finger where it was.
    float x, y;
    // When this is 0 the fields after it are not compared and hold fillers.
    int count;  // touches in that frame
    TouchPhase phase;
    vec2 position;
    // Movement since the previous frame, not since the press.
    vec2 delta;
};

// The rows form one continuous story: a row's expected position and delta depend on the rows
// before it, so inserting or reordering rows changes what the later ones should say.
TEST_F(InputTest, ScriptedFingerGoesThroughEveryPhase) {
    // Moving from 100,200 to 130,180 gives a delta of 30,-20, and the idle frame after it goes
    // back to Stationary with 0,0. The release at 140,170 still counts as movement, 10,-10, and
    // that touch is listed for one frame more before the list is empty.
    const std::vector<TouchStep> steps = {
        {"began", 100, 200, 1, TouchPhase::Began, {100, 200}, {0, 0}},
        {"", 0, 0, 1, TouchPhase::Stationary, {100, 200}, {0, 0}},
        {"stationary", 0, 0, 1, TouchPhase::Stationary, {100, 200}, {0, 0}},
        {"moved", 130, 180, 1, TouchPhase::Moved, {130, 180}, {30, -20}},
        {"", 0, 0, 1, TouchPhase::Stationary, {130, 180}, {0, 0}},
        {"moved", 130, 180, 1, TouchPhase::Stationary, {130, 180}, {0, 0}},  // a move to the same place
        {"ended", 140, 170, 1, TouchPhase::Ended, {140, 170}, {10, -10}},
        {"", 0, 0, 0, TouchPhase::Began, {0, 0}, {0, 0}},
        {"moved", 5, 5, 0, TouchPhase::Began, {0, 0}, {0, 0}},  // no finger down: nothing to move
        {"began", 7, 8, 1, TouchPhase::Began, {7, 8}, {0, 0}},
        {"canceled", 0, 0, 1, TouchPhase::Canceled, {7, 8}, {0, 0}},
        {"", 0, 0, 0, TouchPhase::Began, {0, 0}, {0, 0}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const TouchStep& s = steps[i];
        SCOPED_TRACE(testing::Message() << "frame " << i << " after '" << s.op << "'");
        // An empty op feeds nothing but still steps, which tests what a frame without reports does
        // to a finger that is down.
        if (*s.op) {
            TouchPhase p;
            // p has no value until ParsePhase succeeds, so a misspelt op must stop the test here.
            ASSERT_TRUE(Input::ParsePhase(s.op, p));
            in().ScriptTouch(p, s.x, s.y);
        }
        Step();
        ASSERT_EQ(Input::touchCount(), s.count);
        // GetTouch(0) throws on an empty list, so nothing below may run.
        if (s.count == 0) continue;
        const Touch& t = Input::GetTouch(0);
        EXPECT_EQ(t.fingerId, 0);
        EXPECT_EQ(t.phase, s.phase);
        EXPECT_EQ(t.position, s.position);
        EXPECT_EQ(t.deltaPosition, s.delta);
    }
}

// The mouse queries follow finger 0: down is true in the Began frame alone, held lasts through
// Stationary, and in the Ended frame held is already false while up is true.
TEST_F(InputTest, FingerZeroIsMouseButtonZero) {
    struct Row {
        const char* op;
        bool held, down, up;
    };
    const Row rows[] = {{"began", true, true, false},
                        {"", true, false, false},
                        {"ended", false, false, true},
                        {"", false, false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.op);
        TouchPhase p;
        // ParsePhase sits in the condition so that p is read only after it has been filled in.
        if (*r.op && Input::ParsePhase(r.op, p)) in().ScriptTouch(p, 300, 400);
        Step();
        EXPECT_EQ(Input::GetMouseButton(0), r.held);
        EXPECT_EQ(Input::GetMouseButtonDown(0), r.down);
        EXPECT_EQ(Input::GetMouseButtonUp(0), r.up);
        EXPECT_FALSE(Input::GetMouseButton(1));
    }
    // By now the last row has left no finger down, and the mouse position still holds the last
    // place reported.
    EXPECT_EQ(Input::mousePosition(), vec2(300, 400));
}

// A tap shorter than a frame is spread over two: Began in the first, Ended in the second, and the
// list is empty in the third. Folding both into one frame would hide either the press or the
// release from game code that checks phases.
TEST_F(InputTest, PressAndReleaseWithinOneFrameStillShowsBoth) {
    in().ScriptTouch(TouchPhase::Began, 10, 10);
    in().ScriptTouch(TouchPhase::Ended, 10, 10);
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

// The valid range is 0 to touchCount() - 1. With no touches even index 0 throws, so callers must
// check the count first.
TEST_F(InputTest, TouchIndexOutsideTheListIsAnEngineError) {
    EXPECT_THROW(Input::GetTouch(0), EngineError);
    in().ScriptTouch(TouchPhase::Began, 1, 1);
    Step();
    EXPECT_NO_THROW(Input::GetTouch(0));
    EXPECT_THROW(Input::GetTouch(1), EngineError);
    EXPECT_THROW(Input::GetTouch(-1), EngineError);
}

// ---- keys and axes -------------------------------------------------------------------------------

SDL_Event KeyEvent(Uint32 type, SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    // SDL sends further key-down events with repeat set while a key is held; this flag lets a test
    // imitate them.
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

TEST_F(InputTest, AxesFollowHeldKeys) {
    // The engine's own mapping, arrows and WASD (the game's settings may narrow it).
    in().SetAxisKeys("Horizontal", {"A", "LeftArrow"}, {"D", "RightArrow"});
    in().SetAxisKeys("Vertical", {"S", "DownArrow"}, {"W", "UpArrow"});
    struct Row {
        std::vector<SDL_Keycode> held;
        float horizontal, vertical;
    };
    // Opposite keys cancel, as LEFT with RIGHT gives 0, while two keys on the same side don't add
    // up to 2. The axes are independent, so UP with A reads -1 and 1.
    const std::vector<Row> rows = {
        {{}, 0, 0},
        {{SDLK_d}, 1, 0},
        {{SDLK_RIGHT}, 1, 0},
        {{SDLK_a}, -1, 0},
        {{SDLK_LEFT, SDLK_RIGHT}, 0, 0},
        {{SDLK_d, SDLK_RIGHT}, 1, 0},  // two keys one way still read 1
        {{SDLK_w}, 0, 1},
        {{SDLK_UP, SDLK_a}, -1, 1},
        {{SDLK_s}, 0, -1},
        {{SDLK_DOWN, SDLK_d}, 1, -1},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "row " << i);
        for (SDL_Keycode k : rows[i].held) in().HandleSdlEvent(KeyEvent(SDL_KEYDOWN, k));
        Step();
        Step();  // held, not just pressed this frame
        EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), rows[i].horizontal);
        EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), rows[i].vertical);
        // Releasing the row's keys keeps the rows independent, and the zero checks below confirm
        // that nothing stays held into the next one.
        for (SDL_Keycode k : rows[i].held) in().HandleSdlEvent(KeyEvent(SDL_KEYUP, k));
        Step();
        EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0);
        EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0);
    }
}

// Configure replaces just the sides it names. Both Horizontal sides are given, so D and A stop
// working; Vertical gets a new positive side, so Space replaces W, while S still reads -1 because
// the negative side is not mentioned.
TEST_F(InputTest, ConfiguredAxesReadOnlyTheirKeys) {
    in().SetAxisKeys("Horizontal", {"A", "LeftArrow"}, {"D", "RightArrow"});
    in().SetAxisKeys("Vertical", {"S", "DownArrow"}, {"W", "UpArrow"});
    // Comes after SetAxisKeys because the sides left out of the settings keep whatever keys were
    // set before.
    in().Configure(
        nlohmann::json::parse(R"({"axes": {"Horizontal": {"negative": ["LeftArrow"], "positive": ["RightArrow"]},
                                            "Vertical": {"positive": ["Space"]}}})"));
    const std::vector<std::pair<SDL_Keycode, vec2>> rows = {
        {SDLK_RIGHT, {1, 0}}, {SDLK_LEFT, {-1, 0}}, {SDLK_d, {0, 0}},  {SDLK_a, {0, 0}},
        {SDLK_SPACE, {0, 1}}, {SDLK_w, {0, 0}},     {SDLK_s, {0, -1}},  // a side left out keeps its keys
    };
    for (const auto& [key, want] : rows) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        in().HandleSdlEvent(KeyEvent(SDL_KEYDOWN, key));
        Step();
        EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), want.x);
        EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), want.y);
        in().HandleSdlEvent(KeyEvent(SDL_KEYUP, key));
        // Lets the release take effect before the next key goes down; otherwise two rows' keys
        // would overlap within one frame.
        Step();
    }
}

struct BadAxes {
    const char* name;
    const char* json;
    // A dotted path to the offending setting, looked for as a substring, so the rest of the
    // wording may change without breaking the test.
    const char* field;  // named in the message
};

// WithParamInterface adds the parameter without a second ::testing::Test base, which TestWithParam
// would bring in beside the one InputTest already has.
class InputAxisSettings : public InputTest, public ::testing::WithParamInterface<BadAxes> {};

TEST_P(InputAxisSettings, ABadSectionNamesItsFieldAndChangesNothing) {
    // Two checks in one: the inner catch looks at the message, and EXPECT_THROW checks the type.
    // An exception of another type skips the catch and fails at the outer check.
    EXPECT_THROW(
        {
            try {
                in().Configure(nlohmann::json::parse(GetParam().json));
            } catch (const ContentError& e) {
                EXPECT_NE(std::string(e.what()).find(GetParam().field), std::string::npos) << e.what();
                // Rethrown so that EXPECT_THROW still sees the exception; swallowing it here would
                // fail the test.
                throw;
            }
        },
        ContentError);
    // The right arrow must still drive Horizontal to 1, which shows that the rejected settings did
    // not disturb the mapping in use.
    in().HandleSdlEvent(KeyEvent(SDL_KEYDOWN, SDLK_RIGHT));
    Step();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1);
}

// One mistake per row, from an unknown top-level field down to a plain string where a list of keys
// is required, so the expected path can point at exactly one place.
INSTANTIATE_TEST_SUITE_P(
    Table, InputAxisSettings,
    ::testing::Values(BadAxes{"Unknown field", R"({"mouse": 1})", "input.mouse"},
                      BadAxes{"Unknown axis", R"({"axes": {"Sideways": {}}})", "input.axes.Sideways"},
                      BadAxes{"Unknown key", R"({"axes": {"Horizontal": {"negative": ["Q2"]}}})",
                              "input.axes.Horizontal.negative"},
                      BadAxes{"Keys not a list", R"({"axes": {"Vertical": {"positive": "UpArrow"}}})",
                              "input.axes.Vertical.positive"},
                      BadAxes{"Unknown side", R"({"axes": {"Vertical": {"up": ["W"]}}})", "input.axes.Vertical.up"}),
    test::ByName{});

// The scripted value and the keys are summed and then limited: 0.25 plus 1 from the held arrow
// would be 1.25 and reads 1.
TEST_F(InputTest, ScriptedAxisAddsToKeysWithinRange) {
    in().ScriptAxis("Horizontal", 0.25f);
    Step();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.25f);
    in().HandleSdlEvent(KeyEvent(SDL_KEYDOWN, SDLK_RIGHT));
    Step();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);  // clamped
    // The arrow key is still down, so taking the scripted part back to 0 leaves Horizontal at 1.
    // Vertical shows the scripted value alone because none of its keys is held.
    in().ScriptAxis("Horizontal", 0);
    in().ScriptAxis("Vertical", -0.5f);
    Step();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), -0.5f);
    // Bad arguments are refused at the call, with no Step needed: an unknown axis name, and a
    // value of 2, which lies outside the range an axis can have.
    EXPECT_THROW(in().ScriptAxis("Sideways", 0), EngineError);
    EXPECT_THROW(in().ScriptAxis("Vertical", 2), EngineError);
    EXPECT_THROW(Input::GetAxis("Sideways"), EngineError);
}

// GetKeyDown marks the frame of the press, GetKey the whole time the key is held. A repeat event
// must not look like a new press, or holding a key would trigger its action again and again.
TEST_F(InputTest, KeyDownLastsOneFrameAndIgnoresRepeats) {
    in().HandleSdlEvent(KeyEvent(SDL_KEYDOWN, SDLK_SPACE));
    Step();
    EXPECT_TRUE(Input::GetKeyDown("Space"));
    EXPECT_TRUE(Input::GetKey("Space"));
    in().HandleSdlEvent(KeyEvent(SDL_KEYDOWN, SDLK_SPACE, /*repeat*/ true));
    Step();
    EXPECT_FALSE(Input::GetKeyDown("Space"));
    EXPECT_TRUE(Input::GetKey("Space"));
    // Pressed and released between two frames: still seen as pressed once.
    in().HandleSdlEvent(KeyEvent(SDL_KEYDOWN, SDLK_w));
    // The release arrives before any frame has seen the press, so the press has to be remembered
    // until the next frame. Without that a quick tap would be lost.
    in().HandleSdlEvent(KeyEvent(SDL_KEYUP, SDLK_w));
    Step();
    EXPECT_TRUE(Input::GetKeyDown("W"));
    // Key names match whatever their case, so "w" and "W" ask about the same key.
    EXPECT_TRUE(Input::GetKeyDown("w"));
    Step();
    EXPECT_FALSE(Input::GetKeyDown("W"));
    EXPECT_FALSE(Input::GetKey("W"));
}

// A scripted key needs no matching release: it is down for one frame, drives its axis like a real
// key during that frame, and lets go by itself.
TEST_F(InputTest, ScriptedKeyIsPressedForTheNextFrameOnly) {
    in().ScriptKey("UpArrow");
    // Still false because the scripted press waits for the next frame.
    EXPECT_FALSE(Input::GetKeyDown("UpArrow"));
    Step();
    EXPECT_TRUE(Input::GetKeyDown("UpArrow"));
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1.0f);
    Step();
    EXPECT_FALSE(Input::GetKeyDown("UpArrow"));
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0.0f);
    // An unknown key name throws both when scripting and when reading, so a typo in either place
    // is not mistaken for a key that is up.
    EXPECT_THROW(in().ScriptKey("Hyperspace"), EngineError);
    EXPECT_THROW(Input::GetKeyDown("Hyperspace"), EngineError);
}

// ---- SDL events ----------------------------------------------------------------------------------

SDL_Event MouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
    // which names the device. Passing SDL_TOUCH_MOUSEID makes the event look like one SDL
    // generated from a touch.
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Finger coordinates are fractions of the window, unlike the pixels of a mouse event: 0.5 in the
// 1200-pixel window is the same place as mouse pixel 600. The default device differs from
// SDL_MOUSE_TOUCHID, so the event counts as a real touch unless a test passes that id.
SDL_Event Finger(Uint32 type, float x, float y, SDL_TouchID device = 7, SDL_FingerID finger = 3) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// A 1200 x 1200 window: the 9:16 screen is 675 px wide, centred, 262 px bars either side.
WindowMapping SquareWindow() {
    WindowMapping m;
    m.width = m.height = 1200;
    Letterbox box = Letterbox::Fit(1200, 1200);
    // box is captured by value because the function is called long after this one has returned; a
    // reference would dangle.
    m.toLogical = [box](int x, int y) { return box.ToLogical(static_cast<float>(x), static_cast<float>(y)); };
    return m;
}

// SDL can report one physical press twice, as a touch and as a mouse event, in either direction.
// Translate tells the copy by its device id and returns None, so a press is not counted twice.
TEST(InputTranslate, SyntheticDuplicatesAreDropped) {
    WindowMapping map = SquareWindow();
    struct Row {
        const char* what;
        SDL_Event event;
        InputEvent::Type type;
    };
    const std::vector<Row> rows = {
        {"mouse press", MouseButton(SDL_MOUSEBUTTONDOWN, 600, 600), InputEvent::Type::Pointer},
        {"mouse press made from a touch", MouseButton(SDL_MOUSEBUTTONDOWN, 600, 600, SDL_TOUCH_MOUSEID),
         InputEvent::Type::None},
        {"mouse release made from a touch", MouseButton(SDL_MOUSEBUTTONUP, 600, 600, SDL_TOUCH_MOUSEID),
         InputEvent::Type::None},
        {"touch", Finger(SDL_FINGERDOWN, 0.5f, 0.5f), InputEvent::Type::Pointer},
        {"touch made from the mouse", Finger(SDL_FINGERDOWN, 0.5f, 0.5f, SDL_MOUSE_TOUCHID), InputEvent::Type::None},
        {"touch motion made from the mouse", Finger(SDL_FINGERMOTION, 0.5f, 0.5f, SDL_MOUSE_TOUCHID),
         InputEvent::Type::None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Input::Translate(r.event, map).type, r.type);
    }
    // Built by hand because MouseButton fills the union's button member, not motion. The left
    // button is marked as held so that the event would be a drag if it came from a real mouse, and
    // the device id is the reason left for dropping it.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.which = SDL_TOUCH_MOUSEID;
    motion.motion.state = SDL_BUTTON_LMASK;
    EXPECT_EQ(Input::Translate(motion, map).type, InputEvent::Type::None);
}

// Translate is static and needs no engine, so this checks just the classification;
// LosingFocusPausesCancelsFingersAndIgnoresInputUntilBack covers what a pause then does.
TEST(InputTranslate, WindowEventsThatSendTheAppAwayAndBack) {
    struct Row {
        const char* what;
        Uint8 event;
        InputEvent::Type type;
    };
    // On the desktop SDL reports HIDDEN while a window is first being shown, so it is no pause
    // there (the browser build reads HIDDEN and SHOWN as the page's visibility).
    const std::vector<Row> rows = {
        {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, InputEvent::Type::Pause},
        {"minimised", SDL_WINDOWEVENT_MINIMIZED, InputEvent::Type::Pause},
        {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED, InputEvent::Type::Resume},
        {"restored", SDL_WINDOWEVENT_RESTORED, InputEvent::Type::Resume},
        {"hidden", SDL_WINDOWEVENT_HIDDEN, InputEvent::Type::None},
        {"shown", SDL_WINDOWEVENT_SHOWN, InputEvent::Type::None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = r.event;
        EXPECT_EQ(Input::Translate(e, SquareWindow()).type, r.type);
    }
}

// Pixel 600 is 337.5 pixels into a picture 675 wide, so it maps to the middle of the 1080 logical
// width, 540. The y axis is flipped: the window counts down from the top while logical y counts up
// from the bottom, so window y 0 becomes 1920 and the bottom edge becomes 0. The tolerance absorbs
// whole pixels: x = 263 is half a pixel inside the picture, or 0.8 logical units.
TEST(InputTranslate, PositionsAreLogicalThroughTheLetterbox) {
    WindowMapping map = SquareWindow();
    InputEvent centre = Input::Translate(Finger(SDL_FINGERDOWN, 0.5f, 0.5f), map);
    EXPECT_NEAR(centre.pointer.position.x, 540, 2);
    EXPECT_NEAR(centre.pointer.position.y, 960, 2);
    // The top-left corner of the picture (x = 262.5 px in the window) is logical (0, 1920).
    InputEvent corner = Input::Translate(MouseButton(SDL_MOUSEBUTTONDOWN, 263, 0), map);
    EXPECT_EQ(corner.pointer.source, Input::kMouseSource);
    EXPECT_NEAR(corner.pointer.position.x, 0, 2);
    EXPECT_NEAR(corner.pointer.position.y, 1920, 2);
    InputEvent bottom = Input::Translate(Finger(SDL_FINGERDOWN, 0.5f, 1.0f), map);
    EXPECT_NEAR(bottom.pointer.position.y, 0, 2);
}

// Feeds the touch with its mouse copy through the whole path rather than Translate alone, and
// checks that one finger goes through Began, Moved and Ended with no second touch beside it.
TEST_F(InputTest, TouchAndItsMouseEchoArriveAsOnePress) {
    in().SetWindowMapping(SquareWindow);
    in().HandleSdlEvent(Finger(SDL_FINGERDOWN, 0.5f, 0.5f));
    in().HandleSdlEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 600, 600, SDL_TOUCH_MOUSEID));
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    // A move of 0.1 is 120 window pixels, or 192 logical units, so the phase must be Moved. This
    // step has no mouse copy; the release below does, at pixel 720, the same place as 0.6.
    in().HandleSdlEvent(Finger(SDL_FINGERMOTION, 0.6f, 0.5f));
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    in().HandleSdlEvent(Finger(SDL_FINGERUP, 0.6f, 0.5f));
    in().HandleSdlEvent(MouseButton(SDL_MOUSEBUTTONUP, 720, 600, SDL_TOUCH_MOUSEID));
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

// A new press takes the lowest free id, whereas the list is ordered by arrival. Game code that
// follows a finger must therefore go by fingerId and not by index.
TEST_F(InputTest, MouseActsAsFingerZeroAndASecondFingerGetsTheNextId) {
    in().SetWindowMapping(SquareWindow);
    in().HandleSdlEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 600, 600));
    Step();
    in().HandleSdlEvent(Finger(SDL_FINGERDOWN, 0.5f, 0.25f));
    Step();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
    in().HandleSdlEvent(MouseButton(SDL_MOUSEBUTTONUP, 600, 600));
    // Two frames are needed: the first still lists the mouse finger as Ended, and id 0 is free
    // again after it has left the list.
    Step();
    Step();
    // The mouse is up; a new press takes the free id 0 again.
    in().HandleSdlEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 600, 600));
    Step();
    ASSERT_EQ(Input::touchCount(), 2);
    // The older finger has moved up to index 0 but keeps id 1, and the new press sits behind it
    // with id 0.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 0);
    // The mouse queries go by id 0, so they find the new press although it is second in the list.
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
}

// One-finger mode (the browser build's): while a finger is down no other press counts, not even
// after the first lifts, so a second finger can never take over the drag with a jump.
TEST_F(InputTest, OneFingerModeIgnoresOtherFingersUntilAllAreUp) {
    in().SetWindowMapping(SquareWindow);
    in().SetSingleFinger(true);
    // The last argument tells the fingers apart: 1 is the one the game follows, 2 is the intruder,
    // and 3 comes once the screen is clear.
    in().HandleSdlEvent(Finger(SDL_FINGERDOWN, 0.5f, 0.5f, 7, 1));
    Step();
    in().HandleSdlEvent(Finger(SDL_FINGERDOWN, 0.5f, 0.25f, 7, 2));
    // The mouse counts as another finger here, so its press is ignored as well.
    in().HandleSdlEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100));
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    // Copied by value, since it is compared after another frame has changed the touches.
    const vec2 held = Input::GetTouch(0).position;
    // The lift and the other finger's movement fall in the same frame. The Ended touch must stay
    // at the held position instead of jumping to where finger 2 is.
    in().HandleSdlEvent(Finger(SDL_FINGERUP, 0.5f, 0.5f, 7, 1));
    in().HandleSdlEvent(Finger(SDL_FINGERMOTION, 0.6f, 0.3f, 7, 2));
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).position, held);
    // The second finger is still down and moving: it was never a finger of the game's.
    in().HandleSdlEvent(Finger(SDL_FINGERMOTION, 0.7f, 0.3f, 7, 2));
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
    // Finger 2 has to lift before finger 3 lands. Both events fit in one frame, so the check for a
    // clear screen follows the order of events, not frames, and finger 3 starts afresh with id 0.
    in().HandleSdlEvent(Finger(SDL_FINGERUP, 0.7f, 0.3f, 7, 2));
    in().HandleSdlEvent(Finger(SDL_FINGERDOWN, 0.4f, 0.4f, 7, 3));
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
}

TEST_F(InputTest, LosingFocusPausesCancelsFingersAndIgnoresInputUntilBack) {
    in().SetWindowMapping(SquareWindow);
    in().HandleSdlEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 600, 600));
    Step();
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    in().HandleSdlEvent(focus);
    // The pause takes effect while the event is handled, with no Step, unlike touches and keys,
    // which wait for the next frame.
    EXPECT_TRUE(in().paused());
    EXPECT_TRUE(engine.audio().paused()) << "the sound waits for the app too";
    in().HandleSdlEvent(MouseButton(SDL_MOUSEBUTTONUP, 600, 600));    // while away: not play
    in().HandleSdlEvent(MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100));  // the click that brings it back
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    in().HandleSdlEvent(focus);
    EXPECT_FALSE(in().paused());
    EXPECT_FALSE(engine.audio().paused());
    Step();
    // One touch, not two: the click at 100,100 left no trace. The finger that was down at the time
    // comes back as Canceled rather than Ended, so game code can drop the drag without treating it
    // as a release, and it is gone a frame later.
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    Step();
    EXPECT_EQ(Input::touchCount(), 0);
}

// The request is visible as soon as the event is handled; it does not wait for a frame.
TEST_F(InputTest, QuitEventAsksTheEngineToStop) {
    SDL_Event q{};
    q.type = SDL_QUIT;
    EXPECT_FALSE(engine.quitRequested());
    in().HandleSdlEvent(q);
    EXPECT_TRUE(engine.quitRequested());
}

}  // namespace
}  // namespace gw

namespace gw {
namespace {

// Window mode pumps SDL itself (the dummy video driver gives a real window without a display).
TEST(InputWindow, MousePressInTheWindowArrivesAsFingerZeroInLogicalPixels) {
    EngineOptions opt;
    opt.headless = false;
    Engine engine(opt);
    engine.ResetScene();
    engine.Frame(1.0 / 60);  // the renderer opens its window on the first frame
    SDL_Window* w = engine.renderer().window();
    // A machine where no window can be opened skips the test instead of failing it.
    if (!w) GTEST_SKIP() << "no window: " << SDL_GetError();
    int ww = 0, wh = 0;
    // The size is asked for rather than assumed. The picture is centred in the window, so the
    // window's middle is logical 540, 960 whatever its shape; the tolerance allows for the halving
    // to whole pixels and for the scale.
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_Event e = MouseButton(SDL_MOUSEBUTTONDOWN, ww / 2, wh / 2);
    e.button.windowID = SDL_GetWindowID(w);
    // The event goes into SDL's queue instead of HandleSdlEvent, so the next Frame has to fetch it
    // itself. SDL copies it on the push, which is why e can be changed and pushed again for the
    // release.
    SDL_PushEvent(&e);
    engine.Frame(1.0 / 60);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_NEAR(Input::GetTouch(0).position.x, 540, 4);
    EXPECT_NEAR(Input::GetTouch(0).position.y, 960, 4);
    e.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&e);
    engine.Frame(1.0 / 60);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

}  // namespace
}  // namespace gw

#include <memory>
#include <thread>

namespace gw {
namespace {

// A real window whose focus has just gone: the app is away.
class InputWindowAway : public ::testing::Test {
protected:
    // Order matters: the first Frame opens the window, whose id the focus event needs, and the
    // second Frame reads that event from the queue and pauses. A skip or a fatal failure here
    // keeps the test body from running, so the tests can rely on being away when they start.
    void SetUp() override {
        EngineOptions opt;
        opt.headless = false;
        engine_ = std::make_unique<Engine>(opt);
        engine_->ResetScene();
        engine_->Frame(1.0 / 60);
        SDL_Window* w = engine_->renderer().window();
        if (!w) GTEST_SKIP() << "no window: " << SDL_GetError();
        windowId_ = SDL_GetWindowID(w);
        SDL_Event lost = WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        SDL_PushEvent(&lost);
        engine_->Frame(1.0 / 60);
        ASSERT_TRUE(engine_->input().paused());
    }
    // Usable once SetUp has stored windowId_; before that the event would carry id 0.
    SDL_Event WindowEvent(Uint8 which) const {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId_;
        e.window.event = which;
        return e;
    }
    Engine& engine() { return *engine_; }

private:
    // Held by pointer because the engine is built in SetUp, where the options are set and a
    // missing window can still skip the test.
    std::unique_ptr<Engine> engine_;
    Uint32 windowId_ = 0;
};

// The browser's loop cannot wait: it polls once per animation frame and skips the frame while away.
TEST_F(InputWindowAway, PollingReturnsAtOnceUntilFocusReturns) {
    // True means still away. The queue holds no focus event yet, and the call must return
    // regardless, because the browser's loop would freeze if it waited.
    EXPECT_TRUE(engine().input().PollWhilePaused()) << "nothing has come back yet";
    SDL_Event back = WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    SDL_PushEvent(&back);
    // The same call that finds the focus event also acts on it, so it answers false at once and
    // the sound is running again without a Frame.
    EXPECT_FALSE(engine().input().PollWhilePaused());
    EXPECT_FALSE(engine().audio().paused());
}

TEST_F(InputWindowAway, WaitingBlocksUntilFocusReturns) {
    // The event has to come from another thread because this one is about to block. It is built
    // here, before the thread starts, and captured by value, so the thread doesn't touch the
    // fixture; mutable is needed because SDL_PushEvent takes a non-const pointer.
    std::thread back([e = WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)]() mutable {
        // Gives the main thread time to enter the wait first, so the event normally arrives during
        // it rather than before it.
        SDL_Delay(50);
        SDL_PushEvent(&e);
    });
    engine().input().WaitWhilePaused();
    // Needed even though the wait is over: destroying a std::thread that was not joined ends the
    // program.
    back.join();
    EXPECT_FALSE(engine().input().paused());
}

}  // namespace
}  // namespace gw
