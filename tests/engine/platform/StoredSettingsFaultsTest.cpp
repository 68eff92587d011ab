// The stored settings in a hostile place: a read-only store, a full disk, a
// database held by someone else. The mount cases need root (a small tmpfs, a
// read-only bind mount) and are skipped without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/StoredSettings.h"
#include "support/TempDataDir.h"

using engine::Log;
using engine::LogCapture;
using engine::StoredSettings;
using velimo_test::TempDir;
namespace fs = std::filesystem;

namespace {

int linesAt(const LogCapture& log, Log::Level level) {
    int n = 0;
    for (const auto& l : log.lines())
        if (l.level == level) ++n;
    return n;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool anyMovedAside(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) return true;
    return false;
}

// What is really in the file, through a connection of its own.
std::optional<std::string> onDisk(const fs::path& file, const std::string& key) {
    sqlite3* db = nullptr;
    std::optional<std::string> out;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &stmt,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return out;
}

std::string document(char fill) {
    std::string doc = R"({"upgrades":{},"missions":{)";
    doc.resize(2048, fill);
    return doc;
}

// A small tmpfs over a fresh folder, for the length of a test.
class SmallDisk {
public:
    explicit SmallDisk(int kib) {
        if (::geteuid() != 0) return;
        const std::string opts = "size=" + std::to_string(kib) + "k";
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, opts.c_str()) == 0) mounted_ = true;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    bool ok() const { return mounted_; }
    fs::path path() const { return dir_.path(); }

    // Writes a filler file until the disk refuses more.
    void fill() {
        const int fd = ::open((path() / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd < 0) return;
        const std::vector<char> block(4096, 'f');
        for (std::size_t size = block.size(); size > 0; size /= 2)
            while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
            }
        ::close(fd);
    }
    void unfill() {
        std::error_code ec;
        fs::remove(path() / "filler", ec);
    }

private:
    TempDir dir_;
    bool mounted_ = false;
};

void writeStore(const fs::path& file) {
    StoredSettings s(file);
    s.set("coins", "130");
    s.set("gameData", document('g'));
    ASSERT_TRUE(s.save());
}

}  // namespace

// A sound store that may be read but not written is read, kept where it is
// and untouched; play goes on in memory with one warning.
TEST(StoredSettingsFaults, ReadOnlyStoreIsReadAndNeverMovedAside) {
    TempDir dir;
    const fs::path file = dir.path() / "store" / "settings.db";
    fs::create_directories(file.parent_path());
    writeStore(file);
    const std::string before = readAll(file);

    // Root writes through file modes, so it needs a read-only mount.
    fs::path readOnly = file;
    const fs::path view = dir.path() / "view";
    bool bound = false;
    if (::geteuid() == 0) {
        fs::create_directories(view);
        if (::mount(file.parent_path().c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "no bind mount: " << std::strerror(errno);
        bound = true;
        if (::mount(nullptr, view.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0) {
            ::umount2(view.c_str(), MNT_DETACH);
            GTEST_SKIP() << "no read-only remount: " << std::strerror(errno);
        }
        readOnly = view / "settings.db";
    } else {
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
        fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    struct Unmount {
        fs::path at;
        bool on;
        ~Unmount() {
            if (on) ::umount2(at.c_str(), MNT_DETACH);
        }
    } unmount{view, bound};

    {
        LogCapture log;
        StoredSettings s(readOnly);
        EXPECT_EQ(s.get("coins"), "130");
        EXPECT_EQ(s.get("gameData"), document('g'));
        EXPECT_FALSE(s.isPersistent());
        s.set("coins", "200");
        EXPECT_FALSE(s.save());
        for (int i = 0; i < 5; ++i) s.frameEnd(i);
        EXPECT_EQ(s.get("coins"), "200");  // memory holds the play
        EXPECT_EQ(linesAt(log, Log::Level::Error), 0);
        ASSERT_EQ(linesAt(log, Log::Level::Warning), 1);
        EXPECT_NE(log.lines()[0].text.find("cannot be written"), std::string::npos)
            << log.lines()[0].text;
    }
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    EXPECT_FALSE(anyMovedAside(file.parent_path()));
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(onDisk(file, "coins"), "130");
}

// Full at the start: the open fails with an I/O error, which says nothing
// about the file. It is read and kept.
TEST(StoredSettingsFaults, FullDiskAtStartIsNotCorruption) {
    SmallDisk disk(256);
    if (!disk.ok()) GTEST_SKIP() << "needs root for a tmpfs";
    const fs::path file = disk.path() / "settings.db";
    writeStore(file);
    disk.fill();

    LogCapture log;
    {
        StoredSettings s(file);
        EXPECT_EQ(s.get("coins"), "130");
        EXPECT_EQ(s.get("gameData"), document('g'));
        s.set("coins", "150");
        EXPECT_EQ(s.get("coins"), "150");
    }
    EXPECT_EQ(linesAt(log, Log::Level::Error), 0) << log.lines()[0].text;
    EXPECT_FALSE(anyMovedAside(disk.path()));
    disk.unfill();
    StoredSettings again(file);
    EXPECT_EQ(again.get("coins"), "130");
}

// Thousands of group commits keep the WAL near kCheckpointFrames pages,
// so a small disk does not fill up and every commit lands.
TEST(StoredSettingsFaults, TheWalStaysBoundedOnASmallDisk) {
    SmallDisk disk(1024);
    TempDir plain;
    const fs::path file = (disk.ok() ? disk.path() : plain.path()) / "settings.db";
    LogCapture log;
    {
        StoredSettings s(file);
        for (int i = 0; i < 50; ++i) s.set("other" + std::to_string(i), "value");
        double t = 0.0;
        for (int i = 0; i < 3000; ++i) {
            s.set("gameData", document(static_cast<char>('a' + i % 26)));
            s.set("coins", std::to_string(i));
            s.frameEnd(t += StoredSettings::kCommitInterval);
        }
        EXPECT_TRUE(s.waitForWriter());
        EXPECT_EQ(s.groupsOnDisk(), s.groupsHandedOver());
        EXPECT_LE(s.largestWalBytes(), (StoredSettings::kCheckpointFrames + 8) * (4096 + 24));
    }
    EXPECT_EQ(linesAt(log, Log::Level::Error), 0);
    EXPECT_EQ(onDisk(file, "coins"), "2999");
}

// The disk fills during play. A commit that fails truncates the WAL and is
// tried again; until one lands the values live in memory, and the one at
// exit is tried too.
TEST(StoredSettingsFaults, FailedCommitTruncatesTheWalRetriesAndKeepsMemory) {
    SmallDisk disk(512);
    if (!disk.ok()) GTEST_SKIP() << "needs root for a tmpfs";
    const fs::path file = disk.path() / "settings.db";
    writeStore(file);  // a store of earlier sessions, checkpointed at their exit
    LogCapture log;
    {
        StoredSettings s(file);
        for (int i = 1; i <= 10; ++i) {  // WAL frames that a checkpoint can give back
            s.set("coins", std::to_string(i));
            ASSERT_TRUE(s.save());
        }
        disk.fill();
        s.set("coins", "5926");
        EXPECT_TRUE(s.save()) << "the retry after truncating the WAL";
        EXPECT_EQ(onDisk(file, "coins"), "5926");

        // Now more is asked than the WAL can give back: the commit fails and
        // memory keeps the values.
        disk.fill();
        s.set("big", std::string(40000, 'b'));
        s.set("coins", "6000");
        EXPECT_FALSE(s.save());
        EXPECT_EQ(s.get("coins"), "6000");
        s.set("coins", "6100");
        s.frameEnd(100.0);
        EXPECT_EQ(s.get("coins"), "6100");
        disk.unfill();  // room again: the exit's commit lands
    }
    EXPECT_EQ(linesAt(log, Log::Level::Error), 1);  // the failure, once
    EXPECT_EQ(onDisk(file, "coins"), "6100");
    EXPECT_EQ(onDisk(file, "big"), std::string(40000, 'b'));
}

// The commit runs on the writer: a frame end returns while the database is
// held by another connection, and the group lands once it is free.
TEST(StoredSettingsFaults, FrameEndDoesNotWaitForTheDatabase) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.db";
    StoredSettings s(file);
    s.set("coins", "1");
    ASSERT_TRUE(s.save());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    LogCapture log;
    s.set("coins", "2");
    s.frameEnd(10.0);
    EXPECT_EQ(s.pendingCount(), 0u);  // handed over
    EXPECT_EQ(s.get("coins"), "2");
    EXPECT_EQ(onDisk(file, "coins"), "1");
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(s.save());
    EXPECT_EQ(onDisk(file, "coins"), "2");
}

// A forked child (the tests' crash probes, a helper process) that lets go of
// the store it inherited leaves the parent's writer and connection alone.
TEST(StoredSettingsFaults, AForkedChildLetsGoOfTheInheritedStore) {
    velimo_test::TempDataDir data;
    StoredSettings& s = StoredSettings::instance();
    s.set("coins", "1");
    ASSERT_TRUE(s.save());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);  // a hang ends the child with SIGALRM
        StoredSettings::resetInstanceForTests();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    s.set("coins", "2");
    EXPECT_TRUE(s.save());
    EXPECT_EQ(onDisk(data.settingsFile(), "coins"), "2");
}

// A disk that fills during play: the one line gives the disk's reason (not
// the rollback's), and an exit while it is still full says in one line that
// the progress since was not saved.
TEST(StoredSettingsFaults, FullDiskSaysWhyAndTheExitSaysWhatWasLost) {
    SmallDisk disk(256);
    if (!disk.ok()) GTEST_SKIP() << "needs root for a tmpfs";
    const fs::path file = disk.path() / "settings.db";
    writeStore(file);
    LogCapture log;
    {
        StoredSettings s(file);
        disk.fill();
        s.set("big", std::string(60000, 'b'));
        EXPECT_FALSE(s.save());
    }
    std::vector<std::string> errors, warnings;
    for (const auto& l : log.lines())
        (l.level == Log::Level::Error ? errors : warnings).push_back(l.text);
    ASSERT_GE(errors.size(), 1u);
    for (const std::string& e : errors) {
        EXPECT_EQ(e.find("no transaction is active"), std::string::npos) << e;
        EXPECT_NE(e.find("full"), std::string::npos) << e;
    }
    EXPECT_NE(errors.back().find("could not be stored at exit"), std::string::npos)
        << errors.back();
    disk.unfill();
    EXPECT_EQ(onDisk(file, "coins"), "130");
}

// Full at the start, then room again: the values of the run reach the disk
// at the next try, without a restart.
TEST(StoredSettingsFaults, FullDiskAtStartStoresOnceThereIsRoom) {
    SmallDisk disk(256);
    if (!disk.ok()) GTEST_SKIP() << "needs root for a tmpfs";
    const fs::path file = disk.path() / "settings.db";
    writeStore(file);
    disk.fill();
    LogCapture log;
    {
        StoredSettings s(file);
        s.set("coins", "150");
        s.frameEnd(1.0);
        EXPECT_FALSE(s.isPersistent());
        disk.unfill();
        s.frameEnd(2.0);  // too soon to try again
        EXPECT_FALSE(s.isPersistent());
        s.frameEnd(1.0 + StoredSettings::kReopenInterval + 0.1);
        EXPECT_TRUE(s.isPersistent());
        s.set("akbils", "9");
        EXPECT_TRUE(s.save());
    }
    EXPECT_EQ(log.count("can be written again"), 1);
    EXPECT_EQ(log.count("was not saved"), 0);
    EXPECT_EQ(onDisk(file, "coins"), "150");
    EXPECT_EQ(onDisk(file, "akbils"), "9");
    EXPECT_EQ(onDisk(file, "gameData"), document('g'));
}

// A settings table of another shape (another program's file) is damage:
// moved aside and a fresh store started, instead of memory only forever.
TEST(StoredSettingsFaults, AForeignSettingsTableIsMovedAside) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.db";
    for (const char* schema :
         {"CREATE TABLE settings(id INTEGER PRIMARY KEY, name TEXT, data BLOB)",
          "CREATE TABLE settings(key TEXT, value TEXT)"}) {
        fs::remove(file);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        LogCapture log;
        {
            StoredSettings s(file);
            EXPECT_TRUE(s.isPersistent()) << schema;
            s.set("coins", "5");
            EXPECT_TRUE(s.save());
        }
        EXPECT_EQ(log.count("foreign schema"), 1) << schema;
        EXPECT_TRUE(anyMovedAside(dir.path())) << schema;
        EXPECT_EQ(onDisk(file, "coins"), "5") << schema;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().string().find(".corrupt-") != std::string::npos) fs::remove(e.path());
    }
}

// Two processes on one data folder: the second says so in one line, plays
// read-only and leaves the first one's store as it is.
TEST(StoredSettingsFaults, ASecondProcessOnTheFolderRunsReadOnly) {
    TempDir dir;
    const fs::path file = dir.path() / "settings.db";
    StoredSettings first(file);
    first.set("coins", "190");
    ASSERT_TRUE(first.save());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);
        int code = 0;
        {
            LogCapture log;
            StoredSettings second(file);
            if (second.get("coins") != "190") code |= 1;
            if (second.isPersistent()) code |= 2;
            second.set("coins", "154");
            second.save();
            if (log.count("in use by another Velimo") != 1) code |= 4;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(onDisk(file, "coins"), "190");
    first.set("coins", "192");
    EXPECT_TRUE(first.save());
    EXPECT_EQ(onDisk(file, "coins"), "192");
}
