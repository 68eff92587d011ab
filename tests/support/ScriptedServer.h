/*
 * Plays the game's reward and phone screens against a local HTTP server whose answers the test
 * decides. The test stores a JSON document, the server thread encrypts whatever is stored when a
 * request arrives, and the app receives it while its frames are pumped. Documents and statuses are
 * shared between the two threads under one mutex. One install can span several app runs: stored
 * settings and the server live on, while the app is rebuilt for each run.
 */
#pragma once

#include <SDL.h>
#include <SDL_image.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiBuild.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/screens/PrizePanels.h"
#include "support/OnlineFixture.h"
#include "support/PrefsTestSupport.h"

namespace velimo_test {

using Json = nlohmann::ordered_json;

// A PNG of one colour.
inline std::string png(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 240, 160, 40, 255));
    std::vector<char> buf(1 << 20);
    // The buffer is a fixed 1 MiB, ample here: the larger picture, 1100 x 4 at 4 bytes a pixel, is
    // 17,600 bytes raw. The write position after saving is the PNG's length, so it has to be read
    // before the stream is closed.
    SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
    IMG_SavePNG_RW(s, rw, 0);
    const auto size = static_cast<std::size_t>(SDL_RWtell(rw));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    return std::string(buf.data(), size);
}

// A game server that answers leaderboard.php and specialReward.php with the
// documents the test sets, and serves two pictures.
class ScriptedServer {
public:
    ScriptedServer() {
        const std::string small = png(40, 30), huge = png(1100, 4);
        auto& http = fake_.http();
        http.Post("/game/leaderboard.php", [this](const httplib::Request&, httplib::Response& r) {
            // Counted before the answer is built, so a raised count shows that the request
            // arrived, not that the game has its answer yet.
            ++leaderboardCalls;
            std::lock_guard<std::mutex> lock(m_);
            // An error status still carries the encrypted document as its body.
            if (leaderboardStatus != 200) r.status = leaderboardStatus;
            r.set_content(Encryption::Encrypt(leaderboard.dump()), "text/plain");
        });
        http.Post("/game/specialReward.php", [this](const httplib::Request&, httplib::Response& r) {
            ++giftCalls;
            std::lock_guard<std::mutex> lock(m_);
            r.set_content(Encryption::Encrypt(gift.dump()), "text/plain");
        });
        http.Post("/game/sendPhone.php", [this](const httplib::Request&, httplib::Response& r) {
            ++phoneCalls;
            std::lock_guard<std::mutex> lock(m_);
            if (phoneStatus != 200) r.status = phoneStatus;
            r.set_content(Encryption::Encrypt(phoneAnswer.dump()), "text/plain");
        });
        // The picture is captured by value because the handler outlives the constructor's locals.
        http.Get("/img/prize.png", [small](const httplib::Request&, httplib::Response& r) {
            r.set_content(small, "image/png");
        });
        http.Get("/img/huge.png", [huge](const httplib::Request&, httplib::Response& r) {
            r.set_content(huge, "image/png");
        });
    }
    std::string base() const { return fake_.url("/game/"); }
    std::string image(const char* name) const { return fake_.url(std::string("/img/") + name); }
    // Document and status change under one lock, so no answer pairs a new document with an old
    // status. The values stay for all later requests until set again.
    void setLeaderboard(Json doc, int status = 200) {
        std::lock_guard<std::mutex> lock(m_);
        leaderboard = std::move(doc);
        leaderboardStatus = status;
    }
    void setPhoneAnswer(Json doc, int status = 200) {
        std::lock_guard<std::mutex> lock(m_);
        phoneAnswer = std::move(doc);
        phoneStatus = status;
    }
    void setGift(Json doc) {
        std::lock_guard<std::mutex> lock(m_);
        gift = std::move(doc);
    }
    Json prize() const {
        // The image link is a string holding a single-quoted map of language to address, not a
        // nested JSON object.
        return Json{
            {"image_link", "{'tr':'" + image("prize.png") + "','en':'" + image("prize.png") + "'}"},
            {"url_link", ""}};
    }

    std::atomic<int> leaderboardCalls{0}, giftCalls{0}, phoneCalls{0};

private:
    std::mutex m_;
    Json leaderboard = Json::object(), gift = Json::object(), phoneAnswer = Json::object();
    int leaderboardStatus = 200, phoneStatus = 200;
    // Last, so it is the first to go: its thread is stopped before what the
    // handlers read, while the game may still be sending a request.
    FakeHttpServer fake_;
};

// One install against the scripted server; each Run is one app run.
struct PanelsFixture {
    PanelsFixture() {
        MonthlyRewards::hasShown = false;
        SpecialReward::lastSpecialVideoShown = 0.0f;
        // Defaults go in first, as they would otherwise replace the override below.
        GiftAds::useDefaults();
        // The rules' advertising set-up, without an ad manager behind it.
        GiftAds::available = [] { return true; };
        startRun();
    }
    ~PanelsFixture() {
        // The app goes first, while the server it may be calling still runs and before the shared
        // values are reset.
        client.reset();
        GiftAds::useDefaults();
        MonthlyRewards::hasShown = false;
        SpecialReward::lastSpecialVideoShown = 0.0f;
        Profile::current().showMonthlyRewards = 0;
    }
    // A new app run on the same install: a fresh process's flags.
    void startRun() {
        // The old app must be gone before the store is closed and reopened from disk. KeepPrefs
        // then stops the new client from making a fresh data directory, so what the last run
        // stored is still there.
        client.reset();
        FreshPrefs::restart();
        client = std::make_unique<OnlineClient>(server.base(), OnlineClient::KeepPrefs{});
        engine::ui::makeCanvas("Canvas");
        MonthlyRewards::hasShown = false;
    }
    bool until(const std::function<bool()>& pred, double seconds = 10.0) {
        return client->pumpUntil(pred, seconds);
    }
    void frames(int n) { client->app().step(n); }
    void tap(engine::GameObject* go) {
        // `go` must not be null, so check what buttonIn returned before passing it on.
        client->app().tap(go->GetComponent<engine::RectTransform>()->screenBounds().center(), 4);
        frames(2);
    }
    engine::GameObject* buttonIn(engine::GameObject* root, const std::string& name) {
        for (auto* b : root->GetComponentsInChildren<engine::Button>())
            if (b->gameObject().name() == name) return &b->gameObject();
        return nullptr;
    }
    int shownCount() { return SecuredPlayerPrefs::GetInt(stored_key::kMonthlyRewardsShownCount); }

    // Declaration order matters: the data directory exists before the server and any client, and
    // is removed after both.
    FreshPrefs prefs;
    ScriptedServer server;
    std::unique_ptr<OnlineClient> client;
};

}  // namespace velimo_test
