#include "engine/platform/LocalNotifications.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine {

LocalNotifications& LocalNotifications::instance() {
    static LocalNotifications n;
    return n;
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
    if (!known) {
        Log::warning("notification for unknown channel " + notification.channelId);
        return false;
    }
    scheduled_.push_back(notification);
    return true;
}

void LocalNotifications::resetForTests() {
    channels_.clear();
    scheduled_.clear();
    openedFrom_.reset();
}

}  // namespace engine
