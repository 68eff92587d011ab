/*
 * Keeps reminders in a JSON file with a copy in memory. Calls that read or change the list first
 * go through load(), which reads the file once per path; changes then end in save(), which
 * rewrites the whole file. Channels live in memory only, so a process must register them before
 * schedule() accepts a reminder. printDueReminders() is the polling side: takeDue() removes and
 * saves before anything is printed or shown, so an interruption after that save loses a reminder
 * rather than repeating it.
 */
#include "engine/platform/LocalNotifications.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/platform/Clock.h"
#include "engine/platform/DataDirectory.h"
#include "engine/platform/Door.h"

// POSIX leaves this declaration to the program; the spawned notifier gets the environment through
// it, bus address included.
extern char** environ;

namespace engine {

namespace {

using Json = nlohmann::ordered_json;

// The last second of the year 9999: later due times do not fit the clock.
constexpr std::int64_t kLatestDue = 253402300799;

// Drops the fraction: a reminder for 12:00:00.9 is stored as 12:00:00.
long long toSeconds(LocalNotifications::Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::string localStamp(LocalNotifications::Clock::time_point t) {
    const std::time_t secs = LocalNotifications::Clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// The desktop's notification service, when a session bus is there to reach
// it. Arguments go straight to the program; no shell reads them.
void showOnDesktop(const LocalNotifications::Notification& n) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return;
    std::string title = n.title, text = n.text;
    // Ends the options, so a title such as "-5 lives" is taken as text.
    std::string dashes = "--";
    char* argv[] = {const_cast<char*>("notify-send"), dashes.data(), title.data(), text.data(),
                    nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "notify-send", nullptr, nullptr, argv, environ) != 0) return;
    int status = 0;
    // Reaps the child and blocks until it exits, so reminders are shown one after another.
    waitpid(pid, &status, 0);
}

}  // namespace

LocalNotifications& LocalNotifications::instance() {
    static LocalNotifications n;
    return n;
}

std::filesystem::path LocalNotifications::scheduleFile() const {
    return dataDirectory() / "notifications" / "schedule.json";
}

void LocalNotifications::load() {
    const std::filesystem::path file = scheduleFile();
    if (file == loadedFrom_) return;
    // Set before the read, so a missing or broken file counts as loaded and is not read again on
    // each call.
    loadedFrom_ = file;
    scheduled_.clear();
    std::string why;
    const std::optional<std::string> text = door::readRegular(file, why, 1u << 20);
    if (!text) {
        if (!why.empty()) Log::warning("notifications: " + why + "; starting afresh");
        return;
    }
    // With exceptions off, bad JSON gives a discarded value, which fails the is_object() test
    // below.
    const Json doc = Json::parse(*text, nullptr, false);
    if (!doc.is_object() || !doc.contains("reminders") || !doc["reminders"].is_array()) {
        Log::warning("notifications: " + file.string() + " is not a schedule; starting afresh");
        return;
    }
    const std::string where = "notifications: " + file.string();
    for (const Json& r : doc["reminders"]) {
        // A reminder the scheduler cannot show (no due time it can hold, a
        // field of the wrong kind) is dropped with one line; the rest stay.
        const std::int64_t due = door::integer(r, "due", 0, kLatestDue, -1, where);
        // -1 lies outside the accepted range and marks a bad entry; 0 is a valid due time.
        if (due < 0) continue;
        Notification n;
        n.channelId = door::text(r, "channel", "", where, 256);
        n.title = door::text(r, "title", "", where, 1024);
        n.text = door::text(r, "text", "", where, 4096);
        n.fireTime = Clock::time_point(std::chrono::seconds(due));
        scheduled_.push_back(std::move(n));
    }
}

void LocalNotifications::save() {
    Json list = Json::array();
    // "dueLocal" is for people reading the file; load() uses only "due".
    for (const Notification& n : scheduled_)
        list.push_back({{"channel", n.channelId},
                        {"title", n.title},
                        {"text", n.text},
                        {"due", toSeconds(n.fireTime)},
                        {"dueLocal", localStamp(n.fireTime)}});
    const std::filesystem::path file = scheduleFile();
    std::error_code ec;
    // A failure here is not reported on its own: the temporary file then fails to open and that is
    // logged.
    std::filesystem::create_directories(file.parent_path(), ec);
    // Written aside and moved over, so a crash leaves the old or the new schedule.
    const std::filesystem::path tmp = file.string() + ".tmp";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        // Invalid UTF-8 in a title or text is replaced; the default handler would throw.
        out << Json{{"reminders", list}}.dump(2, ' ', false, Json::error_handler_t::replace)
            << "\n";
        if (!out) {
            Log::warning("notifications: cannot write " + tmp.string());
            return;
        }
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) Log::warning("notifications: cannot keep the schedule: " + ec.message());
}

void LocalNotifications::cancelAll() {
    load();
    scheduled_.clear();
    save();
}

void LocalNotifications::registerChannel(const Channel& channel) {
    auto it = std::find_if(channels_.begin(), channels_.end(),
                           [&](const Channel& c) { return c.id == channel.id; });
    if (it != channels_.end())
        *it = channel;
    else
        channels_.push_back(channel);
}

bool LocalNotifications::schedule(const Notification& notification) {
    const bool known = std::any_of(channels_.begin(), channels_.end(), [&](const Channel& c) {
        return c.id == notification.channelId;
    });
    // Only new reminders are checked. load() keeps stored ones whatever their channel, so a
    // polling process need not register any.
    if (!known) {
        Log::warning("notification for unknown channel " + notification.channelId);
        return false;
    }
    load();
    scheduled_.push_back(notification);
    save();
    return true;
}

// The reference is to the live list: a later schedule(), cancelAll() or takeDue() changes it under
// the caller.
const std::vector<LocalNotifications::Notification>& LocalNotifications::scheduled() {
    load();
    return scheduled_;
}

std::vector<LocalNotifications::Notification> LocalNotifications::takeDue(Clock::time_point now) {
    load();
    std::vector<Notification> due;
    // Later reminders move to the front, due ones to the back, and one due exactly at `now` counts
    // as due. With now = 100 and times 90, 150, 100, 80, the list becomes 150 | 90, 100, 80; 150
    // stays and the caller gets 80, 90, 100.
    auto keep = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                      [now](const Notification& n) { return n.fireTime > now; });
    due.assign(keep, scheduled_.end());
    scheduled_.erase(keep, scheduled_.end());
    // Stable, so reminders with equal times keep the order they were scheduled in.
    std::stable_sort(due.begin(), due.end(), [](const Notification& a, const Notification& b) {
        return a.fireTime < b.fireTime;
    });
    // A poll that finds nothing due leaves the file untouched.
    if (!due.empty()) save();
    return due;
}

void LocalNotifications::resetForTests() {
    channels_.clear();
    scheduled_.clear();
    openedFrom_.reset();
    // An empty path matches no schedule file, so the next load() reads from disk again.
    loadedFrom_.clear();
}

int printDueReminders(std::FILE* out) {
    const auto due = LocalNotifications::instance().takeDue(engine::Clock::now());
    for (const auto& n : due) {
        std::fprintf(out, "%s %s %s: %s\n", localStamp(n.fireTime).c_str(), n.channelId.c_str(),
                     n.title.c_str(), n.text.c_str());
        showOnDesktop(n);
    }
    std::fflush(out);
    return static_cast<int>(due.size());
}

}  // namespace engine
