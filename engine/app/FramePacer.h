#pragma once
// Keeps a window's frames from coming faster than the display shows them. Where presenting waits
// for the display's refresh this never waits (the period has a little headroom below the
// refresh); where it does not (a software renderer, a virtual X server, vsync turned off in the
// driver) it sleeps out the rest of the period instead of drawing frames nobody sees at full CPU.
// A frame that ran long is not made up for: the next one starts its own period.
#include <chrono>

namespace gw {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(double refreshSeconds)
        : period_(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(refreshSeconds > 0 ? refreshSeconds * kHeadroom : 0))) {}

    // Called as a frame ends, at `now`: when the next frame may start (now or later).
    Clock::time_point NextStart(Clock::time_point now) {
        const Clock::time_point due = started_ + period_;
        started_ = due > now ? due : now;
        return started_;
    }

    Clock::duration period() const { return period_; }

private:
    static constexpr double kHeadroom = 0.95;
    Clock::duration period_;
    Clock::time_point started_{};
};

}  // namespace gw
