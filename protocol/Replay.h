#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The replay of one run, from the action that starts it to its end: what
// decides it (the state of the game's random numbers and clocks when its
// scene was built, the profile values the run reads, the intents and the
// player's actions with the step of each), what it was played on (the
// simulation's compatibility number, digests of the rules document and of
// the track content) and what it claims. The byte layout is docs/REPLAY.md;
// the game writes it, the verifier and the server read it.
namespace protocol {

// Raised whenever a change to the simulation can change a run: replays of
// another number are refused rather than re-played into a different result.
inline constexpr std::uint16_t kSimulationCompat = 2;

struct ReplayEvent {
    // The first six are the input layer's intents, in its order; the rest
    // are the player's actions on the run, each a call of the run's model.
    enum class Kind : std::uint8_t {
        LaneLeft,
        LaneRight,
        Jump,
        Slide,
        Tap,
        Release,
        Start,        // the tap that starts the run
        Pause,        // arg 1: the pause menu; 0: the quit question
        Resume,       // arg: how (ReplayResume)
        ReviveAkbil,  // a revive paid in akbils
        AdShown,      // the advertisement for a revive began (the run waits)
        AdRewarded,   // ...was watched to its end: the revive
        AdRefused,    // ...was not: the offer goes on
        Count
    };
    std::uint32_t step = 0;  // the frame it is applied in, from the scene's first
    Kind kind = Kind::LaneLeft;
    // Actions: the phase of the frame it happened in (engine::App::Phase) and its argument.
    std::uint8_t phase = 0, arg = 0;

    bool isAction() const { return kind >= Kind::Start; }
    bool operator==(const ReplayEvent&) const = default;
};

// Resume's argument: which of the run's resumes the player made.
enum class ReplayResume : std::uint8_t { PauseMenu, QuitQuestion, Countdown, Count };

// What the run reached, as the headless summary counts it.
struct ReplayClaim {
    std::int64_t score = 0;
    std::int64_t coins = 0;
    std::uint32_t distanceDm = 0;  // world units run, in tenths
    std::uint16_t runs = 0, deaths = 0, revives = 0;

    bool operator==(const ReplayClaim&) const = default;
};

// The upgrades a run reads, in this order (the game-data "upgrades" keys).
inline constexpr const char* kReplayUpgrades[] = {"magnet", "double_score", "shield", "super_jump",
                                                  "cloak"};
inline constexpr std::size_t kReplayUpgradeCount = std::size(kReplayUpgrades);
inline constexpr std::size_t kMaxMissionCounters = 64;
inline constexpr std::size_t kMaxWord = 64;

// Where the run began: the generator's and the clocks' state when the game
// scene was built, and every profile value the run reads.
struct ReplayStart {
    std::uint64_t randomState = 0;
    double time = 0.0, fixedTime = 0.0, realtime = 0.0, accumulator = 0.0;
    float timeScale = 1.0f;
    std::uint64_t frameCount = 0;
    std::uint32_t akbils = 0;                                   // at hand
    std::array<std::uint32_t, kReplayUpgradeCount> upgrades{};  // levels
    std::uint32_t missionSet = 0;                // the level less one: the multiplier
    std::vector<std::uint32_t> missionCounters;  // in mission type order
    std::uint8_t skin = 0;
    std::uint8_t hintsSeen = 0;  // the first-run hints already seen, a bit each
    std::uint32_t letters = 0;   // letters of the word of the day collected
    std::string word;            // the word of the day ("notConnected": none)
    bool wordSucceed = false;

    bool operator==(const ReplayStart&) const = default;
};

// A frame's real time in ticks of 1/kReplayTicksPerSecond s; the window
// measures its frames on this grid, so a replay can hold them exactly.
inline constexpr std::uint32_t kReplayTicksPerSecond = 6000;
inline constexpr std::uint32_t kMaxFrameTicks = 600;  // 0.1 s: the clock takes no longer frame

// `count` frames in a row of `ticks` each.
struct FrameTimes {
    std::uint32_t ticks = 100, count = 0;
    bool operator==(const FrameTimes&) const = default;
};

struct Replay {
    std::uint16_t compat = kSimulationCompat;
    std::uint64_t seed = 1;  // the session's seed (shown, not played)
    std::uint16_t stepsPerSecond = 60;
    std::uint64_t rulesDigest = 0, contentDigest = 0;
    std::uint32_t steps = 0;  // frames from the scene's build to the run's end
    std::string user;         // who played it (up to kMaxUser bytes)
    ReplayClaim claim;
    ReplayStart start;
    // The frames' real times, in order; empty: every frame one step (1/stepsPerSecond).
    std::vector<FrameTimes> frameTimes;
    std::vector<ReplayEvent> events;  // in step order

    bool operator==(const Replay&) const = default;
};

inline constexpr std::uint16_t kReplayVersion = 4;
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
