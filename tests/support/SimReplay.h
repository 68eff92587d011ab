#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "protocol/Replay.h"

namespace velimo_test {

// The best run of a short honest session that `velimo-sim play` records with
// these extra arguments (seed, user, ...); its per-run files are removed.
inline protocol::Replay simRecorded(const std::string& args, const std::string& tag) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("velimo-sim-replay-" + std::to_string(::getpid()) + tag);
    const std::string cmd = std::string(VELIMO_BINARY_DIR) +
                            "/velimo-sim play --seconds 150 --mistakes 0.5 " + args + " --record " +
                            file.string() + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    protocol::Replay r;
    std::string error;
    EXPECT_TRUE(protocol::readReplayFile(file, r, error)) << error;
    for (int n = 0; n <= 40; ++n)
        std::filesystem::remove(n ? file.string() + "." + std::to_string(n) : file.string());
    return r;
}

}  // namespace velimo_test
