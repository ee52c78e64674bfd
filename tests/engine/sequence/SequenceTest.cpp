// Timed sequences: first step at once, every kind of wait, ordering, stopping and faults.
#include <gtest/gtest.h>

#include "engine/scene/Methods.h"
#include "engine/sequence/Recycled.h"
#include "tests/support/EngineFixture.h"

namespace gw::test {
namespace {

using Trace = std::vector<std::string>;

// Owns sequences; records what they do in `trace`.
class Runner : public Component {
public:
    Trace trace;
    // Shoot fills this during its first step, so a test can tell the inner sequence's handle from
    // the one StartSequence("Shoot") returns.
    SequenceHandle innerStarted;

    // These names are what StartSequence(name) and InvokeMethod look up. Fire is bound although it
    // is a plain method, so there is a name that is known but is not a sequence.
    void Bind(Methods& m) override {
        m("Shoot", &Runner::Shoot);
        m("Fire", &Runner::Fire);
    }
    Sequence Shoot() {
        // Starts another sequence of this component before its own first wait.
        innerStarted = StartSequence(Wait("inner", 10));
        trace.push_back("shoot");
        co_await NextFrame{};
        trace.push_back("shot");
    }
    void Fire() { trace.push_back("fire"); }

    // Writes id0 inside StartSequence and id1 in the frame its last wait ends; with frames at 0 it
    // never suspends and both entries come from the start call. The id is taken by value because a
    // coroutine keeps its parameters in its frame: a reference to the caller's temporary would
    // dangle after the first wait.
    Sequence Wait(std::string id, int frames) {
        trace.push_back(id + "0");
        for (int i = 0; i < frames; ++i) co_await NextFrame{};
        trace.push_back(id + "1");
    }
    // Never ends by itself, so a test must stop it. Entry 0 is written at the start and entry n in
    // the nth frame after it, which makes the trace a count of the frames it was alive.
    Sequence Loop(std::string id) {
        for (int i = 0;; ++i) {
            trace.push_back(id + std::to_string(i));
            co_await NextFrame{};
        }
    }
    // The stamp is the frame count at the moment of resuming, so game@300 means the wait ended in
    // frame 300.
    Sequence Game(std::string id, double s) {
        co_await GameSeconds(s);
        trace.push_back(id + "@" + std::to_string(Time::frameCount()));
    }
    Sequence Real(std::string id, double s) {
        co_await RealSeconds(s);
        trace.push_back(id + "@" + std::to_string(Time::frameCount()));
    }
    Sequence Frame(std::string id) {
        co_await NextFrame{};
        trace.push_back(id + "@" + std::to_string(Time::frameCount()));
    }
    // Awaits a sequence that was started elsewhere, through its handle. The two stay independent:
    // stopping this waiter leaves the other running. If the handle is empty or finished, the body
    // goes straight on and stamps the current frame.
    Sequence Await(std::string id, SequenceHandle other) {
        co_await other;
        trace.push_back(id + "@" + std::to_string(Time::frameCount()));
    }
    // Awaits a Sequence rather than a handle, which starts it as a subtask of the same component.
    // Its first step runs at once, so child0 is recorded before StartSequence returns to the test.
    Sequence AwaitChild(std::string id) {
        trace.push_back(id + " begins");
        co_await Wait("child", 2);
        trace.push_back(id + " resumes@" + std::to_string(Time::frameCount()));
    }
    Sequence Faulty() {
        trace.push_back("faulty0");
        co_await NextFrame{};
        Ref<GameObject> empty;
        trace.push_back(empty->name());  // raises
        trace.push_back("unreachable");
    }
    // A stop requested from inside does not cut the running step short. The body goes on to its
    // next co_await and ends there, so self0 is recorded and self1 never is.
    Sequence StopSelfThenWait(bool all) {
        co_await NextFrame{};  // `self` is known once StartSequence has returned
        trace.push_back("self0");
        if (all)
            StopAllSequences();
        else
            StopSequence(self);
        co_await NextFrame{};
        trace.push_back("self1");
    }
    Sequence DestroyOwnerThenWait(Scene& s) {
        // The entry is written before the destruction because the trace is a member of the very
        // component that is about to go. Nothing after the destruction touches a member.
        trace.push_back("destroy");
        s.DestroyImmediate(this);
        co_await NextFrame{};  // must not come back: the owner is gone
        ADD_FAILURE() << "resumed after its owner was destroyed";
    }
    // Set by the test from the value StartSequence returns. It is still empty during the
    // sequence's first step, so a body that wants to stop itself has to wait once before reading
    // it.
    SequenceHandle self;
};

// Runs chains of subtasks; records into a trace the test owns, so it can be read after the
// component is gone.
class Chain : public Component {
public:
    // Must be set before a sequence starts, since the bodies write through it unchecked.
    // SubtaskTest points it at its own trace in its constructor.
    Trace* out = nullptr;
    SequenceHandle self;

    // A chain of subtasks `depth` deep, the innermost looping; each level records when it resumes.
    Sequence Nested(int depth) {
        // The innermost level never ends by itself, so a "resumes" entry from a level above could
        // only mean that a stopped parent was wrongly continued.
        if (depth == 0) {
            for (;;) {
                out->push_back("leaf");
                co_await NextFrame{};
            }
        }
        // Each level adds one running sequence: Nested(2) awaits Nested(1), which awaits
        // Nested(0), so three are counted on the component.
        co_await Nested(depth - 1);
        out->push_back("level" + std::to_string(depth) + " resumes");
    }
    // Something the parent's frame owns: it says when that frame goes.
    struct FrameMarker {
        Trace* t;
        // The locals of a suspended coroutine are destroyed together with its frame, so this entry
        // appears even when the parent is stopped and never resumes.
        ~FrameMarker() { t->push_back("parent frame gone"); }
    };
    // Lends its local to the child by reference. That reference holds only while this frame
    // exists, so the frame must not be freed until the child has finished the step in which it
    // stops the chain.
    Sequence ParentOfSelfStopper(bool inFirstStep) {
        FrameMarker marker{out};
        int uses = 0;
        co_await StopsItsOwnerWhileUsing(uses, inFirstStep);
        out->push_back("parent resumes");
    }
    Sequence StopsItsOwnerWhileUsing(int& parentsLocal, bool inFirstStep) {
        // With inFirstStep true there is no wait here, and the deactivation happens while
        // StartSequence is still on the stack, inside the parent's own first step. With false it
        // happens in a later frame, driven by the scheduler.
        if (!inFirstStep) co_await NextFrame{};
        ++parentsLocal;
        gameObject().SetActive(false);  // stops this chain; this step still runs to its wait
        ++parentsLocal;
        out->push_back("child used the parent's local " + std::to_string(parentsLocal) + " times");
        co_await NextFrame{};
        out->push_back("child resumes");
    }
    Sequence StopsItselfThenAwaitsASubtask() {
        co_await NextFrame{};
        // Only marks the sequence as stopped; it ends at the co_await below. Nested(0) writes
        // "leaf" in its first step, so an empty trace proves that the subtask was not started.
        StopSequence(self);
        co_await Nested(0);
        out->push_back("resumes");
    }
};

class SequenceTest : public EngineFixture {
protected:
    SequenceTest() : obj(scene().CreateObject("Obj")), r(obj.AddComponent<Runner>()) {}
    // Declared before r because members are initialised in declaration order and r is made from
    // obj.
    GameObject& obj;
    Runner& r;
};

// Wait("a", 2) writes a0 in the start call, the first Step only moves it on to its second wait,
// and the second Step ends the loop and writes a1.
TEST_F(SequenceTest, StartRunsToTheFirstWaitThenOneStepPerFrame) {
    SequenceHandle h = r.StartSequence(r.Wait("a", 2));
    EXPECT_EQ(r.trace, (Trace{"a0"}));
    EXPECT_TRUE(h.IsRunning());
    Step();
    EXPECT_EQ(r.trace, (Trace{"a0"}));
    Step();
    EXPECT_EQ(r.trace, (Trace{"a0", "a1"}));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(r.SequenceCount(), 0u);
}

TEST_F(SequenceTest, ASequenceWithoutWaitsEndsInsideStart) {
    SequenceHandle h = r.StartSequence(r.Wait("a", 0));
    EXPECT_EQ(r.trace, (Trace{"a0", "a1"}));
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(r.SequenceCount(), 0u);
}

TEST_F(SequenceTest, ZeroSecondWaitsResumeNextFrameEvenWhenEnteredDuringAFrame) {
    auto& p = obj.AddComponent<OrderProbe>();
    // The three waits are entered while frame 1 is running. A zero wait checked again in the same
    // frame would resume at once, so all three must carry the stamp 2.
    p.onFrame = [this](OrderProbe& self) {
        if (self.frames == 1) {
            r.StartSequence(r.Game("game0", 0));
            r.StartSequence(r.Real("real0", 0));
            r.StartSequence(r.Frame("frame"));
        }
    };
    Step();
    EXPECT_TRUE(r.trace.empty()) << "nothing resumes in the frame it began waiting";
    Step();
    EXPECT_EQ(r.trace, (Trace{"game0@2", "real0@2", "frame@2"}));
}

TEST_F(SequenceTest, GameTimeWaitsStretchUnderATimeScaleAndRealTimeWaitsDoNot) {
    Time::SetTimeScale(0.2f);
    r.StartSequence(r.Game("game", 1.0));
    r.StartSequence(r.Real("real", 1.0));
    // Runs well past both expected frames. A game wait that ignored the scale would show up as
    // game@60.
    Step(400);
    // 1 s of game time at 0.2 is 5 s of real time: 300 frames of 1/60 s.
    EXPECT_EQ(r.trace, (Trace{"real@60", "game@300"}));
}

// 0.001 s is shorter than one frame of 1/60 s, so all five waits are due in frame 1 and only the
// order of entry can decide. The kinds are interleaved so that handling them kind by kind would
// give a different trace.
TEST_F(SequenceTest, WaitsOfEveryKindResumeInTheOrderTheyWereEntered) {
    r.StartSequence(r.Game("g", 0.001));
    r.StartSequence(r.Frame("f1"));
    r.StartSequence(r.Real("r", 0.001));
    r.StartSequence(r.Frame("f2"));
    r.StartSequence(r.Game("g0", 0));
    Step();
    EXPECT_EQ(r.trace, (Trace{"g@1", "f1@1", "r@1", "f2@1", "g0@1"}));
}

// Half a second is 30 frames. Both waiters carry the same stamp as the sequence they wait for, so
// its end costs them no extra frame, and they resume in the order in which they began to wait.
TEST_F(SequenceTest, AWaitOnAnotherSequenceResumesInTheStepItEnds) {
    SequenceHandle a = r.StartSequence(r.Game("a", 0.5));
    r.StartSequence(r.Await("b", a));
    r.StartSequence(r.Await("c", a));
    Step(60);
    ASSERT_EQ(r.trace.size(), 3u);
    EXPECT_EQ(r.trace[0], "a@30");
    EXPECT_EQ(r.trace[1], "b@30");
    EXPECT_EQ(r.trace[2], "c@30");
}

// No Step is taken here, hence the stamp 0: both awaits pass straight through inside
// StartSequence.
TEST_F(SequenceTest, AwaitingAFinishedOrEmptyHandleDoesNotWait) {
    SequenceHandle done = r.StartSequence(r.Wait("x", 0));
    r.StartSequence(r.Await("late", done));
    r.StartSequence(r.Await("empty", SequenceHandle{}));
    EXPECT_EQ(r.trace, (Trace{"x0", "x1", "late@0", "empty@0"}));
}

TEST_F(SequenceTest, AwaitingAChildSequenceStartsItAndResumesWhenItEnds) {
    r.StartSequence(r.AwaitChild("parent"));
    EXPECT_EQ(r.trace, (Trace{"parent begins", "child0"}));
    EXPECT_EQ(r.SequenceCount(), 2u) << "the child belongs to the same component";
    Step(3);
    EXPECT_EQ(r.trace, (Trace{"parent begins", "child0", "child1", "parent resumes@2"}));
}

TEST_F(SequenceTest, StopOneAndStopAll) {
    SequenceHandle a = r.StartSequence(r.Loop("a"));
    SequenceHandle b = r.StartSequence(r.Loop("b"));
    Step();
    r.StopSequence(a);
    EXPECT_FALSE(a.IsRunning());
    EXPECT_TRUE(b.IsRunning());
    Step();
    // Sequence a stops after a1, while b gets one more frame. After StopAllSequences the count
    // stays at these five entries.
    EXPECT_EQ(r.trace, (Trace{"a0", "b0", "a1", "b1", "b2"}));
    r.StopAllSequences();
    Step(2);
    EXPECT_EQ(r.trace.size(), 5u);
    EXPECT_EQ(r.SequenceCount(), 0u);
}

TEST_F(SequenceTest, StopSequenceIgnoresAnotherComponentsSequence) {
    auto& other = scene().CreateObject("Other").AddComponent<Runner>();
    SequenceHandle h = other.StartSequence(other.Loop("o"));
    r.StopSequence(h);
    EXPECT_TRUE(h.IsRunning());
}

// The owner is the component whose StartSequence is called, not the one whose method made the
// coroutine. The body still writes to r's trace, but deactivating the other object ends it.
TEST_F(SequenceTest, StartedOnAnotherComponentItBelongsToThatOne) {
    auto& other = scene().CreateObject("Other").AddComponent<Runner>();
    SequenceHandle h = other.StartSequence(r.Loop("x"));
    EXPECT_EQ(other.SequenceCount(), 1u);
    EXPECT_EQ(r.SequenceCount(), 0u);
    other.gameObject().SetActive(false);
    EXPECT_FALSE(h.IsRunning());
}

// Every way a parent can be stopped while it awaits a chain of subtasks.
struct ChainStop {
    const char* name;
    // Takes everything that one of the ways may need; each entry in the table uses only its part.
    std::function<void(Chain&, SequenceHandle parent, Scene&)> stop;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; otherwise it
// would dump the bytes of the struct.
void PrintTo(const ChainStop& c, std::ostream* os) { *os << c.name; }

class SubtaskTest : public EngineFixture {
protected:
    // The trace belongs to the fixture and not to the component, so it can still be read after a
    // case has destroyed the chain.
    SubtaskTest() : obj(scene().CreateObject("Obj")), chain(obj.AddComponent<Chain>()) { chain.out = &trace; }
    GameObject& obj;
    Chain& chain;
    Trace trace;
};

class ParentStop : public SubtaskTest, public ::testing::WithParamInterface<ChainStop> {};
// The leaf writes once at the start and once in the first Step. The three frames after the stop
// must add nothing, neither a further leaf nor a level resuming.
TEST_P(ParentStop, EndsTheSubtasksItAwaitsAndNoneOfThemRunsAgain) {
    SequenceHandle parent = chain.StartSequence(chain.Nested(2));
    Step();
    ASSERT_EQ(chain.SequenceCount(), 3u) << "the parent, its subtask and that one's subtask";
    GetParam().stop(chain, parent, scene());
    Step(3);
    EXPECT_EQ(trace, (Trace{"leaf", "leaf"})) << "no level resumes, the leaf loops no more";
    EXPECT_FALSE(parent.IsRunning());
    EXPECT_EQ(engine.scheduler().RunningCount(), 0u);
}
INSTANTIATE_TEST_SUITE_P(
    Ways, ParentStop,
    ::testing::Values(
        ChainStop{"StopSequence", [](Chain& c, SequenceHandle h, Scene&) { c.StopSequence(h); }},
        ChainStop{"StopAllSequences", [](Chain& c, SequenceHandle, Scene&) { c.StopAllSequences(); }},
        ChainStop{"Deactivate", [](Chain& c, SequenceHandle, Scene&) { c.gameObject().SetActive(false); }},
        ChainStop{"Destroy",
                  [](Chain& c, SequenceHandle, Scene& s) {
                      // Destroy only queues the object, so the queue is processed by hand to make
                      // the stop take effect before the test goes on.
                      s.Destroy(&c.gameObject());
                      s.ProcessDestructions();  // what the end of the frame does
                  }},
        ChainStop{"DestroyImmediate", [](Chain& c, SequenceHandle, Scene& s) { s.DestroyImmediate(&c); }}),
    [](const ::testing::TestParamInfo<ChainStop>& p) { return std::string(p.param.name); });

// A subtask that stops its own chain (it deactivates its object) finishes its step first; the
// parent's frame, which it may still be using, goes only after it.
class SelfStoppingSubtask : public SubtaskTest, public ::testing::WithParamInterface<bool> {};
// Both parameter values must give the same trace. The count of 2 shows that the child reached the
// parent's local before and after the deactivation, and the marker coming second shows that the
// parent's frame outlived that step.
TEST_P(SelfStoppingSubtask, EndsAtItsWaitBeforeItsParentsFrameGoes) {
    chain.StartSequence(chain.ParentOfSelfStopper(GetParam()));
    Step(3);
    EXPECT_EQ(trace, (Trace{"child used the parent's local 2 times", "parent frame gone"}));
    EXPECT_EQ(engine.scheduler().RunningCount(), 0u);
}
INSTANTIATE_TEST_SUITE_P(Step, SelfStoppingSubtask, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "FirstStep" : "LaterStep"; });

TEST_F(SubtaskTest, AStoppedSequenceStartsNoSubtaskAtItsLastWait) {
    // The handle is stored before the first Step, which is when the body reads it.
    chain.self = chain.StartSequence(chain.StopsItselfThenAwaitsASubtask());
    Step(3);
    EXPECT_TRUE(trace.empty()) << "the subtask never ran";
    EXPECT_EQ(engine.scheduler().RunningCount(), 0u);
}

TEST_F(SequenceTest, ASequenceAwaitedByHandleOutlivesItsStoppedWaiter) {
    SequenceHandle loop = r.StartSequence(r.Loop("a"));
    SequenceHandle waiter = r.StartSequence(r.Await("w", loop));
    r.StopSequence(waiter);
    Step();
    EXPECT_TRUE(loop.IsRunning()) << "started on its own, it is not the waiter's subtask";
    r.StopSequence(loop);
    Step();
    EXPECT_EQ(r.trace, (Trace{"a0", "a1"})) << "the stopped waiter is not resumed";
}

// There is no Step after the stop, so w@1 shows that the waiter resumes inside the StopSequence
// call. A stopped sequence counts as ended for those who await its handle.
TEST_F(SequenceTest, StoppingAnAwaitedSequenceAloneResumesItsWaiters) {
    SequenceHandle loop = r.StartSequence(r.Loop("a"));
    r.StartSequence(r.Await("w", loop));
    Step();
    r.StopSequence(loop);
    EXPECT_EQ(r.trace, (Trace{"a0", "a1", "w@1"}));
}

class StopSelf : public SequenceTest, public ::testing::WithParamInterface<bool> {};
TEST_P(StopSelf, StoppingItselfEndsItAtItsNextWait) {
    r.self = r.StartSequence(r.StopSelfThenWait(GetParam()));
    Step();
    EXPECT_FALSE(r.self.IsRunning());
    Step(2);
    EXPECT_EQ(r.trace, (Trace{"self0"}));
    EXPECT_EQ(r.SequenceCount(), 0u);
}
INSTANTIATE_TEST_SUITE_P(OneOrAll, StopSelf, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& i) {
    return i.param ? "StopAllSequences" : "StopSequenceOfItself";
});

// A disabled component's sequences keep advancing, hence a1. Deactivating the object ends them for
// good: activating it again does not bring them back.
TEST_F(SequenceTest, DeactivationStopsSequencesButDisablingDoesNot) {
    SequenceHandle a = r.StartSequence(r.Loop("a"));
    r.SetEnabled(false);
    Step();
    EXPECT_TRUE(a.IsRunning());
    EXPECT_EQ(r.trace, (Trace{"a0", "a1"}));
    obj.SetActive(false);
    EXPECT_FALSE(a.IsRunning());
    obj.SetActive(true);
    Step();
    EXPECT_EQ(r.trace, (Trace{"a0", "a1"}));
}

TEST_F(SequenceTest, DeactivatingAParentStopsTheSequencesOfItsSubtree) {
    auto& child = scene().CreateObject("Child", &obj).AddComponent<Runner>();
    SequenceHandle h = child.StartSequence(child.Loop("c"));
    obj.SetActive(false);
    EXPECT_FALSE(h.IsRunning());
}

// The refused start runs not even the first step, gives back an empty handle and logs a warning.
// The log is asserted to be non-empty first, because back() on an empty container is undefined.
TEST_F(SequenceTest, AnInactiveObjectCannotStartOne) {
    obj.SetActive(false);
    SequenceHandle h = r.StartSequence(r.Loop("a"));
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_TRUE(r.trace.empty());
    ASSERT_FALSE(Log::All().empty());
    EXPECT_EQ(Log::All().back().level, LogLevel::Warning);
}

TEST_F(SequenceTest, DestroyingTheOwnerStopsItsSequences) {
    SequenceHandle h = r.StartSequence(r.Loop("a"));
    scene().Destroy(&obj);
    Step();
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(engine.scheduler().RunningCount(), 0u);
}

TEST_F(SequenceTest, DestroyingTheOwnerFromInsideItsOwnSequenceIsSafe) {
    SequenceHandle h = r.StartSequence(r.DestroyOwnerThenWait(scene()));
    EXPECT_FALSE(h.IsRunning());
    Step(2);
    EXPECT_EQ(engine.scheduler().RunningCount(), 0u);
}

// The fault comes in the first Step, yet the other loop goes on to g3. The one error line must
// carry the object's name, the component's type and the reason.
TEST_F(SequenceTest, AFaultEndsOnlyThatSequenceWithOneErrorLine) {
    SequenceHandle bad = r.StartSequence(r.Faulty());
    SequenceHandle good = r.StartSequence(r.Loop("g"));
    Step(3);
    EXPECT_FALSE(bad.IsRunning());
    EXPECT_TRUE(good.IsRunning());
    EXPECT_EQ(r.trace, (Trace{"faulty0", "g0", "g1", "g2", "g3"}));
    EXPECT_EQ(Errors(), 1);
    std::string line = LastLogLine();
    EXPECT_NE(line.find("Obj"), std::string::npos) << line;
    EXPECT_NE(line.find("Runner"), std::string::npos) << line;
    EXPECT_NE(line.find("empty reference"), std::string::npos) << line;
}

// Shoot starts another sequence during its own first step, so the last sequence started is not the
// one to return. After the stop, the further Step adds nothing: Shoot is ended and the inner one
// still has frames to wait.
TEST_F(SequenceTest, StartedByNameReturnsTheHandleOfThatSequence) {
    SequenceHandle h = r.StartSequence("Shoot");
    EXPECT_EQ(r.trace, (Trace{"inner0", "shoot"}));
    ASSERT_TRUE(h.IsRunning());
    EXPECT_NE(h, r.innerStarted) << "the handle is Shoot's own, not the one it started";
    r.StopSequence(h);
    EXPECT_TRUE(r.innerStarted.IsRunning());
    Step();
    EXPECT_EQ(r.trace, (Trace{"inner0", "shoot"}));
}

TEST_F(SequenceTest, StartedByANameThatIsNotASequenceIsAnError) {
    EXPECT_THROW(r.StartSequence("Fire"), EngineError);
    EXPECT_THROW(r.StartSequence("Nope"), EngineError);
    // Calling a sequence method through its binding starts it too.
    EXPECT_EQ(InvokeMethod(r, "Shoot"), Json(true));
    // Shoot and the inner sequence it starts; the two failed starts left nothing behind.
    EXPECT_EQ(r.SequenceCount(), 2u);
}

#if !defined(__SANITIZE_ADDRESS__)  // the keep is off under the address sanitizer
TEST_F(SequenceTest, FramesComeFromRecycledMemoryOnceWarm) {
    // Warms the pool: 100 frames are alive at once, and the Step ends them all so that their
    // memory can be used again. Each later round needs no more than that, so the number of heap
    // blocks must not move.
    for (int i = 0; i < 100; ++i) r.StartSequence(r.Wait("w", 1));
    Step();
    size_t before = recycled::HeapBlocks();
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 100; ++i) r.StartSequence(r.Wait("w", 1));
        Step();
    }
    EXPECT_EQ(recycled::HeapBlocks(), before);
}
#endif

}  // namespace
}  // namespace gw::test
