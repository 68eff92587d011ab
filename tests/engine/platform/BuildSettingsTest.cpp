/*
 * Checks where a build setting's value comes from and which source wins: an override set by a
 * test, then an environment variable, then settings.json in the content folder. It also fixes how
 * setting keys turn into variable names and what is logged when the file can't be used. Overrides
 * and environment variables are shared by the whole process, so tests that read values begin with
 * CleanSettings and add their own variables after it.
 */
#include "engine/platform/BuildSettings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/core/Log.h"
#include "support/TempDataDir.h"

using engine::BuildSettings;
using engine::LogCapture;
using velimo_test::ScopedEnv;
using velimo_test::TempDir;

namespace {

// Every test reads the real content/settings.json unless it says otherwise.
struct CleanSettings {
    // These members are set up before the constructor's body runs, so a variable set in the
    // developer's shell can't change the expected values.
    ScopedEnv content{"VELIMO_CONTENT_DIR", std::nullopt};
    ScopedEnv base{"VELIMO_SERVER_BASE_URL", std::nullopt};
    ScopedEnv board{"VELIMO_LEADERBOARD_ID", std::nullopt};
    // Overrides are dropped at both ends: one left by an earlier test can't leak in, and one set
    // during this test can't leak out, even when an ASSERT leaves early.
    CleanSettings() { BuildSettings::clearOverridesForTests(); }
    ~CleanSettings() { BuildSettings::clearOverridesForTests(); }
};

void writeFile(const std::filesystem::path& file, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // setting is read. Binary mode keeps the bytes as given.
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

TEST(BuildSettings, ReadsTheContentFile) {
    CleanSettings clean;
    // The name here is a macro fixed at build time, not the environment variable spelled the same
    // way, which CleanSettings has unset.
    EXPECT_EQ(engine::contentDirectory(), std::filesystem::path(VELIMO_CONTENT_DIR));
    EXPECT_EQ(BuildSettings::get("serverBaseUrl"), "http://127.0.0.1:8787/");
    EXPECT_EQ(BuildSettings::get("compatibilityNumber"), "3");
    EXPECT_EQ(BuildSettings::get("leaderboardId"), "velimo_monthly");
    EXPECT_EQ(BuildSettings::get("privacyPageUrl"), "http://127.0.0.1:8787/");
}

TEST(BuildSettings, MissingKeyIsEmpty) {
    CleanSettings clean;
    EXPECT_EQ(BuildSettings::get("noSuchSetting"), "");
    EXPECT_EQ(BuildSettings::get(""), "");
}

TEST(BuildSettings, EnvironmentOverridesTheFile) {
    CleanSettings clean;
    // Declared after CleanSettings and so destroyed before it, which undoes the two in reverse
    // order.
    ScopedEnv env("VELIMO_SERVER_BASE_URL", "http://127.0.0.1:9999/");
    EXPECT_EQ(BuildSettings::get("serverBaseUrl"), "http://127.0.0.1:9999/");
    EXPECT_EQ(BuildSettings::get("leaderboardId"), "velimo_monthly");  // others untouched
}

TEST(BuildSettings, TestOverrideWinsOverEverything) {
    CleanSettings clean;
    ScopedEnv env("VELIMO_LEADERBOARD_ID", "from_env");
    BuildSettings::setOverrideForTests("leaderboardId", "from_test");
    // An override also works for a key that no other source knows.
    BuildSettings::setOverrideForTests("brandNew", "x");
    EXPECT_EQ(BuildSettings::get("leaderboardId"), "from_test");
    EXPECT_EQ(BuildSettings::get("brandNew"), "x");
    BuildSettings::clearOverridesForTests();
    // With the override gone the variable counts again. It was hidden, not replaced.
    EXPECT_EQ(BuildSettings::get("leaderboardId"), "from_env");
    EXPECT_EQ(BuildSettings::get("brandNew"), "");
}

TEST(BuildSettings, EnvironmentNames) {
    struct Case {
        const char* key;
        const char* env;
    };
    // A word starts at a capital that follows a small letter or digit, or that ends a run of
    // capitals by being followed by a small letter. So "IVKey" splits into IV and KEY, "cipherIV"
    // keeps its last two letters together, and "key2Name" splits after the digit. An underscore
    // already there isn't doubled.
    const Case cases[] = {
        {"serverBaseUrl", "VELIMO_SERVER_BASE_URL"},
        {"compatibilityNumber", "VELIMO_COMPATIBILITY_NUMBER"},
        {"leaderboardId", "VELIMO_LEADERBOARD_ID"},
        {"privacyPageUrl", "VELIMO_PRIVACY_PAGE_URL"},
        {"cipherKey", "VELIMO_CIPHER_KEY"},
        {"cipherIV", "VELIMO_CIPHER_IV"},
        {"IVKey", "VELIMO_IV_KEY"},
        {"key2Name", "VELIMO_KEY2_NAME"},
        {"already_snake", "VELIMO_ALREADY_SNAKE"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildSettings::environmentName(c.key), c.env) << c.key;
}

TEST(BuildSettings, ContentFolderFromTheEnvironment) {
    CleanSettings clean;
    TempDir dir;
    writeFile(dir.path() / "settings.json",
              R"({"serverBaseUrl": "http://example.test/", "compatibilityNumber": 4,)"
              R"( "ratio": 0.5, "nested": {"a": 1}})");
    ScopedEnv env("VELIMO_CONTENT_DIR", dir.path().string());
    EXPECT_EQ(engine::contentDirectory(), dir.path());
    // Has to exist before the first read, since messages logged earlier would be missed.
    LogCapture log;
    EXPECT_EQ(BuildSettings::get("serverBaseUrl"), "http://example.test/");
    EXPECT_EQ(BuildSettings::get("compatibilityNumber"), "4");  // numbers read as text
    EXPECT_EQ(BuildSettings::get("ratio"), "0.5");
    // An object has no plain text form, so this read is the one that warns; the number reads above
    // must stay silent.
    EXPECT_EQ(BuildSettings::get("nested"), "");
    EXPECT_EQ(log.count("nested"), 1);  // one warning, not an error
    EXPECT_EQ(log.lines().at(0).level, engine::Log::Level::Warning);
}

TEST(BuildSettings, MissingFileIsOneErrorAndEmptyValues) {
    CleanSettings clean;
    TempDir dir;
    ScopedEnv env("VELIMO_CONTENT_DIR", dir.path().string());
    LogCapture log;
    EXPECT_EQ(BuildSettings::get("serverBaseUrl"), "");
    EXPECT_EQ(BuildSettings::get("leaderboardId"), "");
    // Two reads, one error: the failure is reported once and not for each key. The ASSERT also
    // guards the index below.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, engine::Log::Level::Error);
    EXPECT_EQ(log.count("settings.json"), 1);
}

TEST(BuildSettings, BadJsonIsOneErrorAndEmptyValues) {
    struct Case {
        const char* text;
        const char* why;
    };
    // Covers text that breaks off after a comma as well as text that parses but has an array at
    // the top, which needs its own message.
    const Case cases[] = {
        {R"({"serverBaseUrl": "http://x/", )", "not valid JSON"},
        {"", "not valid JSON"},
        {R"(["serverBaseUrl", "http://x/"])", "not a JSON object"},
    };
    for (const auto& c : cases) {
        CleanSettings clean;
        TempDir dir;
        writeFile(dir.path() / "settings.json", c.text);
        // Set after the file is written, so the folder is complete by the time the settings can
        // look into it.
        ScopedEnv env("VELIMO_CONTENT_DIR", dir.path().string());
        LogCapture log;
        EXPECT_EQ(BuildSettings::get("serverBaseUrl"), "") << c.text;
        EXPECT_EQ(BuildSettings::get("compatibilityNumber"), "") << c.text;
        ASSERT_EQ(log.lines().size(), 1u) << c.text;
        EXPECT_EQ(log.lines()[0].level, engine::Log::Level::Error);
        EXPECT_EQ(log.count(c.why), 1) << log.lines()[0].text;
    }
}
