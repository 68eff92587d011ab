/*
 * Runs SQL on one SQLite connection and hands the rows back as copied values. A statement is
 * compiled on first use and cached by its text; run() then binds, steps and resets it. Writers in
 * the process take turns on a shared mutex: run() locks it for a lone write, while begin() keeps
 * it until commit() or rollback(). The cache and the transaction state have no lock of their own,
 * so one thread at a time may use a connection.
 */
#include <sqlite3.h>

#include <map>
#include <stdexcept>

#include "server/SqlConnection.h"

namespace server {

// Text is parsed as far as it is a number: "42abc" gives 42. NULL, a column past the end, text
// without a number and an overflow all give 0, so a caller cannot tell these from a stored 0.
std::int64_t SqlRow::integer(std::size_t i) const {
    if (i >= columns.size()) return 0;
    if (const auto* v = std::get_if<std::int64_t>(&columns[i])) return *v;
    if (const auto* t = std::get_if<std::string>(&columns[i])) {
        try {
            return std::stoll(*t);
        } catch (...) {
            return 0;
        }
    }
    return 0;
}

// An integer 42 comes back as "42"; NULL and a column past the end come back as an empty string.
std::string SqlRow::text(std::size_t i) const {
    if (i >= columns.size()) return {};
    if (const auto* t = std::get_if<std::string>(&columns[i])) return *t;
    if (const auto* v = std::get_if<std::int64_t>(&columns[i])) return std::to_string(*v);
    return {};
}

namespace {

class SqliteConnection final : public SqlConnection {
public:
    // Without a given mutex the connection makes its own, so writer_ is never null; only
    // connections handed the same one wait for each other.
    SqliteConnection(const std::string& path, std::shared_ptr<std::mutex> writer)
        : writer_(writer ? std::move(writer) : std::make_shared<std::mutex>()) {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK) {
            // SQLite usually gives a handle even when opening fails. The message has to be copied
            // out of it before the close, and the close has to be here because a constructor that
            // throws runs no destructor.
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw std::runtime_error("cannot open the database " + path + ": " + why);
        }
        // For locks the mutex does not cover, such as another process's: wait up to 5000 ms before
        // failing. Set first, since the switch to WAL below can meet a lock too.
        sqlite3_busy_timeout(db_, 5000);
        run("PRAGMA journal_mode=WAL", {});
        run("PRAGMA synchronous=NORMAL", {});
    }
    ~SqliteConnection() override {
        // Statements go first: sqlite3_close refuses to close a connection that still has some.
        for (auto& [sql, s] : cache_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params) override {
        sqlite3_stmt* s = prepared(sql);
        // A write outside a transaction takes the writer for itself.
        std::unique_lock<std::mutex> write;
        // Inside a transaction held_ already owns the mutex, and locking it again from the same
        // thread would be undefined.
        if (!inTransaction_ && !sqlite3_stmt_readonly(s)) write = std::unique_lock(*writer_);
        sqlite3_reset(s);
        // A reset keeps the old bindings, so without this a cached statement could run with a
        // value from an earlier call.
        sqlite3_clear_bindings(s);
        for (std::size_t i = 0; i < params.size(); ++i) {
            // "$1" is a named parameter to SQLite: look its slot up by name.
            const int slot = sqlite3_bind_parameter_index(s, ("$" + std::to_string(i + 1)).c_str());
            if (slot == 0) continue;
            // SQLITE_TRANSIENT makes SQLite copy the text, so the statement keeps no pointer into
            // `params`.
            if (const auto* v = std::get_if<std::int64_t>(&params[i]))
                sqlite3_bind_int64(s, slot, *v);
            else if (const auto* t = std::get_if<std::string>(&params[i]))
                sqlite3_bind_text(s, slot, t->data(), static_cast<int>(t->size()),
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(s, slot);
        }
        std::vector<SqlRow> rows;
        for (;;) {
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) {
                // Copied before the reset and before the exception leaves, as later calls on the
                // connection may overwrite the message.
                const std::string why = sqlite3_errmsg(db_);
                sqlite3_reset(s);
                throw std::runtime_error("sqlite: " + why);
            }
            SqlRow row;
            const int n = sqlite3_column_count(s);
            for (int c = 0; c < n; ++c) {
                switch (sqlite3_column_type(s, c)) {
                    case SQLITE_INTEGER:
                        row.columns.emplace_back(sqlite3_column_int64(s, c));
                        break;
                    case SQLITE_NULL:
                        row.columns.emplace_back(std::monostate{});
                        break;
                    // Reals and blobs are read as text too. sqlite3_column_text comes before
                    // sqlite3_column_bytes because it may convert the value, and the length must
                    // be that of the converted text.
                    default: {
                        const auto* p = sqlite3_column_text(s, c);
                        row.columns.emplace_back(
                            p ? std::string(reinterpret_cast<const char*>(p),
                                            static_cast<std::size_t>(sqlite3_column_bytes(s, c)))
                              : std::string());
                    }
                }
            }
            rows.push_back(std::move(row));
        }
        // Ends the statement, so that outside a transaction it no longer holds its read snapshot.
        sqlite3_reset(s);
        return rows;
    }

    void begin() override {
        std::unique_lock lock(*writer_);
        // Set before BEGIN runs, or run() could try to lock the mutex this function already holds.
        inTransaction_ = true;
        try {
            run("BEGIN IMMEDIATE", {});
        } catch (...) {
            inTransaction_ = false;
            throw;
        }
        // Kept only once BEGIN has succeeded; on a throw the local lock releases the mutex by
        // itself.
        held_ = std::move(lock);
    }
    // If COMMIT throws, end() is not reached and the mutex stays held. The caller must then call
    // rollback(), as SqlTransaction's destructor does.
    void commit() override {
        run("COMMIT", {});
        end();
    }
    // Goes past run(), which can throw. The result is ignored and the mutex released either way.
    void rollback() noexcept override {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        end();
    }
    // One statement raises and reads the counter, so no other writer gets in between: a stored 7
    // becomes 8 and 8 is returned. In a transaction, a rollback takes the step back as well.
    std::int64_t nextValue(const std::string& counter) override {
        const auto rows =
            run("UPDATE counters SET value = value + 1 WHERE name = $1 RETURNING value", {counter});
        if (rows.empty()) throw std::runtime_error("sqlite: no counter " + counter);
        return rows[0].integer(0);
    }
    void lockSchema() override {}  // BEGIN IMMEDIATE already holds the write lock
    const char* dialect() const override { return "sqlite"; }

private:
    // The key is the whole SQL text and entries stay until the connection closes, so values belong
    // in `params`: each different text adds a statement. A text that fails to compile is not
    // cached.
    sqlite3_stmt* prepared(const std::string& sql) {
        if (const auto it = cache_.find(sql); it != cache_.end()) return it->second;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
        cache_.emplace(sql, s);
        return s;
    }

    void end() noexcept {
        inTransaction_ = false;
        if (held_.owns_lock()) held_.unlock();
    }

    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> cache_;
    std::shared_ptr<std::mutex> writer_;
    std::unique_lock<std::mutex> held_;  // while a transaction is open
    bool inTransaction_ = false;
};

}  // namespace

std::unique_ptr<SqlConnection> SqlConnection::openSqlite(const std::string& path,
                                                         std::shared_ptr<std::mutex> writer) {
    return std::make_unique<SqliteConnection>(path, std::move(writer));
}

}  // namespace server
