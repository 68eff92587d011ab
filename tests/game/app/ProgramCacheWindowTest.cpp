// The GL program cache in the real window: the first run leaves a binary per
// program in the data folder; a run that finds a damaged file, or one the
// driver will not link, compiles that program again, draws, and replaces it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/render/ProgramCache.h"
#include "support/TempDataDir.h"

namespace fs = std::filesystem;

namespace {

bool haveXvfb() {
    return std::system("command -v xvfb-run > /dev/null 2>&1") == 0;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One window run that saves its first frame; the exit status and what it printed.
int runOnce(const fs::path& dir, std::string& out) {
    const std::string cmd =
        "cd '" + dir.string() + "' && VELIMO_DATA_DIR='" + dir.string() +
        "' VELIMO_NETWORK=off LIBGL_ALWAYS_SOFTWARE=1 ASAN_OPTIONS=detect_leaks=0 "
        "timeout 300 xvfb-run -a -s \"-screen 0 1280x1024x24\" '" VELIMO_BINARY_DIR
        "/velimo' --verbose --autoplay --window 540x960 --screenshot '" +
        (dir / "shot.png").string() + "' --screenshot-after 0 > '" + (dir / "out.txt").string() +
        "' 2>&1";
    const int status = std::system(cmd.c_str());
    out = readAll(dir / "out.txt");
    return status;
}

std::map<fs::path, std::string> cachedPrograms(const fs::path& dir) {
    std::map<fs::path, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "gl-programs", ec))
        if (e.path().extension() == ".bin") files[e.path()] = readAll(e.path());
    return files;
}

}  // namespace

TEST(ProgramCacheWindow, DamagedOrRefusedBinariesAreCompiledAgainAndReplaced) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    velimo_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::string out;
    ASSERT_EQ(runOnce(dir.path(), out), 0) << out;
    if (out.find("gl program cache: 0 binary formats") != std::string::npos)
        GTEST_SKIP() << "the driver hands out no program binaries";
    ASSERT_NE(out.find("gl program cache:"), std::string::npos) << out;

    const auto first = cachedPrograms(dir.path());
    ASSERT_GE(first.size(), 3u) << "the scene, sky and UI programs";

    // One file cut to a few bytes; another a well-formed record whose binary
    // is noise (as another driver's would be): the driver refuses it.
    auto it = first.begin();
    const fs::path cut = it->first;
    const fs::path foreign = (++it)->first;
    std::ofstream(cut, std::ios::binary | std::ios::trunc) << "VLPB";
    engine::gl::ProgramRecord noise;
    noise.key = std::stoull(foreign.stem().string(), nullptr, 16);
    noise.format = 1;
    noise.binary.assign(4096, 0x5a);
    const auto bytes = engine::gl::encodeProgramRecord(noise);
    std::ofstream(foreign, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));

    ASSERT_EQ(runOnce(dir.path(), out), 0) << out;
    EXPECT_TRUE(fs::exists(dir.path() / "shot.png"));
    const auto second = cachedPrograms(dir.path());
    ASSERT_EQ(second.size(), first.size());
    for (const auto& [file, content] : second) {
        engine::gl::ProgramRecord r;
        const auto* data = reinterpret_cast<const std::uint8_t*>(content.data());
        EXPECT_TRUE(engine::gl::decodeProgramRecord(
            data, content.size(), std::stoull(file.stem().string(), nullptr, 16), r))
            << file;
        EXPECT_EQ(content.size(), first.at(file).size()) << file << " was written again";
    }
}
