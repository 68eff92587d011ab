#pragma once

// A driven headless run of the whole game, offline, each in a world of its
// own with a fresh stored-settings folder, as a new process plays it.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "game/app/GameLaunch.h"
#include "game/app/HeadlessRun.h"
#include "support/TempDataDir.h"

namespace velimo_test {

class HeadlessRunFixture : public ::testing::Test {
protected:
    HeadlessRunFixture() : network_("VELIMO_NETWORK", std::string("off")) { registerGameContent(); }
    ~HeadlessRunFixture() override { run_.reset(); }

    // Builds `run_` in a world of its own; `setUp` runs in that world before
    // the game scene loads.
    void startRun(const LaunchOptions& o, const AutoplayDirector::Options& d,
                  double frameTime = 1.0 / 60.0, std::function<void()> setUp = nullptr) {
        run_.reset();  // one world's stored settings closed before the next opens
        HeadlessRun::OwnWorld world;
        world.setUp = std::move(setUp);
        run_ = std::make_unique<HeadlessRun>(o, d, frameTime, std::move(world));
    }

    std::unique_ptr<HeadlessRun> run_;

private:
    ScopedEnv network_;
};

}  // namespace velimo_test
