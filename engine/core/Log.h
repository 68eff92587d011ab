#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// One log with debug, plain, warning and error lines. Tests can capture lines
// through a sink; by default lines go to standard error, debug lines only
// when verbose.
class Log {
public:
    enum class Level { Plain, Warning, Error, Debug };
    using Sink = std::function<void(Level, std::string_view)>;

    // A line for whoever follows the game's inner workings: answers, progress.
    static void debug(std::string_view line);
    // One line per notable event.
    static void info(std::string_view line);
    static void warning(std::string_view line);
    static void error(std::string_view line);
    static void write(Level level, std::string_view line);

    // Replaces the sink; an empty function restores standard error.
    static void setSink(Sink sink);
    // Silences the default standard-error output (headless tools keep stdout clean).
    static void setQuiet(bool quiet);
    // Lets debug lines through to standard error (off by default).
    static void setVerbose(bool verbose);
    static bool verbose();
};

// Collects log lines while alive; for tests.
class LogCapture {
public:
    struct Line {
        Log::Level level;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<Line>& lines() const { return lines_; }
    // Number of lines that contain the given text.
    int count(std::string_view needle) const;
    void clear() { lines_.clear(); }

private:
    std::vector<Line> lines_;
};

}  // namespace engine
