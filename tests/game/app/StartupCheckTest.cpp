// What stops the game at its start, and the headless run's leftovers.

#include "game/app/StartupCheck.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDataDir.h"

namespace fs = std::filesystem;
using velimo_test::TempDir;

namespace {

// The status stays -1 when the shell could not be started or did not exit normally, so a crash
// cannot pass for the status 1 the tests expect.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// The game binary with extra environment, its exit status and both streams.
Outcome runGame(const std::string& env, const TempDir& scratch) {
    // popen hands back only stdout, so stderr goes through a file. Each run truncates it, which
    // lets a loop reuse one scratch folder.
    const fs::path err = scratch.path() / "stderr.txt";
    // The shell reads env as assignments for this one command. It is pasted in unquoted, so a
    // value that may hold spaces has to bring its own quotes.
    const std::string cmd =
        env + " '" VELIMO_BINARY_DIR "/velimo' --headless --seconds 2 2>'" + err.string() + "'";
    Outcome o;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) o.out += buf;
        // pclose waits for the child, so the stderr file is complete before it is read below. It
        // returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256.
        const int rc = ::pclose(p);
        o.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    std::ifstream in(err);
    o.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return o;
}

// Counts newline characters, so an unterminated last line does not count: "a\nb" gives 1.
int lines(const std::string& text) {
    int n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

}  // namespace

// Without usable settings every stored key would encipher to "": the game
// stops at once with one line and status 1 instead.
TEST(StartupCheck, MissingSettingsOrBadCipherKeyStopTheStart) {
    TempDir scratch;
    const fs::path content = scratch.path() / "content";
    // The folder exists but stays empty, so the first case fails on the missing file, not on a
    // missing folder.
    fs::create_directories(content);
    const struct {
        std::string env;
        const char* says;
    } cases[] = {
        {"VELIMO_CONTENT_DIR='" + content.string() + "'", "settings.json cannot be read"},
        {"VELIMO_CIPHER_KEY=c2hvcnQ=", "cipherKey"},
        {"VELIMO_CIPHER_IV=", "cipherIv"},
        {"VELIMO_COMPATIBILITY_NUMBER=three", "compatibilityNumber"},
    };
    for (const auto& c : cases) {
        const Outcome o = runGame(c.env, scratch);
        EXPECT_EQ(o.status, 1) << c.env;
        EXPECT_EQ(lines(o.err), 1) << c.env << ":\n" << o.err.substr(0, 2000);
        EXPECT_NE(o.err.find("cannot start"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "") << c.env;
    }
    // This call runs in the test's own process, which the assignments above never reached because
    // they applied to the child processes only.
    EXPECT_EQ(startupProblem(), "");  // the shipped settings
}

// A track with nothing playable left stops the start with a clear line.
TEST(StartupCheck, NoPlayableTrackExitsWithAnError) {
    TempDir scratch;
    const fs::path content = scratch.path() / "content";
    fs::copy(VELIMO_SOURCE_DIR "/content", content, fs::copy_options::recursive);
    // The temporary stream closes at the end of this statement, so the new track is on disk before
    // the game starts.
    std::ofstream(content / "track" / "track.json")
        << R"({"spawnDistance": 100, "stages": ["nowhere"]})";
    const Outcome o = runGame("VELIMO_CONTENT_DIR='" + content.string() + "'", scratch);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("no playable track"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("nowhere.json"), std::string::npos) << o.err;
}

// A built-in value the game cannot use (a start speed of 0 freezes the run, a
// spawn distance of 1e30 hangs it) stops the start with one line naming the
// file and the field, status 1.
TEST(StartupCheck, BuiltInContentOutOfRangeStopsTheStart) {
    TempDir scratch;
    const struct {
        const char* file;  // under content/
        const char* from;
        const char* to;
        const char* says;
    } cases[] = {
        {"rules.json", R"("startSpeed": 0.9)", R"("startSpeed": 0)", "rules.json: startSpeed"},
        {"rules.json", R"("startSpeed": 0.9)", R"("startSpeed": -3)", "rules.json: startSpeed"},
        {"rules.json", R"("startSpeed": 0.9)", R"("startSpeed": 1e30)", "rules.json: startSpeed"},
        {"rules.json", R"("dedePrice": 5000)", R"("dedePrice": "free")", "rules.json: dedePrice"},
        {"track/track.json", R"("spawnDistance": 150)", R"("spawnDistance": 1e5)", "spawnDistance"},
        {"track/track.json", R"("spawnDistance": 150)", R"("spawnDistance": 1e30)",
         "spawnDistance"},
    };
    for (const auto& c : cases) {
        const fs::path content = scratch.path() / "content";
        // Each case starts from a fresh copy, or the previous case's bad value would still be
        // there. On the first pass there is nothing to remove, which is not an error.
        fs::remove_all(content);
        fs::copy(VELIMO_SOURCE_DIR "/content", content, fs::copy_options::recursive);
        std::ifstream in(content / c.file);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto at = text.find(c.from);
        // The text in from must match the shipped file to the letter. When a shipped value
        // changes, this stops the test with the file and text named, before replace would throw on
        // npos.
        ASSERT_NE(at, std::string::npos) << c.file << " " << c.from;
        text.replace(at, std::string(c.from).size(), c.to);
        std::ofstream(content / c.file, std::ios::trunc) << text;
        const Outcome o = runGame("VELIMO_CONTENT_DIR='" + content.string() + "'", scratch);
        EXPECT_EQ(o.status, 1) << c.to;
        EXPECT_NE(o.err.find("cannot start"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "") << c.to;
    }
}

TEST(StartupCheck, StaleScratchFoldersOfOurOwnPatternGo) {
    TempDir tmp;
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    // Builds one folder holding a settings.db. With stale, both get a time two hours back; with
    // youngFile, a fresh second file is added.
    auto make = [&](const std::string& name, bool stale, bool youngFile = false) {
        const fs::path dir = tmp.path() / name;
        fs::create_directories(dir);
        std::ofstream(dir / "settings.db") << "x";
        if (stale) {
            fs::last_write_time(dir / "settings.db", old);
            // The folder's time is set last, because creating a file inside it renews that time.
            fs::last_write_time(dir, old);
        }
        if (youngFile) std::ofstream(dir / "settings.db-wal") << "y";
        // Adding the file renewed the folder's time, so it is set back again. Only the young file
        // then shows that the folder is in use.
        if (youngFile) fs::last_write_time(dir, old);
        return dir;
    };
    const fs::path killed = make("velimo-run-Ab12Cd", true);
    const fs::path running = make("velimo-run-Ef34Gh", false);
    const fs::path stillWriting = make("velimo-run-Ij56Kl", true, true);
    const fs::path otherName = make("velimo-bench-Mn78Op", true);
    // Seven characters follow the prefix here, against six in the folder that goes, so age and
    // prefix alone must not be enough.
    const fs::path longer = make("velimo-run-Qr90StU", true);

    EXPECT_EQ(removeStaleScratchFolders(tmp.path()), 1);
    EXPECT_FALSE(fs::exists(killed));
    for (const fs::path& kept : {running, stillWriting, otherName, longer})
        EXPECT_TRUE(fs::exists(kept)) << kept;
}
