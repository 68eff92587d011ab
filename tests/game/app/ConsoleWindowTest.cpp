// The console of a normal window run against a game server: warnings and
// one line per notable event; the server's answers only with --verbose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "support/ServerProcess.h"
#include "support/TempDataDir.h"

namespace {

bool haveXvfb() {
    return std::system("command -v xvfb-run > /dev/null 2>&1") == 0;
}

// A window run from a fresh data folder up to the leaderboard (its answer is
// the longest debug line); what it printed, one entry a line.
std::vector<std::string> windowRun(int port) {
    velimo_test::TempDir dir;
    const std::string out = (dir.path() / "out.txt").string();
    const std::string cmd =
        "cd '" + dir.path().string() + "' && VELIMO_DATA_DIR='" + dir.path().string() +
        "' VELIMO_SERVER_BASE_URL=http://127.0.0.1:" + std::to_string(port) +
        "/ LANG=en_US.UTF-8 LIBGL_ALWAYS_SOFTWARE=1 "
        "ASAN_OPTIONS=detect_leaks=0 timeout 300 xvfb-run -a -s \"-screen 0 "
        "1280x1024x24\" '" VELIMO_BINARY_DIR
        "/velimo' --window 540x960 "
        "--screenshot '" +
        (dir.path() / "shot.png").string() + "' --screenshot-on leaderboard > '" + out + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool startsWithAny(const std::string& line, std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
        if (line.rfind(p, 0) == 0) return true;
    return false;
}

}  // namespace

TEST(Console, DebugLinesOnlyWhenVerbose) {
    testing::internal::CaptureStderr();
    engine::Log::debug("a debug line");
    engine::Log::info("an event");
    engine::Log::setVerbose(true);
    engine::Log::debug("a verbose debug line");
    engine::Log::setVerbose(false);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "an event\na verbose debug line\n");
}

TEST(Console, AWindowRunPrintsEventsAndWarningsOnly) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    velimo_test::TempDir db;
    velimo_test::ServerProcess server(
        {"--db", (db.path() / "server.db").string(), "--port", "0", "--max-score-rate", "0"});
    const int port = server.readPort();
    ASSERT_GT(port, 0);

    std::string all;
    for (const std::string& line : windowRun(port)) {
        all += line + "\n";
        EXPECT_TRUE(
            startsWithAny(line, {"renderer: ", "sound: ", "velimo: screenshot ", "velimo: region ",
                                 "score period adopted: ", "warning: ", "error: "}))
            << line;
    }
    // It got as far as the leaderboard: the login, the rules and the
    // leaderboard's answers all came, and none was printed.
    EXPECT_NE(all.find("velimo: screenshot "), std::string::npos) << all;
}
