#include "engine/platform/StoredSettings.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <utility>

#include "engine/core/Log.h"
#include "engine/platform/DataDirectory.h"

namespace engine {
namespace {

// Float sums of frame times (12 frames of 1/60 s) land a hair under 0.2.
constexpr double kTimeSlack = 1e-6;
constexpr int kBusyTimeoutMs = 100;

std::unique_ptr<StoredSettings>& instanceSlot() {
    static std::unique_ptr<StoredSettings> slot;
    return slot;
}

std::string sqliteWhy(sqlite3* db, int code) {
    std::string why = sqlite3_errstr(code);
    if (db) {
        const char* msg = sqlite3_errmsg(db);
        if (msg && why != msg) why += std::string(": ") + msg;
    }
    return why;
}

// Someone else holds the file, or memory ran out: the file itself is fine,
// so it must not be moved aside.
bool isTransient(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM;
}

bool isCorruption(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

void finalize(sqlite3_stmt*& stmt) {
    if (stmt) sqlite3_finalize(stmt);
    stmt = nullptr;
}

// Steps a statement to its end and resets it; SQLITE_DONE when all went well.
int runToEnd(sqlite3_stmt* stmt) {
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
    return rc;
}

void bindText(sqlite3_stmt* stmt, int index, const std::string& text) {
    // SQLITE_STATIC: the string outlives the step; no copy on the commit path.
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string columnText(sqlite3_stmt* stmt, int col) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
    const int n = sqlite3_column_bytes(stmt, col);
    return p ? std::string(p, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

// --- instance -------------------------------------------------------------

StoredSettings& StoredSettings::instance() {
    auto& slot = instanceSlot();
    if (!slot) slot = std::make_unique<StoredSettings>(dataDirectory() / "settings.db");
    return *slot;
}

StoredSettings* StoredSettings::existingInstance() {
    return instanceSlot().get();
}

void StoredSettings::resetInstanceForTests() {
    instanceSlot().reset();
}

// --- open and close ----------------------------------------------------------

StoredSettings::StoredSettings(std::filesystem::path file) : file_(std::move(file)) {
    openOrRecover();
}

StoredSettings::~StoredSettings() {
    commitNow();
    closeDatabase();
}

void StoredSettings::openOrRecover() {
    OpenResult first = openDatabase(&entries_);
    if (first.ok) return;
    closeDatabase();
    entries_.clear();

    const std::string where = "stored settings: " + file_.string();
    std::error_code ec;
    const bool fileThere = std::filesystem::exists(file_, ec);
    if (isTransient(first.code) || !fileThere) {
        Log::error(where + " cannot be opened (" + first.why +
                   "); settings are kept in memory only until the next start");
        return;
    }

    std::string moveWhy;
    const std::string aside = moveAside(moveWhy);
    OpenResult fresh = openDatabase(nullptr);
    if (fresh.ok) {
        Log::error(where + " is corrupt or unreadable (" + first.why + "); moved it to " + aside +
                   " and started a fresh store");
        return;
    }
    closeDatabase();
    Log::error(where + " is corrupt or unreadable (" + first.why + ")" +
               (aside.empty() ? "; it could not be moved aside (" + moveWhy + ")"
                              : "; moved it to " + aside) +
               " and a fresh store could not be started (" + fresh.why +
               "); settings are kept in memory only until the next start");
}

StoredSettings::OpenResult StoredSettings::openDatabase(Map* load) {
    OpenResult r;
    auto fail = [&](int code) {
        r.ok = false;
        r.code = code;
        r.why = sqliteWhy(db_, code);
        return r;
    };

    int rc =
        sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (sqlite3_db_readonly(db_, "main") == 1) {
        r.code = SQLITE_READONLY;
        r.why = "the file is read-only";
        return r;
    }

    // Fixed statements only; nothing from outside is ever part of SQL text.
    auto prepare = [&](const char* sql, sqlite3_stmt** out) {
        return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
    };
    auto runOnce = [&](const char* sql, std::string* firstColumn) {
        sqlite3_stmt* stmt = nullptr;
        int code = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
        if (code != SQLITE_OK) return code;
        code = sqlite3_step(stmt);
        if (code == SQLITE_ROW && firstColumn) *firstColumn = columnText(stmt, 0);
        while (code == SQLITE_ROW) code = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        return code == SQLITE_DONE ? SQLITE_OK : code;
    };

    // The header check: garbage fails here with "file is not a database".
    std::string mode;
    if ((rc = runOnce("PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc);
    if (mode != "wal")
        Log::warning("stored settings: WAL journal unavailable for " + file_.string() + ", using " +
                     mode);
    // In WAL mode NORMAL keeps every commit across a process crash and the
    // database consistent across a power cut, without an fsync per commit.
    if ((rc = runOnce("PRAGMA synchronous=NORMAL", nullptr)) != SQLITE_OK) return fail(rc);
    std::string check;
    if ((rc = runOnce("PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc);
    if (check != "ok") {
        r.code = SQLITE_CORRUPT;
        r.why = "integrity check: " + check;
        return r;
    }
    if ((rc = runOnce("CREATE TABLE IF NOT EXISTS settings("
                      "key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID",
                      nullptr)) != SQLITE_OK)
        return fail(rc);

    if ((rc = prepare("BEGIN IMMEDIATE", &begin_)) != SQLITE_OK ||
        (rc = prepare("COMMIT", &commit_)) != SQLITE_OK ||
        (rc = prepare("ROLLBACK", &rollback_)) != SQLITE_OK ||
        (rc = prepare("INSERT INTO settings(key, value) VALUES(?1, ?2) "
                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                      &upsert_)) != SQLITE_OK ||
        (rc = prepare("DELETE FROM settings WHERE key = ?1", &erase_)) != SQLITE_OK ||
        (rc = prepare("DELETE FROM settings", &eraseAll_)) != SQLITE_OK)
        return fail(rc);

    if (load) {
        sqlite3_stmt* select = nullptr;
        if ((rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM settings", -1, &select,
                                     nullptr)) != SQLITE_OK)
            return fail(rc);
        while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
            Slot& slot = (*load)[columnText(select, 0)];
            slot.value = columnText(select, 1);
            slot.present = true;
        }
        sqlite3_finalize(select);
        if (rc != SQLITE_DONE) return fail(rc);
    }

    r.ok = true;
    return r;
}

void StoredSettings::closeDatabase() {
    for (sqlite3_stmt** s : {&begin_, &commit_, &rollback_, &upsert_, &erase_, &eraseAll_})
        finalize(*s);
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Renames the bad file (and its WAL) out of the way; returns the new name, or
// "" with the reason when it could not be moved.
std::string StoredSettings::moveAside(std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string base = file_.string() + ".corrupt-" + utcStamp();
    std::string aside = base;
    for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n)
        aside = base + "-" + std::to_string(n);

    fs::rename(file_, aside, ec);
    if (ec) {
        why = ec.message();
        return {};
    }
    const fs::path wal = file_.string() + "-wal";
    if (fs::exists(wal, ec)) fs::rename(wal, aside + "-wal", ec);
    fs::remove(file_.string() + "-shm", ec);  // shared-memory index: rebuilt on open
    return aside;
}

// --- reads and writes ----------------------------------------------------------

bool StoredSettings::has(const std::string& key) const {
    auto it = entries_.find(key);
    return it != entries_.end() && it->second.present;
}

std::string StoredSettings::get(const std::string& key) const {
    auto it = entries_.find(key);
    return (it != entries_.end() && it->second.present) ? it->second.value : std::string();
}

// The hot path (the game document on every scoring physics step): one lookup,
// one copy into the slot's existing buffer, one pointer pushed into a vector
// whose capacity survives commits. No allocation in the steady state.
void StoredSettings::set(const std::string& key, const std::string& value) {
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        it = entries_.try_emplace(key).first;
    } else if (it->second.present && it->second.value == value) {
        return;  // unchanged: nothing to commit
    }
    Slot& slot = it->second;
    slot.value.assign(value);
    slot.present = true;
    if (!slot.dirty) {
        slot.dirty = true;
        pending_.push_back(&*it);
    }
}

void StoredSettings::remove(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end() || !it->second.present) return;
    Slot& slot = it->second;
    slot.present = false;
    slot.value.clear();
    if (!slot.dirty) {
        slot.dirty = true;
        pending_.push_back(&*it);
    }
}

void StoredSettings::removeAll() {
    pending_.clear();
    entries_.clear();
    clearAllPending_ = true;
}

std::vector<std::string> StoredSettings::keys() const {
    std::vector<std::string> out;
    out.reserve(entries_.size());
    for (const auto& [key, slot] : entries_)
        if (slot.present) out.push_back(key);
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t StoredSettings::pendingCount() const {
    return pending_.size() + (clearAllPending_ ? 1 : 0);
}

// --- commits -------------------------------------------------------------------

void StoredSettings::save() {
    commitNow();
}

void StoredSettings::flushForLifecycle() {
    commitNow();
}

void StoredSettings::frameEnd(double realTimeSeconds) {
    haveFrameTime_ = true;
    lastFrameTime_ = realTimeSeconds;
    if (pendingCount() == 0) return;
    // A clock that went backwards (a new app clock) counts as "long enough".
    if (haveCommitTime_ && realTimeSeconds >= lastCommitTime_ &&
        realTimeSeconds - lastCommitTime_ < kCommitInterval - kTimeSlack)
        return;
    haveCommitTime_ = true;
    lastCommitTime_ = realTimeSeconds;
    commit();
}

void StoredSettings::commitNow() {
    if (pendingCount() == 0) return;
    if (haveFrameTime_) {
        haveCommitTime_ = true;
        lastCommitTime_ = lastFrameTime_;
    }
    commit();
}

void StoredSettings::markAllDirty() {
    for (auto& entry : entries_) {
        if (!entry.second.dirty) {
            entry.second.dirty = true;
            pending_.push_back(&entry);
        }
    }
}

// Marks the pending changes as written; removed slots leave the map now.
void StoredSettings::finishCommit() {
    for (Map::value_type* entry : pending_) {
        entry->second.dirty = false;
        if (!entry->second.present) entries_.erase(entries_.find(entry->first));
    }
    pending_.clear();
    clearAllPending_ = false;
}

bool StoredSettings::writePending(int& code) {
    if ((code = runToEnd(begin_)) != SQLITE_DONE) return false;
    auto fail = [&](int rc) {
        code = rc;
        runToEnd(rollback_);
        return false;
    };
    if (clearAllPending_) {
        if (int rc = runToEnd(eraseAll_); rc != SQLITE_DONE) return fail(rc);
    }
    for (const Map::value_type* entry : pending_) {
        sqlite3_stmt* stmt = entry->second.present ? upsert_ : erase_;
        bindText(stmt, 1, entry->first);
        if (entry->second.present) bindText(stmt, 2, entry->second.value);
        const int rc = runToEnd(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE) return fail(rc);
    }
    if (int rc = runToEnd(commit_); rc != SQLITE_DONE) return fail(rc);
    return true;
}

bool StoredSettings::commit() {
    if (pendingCount() == 0) return true;
    if (!db_) {
        finishCommit();  // memory only: the in-memory map is all there is
        return false;
    }

    int code = SQLITE_OK;
    if (writePending(code)) {
        finishCommit();
        commitFailing_ = false;
        return true;
    }

    const std::string where = "stored settings: " + file_.string();
    std::string why = sqliteWhy(db_, code);
    if (isCorruption(code)) {
        // The file went bad under us; the in-memory map still holds every
        // entry, so a fresh file gets all of them.
        closeDatabase();
        std::string moveWhy;
        const std::string aside = moveAside(moveWhy);
        OpenResult fresh = openDatabase(nullptr);
        if (fresh.ok) {
            markAllDirty();
            clearAllPending_ = false;
            if (writePending(code)) {
                finishCommit();
                commitFailing_ = false;
                Log::error(where + " became corrupt (" + why + "); moved it to " + aside +
                           " and rewrote every setting into a fresh store");
                return true;
            }
            fresh.why = sqliteWhy(db_, code);
        }
        closeDatabase();
        Log::error(where + " became corrupt (" + why +
                   ") and a fresh store could not be started (" + fresh.why +
                   "); settings are kept in memory only until the next start");
        finishCommit();
        return false;
    }

    // Busy, disk full, I/O error: keep the changes pending and retry at the next interval.
    if (!commitFailing_)
        Log::error(where + ": commit failed (" + why + "); will retry, " +
                   std::to_string(pendingCount()) + " changes pending");
    commitFailing_ = true;
    return false;
}

}  // namespace engine
