/*
 * Checks the order in which the data folder is chosen: VELIMO_DATA_DIR, then XDG_DATA_HOME, then
 * the home folder. The first three tests also check that asking for the folder creates it. All
 * paths lie in a temporary folder.
 */
#include "engine/platform/DataDirectory.h"

#include <gtest/gtest.h>

#include "support/TempDataDir.h"

using velimo_test::ScopedEnv;
using velimo_test::TempDir;
namespace fs = std::filesystem;

TEST(DataDirectory, ExplicitFolderWinsAndIsCreated) {
    TempDir tmp;
    // Two missing levels, so the parent has to be created too.
    const fs::path wanted = tmp.path() / "a" / "b";
    ScopedEnv data("VELIMO_DATA_DIR", wanted.string());
    // Also set, so the result shows precedence and not just a lone candidate.
    ScopedEnv xdg("XDG_DATA_HOME", (tmp.path() / "xdg").string());
    EXPECT_EQ(engine::dataDirectory(), wanted);
    EXPECT_TRUE(fs::is_directory(wanted));
}

TEST(DataDirectory, XdgDataHomeNext) {
    TempDir tmp;
    ScopedEnv data("VELIMO_DATA_DIR", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", (tmp.path() / "xdg").string());
    EXPECT_EQ(engine::dataDirectory(), tmp.path() / "xdg" / "velimo");
    EXPECT_TRUE(fs::is_directory(tmp.path() / "xdg" / "velimo"));
}

TEST(DataDirectory, HomeLast) {
    TempDir tmp;
    ScopedEnv data("VELIMO_DATA_DIR", "");  // empty counts as unset
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv home("HOME", tmp.path().string());
    const fs::path expected = tmp.path() / ".local" / "share" / "velimo";
    EXPECT_EQ(engine::dataDirectory(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
}

TEST(DataDirectory, RelativeXdgDataHomeIsIgnored) {
    TempDir tmp;
    ScopedEnv data("VELIMO_DATA_DIR", std::nullopt);
    ScopedEnv xdg("XDG_DATA_HOME", "relative/share");
    // Gives the fallback a place to land once the relative path is passed over.
    ScopedEnv home("HOME", tmp.path().string());
    EXPECT_EQ(engine::dataDirectory(), tmp.path() / ".local" / "share" / "velimo");
}
