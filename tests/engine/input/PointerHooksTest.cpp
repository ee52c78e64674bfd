// Pointer hooks: a press that begins on a collider goes to that object's components, down once,
// held every later frame, up once, whichever way the finger goes meanwhile.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/physics/CircleCollider2D.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Canvas.h"
#include "tests/support/EngineFixture.h"

namespace gw {
namespace {

// Drives a scripted finger over a scene with one box collider and counts the pointer hooks that
// reach the components. The fixture's constructor builds the camera and the target, then steps so
// that the collider can be hit. The tests script a touch phase with Touch, run frames with Step,
// and compare the counters, the error count or Input's pointerTarget. A phase shows in the
// counters only once a frame has run, so each Touch needs a Step before the checks.
struct PointerCounter : Component {
    int down = 0, held = 0, up = 0;
    bool throwOnDown = false;
    void OnPointerDown() override {
        // Counted before the throw, so a hook that fails still shows as called once.
        ++down;
        if (throwOnDown) throw EngineError("probe fault");
    }
    void OnPointerHeld() override { ++held; }
    void OnPointerUp() override { ++up; }
};

class PointerHooksTest : public test::EngineFixture {
protected:
    PointerHooksTest() {
        GameObject& cam = scene().CreateObject("Main Camera");
        cam.SetTag("MainCamera");
        cam.transform().SetPosition({0, 0, -10});
        cam.AddComponent<Camera>();
        // 100 logical px per unit: the 2 x 2 box covers screen x 440..640, y 860..1060.
        target = &scene().CreateObject("Target");
        target->AddComponent<BoxCollider2D>().size = {2, 2};
        counter = &target->AddComponent<PointerCounter>();
        Step(3);  // shapes are in the world
    }
    void Touch(TouchPhase p, float x, float y) { engine.input().ScriptTouch(p, x, y); }

    GameObject* target;
    PointerCounter* counter;
};

TEST_F(PointerHooksTest, PressOnColliderSendsDownHeldEachFrameThenUp) {
    // The centre of the box, 100 px from each of its edges.
    Touch(TouchPhase::Began, 540, 960);
    Step();
    EXPECT_EQ(counter->down, 1);
    EXPECT_EQ(counter->held, 0);
    EXPECT_EQ(engine.input().pointerTarget(), target);
    Step(4);                              // stationary
    Touch(TouchPhase::Moved, 900, 1800);  // off the collider: still the same press
    Step();
    // Four stationary frames and the one that moved make 5. The frame of the press counts as down
    // only.
    EXPECT_EQ(counter->held, 5);
    EXPECT_EQ(counter->up, 0);
    Touch(TouchPhase::Ended, 900, 1800);
    Step();
    // Extra frames after the release show that held stops at 5 and up is not sent twice.
    Step(3);
    EXPECT_EQ(counter->down, 1);
    EXPECT_EQ(counter->held, 5);
    EXPECT_EQ(counter->up, 1);
    EXPECT_EQ(engine.input().pointerTarget(), nullptr);
}

TEST_F(PointerHooksTest, PressThatStartsOffTheColliderSendsNothing) {
    Touch(TouchPhase::Began, 100, 100);
    Step();
    Touch(TouchPhase::Moved, 540, 960);  // sliding onto it is not a press on it
    Step(3);
    Touch(TouchPhase::Ended, 540, 960);
    Step(2);
    EXPECT_EQ(counter->down, 0);
    EXPECT_EQ(counter->held, 0);
    EXPECT_EQ(counter->up, 0);
}

TEST_F(PointerHooksTest, TopmostColliderTakesThePress) {
    GameObject& front = scene().CreateObject("Front");
    front.transform().SetPosition({0, 0, -1});  // nearer the camera
    // Radius 0.5 covers 50 px around the same centre, so both colliders lie under the touch.
    front.AddComponent<CircleCollider2D>().radius = 0.5f;
    auto& frontCounter = front.AddComponent<PointerCounter>();
    Step(3);
    Touch(TouchPhase::Began, 540, 960);
    Step();
    EXPECT_EQ(frontCounter.down, 1);
    EXPECT_EQ(counter->down, 0);
}

TEST_F(PointerHooksTest, DestroyedTargetEndsThePressQuietly) {
    Touch(TouchPhase::Began, 540, 960);
    Step();
    // Neither `target` nor `counter` is read once the destruction has run; the checks go through
    // the error count and pointerTarget instead.
    scene().Destroy(target);
    Step();  // destruction takes effect at the end of this frame
    Touch(TouchPhase::Ended, 540, 960);
    Step(2);
    EXPECT_EQ(Errors(), 0);
    EXPECT_EQ(engine.input().pointerTarget(), nullptr);
}

TEST_F(PointerHooksTest, FaultInAHookIsOneErrorLineAndTheOthersStillRun) {
    counter->throwOnDown = true;
    // On the same object and added after the throwing counter, so its counts show whether the
    // fault cut the round short. Its held count a frame later shows that the press itself outlives
    // the fault.
    auto& second = target->AddComponent<PointerCounter>();
    Touch(TouchPhase::Began, 540, 960);
    Step();
    EXPECT_EQ(Errors(), 1);
    EXPECT_EQ(counter->down, 1);
    EXPECT_EQ(second.down, 1);
    Step();
    EXPECT_EQ(second.held, 1);
}

TEST_F(PointerHooksTest, ButtonOverTheColliderDoesNotHideThePressFromIt) {
    GameObject& canvas = scene().CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& b = scene().CreateObject("Button", &canvas);
    b.AddComponent<UiRect>().sizeDelta = {400, 400};
    b.AddComponent<Image>();
    int clicks = 0;
    b.AddComponent<Button>().onClick.AddListener([&] { ++clicks; });
    Touch(TouchPhase::Began, 540, 960);
    Step();
    Touch(TouchPhase::Ended, 540, 960);
    Step();
    // One tap must reach both: the click proves the button was hit, the counters below that the
    // collider was too.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(counter->down, 1);
    EXPECT_EQ(counter->up, 1);
}

}  // namespace
}  // namespace gw
