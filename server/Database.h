#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/SqlConnection.h"

namespace server {

// The game server's store: SQLite (one file, the default) or PostgreSQL
// (several server processes may share one database), chosen by address:
//   sqlite:FILE   (a bare FILE or ":memory:" also means SQLite)
//   postgresql://user@host:port/dbname?...   (or postgres://)
// Opening applies the schema migrations that the database has not seen yet.
// Connections are lent one at a time, up to `connections`: SQLite reads in
// WAL mode beside its one writer at a time (an in-memory store has one
// connection), PostgreSQL as its server allows.
class Database {
public:
    // Schema versions in order; each entry is applied once, in one transaction.
    static int latestVersion();

    // Null with `error` set when the address is unusable or the store fails to open.
    static std::unique_ptr<Database> open(const std::string& address, int connections,
                                          std::string& error);

    class Lease {
    public:
        Lease(Database& db, std::unique_ptr<SqlConnection> c) : db_(&db), c_(std::move(c)) {}
        Lease(Lease&& o) noexcept = default;
        ~Lease();
        SqlConnection* operator->() { return c_.get(); }
        SqlConnection& operator*() { return *c_; }

    private:
        Database* db_;
        std::unique_ptr<SqlConnection> c_;
    };
    Lease acquire();
    // A connection of its own, outside the pool (one that listens).
    std::unique_ptr<SqlConnection> connectAlone() { return connect(); }

    bool isPostgres() const { return postgres_; }
    int schemaVersion() const { return version_; }

    // SQLite only: a consistent copy of the live database into `file`, taken
    // with SQLite's online backup while the server keeps serving.
    static bool backupSqlite(const std::string& address, const std::string& file,
                             std::string& error);
    // The SQLite file an address names, or "" for PostgreSQL.
    static std::string sqlitePath(const std::string& address);

private:
    Database() = default;
    std::unique_ptr<SqlConnection> connect();
    void migrate(SqlConnection& c);

    std::string address_;
    bool postgres_ = false;
    int capacity_ = 1;
    int open_ = 0;
    int version_ = 0;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    std::shared_ptr<std::mutex> sqliteWriter_ = std::make_shared<std::mutex>();
};

}  // namespace server
