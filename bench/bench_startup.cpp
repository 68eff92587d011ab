// Start-up of the headless game: from main() to the first frame that shows
// the main menu, in a fresh process each time (the clip and document caches
// are per process), nine runs, median and spread. With a display, also the
// window: exec of the game to its exit after saving its first frame (the
// same PNG writing and teardown on both sides of a comparison).
//
//   build/<name>-rel/bench_startup [runs] [game binary, default: velimo beside this one]
//                                  [peer game binary, run interleaved with it]

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "game/app/AutoplayDirector.h"
#include "game/app/GameLaunch.h"
#include "game/app/HeadlessRun.h"

namespace {

const auto kMain = std::chrono::steady_clock::now();

// One start-up in this process: prints the microseconds to the first menu frame.
int child() {
    bench::ScratchDir dir;
    bench::headlessGame();
    LaunchOptions o;
    o.headless = o.autoplay = true;
    o.seed = 1;
    HeadlessRun run(o);
    bool menu = false;
    run.director().onEvent = [&menu](const AutoplayDirector::Event& e) {
        if (e.kind == AutoplayDirector::Event::Kind::MenuUp) menu = true;
    };
    for (int i = 0; i < 600 && !menu; ++i) run.frame();
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - kMain).count();
    std::printf("%.0f\n", menu ? us : -1.0);
    return menu ? 0 : 1;
}

double runChild(const char* self) {
    int fds[2];
    if (::pipe(fds) != 0) return -1.0;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::execl(self, self, "--child", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    char buf[64] = {};
    const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return n > 0 ? std::atof(buf) : -1.0;
}

// Milliseconds from exec of the game's window, with `data` as its data folder,
// to its exit after the first frame.
double windowRun(const std::string& game, const std::filesystem::path& data) {
    const std::string png = (data / "first.png").string();
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("VELIMO_DATA_DIR", data.c_str(), 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl(game.c_str(), game.c_str(), "--autoplay", "--screenshot", png.c_str(),
                "--screenshot-after", "0", "--window", "540x960", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--child") return child();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    std::string game = argc > 2 ? argv[2] : "";
    if (game.empty()) {
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
        game = (self.parent_path() / "velimo").string();
    }
    std::vector<double> us;
    for (int i = 0; i < runs; ++i) {
        const double t = runChild("/proc/self/exe");
        if (t < 0) {
            std::fprintf(stderr, "bench_startup: a run did not reach the menu\n");
            return 1;
        }
        us.push_back(t);
    }
    std::sort(us.begin(), us.end());
    std::printf(
        "headless main() to the first menu frame: median %.1f ms, spread %.1f-%.1f ms, %d runs\n",
        us[us.size() / 2] / 1000.0, us.front() / 1000.0, us.back() / 1000.0, runs);

    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return 0;
    // The window, interleaved with a peer build when one is given, each from a
    // fresh data folder (nothing cached) and from one its first run primed.
    std::vector<std::string> games = {game};
    if (argc > 3) games.push_back(argv[3]);
    struct Side {
        std::unique_ptr<bench::ScratchDir> warmDir;
        std::vector<double> fresh, warm;
    };
    std::vector<Side> sides(games.size());
    for (std::size_t g = 0; g < games.size(); ++g) {
        sides[g].warmDir = std::make_unique<bench::ScratchDir>(false);
        if (windowRun(games[g], sides[g].warmDir->path()) < 0) {
            std::fprintf(stderr, "bench_startup: %s did not save its first frame\n",
                         games[g].c_str());
            return 1;
        }
    }
    for (int i = 0; i < runs; ++i)
        for (std::size_t g = 0; g < games.size(); ++g) {
            double fresh = 0;
            {
                const bench::ScratchDir dir(false);  // the data folder, and where the capture goes
                fresh = windowRun(games[g], dir.path());
            }
            const double warm = windowRun(games[g], sides[g].warmDir->path());
            if (fresh < 0 || warm < 0) {
                std::fprintf(stderr, "bench_startup: %s did not save its first frame\n",
                             games[g].c_str());
                return 1;
            }
            sides[g].fresh.push_back(fresh);
            sides[g].warm.push_back(warm);
        }
    const char* mesaCache = std::getenv("MESA_SHADER_CACHE_DISABLE");
    std::printf("driver's own shader cache: %s\n",
                mesaCache && *mesaCache && std::string(mesaCache) != "false" ? "off" : "default");
    for (std::size_t g = 0; g < games.size(); ++g)
        for (int warm = 0; warm < 2; ++warm) {
            std::vector<double> ms = warm ? sides[g].warm : sides[g].fresh;
            std::sort(ms.begin(), ms.end());
            std::printf(
                "window exec to exit after its first frame, %s data folder: median %.0f ms, "
                "spread %.0f-%.0f ms, %d runs (%s)\n",
                warm ? "warm" : "fresh", ms[ms.size() / 2], ms.front(), ms.back(), runs,
                games[g].c_str());
        }
    return 0;
}
