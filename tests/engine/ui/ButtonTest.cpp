// Buttons and toggles: what fires a click, what a click calls, and the bindings' content form.
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/Methods.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiPointer.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Canvas.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

// Exercises buttons and toggles through a probe component that counts the calls it receives. The
// fixture builds a canvas with one button bound to the probe, and tests click it either with
// scripted touches, each followed by a Step so that it is handled, or directly through Click,
// which needs no pointer. The same bindings are then read from JSON, written back, and built from
// a template. The toggle tests reuse this scene and add their own control to it.
struct ClickProbe : Component {
    int hits = 0;
    int total = 0;
    std::vector<bool> flags;
    void Hit() { ++hits; }
    void Add(int n) { total += n; }
    void SetFlag(bool b) { flags.push_back(b); }
    // Bindings name a method as text, so only what is listed here can be bound; the tests rely on
    // "Hitt" and "Subtract" being absent.
    void Bind(Methods& m) override {
        m("Hit", &ClickProbe::Hit);
        m("Add", &ClickProbe::Add);
        m("SetFlag", &ClickProbe::SetFlag);
    }
};

class ButtonTest : public test::EngineFixture {
protected:
    ButtonTest() {
        probeObject = &scene().CreateObject("Probe");
        probe = &probeObject->AddComponent<ClickProbe>();
        canvas = &scene().CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        // 400 x 200 in the middle of the screen: x 340..740, y 860..1060.
        buttonObject = &scene().CreateObject("Play", canvas);
        buttonObject->AddComponent<UiRect>().sizeDelta = {400, 200};
        buttonObject->AddComponent<Image>();
        button = &buttonObject->AddComponent<Button>();
        // Each test starts with this one call. Tests that need others assign a new list, which
        // replaces it.
        button->onClick.calls.push_back(Call("Hit"));
    }

    // The component is left empty, so the call names only an object and a method.
    // BindingsWriteBackAsTheyWereRead expects that empty name in the written form.
    MethodCall Call(const char* method, Json args = Json::array()) {
        MethodCall c;
        c.target = probeObject;
        c.method = method;
        c.args = std::move(args);
        return c;
    }
    void Touch(TouchPhase p, vec2 at) { engine.input().ScriptTouch(p, at.x, at.y); }
    // The file and object path are what load errors quote, and the tests look for the file name in
    // them. The resolver holds the fixture's pointer, so a context must not outlive the test.
    LoadContext Context() {
        LoadContext ctx;
        ctx.file = "scenes/Test.json";
        ctx.objectPath = "Canvas/Play";
        ctx.component = "Button";
        ctx.resolveObject = [this](std::string_view p) { return scene().Find(p); };
        return ctx;
    }

    GameObject* probeObject;
    ClickProbe* probe;
    GameObject* canvas;
    GameObject* buttonObject;
    Button* button;
};

// The centre of the button, a point 5 units in from its lower corner at (340, 860), and a point
// 240 units above its top edge.
const vec2 kInside{540, 960}, kInsideEdge{345, 865}, kOutside{540, 1300};

TEST_F(ButtonTest, ClickFiresOnlyOnReleaseInsideAfterAPressInside) {
    struct Row {
        const char* what;
        vec2 press;
        std::vector<vec2> moves;
        vec2 release;
        int clicks;
    };
    // What counts is where the press began and where the release happens. Leaving the button does
    // not cancel the press, so coming back still clicks, while a press that began outside never
    // does, even when released inside.
    const std::vector<Row> rows = {
        {"press and release inside", kInside, {}, kInside, 1},
        {"slide within the button", kInside, {kInsideEdge}, kInsideEdge, 1},
        {"press inside, release outside", kInside, {kOutside}, kOutside, 0},
        {"leave and come back", kInside, {kOutside, kInside}, kInside, 1},
        {"press outside, release inside", kOutside, {kInside}, kInside, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        probe->hits = 0;
        Touch(TouchPhase::Began, r.press);
        Step();
        for (vec2 m : r.moves) {
            Touch(TouchPhase::Moved, m);
            Step();
        }
        EXPECT_EQ(probe->hits, 0) << "a click waits for the release";
        Touch(TouchPhase::Ended, r.release);
        Step();
        EXPECT_EQ(probe->hits, r.clicks);
        // A frame without a touch keeps the next row's press apart from this release.
        Step();
    }
}

TEST_F(ButtonTest, CanceledPressDoesNotClick) {
    Touch(TouchPhase::Began, kInside);
    Step();
    // The cancel comes at a point inside the button, so treating it as a release would click and
    // fail the test.
    Touch(TouchPhase::Canceled, kInside);
    Step(2);
    EXPECT_EQ(probe->hits, 0);
}

TEST_F(ButtonTest, ClickBindingCallsItsMethodAndNonInteractableDoesNot) {
    // The driver's click: a press and release on the button.
    EXPECT_EQ(InvokeMethod(*button, "Click"), Json(true));
    EXPECT_EQ(probe->hits, 1);
    button->interactable = false;
    EXPECT_EQ(InvokeMethod(*button, "Click"), Json(false));
    Touch(TouchPhase::Began, kInside);
    Step();
    Touch(TouchPhase::Ended, kInside);
    Step();
    EXPECT_EQ(probe->hits, 1);
    EXPECT_EQ(button->CurrentTint(), button->disabledColor);
}

TEST_F(ButtonTest, MadeNonInteractableDuringThePressDoesNotClick) {
    Touch(TouchPhase::Began, kInside);
    Step();
    // The press was accepted while the button was still interactable, so the state has to be
    // checked again on release.
    button->interactable = false;
    Touch(TouchPhase::Ended, kInside);
    Step();
    EXPECT_EQ(probe->hits, 0);
}

TEST_F(ButtonTest, PressedLookWhileHeldInside) {
    EXPECT_EQ(button->CurrentTint(), button->normalColor);
    Touch(TouchPhase::Began, kInside);
    Step();
    EXPECT_EQ(button->CurrentTint(), button->pressedColor);
    Touch(TouchPhase::Moved, kOutside);
    Step();
    EXPECT_EQ(button->CurrentTint(), button->normalColor);
    Touch(TouchPhase::Ended, kOutside);
    Step();
    EXPECT_EQ(button->CurrentTint(), button->normalColor);
}

TEST_F(ButtonTest, ImageDrawnAboveTakesThePressUnlessItLetsPressesThrough) {
    GameObject& overlay = scene().CreateObject("Overlay", canvas);  // after the button: drawn on top
    overlay.AddComponent<UiRect>().Stretch();
    auto& img = overlay.AddComponent<Image>();
    EXPECT_EQ(UiPointer::SelectableAt(scene(), kInside), nullptr);
    img.raycastTarget = false;
    EXPECT_EQ(UiPointer::SelectableAt(scene(), kInside), button);
    // A child drawn over its button passes the press up to it.
    img.raycastTarget = true;
    // Under its new parent the stretched overlay fills the button and not the canvas. That is why
    // the outside point now finds nothing, while a press inside goes up from the image to the
    // button.
    overlay.SetParent(buttonObject, false);
    EXPECT_EQ(UiPointer::SelectableAt(scene(), kInside), button);
    EXPECT_EQ(UiPointer::SelectableAt(scene(), kOutside), nullptr);
}

TEST_F(ButtonTest, ArgumentsTravelAndCodeListenersRunAfterContentCalls) {
    button->onClick.calls = {Call("Add", Json::array({5})), Call("Add", Json::array({2}))};
    std::vector<int> seen;
    // Stores the total as it stands when the listener runs. A single 7 shows that both content
    // calls, 5 and 2, were done by then and that the listener ran once.
    button->onClick.AddListener([&] { seen.push_back(probe->total); });
    button->Click();
    EXPECT_EQ(probe->total, 7);
    EXPECT_EQ(seen, (std::vector<int>{7}));
}

TEST_F(ButtonTest, ListenerOfADestroyedOwnerIsDropped) {
    GameObject& owner = scene().CreateObject("Owner");
    auto& ownerProbe = owner.AddComponent<ClickProbe>();
    int calls = 0;
    // The second argument ties the listener to its owner. After the owner is destroyed the click
    // must not call it, and the count of 0 shows that it was removed and not just skipped.
    button->onClick.AddListener([&] { ++calls; }, &ownerProbe);
    button->Click();
    scene().Destroy(&owner);
    Step();
    button->Click();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(button->onClick.listenerCount(), 0u);
}

TEST_F(ButtonTest, TargetGoneAtCallTimeIsOneErrorLineAndOtherCallsStillRun) {
    GameObject& doomed = scene().CreateObject("Doomed");
    doomed.AddComponent<ClickProbe>();
    MethodCall gone;
    gone.target = &doomed;
    gone.method = "Hit";
    // The call with the lost target stands first, so the hit on the probe shows that its failure
    // does not stop the rest. The error names the button that holds the binding, and Click still
    // returns true.
    button->onClick.calls = {gone, Call("Hit")};
    scene().Destroy(&doomed);
    Step();
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(Errors(), 1);
    EXPECT_NE(LastLogLine().find("Canvas/Play"), std::string::npos) << LastLogLine();
    EXPECT_EQ(probe->hits, 1);
}

TEST_F(ButtonTest, BindingsLoadFromContentAndBadOnesNameTheField) {
    LoadContext ctx = Context();
    Json good = {
        {"interactable", true},
        {"onClick",
         Json::array(
             {{{"target", "Probe"}, {"method", "Add"}, {"args", {3}}},
              {{"target", "Probe"}, {"component", TypeRegistry::Of<ClickProbe>().name()}, {"method", "Hit"}}})}};
    FieldReader r(good, ctx);
    button->Describe(r);
    r.Finish();
    // The loaded list replaces the call set by the fixture. Were it added to that list, there
    // would be three calls and the probe would be hit twice.
    ASSERT_EQ(button->onClick.calls.size(), 2u);
    button->Click();
    EXPECT_EQ(probe->total, 3);
    EXPECT_EQ(probe->hits, 1);

    struct Bad {
        const char* what;
        Json call;
        const char* message;
    };
    // Each row spoils one thing in a single call and gives a piece of text the error must contain.
    // Where a field is at fault the text includes its place in the list, as in onClick[0].
    const std::vector<Bad> bad = {
        {"unknown method", {{"target", "Probe"}, {"method", "Hitt"}}, "onClick[0].method"},
        {"missing object", {{"target", "Nobody"}, {"method", "Hit"}}, "Nobody"},
        {"no target", {{"method", "Hit"}}, "needs a target"},
        {"unknown type", {{"target", "Probe"}, {"component", "NoSuchType"}, {"method", "Hit"}}, "NoSuchType"},
        {"stray key", {{"target", "Probe"}, {"method", "Hit"}, {"arg", 1}}, "onClick[0].arg"},
        {"args not a list", {{"target", "Probe"}, {"method", "Hit"}, {"args", 1}}, "array of arguments"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        Json j = {{"onClick", Json::array({b.call})}};
        LoadContext c = Context();
        FieldReader br(j, c);
        try {
            button->Describe(br);
            br.Finish();
            ADD_FAILURE() << "loaded";
        } catch (const ContentError& e) {
            std::string m = e.what();
            EXPECT_NE(m.find("scenes/Test.json"), std::string::npos) << m;
            EXPECT_NE(m.find(b.message), std::string::npos) << m;
        }
    }
}

TEST_F(ButtonTest, BindingsWriteBackAsTheyWereRead) {
    button->onClick.calls = {Call("Add", Json::array({4}))};
    SaveContext sc;
    FieldWriter w(sc);
    // The Describe that loads the button also saves it, depending on whether it is handed a reader
    // or a writer. The target comes out as the object's path.
    button->Describe(w);
    EXPECT_EQ(w.result["onClick"], Json::parse(R"([{"target":"Probe","component":"","method":"Add","args":[4]}])"));
}

TEST_F(ButtonTest, GameObjectSetActiveIsBindable) {
    GameObject& panel = scene().CreateObject("Panel", canvas);
    MethodCall hide;
    hide.target = &panel;
    // This name stands for the object itself and not for one of its components; the panel has
    // none.
    hide.component = "GameObject";
    hide.method = "SetActive";
    hide.args = Json::array({false});
    button->onClick.calls = {hide};
    button->Click();
    EXPECT_FALSE(panel.activeSelf());
}

class ToggleTest : public ButtonTest {};

TEST_F(ToggleTest, ClickFlipsAndPassesTheValueToMethodsThatTakeIt) {
    GameObject& t = scene().CreateObject("Music", canvas);
    t.AddComponent<UiRect>();
    GameObject& mark = scene().CreateObject("Mark", &t);
    auto& toggle = t.AddComponent<Toggle>();
    toggle.graphic = &mark;
    toggle.onValueChanged.calls = {Call("SetFlag"), Call("Hit")};
    std::vector<bool> heard;
    toggle.onValueChanged.AddListener([&](bool v) { heard.push_back(v); });

    // Click returns whether it clicked, not the new value: it gives true here although the toggle,
    // which starts on, has just gone off.
    EXPECT_TRUE(InvokeMethod(toggle, "Click").get<bool>());
    EXPECT_FALSE(toggle.isOn);
    EXPECT_FALSE(mark.activeSelf());
    InvokeMethod(toggle, "Click");
    EXPECT_TRUE(toggle.isOn);
    EXPECT_TRUE(mark.activeSelf());
    EXPECT_EQ(probe->flags, (std::vector<bool>{false, true}));
    EXPECT_EQ(probe->hits, 2);  // a method without a parameter is called without the value
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    toggle.SetIsOn(true);  // no change, no notice
    EXPECT_EQ(probe->hits, 2);
    EXPECT_EQ(Errors(), 0);
}

}  // namespace
}  // namespace gw

#include "engine/app/EngineComponents.h"
#include "engine/data/ObjectBuilder.h"

namespace gw {
namespace {

// A template's bindings point inside the new instance; the check at load sees the components.
TEST_F(ButtonTest, TemplateBindingsResolveWithinTheInstance) {
    // The template names its components by type, so the engine's types have to be registered
    // before it is built.
    RegisterEngineComponents();
    std::string probeType = TypeRegistry::Of<ClickProbe>().name();
    Json tmpl = Json::parse(R"({
        "name": "Menu",
        "components": [{"type": "Canvas"}],
        "children": [
            {"name": "Counter", "components": [{"type": ")" +
                            probeType + R"("}]},
            {"name": "Add", "components": [
                {"type": "UiRect", "sizeDelta": [200, 100]},
                {"type": "Image"},
                {"type": "Button", "onClick": [
                    {"target": "Counter", "component": ")" +
                            probeType + R"(", "method": "Add", "args": [2]}
                ]}
            ]}
        ]
    })");
    // Both instances contain an object called "Counter". Clicking the first button must add 2 to
    // its own counter and leave the other at 0, which shows that the target is looked up inside
    // each instance.
    GameObject& first = scene().Attach(BuildTemplateTree(tmpl, "templates/Menu.json"));
    GameObject& second = scene().Attach(BuildTemplateTree(tmpl, "templates/Menu.json"));
    ASSERT_TRUE(InvokeMethod(*first.Find("Add")->GetComponent<Button>(), "Click").get<bool>());
    EXPECT_EQ(first.Find("Counter")->GetComponent<ClickProbe>()->total, 2);
    EXPECT_EQ(second.Find("Counter")->GetComponent<ClickProbe>()->total, 0);

    // The indexes lead to the second child, "Add", and its third component, the button. The probe
    // binds no such method, so building the tree must already throw, before anything is attached
    // or clicked.
    tmpl["children"][1]["components"][2]["onClick"][0]["method"] = "Subtract";
    try {
        BuildTemplateTree(tmpl, "templates/Menu.json");
        ADD_FAILURE() << "loaded";
    } catch (const ContentError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("templates/Menu.json"), std::string::npos) << m;
        EXPECT_NE(m.find("Subtract"), std::string::npos) << m;
        EXPECT_NE(m.find("onClick[0].method"), std::string::npos) << m;
    }
}

}  // namespace
}  // namespace gw
