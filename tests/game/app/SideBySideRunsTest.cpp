// Two seeded headless runs in one process, each in a world of its own and
// interleaved frame by frame, play what each plays alone: nothing of one
// run (clocks, random numbers, the run's figures, the profile, the stored
// settings, the screens' singletons) leaks into the other.
#include <stdio.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/app/GameLaunch.h"
#include "game/app/HeadlessRun.h"
#include "support/HeadlessRunFixture.h"

namespace {

using velimo_test::HeadlessRunFixture;

std::string line(const HeadlessRun::Summary& s) {
    char buf[400];
    std::snprintf(buf, sizeof buf,
                  "frames=%llu game_seconds=%.3f runs=%d deaths=%d revives=%d akbils_spent=%d "
                  "results=%d distance=%.3f score=%lld coins=%lld powerups=%d tackles=%d",
                  static_cast<unsigned long long>(s.frames), s.gameSeconds, s.runs, s.deaths,
                  s.revives, s.akbilsSpent, s.results, s.distance, static_cast<long long>(s.score),
                  static_cast<long long>(s.coins), s.powerUps, s.tackles);
    return buf;
}

LaunchOptions launch(std::uint64_t seed, double mistakes) {
    LaunchOptions o;
    o.headless = true;
    o.autoplay = true;
    o.seed = seed;
    o.mistakes = mistakes;
    return o;
}

constexpr double kSeconds = 90.0;

using SideBySideRuns = HeadlessRunFixture;

// What `velimo --headless` prints for the same launch, played by the binary.
std::string fromTheBinary(const LaunchOptions& o) {
    char cmd[512];
    std::snprintf(cmd, sizeof cmd,
                  "%s/velimo --headless --autoplay --seconds %.0f --seed %llu --mistakes %g "
                  "2>/dev/null",
                  VELIMO_BINARY_DIR, kSeconds, static_cast<unsigned long long>(o.seed), o.mistakes);
    FILE* out = ::popen(cmd, "r");
    if (!out) return "popen failed";
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) text += buf;
    ::pclose(out);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST_F(SideBySideRuns, InterleavedRunsPlayWhatEachPlaysAlone) {
    // Deaths, revives paid in akbils and results scenes: the profile and the
    // stored settings take part, not only the runner.
    const std::vector<LaunchOptions> options = {launch(1, 0.2), launch(2, 0.5), launch(5, 0.0)};

    std::vector<std::string> alone;
    for (const LaunchOptions& o : options) {
        HeadlessRun run(o, HeadlessRun::OwnWorld{});
        run.runFor(kSeconds);
        alone.push_back(line(run.summary()));
        if (alone.size() == 1) {
            EXPECT_EQ(summaryLine(o.seed, run.summary()), fromTheBinary(o));
        }
    }
    EXPECT_NE(alone[0], alone[1]);

    std::vector<std::unique_ptr<HeadlessRun>> runs;
    for (const LaunchOptions& o : options)
        runs.push_back(std::make_unique<HeadlessRun>(o, HeadlessRun::OwnWorld{}));
    const auto frames = static_cast<int>(kSeconds * 60.0 + 0.5);
    for (int i = 0; i < frames; ++i)
        for (auto& run : runs) run->frame();
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(line(runs[i]->summary()), alone[i]) << "run " << i;
}

}  // namespace
