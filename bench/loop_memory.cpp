// Twenty whole play loops of the headless game (menu, run with the bot's
// misses, revive, results or straight back, the reloaded "Game" scene): the
// resident memory and the live engine objects at each fresh menu, one line a
// loop, so a leak across the scene reloads shows as a climbing column.
//
//   build/<name>-rel/loop_memory [loops] [seed]

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "game/app/AutoplayDirector.h"
#include "game/app/GameLaunch.h"
#include "game/app/HeadlessRun.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"

namespace {

struct Loop {
    double rssKiB = 0.0;
    AutoplayDirector::Census census;
    int revives = 0, deaths = 0, results = 0;
    double simSeconds = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
    const int loops = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;

    // A scratch data folder, no network and the built-in rules, as the headless command has.
    bench::ScratchDir dir;
    if (!dir.ok()) return 1;
    bench::headlessGame();

    LaunchOptions o;
    o.headless = o.autoplay = true;
    o.seed = seed;
    o.mistakes = 0.5;
    HeadlessRun run(o);
    std::vector<Loop> rows;
    run.director().onEvent = [&](const AutoplayDirector::Event& e) {
        if (e.kind != AutoplayDirector::Event::Kind::MenuUp) return;
        // A player who keeps the wallet topped up: every loop can pay its revives.
        Common::setAkbils(std::max(Common::akbils(), 3));
        const HeadlessRun::Summary s = run.summary();
        rows.push_back({bench::residentKiB(), AutoplayDirector::census(), s.revives, s.deaths,
                        s.results, s.seconds});
    };

    const auto t0 = std::chrono::steady_clock::now();
    // Each loop is well under ten minutes of play; a stuck loop ends the bench.
    while (static_cast<int>(rows.size()) <= loops && run.summary().seconds < 600.0 * (loops + 1))
        run.frame();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::printf("loop  rss_KiB  objects  components  deaths  revives  results  sim_s\n");
    for (size_t i = 0; i < rows.size(); ++i) {
        const Loop& r = rows[i];
        std::printf("%4zu  %7.0f  %7zu  %10zu  %6d  %7d  %7d  %5.0f\n", i, r.rssKiB,
                    r.census.objects, r.census.components, r.deaths, r.revives, r.results,
                    r.simSeconds);
    }
    if (rows.size() >= 3) {
        // Loop 0 is the first menu (first-use caches still filling); compare from loop 1.
        const Loop& first = rows[1];
        const Loop& last = rows.back();
        std::printf(
            "loops=%zu rss_loop1_KiB=%.0f rss_last_KiB=%.0f rss_growth_KiB=%.0f "
            "live_loop1=%zu live_last=%zu wall_s=%.1f\n",
            rows.size() - 1, first.rssKiB, last.rssKiB, last.rssKiB - first.rssKiB,
            first.census.total(), last.census.total(), wall);
    }
    return static_cast<int>(rows.size()) > loops ? 0 : 1;
}
