#pragma once
// An awaitable result without a value: pending, then finished, either done or failed with an error
// text. Copies share one state. The side doing the work finishes it (on the main thread); a
// sequence waits for it with `co_await task` (a finished task does not wait at all) and then reads
// failed() and error().
//
//   gw::Task t = AssetRefHandler::LoadAssetAddToList(ref, loaded);
//   co_await t;
//   if (t.failed()) Log::Error("{}", t.error());
#include <memory>
#include <string>

#include "engine/sequence/Sequence.h"

namespace gw {

class Task {
public:
    // A pending task.
    Task();
    // A task that is already done (an operation with nothing to do).
    static Task Done();
    static Task Failed(std::string error);

    bool finished() const { return s_->finished; }
    bool failed() const { return s_->failed; }
    bool succeeded() const { return s_->finished && !s_->failed; }
    const std::string& error() const { return s_->error; }

    // Finishing twice keeps the first outcome.
    void Complete();
    void Fail(std::string error);

    bool operator==(const Task& o) const { return s_ == o.s_; }

private:
    struct State {
        bool finished = false;
        bool failed = false;
        std::string error;
    };
    std::shared_ptr<State> s_;
};

// Waits frame by frame until the task is finished, as a subtask of the awaiting sequence.
Sequence::ChildAwaiter operator co_await(Task task);

}  // namespace gw
