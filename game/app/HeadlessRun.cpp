#include "game/app/HeadlessRun.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/QuorRules.h"
#include "game/profile/SceneNames.h"
#include "game/rewards/AdsManager.h"

AutoplayDirector::Options HeadlessRun::directorOptions(const LaunchOptions& options) {
    AutoplayDirector::Options d;
    d.bot = options.autoplay;
    d.mistakes = options.mistakes;
    d.revive = !options.noRevive;
    // A player who will not pay taps the offer away rather than wait it out.
    d.skipCountdown = options.noRevive;
    d.startPowerUp = options.startPowerUp;
    d.watchAds = options.watchAds;
    for (const std::string& name : options.screenshotOn)
        if (name == "ad") d.watchAds = true;  // the clip comes only when asked for
    return d;
}

HeadlessRun::HeadlessRun(const LaunchOptions& options)
    : HeadlessRun(options, directorOptions(options)) {}

HeadlessRun::HeadlessRun(const LaunchOptions& options, const AutoplayDirector::Options& director,
                         double frameTime)
    : director_(director) {
    engine::HeadlessApp::Options o;
    o.seed = options.seed;
    o.frameTime = frameTime;
    app_ = std::make_unique<engine::HeadlessApp>(o);
    // What the boot scene does before the game scene: the mission ladder,
    // and the rules' set-up (the ad manager) when the rules are the built-in ones.
    PlayerInfo::MissionsInit();
    if (QuorRules::isInitialized && !AdsManager::instance) QuorRules::instance()->parseJson();
    app_->loadScene(scene_name::kGame);
}

HeadlessRun::~HeadlessRun() = default;

void HeadlessRun::frame() {
    app_->step();
    ++frames_;
    director_.afterFrame();
    if (onFrame) onFrame();
}

void HeadlessRun::runFor(double seconds) {
    const auto frames = static_cast<long long>(seconds / app_->options().frameTime + 0.5);
    for (long long i = 0; i < frames; ++i) frame();
}

HeadlessRun::Summary HeadlessRun::summary() const {
    const AutoplayDirector::Counts& c = director_.counts();
    Summary s;
    s.distance = c.distance;
    s.score = c.score + static_cast<std::int64_t>(director_.liveScore());
    s.coins = c.coins + director_.liveCoins();
    s.deaths = c.deaths;
    s.revives = c.revives;
    s.adRevives = c.adRevives;
    s.akbilsSpent = c.akbilsSpent;
    s.results = c.results;
    s.runs = c.runs;
    s.powerUps = c.powerUps;
    s.tackles = c.tackles;
    s.frames = frames_;
    s.seconds = static_cast<double>(frames_) * app_->options().frameTime;
    s.gameSeconds = engine::Time::time();
    return s;
}
