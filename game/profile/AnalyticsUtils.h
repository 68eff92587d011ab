#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Sequence.h"

// The app's bootstrap towards the platform's analytics, messaging, local
// notifications and games services, and the one way the game reaches them.
// It lives on the first scene's object and survives every scene change.
class AnalyticsUtils : public engine::Component {
public:
    using ResultAction = std::function<void(bool)>;
    using Params = std::vector<std::pair<std::string, std::int32_t>>;

    // What the platform provides. On the desktop: the analytics sink in the
    // data folder (its check on a worker thread), no messaging, and the local
    // games-services account. A phone build fills in its providers.
    struct Platform {
        // Starts the dependency check; `done(available, status)` may run on any thread.
        std::function<void(std::function<void(bool, std::string)>)> checkDependencies;
        std::function<void(const std::string& name, const Params& params)> logEvent;
        // Subscribes to incoming messages (the sender's name) once the services are ready.
        std::function<void(std::function<void(const std::string& sender)>)> subscribeMessages;
        std::function<void(ResultAction)> authenticate;
        std::function<std::string()> localUserName, localUserId;
        std::function<void()> signOut;
    };
    static Platform& platform();
    static void resetPlatformForTests();

    static inline bool IsGameCenterAuthenticated = false;
    // -1 not yet known, 0 unavailable, 1 ready; written once by the dependency check.
    static inline std::atomic<std::int32_t> isReady{-1};

    static void logSimpleEvent(const std::string& _event);
    static void logSendScoreEvent(std::int32_t _score, std::int32_t multiplier,
                                  std::int32_t _jumps);
    static void logCoin(std::int32_t _coin);
    static void logAkbil(std::int32_t _akbil);
    static void logDailyRewardEvent(std::int32_t _rewardState);
    static void AuthGamecenter(ResultAction _action);
    static void LogOut();

    void Awake() override;
    void Start() override;

    // Both reminders afresh from now, in the player's language; none while
    // the notifications switch is off. Again after either switch changes.
    static void scheduleReminders();

private:
    engine::Sequence Boot();
    static void clearOnce();
    static void setUpNotifications();

    static inline std::string checkStatus_;
};
