// The reminder schedule (notifications/schedule.json): any file either is no
// schedule or gives reminders the clock can hold, and taking the due ones
// leaves a schedule that reads back the same.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "engine/platform/LocalNotifications.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    fuzz::scratchDataDir();
    auto& n = engine::LocalNotifications::instance();
    const auto file = n.scheduleFile();
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    n.resetForTests();
    const auto read = n.scheduled();
    for (const auto& r : read) fuzz::check(r.fireTime.time_since_epoch().count() >= 0);
    using Clock = engine::LocalNotifications::Clock;
    const auto now = Clock::time_point(std::chrono::seconds(1'800'000'000));
    const auto due = n.takeDue(now);
    for (const auto& r : due) fuzz::check(r.fireTime <= now);
    const std::size_t left = n.scheduled().size();
    fuzz::check(left + due.size() == read.size());
    n.resetForTests();  // what was written back reads back whole
    fuzz::check(n.scheduled().size() == (due.empty() ? read.size() : left));
    n.resetForTests();
    return 0;
}
