#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

// The desktop's analytics service: each event is one JSON line (time, name,
// parameters in their order) appended to analytics/events.jsonl in the data
// folder. At 1 MiB the file moves to events.1.jsonl (replacing the older
// one), so the two files stay bounded. Anything but a regular file at that
// name (a FIFO, a folder) is left alone and the events are dropped.
//
// log() is main thread only. The dependency check runs on a worker thread of
// its own and reports there.
class AnalyticsSink {
public:
    using Params = std::vector<std::pair<std::string, std::int32_t>>;
    static constexpr std::uintmax_t kMaxBytes = 1u << 20;

    static AnalyticsSink& instance();
    ~AnalyticsSink();

    // Checks that the events can be written; `done(available, status)` is
    // called once, on a worker thread.
    void checkDependencies(std::function<void(bool available, std::string status)> done);
    // An unavailable service (a failed check) drops the events.
    void log(const std::string& name, const Params& params);

    std::filesystem::path folder() const;
    std::filesystem::path file() const { return folder() / "events.jsonl"; }
    std::filesystem::path rotatedFile() const { return folder() / "events.1.jsonl"; }

    // Closes the file and forgets the check (tests, a new data folder).
    void resetForTests();

private:
    void open();
    void close();
    void joinWorker();

    std::thread worker_;
    std::atomic<int> state_{-1};  // -1 unknown, 0 unavailable, 1 available
    int fd_ = -1;  // only ever a regular file: a FIFO there would block the main thread
    std::filesystem::path openPath_;
    std::uintmax_t size_ = 0;
};

}  // namespace engine
