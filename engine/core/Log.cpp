/*
 * Appends lines to one process-wide buffer, echoing them to standard error first unless echo is
 * off. An index into the buffer marks what Drain has handed out, so draining removes nothing and
 * All and CountErrors still see those lines.
 */
#include "engine/core/Log.h"

#include <cstdio>

namespace gw {

namespace {
struct LogState {
    std::vector<LogLine> all;
    size_t drained = 0;
    bool echo = true;
};
LogState& State() {
    static LogState s;
    return s;
}
}  // namespace

const char* Log::LevelName(LogLevel l) {
    switch (l) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        default:
            return "error";
    }
}

void Log::Write(LogLevel level, std::string text) {
    auto& s = State();
    if (s.echo) {
        if (level == LogLevel::Info)
            std::fprintf(stderr, "%s\n", text.c_str());
        else
            std::fprintf(stderr, "%s: %s\n", LevelName(level), text.c_str());
    }
    // Keep the buffer bounded in very long runs; tests and the driver drain far sooner.
    if (s.all.size() >= 100000) {
        size_t cut = 50000;
        s.all.erase(s.all.begin(), s.all.begin() + cut);
        s.drained = s.drained > cut ? s.drained - cut : 0;
    }
    s.all.push_back({level, std::move(text)});
}

std::vector<LogLine> Log::Drain() {
    auto& s = State();
    std::vector<LogLine> out(s.all.begin() + static_cast<long>(s.drained), s.all.end());
    s.drained = s.all.size();
    return out;
}

const std::vector<LogLine>& Log::All() { return State().all; }

void Log::Clear() {
    State().all.clear();
    State().drained = 0;
}

void Log::SetEcho(bool e) { State().echo = e; }

int Log::CountErrors() {
    int n = 0;
    for (auto& l : State().all) n += l.level == LogLevel::Error;
    return n;
}

}  // namespace gw
