#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "server/Database.h"
#include "server/ReplayVerifier.h"
#include "server/SqlConnection.h"

namespace server {

// Replays waiting to be re-played, in the database (table "replays"), so any
// number of workers share them: on PostgreSQL each takes the oldest waiting
// one with FOR UPDATE SKIP LOCKED (several `velimo-server verify-worker`
// processes on several machines); on SQLite a pool of threads in the server.
// A verified replay raises its user's verified best of the period, which is
// what ranks when the server requires replays.
class ReplayQueue {
public:
    // What a request can carry: a request body is at most 64 KiB.
    static constexpr std::size_t kMaxBytes = 32 * 1024;
    // A job taken this long ago whose worker never answered is taken again.
    static constexpr std::int64_t kStaleMs = 10 * 60 * 1000;

    // Told of every verdict once it is recorded (Failed: the verifier could
    // not run; the replay is tried again after kStaleMs).
    using Report = std::function<void(SqlConnection&, const std::string& userId,
                                      const ReplayVerdict&, bool verified)>;
    // The refusal a verdict is counted under (one of a few, with no numbers in it).
    static const char* refusalOf(const ReplayVerdict& v);

    struct Submitted {
        bool queued = false;
        std::string reason;  // why not
    };
    // Checks what can be checked at once (readable, this user's, one run, a
    // run not sent before by anyone) and queues the replay for `userId`.
    static Submitted submit(SqlConnection& db, const std::string& userId, std::int32_t period,
                            const std::string& bytes, std::int64_t nowMs);

    // Re-plays one replay's bytes (a ReplayVerifier on the served rules).
    using Verify = std::function<ReplayVerdict(std::span<const std::uint8_t>)>;
    // Takes the oldest waiting replay, re-plays it and records the verdict;
    // false when none was waiting.
    static bool processOne(Database& db, const Verify& verify, const Report& report,
                           std::int64_t nowMs);

    // The verdict a replay got so far: "pending", "running", "verified", "refused".
    static std::string statusOf(SqlConnection& db, const std::string& fingerprint,
                                std::string* reason = nullptr);
    static std::string fingerprintText(std::uint64_t fingerprint);
};

// Workers that drain the queue until stopped, each waiting `idleMs` when it is empty.
class ReplayWorkers {
public:
    ReplayWorkers(Database& db, ReplayQueue::Verify verify, ReplayQueue::Report report, int count,
                  int idleMs = 200);
    ~ReplayWorkers();
    void stop();

private:
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};

}  // namespace server
