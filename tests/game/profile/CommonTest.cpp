/*
 * Checks the stored counters, a few constants and the colour helpers of Common. The counter tests
 * write or read values, call FreshPrefs::restart() to drop what is cached and read again, so the
 * result comes from the store. FreshPrefs has to stay alive during such a test, since it provides
 * the store the test works on. The colour tests work on plain values and need no store.
 */
#include "game/profile/Common.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Log.h"
#include "engine/platform/StoredSettings.h"
#include "game/missions/PlayerInfo.h"
#include "game/missions/RunState.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/track/RunConstants.h"
#include "support/PrefsTestSupport.h"

using velimo_test::FreshPrefs;

TEST(Common, FreshInstallDefaultsAreWrittenOnFirstRead) {
    FreshPrefs prefs;
    for (const char* key : {"coins", "akbils", "score", "scorePeriod"})
        EXPECT_FALSE(SecuredPlayerPrefs::HasKey(key)) << key;
    // The getters write as well as read: the first read of a missing key stores its default, 5 for
    // akbils and 0 for the others. The four reads therefore leave exactly four keys.
    EXPECT_EQ(Common::akbils(), 5);
    EXPECT_EQ(Common::coins(), 0);
    EXPECT_EQ(Common::score(), 0);
    EXPECT_EQ(Common::scorePeriod(), 0);
    EXPECT_EQ(engine::StoredSettings::instance().keys().size(), 4u);

    FreshPrefs::restart();  // the defaults are stored, not only cached
    for (const char* key : {"coins", "akbils", "score", "scorePeriod"})
        EXPECT_TRUE(SecuredPlayerPrefs::HasKey(key)) << key;
    EXPECT_EQ(SecuredPlayerPrefs::GetInt("akbils"), 5);
}

TEST(Common, SettersStoreValuesAsTheyAre) {
    FreshPrefs prefs;
    // Close to the top of a 32-bit signed integer, 2,147,483,647, so a clamp or a narrower type on
    // the way would show.
    Common::setCoins(2'000'000'000);
    Common::setAkbils(0);  // not replaced by the default 5
    Common::setScore(123456);
    Common::setScorePeriod(27);
    FreshPrefs::restart();
    EXPECT_EQ(Common::coins(), 2'000'000'000);
    EXPECT_EQ(Common::akbils(), 0);
    EXPECT_EQ(Common::score(), 123456);
    EXPECT_EQ(Common::scorePeriod(), 27);
}

// Stored values no build writes (a negative balance or best, a skin with no
// runner) read as a sound value with one line, which is also written back so
// the next start is quiet.
TEST(Common, StoredValuesOutOfRangeReadSoundWithOneLine) {
    // The last two rows hold sound values, which must come back unchanged and without a log line.
    const struct {
        const char* key;
        std::int32_t stored;
        std::int32_t reads;
    } cases[] = {
        {"coins", -5, 0},
        {"coins", INT32_MIN, 0},
        {"akbils", -1, 0},
        {"score", -1, 0},
        {"selectedSkin", 3, 0},
        {"selectedSkin", -1, 0},
        {"selectedSkin", INT32_MAX, 0},
        {"selectedSkin", 2, 2},
        {"coins", 7, 7},
    };
    for (const auto& c : cases) {
        FreshPrefs prefs;
        // Goes straight into the store, past the setters of Common. For coins -5 the first read
        // gives 0, logs one line and stores 0; the second read adds no line, and after the restart
        // 0 is read quietly.
        SecuredPlayerPrefs::SetInt(c.key, c.stored);
        FreshPrefs::restart();
        engine::LogCapture log;
        const std::string key = c.key;
        const auto read = [&key] {
            return key == "coins"    ? Common::coins()
                   : key == "akbils" ? Common::akbils()
                   : key == "score"  ? Common::score()
                                     : PlayerInfo::storedSkin();
        };
        EXPECT_EQ(read(), c.reads) << c.key << " " << c.stored;
        EXPECT_EQ(read(), c.reads) << c.key << " " << c.stored;
        EXPECT_EQ(log.count(std::string("\"") + c.key + "\""), c.stored == c.reads ? 0 : 1)
            << c.key << " " << c.stored;
        FreshPrefs::restart();
        log.clear();
        EXPECT_EQ(read(), c.reads);
        EXPECT_EQ(log.lines().size(), 0u) << "written back: " << c.key;
    }
}

TEST(Common, Constants) {
    EXPECT_EQ(Common::requiredVersion(), 3);
    EXPECT_EQ(RunConstants::laneWidth, 2.0f);
    EXPECT_EQ(RunConstants::gridLength, 1.5f);
    EXPECT_EQ(RunState::current().diffCoeff, 0.0f);
    EXPECT_EQ(Profile::current().showMonthlyRewards, 0);
    EXPECT_EQ(Profile::current().serverPeriod, 0);
}

TEST(Common, HexToColor) {
    struct Case {
        const char* hex;
        bool ok;
        int r, g, b;
    };
    // The channel numbers of the rejected rows are not used. A lenient number parser such as
    // strtol would accept the space and the minus sign of the last two rows, so the characters
    // have to be checked as digits.
    const Case cases[] = {
        {"FF0A00", true, 255, 10, 0},
        {"ff0a00", true, 255, 10, 0},  // lower case gives the same colour
        {"fF0a00", true, 255, 10, 0},
        {"000000", true, 0, 0, 0},
        {"12ABEF99", true, 0x12, 0xAB, 0xEF},  // past the sixth character: ignored
        {"#FF0A00", false, 0, 0, 0},           // no number sign
        {"FF0A0", false, 0, 0, 0},             // too short
        {"", false, 0, 0, 0},
        {"GG0000", false, 0, 0, 0},
        {"FF 0A0", false, 0, 0, 0},
        {"-10000", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto color = Common::HexToColor(c.hex);
        // Stops the test on a mismatch, because reading a channel from an empty optional is
        // undefined.
        ASSERT_EQ(color.has_value(), c.ok) << c.hex;
        if (!c.ok) continue;
        EXPECT_FLOAT_EQ(color->r, c.r / 255.0f) << c.hex;
        EXPECT_FLOAT_EQ(color->g, c.g / 255.0f) << c.hex;
        EXPECT_FLOAT_EQ(color->b, c.b / 255.0f) << c.hex;
        EXPECT_EQ(color->a, 1.0f) << c.hex;
    }
}

TEST(Common, ColorToHex) {
    // Alpha has no place in the six digits and is dropped. In the third check 2.0 is cut to 1 and
    // gives FF, -1 gives 00, and 0.5 * 255 = 127.5 rounds up to 128, which is 80.
    EXPECT_EQ(Common::ColorToHex({1.0f, 10 / 255.0f, 0.0f, 0.3f}), "FF0A00");
    EXPECT_EQ(Common::ColorToHex({0.0f, 0.0f, 0.0f, 1.0f}), "000000");
    EXPECT_EQ(Common::ColorToHex({2.0f, -1.0f, 0.5f, 1.0f}), "FF0080");  // clamped, rounded
    // The samples are in upper case, since that is what ColorToHex() writes.
    for (const char* hex : {"FF0A00", "123456", "ABCDEF", "00FF7F"})
        EXPECT_EQ(Common::ColorToHex(*Common::HexToColor(hex)), hex);
}
