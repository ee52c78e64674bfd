/*
 * Keeps a task's outcome in a state shared by its copies, and awaits it through a child sequence
 * that checks that state once a frame.
 */
#include "engine/services/Task.h"

namespace gw {

namespace {
// Taken by value, so the waiting sequence keeps the shared state alive.
Sequence WaitUntilFinished(Task task) {
    while (!task.finished()) co_await NextFrame{};
}
}  // namespace

Task::Task() : s_(std::make_shared<State>()) {}

Task Task::Done() {
    Task t;
    t.Complete();
    return t;
}

Task Task::Failed(std::string error) {
    Task t;
    t.Fail(std::move(error));
    return t;
}

void Task::Complete() {
    if (!s_->finished) s_->finished = true;
}

void Task::Fail(std::string error) {
    if (s_->finished) return;
    s_->finished = true;
    s_->failed = true;
    s_->error = std::move(error);
}

Sequence::ChildAwaiter operator co_await(Task task) {
    return Sequence::ChildAwaiter{WaitUntilFinished(std::move(task)), {}};
}

}  // namespace gw
