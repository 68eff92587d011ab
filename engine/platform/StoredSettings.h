#pragma once

// The persistent text-to-text settings store on SQLite, with group commits.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// The engine's persistent text-to-text store, in an SQLite database
// (dataDirectory()/settings.db, WAL journal).
//
// Every entry is held in memory from the open on, so reads never touch the
// database and a set is visible to every later read at once. The in-memory
// values are the truth until a commit has put them on disk.
//
// Changes are grouped: at a frame end when changes are pending and at least
// kCommitInterval of real time has passed since the last group, and at once
// on save(), flushForLifecycle(), handOver() and destruction. A group is
// written by a writer thread, so neither the commit nor the WAL checkpoint
// runs on the frame, and neither a frame end nor handOver() waits for the
// writer's lock (a busy writer gets the group a frame later). save() and flushForLifecycle()
// wait for the write. A crash of the process loses at most the writes of
// the last interval, except what secure() covered; the database itself is
// never left half-written.
//
// The WAL is bounded: it is checkpointed and truncated on the writer thread
// once it holds kCheckpointFrames pages. A commit that fails (disk full, I/O
// error) is retried after truncating the WAL, and again with the next group;
// nothing is dropped from memory meanwhile.
//
// A database that is corrupt (not a database, fails quick_check, or a
// non-file in its place) is logged in one error line, moved aside
// (".corrupt-<UTC timestamp>") and replaced by a fresh one. One that cannot
// be written (read-only, no permission, disk full, I/O error) is never moved:
// its values are read (read-only if need be), play goes on in memory and one
// warning says nothing is saved. Nothing here throws.
//
// The public calls are for the main thread only.
class StoredSettings {
public:
    static constexpr double kCommitInterval = 0.2;  // seconds of real time
    static constexpr double kReopenInterval = 5.0;  // between tries of a store not writable
    // WAL pages (4 KiB each) after which the writer checkpoints and truncates it.
    static constexpr int kCheckpointFrames = 64;

    // The process-wide store, opened on first use in dataDirectory().
    static StoredSettings& instance();
    // Closes (committing) and forgets the instance, so the next instance()
    // reopens from disk: a "process restart" for tests.
    static void resetInstanceForTests();
    // The shared store if something opened it already; null otherwise.
    static StoredSettings* existingInstance();

    explicit StoredSettings(std::filesystem::path file);
    ~StoredSettings();  // commits pending writes and waits for them
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;

    bool has(const std::string& key) const;
    std::string get(const std::string& key) const;  // "" when absent
    void set(const std::string& key, const std::string& value);
    void remove(const std::string& key);
    void removeAll();

    // Commits now and waits: true when every change so far is on disk.
    bool save();
    // Every change so far survives a kill of the process once this returns,
    // without waiting for the writer: the changes go, in one write by this
    // thread, to a side file ("<file>-secured") that the next open applies
    // when the database missed them, and to the writer at the next frame end. Like
    // the WAL's commits it is not synced, so a power cut may lose it. Where the
    // side file cannot be written it waits as save() does; the result is save()'s.
    bool secure();
    // True when every change so far is in the database or the side file:
    // what a kill right now would keep.
    bool isSecured() const;
    // Called by the app at each frame end with its real-time clock: hands a
    // group to the writer when changes are pending, >= kCommitInterval passed
    // since the last one and the writer has taken that one. Never waits for
    // the disk, and allocates nothing once its buffers have grown.
    void frameEnd(double realTimeSeconds);
    // Focus lost, background, exit: commit at once and wait.
    void flushForLifecycle();
    // Scene change: the group goes to the writer at once, or, when the writer
    // holds its lock or is behind, at the next frame end; never waits.
    void handOver();
    // Waits until the writer has tried everything handed to it; true when it
    // is all on disk.
    bool waitForWriter();

    std::vector<std::string> keys() const;  // present keys, sorted; for tests and DeleteAll
    // Changes not yet handed to the writer: one per key touched since the last
    // group, plus one for a pending removeAll().
    std::size_t pendingCount() const;
    // Groups handed to the writer so far, and the last of them that is on disk.
    std::uint64_t groupsHandedOver() const;
    std::uint64_t groupsOnDisk() const;
    // The largest size the WAL file reached since the open, in bytes.
    std::int64_t largestWalBytes() const;

    const std::filesystem::path& file() const { return file_; }
    // False when the store lives in memory only (could not be opened or written).
    bool isPersistent() const;

    class Writer;

private:
    struct Slot {
        std::string value;
        bool present = false;  // false: removed, the removal not yet committed
        bool dirty = false;    // listed in pending_
    };
    using Map = std::unordered_map<std::string, Slot>;

    void open();
    bool handGroup(bool onlyIfIdle = false);
    void emitWriterLog(bool wait = true);
    std::string sidePath() const;
    // Applies the side file's records newer than group `inDatabase` as pending
    // changes; true when there were any. Sets groupBase_.
    bool applySideFile(std::uint64_t inDatabase);

    // Past this size the side file is written from its start again once the
    // database has caught up (not truncated: that may wait for the disk).
    static constexpr std::int64_t kSideFileLimit = 64 * 1024;
    // The data folder's lock (a POSIX record lock on "<file>.lock"): two
    // processes writing one store overwrite each other's wallet. 0 when
    // taken, else the holder's process id (-1 when unknown).
    long takeLock();
    void releaseLock();
    // A store that could not be written at the start (a full disk, a
    // read-only folder) is tried again now and then; once it opens, the
    // values in memory are written whole.
    void tryReopen(double realTimeSeconds);

    std::filesystem::path file_;
    std::unique_ptr<Writer> writer_;  // null when memory only
    int lockFd_ = -1;
    std::size_t unsaved_ = 0;  // changes dropped for want of a writer
    bool reopenable_ = false;
    bool haveReopenTime_ = false;
    double lastReopenTry_ = 0.0;

    Map entries_;
    // Slots changed since the last group. Pointers into entries_ stay valid:
    // unordered_map never moves its nodes.
    std::vector<Map::value_type*> pending_;
    bool clearAllPending_ = false;

    int sideFd_ = -1;                   // the side file, append-only; -1 when not kept
    std::string sideRecord_;            // reused record buffer
    std::int64_t sideBytes_ = 0;        // where the next record goes
    std::uint64_t lastSecured_ = 0;     // the last group secure() handed over
    bool changedSinceSecure_ = false;   // a change neither secured nor on disk
    std::uint64_t unsecuredGroup_ = 0;  // the last group handed with such changes
    std::uint64_t groupBase_ = 0;       // the database's group number before this open

    bool handOverDue_ = false;  // a scene change's group the busy writer did not take yet
    bool haveFrameTime_ = false;
    double lastFrameTime_ = 0.0;
    bool haveCommitTime_ = false;
    double lastCommitTime_ = 0.0;
};

}  // namespace engine
