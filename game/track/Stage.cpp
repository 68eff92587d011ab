#include "game/track/Stage.h"

#include "engine/core/Log.h"
#include "engine/platform/Random.h"
#include "game/track/TrackRun.h"

const PatternTemplate& Stage::getRandomPattern() {
    if (!hasStarted) {
        hasStarted = true;
        return startPattern;
    }
    // The loader rejects stages that break these; a stage built by hand that
    // does is answered with its start pattern rather than an out-of-range read.
    const auto count = static_cast<std::int32_t>(patterns.size());
    if (count == 0 || startPatternCount < 1 || startPatternCount >= count) {
        engine::Log::error("stage '" + stageName + "' has no usable pattern pools");
        return startPattern;
    }
    const float nextStartPoint = TrackRun::nextStartPoint ? TrackRun::nextStartPoint() : 0.0f;
    const float window = patterns.front().maxZ + static_cast<float>(startDistance);
    auto& rng = engine::Random::global();
    const std::int32_t index = nextStartPoint < window ? rng.range(0, startPatternCount)
                                                       : rng.range(startPatternCount, count);
    activePatternId = index;
    return patterns[static_cast<std::size_t>(index)];
}
