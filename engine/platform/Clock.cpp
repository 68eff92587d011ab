/*
 * Serves the time either from the system clock or from one fixed point held in a function-local
 * static. Once set() or advance() has filled it, now() returns that same point until
 * useSystemClock() empties it.
 */
#include "engine/platform/Clock.h"

#include <ctime>
#include <optional>

namespace engine {

namespace {
std::optional<Clock::TimePoint>& fixed() {
    static std::optional<Clock::TimePoint> t;
    return t;
}
}  // namespace

Clock::TimePoint Clock::now() {
    return fixed() ? *fixed() : std::chrono::system_clock::now();
}

void Clock::set(TimePoint t) {
    fixed() = t;
}

void Clock::advance(std::chrono::system_clock::duration d) {
    // Also stops a running clock: the current system time plus d becomes the fixed point.
    fixed() = now() + d;
}

void Clock::useSystemClock() {
    fixed().reset();
}

Clock::Date Clock::localDate(TimePoint t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

std::int64_t Clock::dayNumber(const Date& d) {
    // Days from civil (proleptic Gregorian), so no time zone or DST can shift a day.
    const std::int64_t y = d.year - (d.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Counting months from March puts the leap day at the end of the year. Example: 2000-03-01 has
    // era 5 and yoe, mp and doy 0, giving 5 * 146097 - 719468 = 11017.
    const std::int64_t mp = (d.month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Clock::TimePoint Clock::localTime(const Date& d, int hour) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = hour;
    // A negative value lets mktime() work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

}  // namespace engine
