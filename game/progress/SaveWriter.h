#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/progress/Save.h"

// Writes save files off the frame loop. The frame hands over a snapshot of the values (Submit,
// microseconds); a thread of its own writes the newest snapshot of each data directory through
// SaveStore (temporary file, fsync, rename), so a snapshot superseded before it was written is
// simply skipped, and a process killed at any moment leaves the previous or a newer file.
// The process's one writer finishes what it was handed when the process ends normally.
// Where there are no threads (the browser build, or a thread that cannot be started) it writes
// inline instead: Submit writes the file before it returns, and Flush has nothing to wait for.
class SaveWriter {
public:
    enum class Mode { Thread, Inline };

    static SaveWriter& Get();

    // Thread by default; Inline in the browser build, which has no threads.
    explicit SaveWriter(Mode mode = kDefaultMode);
    ~SaveWriter();
    SaveWriter(const SaveWriter&) = delete;
    SaveWriter& operator=(const SaveWriter&) = delete;

    // Queues `save` for `dir`, replacing a snapshot for it that has not been written yet.
    void Submit(const std::string& dir, const Save& save);
    // Waits until everything submitted so far is written (or has failed). Start-up calls it
    // before reading the file, so a scene reload reads what the last scene saved.
    void Flush();
    // Messages of writes that failed since the last call, for the frame loop to log.
    std::vector<std::string> TakeErrors();

    // Whether Submit writes before it returns (no thread of its own).
    bool writesInline() const { return !thread_.joinable(); }

private:
#ifdef __EMSCRIPTEN__
    static constexpr Mode kDefaultMode = Mode::Inline;
#else
    static constexpr Mode kDefaultMode = Mode::Thread;
#endif
    void Run();
    // One snapshot to its file; a failure is kept for TakeErrors. Called without the lock.
    void Write(const std::string& dir, const Save& save);

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::map<std::string, Save> pending_;  // newest snapshot per directory
    bool writing_ = false;
    bool stop_ = false;
    std::vector<std::string> errors_;
    std::thread thread_;
};
