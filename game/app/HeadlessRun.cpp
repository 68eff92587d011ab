#include "game/app/HeadlessRun.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/DataDirectory.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/QuorRules.h"
#include "game/profile/SceneNames.h"
#include "game/rewards/AdsManager.h"

AutoplayDirector::Options HeadlessRun::directorOptions(const LaunchOptions& options) {
    AutoplayDirector::Options d;
    d.bot = options.autoplay;
    d.mistakes = options.mistakes;
    d.botSeed = options.seed;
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

namespace {

engine::HeadlessApp::Options appOptions(std::uint64_t seed, double frameTime) {
    engine::HeadlessApp::Options o;
    o.seed = seed;
    o.frameTime = frameTime;
    return o;
}

}  // namespace

HeadlessRun::HeadlessRun(const LaunchOptions& options, const AutoplayDirector::Options& director,
                         double frameTime)
    : HeadlessRun(director, appOptions(options.seed, frameTime)) {}

HeadlessRun::HeadlessRun(const LaunchOptions& options, OwnWorld world)
    : HeadlessRun(options, directorOptions(options), 1.0 / 60.0, std::move(world)) {}

HeadlessRun::HeadlessRun(const LaunchOptions& options, const AutoplayDirector::Options& director,
                         double frameTime, OwnWorld world)
    : HeadlessRun(
          director,
          [&] {
              engine::HeadlessApp::Options o = appOptions(options.seed, frameTime);
              o.ownWorld = true;
              return o;
          }(),
          &options, &world) {}

HeadlessRun::HeadlessRun(const AutoplayDirector::Options& director,
                         const engine::HeadlessApp::Options& app, const LaunchOptions* launch,
                         const OwnWorld* world)
    : director_(director) {
    app_ = std::make_unique<engine::HeadlessApp>(app);
    if (world) {
        if (world->freshFolder) {
            // A stored-settings folder of its own, fresh, as a new process's scratch folder.
            std::string pattern =
                (std::filesystem::temp_directory_path() / "velimo-world-XXXXXX").string();
            if (::mkdtemp(pattern.data())) {
                scratch_ = pattern;
                engine::setWorldDataDirectory(scratch_);
            } else {
                engine::Log::warning("headless run: no folder of its own; using the usual one");
            }
        }
        // What runHeadless sets in a fresh process before its run, in this
        // world: the built-in rules offline, no month-end or level-reset dialogs.
        RulesState::current().isInitialized = !(launch && launch->online);
        AutoplayDirector::stageOpeningDialogs(false, false);
        if (world->setUp) world->setUp();
    }
    // What the boot scene does before the game scene: the mission ladder,
    // and the rules' set-up (the ad manager) when the rules are the built-in ones.
    PlayerInfo::MissionsInit();
    if (RulesState::current().isInitialized && !AdsManager::instance)
        QuorRules::instance()->parseJson();
    app_->loadScene(scene_name::kGame);
}

HeadlessRun::~HeadlessRun() {
    app_.reset();  // closes the world and its stored settings
    if (!scratch_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(scratch_, ec);
    }
}

void HeadlessRun::record(const std::string& user) {
    recorder_ = RunRecorder::attach(*app_, app_->options().seed, user);
}

std::vector<protocol::Replay> HeadlessRun::takeRecorded() {
    return recorder_ ? recorder_->takeFinished() : std::vector<protocol::Replay>{};
}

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
    app_->makeCurrent();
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
