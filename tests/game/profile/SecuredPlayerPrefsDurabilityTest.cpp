// A child process writes the coin balance at frame rate, with the engine's
// group commits, and is killed at a random moment; the parent then reopens
// the store as the next start of the game would.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <random>

#include "engine/core/Log.h"
#include "engine/platform/StoredSettings.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "support/PrefsTestSupport.h"

using engine::StoredSettings;
using velimo_test::FreshPrefs;

namespace {

// One line of the child's report, sent after each frame end.
struct FrameReport {
    std::int32_t lastWritten;  // the last value set before this frame end
    std::int32_t group;        // the group this frame end handed to the writer, or 0
    std::int32_t onDisk;       // the last group the writer has on disk
};

constexpr int kSetsPerFrame = 3;

[[noreturn]] void childWrites(int fd) {
    engine::Log::setQuiet(true);
    double realTime = 0.0;
    for (std::int32_t i = 1;; ++i) {
        SecuredPlayerPrefs::SetInt("coins", i);
        if (i % kSetsPerFrame != 0) continue;
        realTime += 1.0 / 60.0;
        StoredSettings& store = StoredSettings::instance();
        const auto before = store.groupsHandedOver();
        store.frameEnd(realTime);
        const auto handed = store.groupsHandedOver();
        const FrameReport r{i, handed != before ? static_cast<std::int32_t>(handed) : 0,
                            static_cast<std::int32_t>(store.groupsOnDisk())};
        if (::write(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) ::_exit(3);
    }
}

struct Outcome {
    std::int32_t lastCommitted = 0;
    std::int32_t lastReported = 0;
    int commits = 0;
};

// Reads reports until `after` past the child's first commit (a busy machine
// may take long to start it), then kills the child and reads what is left.
Outcome runAndKill(pid_t child, int fd, std::chrono::milliseconds after) {
    Outcome o;
    std::map<std::int32_t, std::int32_t> groupValue;  // group -> the last value in it
    auto take = [&](const FrameReport& r) {
        o.lastReported = r.lastWritten;
        if (r.group) groupValue[r.group] = r.lastWritten;
        if (auto it = groupValue.find(r.onDisk);
            it != groupValue.end() && it->second > o.lastCommitted) {
            o.lastCommitted = it->second;
            ++o.commits;
        }
    };
    // Reports are whole 12-byte records: the child writes each with one write(2)
    // to a pipe, which is atomic below PIPE_BUF.
    auto drain = [&](int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        FrameReport buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) return false;
        for (ssize_t k = 0; k < n / static_cast<ssize_t>(sizeof(FrameReport)); ++k) take(buf[k]);
        return true;
    };
    const auto firstBound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (o.commits == 0 && std::chrono::steady_clock::now() < firstBound) drain(5);
    const auto deadline = std::chrono::steady_clock::now() + after;
    while (std::chrono::steady_clock::now() < deadline) drain(5);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    while (drain(0)) {
    }
    return o;
}

}  // namespace

TEST(SecuredPlayerPrefsDurability, KilledWriterLeavesARecentReadableValue) {
    std::random_device device;
    const unsigned seed = device();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    for (int round = 0; round < 4; ++round) {
        FreshPrefs prefs;  // the parent has not opened this store: only the child does
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            childWrites(fds[1]);
        }
        ::close(fds[1]);
        const auto after = std::chrono::milliseconds(60 + rng() % 400);
        const Outcome o = runAndKill(child, fds[0], after);
        ::close(fds[0]);
        SCOPED_TRACE(
            "round " + std::to_string(round) + ", killed after " + std::to_string(after.count()) +
            " ms past its first commit, last commit covered " + std::to_string(o.lastCommitted) +
            ", last frame " + std::to_string(o.lastReported));
        ASSERT_GT(o.commits, 0) << "the child never committed";

        // The next start: the store opens cleanly and the value is one that was
        // written, no older than the last commit the child saw.
        FreshPrefs::restart();
        engine::LogCapture log;
        ASSERT_TRUE(SecuredPlayerPrefs::HasKey("coins"));
        const std::int32_t coins = SecuredPlayerPrefs::GetInt("coins");
        EXPECT_EQ(log.lines().size(), 0u) << log.lines()[0].text;
        EXPECT_TRUE(StoredSettings::instance().isPersistent());
        EXPECT_GE(coins, o.lastCommitted);
        // At most the sets after the last reported frame end were made since.
        EXPECT_LE(coins, o.lastReported + kSetsPerFrame);
        EXPECT_EQ(StoredSettings::instance().keys().size(), 1u);
    }
}
