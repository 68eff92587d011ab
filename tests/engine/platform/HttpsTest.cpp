// The client over TLS and off the frame: a real handshake against a local
// `openssl s_server` with a certificate made for the test (skipped when the
// openssl command is not installed), and transfers that progress while no
// frame runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "engine/app/App.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/TempDataDir.h"
#include "support/OnlineFixture.h"

using engine::HttpClient;
using engine::HttpResponse;
using velimo_test::pumpUntil;
using velimo_test::TempDir;

namespace {

bool haveOpenssl() {
    return std::system("command -v openssl >/dev/null 2>&1") == 0;
}

// `openssl s_server -www` on a free loopback port with a self-signed
// certificate for 127.0.0.1; killed at the end.
class TlsServer {
public:
    explicit TlsServer(const TempDir& dir) : cert_((dir.path() / "cert.pem").string()) {
        const std::string key = (dir.path() / "key.pem").string();
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "
            "/CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert_ + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) return;
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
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
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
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

}  // namespace

// Verification is on: a certificate nobody vouches for is refused; with the
// test's own authority trusted the same server is accepted.
TEST(Https, SelfSignedIsRefusedAndATrustedTestCaIsAccepted) {
    if (!haveOpenssl()) GTEST_SKIP() << "no openssl command";
    TempDir dir;
    TlsServer server(dir);
    ASSERT_GT(server.port(), 0) << "openssl s_server did not start";
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    engine::HeadlessApp app;
    struct ResetCa {
        ~ResetCa() { HttpClient::setTrustedCaFile(""); }
    } reset;

    Outcome refused;
    HttpClient::instance().get(url, refused.callback());
    ASSERT_TRUE(pumpUntil(app, [&] { return refused.calls > 0; }));
    EXPECT_FALSE(refused.response.ok);
    EXPECT_NE(refused.response.error.find("certificate"), std::string::npos)
        << refused.response.error;

    HttpClient::setTrustedCaFile(server.certificate());
    Outcome first, second;
    HttpClient::instance().get(url, first.callback());
    ASSERT_TRUE(pumpUntil(app, [&] { return first.calls > 0; }));
    EXPECT_TRUE(first.response.ok) << first.response.error;
    EXPECT_EQ(first.response.status, 200);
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
    std::atomic<int> served{0};
    fake.http().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("done", "text/plain");
    });
    engine::HeadlessApp app;
    Outcome got;
    HttpClient::instance().get(fake.url("/slow"), got.callback());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (served == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(served, 1) << "the request did not leave while no frame ran";
    EXPECT_EQ(got.calls, 0);  // results only on the main thread, at a frame
    ASSERT_TRUE(pumpUntil(app, [&] { return got.calls > 0; }));
    EXPECT_EQ(got.response.body, "done");
}
