#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The device's local notifications: channels and reminders scheduled for a
// later time. The desktop has no notification centre to hand them to, so the
// schedule is kept for the app run only and nothing is ever delivered; a
// phone build puts the platform's scheduler behind the same calls.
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

    void cancelAll() { scheduled_.clear(); }
    // Registering a known id again replaces it.
    void registerChannel(const Channel& channel);
    // False (nothing scheduled) when the channel is not registered.
    bool schedule(const Notification& notification);

    const std::vector<Channel>& channels() const { return channels_; }
    const std::vector<Notification>& scheduled() const { return scheduled_; }

    void resetForTests();

private:
    std::vector<Channel> channels_;
    std::vector<Notification> scheduled_;
    std::optional<Notification> openedFrom_;
};

}  // namespace engine
