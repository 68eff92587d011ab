#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Replay.h"

// Recording and feeding a session's replay (docs/REPLAY.md). A frame is the
// replay's step: its intents (recognised or pushed by the bot) and the presses
// on the screens' buttons are kept with the frame they arrived in, and fed back
// before the same frame, so the same seed plays the same session.
class ReplayRecorder {
public:
    ReplayRecorder(std::uint64_t seed, int screenWidth, int screenHeight);
    // After frame `step` ran: its intents and the fingers the screens took.
    void afterFrame(std::uint32_t step);
    // A revive at `step`: they are checked on replay, not fed.
    void revived(std::uint32_t step, bool byAd);
    // The replay of `steps` frames, stamped with the rules and content in use.
    protocol::Replay finish(std::uint32_t steps, const protocol::ReplayClaim& claim,
                            const std::string& user) const;

private:
    protocol::Replay r_;
    std::vector<int> pressed_;  // fingers the screens took, still down
};

class ReplayFeeder {
public:
    explicit ReplayFeeder(const protocol::Replay& replay);
    // Before frame `step`: its intents to the input layer, its presses to the touch input.
    void beforeFrame(std::uint32_t step);

private:
    const protocol::Replay& r_;
    std::size_t next_ = 0;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;  // the recorded screen onto this one
};

// The revives of a replay's events, for comparing with those a replay gave.
std::vector<protocol::ReplayEvent> revivesOf(const std::vector<protocol::ReplayEvent>& events);

// The digests a replay is stamped with: the rules document in use, the track content.
std::uint64_t currentRulesDigest();
std::uint64_t currentContentDigest();

// Why this build cannot re-play `r` faithfully (another simulation, other
// rules or content, another step); empty when it can.
std::string replayMismatch(const protocol::Replay& r);
