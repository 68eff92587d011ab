#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace server {

// What re-playing a replay showed.
struct ReplayVerdict {
    enum class Kind : std::uint8_t {
        Verified,    // it reproduced its claim on these rules and this content
        Refused,     // it did not, or was played on other rules, content or simulation
        Unreadable,  // damaged, truncated or no replay at all
        Failed,      // the verifier could not run (a server fault: try again later)
    };
    Kind kind = Kind::Failed;
    std::string reason;       // one line, for the log and the refusal counts
    std::int64_t score = -1;  // the re-played score, when it ran to the end
};
const char* verdictName(ReplayVerdict::Kind k);

// Re-plays replays with the simulation, in a child process per replay (the
// `velimo-sim verify` program: the simulation links no window, and a hostile
// replay can at worst end its own process), bounded in CPU time, memory and
// wall time. The server itself links no game code.
class ReplayVerifier {
public:
    struct Limits {
        int cpuSeconds = 60;                             // RLIMIT_CPU of the child
        std::size_t memoryBytes = std::size_t{1} << 30;  // RLIMIT_AS of the child; 0: none
        int wallSeconds = 120;                           // then it is killed
    };

    ReplayVerifier(std::string program, Limits limits)
        : program_(std::move(program)), limits_(limits) {}

    // Never throws; safe to call from several threads at once. `rules`: the
    // rules document's text as served, to re-play on (empty: the built-in one).
    ReplayVerdict verify(std::span<const std::uint8_t> replay, const std::string& rules = {}) const;

    const std::string& program() const { return program_; }

private:
    std::string program_;
    Limits limits_;
};

}  // namespace server
