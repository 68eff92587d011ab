#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The replay of a headless or played session: what decides it (the seed, the
// intents and the screen presses with the step of each, the revives), what it
// was played on (the simulation's compatibility number, digests of the rules
// document and of the track content) and what it claims. The byte layout is
// docs/REPLAY.md; the game writes it, the verifier and the server read it.
namespace protocol {

// Raised whenever a change to the simulation can change a run: replays of
// another number are refused rather than re-played into a different result.
inline constexpr std::uint16_t kSimulationCompat = 1;

struct ReplayEvent {
    // The first six are the input layer's intents, in its order.
    enum class Kind : std::uint8_t {
        LaneLeft,
        LaneRight,
        Jump,
        Slide,
        Tap,
        Release,
        Press,        // a finger came down on a screen's button (x, y)
        Lift,         // ...and lifted there
        ReviveAkbil,  // a revive paid in akbils (checked, not fed)
        ReviveAd,     // a revive paid by watching an advertisement
        Count
    };
    std::uint32_t step = 0;  // the frame it is applied in, from 0
    Kind kind = Kind::LaneLeft;
    std::uint8_t finger = 0;  // Press, Lift: 0..15
    // Press, Lift: pixels in quarters, y up, on the recorded screen.
    std::uint16_t x4 = 0, y4 = 0;

    bool operator==(const ReplayEvent&) const = default;
};

// What the session reached, as the headless summary counts it.
struct ReplayClaim {
    std::int64_t score = 0;
    std::int64_t coins = 0;
    std::uint32_t distanceDm = 0;  // world units run, in tenths
    std::uint16_t runs = 0, deaths = 0, revives = 0;

    bool operator==(const ReplayClaim&) const = default;
};

struct Replay {
    std::uint16_t compat = kSimulationCompat;
    std::uint64_t seed = 1;
    std::uint16_t stepsPerSecond = 60;
    std::uint16_t screenWidth = 0, screenHeight = 0;
    std::uint64_t rulesDigest = 0, contentDigest = 0;
    std::uint32_t steps = 0;  // frames played
    std::string user;         // who played it (up to kMaxUser bytes)
    ReplayClaim claim;
    std::vector<ReplayEvent> events;  // in step order

    bool operator==(const Replay&) const = default;
};

inline constexpr std::uint16_t kReplayVersion = 1;
// Bounds the reader holds any input to: a file this size is hours of play.
inline constexpr std::size_t kMaxReplayBytes = 1u << 20;
inline constexpr std::uint32_t kMaxReplaySteps = 4u * 60u * 60u * 60u;  // 4 h at 60 per second
inline constexpr std::size_t kMaxUser = 64;

std::vector<std::uint8_t> writeReplay(const Replay& r);
// Empty `error` on success; otherwise one line naming why, and `out` unspecified.
// Time and memory are linear in the input, which is refused past kMaxReplayBytes.
bool readReplay(std::span<const std::uint8_t> bytes, Replay& out, std::string& error);
bool readReplayFile(const std::filesystem::path& file, Replay& out, std::string& error);
bool writeReplayFile(const std::filesystem::path& file, const Replay& r, std::string& error);

// What the replay decides, apart from who sent it and what it claims: two
// users sending the same run have the same fingerprint.
std::uint64_t replayFingerprint(const Replay& r);

// FNV-1a, 64 bits.
std::uint64_t fnv1a64(std::string_view bytes, std::uint64_t h = 0xcbf29ce484222325ULL);
std::uint32_t crc32(std::span<const std::uint8_t> bytes);
// The digest of every file below `dir` (names and bytes, in name order); 0 when unreadable.
std::uint64_t digestTree(const std::filesystem::path& dir);

}  // namespace protocol
