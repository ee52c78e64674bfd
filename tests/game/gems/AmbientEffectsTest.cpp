// The ambient effects: bobbing, tint cycling, sparkles and their end, removal at a press, and the
// component that reports on its object and goes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/app/EngineComponents.h"
#include "engine/core/Log.h"
#include "engine/data/Template.h"
#include "engine/input/Input.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/FieldAccess.h"
#include "engine/scene/Methods.h"
#include "engine/ui/Image.h"
#include "game/GameComponents.h"
#include "game/gems/ColorChange.h"
#include "game/gems/DestroyComponents.h"
#include "game/gems/FirstRunHint.h"
#include "game/gems/FloatingAnim.h"
#include "game/gems/OnClickDestroy.h"
#include "game/gems/Sparkle.h"
#include "game/gems/SparkleSpawner.h"
#include "game/progress/GameData.h"
#include "tests/support/CaseName.h"
#include "tests/support/EngineFixture.h"

namespace {

using gw::test::ByName;

class AmbientTest : public gw::test::EngineFixture {
protected:
    // The sparkle template is loaded from a file that names its components, so the types are
    // registered before any test body runs.
    AmbientTest() {
        gw::RegisterEngineComponents();
        RegisterGameComponents();
    }
    // The swing is measured against the fixed-step clock, not the frame clock, so the expected
    // positions must be computed from the same time.
    double PhysicsTime() { return engine.clock().fixedTime(); }
};

// ---- FloatingAnim ----------------------------------------------------------------------------

struct Swing {
    const char* name;
    // The frequency counts half swings per second: at 1 the object is back after 2 s, at 0.25
    // after 8 s.
    float hAmp, hFreq, vAmp, vFreq;
};

class FloatingAnimSwing : public AmbientTest, public ::testing::WithParamInterface<Swing> {};

TEST_P(FloatingAnimSwing, StaysWithinItsAmplitudesAndRepeatsWithItsPeriod) {
    const Swing& s = GetParam();
    auto& o = scene().CreateObject("Bob");
    // A start away from the origin shows that the swing is added to the object's own position. It
    // is set before the component is added, and z must keep its 0.5.
    o.transform().SetLocalPosition({2, -1, 0.5f});
    auto& bob = o.AddComponent<FloatingAnim>();
    bob.horizontalAmplitude = s.hAmp, bob.horizontalFrequency = s.hFreq;
    bob.verticalAmplitude = s.vAmp, bob.verticalFrequency = s.vFreq;
    float maxX = 0, maxY = 0;
    // Ten seconds are enough for the slowest axis in the table, whose period is 2 / 0.25 = 8 s, to
    // reach both of its ends.
    for (int f = 0; f < 600; ++f) {  // 10 s
        Step();
        const gw::vec3 p = o.transform().localPosition();
        const gw::vec3 d = p - gw::vec3(2, -1, 0.5f);
        EXPECT_LE(std::abs(d.x), s.hAmp + 1e-4f);
        EXPECT_LE(std::abs(d.y), s.vAmp + 1e-4f);
        EXPECT_FLOAT_EQ(d.z, 0);
        maxX = std::max(maxX, std::abs(d.x));
        maxY = std::max(maxY, std::abs(d.y));
        // The swing follows physics time: a full period (2 / frequency) later each axis is back.
        const double t = PhysicsTime();
        EXPECT_NEAR(bob.PositionAt(t + 2.0 / s.hFreq).x, p.x, 1e-4f);
        EXPECT_NEAR(bob.PositionAt(t + 2.0 / s.vFreq).y, p.y, 1e-4f);
    }
    // It really swings out to both amplitudes.
    EXPECT_GT(maxX, s.hAmp * 0.95f);
    // Positions are sampled once a frame and may miss the exact peak, so 95 percent of the
    // amplitude counts as reaching it.
    EXPECT_GT(maxY, s.vAmp * 0.95f);
}

INSTANTIATE_TEST_SUITE_P(Table, FloatingAnimSwing,
                         ::testing::Values(Swing{"Defaults", 0.5f, 1, 0.5f, 1},
                                           Swing{"Slow and wide", 2, 0.25f, 1, 0.5f},
                                           Swing{"Quick and small", 0.05f, 3, 0.1f, 3}),
                         ByName{});

TEST_F(AmbientTest, FloatingAnimWithTheDefaultsHasAPeriodOfTwoSecondsOnEachAxis) {
    auto& o = scene().CreateObject("Bob");
    auto& bob = o.AddComponent<FloatingAnim>();
    Step();
    // With frequency 1 the period is 2 s, so t + 2 repeats the position and t + 1 mirrors it.
    // Times such as 0.3 and 1.25 keep the check from holding merely because of special points like
    // the centre.
    for (double t : {0.0, 0.3, 0.5, 1.25}) {
        const gw::vec3 a = bob.PositionAt(t), b = bob.PositionAt(t + 2.0), half = bob.PositionAt(t + 1.0);
        EXPECT_NEAR(a.x, b.x, 1e-5f);
        EXPECT_NEAR(a.y, b.y, 1e-5f);
        EXPECT_NEAR(half.x, -a.x, 1e-5f);  // half a period later: the other side
    }
    EXPECT_NEAR(bob.PositionAt(0.5).y, 0.5f, 1e-5f);  // a quarter period: the top of the swing
}

// ---- ColorChange -----------------------------------------------------------------------------

class ColorChangeTest : public AmbientTest {
protected:
    // The image goes on first because ColorChange writes its tint there and reports an error
    // without one. The colours and the time are set after the component is added but before the
    // first Step, which is early enough for it to use them.
    ColorChange& Make(std::vector<gw::Color> colors, float seconds = 2) {
        auto& o = scene().CreateObject("Banner");
        image = &o.AddComponent<gw::Image>();
        auto& c = o.AddComponent<ColorChange>();
        c.colors = std::move(colors);
        c.changeColourTime = seconds;
        return c;
    }
    gw::Image* image = nullptr;
};

// One frame moves a 2 s blend by 1/120, about 0.008, so the default tolerance allows for roughly
// two frames of difference.
void ExpectColor(const gw::Color& got, const gw::Color& want, float tol = 0.02f) {
    EXPECT_NEAR(got.r, want.r, tol);
    EXPECT_NEAR(got.g, want.g, tol);
    EXPECT_NEAR(got.b, want.b, tol);
    EXPECT_NEAR(got.a, want.a, tol);
}

TEST_F(ColorChangeTest, BlendsAndCyclesThroughItsColours) {
    const gw::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 0.5f};
    ColorChange& c = Make({red, green, blue});
    Step(60);  // 1 s: half way from colour 0 to colour 1
    ExpectColor(image->color, gw::Lerp(red, green, 0.5f));
    EXPECT_EQ(c.currentIndex, 0);
    EXPECT_EQ(c.nextIndex, 1);
    // This makes 121 frames, one past the 120 of a whole blend. The indices have moved on, while
    // the colour is still practically green because the next blend has only begun.
    Step(61);  // past 2 s: now from 1 to 2
    EXPECT_EQ(c.currentIndex, 1);
    EXPECT_EQ(c.nextIndex, 2);
    ExpectColor(image->color, green);
    // Wrapping is checked here: after the last colour, the next index returns to 0 instead of
    // running past the list.
    Step(121);  // from 2 back to 0
    EXPECT_EQ(c.currentIndex, 2);
    EXPECT_EQ(c.nextIndex, 0);
    Step(60);
    // The extra frames stepped past each switch can add up, so half way is met less exactly here
    // and the tolerance is wider. The alpha takes part in the blend as well, going from 0.5
    // towards 1.
    ExpectColor(image->color, gw::Lerp(blue, red, 0.5f), 0.03f);
}

TEST_F(ColorChangeTest, OneColourStaysThatColour) {
    const gw::Color gold{1, 0.8f, 0.2f, 1};
    Make({gold});
    // Five seconds include the switches due at 2 s and 4 s, so the index has to cope with a list
    // of one, and the colour must not waver at either.
    Step(300);
    ExpectColor(image->color, gold, 1e-5f);
}

TEST_F(ColorChangeTest, ScaledTimeSlowsTheBlend) {
    const gw::Color a{0, 0, 0, 1}, b{1, 1, 1, 1};
    Make({a, b});
    engine.clock().SetTimeScale(0.5f);
    Step(60);  // 1 real second, half a game second
    // Half a game second out of a 2 s blend is a quarter of the way, hence 0.25 rather than the
    // 0.5 that real time would give.
    ExpectColor(image->color, gw::Lerp(a, b, 0.25f));
}

struct BadColours {
    const char* name;
    size_t colours;
    // The index the component starts from; with two colours, 2 is the first value past the end.
    int32_t start;
    bool withImage;
};

class ColorChangeFaults : public AmbientTest, public ::testing::WithParamInterface<BadColours> {};

TEST_P(ColorChangeFaults, LogOneErrorAndSwitchItOff) {
    const BadColours& row = GetParam();
    auto& o = scene().CreateObject("Banner");
    if (row.withImage) o.AddComponent<gw::Image>();
    auto& c = o.AddComponent<ColorChange>();
    c.colors.assign(row.colours, gw::Color{1, 1, 1, 1});
    c.currentIndex = row.start;
    // Thirty frames with a single error show that the component switches itself off after
    // reporting, instead of logging the same fault in each frame.
    Step(30);
    EXPECT_EQ(Errors(), 1);
    EXPECT_NE(LastLogLine().find("Banner: ColorChange"), std::string::npos) << LastLogLine();
    EXPECT_FALSE(c.enabled());
}

INSTANTIATE_TEST_SUITE_P(Table, ColorChangeFaults,
                         ::testing::Values(BadColours{"No colours", 0, 0, true},
                                           BadColours{"Index past the list", 2, 2, true},
                                           BadColours{"Negative index", 2, -1, true},
                                           BadColours{"No image", 2, 0, false}),
                         ByName{});

// ---- SparkleSpawner and Sparkle --------------------------------------------------------------

class SparkleTest : public AmbientTest {
protected:
    SparkleSpawner& MakeSpawner(float radius, float size, float frequency) {
        auto& o = scene().CreateObject("Spawner");
        // The offset and the scale of 2 make local and world coordinates differ, so the checks on
        // sparkles hold only if they are placed and sized in the spawner's local space.
        o.transform().SetLocalPosition({3, 4, 0});
        o.transform().SetLocalScale({2, 2, 2});
        auto& s = o.AddComponent<SparkleSpawner>();
        s.sparkle = gw::TemplateRef::Load("templates/gems/Sparkle.json");
        s.radius = radius;
        s.size = size;
        // Despite its name this is the wait in seconds between two sparkles: 0.5 gives one every
        // 30 frames, and a larger value gives fewer.
        s.frequency = frequency;
        return s;
    }
};

TEST_F(SparkleTest, EverySparkleLandsWithinTheRadiusAtTheSize) {
    SparkleSpawner& s = MakeSpawner(1.5f, 0.75f, 0);
    for (int i = 0; i < 200; ++i) {
        // Sparkles are placed by direct calls with no frame in between, so neither the spawner's
        // timing nor the end of an animation affects the 200 samples.
        gw::GameObject& sp = s.PlaceSparkle();
        EXPECT_EQ(sp.parent(), &s.gameObject());
        const gw::vec3 p = sp.transform().localPosition();
        EXPECT_LE(std::hypot(p.x, p.y), 1.5f + 1e-5f);
        EXPECT_FLOAT_EQ(p.z, 0);
        EXPECT_EQ(sp.transform().localScale(), gw::vec3(0.75f));
        // Tinted: full alpha, a saturated colour of some brightness.
        const gw::Color c = sp.GetComponent<gw::SpriteRenderer>()->color;
        EXPECT_FLOAT_EQ(c.a, 1);
        const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
        EXPECT_GE(hi, 0.5f - 1e-5f);
        // This ratio is the saturation. At the lowest brightness of 0.5, for example, the smallest
        // channel may be at most 0.125, which rules out grey and washed-out tints.
        EXPECT_GE((hi - lo) / hi, 0.75f - 1e-4f);
    }
}

TEST_F(SparkleTest, PlacesTheFirstAtOnceThenOneEveryFrequency) {
    SparkleSpawner& s = MakeSpawner(1, 0.5f, 0.5f);
    Step();  // the first before the first wait
    EXPECT_EQ(s.gameObject().childCount(), 1u);
    Step(30);  // 0.5 s later: the second
    EXPECT_EQ(s.gameObject().childCount(), 2u);
    // This brings the total to 60 frames. The third sparkle is due one frame later, and the first
    // has not yet used up its one-second animation, so the count can neither rise nor fall.
    Step(29);
    EXPECT_EQ(s.gameObject().childCount(), 2u);
}

TEST_F(SparkleTest, SparklesAgainWhenItsObjectComesBack) {
    SparkleSpawner& s = MakeSpawner(1, 0.5f, 0.25f);
    Step(10);
    s.gameObject().SetActive(false);
    const size_t before = s.gameObject().childCount();
    // One second would be enough for four more sparkles, and for the existing one to finish. An
    // unchanged count shows that both the spawner and its children stand still while the object is
    // inactive.
    Step(60);
    EXPECT_EQ(s.gameObject().childCount(), before);
    // Activation has to start the placing afresh; without that, the count could not rise above
    // what was there before.
    s.gameObject().SetActive(true);
    Step(60);
    EXPECT_GT(s.gameObject().childCount(), before);
}

TEST_F(SparkleTest, ASparkleGoesWhenItsAnimationEnds) {
    // A wait of 100 s leaves the first sparkle as the only one during the test.
    SparkleSpawner& s = MakeSpawner(1, 0.5f, 100);
    Step();
    ASSERT_EQ(s.gameObject().childCount(), 1u);
    // The reference becomes empty when the object is destroyed, so it can be tested after the
    // sparkle has gone, which a plain pointer would not allow.
    gw::Ref<gw::GameObject> sparkle = s.gameObject().children()[0].get();
    Step(55);  // the twinkle lasts a second
    EXPECT_TRUE(sparkle);
    // After 56 frames in all, the animation of about 60 is still running; ten frames later it must
    // have ended and taken the sparkle with it.
    Step(10);
    EXPECT_FALSE(sparkle);
    EXPECT_EQ(Errors(), 0);
}

struct Message {
    const char* name;
    const char* text;
    bool destroys;
};

class SparkleMessages : public AmbientTest, public ::testing::WithParamInterface<Message> {};

TEST_P(SparkleMessages, OnlyTheEndOfTheAnimationRemovesIt) {
    auto& o = scene().CreateObject("Sparkle");
    o.AddComponent<Sparkle>();
    gw::Ref<gw::GameObject> ref = &o;
    // The way the animation event reaches it: a bound method by name.
    gw::InvokeMethod(*o.GetComponent<Sparkle>(), "AlertObservers", gw::Json::array({GetParam().text}));
    // The removal takes effect at the end of a frame, so the reference is tested after one.
    Step();
    EXPECT_EQ(static_cast<bool>(ref), !GetParam().destroys);
}

// The text must match exactly, including upper and lower case; any other event, even an empty one,
// leaves the sparkle in place.
INSTANTIATE_TEST_SUITE_P(Table, SparkleMessages,
                         ::testing::Values(Message{"End of the attack", "AttackAnimationEnded", true},
                                           Message{"Empty", "", false}, Message{"Other event", "Footstep", false},
                                           Message{"Other case", "attackanimationended", false}),
                         ByName{});

// ---- OnClickDestroy --------------------------------------------------------------------------

TEST_F(AmbientTest, OnClickDestroyGoesAtTheFirstPressWherever) {
    // The presses are spread widely and none is aimed at the hint, since the component reacts to a
    // press at any place.
    for (gw::vec2 where : {gw::vec2(5, 5), gw::vec2(540, 960), gw::vec2(1070, 1910)}) {
        auto& o = scene().CreateObject("Hint");
        o.AddComponent<OnClickDestroy>();
        gw::Ref<gw::GameObject> hint = &o;
        Step(20);
        EXPECT_TRUE(hint);
        engine.input().ScriptTouch(gw::TouchPhase::Began, where.x, where.y);
        Step();
        Step();
        EXPECT_FALSE(hint) << where.x << ", " << where.y;
        // The finger is lifted again so that the next round's Began counts as a new press and not
        // as one still held.
        engine.input().ScriptTouch(gw::TouchPhase::Ended, where.x, where.y);
        Step();
    }
}

TEST_F(AmbientTest, OnClickDestroyIgnoresAFingerAlreadyDown) {
    engine.input().ScriptTouch(gw::TouchPhase::Began, 100, 100);
    Step();
    auto& o = scene().CreateObject("Hint");
    o.AddComponent<OnClickDestroy>();
    gw::Ref<gw::GameObject> hint = &o;
    // The finger went down before the component existed, so this is a movement of a held touch and
    // not a press. Only after the release below does a new Began remove the hint.
    engine.input().ScriptTouch(gw::TouchPhase::Moved, 300, 300);
    Step(30);
    EXPECT_TRUE(hint);  // held and dragged, never pressed again
    engine.input().ScriptTouch(gw::TouchPhase::Ended, 300, 300);
    Step();
    engine.input().ScriptTouch(gw::TouchPhase::Began, 300, 300);
    Step(2);
    EXPECT_FALSE(hint);
}

// ---- DestroyComponents -----------------------------------------------------------------------

TEST_F(AmbientTest, DestroyComponentsLogsItsWarningAndRemovesItself) {
    auto& o = scene().CreateObject("Crate");
    o.AddComponent<gw::SpriteRenderer>();
    o.AddComponent<DestroyComponents>();
    // The one component left is the sprite renderer: despite the name, the component takes away
    // itself and nothing else.
    ASSERT_EQ(o.components().size(), 1u);  // gone before AddComponent returned
    EXPECT_EQ(o.GetComponent<DestroyComponents>(), nullptr);
    ASSERT_FALSE(gw::Log::All().empty());
    EXPECT_EQ(gw::Log::All().back().level, gw::LogLevel::Warning);
    EXPECT_EQ(gw::Log::All().back().text, "Tried clearing object but could not finish: Crate");
    Step(3);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(AmbientTest, DestroyComponentsAloneOnItsObjectStillSeesItselfListed) {
    // Inactive at first, as in a scene file: it acts when the object is activated.
    auto& o = scene().CreateObject("Empty");
    o.SetActive(false);
    o.AddComponent<DestroyComponents>();
    // Adding to an inactive object runs nothing yet, so the log is still empty; activation then
    // writes the one warning and removes the component.
    EXPECT_TRUE(gw::Log::All().empty());
    o.SetActive(true);
    EXPECT_TRUE(o.components().empty());
    ASSERT_EQ(gw::Log::All().size(), 1u);
    EXPECT_EQ(gw::Log::All()[0].text, "Tried clearing object but could not finish: Empty");
}

// ---- FirstRunHint ----------------------------------------------------------------------------

struct Progress {
    const char* name;
    int32_t highest, gems;
    // Together with the two numbers above, this is a trace a run can leave; the hint stays only if
    // all three are zero.
    float distance;
    bool kept;
};

class FirstRunHintRule : public AmbientTest, public ::testing::WithParamInterface<Progress> {};

TEST_P(FirstRunHintRule, StaysOnlyWhileNoRunHasLeftATrace) {
    const Progress& p = GetParam();
    auto& gd = scene().CreateObject("Data");
    gd.SetActive(false);
    auto& data = gd.AddComponent<GameData>();  // never activated: no load sequence of its own
    data.highestLevelReached = p.highest;
    data.totalGemsCollected = p.gems;
    data.distanceTravelled = p.distance;
    auto& hintObject = scene().CreateObject("Hint");
    auto& hint = hintObject.AddComponent<FirstRunHint>();
    hint.gameData = &data;
    gw::Ref<gw::GameObject> ref = &hintObject;
    // The values are already set here, yet the hint must not act on them: until dataLoaded is
    // true, zeros could simply mean that the save has not been read.
    Step(5);
    EXPECT_TRUE(ref) << "it waits for the save to be read";
    data.dataLoaded = true;
    Step(2);
    EXPECT_EQ(static_cast<bool>(ref), p.kept);
}

// Each of the last three rows sets a single value, which shows that any one of them is enough to
// remove the hint.
INSTANTIATE_TEST_SUITE_P(Table, FirstRunHintRule,
                         ::testing::Values(Progress{"Fresh save", 0, 0, 0, true},
                                           Progress{"A level reached", 3, 0, 0, false},
                                           Progress{"Gems banked", 0, 4, 0, false},
                                           Progress{"Distance banked", 0, 0, 12.5f, false}),
                         ByName{});

}  // namespace
