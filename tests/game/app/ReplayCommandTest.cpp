// velimo-sim play and verify, as separate processes: a recorded session
// re-plays to the same summary, and no edit to it passes.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "protocol/Replay.h"

namespace {

struct Result {
    std::string out;  // standard output and error
    int status = -1;
};

Result sim(const std::string& args) {
    const std::string cmd = std::string(VELIMO_BINARY_DIR) + "/velimo-sim " + args + " 2>&1";
    Result r;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) r.out += buf;
        const int rc = ::pclose(p);
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return r;
}

class ReplayCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("velimo-replay-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string file(const char* name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

}  // namespace

TEST_F(ReplayCommand, ARecordedSessionVerifiesAndNoEditDoes) {
    // Misses on purpose, so there are deaths, revives and a second run.
    const Result played = sim("play --seed 2 --seconds 90 --mistakes 0.3 --record " + file("r"));
    ASSERT_EQ(played.status, 0) << played.out;
    ASSERT_NE(played.out.find("velimo headless: seed=2 "), std::string::npos) << played.out;
    const Result verified = sim("verify " + file("r"));
    EXPECT_EQ(verified.status, 0) << verified.out;
    EXPECT_EQ(verified.out, played.out);

    protocol::Replay r;
    std::string error;
    ASSERT_TRUE(protocol::readReplayFile(file("r"), r, error)) << error;
    ASSERT_GT(r.claim.revives, 0);
    // Well under 2 KiB a minute.
    EXPECT_LT(std::filesystem::file_size(file("r")) * 60.0 * 60.0 / r.steps, 2048.0);
    using Kind = protocol::ReplayEvent::Kind;
    struct Edit {
        const char* name;
        std::function<void(protocol::Replay&)> apply;
        const char* why;  // in the refusal line
    } edits[] = {
        {"claimed score", [](auto& x) { x.claim.score += 1; }, "does not reproduce"},
        {"intents",
         [](auto& x) { std::erase_if(x.events, [](auto& e) { return e.kind == Kind::Jump; }); },
         "does not reproduce"},
        {"revive",
         [](auto& x) {
             for (auto& e : x.events)
                 if (e.kind == Kind::ReviveAkbil) e.kind = Kind::ReviveAd;
         },
         "does not reproduce"},
        {"rules", [](auto& x) { x.rulesDigest ^= 1; }, "other rules"},
        {"content", [](auto& x) { x.contentDigest ^= 1; }, "other track content"},
        {"simulation", [](auto& x) { x.compat += 1; }, "recorded on simulation"},
    };
    for (const Edit& e : edits) {
        protocol::Replay edited = r;
        e.apply(edited);
        ASSERT_TRUE(protocol::writeReplayFile(file("e"), edited, error));
        const Result v = sim("verify " + file("e"));
        EXPECT_EQ(v.status, 1) << e.name << ": " << v.out;
        EXPECT_NE(v.out.find(e.why), std::string::npos) << e.name << ": " << v.out;
    }
}

// Re-played on the rules a server serves: its own built-in ones pass, others are refused.
TEST_F(ReplayCommand, VerifiesOnTheRulesItIsGiven) {
    ASSERT_EQ(sim("play --seed 4 --seconds 20 --record " + file("r")).status, 0);
    nlohmann::ordered_json rules;
    std::ifstream(VELIMO_SOURCE_DIR "/content/rules.json") >> rules;
    std::ofstream(file("same.json")) << rules.dump();
    EXPECT_EQ(sim("verify " + file("r") + " --rules " + file("same.json")).status, 0);
    rules["rules"]["servedForTest"] = 1;
    std::ofstream(file("other.json")) << rules.dump();
    const Result other = sim("verify " + file("r") + " --rules " + file("other.json"));
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.out.find("recorded on other rules"), std::string::npos) << other.out;
    std::ofstream(file("junk.json")) << "[1, 2]";
    EXPECT_EQ(sim("verify " + file("r") + " --rules " + file("junk.json")).status, 2);
}

TEST_F(ReplayCommand, UnreadableFilesExitTwoWithOneLine) {
    const Result missing = sim("verify " + file("none"));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.out.find("unreadable replay: cannot open"), std::string::npos) << missing.out;
    ASSERT_EQ(sim("play --seed 1 --seconds 5 --record " + file("r")).status, 0);
    std::filesystem::resize_file(file("r"), std::filesystem::file_size(file("r")) - 1);
    const Result cut = sim("verify " + file("r"));
    EXPECT_EQ(cut.status, 2);
    EXPECT_NE(cut.out.find("unreadable replay: "), std::string::npos) << cut.out;
    EXPECT_EQ(sim("frobnicate").status, 2);
    EXPECT_EQ(sim("play --window 10x10").status, 2);
}
