#include "engine/platform/StoredSettings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <thread>

#include "engine/core/Log.h"
#include "support/TempDataDir.h"

using engine::Log;
using engine::LogCapture;
using engine::StoredSettings;
using velimo_test::TempDataDir;
namespace fs = std::filesystem;

namespace {

// A second, independent connection: what is really in the database file.
class DirectReader {
public:
    explicit DirectReader(const fs::path& file) {
        // SQLite usually hands back a handle even when opening fails, so that handle is closed
        // too. The null left behind is what ok() reports, and the destructor's sqlite3_close
        // accepts it as a no-op.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~DirectReader() { sqlite3_close(db_); }
    bool ok() const { return db_ != nullptr; }

    // The result keeps two cases apart: nullopt when no row was found or the query could not be
    // prepared, and an empty string when the row exists with an empty value.
    std::optional<std::string> get(const std::string& key) {
        sqlite3_stmt* stmt = nullptr;
        std::optional<std::string> out;
        if (sqlite3_prepare_v2(db_, "SELECT value FROM settings WHERE key = ?1", -1, &stmt,
                               nullptr) != SQLITE_OK)
            return out;
        // Binding the key with its length, instead of splicing it into the SQL, lets quotes,
        // semicolons and the empty key work as plain data.
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            // The pointer is null for a zero-length blob, and building a std::string from null is
            // undefined, hence the "" fallback. Taking the length from sqlite3_column_bytes keeps
            // zero bytes inside the value.
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
            out = std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
        }
        // The column pointer belongs to the statement, so the bytes must be copied into out before
        // this call.
        sqlite3_finalize(stmt);
        return out;
    }

    int count() {
        sqlite3_stmt* stmt = nullptr;
        // Stays -1 when the query fails, so a failure cannot pass for an empty table, which gives
        // 0.
        int n = -1;
        if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM settings", -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            n = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        return n;
    }

    std::string pragma(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // Also reached when preparing failed; stmt is then null, which sqlite3_finalize ignores.
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// Opens a new connection for each call, so the answer is what is committed at that moment, with
// nothing taken from the store's memory.
std::optional<std::string> onDisk(const fs::path& file, const std::string& key) {
    DirectReader reader(file);
    return reader.get(key);
}

// Counts Error lines only; a test that wants no other output either must check log.lines() itself.
int errorLines(const LogCapture& log) {
    int n = 0;
    for (const auto& l : log.lines())
        if (l.level == Log::Level::Error) ++n;
    return n;
}

// Finds what the store has set aside, files and directories alike, by the start of the name. A
// "-wal" companion is skipped so that one damaged database counts as one copy.
std::vector<fs::path> corruptCopies(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("settings.db.corrupt-", 0) == 0 &&
            e.path().filename().string().find("-wal") == std::string::npos)
            out.push_back(e.path());
    return out;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds a value of exactly size bytes: a fixed 27-character opening, then fill up to the end. Two
// documents with different fills therefore differ from byte 28 on. The text is not complete JSON,
// as the tests only compare bytes.
std::string document(char fill, std::size_t size = 2048) {
    std::string doc = "{\"upgrades\":{},\"missions\":{";
    doc.resize(size, fill);
    return doc;
}

// A frame end leaves the group pending while the writer holds its lock (a
// later frame end hands it over): ends the frame at `now` again until the
// group went, for at most ten seconds of real time.
bool endFrameUntilHanded(StoredSettings& s, double now) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        s.frameEnd(now);
        if (s.pendingCount() == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
}

}  // namespace

TEST(StoredSettings, SetIsReadableAtOnce) {
    TempDataDir data;
    auto& s = StoredSettings::instance();
    EXPECT_FALSE(s.has("coins"));
    // A missing key reads as an empty string, so only has() can tell it from a key stored with an
    // empty value.
    EXPECT_EQ(s.get("coins"), "");
    s.set("coins", "7");
    EXPECT_TRUE(s.has("coins"));
    EXPECT_EQ(s.get("coins"), "7");
    EXPECT_EQ(s.keys(), std::vector<std::string>{"coins"});
    // Neither a save nor a frame end has run, so the one changed key is still waiting.
    EXPECT_EQ(s.pendingCount(), 1u);
    EXPECT_EQ(s.get("other"), "");
    EXPECT_FALSE(s.has("other"));
    EXPECT_EQ(s.file(), data.settingsFile());
    EXPECT_TRUE(s.isPersistent());
}

TEST(StoredSettings, SurvivesRestartOfTheInstance) {
    TempDataDir data;
    StoredSettings::instance().set("coins", "7");
    StoredSettings::instance().set("username", "Velimo");
    StoredSettings::resetInstanceForTests();  // closes, committing
    ASSERT_TRUE(fs::exists(data.settingsFile()));

    auto& s = StoredSettings::instance();
    EXPECT_EQ(s.get("coins"), "7");
    EXPECT_EQ(s.get("username"), "Velimo");
    // Values loaded from the file are not changes, so nothing waits to be written back.
    EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(StoredSettings, SurvivesCloseAndReopenOfAFile) {
    TempDataDir data;
    const std::string doc = document('x');
    {
        StoredSettings s(data.settingsFile());
        s.set("gameData", doc);
        s.set("score", "1200");
    }
    // No save() was called above: leaving the inner scope has to commit both keys, or this second
    // store would find nothing.
    StoredSettings again(data.settingsFile());
    EXPECT_EQ(again.get("gameData"), doc);
    EXPECT_EQ(again.get("score"), "1200");
    EXPECT_EQ(again.keys(), (std::vector<std::string>{"gameData", "score"}));
}

// A real second process writes; its crash (no destructor, no close) loses
// only what was never committed, and the store opens fine afterwards.
TEST(StoredSettings, ChildProcessWritesAndCrashesParentReads) {
    TempDataDir data;
    const fs::path file = data.settingsFile();
    const std::string doc = document('c');

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* s = new StoredSettings(file);  // never destroyed: the "crash" below
        s->set("fromChild", "yes");
        s->set("gameData", doc);
        // The first group is due at once.
        if (!endFrameUntilHanded(*s, 1.0)) _exit(6);
        if (!s->waitForWriter()) _exit(4);
        s->set("notCommitted", "lost");
        s->frameEnd(1.1);  // too soon: stays pending
        _exit(s->pendingCount() == 1 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    LogCapture log;
    StoredSettings s(file);
    EXPECT_EQ(errorLines(log), 0);
    EXPECT_EQ(s.get("fromChild"), "yes");
    EXPECT_EQ(s.get("gameData"), doc);
    EXPECT_FALSE(s.has("notCommitted"));
}

// A process killed in the middle of a stream of group commits leaves a
// consistent database holding one of the values it wrote.
TEST(StoredSettings, KilledWhileCommittingLeavesAWorkingStore) {
    TempDataDir data;
    const fs::path file = data.settingsFile();
    // The child sends one byte through this pipe once frame 10 has ended, so the parent does not
    // kill it before it has begun committing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        auto* s = new StoredSettings(file);
        double t = 0.0;
        for (int i = 0; i < 2000000; ++i) {  // bounded, should the parent never kill it
            s->set("counter", std::to_string(i));
            s->set("gameData", document(static_cast<char>('a' + i % 26)));
            s->frameEnd(t);
            // A step of 0.25 s is longer than the 0.2 s commit interval, so no frame end comes too
            // soon after the one before.
            t += 0.25;  // every frame end commits
            if (i == 10) {
                const char c = 1;
                if (write(ready[1], &c, 1) != 1) _exit(4);
            }
        }
        _exit(5);
    }
    // Whatever fails below, the child does not outlive the test.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            // The guard matters because kill(0, ...) would signal the test's own process group.
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{child};
    // With the parent's copy of the write end closed, read() returns 0 if the child dies early;
    // otherwise it would block forever.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    // The byte says that frame 10 has ended, not that its group is on disk, since the child never
    // waits for its writer. The pause gives that group time to land and lets the kill fall
    // somewhere in the stream of commits.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child has been reaped and its pid may be reused, so the Reaper must not signal it again.
    reaper.pid = 0;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself before it was killed";

    LogCapture log;
    StoredSettings s(file);
    EXPECT_EQ(errorLines(log), 0);
    ASSERT_TRUE(s.has("counter"));
    // The counter tells which document must accompany it: for 30, 30 % 26 is 4, so the fill is
    // 'e'. A group written only in part would show up as a mismatch.
    const int counter = std::stoi(s.get("counter"));
    EXPECT_GE(counter, 10);
    // Both keys come from the same transaction.
    EXPECT_EQ(s.get("gameData"), document(static_cast<char>('a' + counter % 26)));
    DirectReader reader(file);
    // quick_check answers with the single row "ok" when it finds no damage.
    EXPECT_EQ(reader.pragma("PRAGMA quick_check"), "ok");
}

// secure() does not wait for the writer, yet what it covers outlives a kill:
// here the database is locked by another connection, so only the side file
// can carry the changes. A stale record (older than the database) is skipped.
TEST(StoredSettings, SecuredChangesOutliveAKillWithTheDatabaseLocked) {
    TempDataDir data;
    const fs::path file = data.settingsFile();
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &lock), SQLITE_OK);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        auto* s = new StoredSettings(file);
        s->set("akbils", "9");
        s->set("coins", "1");
        s->secure();  // a record for the next group...
        s->set("coins", "2");
        s->save();  // ...that the database moves past
        if (sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(3);
        s->set("akbils", "5");  // a spend
        s->remove("gone");
        const char c =
            !s->isSecured() && s->secure() && s->isSecured() && s->groupsOnDisk() == 1 ? 'S' : 'x';
        if (write(ready[1], &c, 1) != 1) _exit(4);
        for (;;) pause();  // killed here
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    sqlite3_close(lock);  // the child's transaction dies with it
    ASSERT_EQ(c, 'S') << "secure() failed or the database was not locked";
    EXPECT_EQ(onDisk(file, "akbils"), "9");  // the database never got the spend

    // A record cut short (a kill in mid-write) is left out, as is one whose hash fails.
    const fs::path side = file.string() + "-secured";
    std::string whole;
    {
        std::ifstream in(side, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    auto rewrite = [&](const std::string& bytes) {
        std::ofstream out(side, std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    std::string flipped = whole;
    flipped[flipped.size() - 12] ^= 1;
    for (const std::string& damaged : {whole.substr(0, whole.size() - 3), flipped}) {
        rewrite(damaged);
        StoredSettings s(file);
        EXPECT_EQ(s.get("akbils"), "9");
    }
    rewrite(whole);
    {
        LogCapture log;
        StoredSettings s(file);
        EXPECT_EQ(s.get("akbils"), "5");
        EXPECT_EQ(s.get("coins"), "2");  // not the stale record's 1
        EXPECT_EQ(errorLines(log), 0);
    }
    EXPECT_EQ(onDisk(file, "akbils"), "5");  // applied and written at the open
    EXPECT_EQ(fs::file_size(file.string() + "-secured"), 0u);
}

// Once the database has caught up with a large side file, the next record
// goes to its start (no truncation on the frame); the older records behind it
// are never applied, not even over a lost database.
TEST(StoredSettings, SideFileStartsAgainAndItsStaleTailIsLeftOut) {
    TempDataDir data;
    const fs::path file = data.settingsFile();
    const fs::path side = file.string() + "-secured";
    // Records of one size, so the reading finds a whole stale one behind the new.
    auto note = [](int i) { return std::string(8000, static_cast<char>('a' + i)); };
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &lock), SQLITE_OK);

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        auto* s = new StoredSettings(file);
        for (int i = 0; i < 12; ++i) {  // about 96 KiB of records, each then in the database
            s->set("akbils", "9");
            s->set("note", note(i));
            s->secure();
            s->save();
        }
        const auto before = fs::file_size(side);
        s->frameEnd(100.0);
        if (sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) _exit(3);
        s->set("akbils", "5");  // a spend the database cannot get
        s->set("note", note(12));
        const bool secured = s->secure() && s->isSecured();
        const char c = secured && fs::file_size(side) == before ? 'S' : 'x';
        if (write(ready[1], &c, 1) != 1) _exit(4);
        for (;;) pause();  // killed here
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    sqlite3_close(lock);
    ASSERT_EQ(c, 'S') << "not secured, or the side file was truncated or grew";
    EXPECT_EQ(onDisk(file, "akbils"), "9");

    std::string whole;
    {
        std::ifstream in(side, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    {
        StoredSettings s(file);
        EXPECT_EQ(s.get("akbils"), "5");
        EXPECT_TRUE(s.get("note") == note(12));
    }
    // Without the database only the newest record counts: the stale ones
    // behind it (akbils 9) would undo the spend.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(file.string() + suffix);
    {
        std::ofstream out(side, std::ios::binary | std::ios::trunc);
        out << whole;
    }
    StoredSettings s(file);
    EXPECT_EQ(s.get("akbils"), "5");
    EXPECT_TRUE(s.get("note") == note(12)) << s.get("note").substr(0, 8);
}

TEST(StoredSettings, OnDiskAtOnceAfterSave) {
    TempDataDir data;
    StoredSettings s(data.settingsFile());
    s.set("coins", "7");
    EXPECT_EQ(onDisk(data.settingsFile(), "coins"), std::nullopt);  // pending only
    // save() and flushForLifecycle() are checked without waitForWriter: the data must be on disk
    // by the time they return.
    s.save();
    EXPECT_EQ(s.pendingCount(), 0u);
    EXPECT_EQ(onDisk(data.settingsFile(), "coins"), "7");

    s.set("coins", "9");
    s.flushForLifecycle();
    EXPECT_EQ(onDisk(data.settingsFile(), "coins"), "9");
}

TEST(StoredSettings, GroupCommitAtMostEvery200msOfRealTime) {
    TempDataDir data;
    const fs::path file = data.settingsFile();
    StoredSettings s(file);
    // A frame end never waits for a writer that holds its lock: the changes
    // then go at a later frame end. Ending the same frame again stands in
    // for that without moving the clock.
    const auto endFrame = [&s](double now) {
        for (int i = 0; i < 100; ++i) {
            s.frameEnd(now);
            s.waitForWriter();
        }
    };

    endFrame(100.0);  // nothing pending: no commit, no clock start
    s.set("a", "1");
    endFrame(100.01);  // first pending change: nothing committed yet, so at once
    EXPECT_EQ(onDisk(file, "a"), "1");

    s.set("a", "2");
    endFrame(100.1);
    EXPECT_EQ(onDisk(file, "a"), "1") << "only 90 ms since the last commit";
    EXPECT_EQ(s.pendingCount(), 1u);
    endFrame(100.2);
    EXPECT_EQ(onDisk(file, "a"), "1") << "190 ms";
    endFrame(100.21);
    EXPECT_EQ(onDisk(file, "a"), "2") << "200 ms";
    EXPECT_EQ(s.pendingCount(), 0u);

    // A long quiet spell, then one change: written at the next frame end.
    s.set("a", "3");
    endFrame(105.0);
    EXPECT_EQ(onDisk(file, "a"), "3");
}

// At 60 frames a second with a write every frame, what is on disk after any
// frame end is never older than 200 ms.
TEST(StoredSettings, WritesEveryFrameAreOnDiskWithin200ms) {
    TempDataDir data;
    const fs::path file = data.settingsFile();
    StoredSettings s(file);
    // Opened after the store because a read-only open cannot create the file. It can stay open
    // through the loop, as get() finalizes its statement each time and so the next query sees the
    // newest commit.
    DirectReader reader(file);
    ASSERT_TRUE(reader.ok());

    const double frame = 1.0 / 60.0;
    double now = 3.0;
    std::map<std::string, double> writtenAt;
    int commits = 0;
    std::string lastSeen;
    for (int i = 0; i < 120; ++i) {
        now += frame;
        const std::string value = std::to_string(i);
        s.set("score", value);
        // Each frame writes a different value, so the value found on disk tells when it was set
        // and thus how old it is.
        writtenAt[value] = now;
        s.frameEnd(now);
        s.waitForWriter();  // the writer's delay is not part of the interval
        const auto stored = reader.get("score");
        ASSERT_TRUE(stored.has_value()) << "frame " << i;
        // The small tolerance absorbs rounding in the summed frame times, as 12 frames of 1/60 s
        // are exactly the 0.2 s limit.
        EXPECT_LE(now - writtenAt[*stored], StoredSettings::kCommitInterval + 1e-9)
            << "frame " << i;
        if (*stored != lastSeen) ++commits;
        lastSeen = *stored;
    }
    // Two seconds of frames: about ten commits, not 120.
    EXPECT_GE(commits, 9);
    EXPECT_LE(commits, 11);
}

TEST(StoredSettings, HotPathWritesStayPendingUntilTheCommit) {
    TempDataDir data;
    StoredSettings s(data.settingsFile());
    const std::string a = document('a'), b = document('b');
    // Alternating two values makes each set a real change. The last index, 999, is odd, so a is
    // what must remain.
    for (int i = 0; i < 1000; ++i) s.set("gameData", i % 2 ? a : b);
    EXPECT_EQ(s.pendingCount(), 1u);  // one key, however often written
    EXPECT_EQ(s.get("gameData"), a);
    EXPECT_EQ(onDisk(data.settingsFile(), "gameData"), std::nullopt);
    s.save();
    EXPECT_EQ(onDisk(data.settingsFile(), "gameData"), a);

    s.set("gameData", a);  // unchanged: nothing to write
    EXPECT_EQ(s.pendingCount(), 0u);
}

TEST(StoredSettings, RemoveAndRemoveAll) {
    TempDataDir data;
    const fs::path file = data.settingsFile();
    {
        StoredSettings s(file);
        s.set("a", "1");
        s.set("b", "2");
        s.set("c", "3");
        s.save();

        s.remove("b");
        s.remove("never");  // absent: nothing happens
        EXPECT_FALSE(s.has("b"));
        EXPECT_EQ(s.get("b"), "");
        EXPECT_EQ(s.keys(), (std::vector<std::string>{"a", "c"}));
        // Only the removal of "b" is pending; removing the absent key added nothing. The row stays
        // on disk until the save.
        EXPECT_EQ(s.pendingCount(), 1u);
        EXPECT_EQ(onDisk(file, "b"), "2");
        s.save();
        EXPECT_EQ(onDisk(file, "b"), std::nullopt);

        // Set then removed before any commit: never reaches the disk.
        s.set("d", "4");
        s.remove("d");
        s.save();
        EXPECT_EQ(onDisk(file, "d"), std::nullopt);
        EXPECT_FALSE(s.has("d"));

        s.removeAll();
        EXPECT_TRUE(s.keys().empty());
        EXPECT_FALSE(s.has("a"));
        // The wipe counts as one pending change, although it drops both "a" and "c".
        EXPECT_EQ(s.pendingCount(), 1u);
        // The commit must apply the wipe before this later set; the other way round "e" would be
        // lost as well.
        s.set("e", "5");  // written after the wipe: kept
        s.save();
        DirectReader reader(file);
        EXPECT_EQ(reader.count(), 1);
        EXPECT_EQ(reader.get("e"), "5");
    }
    StoredSettings again(file);
    EXPECT_EQ(again.keys(), std::vector<std::string>{"e"});
}

TEST(StoredSettings, OddKeysAndValuesRoundTrip) {
    TempDataDir data;
    // The value with nul bytes is built with an explicit length, since a plain literal would end
    // at its first zero byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"it's", "\"quoted\" 'both'"},
        {"'; DROP TABLE settings; --", "?1 ?2 :x @y $z"},
        {"Ğüşİıöç", "şarkı söyle, İstanbul"},
        {"emoji 🏃‍♂️💰", "€ ✓ 日本語"},
        {"line\nbreak\ttab\\back", "\r\n\x01\x7f"},
        {"", "the empty key"},
        {"empty value", ""},
        {"%s %n %%", "100% sure"},
        {std::string(600, 'k'), std::string(100000, 'v')},
        {"nul bytes in the value", std::string("a\0b\0c", 5)},
    };
    {
        StoredSettings s(data.settingsFile());
        for (const auto& [k, v] : cases) s.set(k, v);
        for (const auto& [k, v] : cases) EXPECT_EQ(s.get(k), v) << k;
    }
    StoredSettings again(data.settingsFile());
    // Comparing the number of keys catches two odd keys stored as one, or one that left an extra
    // row.
    EXPECT_EQ(again.keys().size(), cases.size());
    for (const auto& [k, v] : cases) {
        EXPECT_TRUE(again.has(k)) << k;
        EXPECT_EQ(again.get(k), v) << k;
        EXPECT_EQ(onDisk(data.settingsFile(), k), v) << k;
    }
}

TEST(StoredSettings, GarbageFileIsReportedMovedAsideAndReplaced) {
    TempDataDir data;
    std::string garbage;
    // A fixed pattern rather than random bytes, so the copy set aside can be compared exactly. It
    // starts with 7 and 138, which is not how a SQLite header begins.
    for (int i = 0; i < 8192; ++i) garbage += static_cast<char>((i * 131 + 7) % 251);
    writeAll(data.settingsFile(), garbage);

    {
        // The capture has to exist before instance() opens the file, because the report is logged
        // during that open.
        LogCapture log;
        auto& s = StoredSettings::instance();
        ASSERT_EQ(errorLines(log), 1);
        EXPECT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.count("corrupt"), 1) << log.lines()[0].text;
        EXPECT_EQ(log.count(data.settingsFile().string()), 1);
        EXPECT_TRUE(s.isPersistent());
        EXPECT_TRUE(s.keys().empty());
        s.set("coins", "3");
        s.save();
        EXPECT_EQ(onDisk(data.settingsFile(), "coins"), "3");
    }

    const auto copies = corruptCopies(data.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(readAll(copies[0]), garbage);

    // The next instance() has to open the replacement file, keep its data and log no error.
    StoredSettings::resetInstanceForTests();
    LogCapture log;
    EXPECT_EQ(StoredSettings::instance().get("coins"), "3");
    EXPECT_EQ(errorLines(log), 0);
}

// A file with a valid header but damaged pages is caught by the open's check.
TEST(StoredSettings, DamagedPagesAreReportedMovedAsideAndReplaced) {
    TempDataDir data;
    const fs::path file = data.settingsFile();
    {
        StoredSettings s(file);
        for (int i = 0; i < 200; ++i) s.set("key" + std::to_string(i), document('d', 500));
    }
    // Only the main file is read. Its content is complete because SQLite moves the write-ahead log
    // into it when the last connection closes.
    std::string bytes = readAll(file);
    ASSERT_GT(bytes.size(), 16384u);
    // Starts at the second 4096-byte page, so the file header on the first stays intact. In each
    // later page, bytes 8 to 71 are overwritten.
    for (std::size_t i = 4096 + 8; i < bytes.size(); i += 4096)  // past each page header
        for (std::size_t j = 0; j < 64 && i + j < bytes.size(); ++j) bytes[i + j] = '\xA5';
    writeAll(file, bytes);

    LogCapture log;
    StoredSettings s(file);
    EXPECT_EQ(errorLines(log), 1);
    EXPECT_TRUE(s.keys().empty());
    EXPECT_EQ(corruptCopies(data.path()).size(), 1u);
    s.set("after", "ok");
    s.save();
    EXPECT_EQ(onDisk(file, "after"), "ok");
}

TEST(StoredSettings, DirectoryInPlaceOfTheFileIsMovedAside) {
    TempDataDir data;
    // The inner directory makes the obstacle non-empty, so a plain remove of the path would fail.
    fs::create_directories(data.settingsFile() / "inner");
    LogCapture log;
    StoredSettings s(data.settingsFile());
    EXPECT_EQ(errorLines(log), 1);
    EXPECT_TRUE(s.isPersistent());
    EXPECT_EQ(corruptCopies(data.path()).size(), 1u);
    s.set("a", "1");
    s.save();
    EXPECT_EQ(onDisk(data.settingsFile(), "a"), "1");
}

TEST(StoredSettings, UnopenablePathKeepsWorkingInMemory) {
    TempDataDir data;
    writeAll(data.path() / "notADirectory", "plain file");
    LogCapture log;
    // The parent of this path is a plain file, so the database can be neither opened nor created,
    // whatever the user's permissions.
    StoredSettings s(data.path() / "notADirectory" / "settings.db");
    EXPECT_EQ(errorLines(log), 1);
    EXPECT_FALSE(s.isPersistent());
    s.set("a", "1");
    EXPECT_EQ(s.get("a"), "1");
    s.save();
    s.frameEnd(1.0);
    EXPECT_EQ(s.get("a"), "1");
    s.remove("a");
    s.save();
    EXPECT_FALSE(s.has("a"));
    // Still the one error from opening: saves and frame ends without a database add no more.
    EXPECT_EQ(errorLines(log), 1);
}

TEST(StoredSettings, UsesTheWalJournal) {
    TempDataDir data;
    StoredSettings s(data.settingsFile());
    s.set("a", "1");
    s.save();
    DirectReader reader(data.settingsFile());
    // WAL mode is recorded in the database file itself, so a separate connection can see it.
    EXPECT_EQ(reader.pragma("PRAGMA journal_mode"), "wal");
}
