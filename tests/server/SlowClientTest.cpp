// The server's HTTP front end against slow and oversized clients: trickling
// connections hold no worker, a peer gets only its share of connections, a
// request must arrive within its deadline, and the body limit is one number.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/HttpClient.h"
#include "game/profile/Encryption.h"
#include "server/GameServer.h"
#include "support/GameRequests.h"
#include "support/TempDataDir.h"

using server::GameServer;
using server::HttpFront;
using Json = nlohmann::ordered_json;

namespace {

// A TCP connection to the server from a loopback source address of its own
// choosing (all of 127/8 is loopback), so one test can play several peers.
int connectFrom(const char* source, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the server sent before it closed, waiting at most `ms`.
std::string readAll(int fd, int ms) {
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    return out;
}

class Served {
public:
    explicit Served(HttpFront::Limits http = {}, std::vector<std::string> proxies = {},
                    int peerPerMinute = 1200) {
        GameServer::Options o;
        o.dbPath = (dir_.path() / "s.db").string();
        o.seedPath = VELIMO_SOURCE_DIR "/server/seed.json";
        o.log = [](const std::string&) {};
        o.http = http;
        o.trustedProxies = std::move(proxies);
        o.limits.peerRequestsPerMinute = peerPerMinute;
        server_ = std::make_unique<GameServer>(o);
        std::string error;
        if (server_->open(error)) port_ = server_->start();
    }
    int port() const { return port_; }
    GameServer& game() { return *server_; }

private:
    velimo_test::TempDir dir_;
    std::unique_ptr<GameServer> server_;
    int port_ = -1;
};

std::string loginBody() {
    return velimo_test::formBody(velimo_test::commonMembers("fast"));
}

// Milliseconds one login takes, or -1 when it fails.
long loginMs(int port) {
    httplib::Client http("127.0.0.1", port);
    http.set_read_timeout(5, 0);
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    velimo_test::postGame(http, "login.php", velimo_test::commonMembers("fast"), &status);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
            .count();
    return status == 200 ? static_cast<long>(ms) : -1;
}

}  // namespace

// Connections that send their headers a byte at a time, from as many peers as
// there are connections, while a player logs in.
TEST(SlowClients, TricklingConnectionsDoNotDelayALogin) {
    Served s;
    ASSERT_GT(s.port(), 0);
    for (const int count : {4, 64}) {
        std::vector<int> fds;
        for (int i = 0; i < count; ++i) {
            const std::string source = "127.0.1." + std::to_string(i + 1);
            const int fd = connectFrom(source.c_str(), s.port());
            ASSERT_GE(fd, 0) << source;
            fds.push_back(fd);
        }
        std::atomic<bool> done{false};
        std::thread trickle([&] {
            const std::string head = "POST /game/login.php HTTP/1.1\r\nHost: x\r\n";
            for (std::size_t k = 0; k < head.size() && !done; ++k) {
                for (const int fd : fds) send(fd, &head[k], 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long ms = loginMs(s.port());
        done = true;
        trickle.join();
        for (const int fd : fds) close(fd);
        EXPECT_GE(ms, 0) << count << " trickling";
        EXPECT_LT(ms, 1000) << count << " trickling";  // generous: it takes milliseconds
    }
}

TEST(SlowClients, ARequestMustArriveWithinItsDeadline) {
    HttpFront::Limits limits;
    limits.requestDeadlineMs = 300;
    Served s(limits);
    ASSERT_GT(s.port(), 0);
    const int fd = connectFrom("127.0.0.1", s.port());
    ASSERT_GE(fd, 0);
    const std::string head =
        "POST /game/login.php HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n";
    send(fd, head.data(), head.size(), MSG_NOSIGNAL);  // and the body never comes
    const auto t0 = std::chrono::steady_clock::now();
    const std::string answer = readAll(fd, 5000);
    const auto waited = std::chrono::steady_clock::now() - t0;
    close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 408", 0), 0u) << answer;
    EXPECT_LT(waited, std::chrono::seconds(3));
}

TEST(SlowClients, APeerGetsItsShareOfConnectionsAndNoMore) {
    HttpFront::Limits limits;
    limits.perPeerConnections = 3;
    Served s(limits);
    ASSERT_GT(s.port(), 0);
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) held.push_back(connectFrom("127.0.0.2", s.port()));
    for (const int fd : held) ASSERT_GE(fd, 0);
    // The fourth from the same peer is turned away at once...
    const int extra = connectFrom("127.0.0.2", s.port());
    ASSERT_GE(extra, 0);
    EXPECT_EQ(readAll(extra, 3000).rfind("HTTP/1.1 503", 0), 0u);
    close(extra);
    // ...while another peer is served.
    EXPECT_GE(loginMs(s.port()), 0);
    for (const int fd : held) close(fd);
}

// The last connections go to addresses with none open: many slow connections
// from a few addresses leave room for a new player's login.
TEST(SlowClients, ConnectionsNearTheCapAreKeptForNewAddresses) {
    HttpFront::Limits limits;
    limits.maxConnections = 16;
    limits.newPeerShare = 4;  // the last 4
    limits.perPeerConnections = 0;
    Served s(limits);
    ASSERT_GT(s.port(), 0);
    std::vector<int> held;
    for (int i = 0; i < 12; ++i) {
        held.push_back(connectFrom(("127.0.2." + std::to_string(1 + i % 3)).c_str(), s.port()));
        ASSERT_GE(held.back(), 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all accepted
    const int extra = connectFrom("127.0.2.1", s.port());
    ASSERT_GE(extra, 0);
    EXPECT_EQ(readAll(extra, 3000).rfind("HTTP/1.1 503", 0), 0u);
    close(extra);
    EXPECT_GE(loginMs(s.port()), 0);  // from 127.0.0.1, which has none open
    for (const int fd : held) close(fd);
}

// The body limit is kMaxBody exactly: the form parser has no smaller one.
TEST(SlowClients, BodyLimitIsOneNumberOnBothSidesOfIt) {
    Served s;
    ASSERT_GT(s.port(), 0);
    httplib::Client http("127.0.0.1", s.port());
    const std::string good = loginBody() + "&pad=";
    auto postOfSize = [&](std::size_t size) {
        const std::string body = good + std::string(size - good.size(), 'a');
        const auto r = http.Post("/game/login.php", body, "application/x-www-form-urlencoded");
        return r ? r->status : -1;
    };
    EXPECT_EQ(postOfSize(9000), 200);  // over the 8 KiB of a common form parser
    EXPECT_EQ(postOfSize(GameServer::kMaxBody), 200);
    EXPECT_EQ(postOfSize(GameServer::kMaxBody + 1), 413);
}

TEST(SlowClients, MalformedFramingIsRefused) {
    Served s;
    ASSERT_GT(s.port(), 0);
    struct Case {
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"POST /game/login.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "501"},
        {"POST /game/login.php HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n", "400"},
        {"POST /game/login.php HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n", "400"},
        {"GET /game/login.php HTTP/1.1\r\nConnection: close\r\n\r\n", "405"},
        {"POST /game/login.php HTTP/2.0\r\n\r\n", "400"},
        {"POST /game/login.php HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", "431"},
        // Bare line feeds: refused at once, not when the deadline cuts them off.
        {"GET /healthz HTTP/1.1\nHost: x\n\n", "400"},
        {"GET /healthz HTTP/1.1\r\nHost: x\n\r\n", "400"},
    };
    for (const auto& c : cases) {
        const int fd = connectFrom("127.0.0.1", s.port());
        ASSERT_GE(fd, 0);
        send(fd, c.request.data(), c.request.size(), MSG_NOSIGNAL);
        const std::string answer = readAll(fd, 3000);
        close(fd);
        EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status)
            << c.request.substr(0, 60);
    }
}

// Behind a reverse proxy, the limits count the address the proxy names, and
// only a trusted proxy may name one.
TEST(SlowClients, PeerLimitsCountTheAddressATrustedProxyNames) {
    Served s({}, {"127.0.0.1"}, 2);
    ASSERT_GT(s.port(), 0);
    httplib::Client http("127.0.0.1", s.port());
    auto from = [&](const std::string& client) {
        const auto r = http.Post("/game/login.php", {{"X-Real-IP", client}}, loginBody(),
                                 "application/x-www-form-urlencoded");
        return r ? r->status : -1;
    };
    EXPECT_EQ(from("198.51.100.1"), 200);
    EXPECT_EQ(from("198.51.100.1"), 200);
    EXPECT_EQ(from("198.51.100.1"), 429);
    EXPECT_EQ(from("198.51.100.2"), 200);

    // Any other peer's header is ignored: its own address counts.
    const int fd = connectFrom("127.0.0.3", s.port());
    ASSERT_GE(fd, 0);
    const std::string body = loginBody();
    std::string statuses;
    for (int i = 0; i < 3; ++i) {
        const std::string req = "POST /game/login.php HTTP/1.1\r\nX-Real-IP: 198.51.100." +
                                std::to_string(10 + i) +
                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                                (i == 2 ? "Connection: close\r\n" : "") + "\r\n" + body;
        send(fd, req.data(), req.size(), MSG_NOSIGNAL);
    }
    const std::string answers = readAll(fd, 3000);
    close(fd);
    EXPECT_NE(answers.find("HTTP/1.1 429"), std::string::npos) << answers.substr(0, 200);
}
