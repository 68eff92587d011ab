// The steady running frame of the headless game allocates nothing: a run in
// play, past its start, in frames with no event, that is frames that make and
// destroy no object (spawning a block or taking a pickup does) and start no
// tween (a banner or a power-up ending does) and count no mission for the
// first time on this install (a new key in the stored game data). Counted, not timed, so the gate
// is exact.
// This program replaces the global allocator, so it is built on its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/AllocationCounter.h"
#include "engine/core/World.h"
#include "engine/tween/Tween.h"
#include "game/app/AutoplayDirector.h"
#include "game/app/GameLaunch.h"
#include "game/app/HeadlessRun.h"
#include "game/online/QuorRules.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/run/Game.h"
#include "game/screens/HudFeedback.h"
#include "support/TempDataDir.h"

namespace {

int tweenCount() {
    const engine::TweenService* t = engine::World::get().findService<engine::TweenService>();
    return t ? t->activeCount() : 0;
}

std::size_t storedKeys() {
    std::size_t n = 0;
    if (Profile::current().gameData)
        for (const auto& section : *Profile::current().gameData) n += section.size();
    return n;
}

bool running() {
    return Game::instance && Game::instance->isGameRunning;
}

TEST(SteadyFrame, AllocatesNothing) {
    ::setenv("VELIMO_NETWORK", "off", 1);
    velimo_test::TempDataDir dir;
    SecuredPlayerPrefs::ResetCachesForTests();
    RulesState::current().isInitialized = true;
    registerGameContent();
    LaunchOptions o;
    o.headless = o.autoplay = true;
    o.seed = 1;
    auto run = std::make_unique<HeadlessRun>(o);
    // Past the menu and the intro; then long enough for every buffer to reach
    // its working size.
    run->runFor(40.0);
    ASSERT_TRUE(running());

    int steady = 0;
    int withFeedback = 0;  // steady frames with a taken coin still flying to the counter
    std::string offenders;
    for (int i = 0; i < 1200 && running(); ++i) {
        const AutoplayDirector::Census before = AutoplayDirector::census();
        const int tweens = tweenCount();
        const std::size_t keys = storedKeys();
        // The frame's own thread: the settings writer takes a group whenever
        // it is scheduled, and what it allocates is not the frame's.
        const unsigned long long allocations = tAllocations;
        run->frame();
        const unsigned long long made = tAllocations - allocations;
        const AutoplayDirector::Census after = AutoplayDirector::census();
        if (before.objects != after.objects || before.components != after.components) continue;
        if (tweenCount() > tweens || storedKeys() != keys) continue;
        if (!running()) break;
        ++steady;
        if (HudFeedback::instance && HudFeedback::instance->flyersInFlight() > 0) ++withFeedback;
        if (made) offenders += " frame " + std::to_string(i) + ": " + std::to_string(made);
    }
    EXPECT_GE(steady, 600);  // the gate must see a good stretch of running
    EXPECT_GT(withFeedback, 0) << "the pickup feedback must run in frames the gate counts";
    std::printf("steady frames: %d, with pickup feedback running: %d\n", steady, withFeedback);
    EXPECT_EQ(offenders, "") << "steady frames that allocated:" << offenders;
    run.reset();
    SecuredPlayerPrefs::ResetCachesForTests();
}

}  // namespace
