#include "server/ReplayQueue.h"

#include <chrono>
#include <cstdio>

#include "protocol/Replay.h"
#include "protocol/TextCodec.h"

namespace server {

namespace {

std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::string ReplayQueue::fingerprintText(std::uint64_t fingerprint) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(fingerprint));
    return text;
}

ReplayQueue::Submitted ReplayQueue::submit(SqlConnection& db, const std::string& userId,
                                           std::int32_t period, const std::string& bytes,
                                           std::int64_t nowMs) {
    Submitted s;
    if (bytes.size() > kMaxBytes) {
        s.reason = "replay too large";
        return s;
    }
    protocol::Replay r;
    std::string why;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    if (!protocol::readReplay({data, bytes.size()}, r, why)) {
        s.reason = "replay unreadable";
        return s;
    }
    if (r.user != userId) {
        s.reason = "replay of another user";
        return s;
    }
    // A best is one run's score: a replay of several runs proves none of them.
    if (r.claim.runs != 1) {
        s.reason = "replay of more than one run";
        return s;
    }
    const std::string fp = fingerprintText(protocol::replayFingerprint(r));
    const std::string text = protocol::Base64::encode(data, bytes.size());
    // The same run under another name (or again) is refused: the key is what the run was.
    const auto rows = db.run(
        "INSERT INTO replays(fingerprint, user_id, period, claimed, data, status, received_ms) "
        "VALUES($1, $2, $3, $4, $5, 'pending', $6) ON CONFLICT(fingerprint) DO NOTHING "
        "RETURNING fingerprint",
        {fp, userId, static_cast<std::int64_t>(period), r.claim.score, text, nowMs});
    if (rows.empty()) {
        s.reason = "replay sent before";
        return s;
    }
    s.queued = true;
    return s;
}

const char* ReplayQueue::refusalOf(const ReplayVerdict& v) {
    if (v.kind == ReplayVerdict::Kind::Unreadable) return "replay unreadable";
    const std::string& r = v.reason;
    if (r.starts_with("recorded on simulation")) return "replay of another simulation";
    if (r.starts_with("recorded on other rules")) return "replay on other rules";
    if (r.starts_with("recorded on other track content")) return "replay on other content";
    if (r.starts_with("over the")) return "replay over its limits";
    // A start state past the rules, or an action the game does not allow there.
    if (r.starts_with("start state")) return "replay starts beyond the rules";
    if (r.find(" at step ") != std::string::npos || r.starts_with("the run "))
        return "replay of a run the game cannot play";
    return "replay does not reproduce its claim";
}

bool ReplayQueue::processOne(Database& database, const Verify& verify, const Report& report,
                             std::int64_t nowMs) {
    std::string fp, userId, text;
    std::int64_t period = 0, claimed = 0;
    {
        Database::Lease db = database.acquire();
        SqlTransaction tx(*db);
        // PostgreSQL: each worker skips the rows another has locked, so none waits.
        const char* take =
            database.isPostgres()
                ? "UPDATE replays SET status = 'running', started_ms = $1 WHERE fingerprint = "
                  "(SELECT fingerprint FROM replays WHERE status = 'pending' OR (status = "
                  "'running' AND started_ms < $2) ORDER BY received_ms LIMIT 1 FOR UPDATE SKIP "
                  "LOCKED) RETURNING fingerprint, user_id, period, claimed, data"
                : "UPDATE replays SET status = 'running', started_ms = $1 WHERE fingerprint = "
                  "(SELECT fingerprint FROM replays WHERE status = 'pending' OR (status = "
                  "'running' AND started_ms < $2) ORDER BY received_ms LIMIT 1) "
                  "RETURNING fingerprint, user_id, period, claimed, data";
        const auto rows = db->run(take, {nowMs, nowMs - kStaleMs});
        if (rows.empty()) return false;
        tx.commit();
        fp = rows[0].text(0);
        userId = rows[0].text(1);
        period = rows[0].integer(2);
        claimed = rows[0].integer(3);
        text = rows[0].text(4);
    }
    // The re-play runs with no connection held: it takes seconds, not milliseconds.
    std::string bytes;
    const char* error = nullptr;
    ReplayVerdict v;
    if (!protocol::Base64::decode(text, bytes, error)) {
        v.kind = ReplayVerdict::Kind::Unreadable;
        v.reason = "stored replay damaged";
    } else {
        v = verify({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }
    Database::Lease db = database.acquire();
    SqlTransaction tx(*db);
    if (v.kind == ReplayVerdict::Kind::Failed) {
        // Not the replay's fault: it stays taken, and is tried again once stale,
        // so a verifier that cannot run is not started over and over.
        db->run("UPDATE replays SET reason = $2 WHERE fingerprint = $1", {fp, v.reason});
        tx.commit();
        report(*db, userId, v, false);
        return true;
    }
    if (v.kind == ReplayVerdict::Kind::Verified && v.score != claimed) {
        // The file's claim was met, but it is not the best it was queued for.
        v.kind = ReplayVerdict::Kind::Refused;
        v.reason = "does not reproduce its claim: re-played to " + std::to_string(v.score) +
                   ", queued for " + std::to_string(claimed);
    }
    const bool verified = v.kind == ReplayVerdict::Kind::Verified;
    db->run("UPDATE replays SET status = $2, reason = $3 WHERE fingerprint = $1",
            {fp, std::string(verified ? "verified" : "refused"), v.reason});
    if (verified) {
        // Only a best the user sent counts, and only once re-played; equal
        // verified bests rank by who was verified first.
        const std::int64_t order = db->nextValue("reached_order");
        db->run(
            "UPDATE scores SET verified = $3, verified_order = $4 WHERE user_id = $1 AND "
            "period = $2 AND $3 > verified AND $3 <= score",
            {userId, period, claimed, order});
    }
    tx.commit();
    // Once committed: whoever hears of it finds the verdict in the store.
    report(*db, userId, v, verified);
    return true;
}

std::string ReplayQueue::statusOf(SqlConnection& db, const std::string& fingerprint,
                                  std::string* reason) {
    const auto rows =
        db.run("SELECT status, reason FROM replays WHERE fingerprint = $1", {fingerprint});
    if (rows.empty()) return {};
    if (reason) *reason = rows[0].text(1);
    return rows[0].text(0);
}

ReplayWorkers::ReplayWorkers(Database& db, ReplayQueue::Verify verify, ReplayQueue::Report report,
                             int count, int idleMs) {
    for (int i = 0; i < count; ++i)
        threads_.emplace_back([this, &db, verify, report, idleMs] {
            while (!stopping_) {
                bool worked = false;
                try {
                    worked = ReplayQueue::processOne(db, verify, report, wallMs());
                } catch (const std::exception&) {
                    // A store that failed now may answer on the next round.
                }
                if (worked) continue;
                for (int waited = 0; waited < idleMs && !stopping_; waited += 20)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
}

ReplayWorkers::~ReplayWorkers() {
    stop();
}

void ReplayWorkers::stop() {
    stopping_ = true;
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

}  // namespace server
