#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// The two rewarded-advertising networks as the game sees them. A phone build
// puts the networks' client libraries behind these; the desktop build has the
// local networks of LocalAdNetworks.h. Every event is reported on the main
// thread, in a later frame, never from inside the call that caused it.

// First network: one rewarded advertisement per ad unit, loaded, then shown once.
class RewardedAd {
public:
    virtual ~RewardedAd() = default;
    std::function<void()> onAdFailedToShow, onUserEarnedReward, onAdClosed;
    virtual void load() = 0;
    virtual bool isLoaded() const = 0;
    virtual void show() = 0;
};

class RewardedAdNetwork {
public:
    virtual ~RewardedAdNetwork() = default;
    virtual void initialize(const std::string& appId) = 0;
    virtual std::shared_ptr<RewardedAd> createRewardedAd(const std::string& adUnitId) = 0;
};

// Second network: placements that load by themselves once the network is initialised.
enum class VideoResult : std::uint8_t { Failed, Skipped, Finished };

class VideoAdNetwork {
public:
    virtual ~VideoAdNetwork() = default;
    virtual void initialize(const std::string& gameId) = 0;
    virtual bool isReady(const std::string& placement) = 0;
    virtual void show(const std::string& placement, std::function<void(VideoResult)> result) = 0;
};

// The networks of this build.
RewardedAdNetwork& rewardedAdNetwork();
VideoAdNetwork& videoAdNetwork();

}  // namespace engine
