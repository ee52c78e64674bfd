#include "apps/gemwake/bulletml/Flight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "apps/gemwake/bulletml/Import.h"
#include "tests/apps/gemwake/bulletml/FromText.h"

namespace bulletml {
namespace {

std::string Fixture(const std::string& name) { return std::string(GEMWAKE_FIXTURE_DIR) + "/bulletml/" + name; }

// The converted patterns flown by the game's own pool, bullets and interpreter: bullets leave on
// BulletML's frames and fly BulletML's headings and speeds.

TEST(Flight, FanVolleysLeaveOnTheFramesTheWaitsSay) {
    Conversion c = ImportFile(Fixture("fan.xml"));
    ASSERT_TRUE(c.ok());
    for (float rank : {0.0f, 1.0f}) {
        FlightSetup s;
        s.frames = 130;
        s.rank = rank;
        Flight f = Fly(c.pattern, s);
        EXPECT_EQ(f.errors, 0) << f.firstError;
        // 2 + 4 rank volleys of five, 40 - 20 rank frames apart.
        const int volleys = rank == 0 ? 2 : 6, gap = rank == 0 ? 40 : 20;
        ASSERT_EQ(f.bullets.size(), static_cast<size_t>(volleys * 5)) << "rank " << rank;
        for (size_t i = 0; i < f.bullets.size(); ++i) EXPECT_EQ(f.bullets[i].born, static_cast<int>(i / 5) * gap);
    }
}

TEST(Flight, SpiralStepsTenDegreesFromAnAimedFirstShot) {
    Conversion c = ImportFile(Fixture("spiral.xml"));
    ASSERT_TRUE(c.ok());
    FlightSetup s;
    s.frames = 100;
    Flight f = Fly(c.pattern, s);
    EXPECT_EQ(f.errors, 0) << f.firstError;
    ASSERT_EQ(f.bullets.size(), 36u);
    for (size_t i = 0; i < f.bullets.size(); ++i) {
        const Path& p = f.bullets[i];
        EXPECT_EQ(p.born, static_cast<int>(i));
        ASSERT_GE(p.x.size(), 60u);
        // The player is straight below: the first shot flies down (heading 180), each next one
        // 10 degrees further clockwise. BulletML's y points down the screen.
        const double h = (180 + 10.0 * static_cast<double>(i)) * M_PI / 180;
        const double dx = p.x[59] - p.x[9], dy = p.y[59] - p.y[9];
        EXPECT_NEAR(std::atan2(dx, -dy), std::atan2(std::sin(h), std::cos(h)), 0.01) << "bullet " << i;
        // Speed 2 a frame: 100 units in 50 frames, give or take one physics step of travel (our
        // bullets move 50 times a second, 2.4 units a step).
        EXPECT_NEAR(std::hypot(dx, dy), 2 * 50, 2.5) << "bullet " << i;
    }
}

TEST(Flight, TurningBulletSwingsSpeedsUpAndFiresBack) {
    Conversion c = ImportFile(Fixture("turning.xml"));
    ASSERT_TRUE(c.ok());
    FlightSetup s;
    s.frames = 60;
    s.draw = 0;  // fired straight up
    Flight f = Fly(c.pattern, s);
    EXPECT_EQ(f.errors, 0) << f.firstError;
    ASSERT_EQ(f.bullets.size(), 2u);
    const Path& b = f.bullets[0];
    EXPECT_EQ(b.died, 30);
    // By then it has sped up to 2 a frame and swung round to the right (per-frame steps are
    // physics steps: compare over several frames).
    size_t k = b.x.size() - 1;
    EXPECT_NEAR(std::hypot(b.x[k] - b.x[k - 8], b.y[k] - b.y[k - 8]) / 8, 2, 0.35);
    EXPECT_GT(b.x[k] - b.x[k - 1], 1.0);
    const Path& child = f.bullets[1];
    EXPECT_EQ(child.born, 30);
    EXPECT_NEAR(child.x[0], b.x[k], 2.5);  // fired where its firer was
    // Relative 180 to its firer, fully turned by then: straight back left, at the default 1 a frame.
    k = child.x.size() - 1;
    EXPECT_NEAR((child.x[k] - child.x[k - 20]) / 20, -1, 0.07);
    EXPECT_NEAR((child.y[k] - child.y[k - 20]) / 20, 0, 0.07);
}

// The one bullet a document written here fires, flown for `frames` frames (empty on a failure).
Path OneBullet(const std::string& body, int frames) {
    Conversion c = test::FromText(body);
    EXPECT_TRUE(c.ok());
    if (!c.ok()) return {};
    FlightSetup s;
    s.frames = frames;
    Flight f = Fly(c.pattern, s);
    EXPECT_EQ(f.errors, 0) << f.firstError;
    EXPECT_EQ(f.bullets.size(), 1u);
    return f.bullets.empty() ? Path{} : f.bullets[0];
}

// A change of speed BulletML makes within a frame (a term of 1) takes effect from the next frame:
// the bullet moves once more at its old speed, and ours moves its first physics step so. A turn
// that short is made at once (a shot on the next frame leaves on the new heading in both).
TEST(Flight, AOneFrameChangeOfSpeedLeavesTheFirstStepAsItWas) {
    const Path b = OneBullet(R"(<action label="top"><wait>1</wait>
<fire><direction type="absolute">180</direction><bullet><action>
<changeSpeed><speed>3</speed><term>1</term></changeSpeed>
<changeDirection><direction type="relative">90</direction><term>1</term></changeDirection>
<wait>3</wait>
<changeDirection><direction type="relative">-90</direction><term>1</term></changeDirection>
</action></bullet></fire><wait>30</wait></action>)",
                             20);
    ASSERT_FALSE(b.x.empty());
    size_t k = 1;
    while (k < b.x.size() && b.x[k] == b.x[0] && b.y[k] == b.y[0]) ++k;
    ASSERT_LT(k + 1, b.x.size());
    // One step (1.2 frames) to the left (heading 270) at 1 a frame; then at 3.
    EXPECT_NEAR(b.x[k] - b.x[0], -1.2, 0.01);
    EXPECT_NEAR(b.y[k] - b.y[0], 0, 0.01);
    EXPECT_NEAR(b.x[k + 1] - b.x[k], -3.6, 0.01);
    EXPECT_NEAR(b.y[k + 1] - b.y[k], 0, 0.01);
}

// BulletML's mover, frame by frame: in frame k after it was fired a bullet moves by the heading
// (degrees, 0 up the screen), speed and downward drift its changes had reached by frame k - 1.
// Ours, laid beside it, stays within the cross-check's tolerance: two frames of the fastest
// travel so far, plus one unit.
struct Mover {
    std::function<double(int)> heading, speed, drift;
};
void ExpectAlongside(const Path& b, const Mover& m, size_t frames) {
    ASSERT_GE(b.x.size(), frames);
    double x = 0, y = 0, fastest = 0;
    for (size_t k = 1; k < frames; ++k) {
        const int before = static_cast<int>(k) - 1;
        const double h = m.heading(before) * M_PI / 180, v = m.speed(before), dy = m.drift(before);
        x += std::sin(h) * v;
        y += -std::cos(h) * v + dy;
        fastest = std::max(fastest, std::hypot(std::sin(h) * v, -std::cos(h) * v + dy));
        EXPECT_LE(std::hypot(b.x[k] - b.x[0] - x, b.y[k] - b.y[0] - y), 2 * fastest + 1) << "frame " << k;
    }
}
// A change from `from` to `to` commanded in frame `at` over `term` frames, as BulletML steps it.
double Eased(int frame, int at, int term, double from, double to) {
    if (frame <= at) return from;
    if (frame >= at + term) return to;
    return from + (to - from) * (frame - at) / term;
}

TEST(Flight, AVerticalAccelFollowsBulletMLsPath) {
    const Path b = OneBullet(R"(<action label="top">
<fire><direction type="absolute">90</direction><speed>1</speed><bullet><action>
<accel><vertical>2</vertical><term>20</term></accel><wait>40</wait>
<accel><vertical type="relative">-3</vertical><term>30</term></accel>
</action></bullet></fire><wait>200</wait></action>)",
                             120);
    // 1 a frame to the right; the downward drift eases to 2 over 20 frames, and from frame 40 to
    // 2 - 3 = -1 over 30.
    ExpectAlongside(b,
                    Mover{[](int) { return 90.0; }, [](int) { return 1.0; },
                          [](int k) { return k < 40 ? Eased(k, 0, 20, 0, 2) : Eased(k, 40, 30, 2, -1); }},
                    110);
}

// A sequence turn of more than half a turn steps every physics step; it starts a step later, as
// BulletML's turns from the frame after, and ends at BulletML's heading.
TEST(Flight, ALongSequenceTurnFollowsBulletMLsPath) {
    const Path b = OneBullet(R"(<action label="top">
<fire><direction type="absolute">180</direction><speed>3</speed><bullet><action>
<changeDirection><direction type="sequence">4</direction><term>60</term></changeDirection>
</action></bullet></fire><wait>200</wait></action>)",
                             100);
    ExpectAlongside(b,
                    Mover{[](int k) { return Eased(k, 0, 60, 180, 180 + 4 * 60); }, [](int) { return 3.0; },
                          [](int) { return 0.0; }},
                    95);
}

// Bullets that fire a volley and vanish in the frame they are fired hand their place in the pool
// to the next shot of that frame: each flight has the per-bullet budget to itself, so four such
// volleys in one frame (26 script actions each, 104 in all) fly whole, with no error.
TEST(Flight, ABulletFiredAgainInTheFrameItVanishedStartsWithAFreshBudget) {
    Conversion c = test::FromText(R"(<action label="top"><repeat><times>4</times><action>
<fire><bulletRef label="burst"/></fire></action></repeat><wait>60</wait></action>
<bullet label="burst"><action><repeat><times>12</times><action><fire><bullet/></fire></action></repeat>
<vanish/></action></bullet>)");
    ASSERT_TRUE(c.ok());
    FlightSetup s;
    s.frames = 10;
    Flight f = Fly(c.pattern, s);
    EXPECT_EQ(f.errors, 0) << f.firstError;
    EXPECT_EQ(f.bullets.size(), 48u);  // the bursts themselves vanish before any frame ends
}

}  // namespace
}  // namespace bulletml
