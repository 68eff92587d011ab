// Loopback load on a running velimo-server: N clients, each its own user on a
// keep-alive connection, doing login, score and leaderboard in a loop for a
// fixed time; prints latency percentiles, requests per second and errors.
// Stops by itself. scripts/server-load.sh runs it against SQLite and PostgreSQL.
//
//   server_load --port P [--clients N] [--seconds S]
#include <httplib.h>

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

struct Tally {
    std::vector<double> ms;
    long errors = 0;
};

Json caller(const std::string& id) {
    return Json{
        {"requiredVersion", 3}, {"gameUserId", id},     {"username", id}, {"platform", "Linux"},
        {"appVersion", "1"},    {"deviceName", "load"}, {"coin", 0},      {"akbil", 5}};
}

void client(int port, int index, Clock::time_point until, Tally& tally) {
    httplib::Client http("127.0.0.1", port);
    http.set_keep_alive(true);
    http.set_tcp_nodelay(true);  // as libcurl does
    http.set_read_timeout(10, 0);
    const std::string id = "load-" + std::to_string(index);
    auto send = [&](const char* endpoint, const Json& doc) {
        // Form-encoded by the client, as the game sends it.
        const httplib::Params form = {{"data", Encryption::Encrypt(doc.dump())}};
        const auto t0 = Clock::now();
        const auto r = http.Post(endpoint, form);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        tally.ms.push_back(ms);
        if (!r || r->status != 200 || Encryption::Decrypt(r->body).empty()) ++tally.errors;
    };
    for (int round = 1; Clock::now() < until; ++round) {
        send("/game/login.php", caller(id));
        Json score = caller(id);
        score.update(Json{{"score", round * 10},
                          {"multiplier", 1 + round % 30},
                          {"jumps", round},
                          {"scorePeriod", 0}});
        send("/game/sendScore3.php", score);
        send("/game/leaderboard.php", caller(id));
    }
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0, clients = 16;
    double seconds = 60;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--port") port = std::atoi(argv[i + 1]);
        if (arg == "--clients") clients = std::max(1, std::atoi(argv[i + 1]));
        if (arg == "--seconds") seconds = std::max(1.0, std::atof(argv[i + 1]));
    }
    if (port <= 0) {
        std::fprintf(stderr, "usage: server_load --port P [--clients N] [--seconds S]\n");
        return 2;
    }
    std::vector<Tally> tallies(static_cast<std::size_t>(clients));
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    const auto until =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (int i = 0; i < clients; ++i)
        threads.emplace_back(client, port, i, until,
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
