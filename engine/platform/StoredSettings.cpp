#include "engine/platform/StoredSettings.h"
#include "engine/core/World.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/core/Log.h"
#include "engine/core/Threads.h"
#include "engine/core/World.h"
#include "engine/platform/DataDirectory.h"

namespace engine {
namespace {

// Float sums of frame times (12 frames of 1/60 s) land a hair under 0.2.
constexpr double kTimeSlack = 1e-6;
constexpr int kBusyTimeoutMs = 100;
// A failing commit is tried again after this long, or with the next group.
constexpr auto kRetryDelay = std::chrono::seconds(1);

// The process's world keeps its store in a static, so it commits at exit; a
// world of its own has its own store, closed with the world.
struct WorldStore {
    std::unique_ptr<StoredSettings> slot;
};
std::unique_ptr<StoredSettings>& instanceSlot() {
    World& world = World::get();
    if (&world != &World::process()) return world.context<WorldStore>().slot;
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

    // Room for the usual groups from the start: how many keys a group holds
    // depends on timing (a busy writer takes it a frame later), and the
    // steady frame must not allocate when one more key comes along.
    Batch() {
        changes.resize(16);
        for (Change& c : changes) {
            c.key.reserve(128);
            c.value.reserve(256);
        }
    }

    bool empty() const { return !clearAll && used == 0; }
    void reset() {
        clearAll = false;
        used = 0;
    }
    void add(const std::string& key, const std::string& value, bool present) {
        if (used == changes.size()) changes.emplace_back();
        // Groups list their keys in the order they changed: a spare buffer
        // already big enough is moved into place, so a long value (the game
        // document) does not make a short one's buffer grow.
        if (changes[used].value.capacity() < value.size() ||
            changes[used].key.capacity() < key.size())
            for (std::size_t k = used + 1; k < changes.size(); ++k)
                if (changes[k].value.capacity() >= value.size() &&
                    changes[k].key.capacity() >= key.size()) {
                    std::swap(changes[used], changes[k]);
                    break;
                }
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
    sqlite3_stmt* noteGroup = nullptr;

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
            noteGroup = std::exchange(o.noteGroup, nullptr);
        }
        return *this;
    }
    ~Connection() { close(); }

    void close() {
        for (sqlite3_stmt** s :
             {&begin, &commit, &rollback, &upsert, &erase, &eraseAll, &noteGroup})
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
        // The number of the last group written, so the side file's records
        // that are already in the database are not applied again.
        if ((rc = runOnce("CREATE TABLE IF NOT EXISTS groups("
                          "id INTEGER PRIMARY KEY CHECK(id = 0), last INTEGER NOT NULL)",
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
            (rc = prepare("DELETE FROM settings", &eraseAll)) != SQLITE_OK ||
            (rc = prepare("INSERT INTO groups(id, last) VALUES(0, ?1) "
                          "ON CONFLICT(id) DO UPDATE SET last = excluded.last",
                          &noteGroup)) != SQLITE_OK)
            return fail(rc);
        if (load && (rc = loadInto(*load)) != SQLITE_OK) return fail(rc);
        Result r;
        r.ok = true;
        return r;
    }

    // The number of the last group in the database; 0 when none was noted.
    std::uint64_t lastGroup() {
        std::string text;
        if (runOnce("SELECT last FROM groups WHERE id = 0", &text) != SQLITE_OK) return 0;
        return std::strtoull(text.c_str(), nullptr, 10);
    }

    // Reads a file that cannot be written: plainly read-only first, then as an
    // immutable file (no -shm or -wal needed: a full disk or a read-only
    // folder), which misses only what a crash left in the WAL.
    Result openForReading(const std::filesystem::path& file, Plain& load, std::uint64_t& group) {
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
                    group = lastGroup();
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

    // One transaction with every change of the batch, noted as group `group`.
    int write(const Batch& batch, std::uint64_t group) {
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
        sqlite3_bind_int64(noteGroup, 1, static_cast<sqlite3_int64>(group));
        if ((rc = runToEnd(noteGroup)) != SQLITE_DONE) return failed(rc);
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

// --- the side file ------------------------------------------------------------
//
// Records of changes that secure() handed to the writer, appended by the main
// thread in one write each: a kill of the process cannot lose what a finished
// write() put in the page cache, so the next open applies every record whose
// group the database does not have. Each record: "VSG1", the body's length,
// the body, its FNV-1a hash (a torn or foreign tail ends the reading). Body:
// group number, clear-all flag, change count, then per change a present flag
// and the length-prefixed key and value.

constexpr char kSideMagic[4] = {'V', 'S', 'G', '1'};

void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void putU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
std::uint64_t getLE(const char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}
std::uint64_t fnv1a(const char* p, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i)
        h = (h ^ static_cast<unsigned char>(p[i])) * 0x100000001b3ull;
    return h;
}

// Starts a record in `out` (cleared); addSideChange() per change, then endSideRecord().
void beginSideRecord(std::string& out, std::uint64_t group, bool clearAll) {
    out.clear();
    out.append(kSideMagic, 4);
    putU32(out, 0);  // body length, filled in at the end
    putU64(out, group);
    out += static_cast<char>(clearAll ? 1 : 0);
    putU32(out, 0);  // change count
}
void addSideChange(std::string& out, const std::string& key, const std::string& value,
                   bool present) {
    out += static_cast<char>(present ? 1 : 0);
    putU32(out, static_cast<std::uint32_t>(key.size()));
    out += key;
    putU32(out, static_cast<std::uint32_t>(present ? value.size() : 0));
    if (present) out += value;
}
void endSideRecord(std::string& out, std::uint32_t changes) {
    const std::size_t body = out.size() - 8;
    for (int i = 0; i < 4; ++i) {
        out[4 + i] = static_cast<char>((body >> (8 * i)) & 0xff);
        out[8 + 8 + 1 + i] = static_cast<char>((changes >> (8 * i)) & 0xff);
    }
    putU64(out, fnv1a(out.data() + 8, body));
}

struct SideRecord {
    std::uint64_t group = 0;
    Batch changes;
};

// Every whole record of the side file, in order. The groups never go down
// within one run of records: a lower one is the stale tail left behind when
// the writing went back to the start of the file, and ends the reading.
std::vector<SideRecord> readSideFile(const std::string& path) {
    std::vector<SideRecord> out;
    std::ifstream in(path, std::ios::binary);
    if (!in) return out;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t at = 0;
    while (text.size() - at >= 8 && std::memcmp(text.data() + at, kSideMagic, 4) == 0) {
        const std::size_t body = getLE(text.data() + at + 4, 4);
        if (body < 13 || text.size() - at - 8 < body + 8) break;
        const char* b = text.data() + at + 8;
        if (getLE(b + body, 8) != fnv1a(b, body)) break;
        SideRecord r;
        r.group = getLE(b, 8);
        r.changes.clearAll = b[8] != 0;
        const std::uint64_t count = getLE(b + 9, 4);
        std::size_t pos = 13;
        bool whole = true;
        for (std::uint64_t i = 0; i < count && whole; ++i) {
            whole = false;
            if (body - pos < 5) break;
            const bool present = b[pos] != 0;
            const std::size_t klen = getLE(b + pos + 1, 4);
            pos += 5;
            if (body - pos < klen + 4) break;
            std::string key(b + pos, klen);
            pos += klen;
            const std::size_t vlen = getLE(b + pos, 4);
            pos += 4;
            if (body - pos < vlen) break;
            r.changes.add(key, std::string(b + pos, vlen), present);
            pos += vlen;
            whole = true;
        }
        if (!whole || (!out.empty() && r.group < out.back().group)) break;
        out.push_back(std::move(r));
        at += 8 + body + 8;
    }
    return out;
}

bool writeAllAt(int fd, const std::string& bytes, off_t at) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// --- the writer thread ----------------------------------------------------------

// Owns the connection from the open on. The main thread hands it groups
// (merged while one is being written) and may wait for them; the writer
// writes, checkpoints the WAL, and keeps a failed group for the next try.
// Log lines go back to the main thread, which prints them.
class StoredSettings::Writer {
public:
    // Groups are written as number `firstGroup` + the group's number in this process.
    Writer(std::filesystem::path file, Connection connection, Plain state, std::uint64_t firstGroup)
        : file_(std::move(file)),
          conn_(std::move(connection)),
          state_(std::move(state)),
          groupBase_(firstGroup) {
        sqlite3_wal_hook(conn_.db, &Writer::onWal, this);  // replaces the auto-checkpoint
        largestWal_ = fileSize(walPath_);
        if constexpr (kHasThreads) thread_ = std::thread([this] { run(); });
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
        if constexpr (kHasThreads) {
            work_.notify_all();
            thread_.join();
        } else {
            writeInline();
        }
        conn_.close();  // the last connection: checkpoints and removes the WAL
    }

    // The main thread's group under construction; submit() hands it over.
    Batch& outgoing() { return outgoing_; }
    // Hands the group that `fill` puts into the outgoing batch, unless the
    // writer holds the mutex or has not taken the last group yet (it is
    // behind, or retrying a failed one): then nothing is filled and false.
    // Without a thread the group is written at once (a failed one goes again with it).
    template <class Fill>
    bool submitIfIdle(Fill&& fill) {
        {
            std::unique_lock lock(mutex_, std::try_to_lock);
            if (!lock.owns_lock() || (kHasThreads && !queued_.empty())) return false;
            fill(outgoing_);
            if (queued_.empty())
                std::swap(queued_, outgoing_);
            else
                queued_.append(outgoing_);
            outgoing_.reset();
            ++handed_;
        }
        // Woken after the unlock, the writer does not run into the frame's lock.
        work_.notify_all();
        if constexpr (!kHasThreads) writeInline();
        return true;
    }

    std::uint64_t submit() {
        std::uint64_t handed = 0;
        {
            std::lock_guard lock(mutex_);
            if (queued_.empty())
                std::swap(queued_, outgoing_);  // the usual case: no copy
            else
                queued_.append(outgoing_);  // the writer is behind or retrying
            outgoing_.reset();
            handed = ++handed_;
            work_.notify_all();
        }
        if constexpr (!kHasThreads) writeInline();
        return handed;
    }

    // Waits until everything handed over so far was tried (a group that failed
    // before is tried once more); true when it is all on disk.
    bool flush() {
        if constexpr (!kHasThreads) {
            writeInline();  // a group that failed before goes once more
            std::lock_guard lock(mutex_);
            return onDisk_ >= handed_;
        }
        std::unique_lock lock(mutex_);
        if (persistent_ && !queued_.empty() && tried_ >= handed_) {
            ++handed_;  // wakes a writer that waits to retry
            work_.notify_all();
        }
        const std::uint64_t id = handed_;
        done_.wait(lock, [&] { return tried_ >= id || !persistent_; });
        return onDisk_ >= id;
    }

    std::uint64_t handed() const { return handed_; }
    std::uint64_t onDisk() const { return onDisk_; }
    std::int64_t largestWal() const {
        std::lock_guard lock(mutex_);
        return largestWal_;
    }
    bool persistent() const {
        std::lock_guard lock(mutex_);
        return persistent_;
    }

    // Without `wait`, nothing when the writer holds the mutex (the lines come later).
    std::vector<std::pair<Log::Level, std::string>> takeLog(bool wait) {
        std::unique_lock lock(mutex_, std::defer_lock);
        if (wait)
            lock.lock();
        else if (!lock.try_lock())
            return {};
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
    bool recoverFromCorruption(const std::string& why, std::uint64_t group) {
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
            const int code = conn_.write(all, group);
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
    bool write(const Batch& batch, std::uint64_t upTo, std::string& why) {
        if (!conn_.db) return false;
        const std::uint64_t group = groupBase_ + upTo;
        int code = conn_.write(batch, group);
        if (code != SQLITE_OK && !isCorruption(code)) {
            checkpoint();
            code = conn_.write(batch, group);
        }
        if (code == SQLITE_OK) {
            if (walFrames_ >= kCheckpointFrames) checkpoint();
            noteWalSize();
            return true;
        }
        why = conn_.lastWhy;
        if (isCorruption(code)) return recoverFromCorruption(why, group);
        return false;
    }

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return stop_ || !queued_.empty(); });
            if (queued_.empty()) break;  // stopping with nothing left
            const std::uint64_t upTo = handed_;
            std::string why;
            const bool ok = writeQueued(lock, why);
            if (!ok && persistent_) {
                if (stop_) {
                    logLostAtExit(why);
                    break;
                }
                work_.wait_for(lock, kRetryDelay, [&] { return stop_ || handed_ > upTo; });
            }
        }
    }

    // Without a thread: the queued group is written now, on the caller's.
    void writeInline() {
        std::unique_lock lock(mutex_);
        if (queued_.empty()) return;
        std::string why;
        if (!writeQueued(lock, why) && persistent_ && stop_) logLostAtExit(why);
    }

    void logLostAtExit(const std::string& why) {
        log_.emplace_back(Log::Level::Error,
                          where() + ": the last " + std::to_string(queued_.used) +
                              " changes could not be stored at exit (" + why + ")");
    }

    // Writes what is queued (the lock held, released during the write);
    // true when it is on disk.
    bool writeQueued(std::unique_lock<std::mutex>& lock, std::string& why) {
        std::swap(inFlight_, queued_);
        queued_.reset();
        const Batch& batch = inFlight_;
        const std::uint64_t upTo = handed_;
        const bool persistent = persistent_;
        lock.unlock();

        batch.applyTo(state_);
        const bool ok = persistent && write(batch, upTo, why);

        lock.lock();
        tried_ = upTo;
        if (ok || !persistent_) {
            // Memory only (the store could not be kept): nothing to retry.
            if (ok) onDisk_ = upTo;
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
        return ok;
    }

    const pid_t owner_ = ::getpid();
    const std::filesystem::path file_;
    const std::string walPath_ = file_.string() + "-wal";
    Connection conn_;  // writer thread only, once running
    Batch inFlight_;   // the batch being written; writer thread only
    Batch outgoing_;   // the group being formed; main thread only
    Plain state_;      // every entry as the groups so far leave it; writer thread only
    const std::uint64_t groupBase_;
    int walFrames_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable work_, done_;
    Batch queued_;
    // Written under the mutex; handed_ and onDisk_ also read without it, so
    // the frame never waits for a writer that holds the mutex.
    std::atomic<std::uint64_t> handed_{0}, onDisk_{0};
    std::uint64_t tried_ = 0;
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
    const bool allOnDisk = writer_ && writer_->flush();
    if (writer_) writer_->stop();  // waits for the last group, retried once on failure
    emitWriterLog();               // before the writer goes: its exit line is in it
    // A writer that fell back to memory only dropped what it was handed.
    const bool dropped = writer_ && !writer_->persistent() && writer_->handed() > writer_->onDisk();
    writer_.reset();
    if (unsaved_ > 0 || dropped)
        Log::warning("stored settings: " + file_.string() +
                     ": the progress of this run since the store stopped being writable was not "
                     "saved");
    if (sideFd_ >= 0) {
        if (allOnDisk && ::ftruncate(sideFd_, 0) != 0) {
        }  // a record left over is only applied again
        ::close(sideFd_);
    }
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

std::string StoredSettings::sidePath() const {
    return file_.string() + "-secured";
}

bool StoredSettings::applySideFile(std::uint64_t inDatabase) {
    groupBase_ = inDatabase;
    bool applied = false;
    for (const SideRecord& r : readSideFile(sidePath())) {
        groupBase_ = std::max(groupBase_, r.group);
        if (r.group <= inDatabase) continue;
        applied = true;
        if (r.changes.clearAll) removeAll();
        for (std::size_t i = 0; i < r.changes.used; ++i) {
            const Batch::Change& c = r.changes.changes[i];
            if (c.present)
                set(c.key, c.value);
            else
                remove(c.key);
        }
    }
    return applied;
}

void StoredSettings::open() {
    namespace fs = std::filesystem;
    const std::string where = "stored settings: " + file_.string();
    if (const long holder = takeLock(); holder != 0) {
        // Another process plays on this folder: read its store, write nothing.
        Plain values;
        Connection reader;
        std::uint64_t inDatabase = 0;
        if (reader.openForReading(file_, values, inDatabase).ok) {
            for (auto& [key, value] : values) {
                Slot& slot = entries_[key];
                slot.value = std::move(value);
                slot.present = true;
            }
            applySideFile(inDatabase);  // in memory only: the side file is the other's
            pending_.clear();
            clearAllPending_ = false;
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
        const std::uint64_t inDatabase = conn.lastGroup();
        const bool replayed = applySideFile(inDatabase);
        writer_ = std::make_unique<Writer>(file_, std::move(conn), std::move(state), groupBase_);
        // The records' changes reach the database before anything new does.
        if (replayed && !save()) return;
        // Written at sideBytes_, not appended: once the database has caught
        // up the writing goes back to the start instead of truncating, which
        // frees blocks and may wait for the disk (a discard) on the frame.
        sideFd_ = ::open(sidePath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (sideFd_ >= 0 && ::ftruncate(sideFd_, 0) != 0) {
            ::close(sideFd_);
            sideFd_ = -1;
        }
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
        std::uint64_t inDatabase = 0;
        const Connection::Result read = reader.openForReading(file_, values, inDatabase);
        if (read.ok) {
            for (auto& [key, value] : values) {
                Slot& slot = entries_[key];
                slot.value = std::move(value);
                slot.present = true;
            }
            applySideFile(inDatabase);  // in memory only; the file stays for a later start
            pending_.clear();
            clearAllPending_ = false;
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
    changedSinceSecure_ = true;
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
    changedSinceSecure_ = true;
    if (!slot.dirty) {
        slot.dirty = true;
        pending_.push_back(&*it);
    }
}

void StoredSettings::removeAll() {
    pending_.clear();
    entries_.clear();
    clearAllPending_ = true;
    changedSinceSecure_ = true;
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
// With `onlyIfIdle` nothing waits: a busy writer leaves them pending (false).
bool StoredSettings::handGroup(bool onlyIfIdle) {
    if (pendingCount() == 0) return true;
    auto fill = [this](Batch* batch) {
        if (haveFrameTime_) {
            haveCommitTime_ = true;
            lastCommitTime_ = lastFrameTime_;
        }
        if (batch) batch->clearAll = clearAllPending_;
        for (Map::value_type* entry : pending_) {
            Slot& slot = entry->second;
            slot.dirty = false;
            if (batch) batch->add(entry->first, slot.value, slot.present);
            if (!slot.present) entries_.erase(entries_.find(entry->first));
        }
        pending_.clear();
        clearAllPending_ = false;
    };
    if (!writer_) {
        unsaved_ += pendingCount();
        fill(nullptr);
        return true;
    }
    const bool unsecured = changedSinceSecure_;
    if (onlyIfIdle && !writer_->submitIfIdle([&](Batch& batch) { fill(&batch); })) return false;
    if (!onlyIfIdle) {
        fill(&writer_->outgoing());
        writer_->submit();
    }
    if (unsecured) {
        // Secure again only through the database, once it has this group.
        unsecuredGroup_ = writer_->handed();
        changedSinceSecure_ = false;
    }
    return true;
}

void StoredSettings::emitWriterLog(bool wait) {
    if (!writer_) return;
    for (auto& [level, line] : writer_->takeLog(wait)) {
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

bool StoredSettings::secure() {
    if (!writer_ || sideFd_ < 0) return save();
    const std::uint64_t handed = writer_->handed();
    const bool inFlight = writer_->onDisk() < handed;
    if (pendingCount() == 0 && !inFlight) return true;
    // The group that will carry these changes: the next one, or the one in flight.
    const std::uint64_t group = handed + (pendingCount() ? 1 : 0);
    if (inFlight) {
        // A group the database may not get before a kill: the record carries
        // every entry, so it stands for that group too.
        beginSideRecord(sideRecord_, groupBase_ + group, true);
        std::uint32_t n = 0;
        for (const auto& [key, slot] : entries_) {
            if (!slot.present) continue;
            addSideChange(sideRecord_, key, slot.value, true);
            ++n;
        }
        endSideRecord(sideRecord_, n);
    } else {
        beginSideRecord(sideRecord_, groupBase_ + group, clearAllPending_);
        for (const Map::value_type* entry : pending_)
            addSideChange(sideRecord_, entry->first, entry->second.value, entry->second.present);
        endSideRecord(sideRecord_, static_cast<std::uint32_t>(pending_.size()));
    }
    if (!writeAllAt(sideFd_, sideRecord_, static_cast<off_t>(sideBytes_))) return save();
    sideBytes_ += static_cast<std::int64_t>(sideRecord_.size());
    lastSecured_ = group;
    changedSinceSecure_ = false;
    if (inFlight) unsecuredGroup_ = 0;  // the record stands for the groups in flight too
    haveCommitTime_ = false;            // the next frame end hands the group over
    return true;
}

bool StoredSettings::isSecured() const {
    if (!writer_) return !changedSinceSecure_;  // memory only: nothing changed is kept
    return !changedSinceSecure_ && writer_->onDisk() >= unsecuredGroup_;
}

void StoredSettings::flushForLifecycle() {
    save();
}

void StoredSettings::handOver() {
    // Off the writer's lock like a frame end: a busy writer gets the group at
    // the next frame end, which then does not wait for the interval.
    handOverDue_ = !handGroup(true);
    emitWriterLog(false);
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
    groupBase_ = conn.lastGroup();
    // Without a side file until the next start: its changes are secured by the database only.
    writer_ = std::make_unique<Writer>(file_, std::move(conn), std::move(onDisk), groupBase_);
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
    emitWriterLog(false);
    // The side file is started again only once the database has every group
    // it stands for; what is left behind the next records is read as stale.
    if (sideBytes_ > kSideFileLimit && writer_ && writer_->onDisk() >= lastSecured_) sideBytes_ = 0;
    if (pendingCount() == 0) {
        handOverDue_ = false;
        return;
    }
    // A clock that went backwards (a new app clock) counts as "long enough".
    if (!handOverDue_ && haveCommitTime_ && realTimeSeconds >= lastCommitTime_ &&
        realTimeSeconds - lastCommitTime_ < kCommitInterval - kTimeSlack)
        return;
    // A writer that is behind (or holds its mutex) gets the changes with a
    // later group: they stay pending here, where they cost nothing, instead
    // of being copied onto the waiting one, and the frame does not wait.
    if (handGroup(true)) handOverDue_ = false;
}

}  // namespace engine
