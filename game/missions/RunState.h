#pragma once

#include <cstdint>

#include "engine/core/World.h"

// The figures of the run under way: the runner, the pickups and the run
// controller write them; the screens, the missions, the score report and the
// director read them. One per world, so a second simulation in the process
// has its own. The lane, speed, jumps and power-ups are the runner's own
// members (PlayerScript); the profile is UserManager's.
struct RunState {
    float score = 0.0f;
    std::int32_t coins = 0;   // collected in this run
    std::int32_t akbils = 0;  // picked up in this run
    std::int32_t deaths = 0;  // in this run, revives included
    float levelTime = 0.0f;   // seconds of play in this run
    // The level number (the mission set + 1); the score's multiplier. The
    // star power-up doubles what the HUD shows, not this.
    std::int32_t multiplier = 1;

    static RunState& current() { return engine::World::get().context<RunState>(); }
};
