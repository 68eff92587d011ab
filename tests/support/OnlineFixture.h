#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/app/App.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Network.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/UserManager.h"
#include "server/GameServer.h"
#include "support/PrefsTestSupport.h"
#include "support/TempDataDir.h"

namespace velimo_test {

// Runs frames until `pred` holds or `wallSeconds` of real time went by.
// Network answers take real time, which a headless frame does not.
inline bool pumpUntil(engine::HeadlessApp& app, const std::function<bool()>& pred,
                      double wallSeconds = 10.0) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(wallSeconds * 1000));
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        app.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A plain HTTP server on a free loopback port, on its own thread, for
// answers the game server never gives (errors, garbage, silence).
class FakeHttpServer {
public:
    FakeHttpServer() {
        // One request per connection: stopping never waits on an idle keep-alive.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~FakeHttpServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    httplib::Server& http() { return server_; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = -1;
    std::thread thread_;
};

// The reference game server in-process on a free loopback port, with a
// fresh database, the project's seed (or a given one) and a frozen clock.
class LoopbackGameServer {
public:
    explicit LoopbackGameServer(std::int64_t now,
                                std::string seedPath = VELIMO_SOURCE_DIR "/server/seed.json") {
        server::GameServer::Options o;
        o.dbPath = (dir_.path() / "server.db").string();
        o.seedPath = std::move(seedPath);
        o.fixedNow = now;
        o.log = [](const std::string&) {};
        // Headless runs put minutes of play into a few real seconds.
        o.limits.maxScorePerSecond = 0;
        server_ = std::make_unique<server::GameServer>(o);
        std::string error;
        opened_ = server_->open(error);
        error_ = error;
        if (opened_) port_ = server_->start();
    }
    ~LoopbackGameServer() { server_->stop(); }

    server::GameServer& game() { return *server_; }
    bool ok() const { return opened_ && port_ > 0; }
    const std::string& error() const { return error_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/game/"; }

private:
    TempDir dir_;
    std::unique_ptr<server::GameServer> server_;
    bool opened_ = false;
    std::string error_;
    int port_ = -1;
};

// A headless app with the network reachable and the game server's base
// address pointed at `baseUrl`, on a fresh install or (KeepPrefs) on the
// install of the test, for several app runs over one install.
class OnlineClient {
public:
    struct KeepPrefs {};

    explicit OnlineClient(const std::string& baseUrl) : OnlineClient(baseUrl, KeepPrefs{}, true) {}
    OnlineClient(const std::string& baseUrl, KeepPrefs)
        : OnlineClient(baseUrl, KeepPrefs{}, false) {}
    ~OnlineClient() {
        app_.reset();
        QuorRules::ResetForTests();
        // Process-wide values the login answer sets.
        Profile::current().serverPeriod = 0;
        Profile::current().showMonthlyRewards = 0;
        UserManager::ResetAccountForTests();
        engine::Network::setReachableForTests(std::nullopt);
        engine::HttpClient::resetLimits();
    }
    engine::HeadlessApp& app() { return *app_; }
    bool pumpUntil(const std::function<bool()>& pred, double wallSeconds = 10.0) {
        return velimo_test::pumpUntil(*app_, pred, wallSeconds);
    }

private:
    OnlineClient(const std::string& baseUrl, KeepPrefs, bool fresh) {
        if (fresh) prefs_.emplace();
        engine::Network::setReachableForTests(true);
        engine::HttpClient::resetLimits();
        QuorRules::ResetForTests();
        UserManager::ResetGameDataForTests();
        UserManager::ResetAccountForTests();
        RulesState::current().siteRoot = baseUrl;
        app_ = std::make_unique<engine::HeadlessApp>();
    }

    std::optional<FreshPrefs> prefs_;
    std::unique_ptr<engine::HeadlessApp> app_;
};

}  // namespace velimo_test
