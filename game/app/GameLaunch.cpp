#include "game/app/GameLaunch.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/CharConv.h"
#include "engine/core/Log.h"
#include "engine/platform/Door.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/StoredSettings.h"
#include "game/app/AutoplayDirector.h"
#include "game/app/FeedbackMoment.h"
#include "game/app/HeadlessRun.h"
#include "game/app/RunStats.h"
#include "game/app/RunUploads.h"
#include "game/app/StartupCheck.h"
#include "game/art/ModelGallery.h"
#include "game/frontend/FrontendTemplates.h"
#include "game/online/DBManager.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/ServerResult.h"
#include "game/profile/UserManager.h"
#include "game/run/RunReplay.h"
#include "game/run/SoundFX.h"
#include "game/scenes/GameScene.h"
#include "game/screens/AdClip.h"
#include "game/screens/NetCheckerDialog.h"
#include "game/screens/ScreenHooks.h"
#include "protocol/Endpoints.h"
#include "protocol/Messages.h"
#include "protocol/Replay.h"

namespace {

// A finite number in [lo, hi]: "inf" or 1e308 seconds would overflow the
// count of frames and play none.
bool parseNumber(std::string_view text, double& out, double lo, double hi) {
    const std::optional<double> v = engine::door::parseNumber(text, lo, hi);
    if (v) out = *v;
    return v.has_value();
}

// Longer than a year of play or of waiting is a typing error.
constexpr double kLongestSeconds = 366.0 * 24 * 3600;

// std::from_chars takes no minus sign for an unsigned type and reports a value beyond 64 bits as
// an error, so "-1" and overlong seeds are refused instead of wrapping round. `out` keeps its
// value on failure.
bool parseUnsigned(std::string_view text, uint64_t& out) {
    uint64_t v = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end) return false;
    out = v;
    return true;
}

// The demo user's name is also its id: what the server takes as an id
// (letters, digits, ". _ -"), and never the anonymous "none".
bool validDemoUser(std::string_view name) {
    if (name.empty() || name.size() > 24 || name == "none") return false;
    for (const char c : name) {
        // Plain range tests rather than isalnum, so the locale can't widen the set and a negative
        // char is simply refused.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// The headless run keeps its stored settings in a folder of its own, so it
// neither reads nor changes the player's progress and one seed gives one run.
class ScratchDataDirectory {
public:
    // Points VELIMO_DATA_DIR at a fresh folder for as long as this object lives. It must exist
    // before anything reads that variable, which is why runHeadless creates it first.
    ScratchDataDirectory() {
        std::error_code ec;
        // Those of runs that were killed before they could remove their own.
        removeStaleScratchFolders(std::filesystem::temp_directory_path(ec));
        // mkdtemp replaces the six X's in place, so the pattern has to be a writable string;
        // afterwards it holds the real path.
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "velimo-run-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
            // The old value is copied into a string, since the pointer from getenv may not outlive
            // the setenv that follows.
            if (const char* old = ::getenv("VELIMO_DATA_DIR")) old_ = old;
            ::setenv("VELIMO_DATA_DIR", path_.c_str(), 1);
        } else {
            engine::Log::warning("headless run: no scratch data folder; using the usual one");
        }
    }
    ~ScratchDataDirectory() {
        // An empty path_ means no folder was made and the environment was left alone, so there is
        // nothing to put back or delete.
        if (path_.empty()) return;
        if (old_.empty())
            ::unsetenv("VELIMO_DATA_DIR");
        else
            ::setenv("VELIMO_DATA_DIR", old_.c_str(), 1);
        // The error_code form of remove_all reports failure without throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would restore the variable and delete the folder while the first object still uses
    // it.
    ScratchDataDirectory(const ScratchDataDirectory&) = delete;
    ScratchDataDirectory& operator=(const ScratchDataDirectory&) = delete;

private:
    std::string path_, old_;
};

// Online waits: the network answers in real time, which a headless frame does not take.
constexpr double kOnlineWaitSeconds = 40.0;

// Calls `pump` while `busy` holds, for at most `wallSeconds` of real time;
// false when it still holds at the end.
bool waitWallClock(const std::function<bool()>& busy, const std::function<void()>& pump,
                   double wallSeconds) {
    // The steady clock does not jump when the system time is changed, so the limit stays a true
    // duration.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000.0));
    // `busy` is asked before the deadline is looked at, so work finished by the last pump still
    // counts as success even if the time has just run out.
    while (busy()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pump();
        // A short sleep keeps the wait from using a full core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The starting values mean "nothing found": serverBest -1 is no usable entry for the user, rank 0
// is no rank. `error` is filled only where `answered` stays false.
struct OnlineCheck {
    bool answered = false;  // the server gave its leaderboard
    long long serverBest = -1;
    int rank = 0;
    std::string error;
};

// The server's leaderboard as the client asks for it; the user's entry.
OnlineCheck askLeaderboard(const std::string& user) {
    constexpr const char* kEndpoint = protocol::endpoint::kLeaderboard;
    auto result = std::make_shared<std::optional<ServerResult>>();
    engine::HttpClient::instance().postForm(
        QuorRules::siteRoot() + kEndpoint, DBManager::encryptedForm(DBManager::prepareJsonToSend()),
        [result](const engine::HttpResponse& r) { *result = DBManager::resultFrom(kEndpoint, r); });
    waitWallClock([result] { return !result->has_value(); },
                  [] { engine::HttpClient::instance().beginFrame(); }, kOnlineWaitSeconds);
    OnlineCheck check;
    if (!result->has_value()) {
        check.error = "no_answer";
        return check;
    }
    if (!(*result)->state) {
        check.error = "failed:" + (*result)->info;
        return check;
    }
    protocol::LeaderboardAnswer board;
    protocol::LeaderboardAnswer::decode((*result)->json(), board);
    check.rank = static_cast<int>(board.rank);
    for (const auto& entry : board.users) {
        std::string id;
        if (!protocol::readText(entry, "game_user_id", id) || id != user) continue;
        const auto score = entry.find("score");
        if (score == entry.end()) continue;
        if (score->is_string()) {
            long long v = 0;
            const std::string& t = score->get_ref<const std::string&>();
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            if (ec == std::errc() && p == t.data() + t.size()) check.serverBest = v;
        } else if (score->is_number_integer()) {
            check.serverBest = score->get<long long>();
        }
    }
    check.answered = true;
    return check;
}

// "WxH", each side 64..8192 pixels.
bool parseWindowSize(std::string_view text, int& w, int& h) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    // Each side must be used up entirely by the number. "540x960" splits into 540 and 960, while
    // "540x960x2" leaves "960x2" for the second side and fails at its x. `out` may already be
    // written when the range test fails, so callers pass temporaries.
    auto side = [](std::string_view t, int& out) {
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
        return ec == std::errc() && p == t.data() + t.size() && out >= 64 && out <= 8192;
    };
    return side(text.substr(0, x), w) && side(text.substr(x + 1), h);
}

// The screens --screenshot-on captures, in the loop's order, so one run meets
// every screen of a list. "net" and "update" stay once shown, so one of them
// ends a list.
constexpr std::string_view kOrder[] = {
    "daily",  "levelinfo", "levelreset", "monthly",  "gift",    "menu",   "leaderboard",
    "prizes", "phone",     "missions",   "settings", "store",   "offers", "skins",
    "hud",    "pause",     "revive",     "ad",       "results", "net",    "update"};

struct OptionHelp {
    std::string_view name, value, help;
};

// Every option the command line takes; the parser refuses any other.
constexpr OptionHelp kOptions[] = {
    {"--help", "", "print this text and exit"},
    {"--headless", "", "play with no window and print one summary line"},
    {"--autoplay", "", "the autoplay director and bot play the whole loop"},
    {"--seconds", "N", "headless: seconds of play (default 60)"},
    {"--seed", "S", "seed of the game's random numbers (default 1)"},
    {"--mistakes", "R", "share of dodges the bot misses on purpose, 0..1 (default 0)"},
    {"--no-revive", "", "autoplay pays no revive and taps the offer away"},
    {"--start-powerup", "P", "developer: magnet, score, jump, fly or shield starts each run"},
    {"--skin", "N", "developer, window: the selected skin (0, 1 or 2) stored before the game"},
    {"--online", "", "headless: play against the game server (serverBaseUrl)"},
    {"--user", "NAME",
     "headless online, window autoplay: the demo user's id and name (default autoplay)"},
    {"--window", "WxH", "window size in pixels, 64..8192 a side (default 540x960)"},
    {"--ui-gallery", "", "show every UI widget instead of the game"},
    {"--model-gallery", "VIEW",
     "show the vehicles and gear: street, far, rear, kerb, gear, pickups or night"},
    {"--stats", "",
     "print (and show over the window) fps, draw calls, runner's share, each second"},
    {"--verbose", "", "also print the debug lines (answers, progress) on standard error"},
    {"--screenshot", "FILE", "write a PNG of the window, then exit"},
    {"--screenshot-after", "S", "capture after S seconds (default 3); S1,S2,... at each of them"},
    {"--after", "S", "short for --screenshot-after"},
    {"--screenshot-on", "SCREENS", "capture on these screens (a list in this order) instead:"},
    {"--screenshot-timeout", "T", "a screen not up within T seconds fails (default 60)"},
    {"--screenshot-moment", "M",
     "developer: capture the feedback of pickup, powerup, stumble, crash or smoke in a run"},
    {"--watch-ads", "", "autoplay watches the advertisement to revive at a first death"},
    {"--record", "FILE",
     "autoplay: write each ended run's replay to FILE.1, FILE.2... and the best to FILE"},
    {"--replay", "FILE",
     "watch a run's replay in the window (with --headless: verify it), print its summary, exit 0 "
     "when it reproduces what it claims, 1 when not, 2 when unreadable"},
    {"--replay-rules", "FILE", "the rules document (JSON, as the server serves it) to replay on"},
    {"--no-sign-in", "", "decline the games-services sign-in"},
    {"--due-reminders", "", "print the reminders that are due, show them, and exit"},
    {"--wallet", "", "print the stored coins, akbils and best score, and exit"},
    {"--from-notification", "TEXT", "start as if opened from that reminder"},
};

// Matches the exact name, with any "=value" already cut off. The result points into the static
// table, or is null for an unknown option.
const OptionHelp* findOption(std::string_view name) {
    const auto it = std::find_if(std::begin(kOptions), std::end(kOptions),
                                 [&](const OptionHelp& o) { return o.name == name; });
    return it == std::end(kOptions) ? nullptr : it;
}

}  // namespace

int printWallet(std::FILE* out) {
    const auto value = [](const char* key) { return SecuredPlayerPrefs::GetInt(key, -1); };
    std::fprintf(out, "velimo wallet: coins=%d akbils=%d best=%d stored=%s\n",
                 value(stored_key::kCoins), value(stored_key::kAkbils), value(stored_key::kScore),
                 engine::StoredSettings::instance().isPersistent() ? "yes" : "no");
    std::fflush(out);
    return 0;
}

std::string launchUsage() {
    std::string out = "usage: velimo [options]\n";
    for (const OptionHelp& o : kOptions) {
        std::string left = "  " + std::string(o.name);
        if (!o.value.empty()) left += " " + std::string(o.value);
        left.resize(std::max<std::size_t>(left.size() + 2, 30), ' ');
        out += left + std::string(o.help) + "\n";
        if (o.name == "--screenshot-on") {
            // Every screen, a few to a line under the help column.
            std::string line;
            for (std::string_view screen : kOrder) {
                if (line.size() + screen.size() > 60) {
                    out += std::string(30, ' ') + line + "\n";
                    line.clear();
                }
                line += std::string(screen) + (screen == kOrder[std::size(kOrder) - 1] ? "" : ",");
            }
            out += std::string(30, ' ') + line + "\n";
        }
    }
    return out;
}

LaunchOptions parseLaunchOptions(int argc, char** argv) {
    LaunchOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool inlineValue = false;
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        // The value of a flag that takes one: after "=", or the next argument.
        auto takeValue = [&](std::string_view& out) {
            if (inlineValue) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        auto bad = [&](std::string_view v) {
            // Shown escaped and cut: a value may hold terminal escapes, at any length.
            o.errors.push_back(v.empty() ? "no value for " + engine::door::shown(arg)
                                         : "bad value '" + engine::door::shown(v) + "' for " +
                                               engine::door::shown(arg));
        };

        std::string_view v;
        const OptionHelp* known = findOption(arg);
        if (!known) {
            o.errors.push_back(
                (arg.rfind('-', 0) == 0 ? "unknown option " : "unexpected argument ") +
                engine::door::shown(argv[i]));
        } else if (inlineValue && known->value.empty()) {
            o.errors.push_back(engine::door::shown(arg) + " takes no value");
        } else if (arg == "--help") {
            o.help = true;
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--autoplay") {
            o.autoplay = true;
        } else if (arg == "--ui-gallery") {
            o.uiGallery = true;
        } else if (arg == "--model-gallery") {
            ModelGallery::View view{};
            if (!takeValue(v) || !ModelGallery::parseView(v, view))
                bad(v);
            else
                o.modelGallery = std::string(v);
        } else if (arg == "--online") {
            o.online = true;
        } else if (arg == "--user") {
            if (!takeValue(v) || !validDemoUser(v))
                bad(v);
            else {
                o.user = std::string(v);
                o.userGiven = true;
            }
        } else if (arg == "--seconds") {
            double s = 0;
            if (!takeValue(v) || !parseNumber(v, s, 0.0, kLongestSeconds))
                bad(v);
            else
                o.seconds = s;
        } else if (arg == "--seed") {
            uint64_t s = 0;
            if (!takeValue(v) || !parseUnsigned(v, s))
                bad(v);
            else
                o.seed = s;
        } else if (arg == "--mistakes") {
            double m = 0;
            if (!takeValue(v) || !parseNumber(v, m, 0.0, 1.0))
                bad(v);
            else
                o.mistakes = m;
        } else if (arg == "--record" || arg == "--replay" || arg == "--replay-rules") {
            if (!takeValue(v) || v.empty())
                bad(v);
            else
                (arg == "--record"   ? o.record
                 : arg == "--replay" ? o.replay
                                     : o.replayRules) = std::string(v);
        } else if (arg == "--screenshot") {
            if (!takeValue(v) || v.empty()) {
                bad(v);
            } else {
                o.screenshot = std::string(v);
                // Found now rather than after the whole capture run.
                std::filesystem::path dir = std::filesystem::path(o.screenshot).parent_path();
                if (dir.empty()) dir = ".";
                std::error_code ec;
                if (!std::filesystem::is_directory(dir, ec) || ::access(dir.c_str(), W_OK) != 0)
                    o.errors.push_back("cannot write a screenshot into " +
                                       engine::door::shown(dir.string()) +
                                       ": no such folder, or not writable");
            }
        } else if (arg == "--screenshot-after" || arg == "--after") {
            // One time, or several rising ones separated by commas.
            o.screenshotTimes.clear();
            bool ok = takeValue(v);
            for (std::string_view rest = v; ok;) {
                const auto comma = rest.find(',');
                double s = 0;
                ok = parseNumber(rest.substr(0, comma), s, 0.0, kLongestSeconds) &&
                     (o.screenshotTimes.empty() || s > o.screenshotTimes.back());
                if (ok) o.screenshotTimes.push_back(s);
                if (comma == std::string_view::npos) break;
                rest = rest.substr(comma + 1);
            }
            if (!ok) {
                bad(v);
                o.screenshotTimes.clear();
            } else {
                o.screenshotAfter = o.screenshotTimes.front();
                if (o.screenshotTimes.size() == 1) o.screenshotTimes.clear();
            }
        } else if (arg == "--screenshot-on") {
            std::vector<std::string> states;
            bool ok = takeValue(v) && !v.empty() && v.back() != ',';
            size_t next = 0;
            for (std::string_view rest = v; ok && !rest.empty();) {
                const auto comma = rest.find(',');
                const std::string_view name = rest.substr(0, comma);
                rest =
                    comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                size_t at = next;
                while (at < std::size(kOrder) && kOrder[at] != name) ++at;
                ok = at < std::size(kOrder);
                if (ok) {
                    states.emplace_back(name);
                    next = at + 1;
                }
            }
            if (!ok)
                bad(v);
            else
                o.screenshotOn = std::move(states);
        } else if (arg == "--screenshot-timeout") {
            double s = 0;
            if (!takeValue(v) || !parseNumber(v, s, 0.0, kLongestSeconds) || s <= 0.0)
                bad(v);
            else
                o.screenshotTimeout = s;
        } else if (arg == "--screenshot-moment") {
            if (!takeValue(v) || !FeedbackMoment::known(v))
                bad(v);
            else
                o.screenshotMoment = std::string(v);
        } else if (arg == "--start-powerup") {
            if (!takeValue(v) || !AutoplayDirector::knownPowerUp(v))
                bad(v);
            else
                o.startPowerUp = std::string(v);
        } else if (arg == "--stats") {
            o.stats = true;
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--skin") {
            if (!takeValue(v) || v.size() != 1 || v[0] < '0' || v[0] > '2')
                bad(v);
            else
                o.skin = v[0] - '0';
        } else if (arg == "--no-revive") {
            o.noRevive = true;
        } else if (arg == "--watch-ads") {
            o.watchAds = true;
        } else if (arg == "--no-sign-in") {
            o.noSignIn = true;
        } else if (arg == "--due-reminders") {
            o.dueReminders = true;
        } else if (arg == "--wallet") {
            o.wallet = true;
        } else if (arg == "--from-notification") {
            // A reminder's text: one line of modest length.
            if (!takeValue(v) || v.empty() || v.size() > 500 ||
                v.find('\n') != std::string_view::npos)
                bad(v);
            else
                o.fromNotification = std::string(v);
        } else if (arg == "--window") {
            int w = 0, h = 0;
            if (!takeValue(v) || !parseWindowSize(v, w, h))
                bad(v);
            else {
                o.windowWidth = w;
                o.windowHeight = h;
            }
        }
    }
    // A replay holds the runs' intents and the player's actions, nothing else
    // that can steer a run: what it cannot hold is refused with it.
    if (!o.record.empty()) {
        if (!o.autoplay) o.errors.push_back("--record needs --autoplay");
        if (!o.startPowerUp.empty() || !o.screenshotOn.empty() || !o.screenshotMoment.empty())
            o.errors.push_back("--record: a replay holds no developer option");
    }
    if (!o.replayRules.empty() && o.replay.empty())
        o.errors.push_back("--replay-rules goes with --replay");
    if (!o.replay.empty() && (o.autoplay || o.online || !o.record.empty()))
        o.errors.push_back(
            "--replay plays the replay alone: not with --autoplay, --online or --record");
    return o;
}

std::string screenshotFile(const LaunchOptions& options, std::size_t index) {
    if (options.screenshotOn.size() <= 1 || index >= options.screenshotOn.size())
        return options.screenshot;
    // Only the last part of the path changes: "out/shot.png" with "menu" gives
    // "out/shot-menu.png", still in the same folder.
    const std::filesystem::path file(options.screenshot);
    std::filesystem::path named = file;
    named.replace_filename(file.stem().string() + "-" + options.screenshotOn[index] +
                           file.extension().string());
    return named.string();
}

std::string screenshotTimeFile(const LaunchOptions& options, std::size_t index) {
    if (index >= options.screenshotTimes.size()) return options.screenshot;
    const std::filesystem::path file(options.screenshot);
    std::filesystem::path named = file;
    char seconds[32];
    // %g drops trailing zeros, so 30 gives "-30s" and 2.5 gives "-2.5s". An index past the list,
    // which includes the single moment with its empty list, has already returned the plain name.
    std::snprintf(seconds, sizeof seconds, "-%gs", options.screenshotTimes[index]);
    named.replace_filename(file.stem().string() + seconds + file.extension().string());
    return named.string();
}

bool registerGameContent() {
    AdClip::install();
    registerFrontendTemplates();
    installScreenHooks();
    registerSoundBoardTemplate();
    return registerGameScene();
}

int runHeadless(const LaunchOptions& options) {
    ScratchDataDirectory scratch;
    if (!options.online) {
        // Offline, on the built-in rules document: nothing that arrives at a
        // moment of the real clock can change the run, so one seed gives one run.
        ::setenv("VELIMO_NETWORK", "off", 1);
        RulesState::current().isInitialized = true;
    }
    // Standard output carries the summary only; warnings and errors still show
    // (everything with --verbose).
    engine::Log::setSink([](engine::Log::Level level, std::string_view line) {
        const bool minor = level == engine::Log::Level::Plain || level == engine::Log::Level::Debug;
        if (minor && !engine::Log::verbose()) return;
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
    if (!options.replay.empty()) {
        // On the simulation floors alone, as velimo-sim verifies: no screen hears the run.
        const int status = verifyReplayCommand(options.replay, options.replayRules, "velimo");
        engine::Log::setSink({});
        return status;
    }
    if (!registerGameContent()) {
        std::fprintf(stderr, "velimo: cannot start: no playable track is left (see above)\n");
        engine::Log::setSink({});
        return 1;
    }
    AutoplayDirector::stageOpeningDialogs(false, false);

    // A world of its own, on the scratch folder above; the run's world stays
    // current after each of its frames.
    HeadlessRun::OwnWorld world;
    world.freshFolder = false;
    HeadlessRun run(options, std::move(world));
    if (!options.record.empty() || options.online) run.record(options.user);
    if (options.online) {
        // A known demo identity: the server never keeps the anonymous one's scores.
        UserManager::setUserId(options.user);
        UserManager::setUsername(options.user);
        // The game scene starts the login and the rules fetch; the first run
        // waits for them, as the menu does behind its start-up dialogs.
        const bool ready = waitWallClock([] { return !RulesState::current().isInitialized; },
                                         [&run] { run.app().step(); }, kOnlineWaitSeconds);
        if (!ready) engine::Log::warning("online: no rules after the wait; playing on");
    }
    // Each ended run: kept for --record, and online sent after its score.
    std::vector<protocol::Replay> ended;
    RunUploads uploads;
    auto collect = [&] {
        for (protocol::Replay& r : run.takeRecorded()) {
            if (options.online) uploads.offer(r);
            ended.push_back(std::move(r));
        }
    };
    run.onFrame = collect;
    RunStats stats;
    if (options.stats) {
        // Seconds of play, so a seeded run prints the same lines but for the timings.
        run.onFrame = [&stats, &run, &collect, last = std::chrono::steady_clock::now(),
                       frames = 0LL]() mutable {
            collect();
            const auto now = std::chrono::steady_clock::now();
            const double took = std::chrono::duration<double>(now - last).count();
            last = now;
            const double played = static_cast<double>(++frames) * run.app().options().frameTime;
            if (stats.frame(played, took, AutoplayDirector::screenName(run.director().screen())))
                std::printf("velimo stats: t=%.0f %s\n", played, stats.line().c_str());
        };
    }
    run.runFor(options.seconds);
    const HeadlessRun::Summary s = run.summary();
    std::printf("%s\n", summaryLine(options.seed, s).c_str());
    if (!options.record.empty() && !writeRunReplays(options.record, ended, "velimo")) {
        std::fflush(stdout);
        engine::Log::setSink({});
        return 1;
    }
    int status = 0;
    if (options.online) {
        // The scores sent at each death reach the server before we ask it back.
        // The replays too: a server that requires them ranks a best once it re-played it.
        waitWallClock([] { return engine::HttpClient::instance().pendingCount() > 0; },
                      [] { engine::HttpClient::instance().beginFrame(); }, kOnlineWaitSeconds);
        // Two frames hand the answers to those who asked (after the summary).
        run.app().step(2);
        collect();
        // Asked to play online and the server does not hold our best: that is a
        // failure, and so is a run that never sent a score (no run ended), as
        // nothing was checked. A user ranked below the listed top has a rank and no entry.
        // With replays sent, the best that can rank is the best replayed one.
        const std::int32_t best = Common::score();
        const std::int64_t expected = uploads.sent() > 0 ? uploads.bestSent() : best;
        const bool sent = best > 0;
        OnlineCheck check;
        bool stored = false;
        const auto asked = std::chrono::steady_clock::now();
        for (;;) {
            check = askLeaderboard(options.user);
            stored = check.answered && sent && check.rank > 0 &&
                     (check.serverBest < 0 || check.serverBest >= expected);
            const double waited =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
            // The server re-plays off the request path: ask again for a while.
            if (stored || !check.answered || uploads.queued() == 0 || waited > kOnlineWaitSeconds)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        const std::string verdict = !check.answered ? check.error
                                    : !sent         ? std::string("no_score")
                                    : stored        ? std::string("ok")
                                                    : std::string("not_stored");
        std::printf(
            "velimo online: server=%s user=%s best=%d server_best=%lld rank=%d score_period=%d "
            "update_required=%d replays_sent=%d replays_queued=%d %s\n",
            QuorRules::siteRoot().c_str(), options.user.c_str(), best, check.serverBest, check.rank,
            Common::scorePeriod(), NetCheckerDialog::type == "update" ? 1 : 0, uploads.sent(),
            uploads.queued(), verdict.c_str());
        if (!stored) status = 1;
    }
    std::fflush(stdout);
    engine::Log::setSink({});
    return status;
}
