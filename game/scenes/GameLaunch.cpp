/*
 * Takes the program from its command line to a finished run without a window. parseLaunchOptions
 * fills a LaunchOptions and reports what it can't use on standard error instead of stopping.
 * runHeadless first isolates the process (own data folder, no network, quiet log), then registers
 * the content, plays the requested seconds and prints one summary line. The isolation has to come
 * first, since later steps may read those settings.
 */
#include "game/scenes/GameLaunch.h"

#include <stdlib.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/platform/Log.h"
#include "game/frontend/FrontendTemplates.h"
#include "game/frontend/SoundFX.h"
#include "game/online/QuorRules.h"
#include "game/scenes/GameScene.h"
#include "game/scenes/HeadlessRun.h"

namespace {

// The whole text must be a number: "12x" fails because parsing stops before the end. NaN is
// refused by comparing v with itself. On failure out is left as it was.
bool parseNumber(std::string_view text, double& out) {
    double v = 0.0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || !(v == v)) return false;
    out = v;
    return true;
}

// A minus sign is not accepted for an unsigned type, so "-1" fails, as does a number too large for
// 64 bits.
bool parseUnsigned(std::string_view text, uint64_t& out) {
    uint64_t v = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end) return false;
    out = v;
    return true;
}

// The headless run keeps its stored settings in a folder of its own, so it
// neither reads nor changes the player's progress and one seed gives one run.
class ScratchDataDirectory {
public:
    ScratchDataDirectory() {
        std::error_code ec;
        std::string pattern =
            (std::filesystem::temp_directory_path(ec) / "velimo-run-XXXXXX").string();
        // mkdtemp creates the folder and writes its real name over the six X's, which is why the
        // pattern is a modifiable string.
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
            if (const char* old = ::getenv("VELIMO_DATA_DIR")) old_ = old;
            ::setenv("VELIMO_DATA_DIR", path_.c_str(), 1);
        } else {
            engine::Log::warning("headless run: no scratch data folder; using the usual one");
        }
    }
    ~ScratchDataDirectory() {
        // An empty path_ means no folder was made and the variable was never changed, so there is
        // nothing to undo.
        if (path_.empty()) return;
        if (old_.empty())
            ::unsetenv("VELIMO_DATA_DIR");
        else
            ::setenv("VELIMO_DATA_DIR", old_.c_str(), 1);
        std::error_code ec;
        // The error_code form reports failure without throwing, which matters in a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the folder and restore the variable while the other object still relied
    // on them.
    ScratchDataDirectory(const ScratchDataDirectory&) = delete;
    ScratchDataDirectory& operator=(const ScratchDataDirectory&) = delete;

private:
    std::string path_, old_;
};

}  // namespace

LaunchOptions parseLaunchOptions(int argc, char** argv) {
    LaunchOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool inlineValue = false;
        // Only arguments starting with "--" are split: "--seed=7" becomes the name "--seed" and
        // the value "7".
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
            // Moving i forward consumes the argument, so the loop does not read it again as an
            // option, even if the value is then refused.
            out = argv[++i];
            return true;
        };
        // The option keeps its default. The lengths are passed because a string_view need not end
        // in a zero byte.
        auto bad = [&](std::string_view v) {
            std::fprintf(stderr, "velimo: ignoring %.*s with value '%.*s'\n",
                         static_cast<int>(arg.size()), arg.data(), static_cast<int>(v.size()),
                         v.data());
        };

        std::string_view v;
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--autoplay") {
            o.autoplay = true;
        } else if (arg == "--ui-gallery") {
            o.uiGallery = true;
        } else if (arg == "--seconds") {
            double s = 0;
            if (!takeValue(v) || !parseNumber(v, s) || s < 0.0)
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
            // The checks run left to right, so m is compared only after it was parsed; 0 and 1
            // themselves are accepted.
            if (!takeValue(v) || !parseNumber(v, m) || m < 0.0 || m > 1.0)
                bad(v);
            else
                o.mistakes = m;
        } else if (arg == "--screenshot") {
            if (!takeValue(v) || v.empty())
                bad(v);
            else
                o.screenshot = std::string(v);
        } else if (arg == "--screenshot-after") {
            double s = 0;
            if (!takeValue(v) || !parseNumber(v, s) || s < 0.0)
                bad(v);
            else
                o.screenshotAfter = s;
        } else {
            // Prints argv[i] rather than arg, which may have lost its "=value" part.
            std::fprintf(stderr, "velimo: unknown option %s\n", argv[i]);
        }
    }
    return o;
}

void registerGameContent() {
    registerFrontendTemplates();
    registerSoundBoardTemplate();
    // A failure here is only logged; the caller is not told and carries on.
    if (!registerGameScene()) engine::Log::error("the game has no playable track");
}

int runHeadless(const LaunchOptions& options) {
    // Declared before the run so that it is destroyed after it: the folder outlives everything
    // that may still write to it.
    ScratchDataDirectory scratch;
    // Offline, on the built-in rules document: nothing that arrives at a
    // moment of the real clock can change the run, so one seed gives one run.
    ::setenv("VELIMO_NETWORK", "off", 1);
    QuorRules::isInitialized = true;
    // Standard output carries the summary only; warnings and errors still show.
    engine::Log::setSink([](engine::Log::Level level, std::string_view line) {
        if (level == engine::Log::Level::Plain) return;
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
    registerGameContent();

    HeadlessRun run(options);
    run.runFor(options.seconds);
    const HeadlessRun::Summary s = run.summary();
    // The casts make each argument match its printf format whatever the width of the fixed-size
    // types.
    std::printf(
        "velimo headless: seed=%llu seconds=%.1f frames=%llu game_seconds=%.1f runs=%d deaths=%d "
        "distance=%.1f score=%lld coins=%lld\n",
        static_cast<unsigned long long>(options.seed), s.seconds,
        static_cast<unsigned long long>(s.frames), s.gameSeconds, s.runs, s.deaths, s.distance,
        static_cast<long long>(s.score), static_cast<long long>(s.coins));
    std::fflush(stdout);
    // Takes the sink off again so that it does not outlast the run.
    engine::Log::setSink({});
    return 0;
}
