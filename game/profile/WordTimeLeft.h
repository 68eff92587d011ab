#pragma once

#include <string>

// The time left of the word of the day, counted down from the server clock
// "HH:MM:SS": 23 - HH hours, 59 - MM minutes and 60 - SS seconds, one
// second per tick, until all three are 0. The HUD and the missions menu
// show it the same way.
struct WordTimeLeft {
    int hours = 0, minutes = 0, seconds = 0;

    // A field that is missing or not two digits reads as 0.
    static WordTimeLeft fromServerClock(const std::string& hhmmss);
    // One second off; false (nothing changed) once everything is 0.
    bool tick();
    // "HH:MM:SS", each field zero-padded to two digits.
    std::string text() const;
};
