#include "game/profile/UserManager.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Log.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "support/MissionsFixture.h"

using engine::LogCapture;
using velimo_test::MissionsFixture;

namespace {

std::string storedText() {
    return SecuredPlayerPrefs::GetString(UserManager::kGameDataKey);
}

// A stored text left by an earlier process.
void storeRawAndRestart(MissionsFixture& fx, const std::string& text) {
    SecuredPlayerPrefs::SetString(UserManager::kGameDataKey, text);
    fx.restart();
}

}  // namespace

TEST(UserManagerGameData, FreshInstallAndFirstWrite) {
    MissionsFixture fx;
    EXPECT_EQ(UserManager::getGameData("upgrades", "magnet"), -1);
    EXPECT_EQ(storedText(), "");
    UserManager::setGameData("upgrades", "magnet", 1);
    EXPECT_EQ(storedText(), R"({"upgrades":{"magnet":1}})");
    EXPECT_EQ(UserManager::getGameData("upgrades", "magnet"), 1);
    EXPECT_EQ(UserManager::getGameData("upgrades", "shield"), -1);
    EXPECT_EQ(UserManager::getGameData("missions", "magnet"), -1);
}

// Sections and keys keep the order they were first written in; replacing a
// value keeps its place.
TEST(UserManagerGameData, InsertionOrderIsKept) {
    MissionsFixture fx;
    UserManager::setGameData("upgrades", "shield", 2);
    UserManager::setGameData("missions", "currentId", 4);
    UserManager::setGameData("upgrades", "cloak", 1);
    UserManager::setGameData("permanentProducts", "grandpa", 1);
    UserManager::setGameData("upgrades", "shield", 3);
    UserManager::setGameData("missions", "jumpTotal", -1);
    EXPECT_EQ(storedText(),
              R"({"upgrades":{"shield":3,"cloak":1},"missions":{"currentId":4,"jumpTotal":-1},)"
              R"("permanentProducts":{"grandpa":1}})");
}

TEST(UserManagerGameData, SurvivesARestart) {
    MissionsFixture fx;
    UserManager::setGameData("upgrades", "magnet", 2);
    UserManager::setGameData("missions", "coinTotal", 2147483647);
    fx.restart();
    EXPECT_FALSE(Profile::current().gameData.has_value());
    EXPECT_EQ(UserManager::getGameData("upgrades", "magnet"), 2);
    EXPECT_EQ(UserManager::getGameData("missions", "coinTotal"), 2147483647);
}

// During a run the changes stay in the document and are written once, when
// the hold ends; a reader sees them at once all the same.
TEST(UserManagerGameData, HeldChangesAreWrittenWhenTheHoldEnds) {
    MissionsFixture fx;
    storeRawAndRestart(fx, R"({"missions":{"scoreTotal":1}})");
    UserManager::holdSaves(true);
    UserManager::setGameData("missions", "scoreTotal", 5);
    EXPECT_EQ(UserManager::getGameData("missions", "scoreTotal"), 5);
    EXPECT_EQ(storedText(), R"({"missions":{"scoreTotal":1}})");
    UserManager::holdSaves(false);
    EXPECT_EQ(storedText(), R"({"missions":{"scoreTotal":5}})");
    fx.restart();
    EXPECT_EQ(UserManager::getGameData("missions", "scoreTotal"), 5);
}

// Saving before anything was read must write the stored document back, not
// an empty one over it.
TEST(UserManagerGameData, SaveBeforeFirstReadKeepsTheStoredDocument) {
    MissionsFixture fx;
    storeRawAndRestart(fx, R"({"upgrades":{"magnet":4}})");
    UserManager::saveGameData();
    EXPECT_EQ(storedText(), R"({"upgrades":{"magnet":4}})");
}

TEST(UserManagerGameData, UnknownSectionsAndKeysAreKept) {
    MissionsFixture fx;
    storeRawAndRestart(fx, R"({"later":{"x":-5},"upgrades":{}, "missions" : {"currentId": 7}})");
    UserManager::setGameData("upgrades", "magnet", 1);
    EXPECT_EQ(storedText(),
              R"({"later":{"x":-5},"upgrades":{"magnet":1},"missions":{"currentId":7}})");
}

// A stored document that cannot be used: the game starts from an empty one
// with one warning, and the text is kept aside before the first write.
TEST(UserManagerGameData, DamagedDocumentIsKeptAside) {
    const std::string damaged[] = {
        R"({"missions":{"currentId":3})",     // cut short
        "not json at all",                    //
        R"([{"missions":{"currentId":3}}])",  // not an object
        "null",                               //
    };
    MissionsFixture fx;
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        fx.freshInstall();
        storeRawAndRestart(fx, text);
        LogCapture log;
        EXPECT_NO_THROW(PlayerInfo::MissionsInit());
        EXPECT_EQ(MissionsFixture::level(), 1);
        EXPECT_EQ(UserManager::getGameData("missions", "currentId"), -1);
        EXPECT_EQ(UserManager::getGameData("upgrades", "magnet"), -1);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, engine::Log::Level::Warning);
        EXPECT_EQ(log.count(UserManager::kGameDataDamagedKey), 1);
        EXPECT_EQ(SecuredPlayerPrefs::GetString(UserManager::kGameDataDamagedKey), text);

        UserManager::setGameData("upgrades", "magnet", 1);
        EXPECT_EQ(storedText(), R"({"upgrades":{"magnet":1}})");
        fx.restart();
        EXPECT_EQ(SecuredPlayerPrefs::GetString(UserManager::kGameDataDamagedKey), text);
        EXPECT_EQ(UserManager::getGameData("upgrades", "magnet"), 1);
    }
}

// One bad value keeps the rest: it reads as absent (its default) with one
// line naming it, and the whole text is kept aside.
TEST(UserManagerGameData, OneBadValueKeepsTheRest) {
    const struct {
        const char* bad;   // a member put beside the good ones
        const char* says;  // the field the line names
    } cases[] = {
        {R"("missions":{"currentId":3,"x":"3"})", "missions.x"},
        {R"("missions":{"currentId":3,"x":1.5})", "missions.x"},
        {R"("missions":{"currentId":3,"x":true})", "missions.x"},
        {R"("missions":{"currentId":3,"x":2147483648})", "missions.x"},
        {R"("missions":{"currentId":3,"x":-2147483649})", "missions.x"},
        {R"("missions":{"currentId":3,"x":{"a":1}})", "missions.x"},
        {R"("missions":{"currentId":3},"perm":7)", "perm"},
    };
    MissionsFixture fx;
    for (const auto& c : cases) {
        const std::string text = std::string("{") + c.bad + R"(,"upgrades":{"magnet":2}})";
        SCOPED_TRACE(text);
        fx.freshInstall();
        storeRawAndRestart(fx, text);
        LogCapture log;
        EXPECT_EQ(UserManager::getGameData("missions", "currentId"), 3);
        EXPECT_EQ(UserManager::getGameData("upgrades", "magnet"), 2);
        EXPECT_EQ(UserManager::getGameData("missions", "x"), -1);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].text.find(std::string("gameData: ") + c.says + ": "),
                  std::string::npos)
            << log.lines()[0].text;
        EXPECT_EQ(SecuredPlayerPrefs::GetString(UserManager::kGameDataDamagedKey), text);
        UserManager::setGameData("upgrades", "magnet", 4);
        fx.restart();
        EXPECT_EQ(UserManager::getGameData("missions", "currentId"), 3);
        EXPECT_EQ(UserManager::getGameData("upgrades", "magnet"), 4);
    }
}

TEST(UserManagerGameData, EmptyTextIsAnEmptyDocument) {
    MissionsFixture fx;
    storeRawAndRestart(fx, "");
    LogCapture log;
    EXPECT_EQ(UserManager::getGameData("missions", "currentId"), -1);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(SecuredPlayerPrefs::HasKey(UserManager::kGameDataDamagedKey));
}
