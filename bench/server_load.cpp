// Loopback load on running velimo-servers: N clients, each its own user on a
// keep-alive connection, doing login, score and leaderboard (or one of them)
// in a loop for a fixed time; prints latency percentiles, requests per
// second and errors. Stops by itself. scripts/server-load.sh runs it against
// SQLite and PostgreSQL, one and two processes.
//
//   server_load --port P[,P2] [--clients N] [--seconds S]
//               [--mode mixed|login|score|leaderboard] [--seed-scores N]
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/profile/Encryption.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// One client's results. Each thread writes only its own Tally and main reads them after the joins,
// so no lock is needed. Failed requests leave a latency in ms too.
struct Tally {
    std::vector<double> ms;
    long errors = 0;
};

Json caller(const std::string& id) {
    return Json{
        {"requiredVersion", 3}, {"gameUserId", id},     {"username", id}, {"platform", "Linux"},
        {"appVersion", "1"},    {"deviceName", "load"}, {"coin", 0},      {"akbil", 5}};
}

// One keep-alive connection as one player, with the key the server hands over.
struct Player {
    Player(int port, std::string id) : http("127.0.0.1", port), id(std::move(id)) {
        http.set_keep_alive(true);
        http.set_tcp_nodelay(true);  // as libcurl does
        http.set_read_timeout(10, 0);
    }
    // The deciphered answer, or null on an error.
    Json send(const char* endpoint, const Json& doc, Tally* tally) {
        // Form-encoded by the client, as the game sends it.
        const httplib::Params form = {{"data", Encryption::Encrypt(doc.dump())}};
        httplib::Headers headers;
        if (!key.empty()) headers.emplace("X-Velimo-Key", key);
        const auto t0 = Clock::now();
        const auto r = http.Post(endpoint, headers, form);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const std::string text = r && r->status == 200 ? Encryption::Decrypt(r->body) : "";
        if (tally) {
            tally->ms.push_back(ms);
            if (text.empty()) ++tally->errors;
        }
        Json answer = Json::parse(text, nullptr, false);
        if (answer.is_object() && answer.contains("userKey")) key = answer["userKey"];
        return answer;
    }
    Json score(int value, int round) const {
        Json doc = caller(id);
        doc.update(Json{{"score", value},
                        {"multiplier", 1 + round % 30},
                        {"jumps", round},
                        {"scorePeriod", 0}});
        return doc;
    }
    httplib::Client http;
    std::string id;
    std::string key;
};

enum class Mode { Mixed, Login, Score, Leaderboard };

void client(const std::vector<int>& ports, int index, Mode mode, Clock::time_point until,
            Tally& tally) {
    // Ids of this run alone: an id bound by an earlier run holds its key there.
    Player p(ports[static_cast<std::size_t>(index) % ports.size()],
             "load-" + std::to_string(getpid()) + "-" + std::to_string(index));
    p.send("/game/login.php", caller(p.id), nullptr);  // binds the id, untimed
    for (int round = 1; Clock::now() < until; ++round) {
        if (mode == Mode::Mixed || mode == Mode::Login)
            p.send("/game/login.php", caller(p.id), &tally);
        if (mode == Mode::Mixed || mode == Mode::Score)
            p.send("/game/sendScore3.php", p.score(round * 10, round), &tally);
        if (mode == Mode::Mixed || mode == Mode::Leaderboard)
            p.send("/game/leaderboard.php", caller(p.id), &tally);
    }
}

// `count` players with one score each, so that rankings have rows to sort.
void seedScores(int port, int count) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([=] {
            for (int i = t; i < count; i += 8) {
                Player p(port, "seed-" + std::to_string(getpid()) + "-" + std::to_string(i));
                p.send("/game/login.php", caller(p.id), nullptr);
                p.send("/game/sendScore3.php", p.score(100 + (i * 7919) % 90000, i), nullptr);
            }
        });
    for (auto& t : threads) t.join();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> ports;
    int clients = 16, seedCount = 0;
    double seconds = 60;
    Mode mode = Mode::Mixed;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i], value = argv[i + 1];
        if (arg == "--port") {
            // One or more, comma-separated: clients take them in turn.
            for (std::size_t at = 0; at <= value.size();) {
                const std::size_t comma = std::min(value.find(',', at), value.size());
                const int p = std::atoi(value.substr(at, comma - at).c_str());
                if (p > 0 && p < 65536) ports.push_back(p);
                at = comma + 1;
            }
        }
        if (arg == "--clients") clients = std::clamp(std::atoi(value.c_str()), 1, 512);
        if (arg == "--seconds") seconds = std::clamp(std::atof(value.c_str()), 1.0, 600.0);
        if (arg == "--seed-scores") seedCount = std::clamp(std::atoi(value.c_str()), 0, 100000);
        if (arg == "--mode")
            mode = value == "login"         ? Mode::Login
                   : value == "score"       ? Mode::Score
                   : value == "leaderboard" ? Mode::Leaderboard
                                            : Mode::Mixed;
    }
    if (ports.empty()) {
        std::fprintf(
            stderr,
            "usage: server_load --port P[,P2...] [--clients N] [--seconds S]\n"
            "                   [--mode mixed|login|score|leaderboard] [--seed-scores N]\n");
        return 2;
    }
    if (seedCount > 0) seedScores(ports[0], seedCount);
    std::vector<Tally> tallies(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto until =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(client, std::cref(ports), i, mode, until,
                             std::ref(tallies[static_cast<std::size_t>(i)]));
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> all;
    long errors = 0;
    for (const auto& t : tallies) {
        all.insert(all.end(), t.ms.begin(), t.ms.end());
        errors += t.errors;
    }
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) {
        return all.empty()
                   ? 0.0
                   : all[std::min(all.size() - 1, static_cast<std::size_t>(p * all.size()))];
    };
    std::printf(
        "clients=%d seconds=%.1f requests=%zu req_per_s=%.0f p50_ms=%.2f p99_ms=%.2f max_ms=%.2f "
        "errors=%ld\n",
        clients, elapsed, all.size(), static_cast<double>(all.size()) / elapsed, pct(0.50),
        pct(0.99), all.empty() ? 0.0 : all.back(), errors);
    return errors == 0 ? 0 : 1;
}
