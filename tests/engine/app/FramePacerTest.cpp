// A window's frames come no faster than the display refreshes, a slow frame is not made up for,
// and the renderer is chosen by whether there is a GPU to draw with.
#include <gtest/gtest.h>

#include "engine/app/FramePacer.h"
#include "engine/render/Renderer.h"

namespace {

using gw::FramePacer;
using namespace std::chrono_literals;

TEST(FramePacer, FastFramesWaitForTheirPeriodAndASlowOneIsNotMadeUpFor) {
    FramePacer pacer(1.0 / 60.0);
    const FramePacer::Clock::duration period = pacer.period();
    EXPECT_LT(period, 16667us) << "a little under the refresh, so a present that waits never waits twice";
    EXPECT_GT(period, 15000us);
    FramePacer::Clock::time_point t{};
    t = pacer.NextStart(t);
    // Frames that take 2 ms start a period apart.
    for (int i = 0; i < 3; ++i) {
        const FramePacer::Clock::time_point next = pacer.NextStart(t + 2ms);
        EXPECT_EQ(next - t, period) << "frame " << i;
        t = next;
    }
    // A 50 ms frame: the next starts at once, and the ones after a period apart again, not sooner.
    FramePacer::Clock::time_point late = t + 50ms;
    EXPECT_EQ(pacer.NextStart(late), late);
    EXPECT_EQ(pacer.NextStart(late + 1ms), late + period);
}

TEST(FramePacer, WithoutAPeriodNothingWaits) {
    FramePacer pacer(0);
    const FramePacer::Clock::time_point t = FramePacer::Clock::now();
    EXPECT_EQ(pacer.NextStart(t), t);
    EXPECT_EQ(pacer.NextStart(t + 1ms), t + 1ms);
}

TEST(WindowDriver, SoftwareOnlyWithoutAGpuAndWithoutADriverAskedFor) {
    using D = gw::Renderer::WindowDriver;
    struct Case {
        bool renderNode, named;
        D expected;
    };
    for (const Case& c : {Case{true, false, D::Accelerated}, Case{true, true, D::Accelerated},
                          Case{false, true, D::Accelerated}, Case{false, false, D::Software}})
        EXPECT_EQ(gw::Renderer::ChooseWindowDriver(c.renderNode, c.named), c.expected)
            << "render node " << c.renderNode << ", driver named " << c.named;
}

}  // namespace
