#pragma once
// Timed sequences: C++20 coroutines owned by a component and run by the Scheduler.
//
//   Sequence Blink() { for (;;) { Toggle(); co_await GameSeconds(0.5f); } }
//   auto h = StartSequence(Blink());   // runs up to the first wait before returning
//
// Waits: NextFrame{}, GameSeconds(t) (scaled time), RealSeconds(t), NextPhysicsStep{}, a
// SequenceHandle (resumes in the same step the other one ends), or a not-yet-started Sequence
// (started on the same owner, then awaited).
//
// Subtasks. `co_await Child()` makes Child a subtask of the awaiting sequence: stopping the parent
// (StopSequence, StopAllSequences, its owner deactivated or destroyed) stops the subtask chain it
// awaits as well, innermost first, and none of them runs another step. A sequence started on its
// own (StartSequence) and awaited through its handle is not a subtask: it has an owner and a life
// of its own and may be awaited by several, so stopping one waiter leaves it running; it simply no
// longer resumes that waiter. A sequence that ends, or is stopped alone, resumes its waiters in
// the same step, as if it had finished.
//
// @warning A subtask may keep references into its parent's frame (a `Counter&` argument): that is
// safe, because a parent never ends before its subtask. Do not hand such references to a sequence
// started with StartSequence; it can outlive the frame they point into.
// @warning A sequence that awaits its own handle never resumes.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <string>

namespace gw {

struct SequenceHandle {
    uint32_t index = 0;
    uint32_t gen = 0;
    bool operator==(const SequenceHandle&) const = default;
    bool IsEmpty() const { return gen == 0; }
    // True while the sequence has not ended.
    bool IsRunning() const;
};

// What sequences belong to (a component): the scheduler reports each one it starts and ends for
// it, and names it in the error line of a sequence that faults.
class SequenceOwner {
public:
    virtual void TrackSequence(SequenceHandle h) = 0;
    virtual void UntrackSequence(SequenceHandle h) = 0;
    virtual std::string SequenceOwnerName() const = 0;

protected:
    ~SequenceOwner() = default;
};

class Sequence {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle) const noexcept {}
        void await_resume() const noexcept {}
    };

    struct promise_type {
        uint32_t slot = 0;
        std::exception_ptr error;
        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        static void* operator new(std::size_t n);
        static void operator delete(void* p, std::size_t n);
    };

    Sequence() = default;
    explicit Sequence(Handle h) : h_(h) {}
    Sequence(Sequence&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Sequence& operator=(Sequence&& o) noexcept;
    ~Sequence();

    Handle Release() {
        Handle h = h_;
        h_ = {};
        return h;
    }
    bool Valid() const { return static_cast<bool>(h_); }

    // co_await SomeSequence(): starts it on the awaiting sequence's owner and waits for its end.
    struct ChildAwaiter;
    ChildAwaiter operator co_await() &&;

private:
    Handle h_;
};

// Starts the child as a subtask on the parent's owner. A parent being stopped starts nothing more.
struct Sequence::ChildAwaiter {
    Sequence child;
    SequenceHandle started;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
};
inline Sequence::ChildAwaiter Sequence::operator co_await() && { return ChildAwaiter{std::move(*this), {}}; }

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

struct NextPhysicsStep {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

struct GameSeconds {
    double seconds;
    explicit GameSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

struct RealSeconds {
    double seconds;
    explicit RealSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};

struct SequenceAwaiter {
    SequenceHandle target;
    bool await_ready() const noexcept { return !target.IsRunning(); }
    void await_suspend(Sequence::Handle h) const;
    void await_resume() const noexcept {}
};
inline SequenceAwaiter operator co_await(SequenceHandle h) { return SequenceAwaiter{h}; }

}  // namespace gw
