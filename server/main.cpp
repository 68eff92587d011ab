// velimo-server: the reference game server for loopback play and tests.
//
//   velimo-server [--db ADDRESS] [--port P] [--seed FILE | --content DIR] [--now ...]
//                 [limits...]             (see usage() and docs/SERVER.md)
//   velimo-server [--db ADDRESS] backup FILE
//   velimo-server [--db ADDRESS] forget-contact USER_ID
//   velimo-server [--db ADDRESS] rebind USER_ID
//   velimo-server check-content PATH
//
// ADDRESS is sqlite:FILE (or a bare FILE) or postgresql://... SIGHUP reloads
// the content; a document that fails its check keeps the one in force.
// --port 0 picks a free port. Once listening it prints
// "listening on 127.0.0.1:PORT" on standard output. --now (or the environment
// variable VELIMO_SERVER_NOW) freezes the clock at that UTC instant. --period
// (or VELIMO_SERVER_PERIOD) fixes the current score period whatever the clock.
// SIGTERM and SIGINT drain: no new connections, every request already read
// is answered, then the process exits.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "engine/platform/Locale.h"
#include "server/Content.h"
#include "server/Database.h"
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
                 "usage: velimo-server [--db ADDRESS] [--port P] [--seed FILE | --content DIR]\n"
                 "                     [--now YYYY-MM-DDTHH:MM:SS] [--period YYYYMM]\n"
                 "                     [--max-score N] [--max-score-rate R]\n"
                 "                     [--user-rate N] [--peer-rate N] [--peer-connections N]\n"
                 "                     [--workers N] [--trusted-proxy ADDR]... [--web-root DIR]\n"
                 "                     [--public-url URL] [--log-level errors|refusals|requests]\n"
                 "                     [--max-run-seconds N]\n"
                 "                     [--require-replay on|off] [--verifier PATH]\n"
                 "                     [--verify-memory-mib N]\n"
                 "                     [--verify-workers N] [--verify-cpu-seconds N]\n"
                 "       velimo-server [--db ADDRESS] verify-worker [options]\n"
                 "       velimo-server [--db ADDRESS] backup FILE\n"
                 "       velimo-server [--db ADDRESS] forget-contact USER_ID\n"
                 "       velimo-server [--db ADDRESS] rebind USER_ID\n"
                 "       velimo-server check-content PATH\n");
    return 2;
}

bool parseNumber(const std::string& text, long long low, long long high, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && end && !*end && errno == 0 && out >= low && out <= high;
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
    // A best ranks once its replay re-played to it; off only for old clients.
    options.requireReplay = true;
    options.verifierProgram =
        (std::filesystem::path(argv[0]).parent_path() / "velimo-sim").string();
    int verifyWorkers = -1;
    std::string now;
    if (const char* env = std::getenv("VELIMO_SERVER_NOW")) now = env;
    std::string period;
    if (const char* env = std::getenv("VELIMO_SERVER_PERIOD")) period = env;
    std::string command, commandArg;

    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "verify-worker") {
            command = arg;
            continue;
        }
        if (arg == "backup" || arg == "check-content" || arg == "forget-contact" ||
            arg == "rebind") {
            if (i + 2 != argc) return usage();
            command = arg;
            commandArg = argv[i + 1];
            break;
        }
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        long long n = 0;
        auto number = [&](long long low, long long high) {
            return parseNumber(value, low, high, n);
        };
        if (arg == "--db") {
            options.dbPath = value;
        } else if (arg == "--seed" || arg == "--content") {
            options.seedPath = value;
        } else if (arg == "--now") {
            now = value;
        } else if (arg == "--period") {
            period = value;
        } else if (arg == "--port" && number(0, 65535)) {
            options.port = static_cast<int>(n);
        } else if (arg == "--max-score" && number(0, INT32_MAX)) {
            options.limits.maxScore = n;
        } else if (arg == "--max-score-rate" && number(0, INT32_MAX)) {
            options.limits.maxScorePerSecond = static_cast<double>(n);
        } else if (arg == "--user-rate" && number(0, INT32_MAX)) {
            options.limits.userRequestsPerMinute = static_cast<int>(n);
        } else if (arg == "--peer-rate" && number(0, INT32_MAX)) {
            options.limits.peerRequestsPerMinute = static_cast<int>(n);
        } else if (arg == "--peer-connections" && number(0, 100000)) {
            options.http.perPeerConnections = static_cast<int>(n);
        } else if (arg == "--workers" && number(1, 1024)) {
            options.http.workers = static_cast<int>(n);
        } else if (arg == "--require-replay" && (value == "on" || value == "off")) {
            options.requireReplay = value == "on";
        } else if (arg == "--verifier") {
            options.verifierProgram = value;
        } else if (arg == "--verify-workers" && number(0, 256)) {
            verifyWorkers = static_cast<int>(n);
        } else if (arg == "--verify-cpu-seconds" && number(1, 3600)) {
            options.verifierLimits.cpuSeconds = static_cast<int>(n);
            options.verifierLimits.wallSeconds = 2 * static_cast<int>(n);
        } else if (arg == "--verify-memory-mib" && number(0, 1 << 20)) {
            // 0: no bound (a sanitizer build's verifier maps terabytes it never touches).
            options.verifierLimits.memoryBytes = static_cast<std::size_t>(n) << 20;
        } else if (arg == "--trusted-proxy") {
            options.trustedProxies.push_back(value);
        } else if (arg == "--web-root") {
            options.webRoot = value;  // the browser game, served at /play/
        } else if (arg == "--public-url" &&
                   (value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0) &&
                   value.find_first_of("\"\\ <>") == std::string::npos) {
            options.publicUrl = value;
            while (options.publicUrl.size() > 8 && options.publicUrl.back() == '/')
                options.publicUrl.pop_back();
        } else if (arg == "--log-level" &&
                   (value == "errors" || value == "refusals" || value == "requests")) {
            using Level = server::GameServer::LogLevel;
            options.logLevel = value == "errors"     ? Level::Errors
                               : value == "requests" ? Level::Requests
                                                     : Level::Refusals;
        } else if (arg == "--max-run-seconds" && number(1, 86400)) {
            options.limits.maxRunSeconds = static_cast<double>(n);
        } else {
            return usage();
        }
    }

    // SQLite verifies in a pool of this process; PostgreSQL's queue is shared
    // by `verify-worker` processes, so the server itself verifies none unless told.
    const bool postgres = server::Database::sqlitePath(options.dbPath).empty();
    options.verifyWorkers = verifyWorkers >= 0           ? verifyWorkers
                            : command == "verify-worker" ? 1
                            : postgres                   ? 0
                                                         : 2;

    if (command == "backup") {
        std::string error;
        if (!server::Database::backupSqlite(options.dbPath, commandArg, error)) {
            std::fprintf(stderr, "velimo-server: %s\n", error.c_str());
            return 1;
        }
        std::printf("backed up %s to %s\n", server::Database::sqlitePath(options.dbPath).c_str(),
                    commandArg.c_str());
        return 0;
    }
    if (command == "forget-contact") {
        // The contest's name and phone of one user go; the user's id is not
        // personal data and is what the operator names.
        server::GameServer server(options);
        std::string error;
        if (!server.open(error)) {
            std::fprintf(stderr, "velimo-server: %s\n", error.c_str());
            return 1;
        }
        const std::int64_t n = server.forgetContact(commandArg);
        std::printf("deleted %lld contact record(s)\n", static_cast<long long>(n));
        return 0;
    }
    if (command == "rebind") {
        // The player's phone and its key are gone: the id's next request
        // (the player's new phone, told to open the game now) gets a new key.
        server::GameServer server(options);
        std::string error;
        if (!server.open(error)) {
            std::fprintf(stderr, "velimo-server: %s\n", error.c_str());
            return 1;
        }
        if (!server.unbindUser(commandArg)) {
            std::fprintf(stderr, "velimo-server: no user %s\n", commandArg.c_str());
            return 1;
        }
        std::printf("user %s is unbound; its next request binds a new key\n", commandArg.c_str());
        return 0;
    }
    if (command == "check-content") {
        std::vector<std::string> messages;
        const bool ok =
            server::Content::load(commandArg, nullptr, messages, options.publicUrl) != nullptr;
        for (const auto& m : messages) std::fprintf(stderr, "velimo-server: %s\n", m.c_str());
        if (ok) std::printf("content %s is fine\n", commandArg.c_str());
        return ok ? 0 : 1;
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

    // SIGINT and SIGTERM drain the server, SIGHUP reloads the content, all
    // from a thread of their own, not from inside a signal handler.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    server::GameServer game(options);
    std::string error;
    if (!game.open(error)) {
        std::fprintf(stderr, "velimo-server: %s\n", error.c_str());
        return 1;
    }
    if (command == "verify-worker") {
        // The queue's workers alone (started by open), until told to stop.
        std::printf("verifying replays with %d worker(s)\n", options.verifyWorkers);
        std::fflush(stdout);
        int sig = 0;
        sigwait(&signals, &sig);
        game.stop();
        return 0;
    }
    const int port = game.bind();
    if (port < 0) return 1;
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);

    std::thread waiter([&game, signals] {
        for (;;) {
            int sig = 0;
            sigwait(&signals, &sig);
            if (sig != SIGHUP) break;
            std::vector<std::string> messages;
            game.reloadContent(messages);
        }
        game.stop();
    });
    game.serve();
    // serve() also ends on a listening failure: wake the waiter so it can finish.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
    return 0;
}
