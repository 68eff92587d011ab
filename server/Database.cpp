/*
 * Opens a SQLite or PostgreSQL store, brings its schema up to date and lends its connections to
 * callers on several threads. The opening call picks the store from the address, makes a first
 * connection, runs the missing migrations on it and only then puts it in the idle list. From there
 * a caller gets a lease, which gives the connection back when it goes out of scope. The idle list
 * and the count of open connections are shared under one mutex, and a condition variable wakes a
 * caller waiting at the limit. The backup works apart from this pool, directly on SQLite's C
 * interface.
 */
#include "server/Database.h"

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>

namespace server {

namespace {

// The schema, one version per entry, in the SQL both stores speak unless a
// step names its store. Never edit an entry that has shipped: add the next one.
struct Step {
    // Not explicit, so a plain string in the table below becomes a step for both stores; only a
    // step in braces with a second string is tied to one.
    Step(const char* s, const char* o = nullptr) : sql(s), only(o) {}
    const char* sql;
    const char* only;  // "sqlite" or "postgresql": that store alone
};
// The position is the version: the entry at index 0 is version 1, so entries may only be added at
// the end. Moving or removing one would renumber those after it, and a database that already
// recorded a number would miss a step or run one twice.
const std::vector<std::vector<Step>> kMigrations = {
    // 1: the tables of the first SQLite-only server (files made by it already hold them).
    {
        "CREATE TABLE IF NOT EXISTS users(id TEXT PRIMARY KEY, username TEXT NOT NULL, "
        "last_seen BIGINT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS scores(user_id TEXT NOT NULL, period BIGINT NOT NULL, "
        "score BIGINT NOT NULL, multiplier BIGINT NOT NULL, jumps BIGINT NOT NULL, "
        "reached_order BIGINT NOT NULL, PRIMARY KEY(user_id, period))",
        "CREATE INDEX IF NOT EXISTS scores_by_rank ON scores(period, score DESC, reached_order)",
        "CREATE TABLE IF NOT EXISTS words_done(user_id TEXT NOT NULL, day TEXT NOT NULL, "
        "PRIMARY KEY(user_id, day))",
        "CREATE TABLE IF NOT EXISTS phones(user_id TEXT PRIMARY KEY, realname TEXT NOT NULL, "
        "phone TEXT NOT NULL, updated_at BIGINT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS wallet_restores(user_id TEXT PRIMARY KEY, "
        "applied_at BIGINT NOT NULL)",
    },
    // 2: identities, shared counters and limits that several processes must agree on.
    {
        "ALTER TABLE users ADD COLUMN device_name TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE users ADD COLUMN last_score_ms BIGINT NOT NULL DEFAULT 0",
        "CREATE TABLE counters(name TEXT PRIMARY KEY, value BIGINT NOT NULL)",
        "INSERT INTO counters(name, value) "
        "SELECT 'reached_order', COALESCE(MAX(reached_order), 0) FROM scores",
        "CREATE TABLE rate_windows(bucket TEXT PRIMARY KEY, window_start BIGINT NOT NULL, "
        "hits BIGINT NOT NULL)",
        "CREATE TABLE rejections(reason TEXT PRIMARY KEY, count BIGINT NOT NULL)",
    },
    // 3: on PostgreSQL the ranking order comes from a sequence: a counter row
    // would make every new best wait for the one before it to commit.
    {
        {"CREATE SEQUENCE reached_order_seq", "postgresql"},
        {"SELECT setval('reached_order_seq', "
         "(SELECT value + 1 FROM counters WHERE name = 'reached_order'), false)",
         "postgresql"},
    },
    // 4: replays waiting for, or done with, re-playing; the verified best of
    // each score, which ranks when the server requires replays.
    {
        "CREATE TABLE replays(fingerprint TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
        "period BIGINT NOT NULL, claimed BIGINT NOT NULL, data TEXT NOT NULL, "
        "status TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', received_ms BIGINT NOT NULL, "
        "started_ms BIGINT NOT NULL DEFAULT 0)",
        "CREATE INDEX replays_waiting ON replays(status, received_ms)",
        "ALTER TABLE scores ADD COLUMN verified BIGINT NOT NULL DEFAULT -1",
        "ALTER TABLE scores ADD COLUMN verified_order BIGINT NOT NULL DEFAULT 0",
        "CREATE INDEX scores_by_verified ON scores(period, verified DESC, verified_order)",
    },
    // 5: each id's key (its SHA-256 digest; '' for an id not yet bound) and
    // one name per user.
    {
        "ALTER TABLE users ADD COLUMN key_digest TEXT NOT NULL DEFAULT ''",
        "CREATE INDEX users_by_key ON users(key_digest)",
        "CREATE INDEX users_by_name ON users(lower(username))",
    },
};

// A search from position 0 backwards can match only at position 0, so a long string is not scanned
// for the prefix.
bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int Database::latestVersion() {
    return static_cast<int>(kMigrations.size());
}

// Both PostgreSQL spellings give "", "sqlite:game.db" gives "game.db" (the prefix has 7
// characters), and a bare "game.db" comes back as it is.
std::string Database::sqlitePath(const std::string& address) {
    if (startsWith(address, "postgresql://") || startsWith(address, "postgres://")) return "";
    if (startsWith(address, "sqlite:")) return address.substr(7);
    return address;
}

std::unique_ptr<Database> Database::open(const std::string& address, int connections,
                                         std::string& error) {
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<Database> db(new Database());
    db->address_ = address;
    db->postgres_ = startsWith(address, "postgresql://") || startsWith(address, "postgres://");
    if (!db->postgres_) {
        if (address.find("://") != std::string::npos && !startsWith(address, "sqlite:")) {
            error = "unknown database address (sqlite:FILE or postgresql://...)";
            return nullptr;
        }
        if (sqlitePath(address).empty()) {
            error = "the database address names no file";
            return nullptr;
        }
    }
    // In SQLite each connection to ":memory:" has a database of its own. A second pooled
    // connection would see none of the tables, so such a store is held to one.
    const bool inMemory = !db->postgres_ && (sqlitePath(address) == ":memory:" ||
                                             address.find("mode=memory") != std::string::npos);
    // At least 1: with a capacity of 0 acquire could never open a connection and would wait
    // forever.
    db->capacity_ = inMemory ? 1 : std::max(1, connections);
    try {
        // Nobody else has the object yet, so the pool is filled without the mutex. The migrations
        // finish before the connection can be lent, and open_ counts it from the start.
        auto first = db->connect();
        db->migrate(*first);
        db->idle_.push_back(std::move(first));
        db->open_ = 1;
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
    return db;
}

std::unique_ptr<SqlConnection> Database::connect() {
    // The SQLite connections of one Database all get the same sqliteWriter_ mutex.
    return postgres_ ? SqlConnection::openPostgres(address_)
                     : SqlConnection::openSqlite(sqlitePath(address_), sqliteWriter_);
}

void Database::migrate(SqlConnection& c) {
    // The version is read after lockSchema and inside the transaction that applies the steps, so
    // the number read and the steps chosen from it belong together.
    SqlTransaction tx(c);
    c.lockSchema();
    c.run(
        "CREATE TABLE IF NOT EXISTS schema_migrations(version BIGINT PRIMARY KEY, "
        "applied_at BIGINT NOT NULL)");
    // A database without recorded versions gives 0 through COALESCE, so the loop below starts at
    // the first entry.
    const auto rows = c.run("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    int have = rows.empty() ? 0 : static_cast<int>(rows[0].integer(0));
    // A newer schema may hold tables this code does not know. The throw reaches open, which
    // returns null with this message.
    if (have > latestVersion())
        throw std::runtime_error("the database has schema version " + std::to_string(have) +
                                 ", newer than this server's " + std::to_string(latestVersion()));
    // `have` is both the version reached and the index of the next entry. A database at 3 runs
    // kMigrations[3] and records 4, then runs kMigrations[4] and records 5.
    for (; have < latestVersion(); ++have) {
        for (const Step& step : kMigrations[static_cast<std::size_t>(have)])
            if (!step.only || std::string(step.only) == c.dialect()) c.run(step.sql);
        // The version is recorded also when each of its steps was for the other store, so both
        // stores count the same versions.
        c.run("INSERT INTO schema_migrations(version, applied_at) VALUES($1, $2)",
              {static_cast<std::int64_t>(have + 1), wallMs()});
    }
    // One commit covers all missing versions; a step that throws leaves before it, and version_ is
    // set only once it has succeeded.
    tx.commit();
    version_ = have;
}

Database::Lease Database::acquire() {
    // Prefers an idle connection, then opens a new one below the limit, then waits. The loop
    // checks again after every wake-up, because another thread may have taken the connection
    // first.
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
        if (open_ < capacity_) {
            // The place is counted before the mutex is released, so callers arriving during the
            // slow connect cannot go over the capacity together.
            ++open_;
            lock.unlock();
            try {
                return Lease(*this, connect());
            } catch (...) {
                // The place is given back, and one waiting caller is woken to use it; otherwise it
                // could sleep on although there is room again.
                lock.lock();
                --open_;
                available_.notify_one();
                throw;
            }
        }
        available_.wait(lock);
    }
}

Database::Lease::~Lease() {
    // A lease that was moved from holds no connection and returns nothing. The Database must
    // outlive its leases, as its mutex is taken here.
    if (!db_ || !c_) return;
    std::lock_guard lock(db_->mutex_);
    db_->idle_.push_back(std::move(c_));
    db_->available_.notify_one();
}

bool Database::backupSqlite(const std::string& address, const std::string& file,
                            std::string& error) {
    const std::string path = sqlitePath(address);
    if (path.empty()) {
        error = "backup copies a SQLite store; for PostgreSQL use pg_dump (see docs/SERVER.md)";
        return false;
    }
    sqlite3* src = nullptr;
    sqlite3* dst = nullptr;
    bool ok = false;
    // SQLite may set the handle even when opening fails. The message is therefore read from it if
    // there is one, and both handles are closed at the end on every path; closing a null one does
    // nothing.
    if (sqlite3_open_v2(path.c_str(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = "cannot open " + path + ": " + (src ? sqlite3_errmsg(src) : "out of memory");
    } else if (sqlite3_open_v2(file.c_str(), &dst, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                               nullptr) != SQLITE_OK) {
        error = "cannot create " + file + ": " + (dst ? sqlite3_errmsg(dst) : "out of memory");
    } else if (sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main"); !b) {
        error = std::string("backup: ") + sqlite3_errmsg(dst);
    } else {
        // Small steps, so writers are never held up for long.
        int rc = SQLITE_OK;
        // Each step copies at most 256 pages. A busy or locked store is tried again after 20 ms,
        // without a limit on the tries; SQLITE_DONE or any other error ends the loop.
        do {
            rc = sqlite3_backup_step(b, 256);
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(20);
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        // Called after a failure too: it frees the backup object, which must be gone before the
        // two databases are closed.
        sqlite3_backup_finish(b);
        ok = rc == SQLITE_DONE;
        if (!ok) error = std::string("backup: ") + sqlite3_errstr(rc);
    }
    sqlite3_close(dst);
    sqlite3_close(src);
    return ok;
}

}  // namespace server
