// One frame of the headless "Game" scene during a run: spawning, the
// player's physics steps, the bot's look ahead, block removal. Reports the
// median and the worst frame over 10,000 frames, the same over 36,000 frames
// of the loop with mistakes (scene loads apart), and the resident memory
// before and after a 30-minute simulated run.

#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <time.h>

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
#include "engine/core/World.h"
#include "engine/platform/StoredSettings.h"
#include "game/app/GameLaunch.h"
#include "game/app/HeadlessRun.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/run/Game.h"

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

// Given two CPUs or more (taskset -c A,B), the game's thread runs alone on
// the first and the process's other threads (the settings writer) on the
// others, as on a phone's several cores: a frame then shows only the
// pre-emption by other processes and the game's own waits, not its writer.
// Returns the game thread's CPU, or -1 when it was left as it was.
class GameThreadPin {
public:
    GameThreadPin() {
        if (pthread_getaffinity_np(pthread_self(), sizeof before_, &before_) != 0) return;
        if (CPU_COUNT(&before_) < 2) return;
        int first = 0;
        while (!CPU_ISSET(first, &before_)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0) cpu_ = first;
    }
    ~GameThreadPin() {
        if (cpu_ >= 0) pthread_setaffinity_np(pthread_self(), sizeof before_, &before_);
    }
    int cpu() const { return cpu_; }

private:
    cpu_set_t before_{};
    int cpu_ = -1;
};

double threadCpuMicroseconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Ten minutes and more of the real loop at 60 frames a second with the bot's
// mistakes (the second argument, in per cent): deaths, revives, results, the
// reloaded scene. Every frame is timed; frames that loaded a scene are
// counted apart from the others. Reported: p99, p99.9 and the worst, the five
// worst frames with their game events, voluntary (the game's own waits) and
// involuntary (pre-emption) switches and page faults, every frame that
// waited, and the largest size the stored settings' WAL reached.
void BM_LongRunFrames(benchmark::State& state) {
    for (auto _ : state) {
        // The store and its writer thread start here, before the pin.
        auto run = runningGame(static_cast<double>(state.range(1)) / 100.0);
        const GameThreadPin pin;
        state.counters["game_cpu"] = pin.cpu();
        bool loaded = false;
        engine::World::get().sceneLoadedListeners.push_back(
            [&loaded](const std::string&) { loaded = true; });
        // Wall time, and the thread's CPU time, which a busy machine's
        // preemption does not add to.
        std::vector<double> play, loads, playCpu;
        play.reserve(40000);
        playCpu.reserve(40000);
        // Every frame, so the worst ones can be told apart afterwards: what
        // the director saw on them, and how long after the last scene load.
        struct Frame {
            int index;
            double wall, cpu;
            std::string events;
            int sinceLoad;
            long waits, preempted;  // the thread's voluntary and involuntary switches
            long minorFaults, majorFaults;
            double start;  // CLOCK_MONOTONIC seconds, to find the frame in a system trace
        };
        std::vector<Frame> all;
        all.reserve(40000);
        std::string events;
        run->director().onEvent = [&events](const AutoplayDirector::Event& e) {
            if (!events.empty()) events += ",";
            events += AutoplayDirector::eventName(e.kind);
        };
        int lastLoad = 0;
        const int frames = static_cast<int>(state.range(0));
        for (int i = 0; i < frames; ++i) {
            events.clear();
            // A player who keeps the wallet topped up: every death can be revived.
            if (i % 600 == 0) Common::setAkbils(std::max(Common::akbils(), 3));
            loaded = false;
            rusage u0{}, u1{};
            ::getrusage(RUSAGE_THREAD, &u0);
            const double c0 = threadCpuMicroseconds();
            const auto t0 = std::chrono::steady_clock::now();
            run->frame();
            const auto t1 = std::chrono::steady_clock::now();
            const double cpu = threadCpuMicroseconds() - c0;
            ::getrusage(RUSAGE_THREAD, &u1);
            const double wall = std::chrono::duration<double, std::micro>(t1 - t0).count();
            if (loaded) {
                loads.push_back(wall);
                lastLoad = i;
            } else {
                play.push_back(wall);
                playCpu.push_back(cpu);
                all.push_back({i, wall, cpu, events, i - lastLoad, u1.ru_nvcsw - u0.ru_nvcsw,
                               u1.ru_nivcsw - u0.ru_nivcsw, u1.ru_minflt - u0.ru_minflt,
                               u1.ru_majflt - u0.ru_majflt,
                               std::chrono::duration<double>(t0.time_since_epoch()).count()});
            }
        }
        engine::World::get().sceneLoadedListeners.pop_back();
        run->director().onEvent = nullptr;
        auto describe = [](const Frame& f) {
            std::printf(
                " #%d %.0f/%.0f us (%d after a load, %ld waits, %ld preempted, %ld/%ld "
                "faults, at %.6f%s%s)",
                f.index, f.wall, f.cpu, f.sinceLoad, f.waits, f.preempted, f.minorFaults,
                f.majorFaults, f.start, f.events.empty() ? "" : ", ", f.events.c_str());
        };
        // The five worst by CPU time and by wall clock, for the report.
        for (const bool byCpu : {true, false}) {
            std::vector<Frame> worst = all;
            const auto n = std::min<std::size_t>(5, worst.size());
            std::partial_sort(worst.begin(), worst.begin() + static_cast<std::ptrdiff_t>(n),
                              worst.end(), [byCpu](const Frame& a, const Frame& b) {
                                  return byCpu ? a.cpu > b.cpu : a.wall > b.wall;
                              });
            std::printf("worst frames by %s (mistakes %d%%):", byCpu ? "cpu" : "wall",
                        static_cast<int>(state.range(1)));
            for (std::size_t k = 0; k < n; ++k) describe(worst[k]);
            std::printf("\n");
        }
        // Every frame with a voluntary switch, however short. Without a page
        // fault on the frame it is the game's own wait (a lock, a disk write,
        // a sleep): there should be none. With one it is most likely the
        // kernel holding a page (a shared machine's compaction migrating it,
        // a major fault), which a trace tells apart (perf sched:sched_switch).
        int ownWaits = 0, pageWaits = 0, over1ms = 0, over1msPreemptedOnly = 0;
        for (const Frame& f : all) {
            if (f.wall > 1000.0) {
                ++over1ms;
                if (f.waits == 0) ++over1msPreemptedOnly;
            }
            if (f.waits == 0) continue;
            const int shown = ownWaits + pageWaits;
            (f.minorFaults + f.majorFaults > 0 ? pageWaits : ownWaits) += 1;
            if (shown == 0)
                std::printf("frames that waited (mistakes %d%%):",
                            static_cast<int>(state.range(1)));
            if (shown < 10) describe(f);
        }
        if (ownWaits + pageWaits) std::printf("\n");
        state.counters["own_wait_frames"] = ownWaits;
        state.counters["page_wait_frames"] = pageWaits;
        state.counters["over_1ms"] = over1ms;
        state.counters["over_1ms_preempted_only"] = over1msPreemptedOnly;
        // The revive frames (the tap that pays and commits the wallet) apart.
        double reviveWall = 0.0, reviveCpu = 0.0;
        for (const Frame& f : all)
            if (f.events.find("revived") != std::string::npos) {
                reviveWall = std::max(reviveWall, f.wall);
                reviveCpu = std::max(reviveCpu, f.cpu);
            }
        state.counters["revive_worst_us"] = reviveWall;
        state.counters["revive_cpu_worst_us"] = reviveCpu;
        std::sort(play.begin(), play.end());
        std::sort(playCpu.begin(), playCpu.end());
        std::sort(loads.begin(), loads.end());
        state.counters["frames"] = frames;
        state.counters["median_us"] = play[play.size() / 2];
        state.counters["p99_us"] = play[play.size() * 99 / 100];
        state.counters["p999_us"] = play[play.size() * 999 / 1000];
        state.counters["worst_us"] = play.back();
        state.counters["cpu_p99_us"] = playCpu[playCpu.size() * 99 / 100];
        state.counters["cpu_worst_us"] = playCpu.back();
        state.counters["loads"] = static_cast<double>(loads.size());
        state.counters["load_median_us"] = loads.empty() ? 0.0 : loads[loads.size() / 2];
        state.counters["load_worst_us"] = loads.empty() ? 0.0 : loads.back();
        const HeadlessRun::Summary s = run->summary();
        state.counters["deaths"] = s.deaths;
        state.counters["revives"] = s.revives;
        state.counters["results"] = s.results;
        state.counters["runs"] = s.runs;
        state.counters["wal_largest_KiB"] =
            static_cast<double>(engine::StoredSettings::instance().largestWalBytes()) / 1024.0;
    }
}
BENCHMARK(BM_LongRunFrames)
    ->Args({36000, 50})
    ->Args({36000, 5})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
