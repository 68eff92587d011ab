// The replay reader: any bytes are refused with a reason or read into a replay
// that writes back to the same bytes (so nothing is read that is not there).
// Each input is tried as it is and with its checksum made right, so that the
// fuzzer reaches what lies behind the checksum.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "protocol/Replay.h"

namespace {

void readBack(std::span<const std::uint8_t> in) {
    protocol::Replay r;
    std::string error;
    if (!protocol::readReplay(in, r, error)) {
        fuzz::check(!error.empty());
        return;
    }
    fuzz::check(error.empty() && r.steps <= protocol::kMaxReplaySteps);
    for (const protocol::ReplayEvent& e : r.events) fuzz::check(e.step < r.steps);
    std::uint64_t frames = 0;
    for (const protocol::FrameTimes& f : r.frameTimes) {
        fuzz::check(f.count > 0 && f.ticks <= protocol::kMaxFrameTicks);
        frames += f.count;
    }
    fuzz::check(r.frameTimes.empty() || frames == r.steps);
    const std::vector<std::uint8_t> again = protocol::writeReplay(r);
    fuzz::check(std::vector<std::uint8_t>(in.begin(), in.end()) == again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> in(data, size);
    readBack(in);
    if (size < 4 || size > protocol::kMaxReplayBytes) return 0;
    std::vector<std::uint8_t> sealed(in.begin(), in.end());
    const std::uint32_t c = protocol::crc32(std::span(sealed).first(size - 4));
    for (int i = 0; i < 4; ++i) sealed[size - 4 + i] = static_cast<std::uint8_t>(c >> (8 * i));
    readBack(sealed);
    return 0;
}
