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

#include <nlohmann/json.hpp>

struct sqlite3;

namespace httplib {
class Server;
}

namespace server {

// The reference game server: the POST endpoints of the game protocol (one
// enciphered form field "data" in, one enciphered JSON object out) and the
// enciphered rules document at GET "quorRules3.php", each served at the root
// and under "/game/". Data lives in SQLite (WAL); every statement is prepared
// with bound values.
//
// Periods are calendar months in UTC written as YYYYMM; the word of the day
// changes at UTC midnight. User ids "none" and "" are anonymous: never stored,
// never ranked. Every text in an answer is free of double quotes, backslashes
// and control characters, because the client unescapes the whole answer
// before it parses it: user names are cleaned on the way in and the seed is
// checked when it loads.
//
// Any request that does not decipher or does not carry the members its
// endpoint needs gets one and the same 400 answer; bodies over kMaxBody are
// refused; unknown paths get 404. Only loopback addresses are listened on.
class GameServer {
public:
    static constexpr std::size_t kMaxBody = 64 * 1024;
    static constexpr const char* kBadRequestBody = "bad request";

    struct Options {
        std::string dbPath = ":memory:";
        std::string seedPath;  // required
        std::string host = "127.0.0.1";
        int port = 0;  // 0: any free port
        // Seconds since 1970 (UTC) when set; the real clock otherwise.
        std::optional<std::int64_t> fixedNow;
        // The current score period (YYYYMM) when set; the month of the clock otherwise.
        std::optional<std::int32_t> period;
        // Where diagnostics go (one line each); stderr when empty.
        std::function<void(const std::string&)> log;
    };

    struct Answer {
        int status = 200;
        std::string body;
    };

    explicit GameServer(Options options);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Opens the database and loads the seed; false with `error` set when either fails.
    bool open(std::string& error);

    // Binds the listening socket (open() first); the port, or -1.
    int bind();
    // Serves until stop(); bind() first.
    void serve();
    // bind() and serve() on a thread of its own; the port, or -1.
    int start();
    void stop();
    int port() const { return port_; }

    // The clock: a fixed instant (tests), or back to the real clock.
    void setNow(std::optional<std::int64_t> secondsSinceEpoch);
    std::int64_t now() const;
    // The current score period: a fixed YYYYMM (tests), or back to the clock's month.
    void setPeriod(std::optional<std::int32_t> period);
    std::int32_t currentPeriod() const;

    // The endpoints without HTTP: what the server answers to a POST of the
    // form field `data` to `endpoint` ("login.php"), and to the rules GET.
    Answer handlePost(const std::string& endpoint, const std::string& data);
    Answer handleRules();
    // application/x-www-form-urlencoded into `fields`; false for a broken %-escape.
    static bool parseForm(const std::string& body, std::map<std::string, std::string>& fields);

    // YYYYMM of an instant; the period before a YYYYMM period.
    static std::int32_t periodOf(std::int64_t secondsSinceEpoch);
    static std::int32_t previousPeriod(std::int32_t period);
    // A user name reduced to letters, digits, blanks and ". _ -", at most 24
    // characters, no leading or trailing blanks; "player" when nothing is left.
    static std::string cleanUsername(const std::string& name);
    // True when every text (member names too) is free of '"', '\\' and
    // control characters; `where` names the first one that is not.
    static bool textsAreSafe(const nlohmann::ordered_json& doc, std::string& where);

private:
    struct Db;
    struct Seed;
    struct Caller;

    Answer answer(const nlohmann::ordered_json& doc);
    Answer badRequest() const;
    void log(const std::string& line) const;

    Answer login(const Caller& c);
    Answer sendScore(const Caller& c, const nlohmann::ordered_json& doc);
    Answer leaderboard(const Caller& c);
    Answer getWord(const Caller& c, const nlohmann::ordered_json& doc);
    Answer sendWord(const Caller& c);
    Answer sendPhone(const Caller& c, const nlohmann::ordered_json& doc);
    Answer offers();
    Answer specialReward();
    Answer scorePeriodCheck(const Caller& c, const nlohmann::ordered_json& doc);

    nlohmann::ordered_json ranking(std::int32_t period) const;
    std::int32_t rankOf(const std::string& userId, std::int32_t period) const;
    void rememberUser(const Caller& c);

    Options options_;
    std::unique_ptr<Db> db_;
    std::unique_ptr<Seed> seed_;
    std::unique_ptr<httplib::Server> http_;
    std::thread thread_;
    std::atomic<int> port_{-1};
    std::atomic<bool> fixed_{false};
    std::atomic<std::int64_t> fixedNow_{0};
    std::atomic<bool> periodFixed_{false};
    std::atomic<std::int32_t> period_{0};
    mutable std::mutex mutex_;  // one request at a time touches the database
};

}  // namespace server
