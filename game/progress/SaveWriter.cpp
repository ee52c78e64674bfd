/*
 * Passes save snapshots from submitting threads to one writing thread. Submit fills pending_ and
 * signals wake_; Run takes out one entry, writes it with the lock released and signals idle_ once
 * nothing is pending, which is what Flush waits for. mutex_ guards the map, both flags and the
 * error list.
 */
#include "game/progress/SaveWriter.h"

#include <system_error>

#include "game/progress/SaveStore.h"

SaveWriter& SaveWriter::Get() {
    static SaveWriter writer;
    return writer;
}

SaveWriter::SaveWriter(Mode mode) {
    if (mode == Mode::Inline) return;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to be had: every Submit writes inline.
    }
}

SaveWriter::~SaveWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();  // after writing what is still pending
}

void SaveWriter::Submit(const std::string& dir, const Save& save) {
    if (writesInline()) {
        Write(dir, save);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        pending_[dir] = save;
    }
    wake_.notify_one();
}

void SaveWriter::Flush() {
    if (writesInline()) return;
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && !writing_; });
}

std::vector<std::string> SaveWriter::TakeErrors() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.swap(errors_);
    return out;
}

void SaveWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
        // stop_ alone does not end the loop: with two directories still pending, both are written
        // before the thread returns.
        if (pending_.empty()) return;  // stopping, nothing left
        auto next = pending_.begin();
        const std::string dir = next->first;
        const Save save = next->second;
        pending_.erase(next);
        // Set before unlocking, because the entry has already left pending_: without the flag,
        // Flush could see an empty map and return in the middle of the write.
        writing_ = true;
        lock.unlock();
        Write(dir, save);
        lock.lock();
        writing_ = false;
        if (pending_.empty()) idle_.notify_all();
    }
}

void SaveWriter::Write(const std::string& dir, const Save& save) {
    std::string error;
    if (SaveStore(dir).Save(save, error)) return;
    std::lock_guard lock(mutex_);
    errors_.push_back(error);
}
