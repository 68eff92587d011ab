// The stored settings on the game's hot path: the ~2 KiB game-data document
// is written on every scoring physics step.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "bench/BenchSupport.h"
#include "engine/platform/StoredSettings.h"

#include "AllocationCounter.h"  // C++ heap allocations only, not SQLite's own malloc

namespace {

// A scratch folder for the store's file, outside the game's data directory.
struct TempFile {
    bench::ScratchDir dir{false};
    std::filesystem::path file() const { return dir.path() / "settings.db"; }
};

// Two documents that differ, so every set is a real change.
std::string document(char fill) {
    std::string doc = R"({"upgrades":{"magnet":3,"score":1},"missions":{)";
    doc.resize(2048, fill);
    return doc;
}

const std::string kKey = "Zm9vYmFyYmF6cXV4Z2FtZURhdGE=";  // an enciphered-looking key

// set() alone: what a physics step pays. No commit happens in the loop.
void BM_SetHot2KiB(benchmark::State& state) {
    TempFile tmp;
    engine::StoredSettings s(tmp.file());
    for (int i = 0; i < 50; ++i) s.set("other" + std::to_string(i), "value");
    s.save();
    const std::string a = document('a'), b = document('b');
    s.set(kKey, a);  // first write of the key: its slot is made here
    bool flip = false;
    const long before = gAllocations.load();
    for (auto _ : state) {
        s.set(kKey, flip ? a : b);
        flip = !flip;
    }
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
    benchmark::DoNotOptimize(s.pendingCount());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_SetHot2KiB);

// set() + save(): one 2 KiB write that reaches the database in its own transaction.
void BM_SetAndCommit2KiB(benchmark::State& state) {
    TempFile tmp;
    engine::StoredSettings s(tmp.file());
    for (int i = 0; i < 50; ++i) s.set("other" + std::to_string(i), "value");
    s.save();
    const std::string a = document('a'), b = document('b');
    bool flip = false;
    const long before = gAllocations.load();
    for (auto _ : state) {
        s.set(kKey, flip ? a : b);
        s.save();
        flip = !flip;
    }
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(gAllocations.load() - before), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2048);
}
BENCHMARK(BM_SetAndCommit2KiB)->UseRealTime();

// One group commit as the frame loop sees it: a few keys changed since the last one.
void BM_FrameEndGroupCommit(benchmark::State& state) {
    TempFile tmp;
    engine::StoredSettings s(tmp.file());
    const std::string a = document('a'), b = document('b');
    double now = 0.0;
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        s.set(kKey, flip ? a : b);
        s.set("coins", std::to_string(static_cast<int>(now * 10)));
        s.set("score", std::to_string(static_cast<int>(now * 100)));
        flip = !flip;
        now += engine::StoredSettings::kCommitInterval;
        state.ResumeTiming();
        s.frameEnd(now);
    }
}
BENCHMARK(BM_FrameEndGroupCommit)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
