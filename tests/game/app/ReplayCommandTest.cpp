// velimo-sim play and verify, as separate processes: each recorded run
// re-plays to its claim, and no edit to it passes.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "protocol/Replay.h"

namespace {

// Runs the replay tool as a child process and judges it by exit status and printed text alone.
// Each test records runs into its own scratch directory, then hands the files, as recorded or
// changed, back to `verify`. The tests rely on three statuses: 0 for a replay that reproduces its
// claim, 1 for one that is read but refused, 2 for input or arguments that cannot be used.
struct Result {
    std::string out;  // standard output and error
    // Stays -1 when the process cannot be launched; no test expects that value, so a failed launch
    // never looks like a result.
    int status = -1;
};

// The shell splits `args`, so a path inside it must hold no spaces. Standard error is merged in
// because popen reads standard output only, and the refusal texts are searched for in `out`.
Result sim(const std::string& args) {
    const std::string cmd = std::string(VELIMO_BINARY_DIR) + "/velimo-sim " + args + " 2>&1";
    Result r;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) r.out += buf;
        // pclose gives a wait status, not an exit code: exit code 2 has to be unpacked with
        // WEXITSTATUS, which is meaningful only after a normal exit.
        const int rc = ::pclose(p);
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return r;
}

class ReplayCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps tests running at the same time out of each other's
        // files.
        dir_ = std::filesystem::temp_directory_path() /
               ("velimo-replay-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // Runs after a failed ASSERT too, so recordings do not outlive their test.
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string file(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

// Returns a reference into `x.events`, so an edit changes the replay in place. An event of kind
// `k` must exist, since the end iterator would be dereferenced otherwise.
protocol::ReplayEvent& firstOf(protocol::Replay& x, protocol::ReplayEvent::Kind k) {
    return *std::find_if(x.events.begin(), x.events.end(),
                         [k](const auto& e) { return e.kind == k; });
}

}  // namespace

TEST_F(ReplayCommand, EveryRecordedRunVerifiesAndNoEditDoes) {
    // Misses on purpose, so there are deaths, revives and several runs.
    const Result played = sim("play --seed 2 --seconds 240 --mistakes 0.5 --record " + file("r"));
    ASSERT_EQ(played.status, 0) << played.out;
    ASSERT_NE(played.out.find("velimo headless: seed=2 "), std::string::npos) << played.out;
    int runs = 0;
    // Recordings are numbered from 1 without gaps: with r.1 and r.2 present, the loop verifies
    // both, stops at r.3 and leaves `runs` at 2.
    for (; std::filesystem::exists(file("r") + "." + std::to_string(runs + 1)); ++runs) {
        const Result v = sim("verify " + file("r") + "." + std::to_string(runs + 1));
        EXPECT_EQ(v.status, 0) << v.out;
        EXPECT_NE(v.out.find(" runs=1 "), std::string::npos) << v.out;
    }
    // Without this, a recording that left no numbered files would pass with nothing verified.
    EXPECT_GT(runs, 1);

    protocol::Replay r;
    std::string error;
    ASSERT_TRUE(protocol::readReplayFile(file("r"), r, error)) << error;
    // Several edits below look up a revive event, so a run without revives must stop the test
    // here.
    ASSERT_GT(r.claim.revives, 0);
    // Well under 2 KiB a minute.
    EXPECT_LT(std::filesystem::file_size(file("r")) * 60.0 * 60.0 / r.steps, 2048.0);
    using Kind = protocol::ReplayEvent::Kind;
    // Another start state may refuse or diverge (a run that no longer ends
    // there, say): either way it does not verify.
    struct Edit {
        const char* name;
        std::function<void(protocol::Replay&)> apply;
        // Ties the refusal to the intended cause; an edit refused for some other reason fails the
        // test.
        const char* why;  // in the refusal line
    } edits[] = {
        {"claimed score", [](auto& x) { x.claim.score += 1; }, "does not reproduce"},
        {"intents",
         [](auto& x) { std::erase_if(x.events, [](auto& e) { return e.kind == Kind::Jump; }); },
         "does not reproduce"},
        {"a revive by an advertisement never shown",
         [](auto& x) { firstOf(x, Kind::ReviveAkbil).kind = Kind::AdRewarded; },
         "advertisement's end with none shown"},
        {"a revive while running", [](auto& x) { firstOf(x, Kind::ReviveAkbil).step -= 200; },
         "a revive the runner"},
        {"no akbils at hand", [](auto& x) { x.start.akbils = 0; }, "a revive the runner"},
        {"the generator", [](auto& x) { x.start.randomState ^= 1; }, "velimo-sim: replay "},
        {"a higher level", [](auto& x) { x.start.missionSet += 1; }, "velimo-sim: replay "},
        {"the hints seen", [](auto& x) { x.start.hintsSeen ^= 7; }, "velimo-sim: replay "},
        {"an upgrade past the last level", [](auto& x) { x.start.upgrades[0] = 7; },
         "past the last level"},
        {"a level past the ladder", [](auto& x) { x.start.missionSet = 1000; },
         "past the last mission level"},
        {"no start",
         [](auto& x) { std::erase_if(x.events, [](auto& e) { return e.kind == Kind::Start; }); },
         "before the run's start"},
        {"cut while running", [](auto& x) { x.steps = firstOf(x, Kind::Start).step + 900; },
         "has not ended"},
        {"rules", [](auto& x) { x.rulesDigest ^= 1; }, "other rules"},
        {"content", [](auto& x) { x.contentDigest ^= 1; }, "other track content"},
        {"simulation", [](auto& x) { x.compat += 1; }, "recorded on simulation"},
    };
    for (const Edit& e : edits) {
        // A fresh copy each time, so that edits do not add up.
        protocol::Replay edited = r;
        e.apply(edited);
        // Matters for the edit that shortens the run: with Start at step 100, `steps` becomes
        // 1000, an event at step 999 stays and one at 1000 goes.
        std::erase_if(edited.events, [&](auto& ev) { return ev.step >= edited.steps; });
        ASSERT_TRUE(protocol::writeReplayFile(file("e"), edited, error));
        const Result v = sim("verify " + file("e"));
        // The edited replay is written out again in full, so it is still readable and must get 1,
        // not the 2 of a damaged file.
        EXPECT_EQ(v.status, 1) << e.name << ": " << v.out;
        EXPECT_NE(v.out.find(e.why), std::string::npos) << e.name << ": " << v.out;
    }
}

// The game's own session (menu, revive screen, results) records runs that
// verify on the simulation floors alone, each with its claim.
TEST_F(ReplayCommand, TheGamesRunsVerifyInTheSimulation) {
    const std::string game = std::string(VELIMO_BINARY_DIR) + "/velimo";
    const std::string cmd = "cd " + dir_.string() + " && " + game +
                            " --headless --autoplay --seconds 150 --seed 6 --mistakes 1 --record " +
                            file("g") + " >/dev/null 2>&1";
    // system also returns a wait status; zero means a normal exit with code 0, and a failed `cd`
    // makes it nonzero.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    int runs = 0;
    for (; std::filesystem::exists(file("g") + "." + std::to_string(runs + 1)); ++runs) {
        const Result v = sim("verify " + file("g") + "." + std::to_string(runs + 1));
        EXPECT_EQ(v.status, 0) << v.out;
    }
    EXPECT_GT(runs, 0);
}

// Re-played on the rules a server serves: its own built-in ones pass, others are refused.
TEST_F(ReplayCommand, VerifiesOnTheRulesItIsGiven) {
    ASSERT_EQ(sim("play --seed 5 --seconds 150 --mistakes 0.5 --record " + file("r")).status, 0);
    nlohmann::ordered_json rules;
    std::ifstream(VELIMO_SOURCE_DIR "/content/rules.json") >> rules;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next process reads it. The ordered JSON type keeps the key order of the source file.
    std::ofstream(file("same.json")) << rules.dump();
    EXPECT_EQ(sim("verify " + file("r") + " --rules " + file("same.json")).status, 0);
    // Adds a key and leaves the existing values alone; even that makes the rules count as
    // different.
    rules["rules"]["servedForTest"] = 1;
    std::ofstream(file("other.json")) << rules.dump();
    const Result other = sim("verify " + file("r") + " --rules " + file("other.json"));
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.out.find("recorded on other rules"), std::string::npos) << other.out;
    // Valid JSON but an array instead of an object: unusable rules give 2, while usable but
    // different ones give 1.
    std::ofstream(file("junk.json")) << "[1, 2]";
    EXPECT_EQ(sim("verify " + file("r") + " --rules " + file("junk.json")).status, 2);
}

TEST_F(ReplayCommand, UnreadableFilesExitTwoWithOneLine) {
    const Result missing = sim("verify " + file("none"));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("unreadable replay: cannot open"), std::string::npos) << missing.out;
    ASSERT_EQ(sim("play --seed 1 --seconds 150 --mistakes 0.5 --record " + file("r")).status, 0);
    // One missing byte is the smallest cut, and it has to be noticed as unreadable rather than
    // replayed as far as it goes.
    std::filesystem::resize_file(file("r"), std::filesystem::file_size(file("r")) - 1);
    const Result cut = sim("verify " + file("r"));
    EXPECT_EQ(cut.status, 2);
    EXPECT_NE(cut.out.find("unreadable replay: "), std::string::npos) << cut.out;
    EXPECT_EQ(sim("frobnicate").status, 2);
    // `--window` is an option of the game itself; `play` refuses it with the same status as an
    // unknown command.
    EXPECT_EQ(sim("play --window 10x10").status, 2);
}
