/*
 * Runs SQL over one libpq connection that the object owns from construction to destruction.
 * Statements with parameters go through run(), which reconnects if the link was lost, prepares
 * each statement text once per session, and turns the text results into typed columns. Transaction
 * starts and commits, counters and the schema lock are built on run(), while rollback() and
 * listen() call libpq directly. Notifications arrive on the same socket, so listen() must come
 * before awaitNotifications(). Failures other than a rollback's surface as std::runtime_error.
 */
#include <libpq-fe.h>
#include <poll.h>

#include <map>
#include <stdexcept>

#include "server/SqlConnection.h"

namespace server {

namespace {

// Built-in type OIDs, used both to declare parameters and to recognise integer columns in results.
constexpr Oid kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25;

class PostgresConnection final : public SqlConnection {
public:
    explicit PostgresConnection(const std::string& conninfo) {
        conn_ = PQconnectdb(conninfo.c_str());
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            // The message names host and database, never the password.
            const std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
            // The message belongs to the connection, so it is copied before this frees it. The
            // destructor does not run when a constructor throws, hence the release here.
            PQfinish(conn_);
            conn_ = nullptr;
            throw std::runtime_error("cannot connect to PostgreSQL: " + firstLine(why));
        }
        // Without this libpq prints server notices to stderr.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~PostgresConnection() override { PQfinish(conn_); }

    std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params) override {
        // PQstatus only reports what earlier calls found out: the call that meets a dead link
        // throws, and the next one reconnects.
        if (PQstatus(conn_) != CONNECTION_OK) {
            PQreset(conn_);
            // Prepared statements die with their session, so the old names would point at nothing.
            cache_.clear();
            if (PQstatus(conn_) != CONNECTION_OK)
                throw std::runtime_error("postgresql: " + firstLine(PQerrorMessage(conn_)));
        }
        // Sized up front and never grown, so the c_str() pointers kept in `values` stay valid
        // until the statement has run.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size(), nullptr);
        // A null parameter keeps a null pointer and type 0, which lets the server infer the type.
        std::vector<Oid> types(params.size(), 0);
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (const auto* v = std::get_if<std::int64_t>(&params[i])) {
                texts[i] = std::to_string(*v);
                values[i] = texts[i].c_str();
                types[i] = kInt8;
            } else if (const auto* t = std::get_if<std::string>(&params[i])) {
                values[i] = t->c_str();
                types[i] = kText;
            }
        }
        const std::string& name = prepared(sql, types);
        // The final 0 asks for text results. Parameters are text too, so libpq needs no lengths
        // and reads each up to its NUL.
        PGresult* res = PQexecPrepared(conn_, name.c_str(), static_cast<int>(params.size()),
                                       values.data(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const std::string why = firstLine(PQresultErrorMessage(res));
            PQclear(res);
            throw std::runtime_error("postgresql: " + why);
        }
        std::vector<SqlRow> rows;
        const int n = PQntuples(res), cols = PQnfields(res);
        rows.reserve(static_cast<std::size_t>(n));
        for (int r = 0; r < n; ++r) {
            SqlRow row;
            for (int c = 0; c < cols; ++c) {
                if (PQgetisnull(res, r, c)) {
                    row.columns.emplace_back(std::monostate{});
                    continue;
                }
                const Oid t = PQftype(res, c);
                const char* v = PQgetvalue(res, r, c);
                // Integers arrive as decimal digits. Types not listed here, numeric or boolean for
                // example, are handed on as the server's text.
                if (t == kInt8 || t == kInt4 || t == kInt2)
                    row.columns.emplace_back(static_cast<std::int64_t>(std::stoll(v)));
                else
                    row.columns.emplace_back(
                        std::string(v, static_cast<std::size_t>(PQgetlength(res, r, c))));
            }
            rows.push_back(std::move(row));
        }
        PQclear(res);
        return rows;
    }

    void begin() override { run("BEGIN", {}); }
    void commit() override { run("COMMIT", {}); }
    // Bypasses run(), which may throw or reconnect. PQclear accepts the null result a failed
    // PQexec can return.
    void rollback() noexcept override { PQclear(PQexec(conn_, "ROLLBACK")); }
    std::int64_t nextValue(const std::string& counter) override {
        // The counter "reached_order" reads the sequence reached_order_seq.
        return run("SELECT nextval(($1 || '_seq')::regclass)", {counter}).at(0).integer(0);
    }
    // SET LOCAL ends with the transaction, so this has effect only after begin().
    void relaxCommit() override { run("SET LOCAL synchronous_commit TO OFF", {}); }
    // Two processes starting together apply each migration once.
    void lockSchema() override { run("SELECT pg_advisory_xact_lock(7265011)", {}); }
    const char* dialect() const override { return "postgresql"; }

    void listen(const std::string& channel) override {
        // LISTEN takes no parameters, so the name is quoted into the text. Quoting also keeps its
        // case.
        char* name = PQescapeIdentifier(conn_, channel.c_str(), channel.size());
        if (!name) throw std::runtime_error("postgresql: " + firstLine(PQerrorMessage(conn_)));
        PGresult* res = PQexec(conn_, ("LISTEN " + std::string(name)).c_str());
        PQfreemem(name);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        const std::string why = ok ? "" : firstLine(PQresultErrorMessage(res));
        PQclear(res);
        if (!ok) throw std::runtime_error("postgresql listen: " + why);
    }

    std::vector<std::string> awaitNotifications(int timeoutMs) override {
        std::vector<std::string> payloads;
        const auto take = [&] {
            while (PGnotify* n = PQnotifies(conn_)) {
                payloads.emplace_back(n->extra ? n->extra : "");
                PQfreemem(n);
            }
        };
        // Earlier statements may have read notifications off the socket already; poll() would not
        // wake for those.
        take();
        if (!payloads.empty()) return payloads;
        pollfd p{PQsocket(conn_), POLLIN, 0};
        if (p.fd < 0) throw std::runtime_error("postgresql: the connection is gone");
        // A timeout skips the read and ends in an empty list.
        if (poll(&p, 1, timeoutMs) > 0 && !PQconsumeInput(conn_))
            throw std::runtime_error("postgresql: " + firstLine(PQerrorMessage(conn_)));
        if (PQstatus(conn_) != CONNECTION_OK)
            throw std::runtime_error("postgresql: the connection is gone");
        take();
        return payloads;
    }

private:
    static std::string firstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

    const std::string& prepared(const std::string& sql, const std::vector<Oid>& types) {
        // The key is the text alone: the parameter types of the first call hold for later ones.
        if (const auto it = cache_.find(sql); it != cache_.end()) return it->second;
        // Entries are only ever dropped all together, so the size gives an unused name: s1, then
        // s2.
        const std::string name = "s" + std::to_string(cache_.size() + 1);
        PGresult* res = PQprepare(conn_, name.c_str(), sql.c_str(), static_cast<int>(types.size()),
                                  types.data());
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        const std::string why = ok ? "" : firstLine(PQresultErrorMessage(res));
        PQclear(res);
        if (!ok) throw std::runtime_error("postgresql prepare: " + why);
        return cache_.emplace(sql, name).first->second;
    }

    PGconn* conn_ = nullptr;
    std::map<std::string, std::string> cache_;  // statement text -> prepared name
};

}  // namespace

std::unique_ptr<SqlConnection> SqlConnection::openPostgres(const std::string& conninfo) {
    return std::make_unique<PostgresConnection>(conninfo);
}

}  // namespace server
