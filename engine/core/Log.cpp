/*
 * Sends a log line to the installed sink or, when there is none, to standard error with a prefix
 * for its level. The level methods all pass through write, which reads the sink and two flags held
 * as process-wide statics. LogCapture works by installing itself as that sink.
 */
#include "engine/core/Log.h"

#include <cstdio>

namespace engine {
namespace {
// Never destroyed: objects with static lifetime (the stored settings commit in
// their destructor at exit) may still log after other statics are gone.
Log::Sink& sink() {
    static Log::Sink* s = new Log::Sink;
    return *s;
}
bool& quiet() {
    static bool q = false;
    return q;
}
bool& verboseFlag() {
    static bool v = false;
    return v;
}
}  // namespace

void Log::debug(std::string_view line) {
    write(Level::Debug, line);
}
void Log::info(std::string_view line) {
    write(Level::Plain, line);
}
void Log::warning(std::string_view line) {
    write(Level::Warning, line);
}
void Log::error(std::string_view line) {
    write(Level::Error, line);
}

void Log::write(Level level, std::string_view line) {
    // A sink receives debug lines too, since the quiet and verbose flags are checked below this
    // return.
    if (sink()) {
        sink()(level, line);
        return;
    }
    if (quiet() || (level == Level::Debug && !verboseFlag())) return;
    const char* prefix = level == Level::Warning ? "warning: "
                         : level == Level::Error ? "error: "
                                                 : "";
    // A string_view need not end in a null character, so its length goes in as the precision.
    std::fprintf(stderr, "%s%.*s\n", prefix, static_cast<int>(line.size()), line.data());
}

void Log::setSink(Sink s) {
    sink() = std::move(s);
}
void Log::setQuiet(bool q) {
    quiet() = q;
}
void Log::setVerbose(bool v) {
    verboseFlag() = v;
}
bool Log::verbose() {
    return verboseFlag();
}

LogCapture::LogCapture() {
    Log::setSink([this](Log::Level level, std::string_view text) {
        lines_.push_back({level, std::string(text)});
    });
}

LogCapture::~LogCapture() {
    // The sink holds this object's address, so it must go before lines_ does.
    Log::setSink({});
}

int LogCapture::count(std::string_view needle) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.text.find(needle) != std::string::npos) ++n;
    return n;
}

}  // namespace engine
