// The replay reader: any bytes are refused with a reason or read into a replay
// that writes back to the same bytes (so nothing is read that is not there).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "protocol/Replay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    protocol::Replay r;
    std::string error;
    if (!protocol::readReplay(in, r, error)) {
        fuzz::check(!error.empty());
        return 0;
    }
    fuzz::check(error.empty() && r.steps <= protocol::kMaxReplaySteps);
    for (const protocol::ReplayEvent& e : r.events) fuzz::check(e.step < r.steps);
    const std::vector<std::uint8_t> again = protocol::writeReplay(r);
    fuzz::check(std::vector<std::uint8_t>(in.begin(), in.end()) == again);
    return 0;
}
