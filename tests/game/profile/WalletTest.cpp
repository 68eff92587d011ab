// The wallet against what comes from outside and against a sudden kill.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "engine/app/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/StoredSettings.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"
#include "game/screens/ReviveMenu.h"
#include "support/PrefsTestSupport.h"

using velimo_test::FreshPrefs;

TEST(Wallet, SumsStopAtTheInt32Limits) {
    FreshPrefs prefs;
    engine::HeadlessApp app;
    const struct {
        std::int32_t start, add, coins;
    } cases[] = {
        {2147483600, 100, INT32_MAX},
        {INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN + 1, -5, 0},  // a negative balance is damage: it reads as 0
        {100, -20, 80},
    };
    for (const auto& c : cases) {
        Common::setCoins(c.start);
        UserManager::addCoin(c.add, false);
        EXPECT_EQ(Common::coins(), c.coins) << c.start << " + " << c.add;
        Common::setAkbils(c.start);
        UserManager::addAkbil(c.add);
        EXPECT_EQ(Common::akbils(), c.coins) << c.start << " + " << c.add;
    }
}

// A stored value that no longer deciphers reads as its key's default.
TEST(Wallet, DamagedValueReadsAsTheDefault) {
    FreshPrefs prefs;
    auto& store = engine::StoredSettings::instance();
    store.set(Encryption::Encrypt("akbils"), "not a cipher text");
    store.set(Encryption::Encrypt("coins"), Encryption::Encrypt("12x"));
    engine::LogCapture log;
    EXPECT_EQ(Common::akbils(), 5);
    EXPECT_EQ(Common::akbils(), 5);
    EXPECT_EQ(Common::coins(), 0);
    EXPECT_EQ(log.count("akbils"), 1);  // once, not at every read
    EXPECT_EQ(log.count("coins"), 1);
}

// A revive payment is on disk when the tap returns: the process is killed
// right after it, with no exit flush, and the next start sees the payment.
TEST(Wallet, ReviveSpendIsOnDiskWhenTheCallReturns) {
    FreshPrefs prefs;  // only the child opens this store
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        engine::Log::setQuiet(true);
        {
            engine::HeadlessApp app;
            Common::setAkbils(9);
            SecuredPlayerPrefs::Save();
            Common::setCoins(40);  // a pickup: may wait for the next group
            // What a revive at a third death does with the wallet (the price is 4).
            UserManager::addAkbil(-4);
            UserManager::commitWallet();
            const char done = Common::akbils() == 5 ? 'R' : 'x';
            if (::write(fds[1], &done, 1) != 1) ::_exit(3);
            for (;;) ::pause();  // killed here
        }
    }
    ::close(fds[1]);
    char got = 0;
    ASSERT_EQ(::read(fds[0], &got, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(fds[0]);
    ASSERT_EQ(got, 'R') << "the child did not pay";
    ASSERT_TRUE(WIFSIGNALED(status));

    FreshPrefs::restart();
    EXPECT_EQ(Common::akbils(), 5);
}
