#include "engine/platform/StoredSettings.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/core/Log.h"
#include "engine/platform/DataDirectory.h"

namespace engine {
namespace {

// Float sums of frame times (12 frames of 1/60 s) land a hair under 0.2.
constexpr double kTimeSlack = 1e-6;
constexpr int kBusyTimeoutMs = 100;
// A failing commit is tried again after this long, or with the next group.
constexpr auto kRetryDelay = std::chrono::seconds(1);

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

// Someone else holds the file, or memory ran out: the file itself is fine.
bool isTransient(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_NOMEM;
}

// Only these mean the file's content is bad. Read-only, permission, full
// disk and I/O errors say nothing about the content: such a file is kept.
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

std::int64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// "file:" URI of a path, for the open flags only a URI can carry.
std::string fileUri(const std::filesystem::path& file, const char* query) {
    std::string uri = "file:";
    for (const char c : file.string()) {
        if (c == '%' || c == '?' || c == '#') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            uri += buf;
        } else {
            uri += c;
        }
    }
    return uri + "?" + query;
}

using Plain = std::map<std::string, std::string>;

// Changes in the order they were made; a later change of a key overrides an
// earlier one when written in order. The buffers are reused from group to
// group: past warm-up a group costs no heap allocation.
struct Batch {
    struct Change {
        std::string key, value;
        bool present = false;
    };
    bool clearAll = false;
    std::vector<Change> changes;  // the first `used` are this batch; the rest spare buffers
    std::size_t used = 0;

    bool empty() const { return !clearAll && used == 0; }
    void reset() {
        clearAll = false;
        used = 0;
    }
    void add(const std::string& key, const std::string& value, bool present) {
        if (used == changes.size()) changes.emplace_back();
        Change& c = changes[used++];
        c.key.assign(key);
        c.value.assign(value);
        c.present = present;
    }
    // `newer` after this one.
    void append(const Batch& newer) {
        if (newer.clearAll) {
            clearAll = true;
            used = 0;
        }
        for (std::size_t i = 0; i < newer.used; ++i)
            add(newer.changes[i].key, newer.changes[i].value, newer.changes[i].present);
    }
    void applyTo(Plain& state) const {
        if (clearAll) state.clear();
        for (std::size_t i = 0; i < used; ++i) {
            const Change& c = changes[i];
            if (!c.present) {
                state.erase(c.key);
            } else if (auto it = state.find(c.key); it != state.end()) {
                it->second.assign(c.value);  // into the existing buffer
            } else {
                state.emplace(c.key, c.value);
            }
        }
    }
};

// One SQLite connection with its fixed statements.
struct Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* commit = nullptr;
    sqlite3_stmt* rollback = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* erase = nullptr;
    sqlite3_stmt* eraseAll = nullptr;

    struct Result {
        bool ok = false;
        int code = 0;
        std::string why;
    };

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& o) noexcept { *this = std::move(o); }
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            close();
            db = std::exchange(o.db, nullptr);
            begin = std::exchange(o.begin, nullptr);
            commit = std::exchange(o.commit, nullptr);
            rollback = std::exchange(o.rollback, nullptr);
            upsert = std::exchange(o.upsert, nullptr);
            erase = std::exchange(o.erase, nullptr);
            eraseAll = std::exchange(o.eraseAll, nullptr);
        }
        return *this;
    }
    ~Connection() { close(); }

    void close() {
        for (sqlite3_stmt** s : {&begin, &commit, &rollback, &upsert, &erase, &eraseAll})
            finalize(*s);
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    // Steps a one-off statement; its first column of the first row into `firstColumn`.
    int runOnce(const char* sql, std::string* firstColumn) {
        sqlite3_stmt* stmt = nullptr;
        int code = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        if (code != SQLITE_OK) return code;
        code = sqlite3_step(stmt);
        if (code == SQLITE_ROW && firstColumn) *firstColumn = columnText(stmt, 0);
        while (code == SQLITE_ROW) code = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        return code == SQLITE_DONE ? SQLITE_OK : code;
    }

    Result fail(int code) {
        Result r;
        r.code = code;
        r.why = sqliteWhy(db, code);
        return r;
    }

    // "" when the settings table has our two text columns and the key is
    // its primary key; else what is wrong (a file of another program, or a
    // table an older tool made).
    std::string foreignSchema() {
        sqlite3_stmt* info = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT name, type, pk FROM pragma_table_info('settings')", -1,
                               &info, nullptr) != SQLITE_OK)
            return {};  // cannot tell: the statements below will say
        std::vector<std::string> columns;
        bool keyIsPrimary = false;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const std::string name = columnText(info, 0);
            columns.push_back(name + " " + columnText(info, 1));
            if (name == "key" && sqlite3_column_int(info, 2) == 1) keyIsPrimary = true;
        }
        sqlite3_finalize(info);
        std::sort(columns.begin(), columns.end());
        if (columns == std::vector<std::string>{"key TEXT", "value TEXT"} && keyIsPrimary)
            return {};
        return "the settings table has a foreign schema";
    }

    int loadInto(Plain& out) {
        sqlite3_stmt* select = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &select, nullptr);
        if (rc != SQLITE_OK) return rc;
        while ((rc = sqlite3_step(select)) == SQLITE_ROW)
            out.insert_or_assign(columnText(select, 0), columnText(select, 1));
        sqlite3_finalize(select);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // Opens for writing, checks and loads; the WAL journal, bounded.
    Result openForWriting(const std::filesystem::path& file, Plain* load) {
        int rc =
            sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        if (sqlite3_db_readonly(db, "main") == 1) {
            Result r;
            r.code = SQLITE_READONLY;
            r.why = "the file or its folder is read-only";
            return r;
        }

        // The header check: garbage fails here with "file is not a database".
        std::string mode;
        if ((rc = runOnce("PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc);
        if (mode != "wal")
            Log::warning("stored settings: WAL journal unavailable for " + file.string() +
                         ", using " + mode);
        // In WAL mode NORMAL keeps every commit across a process crash and the
        // database consistent across a power cut, without an fsync per commit.
        if ((rc = runOnce("PRAGMA synchronous=NORMAL", nullptr)) != SQLITE_OK) return fail(rc);
        // A WAL that was not truncated by a checkpoint shrinks to this when reused.
        const std::string limit =
            "PRAGMA journal_size_limit=" + std::to_string(StoredSettings::kCheckpointFrames * 4096);
        if ((rc = runOnce(limit.c_str(), nullptr)) != SQLITE_OK) return fail(rc);
        std::string check;
        if ((rc = runOnce("PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc);
        if (check != "ok") {
            Result r;
            r.code = SQLITE_CORRUPT;
            r.why = "integrity check: " + check;
            return r;
        }
        if ((rc = runOnce("CREATE TABLE IF NOT EXISTS settings("
                          "key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL) WITHOUT ROWID",
                          nullptr)) != SQLITE_OK)
            return fail(rc);

        // Fixed statements only; nothing from outside is ever part of SQL text.
        auto prepare = [&](const char* sql, sqlite3_stmt** out) {
            return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
        };
        if (const std::string foreign = foreignSchema(); !foreign.empty()) {
            Result r;
            r.code = SQLITE_CORRUPT;  // not ours: moved aside like a damaged file
            r.why = foreign;
            return r;
        }
        if ((rc = prepare("BEGIN IMMEDIATE", &begin)) != SQLITE_OK ||
            (rc = prepare("COMMIT", &commit)) != SQLITE_OK ||
            (rc = prepare("ROLLBACK", &rollback)) != SQLITE_OK ||
            (rc = prepare("INSERT INTO settings(key, value) VALUES(?1, ?2) "
                          "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                          &upsert)) != SQLITE_OK ||
            (rc = prepare("DELETE FROM settings WHERE key = ?1", &erase)) != SQLITE_OK ||
            (rc = prepare("DELETE FROM settings", &eraseAll)) != SQLITE_OK)
            return fail(rc);
        if (load && (rc = loadInto(*load)) != SQLITE_OK) return fail(rc);
        Result r;
        r.ok = true;
        return r;
    }

    // Reads a file that cannot be written: plainly read-only first, then as an
    // immutable file (no -shm or -wal needed: a full disk or a read-only
    // folder), which misses only what a crash left in the WAL.
    Result openForReading(const std::filesystem::path& file, Plain& load) {
        Result last;
        for (int attempt = 0; attempt < 2; ++attempt) {
            close();
            const std::string name = attempt == 0 ? file.string() : fileUri(file, "immutable=1");
            const int flags = SQLITE_OPEN_READONLY | (attempt == 0 ? 0 : SQLITE_OPEN_URI);
            int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_extended_result_codes(db, 1);
                sqlite3_busy_timeout(db, kBusyTimeoutMs);
                Plain values;
                std::string check;
                rc = runOnce("PRAGMA quick_check", &check);
                if (rc == SQLITE_OK && check != "ok") rc = SQLITE_CORRUPT;
                if (rc == SQLITE_OK && !foreignSchema().empty()) rc = SQLITE_CORRUPT;
                if (rc == SQLITE_OK) rc = loadInto(values);
                if (rc == SQLITE_OK) {
                    load = std::move(values);
                    close();
                    last.ok = true;
                    return last;
                }
            }
            last = fail(rc);
        }
        close();
        return last;
    }

    // Why the last write() failed, taken before the rollback replaces the
    // connection's message (a full disk rolls back by itself, and the
    // ROLLBACK then says only "no transaction is active").
    std::string lastWhy;

    // One transaction with every change of the batch.
    int write(const Batch& batch) {
        int rc = runToEnd(begin);
        if (rc != SQLITE_DONE) {
            lastWhy = sqliteWhy(db, rc);
            return rc;
        }
        auto failed = [&](int code) {
            lastWhy = sqliteWhy(db, code);
            if (sqlite3_get_autocommit(db) == 0) runToEnd(rollback);
            return code;
        };
        if (batch.clearAll && (rc = runToEnd(eraseAll)) != SQLITE_DONE) return failed(rc);
        for (std::size_t i = 0; i < batch.used; ++i) {
            const Batch::Change& change = batch.changes[i];
            sqlite3_stmt* stmt = change.present ? upsert : erase;
            bindText(stmt, 1, change.key);
            if (change.present) bindText(stmt, 2, change.value);
            rc = runToEnd(stmt);
            sqlite3_clear_bindings(stmt);
            if (rc != SQLITE_DONE) return failed(rc);
        }
        if ((rc = runToEnd(commit)) != SQLITE_DONE) return failed(rc);
        return SQLITE_OK;
    }
};

// Renames the bad file (and its WAL) out of the way; returns the new name, or
// "" with the reason when it could not be moved.
std::string moveAside(const std::filesystem::path& file, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string base = file.string() + ".corrupt-" + utcStamp();
    std::string aside = base;
    for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n)
        aside = base + "-" + std::to_string(n);

    fs::rename(file, aside, ec);
    if (ec) {
        why = ec.message();
        return {};
    }
    const fs::path wal = file.string() + "-wal";
    if (fs::exists(wal, ec)) fs::rename(wal, aside + "-wal", ec);
    fs::remove(file.string() + "-shm", ec);  // shared-memory index: rebuilt on open
    return aside;
}

}  // namespace

// --- the writer thread ----------------------------------------------------------

// Owns the connection from the open on. The main thread hands it groups
// (merged while one is being written) and may wait for them; the writer
// writes, checkpoints the WAL, and keeps a failed group for the next try.
// Log lines go back to the main thread, which prints them.
class StoredSettings::Writer {
public:
    Writer(std::filesystem::path file, Connection connection, Plain state)
        : file_(std::move(file)), conn_(std::move(connection)), state_(std::move(state)) {
        sqlite3_wal_hook(conn_.db, &Writer::onWal, this);  // replaces the auto-checkpoint
        largestWal_ = fileSize(walPath_);
        thread_ = std::thread([this] { run(); });
    }

    // True in a forked child: the thread, its locks and the connection are
    // the parent's, so this object must be left as it is (SQLite connections
    // must not cross a fork, a condition variable of a waiter that is not
    // there cannot be destroyed).
    bool inheritedByFork() const { return ::getpid() != owner_; }

    ~Writer() { stop(); }

    // Writes what is left (a failed group is tried once more) and ends the
    // thread; its last lines stay for takeLog(). Idempotent.
    void stop() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_.notify_all();
        thread_.join();
        conn_.close();  // the last connection: checkpoints and removes the WAL
    }

    // The main thread's group under construction; submit() hands it over.
    Batch& outgoing() { return outgoing_; }
    // False while the last group handed over waits to be taken (the writer
    // is behind, or retrying a failed one).
    bool canTakeGroup() const {
        std::lock_guard lock(mutex_);
        return queued_.empty();
    }

    std::uint64_t submit() {
        std::lock_guard lock(mutex_);
        if (queued_.empty())
            std::swap(queued_, outgoing_);  // the usual case: no copy
        else
            queued_.append(outgoing_);  // the writer is behind or retrying
        outgoing_.reset();
        ++handed_;
        work_.notify_all();
        return handed_;
    }

    // Waits until everything handed over so far was tried (a group that failed
    // before is tried once more); true when it is all on disk.
    bool flush() {
        std::unique_lock lock(mutex_);
        if (persistent_ && !queued_.empty() && tried_ >= handed_) {
            ++handed_;  // wakes a writer that waits to retry
            work_.notify_all();
        }
        const std::uint64_t id = handed_;
        done_.wait(lock, [&] { return tried_ >= id || !persistent_; });
        return onDisk_ >= id;
    }

    std::uint64_t handed() const {
        std::lock_guard lock(mutex_);
        return handed_;
    }
    std::uint64_t onDisk() const {
        std::lock_guard lock(mutex_);
        return onDisk_;
    }
    std::int64_t largestWal() const {
        std::lock_guard lock(mutex_);
        return largestWal_;
    }
    bool persistent() const {
        std::lock_guard lock(mutex_);
        return persistent_;
    }

    std::vector<std::pair<Log::Level, std::string>> takeLog() {
        std::lock_guard lock(mutex_);
        return std::exchange(log_, {});
    }

private:
    static int onWal(void* self, sqlite3*, const char*, int frames) {
        static_cast<Writer*>(self)->walFrames_ = frames;
        return SQLITE_OK;
    }

    std::string where() const { return "stored settings: " + file_.string(); }

    void say(Log::Level level, std::string line) {
        std::lock_guard lock(mutex_);
        log_.emplace_back(level, std::move(line));
    }

    void checkpoint() {
        sqlite3_wal_checkpoint_v2(conn_.db, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        walFrames_ = 0;
    }

    void noteWalSize() {
        const std::int64_t size = fileSize(walPath_);
        std::lock_guard lock(mutex_);
        largestWal_ = std::max(largestWal_, size);
    }

    // The file went bad under us: move it aside and write everything again.
    bool recoverFromCorruption(const std::string& why) {
        conn_.close();
        std::string moveWhy;
        const std::string aside = moveAside(file_, moveWhy);
        Connection fresh;
        Connection::Result r = fresh.openForWriting(file_, nullptr);
        if (r.ok) {
            conn_ = std::move(fresh);
            sqlite3_wal_hook(conn_.db, &Writer::onWal, this);
            Batch all;
            all.clearAll = true;
            for (const auto& [key, value] : state_) all.add(key, value, true);
            const int code = conn_.write(all);
            if (code == SQLITE_OK) {
                say(Log::Level::Error, where() + " became corrupt (" + why + "); moved it to " +
                                           aside + " and rewrote every setting into a fresh store");
                return true;
            }
            r.why = conn_.lastWhy;
        }
        conn_.close();
        say(Log::Level::Error, where() + " became corrupt (" + why +
                                   ") and a fresh store could not be started (" + r.why +
                                   "); settings are kept in memory only until the next start");
        std::lock_guard lock(mutex_);
        persistent_ = false;
        return false;
    }

    // Writes one batch; a failure other than corruption is tried once more
    // after truncating the WAL, which frees its space on a full disk.
    bool write(const Batch& batch, std::string& why) {
        if (!conn_.db) return false;
        int code = conn_.write(batch);
        if (code != SQLITE_OK && !isCorruption(code)) {
            checkpoint();
            code = conn_.write(batch);
        }
        if (code == SQLITE_OK) {
            if (walFrames_ >= kCheckpointFrames) checkpoint();
            noteWalSize();
            return true;
        }
        why = conn_.lastWhy;
        if (isCorruption(code)) return recoverFromCorruption(why);
        return false;
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return stop_ || !queued_.empty(); });
            if (queued_.empty()) break;  // stopping with nothing left
            std::swap(inFlight_, queued_);
            queued_.reset();
            const Batch& batch = inFlight_;
            const std::uint64_t upTo = handed_;
            const bool persistent = persistent_;
            lock.unlock();

            batch.applyTo(state_);
            std::string why;
            const bool ok = persistent && write(batch, why);

            lock.lock();
            tried_ = upTo;
            if (ok || !persistent_) {
                // Memory only (the store could not be kept): nothing to retry.
                onDisk_ = ok ? upTo : onDisk_;
                inFlight_.reset();
                if (ok && failing_) {
                    log_.emplace_back(Log::Level::Warning,
                                      where() + ": commits work again; every change is stored");
                }
                failing_ = false;
            } else {
                // Kept for the next try, under anything handed over since.
                inFlight_.append(queued_);
                std::swap(queued_, inFlight_);
                inFlight_.reset();
                if (!failing_)
                    log_.emplace_back(Log::Level::Error,
                                      where() + ": commit failed (" + why + "); will retry, " +
                                          std::to_string(queued_.used) + " changes kept in memory");
                failing_ = true;
            }
            done_.notify_all();
            if (!ok && persistent_) {
                if (stop_) {
                    log_.emplace_back(Log::Level::Error,
                                      where() + ": the last " + std::to_string(queued_.used) +
                                          " changes could not be stored at exit (" + why + ")");
                    break;
                }
                work_.wait_for(lock, kRetryDelay, [&] { return stop_ || handed_ > upTo; });
            }
        }
    }

    const pid_t owner_ = ::getpid();
    const std::filesystem::path file_;
    const std::string walPath_ = file_.string() + "-wal";
    Connection conn_;  // writer thread only, once running
    Batch inFlight_;   // the batch being written; writer thread only
    Batch outgoing_;   // the group being formed; main thread only
    Plain state_;      // every entry as the groups so far leave it; writer thread only
    int walFrames_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable work_, done_;
    Batch queued_;
    std::uint64_t handed_ = 0, tried_ = 0, onDisk_ = 0;
    std::int64_t largestWal_ = 0;
    bool persistent_ = true;
    bool failing_ = false;  // a failing commit is logged once, not every retry
    bool stop_ = false;
    std::vector<std::pair<Log::Level, std::string>> log_;
    std::thread thread_;
};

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
    open();
}

StoredSettings::~StoredSettings() {
    if (writer_ && writer_->inheritedByFork()) {
        static_cast<void>(writer_.release());  // the parent's; see inheritedByFork()
        return;
    }
    handGroup();
    if (writer_) writer_->stop();  // waits for the last group, retried once on failure
    emitWriterLog();               // before the writer goes: its exit line is in it
    // A writer that fell back to memory only dropped what it was handed.
    const bool dropped = writer_ && !writer_->persistent() && writer_->handed() > writer_->onDisk();
    writer_.reset();
    if (unsaved_ > 0 || dropped)
        Log::warning("stored settings: " + file_.string() +
                     ": the progress of this run since the store stopped being writable was not "
                     "saved");
    releaseLock();
}

long StoredSettings::takeLock() {
    const std::string name = file_.string() + ".lock";
    lockFd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (lockFd_ < 0) return 0;  // no lock file possible (read-only folder): nothing to share
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (fcntl(lockFd_, F_SETLK, &lk) == 0) {
        // The holder's id, for the other process's line.
        const std::string pid = std::to_string(::getpid()) + "\n";
        if (ftruncate(lockFd_, 0) == 0) {
            [[maybe_unused]] const ssize_t n = ::write(lockFd_, pid.data(), pid.size());
        }
        return 0;
    }
    struct flock who {};
    who.l_type = F_WRLCK;
    who.l_whence = SEEK_SET;
    const long holder =
        fcntl(lockFd_, F_GETLK, &who) == 0 && who.l_type != F_UNLCK ? who.l_pid : -1;
    ::close(lockFd_);
    lockFd_ = -1;
    return holder == 0 ? -1 : holder;
}

void StoredSettings::releaseLock() {
    if (lockFd_ >= 0) ::close(lockFd_);  // closing drops the record lock
    lockFd_ = -1;
}

void StoredSettings::open() {
    namespace fs = std::filesystem;
    const std::string where = "stored settings: " + file_.string();
    if (const long holder = takeLock(); holder != 0) {
        // Another process plays on this folder: read its store, write nothing.
        Plain values;
        Connection reader;
        if (reader.openForReading(file_, values).ok)
            for (auto& [key, value] : values) {
                Slot& slot = entries_[key];
                slot.value = std::move(value);
                slot.present = true;
            }
        Log::error(where + " is in use by another Velimo" +
                   (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                   "; playing read-only, nothing from this run is saved");
        return;
    }
    auto start = [&](Connection conn, Plain values) {
        for (auto& [key, value] : values) {
            Slot& slot = entries_[key];
            slot.value = std::move(value);
            slot.present = true;
        }
        Plain state;
        for (const auto& [key, slot] : entries_) state.emplace(key, slot.value);
        writer_ = std::make_unique<Writer>(file_, std::move(conn), std::move(state));
    };

    Plain values;
    Connection conn;
    Connection::Result first = conn.openForWriting(file_, &values);
    if (first.ok) return start(std::move(conn), std::move(values));
    conn.close();
    values.clear();

    std::error_code ec;
    const fs::file_status status = fs::status(file_, ec);
    const bool fileThere = fs::exists(status);
    const bool notAFile = fileThere && !fs::is_regular_file(status);
    if (isTransient(first.code) || !fileThere) {
        Log::error(where + " cannot be opened (" + first.why +
                   "); settings are kept in memory until it can be");
        reopenable_ = true;
        return;
    }

    if (!isCorruption(first.code) && !notAFile) {
        // Sound as far as we know, only not writable: read it, never move it.
        Connection reader;
        const Connection::Result read = reader.openForReading(file_, values);
        if (read.ok) {
            for (auto& [key, value] : values) {
                Slot& slot = entries_[key];
                slot.value = std::move(value);
                slot.present = true;
            }
            Log::warning(where + " cannot be written (" + first.why + "); playing on with its " +
                         std::to_string(entries_.size()) +
                         " stored values in memory, nothing is saved until it can be");
            reopenable_ = true;
            return;
        }
        if (!isCorruption(read.code)) {
            Log::error(where + " can be neither written (" + first.why + ") nor read (" + read.why +
                       "); it is left as it is and settings are kept in memory only");
            return;
        }
        first = read;  // damaged after all
    }

    std::string moveWhy;
    const std::string aside = moveAside(file_, moveWhy);
    Connection fresh;
    Connection::Result r = fresh.openForWriting(file_, nullptr);
    if (r.ok) {
        Log::error(where + " is corrupt or unreadable (" + first.why + "); moved it to " + aside +
                   " and started a fresh store");
        return start(std::move(fresh), {});
    }
    Log::error(where + " is corrupt or unreadable (" + first.why + ")" +
               (aside.empty() ? "; it could not be moved aside (" + moveWhy + ")"
                              : "; moved it to " + aside) +
               " and a fresh store could not be started (" + r.why +
               "); settings are kept in memory only until the next start");
}

bool StoredSettings::isPersistent() const {
    return writer_ && writer_->persistent();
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

std::uint64_t StoredSettings::groupsHandedOver() const {
    return writer_ ? writer_->handed() : 0;
}
std::uint64_t StoredSettings::groupsOnDisk() const {
    return writer_ ? writer_->onDisk() : 0;
}
std::int64_t StoredSettings::largestWalBytes() const {
    return writer_ ? writer_->largestWal() : 0;
}

// --- groups ----------------------------------------------------------------------

// The pending changes go to the writer as one group; removed slots leave the map.
void StoredSettings::handGroup() {
    if (pendingCount() == 0) return;
    if (haveFrameTime_) {
        haveCommitTime_ = true;
        lastCommitTime_ = lastFrameTime_;
    }
    Batch* batch = writer_ ? &writer_->outgoing() : nullptr;
    if (batch) batch->clearAll = clearAllPending_;
    for (Map::value_type* entry : pending_) {
        Slot& slot = entry->second;
        slot.dirty = false;
        if (batch) batch->add(entry->first, slot.value, slot.present);
        if (!slot.present) entries_.erase(entries_.find(entry->first));
    }
    if (!batch) unsaved_ += pending_.size() + (clearAllPending_ ? 1 : 0);
    pending_.clear();
    clearAllPending_ = false;
    if (writer_) writer_->submit();
}

void StoredSettings::emitWriterLog() {
    if (!writer_) return;
    for (auto& [level, line] : writer_->takeLog()) {
        if (level == Log::Level::Error)
            Log::error(line);
        else if (level == Log::Level::Warning)
            Log::warning(line);
        else
            Log::info(line);
    }
}

bool StoredSettings::waitForWriter() {
    if (!writer_) return false;
    const bool ok = writer_->flush();
    emitWriterLog();
    return ok;
}

bool StoredSettings::save() {
    handGroup();
    return waitForWriter();
}

void StoredSettings::flushForLifecycle() {
    save();
}

void StoredSettings::handOver() {
    handGroup();
    emitWriterLog();
}

void StoredSettings::tryReopen(double now) {
    if (writer_ || !reopenable_) return;
    if (haveReopenTime_ && now >= lastReopenTry_ && now - lastReopenTry_ < kReopenInterval) return;
    haveReopenTime_ = true;
    lastReopenTry_ = now;
    Connection conn;
    Plain onDisk;
    if (!conn.openForWriting(file_, &onDisk).ok) return;
    reopenable_ = false;
    writer_ = std::make_unique<Writer>(file_, std::move(conn), std::move(onDisk));
    // Memory holds the run's truth: it replaces what the file had.
    pending_.clear();
    clearAllPending_ = true;
    for (auto& entry : entries_) {
        entry.second.dirty = true;
        pending_.push_back(&entry);
    }
    const std::size_t count = entries_.size();
    handGroup();
    unsaved_ = 0;
    Log::warning("stored settings: " + file_.string() + " can be written again; its " +
                 std::to_string(count) + " values are being stored");
}

void StoredSettings::frameEnd(double realTimeSeconds) {
    haveFrameTime_ = true;
    lastFrameTime_ = realTimeSeconds;
    tryReopen(realTimeSeconds);
    emitWriterLog();
    if (pendingCount() == 0) return;
    // A clock that went backwards (a new app clock) counts as "long enough".
    if (haveCommitTime_ && realTimeSeconds >= lastCommitTime_ &&
        realTimeSeconds - lastCommitTime_ < kCommitInterval - kTimeSlack)
        return;
    // A writer that is behind gets the changes with a later group: they stay
    // pending here, where they cost nothing, instead of being copied onto
    // the waiting one.
    if (writer_ && !writer_->canTakeGroup()) return;
    handGroup();
}

}  // namespace engine
