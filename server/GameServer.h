#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/HttpFront.h"
#include "server/RateWindows.h"
#include "server/RefusalCounts.h"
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
// every statement is prepared with bound values. What several processes
// must agree on lives in the database: the ranking order and the refusal
// counts, and the rate-limit windows, whose hits each process counts in
// memory and sends in batches (see RateWindows).
//
// Periods are calendar months in UTC written as YYYYMM; the word of the day
// changes at UTC midnight. User ids "none" and "" are anonymous: never stored,
// never ranked. Every text in an answer is free of double quotes, backslashes
// and control characters, because the client unescapes the whole answer
// before it parses it: user names are cleaned on the way in and the content
// is checked when it loads.
//
// Identities: the protocol carries a self-declared id, so the server binds
// each id to a random key at first sight and hands the key over in that
// answer ("userKey"); the game sends it back in the X-Velimo-Key header.
// Every write under an id (score, word, phone, restore, rename, and any
// endpoint that calls ownsId) needs the key: without it nothing changes and
// the refusal is counted. Reads need no key. Per-user request limits count
// the key holder's requests only, so strangers cannot use up the owner's.
// Scores that cannot be real are refused (see Limits).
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
        // user's previous score not refused (or since the id was bound), over
        // at most maxRunSeconds: waiting builds no budget. 0 turns it off.
        double maxScorePerSecond = 3000;
        double maxRunSeconds = 900;
        // Requests per minute of real time; 0 turns a limit off.
        int userRequestsPerMinute = 240;
        int peerRequestsPerMinute = 1200;
    };

    enum class LogLevel { Errors, Refusals, Requests };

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
        // Where players reach this server ("https://game.example"): the
        // content's "{publicUrl}" stands for it (the pictures' addresses).
        std::string publicUrl = "http://127.0.0.1:8787";
        // Errors only; refusals too (the default); or one line per request.
        LogLevel logLevel = LogLevel::Refusals;
        // How long stop() waits for requests already read to be answered.
        int drainMs = 10'000;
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
    // The operator's re-bind, for a player whose phone (and key) is gone:
    // the id's key is dropped and the next request under the id gets a new
    // one. False when no such user exists.
    bool unbindUser(const std::string& userId);

    // Binds the listening socket (open() first); the port, or -1.
    int bind();
    // Serves until stop(); bind() first.
    void serve();
    // bind() and serve() on a thread of its own; the port, or -1.
    int start();
    // Stops accepting, answers every request already read (up to drainMs),
    // then returns.
    void stop();
    int port() const { return port_; }
    // True when the database answers (GET /healthz: 200, else 503).
    bool healthy();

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
    // `key` is the X-Velimo-Key header's value.
    Answer handlePost(const std::string& endpoint, const std::string& data,
                      const std::string& peer = "", const std::string& key = "");
    Answer handleRules();
    // application/x-www-form-urlencoded into `fields`; false for a broken %-escape.
    static bool parseForm(const std::string& body, std::map<std::string, std::string>& fields);

    // How many requests were refused for `reason` so far: this process's and
    // what the others sent (each sends its counts every kFlushMs).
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
    static constexpr const char* kRefusedKey = "write without the user's key";
    static constexpr const char* kRefusedNameTaken = "name held by another user";
    static constexpr const char* kRefusedMultiplier = "multiplier out of range";
    static constexpr const char* kRefusedCeiling = "score above the ceiling";
    static constexpr const char* kRefusedRate = "best rising too fast";
    static constexpr const char* kRefusedUserLimit = "user request limit";
    static constexpr const char* kRefusedPeerLimit = "peer request limit";

    // The one check a write under `userId` needs: true when `key` is the
    // id's key. A new id (or one from before keys, seen from its own device)
    // is bound here and `issued` gets its new key for the answer. Anonymous
    // ids own nothing. A write that gets false counts kRefusedKey and changes nothing.
    // `name` gets the name the id's row holds when it returns true.
    bool ownsId(SqlConnection& db, const std::string& userId, const std::string& deviceName,
                const std::string& key, std::string* issued = nullptr, std::string* name = nullptr);
    // After a write to the scores outside sendScore (a replay verified, so
    // scores.verified set to 1): the cached rankings are made again.
    void scoresChanged() { rankingChanged(); }

private:
    struct Caller;
    // One request on its way through a handler.
    struct Call {
        const Caller& caller;
        const nlohmann::ordered_json& doc;
        SqlConnection& db;
        const Content& content;
        const std::string& key;  // the X-Velimo-Key header
    };
    // The answer's document, or a status other than 200 (the bad-request answer).
    struct Reply {
        int status = 200;
        nlohmann::ordered_json doc;
    };
    using Handler = Reply (GameServer::*)(Call&);
    struct Route {
        const char* endpoint;
        Handler handle;
        bool anonymousRequest;  // the request carries no common members
    };
    static const Route kRoutes[];

    Answer answer(const nlohmann::ordered_json& doc);
    Answer badRequest(const std::string& endpoint, const char* why) const;
    void log(const std::string& line) const;
    void logAt(LogLevel level, const std::string& line) const;
    std::shared_ptr<const Content> content() const;
    std::int64_t realNowMs() const;
    // Counts and logs one refusal; never with who or what was sent.
    void refuse(const char* reason);
    // True when `bucket` is still within `perMinute` this minute; `connect`
    // lends a connection only when the count must be sent at once.
    bool withinRate(const RateWindows::Connect& connect, const std::string& bucket, int perMinute);
    // A peer past its requests per minute is counted as refused.
    bool peerOverLimit(const RateWindows::Connect& connect, const std::string& peer);
    // Sends the counts kept in memory to the database, every kFlushMs, and
    // tells the other processes when this one changed a ranking.
    void flushLoop();
    void flushNow();
    // After a commit that changed what a ranking shows: this process's
    // cached rankings go at once, the other processes' at the notification.
    void rankingChanged();
    void announceRankings();
    // PostgreSQL: another process's notification drops the cached rankings.
    void listenLoop();
    HttpFront::Response serveHttp(const HttpFront::Request& req);
    HttpFront::Response servePicture(const HttpFront::Request& req) const;
    // GET leaderboard.html: this month's and last month's ranking as a web page,
    // in the language of "?lang=tr|en", else of Accept-Language, else English.
    HttpFront::Response leaderboardPage(const HttpFront::Request& req, const std::string& peer);

    // One handler per endpoint; a new endpoint adds its row to kRoutes.
    Reply login(Call& r);
    Reply sendScore(Call& r);
    Reply leaderboard(Call& r);
    Reply getWord(Call& r);
    Reply sendWord(Call& r);
    Reply sendPhone(Call& r);
    Reply offers(Call& r);
    Reply specialReward(Call& r);
    Reply scorePeriodCheck(Call& r);
    Reply sendReplay(Call& r);

    // A period's ranking, from the cache while no score changed it: the
    // shown users and every ranked best come from one reading, so a board
    // and a rank in one answer agree.
    // Every ranked best of a period, best first, from one reading: the users
    // the board shows are its first `size` rows; ranks are found in it by
    // binary search.
    struct PeriodRanking {
        std::uint64_t generation = 0;
        std::int64_t madeMs = 0;
        std::int64_t size = 0;
        nlohmann::ordered_json users;
        std::vector<std::pair<std::int64_t, std::int64_t>> entries;  // (best, order)
        std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> byUser;
    };
    std::shared_ptr<const PeriodRanking> ranking(SqlConnection& db, const Content& content,
                                                 std::int32_t period);
    static std::int32_t rankIn(const PeriodRanking& ranking, const std::string& userId);
    // The key holder's visit (and rename); the real instant (ms) of its
    // previous score not refused, or of the binding.
    std::int64_t rememberUser(Call& r);
    // Whether `name` is held by a user other than `userId`.
    bool nameTaken(SqlConnection& db, const std::string& name, const std::string& userId);
    HttpFront::Response privacyPage(const HttpFront::Request& req) const;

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
    RateWindows rates_{[this] { return realNowMs(); }};
    RefusalCounts refusals_;
    static constexpr int kFlushMs = 100;
    std::mutex flushMutex_;
    std::condition_variable flushWake_;
    bool flushStop_ = false;
    std::thread flusher_;
    std::atomic<bool> rankingDirty_{false};  // a notification is owed
    std::atomic<bool> listenStop_{false};
    std::thread listener_;
    std::string processToken_;  // the payload of this process's notifications
    // Rankings by period; a score written here drops them, one written by
    // another process at its notification (PostgreSQL), or within kRankingTtlMs.
    static constexpr std::int64_t kRankingTtlMs = 1000;
    std::mutex rankingMutex_;
    std::mutex buildMutex_;  // one worker makes a stale ranking again
    std::map<std::int32_t, std::shared_ptr<const PeriodRanking>> rankings_;
    std::atomic<std::uint64_t> scoreGeneration_{1};
};

}  // namespace server
