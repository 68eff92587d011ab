// velimo-server: the reference game server for loopback play and tests.
//
//   velimo-server [--db FILE] [--port P] [--seed FILE] [--now YYYY-MM-DDTHH:MM:SS]
//                 [--period YYYYMM]
//
// --port 0 picks a free port. Once listening it prints
// "listening on 127.0.0.1:PORT" on standard output. --now (or the environment
// variable VELIMO_SERVER_NOW) freezes the clock at that UTC instant. --period
// (or VELIMO_SERVER_PERIOD) fixes the current score period whatever the clock.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "engine/platform/Locale.h"
#include "server/GameServer.h"

namespace {

std::optional<std::int64_t> parseInstant(const std::string& text) {
    std::tm tm{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) !=
        6)
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return static_cast<std::int64_t>(timegm(&tm));
}

// YYYYMM with a month of 01 to 12.
std::optional<std::int32_t> parsePeriod(const std::string& text) {
    if (text.size() != 6) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    const int value = std::stoi(text);
    if (value % 100 < 1 || value % 100 > 12) return std::nullopt;
    return value;
}

int usage() {
    std::fprintf(stderr,
                 "usage: velimo-server [--db FILE] [--port P] [--seed FILE] "
                 "[--now YYYY-MM-DDTHH:MM:SS] [--period YYYYMM]\n");
    return 2;
}

std::mutex logMutex;
void logLine(const std::string& line) {
    std::lock_guard lock(logMutex);
    std::fprintf(stderr, "velimo-server: %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    engine::useInvariantNumberFormat();
    // The cipher may log from the request threads: one writer at a time.
    engine::Log::setSink(
        [](engine::Log::Level, std::string_view line) { logLine(std::string(line)); });

    server::GameServer::Options options;
    options.dbPath = "velimo-server.db";
    options.port = 8787;
    options.seedPath = (engine::contentDirectory() / ".." / "server" / "seed.json").string();
    options.log = logLine;
    std::string now;
    if (const char* env = std::getenv("VELIMO_SERVER_NOW")) now = env;
    std::string period;
    if (const char* env = std::getenv("VELIMO_SERVER_PERIOD")) period = env;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--db") {
            options.dbPath = value;
        } else if (arg == "--seed") {
            options.seedPath = value;
        } else if (arg == "--now") {
            now = value;
        } else if (arg == "--period") {
            period = value;
        } else if (arg == "--port") {
            char* end = nullptr;
            const long p = std::strtol(value.c_str(), &end, 10);
            if (!end || *end || p < 0 || p > 65535) return usage();
            options.port = static_cast<int>(p);
        } else {
            return usage();
        }
    }
    if (!now.empty()) {
        options.fixedNow = parseInstant(now);
        if (!options.fixedNow) {
            std::fprintf(stderr, "velimo-server: --now wants YYYY-MM-DDTHH:MM:SS (UTC)\n");
            return 2;
        }
    }

    if (!period.empty()) {
        options.period = parsePeriod(period);
        if (!options.period) {
            std::fprintf(stderr, "velimo-server: --period wants YYYYMM\n");
            return 2;
        }
    }

    // SIGINT and SIGTERM stop the server from a thread of their own, not
    // from inside a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    server::GameServer game(options);
    std::string error;
    if (!game.open(error)) {
        std::fprintf(stderr, "velimo-server: %s\n", error.c_str());
        return 1;
    }
    const int port = game.bind();
    if (port < 0) return 1;
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);

    std::thread waiter([&game, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        game.stop();
    });
    game.serve();
    // serve() also ends on a listening failure: wake the waiter so it can finish.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}
