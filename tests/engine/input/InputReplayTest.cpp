// What a frame's input was, as Input applied it, handed back frame by frame to a fresh engine:
// game code reads exactly what it read live (touches, keys, axes, the mouse), whatever the source
// was and however the reports fell within frames.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/Engine.h"
#include "engine/input/Input.h"
#include "tests/support/CaseName.h"

namespace gw {
namespace {

// The event starts zeroed, so key.repeat stays 0 and a SDL_KEYDOWN built here is a fresh press,
// not an auto-repeat.
SDL_Event Key(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    return e;
}

// SDL_Event is a union, so the type decides whether motion or button is filled in. held matters to
// motion alone, where the left-button mask tells a drag from a hover; for a press or release the
// type already says it.
SDL_Event Mouse(Uint32 type, int x, int y, bool held) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x, e.motion.y = y;
        e.motion.state = held ? SDL_BUTTON_LMASK : 0;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x, e.button.y = y;
    }
    return e;
}

// Everything game code can read of the input in one frame, as text.
std::string Observed() {
    // The Input queries are static and take no engine, so the text is right only when this is
    // called straight after a frame, while the engine that ran it is still alive.
    std::ostringstream o;
    for (int i = 0; i < Input::touchCount(); ++i) {
        const Touch& t = Input::GetTouch(i);
        o << "touch " << t.fingerId << " " << static_cast<int>(t.phase) << " " << t.position.x << "," << t.position.y
          << " d" << t.deltaPosition.x << "," << t.deltaPosition.y << "; ";
    }
    // W, Space and UpArrow are the keys the scripts press. A is the key the replay feeds as noise,
    // so a leak would show up as a "+" or "!" after A. A key reads "Space+!" in the frame it goes
    // down and "Space+" while it is held after that.
    for (const char* k : {"W", "Space", "UpArrow", "A"})
        o << k << (Input::GetKey(k) ? "+" : "-") << (Input::GetKeyDown(k) ? "!" : "") << " ";
    // Scripted axes and keys both end up in these two numbers, printed with the stream's default
    // of six significant digits, which is enough for values such as -0.25.
    o << "axes " << Input::GetAxis("Horizontal") << "," << Input::GetAxis("Vertical");
    o << " mouse " << Input::mousePosition().x << "," << Input::mousePosition().y;
    return o.str();
}

// What happens before each frame of a script (frame index, the input to feed).
using Script = std::function<void(int, Input&)>;

// frames should run past the script's last action so that its aftermath is compared too: the drag
// lifts its finger at f = 4 and has 6 frames, so frame 5 shows the state after the release.
struct Case {
    const char* name;
    int frames;
    Script script;
};

class InputReplay : public ::testing::TestWithParam<Case> {};

// Runs the script on one engine while saving a record and an Observed() text per frame, then plays
// the records on a second engine and compares the texts frame by frame.
TEST_P(InputReplay, AFreshEngineReadsWhatTheLiveOneRead) {
    const Case& c = GetParam();
    std::vector<FrameRecord> records;
    std::vector<std::string> live;
    {
        // The inner scope destroys the live engine before the second one is built, so the static
        // Input queries can't be answered by the wrong engine. records and live sit outside it
        // because the replay needs them.
        Engine engine;
        // Set before the first Frame so that frame 0 is recorded too; push_back keeps a copy of
        // the record, which outlives the callback.
        engine.SetFrameListener([&](const FrameRecord& f) { records.push_back(f); });
        for (int f = 0; f < c.frames; ++f) {
            // The script runs before Frame, so what it feeds at index f belongs to record f and to
            // live[f].
            c.script(f, engine.input());
            engine.Frame(1.0 / 60.0);
            live.push_back(Observed());
        }
    }
    // Fatal on purpose: the loop below indexes records by frame number and would read past the end
    // if the listener had run too few times.
    ASSERT_EQ(records.size(), static_cast<size_t>(c.frames));
    Engine engine;
    // These two reports differ from what the scripts feed. If either got through, a touch at 1,1
    // or a pressed A would appear in Observed() and the texts would differ.
    for (int f = 0; f < c.frames; ++f) {
        // Live reports during a replay are read and dropped.
        engine.input().ScriptTouch(TouchPhase::Began, 1.0f, 1.0f);
        engine.input().ScriptKey("A");
        // PlayFrame stands in for Frame here, with the record as the source of the input.
        engine.PlayFrame(records[static_cast<size_t>(f)]);
        EXPECT_EQ(Observed(), live[static_cast<size_t>(f)]) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InputReplay,
                         ::testing::Values(Case{"a scripted drag", 6,
                                                [](int f, Input& in) {
                                                    if (f == 0) in.ScriptTouch(TouchPhase::Began, 100, 200);
                                                    // Frames 1 to 3 move the finger to x = 110.5, 121
                                                    // and 131.5, so the deltas have fractions; the
                                                    // release at 150,210 then moves it once more, by
                                                    // 18.5,10.
                                                    if (f > 0 && f < 4)
                                                        in.ScriptTouch(TouchPhase::Moved, 100.0f + 10.5f * f, 200);
                                                    if (f == 4) in.ScriptTouch(TouchPhase::Ended, 150, 210);
                                                }},
                                           Case{"a press and release within one frame", 3,
                                                [](int f, Input& in) {
                                                    // Both reports land before frame 0, yet game code
                                                    // sees the press in one frame and the release in the
                                                    // next. The replay has to reproduce that spread,
                                                    // hence three frames.
                                                    if (f == 0) {
                                                        in.ScriptTouch(TouchPhase::Began, 5, 6);
                                                        in.ScriptTouch(TouchPhase::Ended, 7, 8);
                                                    }
                                                }},
                                           Case{"a key pressed and released within one frame", 4,
                                                [](int f, Input& in) {
                                                    // Frame 0 stays idle, so the press doesn't coincide
                                                    // with the start of the recording.
                                                    if (f == 1) {
                                                        in.HandleSdlEvent(Key(SDL_KEYDOWN, SDLK_w));
                                                        in.HandleSdlEvent(Key(SDL_KEYUP, SDLK_w));
                                                    }
                                                }},
                                           Case{"a key held, then the app goes away and comes back", 5,
                                                [](int f, Input& in) {
                                                    // The key and the finger are both still down when
                                                    // the pause comes, so the replay must also reproduce
                                                    // what the pause does to them.
                                                    if (f == 0) in.HandleSdlEvent(Key(SDL_KEYDOWN, SDLK_SPACE));
                                                    if (f == 0) in.ScriptTouch(TouchPhase::Began, 50, 60);
                                                    // Pause and resume happen between two frames, so no
                                                    // frame runs while away and the effect shows in
                                                    // frame 2.
                                                    if (f == 2) {
                                                        in.SetPaused(true);
                                                        in.SetPaused(false);
                                                    }
                                                }},
                                           Case{"the mouse moves with its button up, then presses", 4,
                                                [](int f, Input& in) {
                                                    // With the button up this is a hover, and
                                                    // mousePosition in Observed() is what shows where
                                                    // the pointer went.
                                                    if (f == 0)
                                                        in.HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 300, 400, false));
                                                    // The press lands 10 pixels from the hover in both
                                                    // directions, so a replay that reused the earlier
                                                    // position would be caught.
                                                    if (f == 1)
                                                        in.HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 310, 410, true));
                                                    if (f == 2)
                                                        in.HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 320, 420, true));
                                                    if (f == 3)
                                                        in.HandleSdlEvent(Mouse(SDL_MOUSEBUTTONUP, 320, 420, false));
                                                }},
                                           Case{"scripted keys and axes", 4,
                                                [](int f, Input& in) {
                                                    if (f == 0) in.ScriptAxis("Horizontal", -0.25f);
                                                    // UpArrow drives Vertical to 1 through the key, and
                                                    // the next frame asks for the same 1 through the
                                                    // scripted axis, so both routes to an axis value are
                                                    // replayed.
                                                    if (f == 1) in.ScriptKey("UpArrow");
                                                    if (f == 2) in.ScriptAxis("Vertical", 1.0f);
                                                }}),
                         [](const ::testing::TestParamInfo<Case>& i) { return test::CaseName(i.param.name); });

}  // namespace
}  // namespace gw
