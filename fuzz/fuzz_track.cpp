// The track's block and stage parsers take any JSON: a block they accept
// keeps every item inside it, a stage they accept has both pools filled.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "game/track/TrackContent.h"

// The low bit of the first byte picks the block or stage parser and the remaining bytes are the
// JSON text, so one corpus drives both; a refusal must explain itself in an error that starts with
// the path passed in.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // With exceptions turned off, malformed text comes back as a discarded value instead of a
    // throw that would end the run.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return 0;
    std::string error;
    if (data[0] & 1) {
        std::vector<std::string> dropped;
        const auto block = TrackContent::parseBlock(doc, "blocks/f.json", error, &dropped);
        if (!block) {
            fuzz::check(error.rfind("blocks/f.json: ", 0) == 0);
            return 0;
        }
        fuzz::check(block->maxZ > 0.0f);
        for (const TrackItem& item : block->items) {
            fuzz::check(item.lane >= -1 && item.lane <= 1);
            // Touching the end is allowed: with maxZ 30, an item at 28 of length 2 passes, length
            // 3 fails.
            fuzz::check(item.z >= 0.0f && item.z + trackItemLength(item) <= block->maxZ);
        }
        for (const std::string& line : dropped)
            fuzz::check(line.rfind("blocks/f.json: items[", 0) == 0);
    } else {
        const auto stage = TrackContent::parseStage(doc, "stages/f.json", error);
        if (!stage) {
            fuzz::check(error.rfind("stages/f.json: ", 0) == 0);
            return 0;
        }
        // With 5 patterns, counts 1 to 4 pass; 5 would leave none after the starting ones.
        fuzz::check(stage->startPatternCount >= 1 &&
                    stage->startPatternCount < static_cast<int>(stage->patterns.size()));
    }
    return 0;
}
