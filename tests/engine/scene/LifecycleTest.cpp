// Activation, start, frame, deactivation and destruction order, pinned with order probes.
#include <gtest/gtest.h>

#include "engine/core/EngineError.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace gw::test {
namespace {

using Hooks = std::vector<std::string>;

// Probes on all objects write to one log, reached through static calls, with entries of the form
// label, colon, hook. That makes the order across objects comparable, and tests clear the log
// after their setup so that only the hooks under test remain.
class LifecycleTest : public EngineFixture {
protected:
    OrderProbe& Probe(GameObject& o, const std::string& label) { return o.AddComponent<OrderProbe>(label); }
    // A detached tree: A (a1) / B (b1, b2) / C (c1), plus A / D (d1).
    std::unique_ptr<GameObject> Tree() {
        auto a = std::make_unique<GameObject>("A");
        Probe(*a, "a1");
        auto b = std::make_unique<GameObject>("B");
        Probe(*b, "b1");
        Probe(*b, "b2");
        auto c = std::make_unique<GameObject>("C");
        Probe(*c, "c1");
        b->AddChild(std::move(c));
        auto d = std::make_unique<GameObject>("D");
        Probe(*d, "d1");
        // B goes in before D, and this sibling order decides the order of hooks expected below.
        // After the moves, b and d are null, so their probes must be added earlier.
        a->AddChild(std::move(b));
        a->AddChild(std::move(d));
        return a;
    }
};

// The walk is depth first: C, a grandchild, gets its hooks before D, a direct child of A. Each
// component gets Create and Enable together before the next component gets either.
TEST_F(LifecycleTest, ActivationRunsParentsFirstCreateThenEnablePerComponent) {
    scene().Attach(Tree());
    EXPECT_EQ(OrderProbe::Log(), (Hooks{"a1:Create", "a1:Enable", "b1:Create", "b1:Enable", "b2:Create", "b2:Enable",
                                        "c1:Create", "c1:Enable", "d1:Create", "d1:Enable"}));
    OrderProbe::ClearLog();
    Step();
    // Starts in the same order, then frames in creation order; no physics step fits into 1/60 s.
    EXPECT_EQ(OrderProbe::Log(), (Hooks{"a1:Start", "b1:Start", "b2:Start", "c1:Start", "d1:Start", "a1:Frame",
                                        "b1:Frame", "b2:Frame", "c1:Frame", "d1:Frame"}));
}

TEST_F(LifecycleTest, InactiveTreeCreatesOnFirstActivationOnlyAndDisablesItsSubtree) {
    auto tree = Tree();
    // Set while the tree is still detached, so attaching it runs no hook at all.
    tree->SetActive(false);
    GameObject& a = scene().Attach(std::move(tree));
    EXPECT_TRUE(OrderProbe::Log().empty());
    EXPECT_FALSE(a.Find("B/C")->activeInHierarchy());

    a.SetActive(true);
    // Five probes with a Create and an Enable each.
    EXPECT_EQ(OrderProbe::Log().size(), 10u);
    OrderProbe::ClearLog();

    a.Find("B")->SetActive(false);
    // Only B and what lies under it hear of the change; a1 and d1 log nothing.
    EXPECT_EQ(OrderProbe::Log(), (Hooks{"b1:Disable", "b2:Disable", "c1:Disable"}));
    // C's own flag stays set while its parent is off, which is why switching B on again brings C
    // back without touching C.
    EXPECT_TRUE(a.Find("B/C")->activeSelf());
    EXPECT_FALSE(a.Find("B/C")->activeInHierarchy());
    OrderProbe::ClearLog();

    a.Find("B")->SetActive(true);
    // No Create this time, as these components already had theirs.
    EXPECT_EQ(OrderProbe::Log(), (Hooks{"b1:Enable", "b2:Enable", "c1:Enable"}));
}

TEST_F(LifecycleTest, StartComesBeforeTheFirstPhysicsStepAndTheFirstFrame) {
    GameObject& o = scene().CreateObject("O");
    Probe(o, "p");
    OrderProbe::ClearLog();
    Step(1, 0.02);  // exactly one physics step
    EXPECT_EQ(OrderProbe::HooksOf("p"), (Hooks{"Start", "PhysicsStep", "Frame"}));
    Step(1, 0.02);
    // The second round adds a step and a frame but no further Start.
    EXPECT_EQ(OrderProbe::HooksOf("p"), (Hooks{"Start", "PhysicsStep", "Frame", "PhysicsStep", "Frame"}));
}

TEST_F(LifecycleTest, ComponentAddedDuringAFrameStartsBeforeItsOwnFirstFrame) {
    GameObject& o = scene().CreateObject("O");
    auto& spawner = Probe(o, "spawner");
    spawner.onFrame = [this](OrderProbe& self) {
        // The probe's count already includes the running frame, so this holds in the first frame
        // only and spawns a single object.
        if (self.frames == 1) Probe(scene().CreateObject("Late"), "late");
    };
    Step(2);
    // Two steps ran but only one Frame is logged: the newcomer waits for the next frame. Physics
    // steps are filtered out because whether one falls in depends on the accumulated time.
    EXPECT_EQ(OrderProbe::HooksOfWithout("late", "PhysicsStep"), (Hooks{"Create", "Enable", "Start", "Frame"}));
}

TEST_F(LifecycleTest, DisabledComponentStartsOnlyOnceEnabledAndKeepsOnlyOneStart) {
    GameObject& o = scene().CreateObject("O");
    auto& p = Probe(o, "p");
    // The probe was added enabled to an active object, so Create and Enable have already run; only
    // Start is still due.
    p.SetEnabled(false);
    Step(3);
    EXPECT_EQ(OrderProbe::HooksOfWithout("p", "PhysicsStep"), (Hooks{"Create", "Enable", "Disable"}));
    p.SetEnabled(true);
    Step();
    p.SetEnabled(false);
    p.SetEnabled(true);
    Step();
    // The second round of disabling and enabling logs Disable and Enable again but goes straight
    // on to Frame, without another Start.
    EXPECT_EQ(OrderProbe::HooksOfWithout("p", "PhysicsStep"),
              (Hooks{"Create", "Enable", "Disable", "Enable", "Start", "Frame", "Disable", "Enable", "Frame"}));
    EXPECT_EQ(p.starts, 1);
}

TEST_F(LifecycleTest, ComponentAddedToADisabledObjectGetsNoHooksUntilActivated) {
    GameObject& o = scene().CreateObject("O");
    o.SetActive(false);
    auto& p = Probe(o, "p");
    Step();
    // Unlike a disabled component on an active object, this one does not even get Create.
    EXPECT_TRUE(OrderProbe::Log().empty());
    EXPECT_FALSE(p.isActiveAndEnabled());
    o.SetActive(true);
    Step();
    EXPECT_EQ(OrderProbe::HooksOfWithout("p", "PhysicsStep"), (Hooks{"Create", "Enable", "Start", "Frame"}));
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrameWithChildren) {
    GameObject& a = scene().Attach(Tree());
    // References to the root, a grandchild and a component on another branch, taken while all are
    // alive, show below that each kind empties.
    Ref<GameObject> ra = &a, rc = a.Find("B/C");
    Ref<OrderProbe> rd1 = a.Find("D")->GetComponent<OrderProbe>();
    auto& killer = Probe(scene().CreateObject("Killer"), "killer");
    killer.onFrame = [&](OrderProbe& self) {
        // Waiting for the second frame lets the first one use up all the Start hooks, so the log
        // cleared in between holds only frames and removals.
        if (self.frames == 2) {
            scene().Destroy(ra.Get());
            EXPECT_TRUE(ra);  // still there for the rest of the frame
        }
    };
    Step();
    OrderProbe::ClearLog();
    Step();
    // The tree was created first, so all five of its probes and the killer ran their frame.
    Hooks log = OrderProbe::LogWithout("PhysicsStep");
    // Skips the six Frame entries: a1, b1, b2, c1, d1 and killer.
    Hooks removal(log.begin() + 6, log.end());
    // Each object disables all its components before removing any of them, as b1 and b2 show, and
    // a parent is finished before its children begin.
    EXPECT_EQ(removal, (Hooks{"a1:Disable", "a1:Remove", "b1:Disable", "b2:Disable", "b1:Remove", "b2:Remove",
                              "c1:Disable", "c1:Remove", "d1:Disable", "d1:Remove"}));
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rc);
    EXPECT_FALSE(rd1);
    EXPECT_EQ(scene().Find("A"), nullptr);
    // Using an emptied reference throws, through the arrow as well as the star, instead of
    // reaching freed memory.
    EXPECT_THROW(rc->name(), EngineError);
    EXPECT_THROW(*rd1, EngineError);
}

TEST_F(LifecycleTest, WorkStartedFromOnRemoveHappensInTheSameEndOfFramePass) {
    GameObject& a = scene().CreateObject("A");
    GameObject& b = scene().CreateObject("B");
    Ref<GameObject> rb = &b;
    Probe(b, "b");
    auto& pa = Probe(a, "a");
    pa.onRemove = [&](OrderProbe&) {
        // A new object, and a further destruction, both from OnRemove.
        Probe(scene().CreateObject("Debris"), "debris");
        scene().Destroy(rb.Get());
    };
    Step();
    // Requested between frames, so it is carried out at the end of the next Step. That is why b
    // still gets a Frame before its own removal.
    scene().Destroy(&a);
    OrderProbe::ClearLog();
    Step();
    EXPECT_EQ(scene().Find("A"), nullptr);
    EXPECT_FALSE(rb) << "a destruction requested from OnRemove waits for no further frame";
    ASSERT_NE(scene().Find("Debris"), nullptr);
    // Create and Enable run at once even during the end-of-frame pass, but Start waits for the
    // next frame.
    EXPECT_EQ(OrderProbe::HooksOfWithout("debris", "PhysicsStep"), (Hooks{"Create", "Enable"}));
    EXPECT_EQ(OrderProbe::HooksOfWithout("b", "PhysicsStep"), (Hooks{"Frame", "Disable", "Remove"}));
    Step();
    EXPECT_EQ(OrderProbe::HooksOfWithout("debris", "PhysicsStep"), (Hooks{"Create", "Enable", "Start", "Frame"}));
}

TEST_F(LifecycleTest, DestroyTwiceAndDestroyOfAChildWithItsParentRemoveOnce) {
    GameObject& a = scene().Attach(Tree());
    scene().Destroy(a.Find("B/C"));
    scene().Destroy(&a);
    scene().Destroy(&a);
    // The pending destruction leaves the tree intact until the end of the frame, so B can still be
    // found under A.
    scene().Destroy(a.Find("B"));
    Step();
    int removes = 0;
    for (auto& e : OrderProbe::Log()) removes += e.ends_with(":Remove");
    // One for each probe in the tree, although C, B and A were requested in overlapping ways.
    EXPECT_EQ(removes, 5);
    EXPECT_TRUE(scene().roots().empty());
}

TEST_F(LifecycleTest, DestroyImmediateRemovesAComponentAtOnce) {
    GameObject& o = scene().CreateObject("O");
    auto& keep = Probe(o, "keep");
    auto& gone = Probe(o, "gone");
    Ref<OrderProbe> r = &gone;
    Step();
    OrderProbe::ClearLog();
    // The hooks and the emptied reference are checked with no Step in between: nothing is put off
    // to the end of the frame.
    scene().DestroyImmediate(&gone);
    EXPECT_EQ(OrderProbe::Log(), (Hooks{"gone:Disable", "gone:Remove"}));
    EXPECT_FALSE(r);
    EXPECT_EQ(o.components().size(), 1u);
    EXPECT_EQ(o.GetComponent<OrderProbe>(), &keep);
    Step();
    // The log was cleared after its Start and first Frame, so a further Frame here would mean the
    // removed component was still being run.
    EXPECT_EQ(OrderProbe::HooksOfWithout("gone", "PhysicsStep"), (Hooks{"Disable", "Remove"}));
}

TEST_F(LifecycleTest, DestroyImmediateOfItselfInsideOnFrameIsSafe) {
    GameObject& o = scene().CreateObject("O");
    auto& p = Probe(o, "p");
    auto& after = Probe(o, "after");
    // The hook removes the very component it runs on, while the frame is still going through the
    // components.
    p.onFrame = [this](OrderProbe& self) { scene().DestroyImmediate(&self); };
    Step(2);
    EXPECT_EQ(OrderProbe::HooksOfWithout("p", "PhysicsStep"),
              (Hooks{"Create", "Enable", "Start", "Frame", "Disable", "Remove"}));
    // The neighbour behind the removed component misses no frame, not even the one in which the
    // removal happened.
    EXPECT_EQ(after.frames, 2);
}

TEST_F(LifecycleTest, DeferredComponentDestroyRunsAtTheEndOfTheFrame) {
    GameObject& o = scene().CreateObject("O");
    auto& p = Probe(o, "p");
    Ref<OrderProbe> r = &p;
    p.onFrame = [this](OrderProbe& self) { scene().Destroy(static_cast<Component*>(&self)); };
    Step();
    EXPECT_FALSE(r);
    EXPECT_EQ(OrderProbe::HooksOfWithout("p", "PhysicsStep"),
              (Hooks{"Create", "Enable", "Start", "Frame", "Disable", "Remove"}));
    // Destroying a component leaves its owner in the scene.
    EXPECT_NE(scene().Find("O"), nullptr);
}

TEST_F(LifecycleTest, TagLookupsSeeActiveObjectsOnly) {
    GameObject& a = scene().CreateObject("A");
    GameObject& b = scene().CreateObject("B");
    GameObject& c = scene().CreateObject("C", &b);
    a.SetTag("Enemy");
    c.SetTag("Enemy");
    EXPECT_EQ(scene().FindWithTag("Enemy"), &a);
    // c is found although it is a child: tag look-ups are not limited to roots.
    EXPECT_EQ(scene().FindAllWithTag("Enemy"), (std::vector<GameObject*>{&a, &c}));

    a.SetActive(false);
    EXPECT_EQ(scene().FindWithTag("Enemy"), &c);
    b.SetActive(false);  // c is inactive through its parent
    EXPECT_EQ(scene().FindWithTag("Enemy"), nullptr);
    EXPECT_TRUE(scene().FindAllWithTag("Enemy").empty());

    b.SetActive(true);
    // Changing the tag takes the object out of look-ups for the old one at once.
    c.SetTag("Friend");
    EXPECT_EQ(scene().FindWithTag("Enemy"), nullptr);
    EXPECT_EQ(scene().FindWithTag("Friend"), &c);

    scene().Destroy(&c);
    EXPECT_EQ(scene().FindWithTag("Friend"), nullptr) << "an object being destroyed is not found";
    Step();
    EXPECT_TRUE(scene().FindAllWithTag("Friend").empty());
}

TEST_F(LifecycleTest, AFaultInAHookLogsOneLineAndEndsOnlyThatHook) {
    GameObject& o = scene().CreateObject("Ship");
    auto& bad = Probe(o, "bad");
    auto& good = Probe(o, "good");
    bad.onFrame = [](OrderProbe&) {
        Ref<GameObject> empty;
        // Using an empty reference throws. The error ends this hook only, so the component behind
        // it still gets its frame.
        empty->name();
    };
    Step(3);
    EXPECT_EQ(good.frames, 3);
    EXPECT_EQ(bad.frames, 3) << "the hook runs again next frame";
    // One line for each of the three frames.
    EXPECT_EQ(Errors(), 3);
    // The line must say where the fault was: the object, the component type, the hook and the
    // reason.
    EXPECT_NE(LastLogLine().find("Ship"), std::string::npos) << LastLogLine();
    EXPECT_NE(LastLogLine().find("OrderProbe"), std::string::npos) << LastLogLine();
    EXPECT_NE(LastLogLine().find("OnFrame"), std::string::npos) << LastLogLine();
    EXPECT_NE(LastLogLine().find("empty reference"), std::string::npos) << LastLogLine();
}

TEST_F(LifecycleTest, SetParentKeepsWorldPlacementAndFollowsTheNewParentsActivation) {
    GameObject& p = scene().CreateObject("P");
    p.transform().SetLocalPosition({10, 0, 0});
    p.SetActive(false);
    GameObject& o = scene().CreateObject("O");
    o.transform().SetLocalPosition({1, 2, 0});
    auto& probe = Probe(o, "o");
    o.SetParent(&p);
    EXPECT_FLOAT_EQ(o.transform().position().x, 1.0f);
    // World x stays 1 under a parent at 10, so the local x becomes 1 - 10 = -9.
    EXPECT_FLOAT_EQ(o.transform().localPosition().x, -9.0f);
    EXPECT_FALSE(o.activeInHierarchy());
    EXPECT_FALSE(probe.isActiveAndEnabled());
    EXPECT_EQ(scene().Find("P/O"), &o);
    // O has moved under P, which leaves P as the only root.
    EXPECT_EQ(scene().roots().size(), 1u);
    uint32_t v = o.transform().version();
    // With false the local position is kept instead of the world one, so the local x of -9 becomes
    // the world x.
    o.SetParent(nullptr, false);
    EXPECT_TRUE(o.activeInHierarchy());
    EXPECT_FLOAT_EQ(o.transform().position().x, -9.0f);
    EXPECT_GT(o.transform().version(), v) << "a new parent moves the object in the world";
    // An object cannot be its own parent, as that would close a loop in the tree.
    EXPECT_THROW(p.SetParent(&p), EngineError);
}

// Overrides that return through the base hook while `skip` is set, as game code does.
class SometimesBusy : public Component {
public:
    bool skip = true;
    int frames = 0, steps = 0;
    void OnFrame() override {
        if (skip) return Component::OnFrame();
        ++frames;
    }
    void OnPhysicsStep() override {
        if (skip) return Component::OnPhysicsStep();
        ++steps;
    }
};
class Idle : public Component {};

TEST_F(LifecycleTest, AnOverrideThatCallsTheBaseHookStillGetsLaterFramesAndSteps) {
    auto& c = scene().CreateObject("A").AddComponent<SometimesBusy>();
    // These frames all go through the base hooks. If calling a base hook switched later calls off
    // for good, both counts below would stay at 0.
    Step(3);
    c.skip = false;
    Step(60);  // one second: 60 frames, 50 physics steps
    EXPECT_EQ(c.frames, 60);
    // The first three frames last 0.05 s, or two and a half steps, so time left over from them can
    // shift the count by one.
    EXPECT_NEAR(c.steps, 50, 1);
}

TEST_F(LifecycleTest, PerStepHooksRunOnlyForTypesThatOverrideThemOrWhileSwitchedOn) {
    auto& idle = scene().CreateObject("I").AddComponent<Idle>();
    // Idle overrides neither hook, so it is not signed up for either.
    EXPECT_FALSE(idle.receivesFrames());
    EXPECT_FALSE(idle.receivesPhysicsSteps());
    auto& busy = scene().CreateObject("B").AddComponent<SometimesBusy>();
    busy.skip = false;
    EXPECT_TRUE(busy.receivesFrames());
    // Switching off works even for a type that overrides the hooks, and it can be undone, as the
    // second half shows.
    busy.SetReceivesFrames(false);
    busy.SetReceivesPhysicsSteps(false);
    Step(30);
    EXPECT_EQ(busy.frames, 0);
    EXPECT_EQ(busy.steps, 0);
    busy.SetReceivesFrames(true);
    busy.SetReceivesPhysicsSteps(true);
    Step(30);
    EXPECT_EQ(busy.frames, 30);
    EXPECT_GT(busy.steps, 0);
}

TEST_F(LifecycleTest, CheckedAccessorsRaiseEngineErrors) {
    GameObject& o = scene().CreateObject("O");
    EXPECT_THROW(o.child(0), EngineError);
    std::vector<int> v{1, 2};
    EXPECT_EQ(At(v, 1), 2);
    // Two elements make 0 and 1 the valid indices; one past the end and a negative index both
    // throw.
    EXPECT_THROW(At(v, 2), EngineError);
    EXPECT_THROW(At(v, -1), EngineError);
    EXPECT_THROW(o.SetLayer(32), EngineError);
}

// A component that removes itself at once from inside its own activation hook: the components
// after it on the object still get theirs, each once, and nothing touches the removed one again
// (the sanitizer build would catch a use after free).
struct SelfRemoval {
    const char* name;
    const char* hook;  // "Create" or "Enable"
};

// LifecycleTest already derives from the test base class, so the parameter comes in through the
// interface alone; TestWithParam would bring in a second test base.
class SelfRemovalDuringActivation : public LifecycleTest, public ::testing::WithParamInterface<SelfRemoval> {};

TEST_P(SelfRemovalDuringActivation, LeavesTheOthersTheirHooks) {
    auto o = std::make_unique<GameObject>("O");
    // One probe stands ahead of the leaving one and two behind it, so a walk that skipped or
    // repeated an entry after the removal would show in their hooks.
    Probe(*o, "first");
    OrderProbe& leaving = Probe(*o, "leaving");
    auto goAway = [](OrderProbe& self) { self.gameObject().scene()->DestroyImmediate(&self); };
    if (std::string(GetParam().hook) == "Create")
        leaving.onCreate = goAway;
    else
        leaving.onEnable = goAway;
    Probe(*o, "second");
    Probe(*o, "third");
    GameObject& attached = scene().Attach(std::move(o));
    // Four were added and one has left by the time Attach returns.
    EXPECT_EQ(attached.components().size(), 3u);
    for (const char* label : {"first", "second", "third"})
        EXPECT_EQ(OrderProbe::HooksOf(label), (Hooks{"Create", "Enable"})) << label;
    OrderProbe::ClearLog();
    Step();
    EXPECT_EQ(OrderProbe::Log(),
              (Hooks{"first:Start", "second:Start", "third:Start", "first:Frame", "second:Frame", "third:Frame"}));
}

// Removes itself at once from the hook it is made for.
class Leaver : public Component {
public:
    // The hook is given to the constructor because Create and Enable run inside AddComponent on an
    // active object; a callback set on the returned component would come too late.
    explicit Leaver(std::string hook) : hook_(std::move(hook)) {}
    void OnCreate() override { Leave("Create"); }
    void OnEnable() override { Leave("Enable"); }

private:
    void Leave(const char* now) {
        // The removal must stay the last thing done here, as no member may be used after it.
        if (hook_ == now) gameObject().scene()->DestroyImmediate(this);
    }
    std::string hook_;
};

// Covers the other way in: here the hooks run from AddComponent on an object already in the scene,
// not from attaching a whole tree.
TEST_P(SelfRemovalDuringActivation, OfAComponentAddedToAnActiveObject) {
    GameObject& o = scene().CreateObject("O");
    Probe(o, "before");
    o.AddComponent<Leaver>(GetParam().hook);  // its hooks run, and it goes, before this returns
    EXPECT_EQ(o.GetComponent<Leaver>(), nullptr);
    Probe(o, "after");
    OrderProbe::ClearLog();
    Step();
    EXPECT_EQ(OrderProbe::Log(), (Hooks{"before:Start", "after:Start", "before:Frame", "after:Frame"}));
    // Faults in hooks are logged rather than passed on, so the count is checked to show that the
    // removal raised none.
    EXPECT_EQ(Errors(), 0);
}

// Both tests of this fixture run with each entry, which makes four cases.
INSTANTIATE_TEST_SUITE_P(Table, SelfRemovalDuringActivation,
                         ::testing::Values(SelfRemoval{"InOnCreate", "Create"}, SelfRemoval{"InOnEnable", "Enable"}),
                         ByName{});

}  // namespace
}  // namespace gw::test
