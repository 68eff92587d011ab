// Requiring replays: a best ranks once its replay, sent after sendScore3.php,
// re-played to it on the server's workers; anything else never ranks.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/profile/Encryption.h"
#include "protocol/Replay.h"
#include "protocol/TextCodec.h"
#include "server/Database.h"
#include "server/GameServer.h"
#include "server/ReplayQueue.h"
#include "support/GameRequests.h"
#include "support/SimReplay.h"
#include "support/TempDataDir.h"

using server::GameServer;
using Json = nlohmann::ordered_json;

namespace {

// The id doubles as the username, so a test names a player once and finds the same id on the
// leaderboard.
Json caller(const std::string& id) {
    return Json{{"requiredVersion", 3}, {"gameUserId", id},    {"username", id},
                {"platform", "Linux"},  {"appVersion", "1.0"}, {"deviceName", "Linux x86_64"},
                {"coin", 10},           {"akbil", 5}};
}

// With the key the server handed each id, as the game sends it.
Json call(GameServer& s, const std::string& endpoint, const Json& doc) {
    // The key is looked up by the document before the post and the one in the answer is kept after
    // it, so a user's second request carries what the first was given.
    const GameServer::Answer a =
        s.handlePost(endpoint, Encryption::Encrypt(doc.dump()), "", velimo_test::keyFor(doc));
    // Any refusal becomes a null Json. Indexing that gives null again, so a failed request shows
    // as a failed comparison in the test and not as a parse error.
    if (a.status != 200) return Json();
    Json answer = Json::parse(Encryption::Decrypt(a.body));
    velimo_test::keepKey(doc, answer);
    return answer;
}

// The best run of the bot for `user`, recorded by the simulation.
protocol::Replay played(const std::string& user, int seed) {
    // The name goes to the simulation as well as to the helper, because a replay carries its user
    // and the server compares that with the sender.
    protocol::Replay r =
        velimo_test::simRecorded("--seed " + std::to_string(seed) + " --user " + user, user);
    EXPECT_EQ(r.claim.runs, 1);
    return r;
}

// Gives each test its own server, database and seed in a temporary folder. Requests are answered
// in the calling thread, but replays are judged later on the server's workers, so a test sends
// scores and replays, waits for the verdict lines in the captured log, and only then reads the
// ranking.
class ReplayServer : public ::testing::Test {
protected:
    void SetUp() override {
        // The project's seed on the game's built-in rules, which the bot's
        // replays are recorded on: the server serves those, and re-plays on them.
        nlohmann::ordered_json seed;
        std::ifstream(VELIMO_SOURCE_DIR "/server/seed.json") >> seed;
        seed.erase("rules");
        const auto seedPath = dir_.path() / "seed.json";
        // The stream is a temporary, closed at the end of this statement, so the seed is complete
        // on disk before the server opens it.
        std::ofstream(seedPath) << seed.dump();
        GameServer::Options o;
        o.dbPath = (dir_.path() / "server.db").string();
        o.seedPath = seedPath.string();
        o.fixedNow = 1767225600;  // 2026-01-01
        // Zero turns off the check on how fast a score rises. The clock stands still here, so a
        // score of thousands arrives in no time at all.
        o.limits.maxScorePerSecond = 0;
        o.requireReplay = true;
        o.verifierProgram = std::string(VELIMO_BINARY_DIR) + "/velimo-sim";
#if defined(__SANITIZE_ADDRESS__)
        o.verifierLimits.memoryBytes = 0;
#endif
        // With two workers, verdicts may come in another order than the replays were sent; the
        // tests search the log and never rely on its order.
        o.verifyWorkers = 2;
        // Called from the workers' threads as well as from the test's own, hence the lock around
        // the shared lines.
        o.log = [this](const std::string& line) {
            std::lock_guard lock(logMutex_);
            log_.push_back(line);
        };
        server_ = std::make_unique<GameServer>(o);
        std::string error;
        ASSERT_TRUE(server_->open(error)) << error;
    }
    void TearDown() override {
        // Stops the workers while the log and its mutex still exist. Members are destroyed in
        // reverse order, so those two go before the server, and a worker still logging then would
        // write to destroyed objects.
        server_->stop();
    }

    // Stores a best for the user and no more: while replays are required, it stays off the
    // leaderboard until a replay of it is verified.
    Json sendScore(const std::string& user, std::int64_t score) {
        Json doc = caller(user);
        doc["score"] = score;
        doc["multiplier"] = 1;
        doc["jumps"] = 1;
        doc["scorePeriod"] = 0;
        return call(*server_, "sendScore3.php", doc);
    }
    // The sender and the user inside the replay are separate on purpose, so that a test can send
    // one player's replay as another.
    Json sendReplay(const std::string& user, const protocol::Replay& r) {
        const std::vector<std::uint8_t> bytes = protocol::writeReplay(r);
        Json doc = caller(user);
        doc["replay"] = protocol::Base64::encode(bytes.data(), bytes.size());
        return call(*server_, "sendReplay.php", doc);
    }
    // Asks as "viewer", who has sent no score and so adds no entry. Each entry reads "id=score" in
    // the board's order; the score arrives as a string.
    std::vector<std::string> ranked() {
        std::vector<std::string> out;
        const Json board = call(*server_, "leaderboard.php", caller("viewer"));
        for (const auto& u : board["users"])
            out.push_back(u["game_user_id"].get<std::string>() + "=" +
                          u["score"].get<std::string>());
        return out;
    }
    // Until every queued replay has its verdict in the log.
    bool waitForVerdicts(std::size_t count) {
        // At most 300 rounds of 50 ms, about 15 seconds. The lock is released before each sleep,
        // otherwise the workers could not log the lines awaited here.
        for (int i = 0; i < 300; ++i) {
            {
                std::lock_guard lock(logMutex_);
                std::size_t seen = 0;
                for (const auto& l : log_)
                    if (l.starts_with("replay of ")) ++seen;
                if (seen >= count) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    std::string logText() {
        std::lock_guard lock(logMutex_);
        std::string all;
        for (const auto& l : log_) all += l + "\n";
        return all;
    }

    // Declared first and so destroyed last, after the server that keeps its database in this
    // folder.
    velimo_test::TempDir dir_;
    std::unique_ptr<GameServer> server_;
    // Guards log_, which the workers append to while a test reads it.
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

}  // namespace

TEST_F(ReplayServer, OnlyAReplayThatReplaysToTheBestRanks) {
    const protocol::Replay honest = played("honest", 1);
    const std::string best = std::to_string(honest.claim.score);
    sendScore("honest", honest.claim.score);
    EXPECT_EQ(ranked(), std::vector<std::string>{}) << "no replay yet";
    // "queued" is no verdict yet; the replay has only been accepted for a worker to judge.
    EXPECT_EQ(sendReplay("honest", honest)["status"], "queued");

    // A best with no replay; another user's replay, as sent and with the name changed.
    sendScore("noreplay", 5000);
    sendScore("copier", honest.claim.score);
    const Json copied = sendReplay("copier", honest);
    EXPECT_EQ(copied["status"], "refused");
    EXPECT_EQ(copied["reason"], "replay of another user");
    protocol::Replay renamed = honest;
    renamed.user = "copier";
    // The new name passes the check on the user, but the replay still counts as the one already
    // sent: a change of name does not make it a different replay.
    EXPECT_EQ(sendReplay("copier", renamed)["reason"], "replay sent before");

    // Edited intents, a claim the run does not reach, rules the server does not play.
    protocol::Replay edited = played("editor", 2);
    // Compares by the order of the enum, so this drops Slide and each kind listed before it. The
    // claim stays as recorded, and the run without those events no longer reaches it.
    std::erase_if(edited.events,
                  [](const auto& e) { return e.kind <= protocol::ReplayEvent::Kind::Slide; });
    sendScore("editor", edited.claim.score);
    protocol::Replay inflated = played("inflater", 3);
    // The raised score is also the one sent as the best, so claim and stored best agree and only
    // re-playing the run can expose the difference.
    inflated.claim.score += 1000;
    sendScore("inflater", inflated.claim.score);
    protocol::Replay outdated = played("outdated", 5);
    // Flipping one bit is enough to make the digest differ from the server's.
    outdated.rulesDigest ^= 1;
    sendScore("outdated", outdated.claim.score);
    // Content the server does not play; a start state past what the rules allow.
    protocol::Replay otherContent = played("content", 2);
    otherContent.contentDigest ^= 1;
    sendScore("content", otherContent.claim.score);
    protocol::Replay upgraded = played("upgraded", 1);
    upgraded.start.upgrades[1] = 99;
    sendScore("upgraded", upgraded.claim.score);
    // Even these are all queued: sending does not re-play a run or compare its rules and content,
    // the workers do that.
    for (const auto* r : {&edited, &inflated, &outdated, &otherContent, &upgraded})
        EXPECT_EQ(sendReplay(r->user, *r)["status"], "queued");

    // Six verdicts: the honest replay and the five altered ones. The copier's two were turned away
    // on sending and never reached the queue.
    ASSERT_TRUE(waitForVerdicts(6)) << logText();
    EXPECT_EQ(ranked(), std::vector<std::string>{"honest=" + best}) << logText();
    // The editor and the inflater fail for the same reason, which is why that count below stands
    // at 2 and the others at 1.
    const std::string log = logText();
    EXPECT_NE(log.find("replay of honest verified"), std::string::npos) << log;
    EXPECT_NE(log.find("replay of editor refused: does not reproduce"), std::string::npos) << log;
    EXPECT_NE(log.find("replay of outdated refused: recorded on other rules"), std::string::npos)
        << log;
    // Counted by reason, as other refusals are.
    EXPECT_NE(log.find("refused: replay does not reproduce its claim (2 so far)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("refused: replay on other rules (1 so far)"), std::string::npos) << log;
    EXPECT_NE(log.find("refused: replay on other content (1 so far)"), std::string::npos) << log;
    EXPECT_NE(log.find("refused: replay starts beyond the rules (1 so far)"), std::string::npos)
        << log;
    // Ranks start at 1; 0 tells a player that their stored best is not ranked.
    EXPECT_EQ(call(*server_, "leaderboard.php", caller("honest"))["rank"], 1);
    EXPECT_EQ(call(*server_, "leaderboard.php", caller("noreplay"))["rank"], 0);
}

// A verifier that cannot run is no verdict: the replay is kept, neither ranked
// nor counted as refused, and tried again only once its turn went stale.
TEST(ReplayQueue, AVerifierThatCannotRunLeavesTheReplayForLater) {
    velimo_test::TempDir dir;
    std::string error;
    auto db = server::Database::open((dir.path() / "q.db").string(), 1, error);
    ASSERT_TRUE(db) << error;
    protocol::Replay r;
    r.steps = 10;
    r.user = "u1";
    r.claim.runs = 1;
    const std::vector<std::uint8_t> b = protocol::writeReplay(r);
    {
        // The inner block gives the connection back before processOne works on the same store.
        auto c = db->acquire();
        ASSERT_TRUE(
            server::ReplayQueue::submit(*c, "u1", 202601, std::string(b.begin(), b.end()), 1000)
                .queued);
    }
    int failed = 0;
    const auto verify = [](std::span<const std::uint8_t>) {
        // The kind is left at its default, which the count at the end shows to be Failed.
        server::ReplayVerdict v;
        v.reason = "the verifier program cannot be run";
        return v;
    };
    const auto report = [&](server::SqlConnection&, const std::string&,
                            const server::ReplayVerdict& v,
                            bool) { failed += v.kind == server::ReplayVerdict::Kind::Failed; };
    // True means a replay was taken, not that it was judged. A second later it still belongs to
    // that first turn, so the next call finds nothing; one millisecond past kStaleMs it can be
    // taken again.
    EXPECT_TRUE(server::ReplayQueue::processOne(*db, verify, report, 5000));
    EXPECT_FALSE(server::ReplayQueue::processOne(*db, verify, report, 6000));
    EXPECT_TRUE(server::ReplayQueue::processOne(*db, verify, report,
                                                5000 + server::ReplayQueue::kStaleMs + 1));
    // The first and third calls each reported a failure; the second had nothing to report.
    EXPECT_EQ(failed, 2);
    auto c = db->acquire();
    const std::string fp = server::ReplayQueue::fingerprintText(protocol::replayFingerprint(r));
    std::string reason;
    // The replay keeps the state of its last turn, with the failure's reason beside it, and is not
    // marked refused.
    EXPECT_EQ(server::ReplayQueue::statusOf(*c, fp, &reason), "running");
    EXPECT_EQ(reason, "the verifier program cannot be run");
}
