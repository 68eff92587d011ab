#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace server {

// A bound value: SQL NULL, a 64-bit integer or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, std::string>;

struct SqlRow {
    std::vector<SqlValue> columns;
    std::int64_t integer(std::size_t i) const;
    std::string text(std::size_t i) const;
};

// One connection to the game's database. Statements are written once, in
// the SQL both stores speak, with $1, $2... placeholders; each is prepared
// on first use and kept, and every value goes in bound, never spliced in.
// Failures throw std::runtime_error.
class SqlConnection {
public:
    virtual ~SqlConnection() = default;

    virtual std::vector<SqlRow> run(const std::string& sql,
                                    const std::vector<SqlValue>& params = {}) = 0;
    // A write transaction; SQLite takes its write lock at once.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
    // The next number of a counter of the schema ("reached_order"): SQLite
    // counts in a table (it writes one at a time anyway), PostgreSQL in a
    // sequence, which holds no lock until the transaction ends.
    virtual std::int64_t nextValue(const std::string& counter) = 0;
    // The current transaction need not wait for its commit to reach the disk
    // (counters whose last few updates may be lost in a crash).
    virtual void relaxCommit() {}
    // Serialises schema changes between processes, for the current transaction.
    virtual void lockSchema() = 0;
    virtual const char* dialect() const = 0;  // "sqlite" or "postgresql"

    // PostgreSQL's notifications, on a connection of their own: listen to
    // `channel` (a plain name), then wait up to `timeoutMs` for payloads
    // notified on it. SQLite has none. Throws when the connection is lost.
    virtual void listen(const std::string& channel) { (void)channel; }
    virtual std::vector<std::string> awaitNotifications(int timeoutMs) {
        (void)timeoutMs;
        return {};
    }

    // Connections to one SQLite file share `writer`: a write waits for it in
    // this process instead of sleeping on the file's lock.
    static std::unique_ptr<SqlConnection> openSqlite(const std::string& path,
                                                     std::shared_ptr<std::mutex> writer);
    static std::unique_ptr<SqlConnection> openPostgres(const std::string& conninfo);
};

// Rolls back unless committed.
class SqlTransaction {
public:
    explicit SqlTransaction(SqlConnection& c) : c_(c) { c_.begin(); }
    ~SqlTransaction() {
        if (!done_) c_.rollback();
    }
    SqlTransaction(const SqlTransaction&) = delete;
    SqlTransaction& operator=(const SqlTransaction&) = delete;
    void commit() {
        c_.commit();
        done_ = true;
    }

private:
    SqlConnection& c_;
    bool done_ = false;
};

}  // namespace server
