#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "protocol/Replay.h"

namespace engine {
class App;
}

// Run replays (docs/REPLAY.md): the game records each run, from the action
// that starts it to its end, and a verifier plays it again on the simulation
// floors alone.

// The generator's and the clocks' state when the game scene was built: where
// a replay of a run in that scene starts from. One per world.
struct RunOrigin {
    std::uint64_t randomState = 0;
    engine::TimeClock clock;
    std::uint64_t builds = 0;  // scenes built so far

    static RunOrigin& current() { return engine::World::get().context<RunOrigin>(); }
    // Called as the game scene's world is built.
    static void take();
};

// What the player did to the run (the run's model calls them as they are
// made): a recorder listens. One per world.
struct RunActions {
    using Kind = protocol::ReplayEvent::Kind;
    std::function<void(Kind, std::uint8_t arg)> onAction;
    std::function<void()> onEnded;  // the run controller ended the run
    std::function<void()> onBuilt;  // a game scene's world is being built

    static RunActions& current() { return engine::World::get().context<RunActions>(); }
    static void tell(Kind kind, std::uint8_t arg = 0) {
        if (auto& f = current().onAction) f(kind, arg);
    }
    static void ended() {
        if (auto& f = current().onEnded) f();
    }
};

// The figures of a headless session, or of one re-played run, as the summary
// line prints them.
struct RunSummary {
    double distance = 0.0;   // world units run, over all runs
    std::int64_t score = 0;  // sum of the runs' scores
    std::int64_t coins = 0;  // coins collected, over all runs
    int deaths = 0;
    int revives = 0;      // revives, paid in akbils or by an advertisement
    int adRevives = 0;    // those paid by watching an advertisement
    int akbilsSpent = 0;  // on those revives
    int results = 0;      // runs that ended at the results scene
    int runs = 0;
    int powerUps = 0;  // power-ups taken, over all runs
    int tackles = 0;   // stumbles, over all runs
    std::uint64_t frames = 0;
    double seconds = 0.0;      // simulated real time
    double gameSeconds = 0.0;  // game time (scaled by the run's speed)

    void add(const RunSummary& run);  // a run's figures into a session's
};
std::string summaryLine(std::uint64_t seed, const RunSummary& s);
protocol::ReplayClaim claimOf(const RunSummary& s);

// The profile values a run reads, as they are now (at its start).
protocol::ReplayStart currentRunStart();

// The digests a replay is stamped with: the rules document in use, the track content.
std::uint64_t currentRulesDigest();
std::uint64_t currentContentDigest();
// Why this build cannot re-play `r` faithfully (another simulation, other
// rules or content, another step); empty when it can.
std::string replayMismatch(const protocol::Replay& r);
// Why the start state claims more than the rules in use allow; empty when it does not.
std::string startOutOfBounds(const protocol::ReplayStart& s);

// Records every run played in an app's frames: attach before the game scene
// is built. Recording reads the run, never changes it.
class RunRecorder {
public:
    // `seed`: the session's, shown in the replay; `user`: who plays.
    static std::shared_ptr<RunRecorder> attach(engine::App& app, std::uint64_t seed,
                                               std::string user);
    // The runs that ended since the last call, oldest first.
    std::vector<protocol::Replay> takeFinished();
    void setUser(std::string user) { user_ = std::move(user); }

    struct Tally;

private:
    RunRecorder(std::uint64_t seed, std::string user) : seed_(seed), user_(std::move(user)) {}
    void frameEnd();
    void built();
    void action(protocol::ReplayEvent::Kind kind, std::uint8_t arg);
    // `inFrame`: the frame under way is the run's last.
    void finish(bool inFrame);
    void addFrameTime(double delta);
    void listen();

    std::uint64_t seed_;
    std::string user_;
    engine::App* app_ = nullptr;
    bool skipFrameEnd_ = false;  // the scene was built at this frame's end
    std::uint32_t frame_ = 0;    // the frame under way, counted from the scene's build
    bool running_ = false;       // between the run's start and its end
    protocol::Replay current_;
    std::vector<protocol::ReplayEvent> beforeStart_;  // menu actions since the build
    std::vector<protocol::FrameTimes> frameTimes_;    // since the build
    std::shared_ptr<Tally> tally_;
    std::vector<protocol::Replay> finished_;
};

// Plays a run replay again on the simulation floors alone, in a world of
// its own on a scratch data folder, with the rules document in use. The
// game scene must be registered as the run's world (RunWorld::build).
struct RunVerdict {
    enum class Kind : std::uint8_t { Reproduced, Differs, Refused } kind = Kind::Refused;
    std::string why;  // Differs, Refused: one line
    RunSummary summary;
};
// Plays a run replay's steps on an app's frames: the verifier's own, or a
// window's watching the run. check() and prepare() on the world that will
// play it, then the game scene's build, attach(), and beforeStep() and
// afterStep() around each frame until beforeStep() says no more.
class RunReplayer {
public:
    explicit RunReplayer(const protocol::Replay& r);
    ~RunReplayer();
    // Why `r` cannot be re-played here (another simulation, rules or content;
    // a start state past the rules); empty when it can.
    static std::string check(const protocol::Replay& r);
    // The start state into the current world's profile, generator and clocks.
    static void prepare(const protocol::Replay& r);
    void attach(engine::App& app);
    // The next step's real time; false when every step was played or an
    // action was refused.
    bool beforeStep(double& frameTime);
    void afterStep();
    // After the last step.
    RunVerdict verdict() const;

private:
    class State;
    const protocol::Replay& r_;
    std::unique_ptr<State> s_;
};

// `servedRules`: the rules document as a server serves it (null: the built-in one).
RunVerdict replayRun(const protocol::Replay& r, const std::string* servedRules = nullptr);

// Reads and verifies a replay file, prints the summary line (standard
// output) and why not (standard error, one line after `program`): 0 when it
// reproduced its claim, 1 when it did not or was refused, 2 when unreadable.
// Registers the run's world as the game scene when none is registered.
int verifyReplayCommand(const std::string& file, const std::string& rulesFile, const char* program);

// Each ended run's replay to FILE.N (N from 1, in order) and the best of them
// (the one the game would send) to FILE; false, with one line after
// `program`, when one cannot be written. No run: nothing written, one line.
bool writeRunReplays(const std::string& file, const std::vector<protocol::Replay>& runs,
                     const char* program);
