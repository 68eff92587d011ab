#include "engine/platform/HttpClient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "engine/app/App.h"
#include "engine/core/Log.h"
#include "support/OnlineFixture.h"

using engine::HttpClient;
using engine::HttpResponse;
using velimo_test::FakeHttpServer;
using velimo_test::pumpUntil;

namespace {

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
    void SetUp() override { HttpClient::resetLimits(); }
    void TearDown() override { HttpClient::resetLimits(); }
    engine::HeadlessApp app;
};

}  // namespace

TEST(HttpClientRules, LoopbackHosts) {
    struct Case {
        const char* host;
        bool loopback;
    };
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
    EXPECT_EQ(HttpClient::encodeForm({{"data", "a+b/c=d e&f"}, {"x~y", "Ş"}}),
              "data=a%2Bb%2Fc%3Dd%20e%26f&x~y=%C5%9E");
    EXPECT_EQ(HttpClient::encodeForm({}), "");
}

// Plain http leaves the machine for no one; a refusal still calls back once,
// and never from inside the call that made the request.
TEST_F(HttpClientTest, RefusedRequestsCallBackOnceOnALaterFrame) {
    const char* urls[] = {"http://example.org/game/login.php", "ftp://127.0.0.1/x",
                          "not an address", "http://10.1.2.3:8787/"};
    for (const char* url : urls) {
        Outcome out;
        HttpClient::instance().get(url, out.callback());
        EXPECT_EQ(out.calls, 0) << url;
        app.step();
        EXPECT_EQ(out.calls, 1) << url;
        EXPECT_FALSE(out.response.ok);
        EXPECT_EQ(out.response.error.rfind("refused", 0), 0u) << out.response.error;
        app.step(3);
        EXPECT_EQ(out.calls, 1);
    }
}

TEST_F(HttpClientTest, NothingLeavesWithoutANetwork) {
    FakeHttpServer fake;
    int served = 0;
    fake.http().Get("/x", [&](const httplib::Request&, httplib::Response&) { ++served; });
    engine::Network::setReachableForTests(false);
    Outcome out;
    HttpClient::instance().get(fake.url("/x"), out.callback());
    app.step();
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
        seenType = req.get_header_value("Content-Type");
        seenBody = req.body;
        res.set_content(req.get_param_value("data"), "text/plain");
    });

    Outcome got, posted;
    HttpClient::instance().get(fake.url("/hello"), got.callback());
    HttpClient::instance().postForm(fake.url("/echo"), {{"data", "x+y/z= \"q\""}},
                                    posted.callback());
    ASSERT_TRUE(pumpUntil(app, [&] { return got.calls && posted.calls; }));
    EXPECT_TRUE(got.response.ok);
    EXPECT_EQ(got.response.status, 200);
    EXPECT_EQ(got.response.body, "hi there");
    EXPECT_TRUE(posted.response.ok) << posted.response.error;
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
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";

    engine::HttpLimits shortLimits = HttpClient::kDefaultLimits;
    shortLimits.totalTimeoutMs = 300;
    HttpClient::setLimits(shortLimits);
    Outcome out;
    const auto start = std::chrono::steady_clock::now();
    HttpClient::instance().postForm(url, {{"data", "x"}}, out.callback());
    ASSERT_TRUE(pumpUntil(
        app, [&] { return out.calls > 0; }, 10.0));
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::close(fd);

    EXPECT_FALSE(out.response.ok);
    EXPECT_EQ(out.response.status, 0);
    EXPECT_NE(out.response.error.find("timed out"), std::string::npos) << out.response.error;
    EXPECT_GE(took, 0.25);
    EXPECT_LT(took, 5.0);
}

// At teardown unfinished requests are dropped: no callback after the reset.
TEST(HttpClientTeardown, UnfinishedRequestsAreDroppedWithOneLine) {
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
    EXPECT_EQ(log.count("2 unfinished request(s) dropped at shutdown"), 1);
    engine::HeadlessApp next;
    next.step(5);
    EXPECT_EQ(out.calls, 0);
}
