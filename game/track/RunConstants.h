#pragma once

// The run's geometry: the lanes the runner moves between and the grid the
// track places pickups on. Here, in the lowest floor that places by them.
struct RunConstants {
    RunConstants() = delete;

    static constexpr float laneWidth = 2.0f;   // between neighbouring lane centres
    static constexpr float gridLength = 1.5f;  // between the flight power-up's coins
};
