#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"

// A block template as a stage refers to it: the engine template to
// instantiate and the authored length of its Pattern, which the opening-pool
// window needs before anything is placed.
struct PatternTemplate {
    std::string name;
    float maxZ = 0.0f;
};

// A stage template as the run controller refers to it.
struct StageTemplate {
    std::string name;
    std::int32_t startDistance = 0;
};

// The root of a stage: its opening block and its pool of blocks.
class Stage : public engine::Component {
public:
    std::string stageName;
    PatternTemplate startPattern;
    std::int32_t startDistance = 0;
    std::int32_t startPatternCount = 1;
    std::vector<PatternTemplate> patterns;
    std::int32_t activePatternId = 0;
    bool hasStarted = false;

    // The template of the next block of this stage: the start pattern first,
    // then the opening pool until the run controller's nextStartPoint
    // reaches the window, then the main pool.
    const PatternTemplate& getRandomPattern();
};
