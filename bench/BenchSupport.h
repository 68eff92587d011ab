#pragma once
// What the benchmark programs share: a throw-away data folder, so a bench
// never touches a player's progress, the resident memory, and the start-up
// the headless command has (no network, built-in rules, quiet log).

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/app/WindowApp.h"
#include "engine/core/Log.h"
#include "engine/platform/StoredSettings.h"
#include "game/app/GameLaunch.h"
#include "game/online/QuorRules.h"
#include "game/profile/SecuredPlayerPrefs.h"

namespace bench {

// A fresh folder under the system's temporary one, removed at the end. With
// `useAsDataDirectory` the game's stores open there from now on.
class ScratchDir {
public:
    explicit ScratchDir(bool useAsDataDirectory = true) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velimo-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path_ = pattern;
        if (!useAsDataDirectory) return;
        dataDirectory_ = true;
        ::setenv("VELIMO_DATA_DIR", path_.c_str(), 1);
        forgetStores();
    }
    ~ScratchDir() {
        if (dataDirectory_) forgetStores();
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

private:
    static void forgetStores() {
        engine::StoredSettings::resetInstanceForTests();
        SecuredPlayerPrefs::ResetCachesForTests();
    }
    std::filesystem::path path_;
    bool dataDirectory_ = false;
};

inline double residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

// Median and spread (largest minus smallest) of repeated measurements.
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
inline double spread(const std::vector<double>& v) {
    if (v.empty()) return 0.0;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
}

// Two series timed in turn and their ratio as counters: "<a>_us",
// "<a>_spread_us", the same for b, and "<ratio>" with "<ratio>_spread".
template <class State>
void interleavedCounters(State& state, const char* a, const std::vector<double>& av, const char* b,
                         const std::vector<double>& bv, const char* ratio,
                         const std::vector<double>& rv) {
    const std::string an(a), bn(b), rn(ratio);
    state.counters[an + "_us"] = median(av);
    state.counters[an + "_spread_us"] = spread(av);
    state.counters[bn + "_us"] = median(bv);
    state.counters[bn + "_spread_us"] = spread(bv);
    state.counters[rn] = median(rv);
    state.counters[rn + "_spread"] = spread(rv);
}

inline void offline() {
    ::setenv("VELIMO_NETWORK", "off", 1);
}

// Only warnings and errors of the log, on stderr.
inline void quietLog() {
    engine::Log::setSink([](engine::Log::Level level, std::string_view line) {
        if (level != engine::Log::Level::Plain)
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    });
}

// The headless command's start: offline on the built-in rules, the game's
// scenes and templates registered.
inline void headlessGame() {
    offline();
    quietLog();
    RulesState::current().isInitialized = true;
    registerGameContent();
}

// A window for the rendering benchmarks: no vsync, no audio. Null, with the
// reason on stderr, when there is no display or GL context.
inline std::unique_ptr<engine::WindowApp> openWindow(const char* program) {
    auto app = std::make_unique<engine::WindowApp>();
    engine::WindowApp::Options o;
    o.vsync = false;
    o.audio = false;
    if (app->open(o)) return app;
    std::fprintf(stderr, "%s: %s\n", program, app->error().c_str());
    return nullptr;
}

}  // namespace bench
