// Ten minutes of the headless loop with the bot missing now and then (deaths,
// revives, results, scene reloads): the worst frame, the slowest tenth of a
// per cent, and the largest size of the stored settings' WAL file meanwhile.
// What a stored-settings commit or checkpoint on the frame would show.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "engine/platform/DataDirectory.h"
#include "game/scenes/HeadlessRun.h"

namespace {

long long walBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

void BM_TenMinutesWithDeaths(benchmark::State& state) {
    bench::headlessGame();
    for (auto _ : state) {
        bench::ScratchDir dir;
        const std::string wal = (engine::dataDirectory() / "settings.db-wal").string();
        LaunchOptions o;
        o.headless = o.autoplay = true;
        o.seed = 1;
        o.mistakes = 0.05;
        HeadlessRun run(o);
        const long long frames = 600 * 60;
        std::vector<double> us;
        us.reserve(static_cast<std::size_t>(frames));
        long long largestWal = 0;
        for (long long i = 0; i < frames; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            run.frame();
            const auto t1 = std::chrono::steady_clock::now();
            us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            largestWal = std::max(largestWal, walBytes(wal));
        }
        // The slowest frames with their numbers: a commit or checkpoint on the
        // frame shows as spikes at a steady spacing.
        std::vector<std::pair<double, long long>> slowest;
        for (long long i = 0; i < frames; ++i)
            slowest.emplace_back(us[static_cast<std::size_t>(i)], i);
        std::partial_sort(slowest.begin(), slowest.begin() + 8, slowest.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first; });
        for (int k = 0; k < 8; ++k)
            std::fprintf(stderr, "slow frame %lld: %.0f us\n", slowest[k].second, slowest[k].first);
        std::sort(us.begin(), us.end());
        state.counters["median_us"] = us[us.size() / 2];
        state.counters["p999_us"] = us[us.size() * 999 / 1000];
        state.counters["worst_us"] = us.back();
        state.counters["wal_largest_KiB"] = static_cast<double>(largestWal) / 1024.0;
        state.counters["deaths"] = run.summary().deaths;
    }
}
BENCHMARK(BM_TenMinutesWithDeaths)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
