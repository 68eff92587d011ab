#pragma once

// A driven headless run of the whole game, offline, on fresh stored settings,
// with the game's models reset before and after each test.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "game/app/GameLaunch.h"
#include "game/app/HeadlessRun.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/UserManager.h"
#include "support/PrefsTestSupport.h"

namespace velimo_test {

class HeadlessRunFixture : public ::testing::Test {
protected:
    HeadlessRunFixture() : network_("VELIMO_NETWORK", std::string("off")) {
        forget();
        QuorRules::isInitialized = true;
        registerGameContent();
    }
    ~HeadlessRunFixture() override {
        run_.reset();
        forget();
        engine::Time::setTimeScale(1.0f);
    }

    std::unique_ptr<HeadlessRun> run_;

private:
    static void forget() {
        PlayerInfo::ResetForTests();
        UserManager::ResetGameDataForTests();
        UserManager::ResetAccountForTests();
        QuorRules::ResetForTests();
        Common::diffCoeff = 0.0f;
    }

    FreshPrefs prefs_;
    ScopedEnv network_;
};

}  // namespace velimo_test
