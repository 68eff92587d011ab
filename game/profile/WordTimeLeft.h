#pragma once

#include <string>

// The time left of the word of the day, counted down from the server clock
// "HH:MM:SS" to the server's midnight (00:00:00 leaves 24:00:00, 23:59:59
// leaves 00:00:01), one second per tick, until all three are 0; minutes and
// seconds show 00-59. The HUD and the missions menu show it the same way.
struct WordTimeLeft {
    int hours = 0, minutes = 0, seconds = 0;

    // A field that is missing, not two digits or out of its range reads as 0.
    static WordTimeLeft fromServerClock(const std::string& hhmmss);
    // One second off; false (nothing changed) once everything is 0.
    bool tick();
    // "HH:MM:SS", each field zero-padded to two digits.
    std::string text() const;
};
