/*
 * Converts a clock text into the time left until midnight and counts it down by seconds.
 */
#include "game/profile/WordTimeLeft.h"

namespace {

// Checks only the two digits at `at`, not the separators around them.
int field(const std::string& s, size_t at, int most) {
    if (s.size() < at + 2) return 0;
    int v = 0;
    for (size_t i = at; i < at + 2; ++i) {
        if (s[i] < '0' || s[i] > '9') return 0;
        v = v * 10 + (s[i] - '0');
    }
    return v <= most ? v : 0;
}

std::string twoDigits(int v) {
    return v <= 9 ? "0" + std::to_string(v) : std::to_string(v);
}

}  // namespace

WordTimeLeft WordTimeLeft::fromServerClock(const std::string& t) {
    // Counted as seconds to the server's midnight, so a field never shows 60.
    const int left = 24 * 3600 - (field(t, 0, 23) * 3600 + field(t, 3, 59) * 60 + field(t, 6, 59));
    // "21:30:15" is 77415 seconds into the day, leaving 8985: 2 hours, 29 minutes, 45 seconds.
    return {left / 3600, left / 60 % 60, left % 60};
}

bool WordTimeLeft::tick() {
    if (seconds > 0) {
        --seconds;
        return true;
    }
    // Must precede the borrow, or 00:00:00 would go to -1 hours. 01:00:00 becomes 00:59:59.
    if (hours == 0 && minutes == 0) return false;
    seconds = 59;
    if (minutes == 0) {
        minutes = 59;
        --hours;
    } else {
        --minutes;
    }
    return true;
}

std::string WordTimeLeft::text() const {
    return twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
}
