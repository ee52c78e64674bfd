/*
 * Runs Animator components inside a live engine and checks when clip events fire, how states
 * change, what property tracks write and how bad content is reported. Clips are written inline as
 * JSON, AddAnimator puts them on the hero beside an EventRecorder, and Step advances the engine;
 * the tests then read the recorder's counters, the transforms or the log. A second fixture goes
 * from a scene file on disk to a playing clip. Many frame lengths are binary fractions such as
 * 0.125, so their sums are exact and a frame can end precisely on an event's time.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/app/EngineComponents.h"
#include "engine/data/SceneFile.h"
#include "engine/core/Content.h"
#include "engine/scene/Methods.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Image.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

using Json = nlohmann::json;

// Receives animation events; counts them and notes the animator's state at each.
class EventRecorder : public Component {
public:
    int hits = 0;
    int marks = 0;
    std::vector<std::string> statesSeen;
    // Set by AddAnimator. Hit copes with it being empty, but Pause needs it set.
    Ref<Animator> animator;

    void Hit() {
        ++hits;
        // Reads the state while the event is running, so a test can tell whether the event came
        // before or after a state change.
        if (animator) statesSeen.push_back(animator->GetCurrentState());
    }
    void Mark() { ++marks; }
    void Fail() { throw EngineError("boom"); }
    void Pause() {
        ++marks;
        animator->SetEnabled(false);
    }
    // Clip events name their method as a string, and the names bound here are the ones they can
    // reach. A later test counts on "Nobody" being absent from this list.
    void Bind(Methods& m) override {
        m("Pause", &EventRecorder::Pause);
        m("Hit", &EventRecorder::Hit);
        m("Mark", &EventRecorder::Mark);
        m("Fail", &EventRecorder::Fail);
    }
};

// The clip is parsed from the argument, not read from a file called `name`; the name serves only
// the parser and the asset's path.
Asset<AnimationClip> Clip(const char* json, const std::string& name = "animations/test.json") {
    return Asset<AnimationClip>(AnimationClip::FromJson(Json::parse(json), name), name);
}

class AnimatorTest : public test::EngineFixture {
protected:
    AnimatorTest() : hero(scene().CreateObject("Hero")), recorder(hero.AddComponent<EventRecorder>()) {}

    // A state is written as name, clip, speed and next state, and a transition as from, trigger
    // and to. The lists are filled after the component is attached but before the first Step. The
    // recorder is pointed at the new animator, so a second call would redirect it.
    Animator& AddAnimator(Animator::StateList states, std::vector<AnimatorTransition> transitions = {}) {
        Animator& a = hero.AddComponent<Animator>();
        a.states = std::move(states);
        a.transitions = std::move(transitions);
        recorder.animator = &a;
        return a;
    }
    // Frames of `dt`, returning how many events of the counter each frame fired.
    std::vector<int> PerFrame(int frames, double dt, const int& counter) {
        // The counter comes in by reference and must be the recorder's live field. Passed by value
        // it would not change during Step, and every difference would be zero.
        std::vector<int> out;
        for (int i = 0; i < frames; ++i) {
            int before = counter;
            Step(1, dt);
            out.push_back(counter - before);
        }
        return out;
    }

    // hero must stay declared before recorder: members are initialised in declaration order, and
    // the recorder is made by calling hero.
    GameObject& hero;
    EventRecorder& recorder;
};

TEST_F(AnimatorTest, EventCallsItsMethodOnceAtItsTime) {
    AddAnimator({{"Idle", Clip(R"({"length": 1, "events": [{"time": 0.5, "method": "Hit"}]})"), 1, ""}});
    // Four frames of 0.125 end exactly on 0.5, so the fourth entry is the 1. The zeros after it
    // cover both the rest of the clip and the time past its end at frame 8.
    EXPECT_EQ(PerFrame(10, 0.125, recorder.hits), (std::vector<int>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AnimatorTest, LoopingClipFiresEachEventOncePerLoop) {
    AddAnimator({{"Spin", Clip(R"({"length": 0.5, "loop": true, "events": [
        {"time": 0, "method": "Mark"}, {"time": 0.25, "method": "Hit"}]})"),
                  1, ""}});
    // Both counters are sampled in one run, which PerFrame, watching a single counter, cannot do.
    std::vector<int> hits, marks;
    for (int i = 0; i < 12; ++i) {
        int h = recorder.hits, m = recorder.marks;
        Step(1, 0.125);
        hits.push_back(recorder.hits - h);
        marks.push_back(recorder.marks - m);
    }
    // Loops start at frames 1, 5 and 9 (an event at 0 fires as its loop begins: in the frame that
    // ends the loop before, or the first frame of the state).
    EXPECT_EQ(marks, (std::vector<int>{1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // 0.25 s into a 0.5 s loop is two frames after its start, which gives frames 2, 6 and 10.
    EXPECT_EQ(hits, (std::vector<int>{0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
}

TEST_F(AnimatorTest, FrameLongerThanTheLoopFiresEveryCrossing) {
    // The frames end at 0.3125, 0.625, 0.9375 and 1.25. The first takes the crossings at 0.0625,
    // 0.1875 and 0.3125, the second those at 0.4375 and 0.5625. A crossing exactly on a frame's
    // end belongs to that frame and must not be counted again by the next, hence 3, 2, 3, 2.
    AddAnimator(
        {{"Buzz", Clip(R"({"length": 0.125, "loop": true, "events": [{"time": 0.0625, "method": "Hit"}]})"), 1, ""}});
    // 5/16 s per frame: crossings at 1/16 + k/8 s.
    EXPECT_EQ(PerFrame(4, 0.3125, recorder.hits), (std::vector<int>{3, 2, 3, 2}));
}

TEST_F(AnimatorTest, TriggerMovesTheStateMachineAndIsConsumed) {
    Animator& a = AddAnimator(
        {{"Idle", Clip(R"({"length": 0.5, "loop": true})"), 1, ""}, {"Jump", Clip(R"({"length": 1})"), 1, ""}},
        {{"Any", "Jump", "Jump"}, {"Jump", "Land", "Idle"}});
    // No default state is set here, and the first one listed is expected to play.
    Step(1);
    EXPECT_TRUE(a.IsInState("Idle"));
    a.SetTrigger("Jump");
    EXPECT_TRUE(a.IsInState("Idle")) << "triggers act at the next animation step";
    // The "Any" row matches while Idle is playing, so no row from Idle is needed. Taking the
    // transition clears the trigger.
    Step(1);
    EXPECT_TRUE(a.IsInState("Jump"));
    EXPECT_FALSE(a.IsTriggerSet("Jump"));

    InvokeMethod(a, "SetTrigger", Json::array({"Land"}));  // the bound form, as events and buttons use it
    Step(1);
    EXPECT_TRUE(a.IsInState("Idle"));

    // No transition from Idle takes "Land": it waits, set, until one does.
    a.SetTrigger("Land");
    // Two steps, to show that a step which cannot use the trigger does not drop it.
    Step(2);
    EXPECT_TRUE(a.IsInState("Idle"));
    EXPECT_TRUE(a.IsTriggerSet("Land"));
    a.SetTrigger("Jump");
    // Both triggers are set now. From Idle only "Jump" has a matching row; once in Jump, "Land"
    // would match too, but it has to wait for the next step.
    Step(1);
    EXPECT_TRUE(a.IsInState("Jump"));
    EXPECT_TRUE(a.IsTriggerSet("Land")) << "one transition per step";
    Step(1);  // the waiting "Land" is taken now
    EXPECT_TRUE(a.IsInState("Idle"));
    EXPECT_FALSE(a.IsTriggerSet("Land"));

    a.SetTrigger("Jump");
    a.ResetTrigger("Jump");
    // The reset comes before the step that would have read the trigger, so the "Any" row finds
    // nothing to act on.
    Step(1);
    EXPECT_TRUE(a.IsInState("Idle"));
}

TEST_F(AnimatorTest, ClipEndMovesToNextAfterItsLastEvent) {
    Animator& a =
        AddAnimator({{"Idle", Clip(R"({"length": 1, "loop": true})"), 1, ""},
                     {"Jump", Clip(R"({"length": 0.25, "events": [{"time": 0.25, "method": "Hit"}]})"), 1, "Idle"}});
    // Called before any step, so Jump plays instead of the first state, Idle.
    a.Play("Jump");
    Step(1, 0.1875);
    EXPECT_TRUE(a.IsInState("Jump"));
    EXPECT_FLOAT_EQ(a.normalizedTime(), 0.75f);
    // The clock would reach 0.375, past the clip's end at 0.25. The end event fires while Jump is
    // still current, then Idle starts with the remaining 0.125.
    Step(1, 0.1875);
    EXPECT_TRUE(a.IsInState("Idle"));
    EXPECT_EQ(recorder.hits, 1);
    EXPECT_EQ(recorder.statesSeen, (std::vector<std::string>{"Jump"})) << "the end event fires before the move";
    EXPECT_FLOAT_EQ(a.stateTime(), 0.125f) << "the rest of the frame carries into the next state";
    // Takes Idle from 0.125 to 1.0625, over its own loop point, to show that nothing leads back
    // into Jump and its event.
    Step(5, 0.1875);
    EXPECT_EQ(recorder.hits, 1);
}

TEST_F(AnimatorTest, NonLoopingClipWithoutNextHoldsAndFiresNoMore) {
    Animator& a =
        AddAnimator({{"Once", Clip(R"({"length": 0.25, "events": [{"time": 0.25, "method": "Hit"}]})"), 1, ""}});
    // Ten frames make 1.25 s, five times the clip's length. The event fires in frame 2, where the
    // clip ends, and the eight frames spent holding there must add nothing.
    Step(10, 0.125);
    EXPECT_TRUE(a.IsInState("Once"));
    EXPECT_EQ(recorder.hits, 1);
    EXPECT_FLOAT_EQ(a.normalizedTime(), 1.0f);
}

TEST_F(AnimatorTest, PlayRestartsTheStateFromZero) {
    Animator& a =
        AddAnimator({{"Idle", Clip(R"({"length": 1, "loop": true, "events": [{"time": 0, "method": "Mark"}]})"), 1, ""},
                     {"Other", Clip(R"({"length": 1})"), 1, ""}});
    Step(3, 0.125);
    EXPECT_EQ(recorder.marks, 1);
    EXPECT_FLOAT_EQ(a.stateTime(), 0.375f);
    // Playing the state that is already current is not ignored: time goes back to zero and the
    // event at 0 becomes due again, which makes the second mark.
    a.Play("Idle");
    Step(1, 0.125);
    EXPECT_FLOAT_EQ(a.stateTime(), 0.125f);
    EXPECT_EQ(recorder.marks, 2);
    InvokeMethod(a, "Play", Json::array({"Other"}));
    // Checked without a Step in between: Play changes the state at once, whereas a trigger waits
    // for the next animation step.
    EXPECT_TRUE(a.IsInState("Other"));
    EXPECT_THROW(a.Play("Nope"), EngineError);
}

TEST_F(AnimatorTest, DisabledAnimatorIsFrozen) {
    Animator& a = AddAnimator({{"Move", Clip(R"({"length": 1, "events": [{"time": 0.5, "method": "Hit"}],
        "tracks": [{"property": "localPosition.x", "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 1}]}]})"),
                                1, ""}});
    // The track runs from 0 to 1 over one second, so x equals the state's time: 0.25 after two
    // frames.
    Step(2, 0.125);
    EXPECT_FLOAT_EQ(hero.transform().localPosition().x, 0.25f);
    a.SetEnabled(false);
    // -3 lies outside the track's range of 0 to 1, so a single write by the animator would show.
    hero.transform().SetLocalPosition({-3, 0, 0});
    Step(4, 0.125);
    EXPECT_FLOAT_EQ(hero.transform().localPosition().x, -3.0f) << "a frozen animator writes nothing";
    EXPECT_FLOAT_EQ(a.stateTime(), 0.25f);
    EXPECT_EQ(recorder.hits, 0);
    a.SetEnabled(true);
    // Two more frames bring the time from 0.25 to 0.5, exactly where the event sits, so it fires
    // now and not during the pause.
    Step(2, 0.125);
    EXPECT_FLOAT_EQ(hero.transform().localPosition().x, 0.5f) << "goes on from where it stopped";
    EXPECT_EQ(recorder.hits, 1);

    // Deactivating the object must freeze the clip just as disabling the component does, so the
    // time is still 0.5 after two frames.
    hero.SetActive(false);
    Step(2, 0.125);
    hero.SetActive(true);
    EXPECT_FLOAT_EQ(a.stateTime(), 0.5f);
    // Being switched off and on, by component and by object, must leave the animator registered
    // once, neither lost nor doubled.
    EXPECT_EQ(Engine::Get().animation().count(), 1u);
}

// A clip that switches its animator off from an event (to wait for the game) goes on after that
// event when switched back on: the event fires once, and the events after it still come.
TEST_F(AnimatorTest, EventThatSwitchesTheAnimatorOffIsNotFiredAgainOnResume) {
    Animator& a = AddAnimator({{"Rise", Clip(R"({"length": 1, "events": [{"time": 0.5, "method": "Pause"},
        {"time": 0.75, "method": "Hit"}]})"),
                                1, ""}});
    Step(3, 0.2);  // 0.6 would be reached: the pause at 0.5 stops it, and 0.75 is not reached
    EXPECT_EQ(recorder.marks, 1);
    EXPECT_FALSE(a.enabled());
    // The time stops at the event that did the disabling, and the 0.1 s left of that frame is
    // dropped.
    EXPECT_FLOAT_EQ(a.stateTime(), 0.5f);
    // The two rounds reach 0.625 and 0.75, so Hit is due in the second. A pause event fired again
    // would disable the animator in the first round and raise marks.
    for (int resume = 0; resume < 2; ++resume) {
        a.SetEnabled(true);
        Step(1, 0.125);
    }
    EXPECT_EQ(recorder.marks, 1) << "the pause event fired again on resume";
    EXPECT_TRUE(a.enabled());
    EXPECT_EQ(recorder.hits, 1);
}

TEST_F(AnimatorTest, KeysApplyToChildren) {
    GameObject& skin = scene().CreateObject("Skin", &hero);
    GameObject& body = scene().CreateObject("Body", &skin);
    // Inactive before the clip starts, so the path "Skin/Body" has to be resolved through an
    // inactive object.
    body.SetActive(false);
    SpriteRenderer& sr = body.AddComponent<SpriteRenderer>();
    AddAnimator({{"Show", Clip(R"({"length": 1, "tracks": [
        {"path": "Skin", "property": "localPosition", "keys": [{"time": 0, "value": [0, 0, 0]}, {"time": 1, "value": [2, 4, 0]}]},
        {"path": "Skin", "property": "localScale", "keys": [{"time": 0, "value": 1}, {"time": 1, "value": 3}]},
        {"path": "Skin", "property": "localRotation", "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 90}]},
        {"path": "Skin/Body", "property": "active", "keys": [{"time": 0, "value": false}, {"time": 0.5, "value": true}]},
        {"path": "Skin/Body", "property": "sprite", "keys": [{"time": 0, "value": "sprites/gems/gem.svg"},
                                                            {"time": 0.5, "value": "sprites/gems/sparkle.svg"}]},
        {"path": "Skin/Body", "property": "color", "keys": [{"time": 0, "value": [1, 1, 1, 1]}, {"time": 1, "value": [1, 0, 0, 0]}]}]})"),
                  1, ""}});
    // A quarter of the way: position (0.5, 1, 0), scale 1 + 0.25 * 2 = 1.5, angle 22.5, green and
    // alpha 0.75. The single number keyed for localScale sets all three axes. Active and sprite do
    // not blend; they hold the last key passed.
    Step(2, 0.125);
    auto near = [](vec3 a, vec3 b) { return glm::length(a - b) < 1e-4f; };
    EXPECT_TRUE(near(skin.transform().localPosition(), {0.5f, 1, 0}));
    EXPECT_TRUE(near(skin.transform().localScale(), {1.5f, 1.5f, 1.5f}));
    EXPECT_NEAR(skin.transform().localEulerAngles().z, 22.5f, 1e-3f);
    EXPECT_FALSE(body.activeSelf());
    ASSERT_TRUE(sr.sprite);
    EXPECT_EQ(sr.sprite.path(), "sprites/gems/gem.svg");
    EXPECT_NEAR(sr.color.g, 0.75f, 1e-5f);
    EXPECT_NEAR(sr.color.a, 0.75f, 1e-5f);
    EXPECT_FLOAT_EQ(sr.color.r, 1.0f);

    // Reaches 0.5 exactly, where the second keys of active and sprite take over.
    Step(2, 0.125);
    EXPECT_TRUE(body.activeSelf()) << "an inactive child is found and switched on";
    EXPECT_EQ(sr.sprite.path(), "sprites/gems/sparkle.svg");

    // 1.25 s in all, past the end of the clip, so the values stay at the last keys.
    Step(6, 0.125);
    EXPECT_TRUE(near(skin.transform().localPosition(), {2, 4, 0}));
    // The clip has ended and holds: code may move the object now.
    skin.transform().SetLocalPosition({9, 9, 0});
    Step(2, 0.125);
    EXPECT_TRUE(near(skin.transform().localPosition(), {9, 9, 0}));
}

TEST_F(AnimatorTest, TintAndSpriteFallBackToTheUiImage) {
    GameObject& icon = scene().CreateObject("Icon", &hero);
    Image& image = icon.AddComponent<Image>();
    // Has neither a SpriteRenderer nor an Image, so the color track finds the object but nothing
    // to write to. The path "Gone" names no object at all.
    scene().CreateObject("Bare", &hero);
    AddAnimator({{"Blink", Clip(R"({"length": 1, "tracks": [
        {"path": "Icon", "property": "tint.a", "keys": [{"time": 0, "value": 1}, {"time": 1, "value": 0}]},
        {"path": "Icon", "property": "sprite", "keys": [{"time": 0, "value": "sprites/gems/gem.svg"}]},
        {"path": "Bare", "property": "color", "keys": [{"time": 0, "value": "#ff0000"}]},
        {"path": "Gone", "property": "localPosition.x", "keys": [{"time": 0, "value": 1}]}]})"),
                  1, ""}});
    Step(4, 0.125);
    // Half way from 1 to 0. The ".a" track changes alpha alone, so red keeps its 1.
    EXPECT_FLOAT_EQ(image.color.a, 0.5f);
    EXPECT_FLOAT_EQ(image.color.r, 1.0f);
    EXPECT_EQ(image.sprite.path(), "sprites/gems/gem.svg");
    // Each track without a target says so once, however many frames it is written.
    std::vector<std::string> warnings;
    for (const LogLine& l : Log::All())
        if (l.level == LogLevel::Warning) warnings.push_back(l.text);
    // Two faulty tracks over four frames would give eight lines if every write complained. The
    // number in each message is the track's position in the clip, counted from 0.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("tracks[2]: Hero/Bare has no SpriteRenderer or Image"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("tracks[3]: path: no object \"Gone\""), std::string::npos) << warnings[1];
}

TEST_F(AnimatorTest, FaultInAnEventIsOneErrorLineAndTheRestGoesOn) {
    AddAnimator({{"Idle", Clip(R"({"length": 1, "events": [
        {"time": 0.125, "method": "Fail"}, {"time": 0.125, "method": "Hit"}, {"time": 0.25, "method": "Nobody"}]})"),
                  1, ""}});
    // Fail and Hit share the time 0.125 and run in the order listed. The throw is caught around
    // the one event, so Hit still runs, and as Hit logs nothing the last line is still the
    // fault's.
    Step(1, 0.125);
    EXPECT_EQ(Errors(), 1);
    EXPECT_NE(LastLogLine().find("boom"), std::string::npos) << LastLogLine();
    EXPECT_NE(LastLogLine().find("Hero"), std::string::npos) << LastLogLine();
    EXPECT_EQ(recorder.hits, 1);
    // Reaches 0.25, whose event names a method the recorder does not bind. That too is one error
    // line and not an exception out of the frame.
    Step(1, 0.125);
    EXPECT_EQ(Errors(), 2);
    EXPECT_NE(LastLogLine().find("Nobody"), std::string::npos) << LastLogLine();
}

TEST_F(AnimatorTest, EventThatRemovesItsAnimatorStopsCleanly) {
    // Destroys the animator from inside that animator's own event call, so the component no longer
    // exists when the call returns to the code that was firing its events.
    class Remover : public Component {
    public:
        void Remove() { scene().DestroyImmediate(GetComponent<Animator>()); }
        // A local class cannot use the fixture's scene(), so it asks the engine for it.
        Scene& scene() { return Engine::Get().scene(); }
        void Bind(Methods& m) override { m("Remove", &Remover::Remove); }
    };
    hero.AddComponent<Remover>();
    AddAnimator(
        {{"Idle",
          Clip(R"({"length": 1, "events": [{"time": 0.125, "method": "Remove"}, {"time": 0.125, "method": "Hit"}]})"),
          1, ""}});
    // Both events are due in the first frame. Remove runs first, so Hit at the same time must be
    // dropped; the two further frames run without the animator.
    Step(3, 0.125);
    EXPECT_EQ(hero.GetComponent<Animator>(), nullptr);
    EXPECT_EQ(recorder.hits, 0);
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(Engine::Get().animation().count(), 0u);
}

TEST_F(AnimatorTest, UnscaledAnimatorIgnoresTheTimeScale) {
    Animator& scaled = AddAnimator({{"Idle", Clip(R"({"length": 1})"), 1, ""}});
    GameObject& other = scene().CreateObject("Other");
    Animator& unscaled = other.AddComponent<Animator>();
    unscaled.states = {{"Idle", Clip(R"({"length": 1})"), 2, ""}};
    unscaled.updateMode = AnimatorUpdateMode::Unscaled;
    clock().SetTimeScale(0);
    // With the time scale at 0 the scaled animator stands still, while the other gets 2 * 0.125 s
    // at speed 2, which is 0.5.
    Step(2, 0.125);
    EXPECT_FLOAT_EQ(scaled.stateTime(), 0);
    EXPECT_FLOAT_EQ(unscaled.stateTime(), 0.5f);  // speed 2
}

TEST_F(AnimatorTest, ReadsItsFieldsAndReportsUnknownStateNames) {
    // Put straight into the cache, so the path in the JSON below resolves without a file on disk.
    AssetCache<AnimationClip>::Put("animations/test_idle.json", AnimationClip::FromJson(Json::parse(R"({"length": 1})"),
                                                                                        "animations/test_idle.json"));
    GameObject& o = scene().CreateObject("FromFile");
    // Kept inactive while the fields are read: the state names are checked on activation, and by
    // then all of them must be in place.
    o.SetActive(false);
    Animator& a = o.AddComponent<Animator>();
    Json j = Json::parse(R"({"states": [{"name": "Idle", "clip": "animations/test_idle.json", "speed": 0.5},
                                        {"name": "Run", "clip": null, "next": "Walk"}],
                             "transitions": [{"trigger": "Go", "to": "Rnu"}],
                             "defaultState": "Idle", "updateMode": "unscaled"})");
    LoadContext ctx;
    ctx.file = "scenes/Test.json";
    FieldReader r(j, ctx);
    a.Describe(r);
    r.Finish();
    ASSERT_EQ(a.states.size(), 2u);
    EXPECT_EQ(a.states[0].clip.path(), "animations/test_idle.json");
    EXPECT_EQ(a.updateMode, AnimatorUpdateMode::Unscaled);
    // The wrong names are logged here, one line each, and do not throw. "Walk" and "Rnu" match
    // neither Idle nor Run; the null clip is accepted.
    o.SetActive(true);
    std::vector<std::string> errors;
    for (const LogLine& l : Log::All())
        if (l.level == LogLevel::Error) errors.push_back(l.text);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "FromFile (Animator): states[1].next: no state \"Walk\"");
    EXPECT_EQ(errors[1], "FromFile (Animator): transitions[0].to: no state \"Rnu\"");

    // Unlike a wrong state name, an unknown update mode is refused while the field is being read,
    // with an exception.
    Json bad = {{"updateMode", "realtime"}};
    FieldReader rb(bad, ctx);
    try {
        a.Describe(rb);
        FAIL();
    } catch (const ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("unknown update mode \"realtime\""), std::string::npos) << e.what();
    }
    // The cache is static and outlives the test, so the entry is taken out again before other
    // tests run in the same process.
    AssetCache<AnimationClip>::Erase("animations/test_idle.json");
}

TEST(AnimationContent, EveryShippedClipLoads) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(Content::Root()) / "animations";
    int n = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        // Load takes a path relative to the content root, so the folder's own name is put back in
        // front.
        std::string path = "animations/" + fs::relative(entry.path(), dir).string();
        EXPECT_NO_THROW(AnimationClip::Load(path)) << path;
        ++n;
    }
    // Without this an empty folder would pass with nothing checked.
    EXPECT_GT(n, 0);
}

}  // namespace
}  // namespace gw

namespace gw {
namespace {

// A scene file as content authors write it, with a shipped clip.
class AnimatorSceneFile : public test::EngineFixture {
protected:
    AnimatorSceneFile() {
        // Makes type names such as "Animator" and "SpriteRenderer" known, so that the scene file
        // can refer to them.
        RegisterEngineComponents();
        // The process id keeps test processes running side by side from writing over each other's
        // file.
        file = (std::filesystem::temp_directory_path() / ("gw_anim_scene_" + std::to_string(::getpid()) + ".json"))
                   .string();
    }
    ~AnimatorSceneFile() override { std::filesystem::remove(file); }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // scene is loaded.
    void Write(const std::string& text) { std::ofstream(file) << text; }
    std::string file;
};

TEST_F(AnimatorSceneFile, LoadsAndPlaysAShippedClip) {
    Write(R"({"objects": [{"name": "Gem", "components": [
        {"type": "Animator", "states": [{"name": "Pulse", "clip": "animations/gem_pulse.json"}], "defaultState": "Pulse"}],
        "children": [{"name": "Sparkle", "components": [{"type": "SpriteRenderer", "sprite": "sprites/gems/sparkle.svg"}]}]}]})");
    SceneFile::LoadFileInto(scene(), file);
    GameObject* gem = scene().Find("Gem");
    ASSERT_NE(gem, nullptr);
    GameObject* sparkle = gem->Find("Sparkle");
    Step(1, 0.1);
    EXPECT_FALSE(sparkle->activeSelf());
    Step(5, 0.1);  // 0.6 s: the top of the pulse, the sparkle on
    EXPECT_NEAR(gem->transform().localScale().x, 1.12f, 1e-3f);
    EXPECT_TRUE(sparkle->activeSelf());
    EXPECT_TRUE(gem->GetComponent<Animator>()->IsInState("Pulse"));
    EXPECT_EQ(Errors(), 0);
}

TEST_F(AnimatorSceneFile, BadClipNamesTheSceneObjectFieldAndClip) {
    // The clip is content: it lives in a content folder of the test's own.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("gw_bad_clip_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    const std::string previousRoot = Content::Root();
    // Clip paths resolve against this process-wide root, so the old value is saved first and put
    // back at the end for the tests that follow.
    Content::SetRoot(root.string());
    std::ofstream(root / "bad_clip.json") << R"({"tracks": [{"property": "colr", "keys": [{"time": 0, "value": 1}]}]})";
    Write(
        R"({"objects": [{"name": "Gem", "components": [{"type": "Animator", "states": [{"name": "A", "clip": "bad_clip.json"}]}]}]})");
    try {
        SceneFile::LoadFileInto(scene(), file);
        // Records the failure without returning, unlike FAIL, so the root is still restored and
        // the folder removed.
        ADD_FAILURE() << "loaded";
    } catch (const ContentError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("object 'Gem'"), std::string::npos) << m;
        EXPECT_NE(m.find("states[0].clip"), std::string::npos) << m;
        EXPECT_NE(m.find("bad_clip.json: tracks[0].property: unknown property \"colr\""), std::string::npos) << m;
    }
    // A load that fails must not leave the object it was building in the scene.
    EXPECT_EQ(scene().Find("Gem"), nullptr);
    Content::SetRoot(previousRoot);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace gw
