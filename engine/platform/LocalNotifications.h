#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The device's local notifications: channels and reminders scheduled for a
// later time. The desktop has no scheduler that wakes the app, so the
// schedule is kept in the data folder (notifications/schedule.json) for a
// desktop scheduler to poll with `velimo --due-reminders`, which prints the
// due reminders, hands them to the desktop's notification service when one
// runs, and takes them off the schedule. A phone build puts the platform's
// scheduler behind the same calls.
//
// Main thread only.
class LocalNotifications {
public:
    using Clock = std::chrono::system_clock;

    struct Channel {
        std::string id, name, description;
        int importance = 3;  // none 0, low 2, default 3, high 4
    };
    struct Notification {
        std::string channelId, title, text;
        Clock::time_point fireTime;
    };

    static LocalNotifications& instance();

    // The notification whose tap opened the app, if any.
    std::optional<Notification> openedFrom() const { return openedFrom_; }
    void setOpenedFrom(std::optional<Notification> n) { openedFrom_ = std::move(n); }

    void cancelAll();
    // Registering a known id again replaces it.
    void registerChannel(const Channel& channel);
    // False (nothing scheduled) when the channel is not registered.
    bool schedule(const Notification& notification);

    const std::vector<Channel>& channels() const { return channels_; }
    const std::vector<Notification>& scheduled();

    // Takes the reminders due at `now` off the schedule, earliest first.
    std::vector<Notification> takeDue(Clock::time_point now);

    std::filesystem::path scheduleFile() const;

    // Forgets what is in memory, as a new process would (the file stays).
    void resetForTests();

private:
    void load();
    void save();

    std::vector<Channel> channels_;
    std::vector<Notification> scheduled_;
    std::optional<Notification> openedFrom_;
    std::filesystem::path loadedFrom_;
};

// `velimo --due-reminders`: prints each due reminder as one line
// ("<due time> <channel> <title>: <text>") and shows it through the desktop's
// notification service when there is one. Returns the number printed.
int printDueReminders(std::FILE* out);

}  // namespace engine
