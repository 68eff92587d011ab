// One frame of the headless "Game" scene during a run: spawning, the
// player's physics steps, the bot's look ahead, block removal. Reports the
// median and the worst frame over 10,000 frames, and the resident memory
// before and after a 30-minute simulated run.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "engine/core/Log.h"
#include "game/online/QuorRules.h"
#include "game/run/Game.h"
#include "game/scenes/GameLaunch.h"
#include "game/scenes/HeadlessRun.h"

namespace {

// A scratch data folder, no network and the built-in rules, as the headless command has.
struct Setup {
    Setup() { bench::headlessGame(); }
    bench::ScratchDir dir;
};

Setup& setup() {
    static Setup s;
    return s;
}

std::unique_ptr<HeadlessRun> runningGame(double mistakes) {
    setup();
    LaunchOptions o;
    o.headless = o.autoplay = true;
    o.seed = 1;
    o.mistakes = mistakes;
    auto run = std::make_unique<HeadlessRun>(o);
    // Past the menu, the intro and the start-speed ramp: a run in full flow.
    run->runFor(10.0);
    return run;
}

void BM_GameFrame(benchmark::State& state) {
    auto run = runningGame(0.0);
    std::vector<double> us;
    us.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        run->frame();
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[us.size() * 99 / 100];
    state.counters["worst_us"] = us.back();
    const HeadlessRun::Summary s = run->summary();
    state.counters["deaths"] = s.deaths;
    state.counters["distance"] = s.distance;
    state.counters["running"] = Game::instance && Game::instance->isGameRunning ? 1 : 0;
}
BENCHMARK(BM_GameFrame)->Iterations(10000)->Unit(benchmark::kMicrosecond);

// Thirty minutes of simulated play (runs ending and the scene reloading
// included, through the bot's occasional misses): memory must stay flat.
void BM_ThirtyMinuteRun(benchmark::State& state) {
    for (auto _ : state) {
        auto run = runningGame(0.02);
        run->runFor(60.0);  // settle: first-use caches, pools, the audio board
        const double before = bench::residentKiB();
        run->runFor(30.0 * 60.0);
        const double after = bench::residentKiB();
        const HeadlessRun::Summary s = run->summary();
        state.counters["rss_before_KiB"] = before;
        state.counters["rss_after_KiB"] = after;
        state.counters["rss_growth_KiB"] = after - before;
        state.counters["runs"] = s.runs;
        state.counters["deaths"] = s.deaths;
        state.counters["distance"] = s.distance;
        state.counters["frames"] = static_cast<double>(s.frames);
    }
}
BENCHMARK(BM_ThirtyMinuteRun)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
