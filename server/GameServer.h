#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/HttpFront.h"
#include "server/ReplayQueue.h"
#include "server/ReplayVerifier.h"

namespace server {

class Database;
class SqlConnection;
struct Content;

// The reference game server: the POST endpoints of the game protocol (one
// enciphered form field "data" in, one enciphered JSON object out) and the
// enciphered rules document at GET "quorRules3.php", each served at the root
// and under "/game/". Data lives in SQLite or PostgreSQL (see Database);
// every statement is prepared with bound values. Nothing several processes
// must agree on lives in one process's memory: rate-limit windows, the
// ranking order and the refusal counts are in the database too.
//
// Periods are calendar months in UTC written as YYYYMM; the word of the day
// changes at UTC midnight. User ids "none" and "" are anonymous: never stored,
// never ranked. Every text in an answer is free of double quotes, backslashes
// and control characters, because the client unescapes the whole answer
// before it parses it: user names are cleaned on the way in and the content
// is checked when it loads.
//
// Identities: the protocol carries a self-declared id, so a user's name is
// set by its first request and changes only from the device name that
// request came from; scores that cannot be real are refused (see Limits).
//
// Any request that does not decipher or does not carry the members its
// endpoint needs gets one and the same 400 answer; bodies over kMaxBody are
// refused with 413; unknown paths get 404; too many requests 429. Only
// loopback addresses are listened on: put a reverse proxy in front.
class GameServer {
public:
    static constexpr std::size_t kMaxBody = 64 * 1024;
    // GET /img/NAME.png serves the PNG of that name from the "img" folder
    // beside the seed document or in the content folder (the offers'
    // pictures), up to this size.
    static constexpr std::size_t kMaxPicture = 1024 * 1024;
    static constexpr const char* kBadRequestBody = "bad request";
    static constexpr std::int64_t kMaxMultiplier = 30;  // the top of the mission ladder

    struct Limits {
        // A score above this is refused.
        std::int64_t maxScore = 5'000'000;
        // A user's best may rise at most this much per real second since that
        // user's previous score not refused (or first request); 0 turns it off.
        double maxScorePerSecond = 3000;
        // Requests per minute of real time; 0 turns a limit off.
        int userRequestsPerMinute = 240;
        int peerRequestsPerMinute = 1200;
    };

    struct Options {
        // "sqlite:FILE", a bare FILE, ":memory:" or "postgresql://...".
        std::string dbPath = ":memory:";
        // The operator's content: one seed document, or a content folder.
        std::string seedPath;  // required
        // The browser game's folder (scripts/web.sh's build/web), served at /play/; "" for none.
        std::string webRoot;
        std::string host = "127.0.0.1";
        int port = 0;  // 0: any free port
        // Seconds since 1970 (UTC) when set; the real clock otherwise.
        std::optional<std::int64_t> fixedNow;
        // The current score period (YYYYMM) when set; the month of the clock otherwise.
        std::optional<std::int32_t> period;
        // Where diagnostics go (one line each); stderr when empty.
        std::function<void(const std::string&)> log;
        Limits limits;
        HttpFront::Limits http;
        // Peers (a reverse proxy on this host) whose X-Real-IP header names
        // the client; their own connections are not capped per peer.
        std::vector<std::string> trustedProxies;
        // Milliseconds since 1970 of real time, for rates: tests replace it.
        std::function<std::int64_t()> realClockMs;
        // A best ranks only once its replay re-played to it (sendReplay.php).
        // The command line sets it unless told otherwise (--require-replay off).
        bool requireReplay = false;
        // `velimo-sim`, which re-plays replays; empty: none are verified here.
        std::string verifierProgram;
        ReplayVerifier::Limits verifierLimits;
        // Threads in this process that verify queued replays (the SQLite
        // setting; on PostgreSQL `velimo-server verify-worker` processes may do it).
        int verifyWorkers = 0;
    };

    struct Answer {
        int status = 200;
        std::string body;
    };

    explicit GameServer(Options options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Opens the database and loads the content; false with `error` set when either fails.
    bool open(std::string& error);

    // The operator's erasure: deletes the contest contact (real name and
    // phone) kept for `userId`; how many were deleted (open() first).
    std::int64_t forgetContact(const std::string& userId);

    // Binds the listening socket (open() first); the port, or -1.
    int bind();
    // Serves until stop(); bind() first.
    void serve();
    // bind() and serve() on a thread of its own; the port, or -1.
    int start();
    void stop();
    int port() const { return port_; }

    // Reads the content again; a section that fails its check is refused and
    // the one in force stays. True when every section was taken; `messages`
    // holds a line per refusal.
    bool reloadContent(std::vector<std::string>& messages);

    // The clock: a fixed instant (tests), or back to the real clock.
    void setNow(std::optional<std::int64_t> secondsSinceEpoch);
    std::int64_t now() const;
    // The current score period: a fixed YYYYMM (tests), or back to the clock's month.
    void setPeriod(std::optional<std::int32_t> period);
    std::int32_t currentPeriod() const;

    // The endpoints without HTTP: what the server answers to a POST of the
    // form field `data` to `endpoint` ("login.php") from `peer` ("" for no
    // peer limit), and to the rules GET.
    Answer handlePost(const std::string& endpoint, const std::string& data,
                      const std::string& peer = "");
    Answer handleRules();
    // application/x-www-form-urlencoded into `fields`; false for a broken %-escape.
    static bool parseForm(const std::string& body, std::map<std::string, std::string>& fields);

    // How many requests were refused for `reason` so far (all processes).
    std::int64_t refusals(const std::string& reason);

    // YYYYMM of an instant; the period before a YYYYMM period.
    static std::int32_t periodOf(std::int64_t secondsSinceEpoch);
    static std::int32_t previousPeriod(std::int32_t period);
    // A user name reduced to letters, digits, blanks and ". _ -", at most 24
    // characters, no leading or trailing blanks; "player" when nothing is left.
    static std::string cleanUsername(const std::string& name);
    // True when every text (member names too) is free of '"', '\\' and
    // control characters; `where` names the first one that is not.
    static bool textsAreSafe(const nlohmann::ordered_json& doc, std::string& where);

    // Refusal reasons, as counted and logged.
    static constexpr const char* kRefusedRename = "rename from another device";
    static constexpr const char* kRefusedMultiplier = "multiplier out of range";
    static constexpr const char* kRefusedCeiling = "score above the ceiling";
    static constexpr const char* kRefusedRate = "best rising too fast";
    static constexpr const char* kRefusedUserLimit = "user request limit";
    static constexpr const char* kRefusedPeerLimit = "peer request limit";

private:
    struct Caller;
    // One request on its way through a handler.
    struct Call {
        const Caller& caller;
        const nlohmann::ordered_json& doc;
        SqlConnection& db;
        const Content& content;
    };
    using Handler = Answer (GameServer::*)(Call&);
    struct Route {
        const char* endpoint;
        Handler handle;
        bool anonymousRequest;  // the request carries no common members
    };
    static const Route kRoutes[];

    Answer answer(const nlohmann::ordered_json& doc);
    Answer badRequest() const;
    void log(const std::string& line) const;
    std::shared_ptr<const Content> content() const;
    std::int64_t realNowMs() const;
    // Counts and logs one refusal; never with who or what was sent.
    void refuse(SqlConnection& db, const char* reason);
    // True when `bucket` is still within `perMinute` this minute.
    bool withinRate(SqlConnection& db, const std::string& bucket, int perMinute);
    // A peer past its requests per minute is counted as refused.
    bool peerOverLimit(SqlConnection& db, const std::string& peer);
    HttpFront::Response serveHttp(const HttpFront::Request& req);
    HttpFront::Response servePicture(const HttpFront::Request& req) const;
    // GET leaderboard.html: this month's and last month's ranking as a web page,
    // in the language of "?lang=tr|en", else of Accept-Language, else English.
    HttpFront::Response leaderboardPage(const HttpFront::Request& req, const std::string& peer);

    // One handler per endpoint; a new endpoint adds its row to kRoutes.
    Answer login(Call& r);
    Answer sendScore(Call& r);
    Answer leaderboard(Call& r);
    Answer getWord(Call& r);
    Answer sendWord(Call& r);
    Answer sendPhone(Call& r);
    Answer offers(Call& r);
    Answer specialReward(Call& r);
    Answer scorePeriodCheck(Call& r);
    Answer sendReplay(Call& r);

    nlohmann::ordered_json ranking(Call& r, std::int32_t period);
    std::int32_t rankOf(Call& r, const std::string& userId, std::int32_t period);
    // Stores the caller; the real instant (ms) of its previous score not refused.
    std::int64_t rememberUser(Call& r);

    Options options_;
    std::unique_ptr<Database> db_;
    mutable std::mutex contentMutex_;
    std::shared_ptr<const Content> content_;
    std::unique_ptr<HttpFront> http_;
    std::unique_ptr<ReplayVerifier> verifier_;
    std::unique_ptr<ReplayWorkers> workers_;
    std::thread thread_;
    std::atomic<int> port_{-1};
    std::atomic<bool> fixed_{false};
    std::atomic<std::int64_t> fixedNow_{0};
    std::atomic<bool> periodFixed_{false};
    std::atomic<std::int32_t> period_{0};
    std::atomic<std::int64_t> lastSweepMinute_{0};
};

}  // namespace server
