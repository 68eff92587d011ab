#include "game/app/HeadlessRun.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Intents.h"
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

AutoplayDirector::Options watchOnly(const LaunchOptions& options) {
    AutoplayDirector::Options d = HeadlessRun::directorOptions(options);
    d.drive = false;
    d.bot = false;
    d.startPowerUp.clear();
    return d;
}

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

HeadlessRun::HeadlessRun(const LaunchOptions& options, const protocol::Replay& replay)
    : HeadlessRun(watchOnly(options), [&] {
          engine::HeadlessApp::Options o = appOptions(replay.seed, 1.0 / replay.stepsPerSecond);
          if (replay.screenWidth > 0 && replay.screenHeight > 0) {
              o.width = replay.screenWidth;
              o.height = replay.screenHeight;
          }
          return o;
      }()) {
    replay_ = std::make_unique<protocol::Replay>(replay);
    feeder_ = std::make_unique<ReplayFeeder>(*replay_);
    engine::Intents::get().setRecognising(false);
}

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

void HeadlessRun::record() {
    const auto& o = app_->options();
    recorder_ = std::make_unique<ReplayRecorder>(o.seed, o.width, o.height);
}

protocol::Replay HeadlessRun::recorded(const std::string& user) const {
    if (!recorder_) return {};
    return recorder_->finish(static_cast<std::uint32_t>(frames_), claimOf(summary()), user);
}

void HeadlessRun::runReplay() {
    if (replay_) runFor(replay_->steps * app_->options().frameTime);
}

void HeadlessRun::frame() {
    const auto step = static_cast<std::uint32_t>(frames_);
    if (feeder_) feeder_->beforeFrame(step);
    app_->step();
    if (recorder_) recorder_->afterFrame(step);
    ++frames_;
    director_.afterFrame();
    // Revives as the director saw them, at the frame they showed.
    const AutoplayDirector::Counts& c = director_.counts();
    for (; seenRevives_ < c.revives; ++seenRevives_) {
        const bool byAd = seenAdRevives_ < c.adRevives;
        if (byAd) ++seenAdRevives_;
        protocol::ReplayEvent e;
        e.step = step;
        e.kind =
            byAd ? protocol::ReplayEvent::Kind::ReviveAd : protocol::ReplayEvent::Kind::ReviveAkbil;
        revives_.push_back(e);
        if (recorder_) recorder_->revived(step, byAd);
    }
    if (onFrame) onFrame();
}

void HeadlessRun::runFor(double seconds) {
    const auto frames = static_cast<long long>(seconds / app_->options().frameTime + 0.5);
    for (long long i = 0; i < frames; ++i) frame();
}

protocol::ReplayClaim HeadlessRun::claimOf(const Summary& s) {
    protocol::ReplayClaim c;
    c.score = s.score;
    c.coins = s.coins;
    c.distanceDm = static_cast<std::uint32_t>(std::clamp(s.distance * 10.0 + 0.5, 0.0, 4e9));
    c.runs = static_cast<std::uint16_t>(std::clamp(s.runs, 0, 65535));
    c.deaths = static_cast<std::uint16_t>(std::clamp(s.deaths, 0, 65535));
    c.revives = static_cast<std::uint16_t>(std::clamp(s.revives, 0, 65535));
    return c;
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
