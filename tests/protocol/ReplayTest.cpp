#include "protocol/Replay.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using protocol::Replay;
using protocol::ReplayEvent;
using Kind = protocol::ReplayEvent::Kind;

namespace {

Replay sample() {
    Replay r;
    r.seed = 0x0123456789abcdefULL;
    r.rulesDigest = 11;
    r.contentDigest = 22;
    r.steps = 100000;
    r.user = "player-7";
    r.claim = {9948, 1264, 36137, 1, 2, 3};
    r.start.randomState = 0xfeedfacecafebeefULL;
    r.start.time = 301.25;
    r.start.fixedTime = 301.24;
    r.start.realtime = 330.5;
    r.start.accumulator = 0.0125;
    r.start.timeScale = 0.9f;
    r.start.frameCount = 19876;
    r.start.akbils = 12;
    r.start.upgrades = {1, 0, 6, 2, 3};
    r.start.missionSet = 4;
    r.start.missionCounters = std::vector<std::uint32_t>(33, 7);
    r.start.skin = 1;
    r.start.hintsSeen = 5;
    r.start.letters = 2;
    r.start.word = "VELIMO";
    r.start.wordSucceed = true;
    // A window's frames: steady, paused, slow.
    r.frameTimes = {{100, 40000}, {0, 5}, {250, 59995}};
    r.events = {{0, Kind::Pause, 0, 0},        {40, Kind::Start, 0, 0},   {70, Kind::LaneLeft},
                {71, Kind::Release},           {71, Kind::Jump},          {900, Kind::Pause, 1, 1},
                {1000, Kind::Resume, 2, 2},    {5000, Kind::ReviveAkbil}, {7000, Kind::AdShown},
                {7300, Kind::AdRewarded, 0, 0}};
    return r;
}

// The bytes with their checksum made right again, as a forger would.
std::vector<std::uint8_t> resealed(std::vector<std::uint8_t> b) {
    const std::uint32_t c = protocol::crc32(std::span(b).first(b.size() - 4));
    for (int i = 0; i < 4; ++i) b[b.size() - 4 + i] = static_cast<std::uint8_t>(c >> (8 * i));
    return b;
}

}  // namespace

TEST(Replay, RoundTripsAndFingerprintsTheRunNotTheSender) {
    const Replay r = sample();
    const std::vector<std::uint8_t> bytes = protocol::writeReplay(r);
    Replay back;
    std::string error;
    ASSERT_TRUE(protocol::readReplay(bytes, back, error)) << error;
    EXPECT_EQ(back, r);
    // Who sent it and what it claims are not part of what the run was.
    Replay other = r;
    other.user = "someone-else";
    other.claim.score = 1;
    EXPECT_EQ(protocol::replayFingerprint(other), protocol::replayFingerprint(r));
    other.events[2].kind = Kind::LaneRight;
    EXPECT_NE(protocol::replayFingerprint(other), protocol::replayFingerprint(r));
}

TEST(Replay, DamagedOrHostileBytesAreRefusedWithAReason) {
    const std::vector<std::uint8_t> good = protocol::writeReplay(sample());
    Replay out;
    std::string error;
    // Every truncation and every single flipped bit.
    for (std::size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(protocol::readReplay(std::span(good).first(n), out, error)) << n;
        EXPECT_FALSE(error.empty());
    }
    for (std::size_t i = 0; i < good.size() * 8; ++i) {
        std::vector<std::uint8_t> b = good;
        b[i / 8] ^= static_cast<std::uint8_t>(1u << (i % 8));
        EXPECT_FALSE(protocol::readReplay(b, out, error)) << i;
    }
    // Sealed again: the checksum holds, the content does not.
    auto header = [&](std::size_t at, std::uint8_t v) {
        std::vector<std::uint8_t> b = good;
        b[at] = v;
        return resealed(b);
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* why;
    } cases[] = {
        {header(4, 1), "version"},
        {header(4, 3), "version"},
        {header(64, 200), "user name too long"},
        // The start state's first clock (after the user's 8 bytes and the
        // generator's 8): its sign bit set.
        {header(65 + 8 + 8 + 8 + 7, 0xff), "impossible clocks"},
        {resealed([&] {
             std::vector<std::uint8_t> b = good;
             b.insert(b.end() - 4, 0x00);
             return b;
         }()),
         "bytes after"},
        {std::vector<std::uint8_t>(protocol::kMaxReplayBytes + 1, 'V'), "larger"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(protocol::readReplay(c.bytes, out, error)) << c.why;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
    // Events that cannot be: an unknown kind, one past the end, a count that lies.
    Replay r = sample();
    r.events = {{r.steps - 1, Kind::Jump}};
    std::vector<std::uint8_t> b = protocol::writeReplay(r);
    // The count (1 byte), the event's varint (3 bytes), the checksum.
    const std::size_t ev = b.size() - 4 - 3 - 1;
    b[ev + 1] = static_cast<std::uint8_t>((b[ev + 1] & 0xf0) | 15);
    EXPECT_FALSE(protocol::readReplay(resealed(b), out, error));
    EXPECT_EQ(error, "unknown event kind");
    r.events = {{r.steps, Kind::Jump}};
    EXPECT_FALSE(protocol::readReplay(protocol::writeReplay(r), out, error));
    EXPECT_EQ(error, "event past the last step");
    b = protocol::writeReplay(r);
    b[ev] = 0x7f;
    EXPECT_FALSE(protocol::readReplay(resealed(b), out, error));
    EXPECT_EQ(error, "more events than bytes");
    // Frame times that do not cover the steps, or run past them.
    r = sample();
    r.frameTimes.back().count -= 1;
    EXPECT_FALSE(protocol::readReplay(protocol::writeReplay(r), out, error));
    EXPECT_EQ(error, "frame times short of the steps");
    r.frameTimes.back().count += 2;
    EXPECT_FALSE(protocol::readReplay(protocol::writeReplay(r), out, error));
    EXPECT_EQ(error, "frame times past the last step");
    r = sample();
    r.frameTimes.clear();
    // An action's byte: its argument is 0..3.
    r.events = {{r.steps - 1, Kind::Start}};
    b = protocol::writeReplay(r);
    b[b.size() - 5] = 0xff;
    EXPECT_FALSE(protocol::readReplay(resealed(b), out, error));
    EXPECT_EQ(error, "bad action argument");
}

// A window's frames, each its own length: every series reads back as it was.
TEST(Replay, FrameTimesOfAnyShapeRoundTrip) {
    std::uint32_t jitter = 7;
    auto next = [&jitter] { return jitter = jitter * 1103515245u + 12345u, (jitter >> 16) % 7; };
    std::vector<std::uint32_t> vsync, slow, wild;
    for (int i = 0; i < 3600; ++i) vsync.push_back(97 + next());  // 60 Hz, a ms of jitter
    for (int i = 0; i < 1200; ++i) slow.push_back(i % 50 ? 250 + 10 * next() : 600);
    for (int i = 0; i < 200; ++i) wild.push_back(i % 2 ? 0 : 600 - i);
    const std::vector<std::uint32_t> series[] = {vsync, slow, wild, {0}, {600}, {100, 100, 101}};
    std::size_t vsyncBytes = 0;
    for (const std::vector<std::uint32_t>& ticks : series) {
        Replay r = sample();
        r.events.clear();
        r.steps = static_cast<std::uint32_t>(ticks.size());
        r.frameTimes.clear();
        for (const std::uint32_t t : ticks) {
            if (!r.frameTimes.empty() && r.frameTimes.back().ticks == t)
                ++r.frameTimes.back().count;
            else
                r.frameTimes.push_back({t, 1});
        }
        const std::vector<std::uint8_t> bytes = protocol::writeReplay(r);
        Replay back;
        std::string error;
        ASSERT_TRUE(protocol::readReplay(bytes, back, error)) << error << " " << ticks.size();
        EXPECT_EQ(back, r) << ticks.size();
        if (&ticks == &series[0]) vsyncBytes = bytes.size();
    }
    // The point of the coding: a minute at 60 Hz in well under 2 KiB.
    EXPECT_LT(vsyncBytes, 2048u);
}

// One frame of 600 ticks: past what a residual's code holds, so its ticks
// follow the escape raw (24 ones, 10 bits) in five bytes before the event
// count and the checksum.
TEST(Replay, FrameTimesSpeltWrongAreRefused) {
    Replay r = sample();
    r.events.clear();
    r.steps = 1;
    r.frameTimes = {{600, 1}};
    const std::vector<std::uint8_t> good = protocol::writeReplay(r);
    const std::size_t at = good.size() - 4 - 1 - 5;
    ASSERT_EQ(good[at - 1], 1u);  // one frame
    ASSERT_EQ(good[at], 0xffu);
    auto raw = [&](std::uint32_t ticks, std::uint8_t padding) {
        std::vector<std::uint8_t> b = good;
        b[at + 3] = static_cast<std::uint8_t>(ticks);
        b[at + 4] = static_cast<std::uint8_t>((ticks >> 8) | (padding << 2));
        return resealed(b);
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* why;
    } cases[] = {
        {raw(700, 0), "bad frame times"},
        {raw(101, 0), "frame time spelt long"},  // one step and one tick: a bit or two
        {raw(600, 1), "bits after the last frame time"},
    };
    Replay out;
    std::string error;
    ASSERT_TRUE(protocol::readReplay(raw(600, 0), out, error)) << error;
    for (const Case& c : cases) {
        EXPECT_FALSE(protocol::readReplay(c.bytes, out, error)) << c.why;
        EXPECT_EQ(error, c.why);
    }
}
