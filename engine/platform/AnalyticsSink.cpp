/*
 * Turns each event into one line of JSON text and appends it through a file descriptor that stays
 * open between calls. log() builds the line, has open() match the descriptor to the current path,
 * rotates if the line would not fit, then writes. A separate probe tests the folder and leaves its
 * verdict in the atomic state_, which log() reads first; the descriptor, path and size have no
 * lock and belong to the logging thread.
 */
#include "engine/platform/AnalyticsSink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/Threads.h"
#include "engine/platform/Clock.h"
#include "engine/platform/DataDirectory.h"
#include "engine/platform/Door.h"

namespace engine {

namespace {

std::string utcStamp(Clock::TimePoint t) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // Rounds down for times before 1970, so the milliseconds stay in 0 to 999: ms = -1 gives secs
    // = -1 and a fraction of 999.
    const std::time_t secs = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(((ms % 1000) + 1000) % 1000));
    return buf;
}

}  // namespace

AnalyticsSink& AnalyticsSink::instance() {
    static AnalyticsSink sink;
    return sink;
}

AnalyticsSink::~AnalyticsSink() {
    // The probe stores its result through this object, so it must end before the members go.
    joinWorker();
    close();
}

void AnalyticsSink::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void AnalyticsSink::joinWorker() {
    if (worker_.joinable()) worker_.join();
}

std::filesystem::path AnalyticsSink::folder() const {
    return dataDirectory() / "analytics";
}

void AnalyticsSink::checkDependencies(std::function<void(bool, std::string)> done) {
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier
    // check is waited for here.
    joinWorker();
    const std::filesystem::path dir = folder();
    auto probe = [this, dir, done = std::move(done)] {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::filesystem::path probe = dir / ".probe";
        bool ok = false;
        {
            std::ofstream f(probe, std::ios::binary | std::ios::trunc);
            ok = static_cast<bool>(f << "ok");
        }
        std::filesystem::remove(probe, ec);
        std::string status = ok ? "available" : "cannot write " + dir.string();
        // Set before the callback, so an event logged in response to it already sees the result.
        state_ = ok ? 1 : 0;
        if (done) done(ok, std::move(status));
    };
    if constexpr (kHasThreads)
        worker_ = std::thread(std::move(probe));
    else
        probe();
}

void AnalyticsSink::open() {
    const std::filesystem::path path = file();
    // The path is remembered even when opening fails, so a refusal warns once, not per event; a
    // changed data folder gives a new path and a new attempt.
    if (path == openPath_) return;  // open, or refused once already
    close();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    openPath_ = path;
    std::string why;
    fd_ = door::openRegularForAppend(path, why);
    if (fd_ < 0) {
        Log::warning("analytics: " + why + "; the events are not kept");
        return;
    }
    // Counts what earlier runs left in the file towards the limit.
    struct stat st {};
    size_ = fstat(fd_, &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
}

void AnalyticsSink::log(const std::string& name, const Params& params) {
    // Only a failed check drops events; while the state is still -1 they are written.
    if (state_ == 0) return;
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["time"] = utcStamp(Clock::now());
    line["name"] = name;
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    for (const auto& [key, value] : params) p[key] = value;
    line["params"] = std::move(p);
    // A name from outside (a notification's text) may not be valid UTF-8.
    const std::string text =
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";

    open();
    if (fd_ < 0) return;
    // An empty file takes a line of any length. With 1048500 bytes present, a 100-byte line would
    // pass 1048576 and rotates first.
    if (size_ > 0 && size_ + text.size() > kMaxBytes) {
        close();
        std::error_code ec;
        std::filesystem::rename(openPath_, rotatedFile(), ec);
        if (ec) {
            Log::warning("analytics: cannot rotate " + openPath_.string() + ": " + ec.message());
            // Started afresh in place rather than growing without bound.
            std::filesystem::resize_file(openPath_, 0, ec);
        }
        std::string why;
        fd_ = door::openRegularForAppend(openPath_, why);
        if (fd_ < 0) {
            Log::warning("analytics: " + why + "; the events are not kept");
            return;
        }
        size_ = 0;
    }
    // One write per line, so a crash leaves whole lines.
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n > 0) size_ += static_cast<std::uintmax_t>(n);
}

void AnalyticsSink::resetForTests() {
    // Joined first, or a late probe could overwrite the -1 set below.
    joinWorker();
    close();
    openPath_.clear();
    size_ = 0;
    state_ = -1;
}

}  // namespace engine
