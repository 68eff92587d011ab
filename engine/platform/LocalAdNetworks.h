#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/World.h"
#include "engine/platform/AdNetworks.h"

namespace engine {

// How the local networks answer, for tests and the autoplay bot:
//   Fill        loads, shows the clip; the reward when it plays to its end
//   NoFill      every load fails: never ready
//   FailToShow  loads, but showing fails
//   Skip        loads, shows, and the clip is closed early (no reward)
enum class AdFill : std::uint8_t { Fill, NoFill, FailToShow, Skip };
// "fill", "nofill", "fail", "skip".
bool parseAdFill(std::string_view text, AdFill& out);
const char* adFillName(AdFill f);

// What the local networks show: the game's own promotional clip, which the
// game draws (the engine knows none of its art). The networks keep the time.
class AdClipView {
public:
    struct Clip {
        std::string network;  // "rewarded" (first network) or "video" (second)
        std::string unit;     // ad unit id or placement
        float seconds = 0.0f;
    };
    virtual ~AdClipView() = default;
    // Opens the clip over everything; `closeTapped` is for its close button.
    virtual void open(const Clip& clip, std::function<void()> closeTapped) = 0;
    // Every frame while it plays (real time: it runs while the game is paused).
    virtual void progress(float secondsLeft) = 0;
    // The clip played to its end: the reward is earned.
    virtual void finished() = 0;
    virtual void close() = 0;
};

// Both desktop networks, as one engine service: the loads, the clip on
// screen (one at a time) and its countdown, all in real time. The fill
// comes from $VELIMO_ADS ("fill", "nofill", "fail", "skip", or per network
// "first=nofill,second=fill"), Fill when unset; setFill overrides it.
class LocalAdNetworks : public Service {
public:
    static LocalAdNetworks& instance() { return World::get().service<LocalAdNetworks>(); }

    // Process-wide controls.
    static void setFill(AdFill first, AdFill second);
    static AdFill fill(int network);  // 0 first, 1 second
    // Re-reads $VELIMO_ADS; clears the view factory and the timings.
    static void resetControls();
    // Makes the view of each clip; without one the clip plays unseen.
    static void setViewFactory(std::function<std::unique_ptr<AdClipView>()> factory);

    struct Timing {
        float loadSeconds = 0.5f;
        float clipSeconds = 5.0f;
        float lingerSeconds = 1.0f;  // after the end, before it closes by itself
        float skipAfterSeconds = 1.0f;
    };
    static Timing& timing();

    RewardedAdNetwork& first();
    VideoAdNetwork& second();

    bool clipShowing() const { return playing_.has_value(); }
    // As the player's close button does.
    void closeClip();

    int clipsShown() const { return clipsShown_; }

    void beginFrame() override;

    // --- used by the two networks -------------------------------------------
    using Ended = std::function<void(bool earned, bool failed)>;
    // Starts a clip; `reward` at its end, `ended` when it is gone (or failed).
    void play(const std::string& network, const std::string& unit, AdFill mode,
              std::function<void()> reward, Ended ended);
    void later(std::function<void()> fn) { later_.push_back(std::move(fn)); }
    struct Load {
        float left = 0.0f;
        bool filled = true;
        std::function<void(bool filled)> done;
    };
    void startLoad(AdFill mode, std::function<void(bool)> done);

    LocalAdNetworks();
    ~LocalAdNetworks() override;

    struct Playing {
        std::string network, unit;
        AdFill mode = AdFill::Fill;
        float elapsed = 0.0f;
        bool rewarded = false, closing = false;
        std::function<void()> reward;
        Ended ended;
        std::unique_ptr<AdClipView> view;
    };

private:
    void endClip();

    class First;
    class Second;
    std::unique_ptr<First> first_;
    std::unique_ptr<Second> second_;
    std::optional<Playing> playing_;
    std::vector<Load> loads_;
    std::vector<std::function<void()>> later_;
    int clipsShown_ = 0;
};

}  // namespace engine
