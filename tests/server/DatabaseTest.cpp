// The store's addresses and schema versions: a file from the first,
// SQLite-only server is carried forward; a newer schema is refused.
#include "server/Database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "support/TempDataDir.h"

using server::Database;

namespace {

// Works through sqlite3 directly, so a file can be given a schema that Database would not make
// itself. sqlite3_open creates a missing file. A failed ASSERT leaves only this helper, not the
// calling test, and needs the void return type.
void exec(const std::string& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace

// Database::open does the migration itself; no further call is made before the version and the
// rows are checked.
TEST(Database, AFileFromTheFirstServerIsMigratedWithItsScores) {
    velimo_test::TempDir dir;
    const std::string file = (dir.path() / "old.db").string();
    // The schema the first server made, with one user and score in it.
    exec(file, R"sql(
        CREATE TABLE users(id TEXT PRIMARY KEY, username TEXT NOT NULL, last_seen INTEGER NOT NULL);
        CREATE TABLE scores(user_id TEXT NOT NULL, period INTEGER NOT NULL, score INTEGER NOT NULL,
            multiplier INTEGER NOT NULL, jumps INTEGER NOT NULL, reached_order INTEGER NOT NULL,
            PRIMARY KEY(user_id, period));
        CREATE TABLE words_done(user_id TEXT NOT NULL, day TEXT NOT NULL, PRIMARY KEY(user_id, day));
        INSERT INTO users VALUES('old', 'Old Timer', 1);
        INSERT INTO scores VALUES('old', 202501, 700, 4, 9, 41);
    )sql");
    std::string error;
    auto db = Database::open("sqlite:" + file, 4, error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->schemaVersion(), Database::latestVersion());
    auto c = db->acquire();
    // device_name is not in the old users table, so this query runs only if the migration added
    // the column, and the join finds a row only if both user and score were kept.
    const auto rows =
        c->run("SELECT username, device_name, score FROM users JOIN scores ON id = user_id");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text(0), "Old Timer");
    EXPECT_EQ(rows[0].text(1), "");  // the next device seen takes it
    EXPECT_EQ(rows[0].integer(2), 700);
    // New bests queue up behind the ones already reached.
    EXPECT_EQ(c->run("SELECT value FROM counters WHERE name = 'reached_order'").at(0).integer(0),
              41);
}

TEST(Database, AddressesAndSchemasItCannotServeAreRefused) {
    velimo_test::TempDir dir;
    const std::string file = (dir.path() / "new.db").string();
    // Version 999 stands for a schema beyond latestVersion(). The file has no other tables, so
    // this row is what marks it.
    exec(file,
         "CREATE TABLE schema_migrations(version BIGINT PRIMARY KEY, applied_at BIGINT NOT NULL);"
         "INSERT INTO schema_migrations VALUES(999, 0);");
    // In order: a newer schema, an empty path, another scheme, and a directory path with no
    // scheme. The std::string wrappers give the list one element type, which the loop needs to
    // deduce it.
    for (const std::string& address : {"sqlite:" + file, std::string("sqlite:"),
                                       std::string("mysql://x/y"), dir.path().string()}) {
        // Declared anew in each round, so a text left by the previous address cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(Database::open(address, 1, error)) << address;
        EXPECT_FALSE(error.empty()) << address;
    }
    std::string error;
    // The loop asks only for some message; this repeats the first address to check that its
    // message names the cause.
    EXPECT_FALSE(Database::open("sqlite:" + file, 1, error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}
