#pragma once
// Log lines: plain, warning and error. Every line goes to standard error and is also kept in a
// capture buffer that tests and the driver read.
#include <fmt/format.h>

#include <string>
#include <vector>

namespace gw {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    static void Write(LogLevel level, std::string text);
    template <class... A>
    static void Info(fmt::format_string<A...> f, A&&... a) {
        Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
    }
    template <class... A>
    static void Warning(fmt::format_string<A...> f, A&&... a) {
        Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
    }
    template <class... A>
    static void Error(fmt::format_string<A...> f, A&&... a) {
        Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
    }
    // Lines since the last Drain.
    static std::vector<LogLine> Drain();
    // Every line since the last Clear (not affected by Drain).
    static const std::vector<LogLine>& All();
    static void Clear();
    static void SetEcho(bool toStderr);
    static int CountErrors();
    static const char* LevelName(LogLevel l);
};

}  // namespace gw
