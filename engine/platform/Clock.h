#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

// The wall clock and the local calendar, read through one place so tests can
// set the date and time (the day counter, the reminders' due times).
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    struct Date {
        int year = 1970, month = 1, day = 1;
        bool operator==(const Date&) const = default;
    };

    static TimePoint now();
    // Tests: the clock stands at `t` until moved or released.
    static void set(TimePoint t);
    static void advance(std::chrono::system_clock::duration d);
    static void useSystemClock();

    // The date of `t` in the device's time zone.
    static Date localDate(TimePoint t);
    static Date today() { return localDate(now()); }
    // Days since 1970-01-01 of a calendar date (negative before it).
    static std::int64_t dayNumber(const Date& d);
    // Local midnight at the start of `d`, plus `hour` hours (tests build times with it).
    static TimePoint localTime(const Date& d, int hour = 12);
};

}  // namespace engine
