#include "game/progress/SaveWriter.h"

#include "game/progress/SaveStore.h"

SaveWriter& SaveWriter::Get() {
    static SaveWriter writer;
    return writer;
}

SaveWriter::SaveWriter() : thread_([this] { Run(); }) {}

SaveWriter::~SaveWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();  // after writing what is still pending
}

void SaveWriter::Submit(const std::string& dir, const Save& save) {
    {
        std::lock_guard lock(mutex_);
        pending_[dir] = save;
    }
    wake_.notify_one();
}

void SaveWriter::Flush() {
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
        if (pending_.empty()) return;  // stopping, nothing left
        auto next = pending_.begin();
        const std::string dir = next->first;
        const Save save = next->second;
        pending_.erase(next);
        writing_ = true;
        lock.unlock();
        std::string error;
        const bool ok = SaveStore(dir).Save(save, error);
        lock.lock();
        writing_ = false;
        if (!ok) errors_.push_back(error);
        if (pending_.empty()) idle_.notify_all();
    }
}
