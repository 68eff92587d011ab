/*
 * Exercises the HTTP client against servers on this machine: its address rules and form encoding,
 * limits, timeouts, redirects, certificate checks and the worker that carries the transfers. A
 * request is handed over with a callback, the worker does the exchange, and the callback runs on
 * the main thread when the app steps a frame. Tests therefore step the app, mostly through
 * pumpUntil, before they look at an Outcome. Limits and the trusted certificate file are set by
 * static calls, so tests that change them also reset them.
 */
#include "engine/platform/HttpClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "support/OnlineFixture.h"
#include "support/TempDataDir.h"

using engine::HttpClient;
using engine::HttpResponse;
using velimo_test::FakeHttpServer;
using velimo_test::pumpUntil;
using velimo_test::TempDir;

namespace {

// Records how often a callback ran and the last response. The callback keeps a pointer to this
// object, so it must stay in place and outlive the request.
struct Outcome {
    int calls = 0;
    HttpResponse response;
    engine::HttpCallback callback() {
        return [this](const HttpResponse& r) {
            ++calls;
            response = r;
        };
    }
};

class HttpClientTest : public ::testing::Test {
protected:
    // Limits outlast a single test, so they are reset on both sides: SilentPeerEndsInTimeOut, for
    // one, would otherwise leave its 300 ms to the next test.
    void SetUp() override { HttpClient::resetLimits(); }
    void TearDown() override { HttpClient::resetLimits(); }
    engine::HeadlessApp app;
};

// `openssl s_server -www` on a free loopback port with a self-signed
// certificate for 127.0.0.1 made here; killed at the end. Skipped without openssl.
bool haveOpenssl() {
    // The shell's exit status is 0 when the command is found.
    return std::system("command -v openssl >/dev/null 2>&1") == 0;
}

class TlsServer {
public:
    // Each early return leaves the port at -1, which the test checks before it builds an address.
    // A constructor can't use ASSERT itself.
    explicit TlsServer(const TempDir& dir) : cert_((dir.path() / "cert.pem").string()) {
        const std::string key = (dir.path() / "key.pem").string();
        // The key is written without a passphrase, so the server can start unattended. The address
        // is put in as an alternative name because clients match an IP address against that entry.
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
            "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert_ + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        // The child's standard output and error both go into this pipe, which is how the parent
        // learns the port: the server is asked for port 0, so the system picks a free one.
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        // In the child, execlp returns only on failure. _exit then ends the process without
        // running the exit handlers copied from the test program.
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            ::close(out[0]);
            ::execlp("openssl", "openssl", "s_server", "-accept", "127.0.0.1:0", "-cert",
                     cert_.c_str(), "-key", key.c_str(), "-www", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // "ACCEPT 127.0.0.1:<port>" once it listens.
        FILE* in = ::fdopen(out[0], "r");
        char line[256];
        // The parent has closed its own write end, so if the server dies early the pipe reports
        // end of file and the loop ends instead of waiting forever.
        while (in && std::fgets(line, sizeof line, in)) {
            const std::string l = line;
            if (l.rfind("ACCEPT", 0) == 0) {
                port_ = std::stoi(l.substr(l.rfind(':') + 1));
                break;
            }
        }
        reader_ = in;  // kept open: the server writes a line per request
    }
    ~TlsServer() {
        // The check matters: with the initial -1, kill would signal every process the user may
        // signal. Waiting after the kill keeps the dead child from staying behind as a zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        // Closed last, after the server that writes into it is gone.
        if (reader_) std::fclose(reader_);
    }
    int port() const { return port_; }
    const std::string& certificate() const { return cert_; }

private:
    std::string cert_;
    pid_t pid_ = -1;
    int port_ = -1;
    FILE* reader_ = nullptr;
};

}  // namespace

TEST(HttpClientRules, LoopbackHosts) {
    struct Case {
        const char* host;
        bool loopback;
    };
    // The whole 127 block counts, and case and brackets don't matter. "localhost.example" shows
    // that a matching beginning isn't enough.
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.255.3.4", true},
        {"localhost", true},
        {"LocalHost", true},
        {"::1", true},
        {"[::1]", true},
        {"::ffff:127.0.0.1", true},
        {"128.0.0.1", false},
        {"10.0.0.1", false},
        {"localhost.example", false},
        {"::2", false},
        {"example.org", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpClient::isLoopbackHost(c.host), c.loopback) << c.host;
}

TEST(HttpClientRules, FormEncodingEscapesEverythingButUnreserved) {
    // A space becomes %20 and not a plus sign, a real plus becomes %2B, and the tilde stays. The
    // letter Ş is escaped as its two UTF-8 bytes, C5 and 9E.
    EXPECT_EQ(HttpClient::encodeForm({{"data", "a+b/c=d e&f"}, {"x~y", "Ş"}}),
              "data=a%2Bb%2Fc%3Dd%20e%26f&x~y=%C5%9E");
    EXPECT_EQ(HttpClient::encodeForm({}), "");
}

// Plain http leaves the machine for no one; a refusal still calls back once,
// and never from inside the call that made the request.
TEST_F(HttpClientTest, RefusedRequestsCallBackOnceOnALaterFrame) {
    // One address for each reason: plain http to a public name, another protocol, text that is no
    // address, and plain http to a private address, which is not loopback.
    const char* urls[] = {"http://example.org/game/login.php", "ftp://127.0.0.1/x",
                          "not an address", "http://10.1.2.3:8787/"};
    for (const char* url : urls) {
        Outcome out;
        HttpClient::instance().get(url, out.callback());
        // Checked before any frame runs, so a callback made from inside get would show up here.
        EXPECT_EQ(out.calls, 0) << url;
        app.step();
        EXPECT_EQ(out.calls, 1) << url;
        EXPECT_FALSE(out.response.ok);
        // A search from the end limited to position 0 tests whether the text starts with the word.
        EXPECT_EQ(out.response.error.rfind("refused", 0), 0u) << out.response.error;
        app.step(3);
        EXPECT_EQ(out.calls, 1);
    }
}

TEST_F(HttpClientTest, NothingLeavesWithoutANetwork) {
    FakeHttpServer fake;
    int served = 0;
    fake.http().Get("/x", [&](const httplib::Request&, httplib::Response&) { ++served; });
    // The server is on loopback and would answer, so the refusal can only come from the
    // reachability check.
    engine::Network::setReachableForTests(false);
    Outcome out;
    HttpClient::instance().get(fake.url("/x"), out.callback());
    app.step();
    // Put back before the checks, since the setting outlasts this test.
    engine::Network::setReachableForTests(std::nullopt);
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.response.error, "refused: the network is not reachable");
    EXPECT_EQ(served, 0);
}

TEST_F(HttpClientTest, GetAndPostFormOverLoopback) {
    FakeHttpServer fake;
    std::string seenType, seenBody;
    fake.http().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hi there", "text/plain");
    });
    fake.http().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        // Keeps what actually arrived, so the check covers the bytes sent and not just the decoded
        // value.
        seenType = req.get_header_value("Content-Type");
        seenBody = req.body;
        res.set_content(req.get_param_value("data"), "text/plain");
    });

    Outcome got, posted;
    HttpClient::instance().get(fake.url("/hello"), got.callback());
    HttpClient::instance().postForm(fake.url("/echo"), {{"data", "x+y/z= \"q\""}},
                                    posted.callback());
    // Both requests are under way at once and may finish in either order, so the wait is for both.
    ASSERT_TRUE(pumpUntil(app, [&] { return got.calls && posted.calls; }));
    EXPECT_TRUE(got.response.ok);
    EXPECT_EQ(got.response.status, 200);
    EXPECT_EQ(got.response.body, "hi there");
    EXPECT_TRUE(posted.response.ok) << posted.response.error;
    // The value comes back as it was given: escaping by the client and decoding by the server
    // cancel out.
    EXPECT_EQ(posted.response.body, "x+y/z= \"q\"");
    EXPECT_EQ(seenType, "application/x-www-form-urlencoded");
    EXPECT_EQ(seenBody, "data=x%2By%2Fz%3D%20%22q%22");
    EXPECT_EQ(HttpClient::instance().pendingCount(), 0u);
}

TEST_F(HttpClientTest, ErrorStatusSizeLimitAndDowngradingRedirectFail) {
    FakeHttpServer fake;
    fake.http().Get("/boom", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("it broke", "text/plain");
    });
    fake.http().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(2000, 'x'), "text/plain");
    });
    fake.http().Get("/bigchunked", [](const httplib::Request&, httplib::Response& res) {
        // Sends 4 parts of 500 bytes with no total length announced, so the limit has to be
        // applied while the data arrives. The /big answer states its 2000 bytes up front.
        res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            const std::string part(500, 'y');
            for (int i = 0; i < 4; ++i) sink.write(part.data(), part.size());
            sink.done();
            return true;
        });
    });
    fake.http().Get("/jump", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(fake.url("/big"));
    });

    engine::HttpLimits small = HttpClient::kDefaultLimits;
    // Half the size of the two large answers, while "it broke" fits easily and so fails by its
    // status alone.
    small.maxResponseBytes = 1000;
    HttpClient::setLimits(small);

    Outcome boom, big, chunked, jump;
    HttpClient::instance().get(fake.url("/boom"), boom.callback());
    HttpClient::instance().get(fake.url("/big"), big.callback());
    HttpClient::instance().get(fake.url("/bigchunked"), chunked.callback());
    HttpClient::instance().get(fake.url("/jump"), jump.callback());
    ASSERT_TRUE(
        pumpUntil(app, [&] { return boom.calls && big.calls && chunked.calls && jump.calls; }));

    EXPECT_FALSE(boom.response.ok);
    // A failure by status still hands over the status, with the status line as its error text.
    EXPECT_EQ(boom.response.status, 500);
    EXPECT_EQ(boom.response.error, "HTTP/1.1 500 Internal Server Error");
    for (const Outcome* o : {&big, &chunked}) {
        EXPECT_FALSE(o->response.ok);
        EXPECT_NE(o->response.error.find("larger than 1000 bytes"), std::string::npos)
            << o->response.error;
    }
    // http to http is a redirect to a protocol that redirects may not use.
    EXPECT_FALSE(jump.response.ok);
    EXPECT_NE(jump.response.body, std::string(2000, 'x'));
}

// A peer that takes the connection and never answers ends in a transport
// error once the exchange's time limit is over.
TEST_F(HttpClientTest, SilentPeerEndsInTimeOut) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);  // the kernel accepts; nobody ever reads or writes
    // The address was zeroed, so bind asked for port 0 and the system picked one; getsockname
    // reads it back.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";

    engine::HttpLimits shortLimits = HttpClient::kDefaultLimits;
    shortLimits.totalTimeoutMs = 300;
    HttpClient::setLimits(shortLimits);
    Outcome out;
    const auto start = std::chrono::steady_clock::now();
    HttpClient::instance().postForm(url, {{"data", "x"}}, out.callback());
    // The 10 second allowance is far above the client's 300 ms, so the client's own limit is what
    // ends the wait.
    ASSERT_TRUE(pumpUntil(
        app, [&] { return out.calls > 0; }, 10.0));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);

    EXPECT_FALSE(out.response.ok);
    // No HTTP answer ever came, so there is no status to report.
    EXPECT_EQ(out.response.status, 0);
    EXPECT_NE(out.response.error.find("timed out"), std::string::npos) << out.response.error;
    // Shows that the client really waited and didn't fail at once; 0.25 leaves a little room below
    // 0.3. The upper bound is wide to allow for a slow machine.
    EXPECT_GE(took, 0.25);
    EXPECT_LT(took, 5.0);
}

// At teardown unfinished requests are dropped: no callback after the reset.
TEST(HttpClientTeardown, UnfinishedRequestsAreDroppedWithOneLine) {
    // The server, the outcome and the log capture are declared outside the inner block, because
    // they must outlive the app that is torn down there.
    FakeHttpServer fake;
    fake.http().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        res.set_content("late", "text/plain");
    });
    Outcome out;
    engine::LogCapture log;
    {
        engine::HeadlessApp app;
        HttpClient::instance().get(fake.url("/slow"), out.callback());
        HttpClient::instance().get("http://example.org/",
                                   out.callback());  // refused, not yet delivered
    }
    // The refused request counts as well, as its callback was still waiting for a frame.
    EXPECT_EQ(log.count("2 unfinished request(s) dropped at shutdown"), 1);
    engine::HeadlessApp next;
    // Frames of a new app would deliver anything left over from the old one.
    next.step(5);
    EXPECT_EQ(out.calls, 0);
}

// Verification is on: a certificate nobody vouches for is refused; with the
// test's own authority trusted the same server is accepted.
TEST(Https, SelfSignedIsRefusedAndATrustedTestCaIsAccepted) {
    if (!haveOpenssl()) GTEST_SKIP() << "no openssl command";
    // Declared before the server, so the folder with its key and certificate goes away after the
    // server has been killed.
    TempDir dir;
    TlsServer server(dir);
    ASSERT_GT(server.port(), 0) << "openssl s_server did not start";
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    engine::HeadlessApp app;
    // The trusted file would outlast this test. A destructor makes the call on every way out,
    // including an ASSERT that returns early.
    struct ResetCa {
        ~ResetCa() { HttpClient::setTrustedCaFile(""); }
    } reset;

    Outcome refused;
    HttpClient::instance().get(url, refused.callback());
    ASSERT_TRUE(pumpUntil(app, [&] { return refused.calls > 0; }));
    EXPECT_FALSE(refused.response.ok);
    EXPECT_NE(refused.response.error.find("certificate"), std::string::npos)
        << refused.response.error;

    // A self-signed certificate is its own issuer, so the server's file doubles as the authority.
    // The change has to reach requests made after an earlier refusal.
    HttpClient::setTrustedCaFile(server.certificate());
    Outcome first, second;
    HttpClient::instance().get(url, first.callback());
    ASSERT_TRUE(pumpUntil(app, [&] { return first.calls > 0; }));
    EXPECT_TRUE(first.response.ok) << first.response.error;
    EXPECT_EQ(first.response.status, 200);
    // The status page names the command that serves it, which shows that the body came from this
    // server.
    EXPECT_NE(first.response.body.find("s_server"), std::string::npos);
    // A second request to the same peer (its connection and TLS session kept).
    HttpClient::instance().get(url, second.callback());
    ASSERT_TRUE(pumpUntil(app, [&] { return second.calls > 0; }));
    EXPECT_TRUE(second.response.ok) << second.response.error;
}

// The transfer runs on the client's worker: the server gets the request
// while no frame is stepped, and the answer is handed over at the next one.
TEST(HttpWorker, TransfersProgressWithoutFrames) {
    velimo_test::FakeHttpServer fake;
    // Raised on the server's thread and read by this one, hence atomic.
    std::atomic<int> served{0};
    fake.http().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("done", "text/plain");
    });
    engine::HeadlessApp app;
    Outcome got;
    HttpClient::instance().get(fake.url("/slow"), got.callback());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Only sleeps and never steps the app, so the request can progress through the worker alone.
    // The deadline turns a stuck transfer into a failure.
    while (served == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(served, 1) << "the request did not leave while no frame ran";
    EXPECT_EQ(got.calls, 0);  // results only on the main thread, at a frame
    ASSERT_TRUE(pumpUntil(app, [&] { return got.calls > 0; }));
    EXPECT_EQ(got.response.body, "done");
}

// Two requests to one peer share one connection (the worker keeps it).
TEST(HttpWorker, ConnectionsAreReused) {
    FakeHttpServer fake;
    // The server must allow reuse for the test to mean anything: 10 requests per connection cover
    // the 3 made here, and an idle one is held for a second.
    fake.http().set_keep_alive_max_count(10);
    fake.http().set_keep_alive_timeout(1);
    // The client's port identifies the connection, as a new one would normally come from another
    // port.
    std::vector<int> ports;
    std::mutex mutex;
    fake.http().Get("/n", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        ports.push_back(req.remote_port);
        res.set_content("ok", "text/plain");
    });
    engine::HeadlessApp app;
    // Each request is finished before the next starts; overlapping ones could need several
    // connections.
    for (int i = 0; i < 3; ++i) {
        Outcome got;
        HttpClient::instance().get(fake.url("/n"), got.callback());
        ASSERT_TRUE(pumpUntil(app, [&] { return got.calls > 0; }));
        EXPECT_TRUE(got.response.ok) << got.response.error;
    }
    std::lock_guard lock(mutex);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0], ports[1]);
    EXPECT_EQ(ports[1], ports[2]);
}

// A forked child that resets its inherited world leaves the parent's worker alone.
TEST(HttpWorker, AForkedChildLetsGoOfTheInheritedClient) {
    FakeHttpServer fake;
    fake.http().Get("/x", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("x", "text/plain");
    });
    engine::HeadlessApp app;
    // Brings the client up before the fork, so the child inherits it.
    HttpClient::instance();
    // fork copies only the calling thread. The child gets the client's memory but not its worker,
    // so a reset that waited for that thread would hang.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20);
        engine::World::get().reset();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child stuck in the reset is ended by its alarm after 20 seconds. That is death by signal,
    // not a normal exit, and fails here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // The parent's client must still complete a transfer after the child tore down its own copy.
    Outcome got;
    HttpClient::instance().get(fake.url("/x"), got.callback());
    ASSERT_TRUE(pumpUntil(app, [&] { return got.calls > 0; }));
    EXPECT_TRUE(got.response.ok) << got.response.error;
}
