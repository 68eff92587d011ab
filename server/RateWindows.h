#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace server {

class SqlConnection;

// Requests per minute per bucket ("p:ADDRESS", "u:ID"), shared by every
// process on one database without a write per request: hits are counted
// here and sent to `rate_windows` in batches (flush(), every few hundred ms
// from the server's flusher), and each batch brings back the count all
// processes reached. A bucket whose hits not yet sent near what its limit
// has left (an eighth) is sent at once, so up to eight processes overshoot
// a limit by a handful of requests at most; one process counts exactly.
class RateWindows {
public:
    using Clock = std::function<std::int64_t()>;  // milliseconds of real time
    // The connection for a send that cannot wait; called at most once per hit.
    using Connect = std::function<SqlConnection&()>;

    explicit RateWindows(Clock clockMs) : clockMs_(std::move(clockMs)) {}

    // Counts one hit (refused ones too, as the window does); true while the
    // bucket's hits this minute stay within `perMinute`. 0 or less: no limit.
    bool hit(const std::string& bucket, int perMinute, const Connect& connect);
    // Sends every bucket's unsent hits in one transaction and takes back the
    // totals; drops windows that are over. Throws when the database fails
    // (the hits stay unsent).
    void flush(SqlConnection& db);
    // Windows before the last minute leave the table (once a minute).
    void sweep(SqlConnection& db);

private:
    struct Window {
        std::int64_t minute = 0;
        std::int64_t known = 0;    // all processes' hits at the last send
        std::int64_t pending = 0;  // this process's hits since
        std::int64_t sending = 0;  // hits on their way to the table
    };
    // Sends one bucket's unsent hits; false (hits kept) when it fails.
    bool send(SqlConnection& db, const std::string& bucket, std::int64_t minute, std::int64_t hits,
              std::int64_t& total);
    void settle(const std::string& bucket, std::int64_t minute, std::int64_t sent, bool ok,
                std::int64_t total);

    Clock clockMs_;
    std::mutex mutex_;
    std::map<std::string, Window> windows_;  // ordered: every process locks rows in one order
    std::int64_t sweptMinute_ = 0;
};

}  // namespace server
