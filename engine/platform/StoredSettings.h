#pragma once

// The persistent text-to-text settings store on SQLite, with group commits.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// The engine's persistent text-to-text store, in an SQLite database
// (dataDirectory()/settings.db, WAL journal).
//
// Every entry is held in memory from the open on, so reads never touch the
// database and a set is visible to every later read at once. Changes reach
// the database in one transaction (group commit): at a frame end when changes
// are pending and at least kCommitInterval of real time has passed since the
// last commit, and at once on save(), flushForLifecycle() and destruction.
// A crash of the process loses at most the writes of the last interval; the
// database itself is never left half-written.
//
// A corrupt or unreadable database file is logged in one error line, moved
// aside (".corrupt-<UTC timestamp>") and replaced by a fresh one; if even that
// fails the store keeps working in memory only. Nothing here throws.
//
// Main thread only: no locks.
class StoredSettings {
public:
    static constexpr double kCommitInterval = 0.2;  // seconds of real time

    // The process-wide store, opened on first use in dataDirectory().
    static StoredSettings& instance();
    // Closes (committing) and forgets the instance, so the next instance()
    // reopens from disk: a "process restart" for tests.
    static void resetInstanceForTests();
    // The shared store if something opened it already; null otherwise.
    static StoredSettings* existingInstance();

    explicit StoredSettings(std::filesystem::path file);
    ~StoredSettings();  // commits pending writes
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;

    bool has(const std::string& key) const;
    std::string get(const std::string& key) const;  // "" when absent
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    void removeAll();

    void save();  // commit now
    // Called by the app at each frame end with its real-time clock: commits
    // when changes are pending and >= kCommitInterval passed since the last one.
    void frameEnd(double realTimeSeconds);
    // Focus lost, background, scene change, exit: commit at once.
    void flushForLifecycle();

    std::vector<std::string> keys() const;  // present keys, sorted; for tests and DeleteAll
    // Changes not yet in the database: one per key touched since the last
    // commit, plus one for a pending removeAll().
    std::size_t pendingCount() const;

    const std::filesystem::path& file() const { return file_; }
    // False when the database could not be opened and the store lives in memory only.
    bool isPersistent() const { return db_ != nullptr; }

private:
    struct Slot {
        std::string value;
        bool present = false;  // false: removed, the removal not yet committed
        bool dirty = false;    // listed in pending_
    };
    using Map = std::unordered_map<std::string, Slot>;
    struct OpenResult {
        bool ok = false;
        int code = 0;
        std::string why;
    };

    void openOrRecover();
    OpenResult openDatabase(Map* load);
    void closeDatabase();
    std::string moveAside(std::string& why);
    void markAllDirty();
    bool commit();
    bool writePending(int& code);
    void finishCommit();
    void commitNow();

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    sqlite3_stmt* eraseAll_ = nullptr;

    Map entries_;
    // Slots changed since the last commit. Pointers into entries_ stay valid:
    // unordered_map never moves its nodes.
    std::vector<Map::value_type*> pending_;
    bool clearAllPending_ = false;

    bool haveFrameTime_ = false;
    double lastFrameTime_ = 0.0;
    bool haveCommitTime_ = false;
    double lastCommitTime_ = 0.0;
    bool commitFailing_ = false;  // log a failing commit once, not every interval
};

}  // namespace engine
