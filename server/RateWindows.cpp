#include "server/RateWindows.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "server/SqlConnection.h"

namespace server {

namespace {

constexpr std::int64_t kMinuteMs = 60'000;

// Adds a process's hits to the bucket's window; a window another process
// already moved past is left alone (no row comes back).
constexpr const char* kAddHits =
    "INSERT INTO rate_windows(bucket, window_start, hits) VALUES($1, $2, $3) "
    "ON CONFLICT(bucket) DO UPDATE SET hits = CASE WHEN rate_windows.window_start = "
    "excluded.window_start THEN rate_windows.hits + excluded.hits ELSE excluded.hits END, "
    "window_start = excluded.window_start "
    "WHERE rate_windows.window_start <= excluded.window_start RETURNING hits";

}  // namespace

bool RateWindows::hit(const std::string& bucket, int perMinute, const Connect& connect) {
    if (perMinute <= 0) return true;
    const std::int64_t minute = clockMs_() / kMinuteMs;
    std::int64_t sent = 0;
    {
        std::lock_guard lock(mutex_);
        Window& w = windows_[bucket];
        if (w.minute != minute) w = Window{minute};
        ++w.pending;
        const std::int64_t left = perMinute - w.known;
        const std::int64_t unsent = w.pending + w.sending;
        if (unsent > left) return false;  // over, whatever the others did
        // Far from the limit the flusher's batch is soon enough: up to eight
        // processes each taking an eighth of what is left unseen stay within it.
        if (unsent * 8 < left) return true;
        sent = w.pending;
        w.sending += sent;
        w.pending = 0;
    }
    std::int64_t total = 0;
    bool ok = false;
    try {
        ok = send(connect(), bucket, minute, sent, total);
    } catch (const std::exception&) {
        ok = false;  // counted here, sent with the next batch
    }
    settle(bucket, minute, sent, ok, total);
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(bucket);
    if (it == windows_.end() || it->second.minute != minute) return true;
    const Window& w = it->second;
    return w.known + w.pending + w.sending <= perMinute;
}

bool RateWindows::send(SqlConnection& db, const std::string& bucket, std::int64_t minute,
                       std::int64_t hits, std::int64_t& total) {
    SqlTransaction tx(db);
    db.relaxCommit();  // a crash forgets a few hits of one minute at most
    const auto rows = db.run(kAddHits, {bucket, minute, hits});
    tx.commit();
    total = rows.empty() ? 0 : rows[0].integer(0);
    return true;
}

void RateWindows::settle(const std::string& bucket, std::int64_t minute, std::int64_t sent, bool ok,
                         std::int64_t total) {
    std::lock_guard lock(mutex_);
    const auto it = windows_.find(bucket);
    if (it == windows_.end() || it->second.minute != minute) return;  // that minute is over
    Window& w = it->second;
    w.sending -= sent;
    if (ok)
        w.known = std::max(w.known, total);
    else
        w.pending += sent;
}

void RateWindows::flush(SqlConnection& db) {
    struct Batch {
        std::string bucket;
        std::int64_t minute, hits, total = 0;
    };
    std::vector<Batch> batch;
    const std::int64_t minute = clockMs_() / kMinuteMs;
    {
        std::lock_guard lock(mutex_);
        for (auto it = windows_.begin(); it != windows_.end();) {
            Window& w = it->second;
            if (w.minute != minute && w.sending == 0) {
                it = windows_.erase(it);  // its minute is over: nothing left to agree on
                continue;
            }
            if (w.pending > 0 && w.minute == minute) {
                batch.push_back({it->first, w.minute, w.pending});
                w.sending += w.pending;
                w.pending = 0;
            }
            ++it;
        }
    }
    if (batch.empty()) return;
    try {
        // In the map's order, the same in every process: two flushes never deadlock.
        SqlTransaction tx(db);
        db.relaxCommit();
        for (Batch& b : batch) {
            const auto rows = db.run(kAddHits, {b.bucket, b.minute, b.hits});
            b.total = rows.empty() ? 0 : rows[0].integer(0);
        }
        tx.commit();
    } catch (...) {
        for (const Batch& b : batch) settle(b.bucket, b.minute, b.hits, false, 0);
        throw;
    }
    for (const Batch& b : batch) settle(b.bucket, b.minute, b.hits, true, b.total);
}

void RateWindows::sweep(SqlConnection& db) {
    const std::int64_t minute = clockMs_() / kMinuteMs;
    {
        std::lock_guard lock(mutex_);
        if (sweptMinute_ == minute) return;
        sweptMinute_ = minute;
    }
    db.run("DELETE FROM rate_windows WHERE window_start < $1", {minute - 1});
}

}  // namespace server
