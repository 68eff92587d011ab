/*
 * Runs replays through the verifier, which re-plays them in the velimo-sim program, and checks
 * which kind of verdict comes back. The first test records one honest run, then changes a single
 * field of a copy and writes it out again, so each refusal has one cause. The second leaves the
 * replay's content out of it and takes away the time or the program instead.
 */
#include "server/ReplayVerifier.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/Replay.h"
#include "support/SimReplay.h"

using server::ReplayVerdict;
using server::ReplayVerifier;

namespace {

std::string simPath() {
    return std::string(VELIMO_BINARY_DIR) + "/velimo-sim";
}

ReplayVerifier::Limits limits() {
    ReplayVerifier::Limits l;
#if defined(__SANITIZE_ADDRESS__)
    l.memoryBytes = 0;  // the sanitizer reserves more address space than any limit
#endif
    return l;
}

// The best run of a short honest session, recorded by the simulation itself.
std::vector<std::uint8_t> recorded() {
    return protocol::writeReplay(velimo_test::simRecorded("--seed 5", "verifier"));
}

protocol::Replay parsed(const std::vector<std::uint8_t>& b) {
    protocol::Replay r;
    std::string error;
    EXPECT_TRUE(protocol::readReplay(b, r, error)) << error;
    return r;
}

}  // namespace

TEST(ReplayVerifier, ReplaysInAChildAndSaysWhy) {
    const ReplayVerifier verifier(simPath(), limits());
    const std::vector<std::uint8_t> honest = recorded();
    const protocol::Replay r = parsed(honest);
    const ReplayVerdict ok = verifier.verify(honest);
    EXPECT_EQ(ok.kind, ReplayVerdict::Kind::Verified) << ok.reason;
    EXPECT_EQ(ok.score, r.claim.score);

    protocol::Replay claimsMore = r;
    // The events stay untouched, so the run still ends at the recorded score, 500 short of the
    // claim.
    claimsMore.claim.score += 500;
    const ReplayVerdict more = verifier.verify(protocol::writeReplay(claimsMore));
    EXPECT_EQ(more.kind, ReplayVerdict::Kind::Refused);
    EXPECT_NE(more.reason.find("does not reproduce"), std::string::npos) << more.reason;
    EXPECT_EQ(more.score, r.claim.score);  // what the run really reached

    protocol::Replay oldRules = r;
    oldRules.rulesDigest += 1;
    const ReplayVerdict rules = verifier.verify(protocol::writeReplay(oldRules));
    EXPECT_EQ(rules.kind, ReplayVerdict::Kind::Refused);
    EXPECT_NE(rules.reason.find("other rules"), std::string::npos) << rules.reason;

    // Bytes that cannot be read as a replay get a kind of their own, apart from a replay that was
    // read and then refused.
    const std::vector<std::uint8_t> junk{'V', 'R', 'P', 'L', 1, 0, 9, 9, 9};
    const ReplayVerdict bad = verifier.verify(junk);
    EXPECT_EQ(bad.kind, ReplayVerdict::Kind::Unreadable);
    EXPECT_FALSE(bad.reason.empty());
}

TEST(ReplayVerifier, LimitsAndAMissingProgram) {
    ReplayVerifier::Limits l = limits();
    // No time at all: the replay is honest, so the limit is the only possible reason for the
    // refusal.
    l.wallSeconds = 0;
    const ReplayVerdict late = ReplayVerifier(simPath(), l).verify(recorded());
    EXPECT_EQ(late.kind, ReplayVerdict::Kind::Refused);
    EXPECT_EQ(late.reason, "over the time limit");
    // The input is empty, yet the verdict is Failed and not Unreadable: without the program
    // nothing has judged the bytes.
    const ReplayVerdict none = ReplayVerifier("/nonexistent/velimo-sim", limits()).verify({});
    EXPECT_EQ(none.kind, ReplayVerdict::Kind::Failed);
    EXPECT_EQ(none.reason, "the verifier program cannot be run");
}
