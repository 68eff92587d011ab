/*
 * Plays two advertisement networks inside the program, with timers in place of real loads and
 * clips. Both networks queue their loads through startLoad, their showings through play and their
 * refusals through later, and beginFrame moves all three along and calls back. An AdFill mode per
 * network decides whether a load is filled and how a showing ends. Modes, timing and the view
 * factory are kept in one program-wide Controls, apart from the service, and one clip at most is
 * on screen at a time.
 */
#include "engine/platform/LocalAdNetworks.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine {

namespace {

struct Controls {
    bool read = false;
    AdFill fill[2] = {AdFill::Fill, AdFill::Fill};
    std::function<std::unique_ptr<AdClipView>()> viewFactory;
    LocalAdNetworks::Timing timing;
};

// Reads the environment on first use and again after resetControls. Items apply from left to
// right, and one without a name sets both networks: "nofill,second=skip" gives NoFill for the
// first and Skip for the second.
Controls& controls() {
    static Controls c;
    if (!c.read) {
        c.read = true;
        const char* env = std::getenv("VELIMO_ADS");
        std::string_view rest = env ? env : "";
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            std::string_view item = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            int only = -1;
            if (const auto eq = item.find('='); eq != std::string_view::npos) {
                const std::string_view who = item.substr(0, eq);
                // -1 means both networks, 0 or 1 a single one, and -2 a name that is not known,
                // which drops the item with a warning.
                only = who == "first" ? 0 : who == "second" ? 1 : -2;
                item = item.substr(eq + 1);
            }
            AdFill f;
            if (only == -2 || !parseAdFill(item, f)) {
                Log::warning("VELIMO_ADS: ignoring '" + std::string(item) + "'");
                continue;
            }
            for (int n = 0; n < 2; ++n)
                if (only < 0 || only == n) c.fill[n] = f;
        }
    }
    return c;
}

}  // namespace

// Compares with the names from adFillName, so case matters. out is left untouched when nothing
// matches. A mode added to AdFill has to join this list before it can be read.
bool parseAdFill(std::string_view text, AdFill& out) {
    for (AdFill f : {AdFill::Fill, AdFill::NoFill, AdFill::FailToShow, AdFill::Skip}) {
        if (text == adFillName(f)) {
            out = f;
            return true;
        }
    }
    return false;
}

const char* adFillName(AdFill f) {
    switch (f) {
        case AdFill::Fill:
            return "fill";
        case AdFill::NoFill:
            return "nofill";
        case AdFill::FailToShow:
            return "fail";
        case AdFill::Skip:
            return "skip";
    }
    // Reached for a value outside the named modes.
    return "fill";
}

void LocalAdNetworks::setFill(AdFill first, AdFill second) {
    // Going through controls() reads the environment first; otherwise a later first read could
    // overwrite the modes set here.
    Controls& c = controls();
    c.fill[0] = first;
    c.fill[1] = second;
}

AdFill LocalAdNetworks::fill(int network) {
    // 0 is the first network, and any other number means the second.
    return controls().fill[network == 0 ? 0 : 1];
}

void LocalAdNetworks::resetControls() {
    Controls& c = controls();
    c = Controls{};
    // The fresh Controls has read == false, so this call applies the environment again at once.
    // The view factory and the timing are back at their defaults.
    controls();
}

void LocalAdNetworks::setViewFactory(std::function<std::unique_ptr<AdClipView>()> factory) {
    controls().viewFactory = std::move(factory);
}

LocalAdNetworks::Timing& LocalAdNetworks::timing() {
    // A live reference: beginFrame reads the clip times each frame, so a change also affects a
    // clip on screen, while a queued load keeps the delay it started with.
    return controls().timing;
}

// --- first network: rewarded advertisements per ad unit ---------------------------------

namespace {

// Has to be owned by a shared_ptr, since load and show call shared_from_this.
class LocalRewardedAd : public RewardedAd, public std::enable_shared_from_this<LocalRewardedAd> {
public:
    explicit LocalRewardedAd(std::string unit) : unit_(std::move(unit)) {}

    void load() override {
        if (loading_ || loaded_) return;
        loading_ = true;
        // The queued load holds the advertisement weakly: if the game lets go of it, the result is
        // dropped.
        std::weak_ptr<LocalRewardedAd> self = shared_from_this();
        LocalAdNetworks::instance().startLoad(LocalAdNetworks::fill(0), [self](bool filled) {
            auto ad = self.lock();
            if (!ad) return;
            ad->loading_ = false;
            ad->loaded_ = filled;
            if (!filled) Log::debug("ads: no fill for " + ad->unit_);
        });
    }
    bool isLoaded() const override { return loaded_; }

    void show() override {
        std::weak_ptr<LocalRewardedAd> self = shared_from_this();
        auto& nets = LocalAdNetworks::instance();
        // The failure is reported from a later beginFrame, not inside show. When another clip was
        // in the way, loaded_ stays true and the advertisement can still be shown afterwards.
        if (!loaded_ || nets.clipShowing()) {
            nets.later([self] {
                if (auto ad = self.lock(); ad && ad->onAdFailedToShow) ad->onAdFailedToShow();
            });
            return;
        }
        // Cleared before play, so a showing that fails through FailToShow uses up the
        // advertisement too, and load can be called again.
        loaded_ = false;  // one showing per advertisement
        // The network holds the advertisement while it is on screen, as the
        // client libraries do, even when the game has let go of it.
        auto held = shared_from_this();
        nets.play(
            "rewarded", unit_, LocalAdNetworks::fill(0),
            [held] {
                if (held->onUserEarnedReward) held->onUserEarnedReward();
            },
            [held](bool, bool failed) {
                const auto& ad = held;
                if (failed) {
                    if (ad->onAdFailedToShow) ad->onAdFailedToShow();
                } else if (ad->onAdClosed) {
                    ad->onAdClosed();
                }
            });
    }

private:
    std::string unit_;
    bool loading_ = false, loaded_ = false;
};

}  // namespace

class LocalAdNetworks::First : public RewardedAdNetwork {
public:
    void initialize(const std::string& appId) override {
        Log::debug("ads: first network ready for " + appId);
    }
    std::shared_ptr<RewardedAd> createRewardedAd(const std::string& adUnitId) override {
        return std::make_shared<LocalRewardedAd>(adUnitId);
    }
};

// --- second network: placements that load themselves ------------------------------------

class LocalAdNetworks::Second : public VideoAdNetwork {
public:
    explicit Second(LocalAdNetworks& nets) : nets_(nets) {}

    void initialize(const std::string& gameId) override {
        initialized_ = true;
        Log::debug("ads: second network ready for " + gameId);
    }

    bool isReady(const std::string& placement) override {
        if (!initialized_) return false;
        State& s = placements_[placement];
        // Asking is what starts the first load, so a new placement answers false at first. After a
        // load without fill, the next question starts another one.
        if (!s.ready && !s.loading) reload(placement);
        return s.ready;
    }

    void show(const std::string& placement, std::function<void(VideoResult)> result) override {
        State& s = placements_[placement];
        if (!initialized_ || !s.ready || nets_.clipShowing()) {
            nets_.later([result] {
                if (result) result(VideoResult::Failed);
            });
            return;
        }
        // The placement counts as empty until the reload after this showing is filled.
        s.ready = false;
        nets_.play("video", placement, LocalAdNetworks::fill(1), nullptr,
                   [this, placement, result](bool earned, bool failed) {
                       // Runs after a failed showing too, and before result, so game code that
                       // asks isReady there finds the load already under way.
                       reload(placement);  // the network fetches the next one by itself
                       // failed is tested first because earned is false in that case as well and
                       // would read as Skipped.
                       if (result)
                           result(failed   ? VideoResult::Failed
                                  : earned ? VideoResult::Finished
                                           : VideoResult::Skipped);
                   });
    }

private:
    struct State {
        bool loading = false, ready = false;
    };
    void reload(const std::string& placement) {
        State& s = placements_[placement];
        // One load at a time for a placement.
        if (s.loading) return;
        s.loading = true;
        nets_.startLoad(LocalAdNetworks::fill(1), [this, placement](bool filled) {
            State& st = placements_[placement];
            st.loading = false;
            st.ready = filled;
            if (!filled) Log::debug("ads: no fill for placement " + placement);
        });
    }

    LocalAdNetworks& nets_;
    bool initialized_ = false;
    std::map<std::string, State> placements_;
};

// --- the service ----------------------------------------------------------------------------

LocalAdNetworks::LocalAdNetworks()
    : first_(std::make_unique<First>()), second_(std::make_unique<Second>(*this)) {}

// A clip still up goes with the world it was drawn in.
LocalAdNetworks::~LocalAdNetworks() = default;

RewardedAdNetwork& LocalAdNetworks::first() {
    return *first_;
}
VideoAdNetwork& LocalAdNetworks::second() {
    return *second_;
}

void LocalAdNetworks::startLoad(AdFill mode, std::function<void(bool)> done) {
    // The outcome is settled now, and a later setFill does not change a load under way. FailToShow
    // and Skip count as filled, because they act at the showing.
    loads_.push_back({timing().loadSeconds, mode != AdFill::NoFill, std::move(done)});
}

// The caller makes sure that no clip is showing, since playing_ is replaced here. With FailToShow
// no view is made, the clip is not counted, and ended hears of the failure in a later beginFrame.
void LocalAdNetworks::play(const std::string& network, const std::string& unit, AdFill mode,
                           std::function<void()> reward, Ended ended) {
    if (mode == AdFill::FailToShow) {
        later([ended] { ended(false, true); });
        return;
    }
    Playing p;
    p.network = network;
    p.unit = unit;
    p.mode = mode;
    p.reward = std::move(reward);
    p.ended = std::move(ended);
    // Without a factory the clip runs on its clock alone.
    if (controls().viewFactory) p.view = controls().viewFactory();
    // Set before open, so that closeClip finds the clip even if the view calls it from inside
    // open.
    playing_ = std::move(p);
    ++clipsShown_;
    if (playing_->view)
        playing_->view->open({network, unit, timing().clipSeconds}, [this] { closeClip(); });
}

void LocalAdNetworks::closeClip() {
    // Just a mark, acted on in beginFrame: the view is not destroyed while its own callback is
    // running.
    if (playing_) playing_->closing = true;
}

// Needs a clip in playing_. The clip is moved out and playing_ emptied before ended runs, so that
// callback may start the next clip. The view is closed first.
void LocalAdNetworks::endClip() {
    Playing p = std::move(*playing_);
    playing_.reset();
    if (p.view) p.view->close();
    if (p.ended) p.ended(p.rewarded, false);
}

void LocalAdNetworks::beginFrame() {
    const float dt = Time::unscaledDeltaTime();

    // What was reported while showing goes out now, never inside the call.
    auto due = std::move(later_);
    // A moved-from container need not be empty, so it is cleared. What the calls below add waits
    // for the next frame.
    later_.clear();
    for (auto& fn : due) fn();

    // Uses an index because done may start another load and grow the list. With a delay of 0.5 and
    // frames of 0.2, left goes 0.3, 0.1, -0.1, and the load ends in the third frame.
    for (std::size_t i = 0; i < loads_.size();) {
        loads_[i].left -= dt;
        if (loads_[i].left > 0.0f) {
            ++i;
            continue;
        }
        Load l = std::move(loads_[i]);
        // Erased before done runs, with the load moved out, so a change to the list cannot disturb
        // it. i stays, as the next load has moved into its place.
        loads_.erase(loads_.begin() + static_cast<std::ptrdiff_t>(i));
        l.done(l.filled);
    }

    if (!playing_) return;
    Playing& p = *playing_;
    p.elapsed += dt;
    const Timing& t = timing();
    // A skip comes before the reward test below, so a frame that reaches both times ends without a
    // reward.
    if (p.mode == AdFill::Skip && !p.rewarded && p.elapsed >= t.skipAfterSeconds) p.closing = true;
    if (p.closing) {
        endClip();
        return;
    }
    if (!p.rewarded && p.elapsed >= t.clipSeconds) {
        // Set before the callback, so the reward is given once, and endClip later reports the clip
        // as earned.
        p.rewarded = true;
        if (p.view) p.view->finished();
        if (p.reward) p.reward();
        // p refers into playing_, so it must not be used again if the callback has led to the clip
        // being ended.
        if (!playing_) return;
    }
    // With a clip of 5 seconds and a linger of 1, the reward comes at 5 and the clip ends by
    // itself at 6; a close in between ends it earlier, still as earned.
    if (p.rewarded && p.elapsed >= t.clipSeconds + t.lingerSeconds) {
        endClip();
        return;
    }
    // Held at 0 while the finished clip lingers.
    if (p.view) p.view->progress(std::max(0.0f, t.clipSeconds - p.elapsed));
}

RewardedAdNetwork& rewardedAdNetwork() {
    return LocalAdNetworks::instance().first();
}
VideoAdNetwork& videoAdNetwork() {
    return LocalAdNetworks::instance().second();
}

}  // namespace engine
