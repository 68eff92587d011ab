/*
 * Records a run as its start state plus the actions and intents that drove it, and plays such a
 * recording again to see whether it gives the same claim. The recorder listens to RunActions and
 * to the end of frames, and stamps what it hears with a step. The replayer writes the start state
 * before the scene is built, pushes a step's intents ahead of its frame and makes the actions in
 * the phase they were recorded in. Both sides measure with the same Tally. A replay goes in this
 * order: check, prepare, load the scene, attach, then beforeStep, the frame and afterStep until
 * beforeStep returns false.
 */
#include "game/run/RunReplay.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/app/App.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/input/Intents.h"
#include "engine/platform/BuildSettings.h"
#include "engine/platform/DataDirectory.h"
#include "engine/platform/Random.h"
#include "game/missions/MissionProgress.h"
#include "game/missions/MissionSets.h"
#include "game/missions/MissionType.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/Profile.h"
#include "game/profile/SceneNames.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/rewards/AdsManager.h"
#include "game/run/Game.h"
#include "game/run/PlayerScript.h"
#include "game/run/RunWorld.h"

using protocol::ReplayEvent;
using Kind = protocol::ReplayEvent::Kind;

namespace {

constexpr const char* kUpgrades = "upgrades";
constexpr const char* kMissions = "missions";

// Held to 0..2^31-1, so the value still fits when applyProfile casts it back to a signed 32-bit
// number: -5 is stored as 0.
std::uint32_t notNegative(std::int64_t v) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0x7fffffff));
}

// Adds what a counter gained since it was last seen; a counter that went down
// was restarted (a new mission level), so all of its value is new.
void countGain(std::int32_t value, std::int32_t& last, int& sum) {
    // With last at 7, a value of 9 adds 2; a value of 3 means a restart and adds 3.
    sum += value >= last ? value - last : value;
    last = value;
}

}  // namespace

// What a run reached that the run's state does not keep: measured after each
// frame from its start, the same way by the recorder and the verifier.
struct RunRecorder::Tally {
    double distance = 0.0;
    float lastZ = 0.0f;
    // False until a frame has given a position: the first one only sets lastZ, so where the runner
    // stands at the start is not counted as distance.
    bool seen = false;
    int revives = 0, adRevives = 0, akbilsSpent = 0, powerUps = 0, tackles = 0;
    std::int32_t lastPowerUps = 0, lastTackles = 0;
    double startTime = 0.0;

    void begin() {
        *this = Tally{};
        startTime = engine::Time::time();
        // Mission counters may carry values from before this run. Without this baseline a counter
        // already at 12 would count as 12 gained in the first frame.
        lastPowerUps = MissionProgress::current().missionData[MissionType::powerupTotal];
        lastTackles = MissionProgress::current().missionData[MissionType::tackleTotal];
    }
    void afterFrame() {
        // The counters are read before the check below, so gains still count in a frame that ends
        // without a game or a player.
        countGain(MissionProgress::current().missionData[MissionType::powerupTotal], lastPowerUps,
                  powerUps);
        countGain(MissionProgress::current().missionData[MissionType::tackleTotal], lastTackles,
                  tackles);
        const Game* game = Game::instance.get();
        const PlayerScript* player = PlayerScript::instance.get();
        if (!game || !player) return;
        const float z = player->transform().position().z;
        // Only forward movement in a running game adds up, while lastZ follows the runner either
        // way: z going 10, 8, 11 adds 0 and then 3.
        if (seen && game->isGameRunning) distance += std::max(0.0f, z - lastZ);
        seen = true;
        lastZ = z;
    }
    void action(Kind kind) {
        if (kind == Kind::ReviveAkbil) {
            ++revives;
            akbilsSpent += Game::revivePrice(RunState::current().deaths);
        } else if (kind == Kind::AdRewarded) {
            ++revives;
            ++adRevives;
        }
    }
    // Steps count from the scene's first frame, so the seconds include the time in the menu before
    // the start; gameSeconds runs on the game's clock from begin(). The score loses its fraction,
    // and a negative one becomes 0.
    RunSummary summary(std::uint32_t steps, double frameTime) const {
        RunSummary s;
        const RunState& run = RunState::current();
        s.runs = 1;
        s.distance = distance;
        s.score = static_cast<std::int64_t>(std::max(0.0f, run.score.get()));
        s.coins = run.coins;
        s.deaths = run.deaths;
        s.revives = revives;
        s.adRevives = adRevives;
        s.akbilsSpent = akbilsSpent;
        s.powerUps = powerUps;
        s.tackles = tackles;
        s.frames = steps;
        s.seconds = steps * frameTime;
        s.gameSeconds = engine::Time::time() - startTime;
        return s;
    }
};

// The state is copied before onBuilt is called, so a listener already finds the origin of the new
// build. The recorder reads it later, when the run starts.
void RunOrigin::take() {
    RunOrigin& o = current();
    o.randomState = engine::Random::global().state();
    o.clock = engine::Time::clock();
    ++o.builds;
    if (auto& f = RunActions::current().onBuilt) f();
}

// Frames, seconds and gameSeconds are not summed; they stay those of the summary added to.
void RunSummary::add(const RunSummary& r) {
    distance += r.distance;
    score += r.score;
    coins += r.coins;
    deaths += r.deaths;
    revives += r.revives;
    adRevives += r.adRevives;
    akbilsSpent += r.akbilsSpent;
    results += r.results;
    runs += r.runs;
    powerUps += r.powerUps;
    tackles += r.tackles;
}

// The text is cut at 511 characters if it should ever grow past the buffer, and carries no line
// break; the caller adds it.
std::string summaryLine(std::uint64_t seed, const RunSummary& s) {
    char line[512];
    std::snprintf(
        line, sizeof line,
        "velimo headless: seed=%llu seconds=%.1f frames=%llu game_seconds=%.1f runs=%d deaths=%d "
        "revives=%d akbils_spent=%d results=%d distance=%.1f score=%lld coins=%lld powerups=%d "
        "tackles=%d ad_revives=%d",
        static_cast<unsigned long long>(seed), s.seconds, static_cast<unsigned long long>(s.frames),
        s.gameSeconds, s.runs, s.deaths, s.revives, s.akbilsSpent, s.results, s.distance,
        static_cast<long long>(s.score), static_cast<long long>(s.coins), s.powerUps, s.tackles,
        s.adRevives);
    return line;
}

protocol::ReplayClaim claimOf(const RunSummary& s) {
    protocol::ReplayClaim c;
    c.score = s.score;
    c.coins = s.coins;
    // Tenths of a unit, rounded to the nearest: 123.46 gives 1235.1 and is stored as 1235. The
    // clamp comes before the cast because converting a double too large for 32 bits is undefined;
    // 4e9 still fits.
    c.distanceDm = static_cast<std::uint32_t>(std::clamp(s.distance * 10.0 + 0.5, 0.0, 4e9));
    c.runs = static_cast<std::uint16_t>(std::clamp(s.runs, 0, 65535));
    c.deaths = static_cast<std::uint16_t>(std::clamp(s.deaths, 0, 65535));
    c.revives = static_cast<std::uint16_t>(std::clamp(s.revives, 0, 65535));
    return c;
}

// Reads the profile as it is at the call. The random state and the clock are not set here: the
// recorder adds them from RunOrigin, since a replay begins at the scene's first frame and not at
// the start button.
protocol::ReplayStart currentRunStart() {
    protocol::ReplayStart s;
    s.akbils = notNegative(Common::akbils());
    for (std::size_t i = 0; i < protocol::kReplayUpgradeCount; ++i)
        s.upgrades[i] =
            notNegative(UserManager::getGameData(kUpgrades, protocol::kReplayUpgrades[i]));
    // The loaded missions decide which set is current; the stored id serves only while none are
    // loaded.
    s.missionSet = notNegative(MissionProgress::current().missions
                                   ? MissionProgress::current().missions->currentMissionSet
                                   : UserManager::getGameData(kMissions, "currentId"));
    // Stored without names, in the order of AllMissionTypes; applyProfile reads them back in that
    // same order, so the two loops must stay alike.
    for (MissionType type : AllMissionTypes())
        s.missionCounters.push_back(notNegative(MissionProgress::current().missionData[type]));
    s.skin = static_cast<std::uint8_t>(PlayerInfo::storedSkin());
    // Keeps the three hint bits of RunHints (1, 2 and 4), so the largest value is 7, the same
    // limit startOutOfBounds applies.
    s.hintsSeen =
        static_cast<std::uint8_t>(SecuredPlayerPrefs::GetInt(stored_key::kSwipeHintsSeen) & 7);
    s.letters = notNegative(SecuredPlayerPrefs::GetInt(stored_key::kCollectedLetterCount));
    s.word = Profile::current().wordOfTheDay.substr(0, protocol::kMaxWord);
    s.wordSucceed = Profile::current().wordSucceed;
    return s;
}

// Worked out again at each call, because the rules can be replaced while the program runs, as
// replayRun does with a served document.
std::uint64_t currentRulesDigest() {
    return protocol::fnv1a64(QuorRules::json().dump());
}

std::uint64_t currentContentDigest() {
    // The track folder is hashed once per process; later calls return the same number even if the
    // files have changed since.
    static const std::uint64_t digest = protocol::digestTree(engine::contentDirectory() / "track");
    return digest;
}

// Returns the first difference found, or an empty string when the replay can be played here. The
// rules to compare with must be in place before the call.
std::string replayMismatch(const protocol::Replay& r) {
    if (r.compat != protocol::kSimulationCompat)
        return "recorded on simulation " + std::to_string(r.compat) + ", this is " +
               std::to_string(protocol::kSimulationCompat);
    if (r.stepsPerSecond != 60) return "recorded at another step rate";
    if (r.rulesDigest != currentRulesDigest()) return "recorded on other rules";
    if (r.contentDigest != currentContentDigest()) return "recorded on other track content";
    return {};
}

// The numbers are unsigned, so only upper limits need a test. The missions have to be loaded
// first: without them a single set is assumed and only missionSet 0 passes.
std::string startOutOfBounds(const protocol::ReplayStart& s) {
    for (std::size_t i = 0; i < protocol::kReplayUpgradeCount; ++i)
        if (s.upgrades[i] > static_cast<std::uint32_t>(PlayerInfo::kMaxUpgradeLevel))
            return std::string("start state: upgrade ") + protocol::kReplayUpgrades[i] +
                   " past the last level";
    const std::size_t sets =
        MissionProgress::current().missions ? MissionProgress::current().missions->items.size() : 1;
    if (s.missionSet >= sets) return "start state: past the last mission level";
    // applyProfile takes one counter per mission type by index, so a shorter list must not get
    // that far.
    if (s.missionCounters.size() != kMissionTypeCount)
        return "start state: not one counter per mission";
    if (s.skin >= PlayerInfo::kSkinCount) return "start state: no such skin";
    if (s.hintsSeen > 7) return "start state: unknown hints";
    if (s.letters > protocol::kMaxWord) return "start state: more letters than a word holds";
    return {};
}

// --- recording -----------------------------------------------------------------------------

std::shared_ptr<RunRecorder> RunRecorder::attach(engine::App& app, std::uint64_t seed,
                                                 std::string user) {
    std::shared_ptr<RunRecorder> r(new RunRecorder(seed, std::move(user)));
    app.makeCurrent();
    r->app_ = &app;
    r->tally_ = std::make_shared<Tally>();
    r->listen();
    // The hook holds the recorder weakly: it does not keep it alive, and does nothing once it is
    // gone.
    app.addFrameEndHook([w = std::weak_ptr<RunRecorder>(r)] {
        if (auto self = w.lock()) self->frameEnd();
    });
    return r;
}

void RunRecorder::listen() {
    RunActions& a = RunActions::current();
    a.onAction = [this](Kind kind, std::uint8_t arg) { action(kind, arg); };
    a.onBuilt = [this] { built(); };
    a.onEnded = [this] {
        // Between frames, the frame under way has not begun.
        const bool between = !app_ || app_->phase() == engine::App::Phase::Between;
        // A run ending inside a frame counts that frame as a step, one ending between frames does
        // not: with frame_ at 100 the replay has 101 or 100 steps.
        if (running_) finish(!between);
    };
}

// Stamps the action with the frame and the phase it came in, so the replayer can make it at the
// same point of the same frame. Actions before the start wait in beforeStart_ and become the head
// of the run's events. The start itself sets running_ first, so it is recorded in the run too.
void RunRecorder::action(Kind kind, std::uint8_t arg) {
    ReplayEvent e;
    e.step = frame_;
    e.kind = kind;
    e.arg = arg;
    e.phase = static_cast<std::uint8_t>(app_ ? app_->phase() : engine::App::Phase::Between);
    if (kind == Kind::Start) {
        current_ = protocol::Replay{};
        current_.seed = seed_;
        current_.stepsPerSecond = 60;
        // The random state and clock are those of the scene's building, because the replay plays
        // the frames before the start as well.
        const RunOrigin& o = RunOrigin::current();
        current_.start = currentRunStart();
        current_.start.randomState = o.randomState;
        current_.start.time = o.clock.time;
        current_.start.fixedTime = o.clock.fixedTime;
        current_.start.realtime = o.clock.realtime;
        current_.start.accumulator = o.clock.accumulator;
        current_.start.timeScale = o.clock.timeScale;
        current_.start.frameCount = o.clock.frameCount;
        current_.events = beforeStart_;
        running_ = true;
        tally_->begin();
    }
    if (!running_) {
        beforeStart_.push_back(e);
        return;
    }
    tally_->action(kind);
    current_.events.push_back(e);
}

void RunRecorder::built() {
    // A new game scene: the one under a run goes away (the run ended there).
    const bool between = !app_ || app_->phase() == engine::App::Phase::Between;
    if (running_) finish(!between);
    // The next frame is the scene's first.
    frame_ = 0;
    // When the scene is built inside a frame, the end of that frame still belongs to the old
    // scene. Skipping it makes the next frame step 0 of the new one.
    skipFrameEnd_ = !between;
    beforeStart_.clear();
    frameTimes_.clear();
}

// Keeps frame times as runs of equal length: three frames of the same ticks and one longer give
// two entries, with counts 3 and 1. A negative delta becomes 0 ticks.
void RunRecorder::addFrameTime(double delta) {
    const auto ticks =
        static_cast<std::uint32_t>(std::clamp(std::lround(delta * protocol::kReplayTicksPerSecond),
                                              0L, static_cast<long>(protocol::kMaxFrameTicks)));
    if (!frameTimes_.empty() && frameTimes_.back().ticks == ticks)
        ++frameTimes_.back().count;
    else
        frameTimes_.push_back({ticks, 1});
}

void RunRecorder::frameEnd() {
    if (skipFrameEnd_) {
        skipFrameEnd_ = false;
        return;
    }
    addFrameTime(app_ ? app_->frameDelta() : 1.0 / 60.0);
    if (running_) {
        // Intents are collected at the end of their frame but carry its number; the replayer
        // pushes them before it runs that same step.
        for (const engine::Intent i : engine::Intents::get().frame()) {
            ReplayEvent e;
            e.step = frame_;
            e.kind = static_cast<Kind>(i);
            current_.events.push_back(e);
        }
        tally_->afterFrame();
        if (!Game::instance) {
            // The scene went away during this frame. The frame is counted here, so finish() is
            // told not to count it again.
            ++frame_;
            finish(false);
            return;
        }
    }
    ++frame_;
}

// Turns the run under way into a finished replay. Since step numbers begin at 0, steps is one more
// than the last step played.
void RunRecorder::finish(bool inFrame) {
    running_ = false;
    protocol::Replay r = std::move(current_);
    current_ = {};
    const std::uint32_t steps = frame_ + (inFrame ? 1 : 0);
    r.steps = steps;
    std::vector<protocol::FrameTimes> times = frameTimes_;
    if (inFrame) {
        // The current frame has not reached frameEnd, so its time is missing. It is added for this
        // replay only and then taken out again, because frameEnd will add it itself; leaving it in
        // would count the frame twice.
        const std::vector<protocol::FrameTimes> before = frameTimes_;
        addFrameTime(app_ ? app_->frameDelta() : 1.0 / 60.0);
        times = frameTimes_;
        frameTimes_ = before;
    }
    // Every frame one step: nothing to keep.
    const bool nominal = std::all_of(times.begin(), times.end(), [](const auto& f) {
        // With no frame times stored, the replayer uses the fixed step instead. An empty list
        // passes this test as well.
        return f.ticks * 60u == protocol::kReplayTicksPerSecond;
    });
    if (!nominal) r.frameTimes = std::move(times);
    r.user = user_.substr(0, protocol::kMaxUser);
    r.claim = claimOf(tally_->summary(steps, 1.0 / 60.0));
    r.rulesDigest = currentRulesDigest();
    r.contentDigest = currentContentDigest();
    // An action made between frames carries the number of the next frame, which a run that ended
    // there never plays: with 100 steps only events of steps 0 to 99 stay.
    std::erase_if(r.events, [steps](const ReplayEvent& e) { return e.step >= steps; });
    finished_.push_back(std::move(r));
}

// Empties the list as it hands it over, so each replay is given out once.
std::vector<protocol::Replay> RunRecorder::takeFinished() {
    std::vector<protocol::Replay> out;
    out.swap(finished_);
    return out;
}

// --- verifying -------------------------------------------------------------------------------

namespace {

// The start state put into the verifier's fresh profile before the scene is built.
void applyProfile(const protocol::ReplayStart& s) {
    Common::setAkbils(static_cast<std::int32_t>(s.akbils));
    for (std::size_t i = 0; i < protocol::kReplayUpgradeCount; ++i)
        UserManager::setGameData(kUpgrades, protocol::kReplayUpgrades[i],
                                 static_cast<std::int32_t>(s.upgrades[i]));
    UserManager::setGameData(kMissions, "currentId", static_cast<std::int32_t>(s.missionSet));
    std::size_t i = 0;
    // Same order as currentRunStart wrote them in; startOutOfBounds has to accept the start state
    // before this runs.
    for (MissionType type : AllMissionTypes())
        UserManager::setGameData(kMissions, std::string(MissionTypeName(type)),
                                 static_cast<std::int32_t>(s.missionCounters[i++]));
    SecuredPlayerPrefs::SetInt(stored_key::kSelectedSkin, s.skin);
    SecuredPlayerPrefs::SetInt(stored_key::kSwipeHintsSeen, s.hintsSeen);
}

// The word of the day as the run began with it (its answer may come at any moment before).
void applyWord(const protocol::ReplayStart& s) {
    SecuredPlayerPrefs::SetInt(stored_key::kCollectedLetterCount,
                               static_cast<std::int32_t>(s.letters));
    Profile::current().wordOfTheDay = s.word;
    Profile::current().wordSucceed = s.wordSucceed;
}

}  // namespace

// Walks the recording with a few cursors: step_ is the frame being played, first_ the first event
// not older than it, times_ and timesUsed_ the place in the frame times. Events must therefore be
// in step order. The first refusal is kept in why_ and ends the replay at the next beforeStep.
class RunReplayer::State {
public:
    explicit State(const protocol::Replay& r) : r_(r) {}

    void attach(engine::App& app) {
        // The hooks point to this State, so the app must not run another frame once the replayer
        // is gone.
        for (int p = 0; p < static_cast<int>(engine::App::Phase::Count); ++p)
            app.addPhaseHook(static_cast<engine::App::Phase>(p), [this, p] {
                if (live_) apply(static_cast<std::uint8_t>(p));
            });
    }

    // Returns false when the steps are used up or something was refused; otherwise sets dt to the
    // time of the frame to run. Call it once per frame, as each call uses up one frame time.
    bool beforeStep(double& dt) {
        if (step_ >= r_.steps || !why_.empty()) {
            live_ = false;
            return false;
        }
        while (first_ < r_.events.size() && r_.events[first_].step < step_) ++first_;
        for (std::size_t i = first_; i < r_.events.size() && r_.events[i].step == step_; ++i) {
            const ReplayEvent& e = r_.events[i];
            // Actions wait for the phase hooks; only intents go in ahead of the frame.
            if (e.isAction()) continue;
            // act() sets started_ inside a frame, so the start must have been made in an earlier
            // step.
            if (!started_) {
                why_ = "an intent before the run's start";
                live_ = false;
                return false;
            }
            engine::Intents::get().push(static_cast<engine::Intent>(e.kind));
        }
        dt = frameTime();
        realSeconds_ += dt;
        live_ = true;
        return true;
    }

    void afterStep() {
        // Measured after each frame of a started run, as the recorder does in frameEnd.
        if (started_) tally_.afterFrame();
        ++step_;
    }

    // Empty when every action was one the player could make at its moment
    // and the run had ended at the last step.
    std::string outcome() const {
        if (!why_.empty()) return why_;
        if (step_ < r_.steps) return "the replay was not played to its end";
        if (!started_) return "the run never starts";
        const Game* game = Game::instance.get();
        // A game that no longer exists counts as ended, since the recorder also closes a run when
        // its scene goes away.
        if (game && game->isGameRunning) return "the run has not ended at its last step";
        return {};
    }

    RunSummary summary() const {
        RunSummary s = tally_.summary(r_.steps, 1.0 / r_.stepsPerSecond);
        // Without stored frame times the steps times the fixed step is already the real time.
        if (!r_.frameTimes.empty()) s.seconds = realSeconds_;
        return s;
    }

private:
    // The real time of frame `step_`, as the game's frame had it.
    double frameTime() {
        if (r_.frameTimes.empty()) return 1.0 / r_.stepsPerSecond;
        // With entries of 3 frames at 800 ticks and 1 at 1600, calls one to three return the first
        // time and the fourth moves on to the second. The loop, rather than a single test, also
        // passes over entries with a count of 0.
        while (timesUsed_ >= r_.frameTimes[times_].count) {
            ++times_;
            timesUsed_ = 0;
        }
        ++timesUsed_;
        return static_cast<double>(r_.frameTimes[times_].ticks) / protocol::kReplayTicksPerSecond;
    }

    void refuse(const ReplayEvent& e, const char* what) {
        if (why_.empty()) why_ = std::string(what) + " at step " + std::to_string(e.step);
    }

    // Runs in each phase of the frame and makes the actions recorded for that step and phase, in
    // recorded order. After a refusal the rest are left out.
    void apply(std::uint8_t phase) {
        for (std::size_t i = first_; i < r_.events.size() && r_.events[i].step == step_; ++i) {
            const ReplayEvent& e = r_.events[i];
            if (!e.isAction() || e.phase != phase || !why_.empty()) continue;
            act(e);
        }
    }

    // Repeats an action through the game's own calls and refuses it where the game would not have
    // offered it, so a recording cannot hold a move the player could not make at that moment.
    void act(const ReplayEvent& e) {
        Game* game = Game::instance.get();
        if (!game) return refuse(e, "an action with no run");
        // A pause may come before the start, because the missions menu can be opened over the main
        // menu.
        if (e.kind != Kind::Start && e.kind != Kind::Pause && !started_)
            return refuse(e, "an action before the run's start");
        switch (e.kind) {
            case Kind::Start:
                if (started_ || !game->isMenuActive) return refuse(e, "a second start");
                applyWord(r_.start);
                // Begun before the start call, so whatever that call changes in the counters
                // belongs to the run, and gameSeconds starts from here.
                tally_.begin();
                game->OnStartButtonClicked();
                // The menu still being active is the sign that the start did not go through.
                if (game->isMenuActive) return refuse(e, "a start the run refused");
                started_ = true;
                break;
            case Kind::Pause:
                if (paused_) return refuse(e, "a pause while paused");
                // Argument 1 pauses a running game, 0 opens the missions menu over the main menu,
                // 2 holds the game for the quit question while it is not running. Any other
                // pairing is refused.
                if (e.arg == 1 && game->isGameRunning)
                    game->pauseByPlayer(true);
                else if (e.arg == 0 && game->isMenuActive)
                    game->pauseByPlayer(false);
                else if (e.arg == 2 && !game->isGameRunning)
                    game->holdForQuitQuestion();
                else
                    return refuse(e, "a pause the game does not offer there");
                // The missions menu over the main menu has no resume: the start goes on from it.
                if (e.arg != 0) paused_ = static_cast<std::uint8_t>(e.arg + 1);
                break;
            case Kind::Resume: {
                const auto how = static_cast<protocol::ReplayResume>(e.arg);
                // A resume must match its pause: paused_ is 2 after argument 1, left by the pause
                // menu or its countdown, and 3 after argument 2, left only by the quit question.
                const bool fromMenu = paused_ == 2 && (how == protocol::ReplayResume::PauseMenu ||
                                                       how == protocol::ReplayResume::Countdown);
                const bool fromQuestion =
                    paused_ == 3 && how == protocol::ReplayResume::QuitQuestion;
                if (!fromMenu && !fromQuestion) return refuse(e, "a resume with nothing paused");
                paused_ = 0;
                if (how == protocol::ReplayResume::PauseMenu)
                    game->OnCancelReturnMenu();
                else if (how == protocol::ReplayResume::Countdown)
                    game->resumeAfterCountdown();
                else
                    game->OnCancelQuitGame();
                break;
            }
            case Kind::ReviveAkbil: {
                // Read before the revive, so the price is that of the death count the revive was
                // asked at, whatever the call changes in the run state.
                const std::int32_t price = Game::revivePrice(RunState::current().deaths);
                if (!game->reviveForAkbils(false))
                    return refuse(e, "a revive the runner, the rules or the akbils did not allow");
                ++tally_.revives;
                tally_.akbilsSpent += price;
                break;
            }
            case Kind::AdShown:
                if (!game->beginAdRevive())
                    return refuse(e, "an advertisement the rules did not offer");
                break;
            case Kind::AdRewarded:
            case Kind::AdRefused:
                // Needs an AdShown that was accepted earlier. Either ending closes the
                // advertisement, but only the rewarded one counts as a revive.
                if (!game->adPlaying()) return refuse(e, "an advertisement's end with none shown");
                game->endAdRevive(e.kind == Kind::AdRewarded);
                if (e.kind == Kind::AdRewarded) {
                    ++tally_.revives;
                    ++tally_.adRevives;
                }
                break;
            default:
                break;
        }
    }

    const protocol::Replay& r_;
    bool live_ = false;  // inside a step being played
    RunRecorder::Tally tally_;
    std::uint32_t step_ = 0;
    std::size_t first_ = 0;
    std::size_t times_ = 0;
    std::uint32_t timesUsed_ = 0;
    double realSeconds_ = 0.0;
    bool started_ = false;
    std::uint8_t paused_ = 0;  // the pause's argument + 1; 0 when not paused by the player
    std::string why_;
};

// State is built on the member r_ and not on the parameter, so r_ has to be initialised before s_.
RunReplayer::RunReplayer(const protocol::Replay& r) : r_(r), s_(std::make_unique<State>(r_)) {}
RunReplayer::~RunReplayer() = default;

std::string RunReplayer::check(const protocol::Replay& r) {
    if (std::string why = replayMismatch(r); !why.empty()) return why;
    if (r.claim.runs != 1) return "not the replay of one run";
    // The bounds below depend on the number of mission levels, so the missions are loaded first.
    PlayerInfo::MissionsInit();
    return startOutOfBounds(r.start);
}

// Has to run before the scene is loaded, since the scene is built from this profile, random state
// and clock.
void RunReplayer::prepare(const protocol::Replay& r) {
    applyProfile(r.start);
    // check() loaded the missions before the profile was written; they are dropped so they are set
    // up again from the replay's values.
    MissionProgress::current().missions.reset();
    PlayerInfo::MissionsInit();
    if (!AdsManager::instance) QuorRules::instance()->parseJson();
    // Set after the profile and the missions, so nothing done for those can draw from the random
    // state or touch the clock before the scene is built.
    engine::Random::global().setState(r.start.randomState);
    engine::TimeClock& c = engine::Time::clock();
    c.time = r.start.time;
    c.fixedTime = r.start.fixedTime;
    c.realtime = r.start.realtime;
    c.accumulator = r.start.accumulator;
    c.timeScale = r.start.timeScale;
    c.frameCount = r.start.frameCount;
}

void RunReplayer::attach(engine::App& app) {
    s_->attach(app);
}
bool RunReplayer::beforeStep(double& frameTime) {
    return s_->beforeStep(frameTime);
}
void RunReplayer::afterStep() {
    s_->afterStep();
}

RunVerdict RunReplayer::verdict() const {
    RunVerdict v;
    // Filled in for a refused replay as well, so the caller can still print what was reached.
    v.summary = s_->summary();
    const protocol::ReplayClaim got = claimOf(v.summary);
    if (std::string failed = s_->outcome(); !failed.empty()) {
        v.why = failed;
    } else if (got != r_.claim) {
        // Every step was played and accepted, but the claim as a whole is not equal. The message
        // gives each number reached, with the claimed one in brackets.
        v.kind = RunVerdict::Kind::Differs;
        v.why = "does not reproduce its claim: score " + std::to_string(got.score) + " (claimed " +
                std::to_string(r_.claim.score) + "), coins " + std::to_string(got.coins) + " (" +
                std::to_string(r_.claim.coins) + "), distance " + std::to_string(got.distanceDm) +
                " (" + std::to_string(r_.claim.distanceDm) + "), deaths " +
                std::to_string(got.deaths) + " (" + std::to_string(r_.claim.deaths) +
                "), revives " + std::to_string(got.revives) + " (" +
                std::to_string(r_.claim.revives) + ")";
    } else {
        v.kind = RunVerdict::Kind::Reproduced;
    }
    return v;
}

RunVerdict replayRun(const protocol::Replay& r, const std::string* servedRules) {
    RunVerdict v;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velimo-verify-XXXXXX").string();
    // mkdtemp writes the folder's real name over the six X, so the path is taken from pattern only
    // after this call.
    if (!::mkdtemp(pattern.data())) {
        v.why = "no scratch folder for the profile";
        return v;
    }
    const std::filesystem::path scratch = pattern;
    {
        // The app lives in this inner block so that it is destroyed before its scratch folder is
        // removed.
        engine::HeadlessApp::Options o;
        o.ownWorld = true;
        o.seed = r.seed;
        // The step rate is not checked until RunReplayer::check, so a rate of 0 must not divide
        // here.
        o.frameTime = 1.0 / std::max<std::uint16_t>(1, r.stepsPerSecond);
        engine::HeadlessApp app(o);
        app.makeCurrent();
        // Set before anything touches the profile, so the replay's values go to the scratch folder
        // and not into the stored profile.
        engine::setWorldDataDirectory(scratch);
        RulesState::current().isInitialized = true;
        // Served rules come before check(), which compares the digest of the rules in force with
        // the one in the replay.
        if (servedRules && !QuorRules::useServedDocument(*servedRules)) {
            v.why = "the rules file is no rules document";
        } else if (std::string why = RunReplayer::check(r); !why.empty()) {
            v.why = why;
        } else {
            RunReplayer::prepare(r);
            app.loadScene(scene_name::kGame);
            RunReplayer replayer(r);
            replayer.attach(app);
            for (double dt = 0.0; replayer.beforeStep(dt);) {
                app.runFrame(dt);
                replayer.afterStep();
            }
            v = replayer.verdict();
        }
    }
    std::error_code ignored;
    // A folder that cannot be removed does not change the verdict.
    std::filesystem::remove_all(scratch, ignored);
    return v;
}

// Returns 0 when the replay reproduces its claim, 1 when it differs or is refused, and 2 when a
// file cannot be read or used or the game cannot be set up.
int verifyReplayCommand(const std::string& file, const std::string& rulesFile,
                        const char* program) {
    protocol::Replay replay;
    std::string why;
    if (!protocol::readReplayFile(file, replay, why)) {
        std::fprintf(stderr, "%s: unreadable replay: %s\n", program, why.c_str());
        return 2;
    }
    std::string rules;
    if (!rulesFile.empty()) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(rulesFile, ec);
        // A rules file over 1 MiB (1048576 bytes) is not opened and is reported like one that
        // cannot be read.
        std::FILE* f = ec || size > (1u << 20) ? nullptr : std::fopen(rulesFile.c_str(), "rb");
        if (!f) {
            std::fprintf(stderr, "%s: unreadable replay: cannot read the rules file\n", program);
            return 2;
        }
        rules.resize(static_cast<std::size_t>(size));
        const std::size_t got = std::fread(rules.data(), 1, rules.size(), f);
        std::fclose(f);
        // Cut to what was really read, in case the file was shorter by then than its measured
        // size.
        rules.resize(got);
    }
    // A scene already registered is used as it stands; otherwise the track templates must be there
    // before the scene can be registered.
    if (!engine::SceneManager::HasScene(scene_name::kGame)) {
        if (!RunWorld::registerTemplates()) {
            std::fprintf(stderr, "%s: cannot start: no playable track is left\n", program);
            return 2;
        }
        engine::SceneManager::RegisterScene(scene_name::kGame, [] {
            engine::BuildScope scope;
            RunWorld::build();
        });
    }
    const RunVerdict v = replayRun(replay, rulesFile.empty() ? nullptr : &rules);
    // A replay refused before its first frame has a summary of 0 frames and prints no line.
    if (v.kind != RunVerdict::Kind::Refused || v.summary.frames > 0)
        std::printf("%s\n", summaryLine(replay.seed, v.summary).c_str());
    // Flushed so the summary comes out before the message on stderr when both go to the same
    // place.
    std::fflush(stdout);
    if (v.kind == RunVerdict::Kind::Reproduced) return 0;
    // Recognised by its text, which must stay the same as in replayRun; otherwise the exit code
    // would turn from 2 into 1.
    if (v.why == "the rules file is no rules document") {
        std::fprintf(stderr, "%s: unreadable replay: %s\n", program, v.why.c_str());
        return 2;
    }
    std::fprintf(stderr, "%s: replay %s%s\n", program,
                 v.kind == RunVerdict::Kind::Differs ? "" : "refused: ", v.why.c_str());
    return 1;
}

// Writes each run as file.1, file.2 and so on, then the one with the highest score under the plain
// name. Stops at the first write that fails and returns false. No runs at all is reported but
// counts as success.
bool writeRunReplays(const std::string& file, const std::vector<protocol::Replay>& runs,
                     const char* program) {
    if (runs.empty()) {
        std::fprintf(stderr, "%s: no run ended: no replay written\n", program);
        return true;
    }
    std::size_t best = 0;
    std::string why;
    for (std::size_t i = 0; i < runs.size() && why.empty(); ++i) {
        // Only a higher score replaces the best, so the earliest of equals stays: scores 50, 90,
        // 90 choose the second run.
        if (runs[i].claim.score > runs[best].claim.score) best = i;
        protocol::writeReplayFile(file + "." + std::to_string(i + 1), runs[i], why);
    }
    if (why.empty()) protocol::writeReplayFile(file, runs[best], why);
    if (!why.empty()) std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    return why.empty();
}
