/*
 * Answers the game's HTTP requests: enciphered form posts from the client, a few HTML pages,
 * pictures, static files and a health check. A post is checked against the address's limit,
 * deciphered and parsed, its user id is matched with a key, and a handler from the route table
 * fills the reply, which is enciphered after the connection is returned. Opening loads the content
 * and the database and starts the background threads; binding and serving come after that, and
 * stopping ends them in a fixed order. Handlers run on several threads and share the content
 * snapshot, the cached rankings and the counters.
 */
#include "server/GameServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "protocol/Endpoints.h"
#include "protocol/Messages.h"
#include "protocol/TextCodec.h"
#include "server/Content.h"
#include "server/Database.h"
#include "server/ServerCipher.h"
#include "server/ServerText.h"
#include "server/StaticFiles.h"
#include "server/UserKeys.h"
#include "server/WebPages.h"

namespace server {

using Json = nlohmann::ordered_json;

namespace {

namespace api = protocol::endpoint;

// --- small helpers -------------------------------------------------------------

int hexDigit(char c) {
    // Gives 0 to 15, or -1 for any other character, which parseForm takes as a broken escape.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// application/x-www-form-urlencoded; false for a broken %-escape.
bool parseForm(const std::string& body, std::map<std::string, std::string>& fields) {
    // Decodes one name or value into `out`, which is cleared first; on false it may hold a partly
    // decoded text.
    auto decode = [](std::string_view in, std::string& out) {
        out.clear();
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (in[i] == '+') {
                out += ' ';
            } else if (in[i] == '%') {
                // Two characters must follow the "%". "%41" becomes 4 * 16 + 1 = 65, the letter A,
                // while "%4" at the end is refused.
                if (i + 2 >= in.size()) return false;
                const int h = hexDigit(in[i + 1]), l = hexDigit(in[i + 2]);
                if (h < 0 || l < 0) return false;
                out += static_cast<char>(h * 16 + l);
                i += 2;
            } else {
                out += in[i];
            }
        }
        return true;
    };
    std::string_view rest(body);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        // Empty pairs are skipped and a name without "=" gets an empty value: "a=1&&b" gives a =
        // "1" and b = "".
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        std::string name, value;
        if (!decode(pair.substr(0, eq), name)) return false;
        if (eq != std::string_view::npos && !decode(pair.substr(eq + 1), value)) return false;
        fields.emplace(std::move(name), std::move(value));  // the first of a name counts
    }
    return true;
}

// gmtime_r writes into the caller's own struct, where gmtime would share one between the worker
// threads.
std::tm utc(std::int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm out{};
    gmtime_r(&tt, &out);
    return out;
}

// The zero-padded UTC day, as "2025-03-09". Such strings sort in date order, which specialReward
// needs for its comparisons; they also key words_done.
std::string dayOf(std::int64_t t) {
    const std::tm tm = utc(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string timeOfDay(std::int64_t t) {
    const std::tm tm = utc(t);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// C++ division rounds toward zero, so one is taken off when the signs differ and a remainder is
// left: floorDiv(-1, 86400) is 0 - 1 = -1, the day before the epoch.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::string lowerCase(std::string s) {
    // tolower is undefined for negative values other than EOF, hence the cast of a char that may
    // be signed.
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// A page's language from "?lang=" and Accept-Language.
std::string pageLanguageOf(const HttpFront::Request& req) {
    std::map<std::string, std::string> query;
    // A query that cannot be decoded counts as no query, so a page is still shown; the language
    // then rests on the header.
    if (!parseForm(req.query, query)) query.clear();
    return web::pageLanguage(query["lang"], req.header("accept-language"));
}

}  // namespace

// --- the caller: the members every request but specialReward starts with ----------

struct GameServer::Caller {
    // Empty or "none" marks an anonymous caller; any other value has passed isValidUserId by the
    // time a handler sees it.
    std::string userId;
    std::string username;
    std::string deviceName;
    // Stays true on the route that skips read, so that request is never tied to an id or an owner.
    bool anonymous = true;
    bool owner = false;              // the request carries the id's key
    std::string issuedKey;           // a key made for this id now, handed over in the answer
    mutable std::string storedName;  // the owner's name as stored, kept by rememberUser
    // Set by rememberUser through the const reference the handlers hold, and read by handlePost
    // once the handler is done.
    mutable bool renamed = false;

    // False for a request that lacks a common member or has one of the wrong type.
    bool read(const Json& doc) {
        // The id is tested for "none" before its form, so an anonymous caller is not refused for
        // it. The name is cleaned and the device name cut to 128 bytes here, so what is stored and
        // what later requests are compared by have had the same treatment.
        protocol::Caller wire;
        if (!protocol::Caller::decode(doc, wire)) return false;
        userId = std::move(wire.gameUserId);
        anonymous = userId.empty() || userId == "none";
        if (!anonymous && !isValidUserId(userId)) return false;
        username = cleanUsername(wire.username);
        deviceName = wire.deviceName.substr(0, 128);
        return true;
    }
};

// --- the endpoints ----------------------------------------------------------------------

const GameServer::Route GameServer::kRoutes[] = {
    {api::kLogin, &GameServer::login, false},
    {api::kSendScore, &GameServer::sendScore, false},
    {api::kLeaderboard, &GameServer::leaderboard, false},
    {api::kGetWord, &GameServer::getWord, false},
    {api::kSendWord, &GameServer::sendWord, false},
    {api::kSendPhone, &GameServer::sendPhone, false},
    {api::kOffers, &GameServer::offers, false},
    {api::kSpecialReward, &GameServer::specialReward, true},
    {api::kScorePeriodCheck, &GameServer::scorePeriodCheck, false},
    {api::kSendReplay, &GameServer::sendReplay, false},
};

// --- set-up and lifetime -------------------------------------------------------------

GameServer::GameServer(Options options) : options_(std::move(options)) {
    // The clock and the period can be fixed from the options before anything runs. The body limit
    // is the server's own and replaces whatever the HTTP options held.
    if (options_.fixedNow) setNow(options_.fixedNow);
    if (options_.period) setPeriod(options_.period);
    options_.http.maxBody = kMaxBody;
}

GameServer::~GameServer() {
    // The threads must be joined before their members are destroyed: a std::thread that is still
    // joinable ends the process.
    stop();
}

void GameServer::log(const std::string& line) const {
    if (options_.log)
        options_.log(line);
    else
        std::fprintf(stderr, "velimo-server: %s\n", line.c_str());
}

void GameServer::logAt(LogLevel level, const std::string& line) const {
    // The levels are ordered by number: a line is written when its level is no higher than the
    // configured one.
    if (static_cast<int>(level) <= static_cast<int>(options_.logLevel)) log(line);
}

bool GameServer::open(std::string& error) {
    // Content and database are both loaded before the first thread starts, so a failure returns
    // with nothing to stop.
    std::vector<std::string> messages;
    auto content = Content::load(options_.seedPath, nullptr, messages, options_.publicUrl);
    if (!content) {
        // The caller gets a single string: the first message, with any others joined on by "; ".
        error = messages.empty() ? "cannot load the content" : messages.front();
        for (std::size_t i = 1; i < messages.size(); ++i) error += "; " + messages[i];
        return false;
    }
    // One connection per worker: a handler never waits for another's SQL.
    const int workers =
        options_.http.workers > 0 ? options_.http.workers : HttpFront::defaultWorkers();
    auto db = Database::open(options_.dbPath, workers, error);
    if (!db) return false;
    {
        std::lock_guard lock(contentMutex_);
        content_ = std::move(content);
        db_ = std::move(db);
    }
    // Started only now because its loop uses db_.
    flusher_ = std::thread([this] { flushLoop(); });
    if (db_->isPostgres()) {
        // The token goes out with this process's own ranking notifications, so that listenLoop can
        // skip them. It has to be set before the listener starts.
        processToken_ = user_key::make().substr(0, 16);
        listener_ = std::thread([this] { listenLoop(); });
    }
    if (!options_.verifierProgram.empty()) {
        // The verifier exists whenever a program is configured; worker threads that take replays
        // from the queue are started only if verifyWorkers is above zero.
        verifier_ =
            std::make_unique<ReplayVerifier>(options_.verifierProgram, options_.verifierLimits);
        if (options_.verifyWorkers > 0)
            workers_ = std::make_unique<ReplayWorkers>(
                *db_,
                // On the rules the players are served now.
                [this](std::span<const std::uint8_t> bytes) {
                    // The content is fetched for each replay, so a reload counts from the next
                    // one. Holding the pointer keeps this version alive until the verification
                    // ends.
                    const auto served = this->content();
                    return verifier_->verify(bytes, served ? served->rulesText : std::string());
                },
                [this](SqlConnection&, const std::string& user, const ReplayVerdict& v,
                       bool verified) {
                    if (verified) {
                        scoresChanged();  // the verified best may rank now
                        log("replay of " + user + " verified: score " + std::to_string(v.score));
                        return;
                    }
                    // Every replay that is not verified is logged, but a verdict of kind Failed is
                    // not counted as a refusal.
                    log("replay of " + user + " " + verdictName(v.kind) + ": " + v.reason);
                    if (v.kind != ReplayVerdict::Kind::Failed) refuse(ReplayQueue::refusalOf(v));
                },
                options_.verifyWorkers);
    }
    return true;
}

bool GameServer::reloadContent(std::vector<std::string>& messages) {
    // A reload needs a content already in force: it is passed to the loader as the previous one,
    // and without it nothing is done.
    const auto previous = content();
    if (!previous) return false;
    // The caller's list may already hold messages. Only those added after this count are logged
    // and decide the result.
    const std::size_t before = messages.size();
    auto next = Content::load(options_.seedPath, previous.get(), messages, options_.publicUrl);
    for (std::size_t i = before; i < messages.size(); ++i) log(messages[i]);
    // Requests in progress keep the snapshot they took; the old content is freed when the last of
    // them lets go. If the loader returns null, the old one stays.
    if (next) {
        std::lock_guard lock(contentMutex_);
        content_ = std::move(next);
    }
    const bool all = messages.size() == before;
    log(all ? "content reloaded" : "content reloaded; some documents were refused");
    return all;
}

std::shared_ptr<const Content> GameServer::content() const {
    // The lock covers only the copy of the pointer. Callers should take it once per request and
    // use that copy throughout, or a reload could mix two contents in one answer.
    std::lock_guard lock(contentMutex_);
    return content_;
}

int GameServer::bind() {
    // Works only after a successful open; before it, the result is -1 as for a failed bind.
    if (!db_ || !content()) return -1;
    // Compared as text with three spellings, so any other name for the same interface is refused
    // too.
    if (options_.host != "127.0.0.1" && options_.host != "::1" && options_.host != "localhost") {
        log("refusing to listen on " + options_.host + ": loopback addresses only");
        return -1;
    }
    HttpFront::Limits limits = options_.http;
    // A reverse proxy carries many players' connections.
    limits.uncappedPeers = options_.trustedProxies;
    http_ = std::make_unique<HttpFront>(
        limits, [this](const HttpFront::Request& req) { return serveHttp(req); },
        // One line per request: method, path and status; never the contents.
        [this](const HttpFront::Request& req, int status) {
            logAt(LogLevel::Requests,
                  req.method + " " + req.path.substr(0, 80) + " " + std::to_string(status));
        });
    const int p = http_->bind(options_.host, options_.port);
    // Kept for serve, which does nothing unless the port is 0 or above.
    port_ = p;
    if (p < 0) log("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    return p;
}

void GameServer::serve() {
    if (http_ && port_ >= 0) http_->serve();
}

int GameServer::start() {
    // Binding happens on the calling thread, so the caller learns of a failure at once; only the
    // serving moves to a thread of its own.
    const int p = bind();
    if (p < 0) return p;
    thread_ = std::thread([this] { serve(); });
    return p;
}

void GameServer::stop() {
    // The order matters: requests end first, then the replay workers, and only then the flusher,
    // because both of the former may still add counts that the last flush has to send. The
    // joinable tests let stop run again from the destructor.
    if (http_) http_->drain(options_.drainMs);
    if (thread_.joinable()) thread_.join();
    if (workers_) workers_->stop();
    if (flusher_.joinable()) {
        {
            // Set under the mutex the flusher waits with; otherwise the flag could change between
            // its test and its wait, and the wake-up would be lost.
            std::lock_guard lock(flushMutex_);
            flushStop_ = true;
        }
        flushWake_.notify_all();
        flusher_.join();
        flushNow();  // the last counts, for the processes that serve on
    }
    if (listener_.joinable()) {
        // The loop tests this flag between its waits and pauses, so the join takes about one of
        // them at most.
        listenStop_ = true;
        listener_.join();
    }
}

bool GameServer::healthy() {
    if (!db_) return false;
    try {
        // Borrows a connection from the pool, so it may wait for one when all are lent; the caller
        // must not hold a lease it could be waiting for.
        auto db = db_->acquire();
        return !db->run("SELECT 1").empty();
    } catch (const std::exception& e) {
        logAt(LogLevel::Errors,
              std::string("health check: the database does not answer: ") + e.what());
        return false;
    }
}

void GameServer::setNow(std::optional<std::int64_t> t) {
    // The value is written before the flag that makes readers use it. Passing no value returns to
    // the system clock.
    if (t) fixedNow_ = *t;
    fixed_ = t.has_value();
}

// Seconds since the epoch, for the game's dates and periods. Durations are measured with realNowMs
// instead.
std::int64_t GameServer::now() const {
    if (fixed_) return fixedNow_;
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void GameServer::setPeriod(std::optional<std::int32_t> period) {
    if (period) period_ = *period;
    periodFixed_ = period.has_value();
}

std::int32_t GameServer::currentPeriod() const {
    // A fixed period wins; otherwise it follows from now(), so fixing the clock fixes the period
    // as well.
    return periodFixed_ ? period_.load() : periodOf(now());
}

std::int64_t GameServer::realNowMs() const {
    // Not touched by setNow: with a fixed game clock, run times and the age of the rankings still
    // have to move on. A clock from the options can replace it.
    if (options_.realClockMs) return options_.realClockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// --- periods and texts ---------------------------------------------------------------

std::int32_t GameServer::periodOf(std::int64_t t) {
    const std::tm tm = utc(t);
    // Year and month as one number, by UTC: for March 2025 tm_year is 125 and tm_mon is 2, giving
    // 2025 * 100 + 2 + 1 = 202503.
    return (tm.tm_year + 1900) * 100 + tm.tm_mon + 1;
}

std::int32_t GameServer::previousPeriod(std::int32_t period) {
    const std::int32_t year = period / 100, month = period % 100;
    // January goes back to December of the year before: 202501 gives 202412, while 202503 gives
    // 202502.
    return month <= 1 ? (year - 1) * 100 + 12 : period - 1;
}

// Keeps what may be shown and drops the rest. The result is never empty and has at most 24
// characters, counted as code points, so a Turkish letter of two bytes counts once.
std::string GameServer::cleanUsername(const std::string& name) {
    constexpr std::size_t kMaxChars = 24;
    std::string out;
    std::size_t chars = 0;
    bool pendingBlank = false;
    for (std::size_t i = 0; i < name.size() && chars < kMaxChars;) {
        const std::size_t start = i;
        std::uint32_t cp = 0;
        if (!nextCodePoint(name, i, cp)) {
            ++i;  // a broken byte is dropped
            continue;
        }
        // U+00A0 is the no-break space; it is treated like a blank and comes out as a plain one.
        const bool blank = cp == ' ' || cp == 0xA0;
        const bool ascii = cp < 0x80 && (std::isalnum(static_cast<int>(cp)) || cp == '.' ||
                                         cp == '_' || cp == '-');
        // Letters beyond ASCII (Turkish and others); not the format, separator
        // and private ranges, which could hide or reorder what is shown.
        const bool wide = cp >= 0xC0 && !(cp >= 0x2000 && cp <= 0x206F) &&
                          !(cp >= 0xE000 && cp <= 0xF8FF) && cp != 0xFEFF && cp < 0xFFF0;
        if (blank) {
            // A blank is only noted here and written before the next kept character. Leading and
            // trailing ones therefore vanish and a run becomes one: "  Ali   Can " gives "Ali
            // Can".
            pendingBlank = !out.empty();
            continue;
        }
        if (!ascii && !wide) continue;
        // The blank is written only if a character still fits after it. With 22 characters the
        // blank and the letter fill places 23 and 24; with 23 the blank is left out and the letter
        // takes the last place.
        if (pendingBlank && chars + 1 < kMaxChars) {
            out += ' ';
            ++chars;
        }
        pendingBlank = false;
        // The original bytes are copied, from where the code point began to where the decoder
        // stopped, so nothing needs encoding again.
        out.append(name, start, i - start);
        ++chars;
    }
    // The same word stands for all names with nothing left to show, which is why nameTaken lets
    // several users have it.
    return out.empty() ? "player" : out;
}

bool GameServer::textsAreSafe(const Json& doc, std::string& where) {
    // The qualification picks the free function; without it the method would call itself.
    return server::textsAreSafe(doc, where);
}

// --- answers ------------------------------------------------------------------------------

// Every malformed request gets the same answer; the log says what it was,
// never what it held.
GameServer::Answer GameServer::badRequest(const std::string& endpoint, const char* why) const {
    logAt(LogLevel::Refusals, "bad request to " + endpoint.substr(0, 40) + ": " + why);
    return {400, kBadRequestBody};
}

GameServer::Answer GameServer::answer(const Json& doc) {
    // Compact, with letters beyond ASCII left as they are and invalid UTF-8 replaced instead of
    // thrown on. What still yields a backslash is a quote, a backslash or a control character
    // inside a string, and the test below stops those.
    const std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The client unescapes before parsing: an escape in the text would change it.
    if (text.find('\\') != std::string::npos) {
        log("an answer held an escape and was not sent");
        return {500, "server error"};
    }
    return {200, cipher().encrypt(text)};
}

HttpFront::Response GameServer::serveHttp(const HttpFront::Request& req) {
    // The pictures, the health check and the static files are settled first and do not count
    // against the address's limit.
    if (req.path.rfind("/img/", 0) == 0) return servePicture(req);
    if (req.path == "/healthz") {
        if (req.method != "GET" && req.method != "HEAD") return {405, "method not allowed"};
        return healthy() ? HttpFront::Response{200, "ok"}
                         : HttpFront::Response{503, "database unavailable"};
    }
    if (StaticFiles::claims(req.path)) return StaticFiles::serve(options_.webRoot, req);
    std::string path = req.path;
    // Takes off five of the six characters and so keeps the slash: "/game/x" and "/x" reach the
    // same endpoint.
    if (path.rfind("/game/", 0) == 0) path = path.substr(5);
    if (path.empty() || path[0] != '/') return {404, "not found"};
    const std::string endpoint = path.substr(1);

    // The per-minute limit is counted by this address. The header is used only when the connection
    // comes from a listed proxy, since any other client could write whatever address it liked
    // there; if it is empty or too long, the proxy's own address counts.
    std::string peer = req.peer;
    if (std::find(options_.trustedProxies.begin(), options_.trustedProxies.end(), peer) !=
        options_.trustedProxies.end()) {
        const std::string forwarded = req.header("x-real-ip");
        if (!forwarded.empty() && forwarded.size() <= 45) peer = forwarded;
    }

    if (endpoint == api::kLeaderboardPage || endpoint == web::kUpdatePage ||
        endpoint == web::kPrivacyPage) {
        if (req.method != "GET") return {405, "method not allowed"};
        if (endpoint == api::kLeaderboardPage) return leaderboardPage(req, peer);
        if (endpoint == web::kPrivacyPage) return privacyPage(req);
        // Held in a local variable for the whole call, so a reload cannot free the content while
        // the page is being built.
        const auto content = this->content();
        if (!content) return {500, "server error"};
        HttpFront::Response r{200, web::updatePage(*content, pageLanguageOf(req))};
        r.contentType = "text/html; charset=utf-8";
        return r;
    }
    Answer a;
    if (endpoint == api::kRules) {
        if (req.method != "GET") return {405, "method not allowed"};
        a = handleRules();
    } else {
        // An unknown name gets 404 whatever its method; 405 is left for known endpoints called in
        // the wrong way.
        if (std::none_of(std::begin(kRoutes), std::end(kRoutes),
                         [&](const Route& r) { return endpoint == r.endpoint; }))
            return {404, "not found"};
        if (req.method != "POST") return {405, "method not allowed"};
        std::map<std::string, std::string> fields;
        if (!parseForm(req.body, fields) || !fields.count("data"))
            a = badRequest(endpoint, "no form field data");
        else
            a = handlePost(endpoint, fields["data"], peer,
                           req.header(lowerCase(protocol::kUserKeyHeader)));
    }
    return {a.status, std::move(a.body)};
}

// The offers' pictures, from the content's "img" folder; only plain
// names of PNG files (letters, digits, "_" and "-"), never a path.
HttpFront::Response GameServer::servePicture(const HttpFront::Request& req) const {
    // Drops the five characters of "/img/".
    const std::string name = req.path.substr(5);
    // A name has 1 to 64 characters before ".png". Neither a slash nor a further dot passes, so
    // the name cannot lead out of the folder.
    const bool plain =
        name.size() > 4 && name.size() <= 68 && name.ends_with(".png") &&
        std::all_of(name.begin(), name.end() - 4, [](char ch) {
            return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-';
        });
    if (!plain) return {404, "not found"};
    if (req.method != "GET") return {405, "method not allowed"};
    // Beside a seed document, or inside a content folder.
    const std::filesystem::path seed(options_.seedPath);
    // With an error code is_directory does not throw: a path that cannot be examined counts as a
    // file. "data/seed.json" leads to "data/img", the folder "content" to "content/img".
    std::error_code ec;
    const std::filesystem::path dir =
        (std::filesystem::is_directory(seed, ec) ? seed : seed.parent_path()) / "img";
    std::ifstream in(dir / name, std::ios::binary);
    std::string bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
    // A missing, unreadable or empty file looks the same here, an empty string, and gets the same
    // answer as one above the size limit.
    if (bytes.empty() || bytes.size() > kMaxPicture) return {404, "not found"};
    return {200, std::move(bytes), "image/png"};
}

HttpFront::Response GameServer::leaderboardPage(const HttpFront::Request& req,
                                                const std::string& peer) {
    const auto content = this->content();
    if (!db_ || !content) return {500, "server error"};
    try {
        auto db = db_->acquire();
        // The connection is already held for the rankings, so the limiter's callback just hands it
        // over.
        if (peerOverLimit([&]() -> SqlConnection& { return *db; }, peer))
            return {429, "too many requests"};
        const std::int32_t period = currentPeriod();
        const std::string lang = pageLanguageOf(req);
        const std::string heading =
            web::htmlEscape(web::contentText(*content, "LEADERBOARD_VELIMO", lang, "Leaderboard"));
        // Names and content texts are escaped before they go into the page, since markup
        // characters in them would otherwise become part of it.
        std::string html = web::pageHead(lang, heading) + "<h1>" + heading + "</h1>";
        struct List {
            const char *title, *fallback;
            std::int32_t period;
        };
        // The first column is the key of the content text, the second the English words used as
        // its fallback.
        const List lists[] = {{"MEET_VELIMO_THIS_MONTH", "This Month", period},
                              {"MEET_VELIMO_LAST_MONTH", "Last Month", previousPeriod(period)}};
        for (const auto& [title, fallback, p] : lists) {
            html += "<h2>" + web::htmlEscape(web::contentText(*content, title, lang, fallback)) +
                    "</h2><table>";
            int rank = 0;
            for (const auto& entry : ranking(*db, *content, p)->users)
                html += "<tr><td>" + std::to_string(++rank) + ".</td><td>" +
                        web::htmlEscape(entry.value("username", "")) + "</td><td class=\"s\">" +
                        web::htmlEscape(entry.value("score", "")) + "</td></tr>";
            html += "</table>";
        }
        html += "</body></html>";
        HttpFront::Response r{200, std::move(html)};
        r.contentType = "text/html; charset=utf-8";
        return r;
    } catch (const std::exception& e) {
        log(std::string("leaderboard page failed: ") + e.what());
        return {500, "server error"};
    }
}

GameServer::Answer GameServer::handleRules() {
    const auto c = content();
    if (!c) return {500, "server error"};
    // The body is stored already enciphered, so it does not go through answer, which would
    // encipher it again.
    return {200, c->rulesBody};
}

void GameServer::refuse(const char* reason) {
    // Counted in memory at once and written to the database by the next flush; a refusal costs the
    // request no statement.
    const std::int64_t total = refusals_.add(reason);
    logAt(LogLevel::Refusals,
          std::string("refused: ") + reason + " (" + std::to_string(total) + " so far)");
}

std::int64_t GameServer::forgetContact(const std::string& userId) {
    if (!db_) return 0;
    auto db = db_->acquire();
    // RETURNING gives one row per deleted contact, and user_id is the primary key, so the result
    // is 0 or 1. Without a database it is 0 as well.
    const auto rows = db->run("DELETE FROM phones WHERE user_id = $1 RETURNING user_id", {userId});
    return static_cast<std::int64_t>(rows.size());
}

std::int64_t GameServer::refusals(const std::string& reason) {
    if (!db_) return 0;
    auto db = db_->acquire();
    // Sending this process's counts first makes the row read below include them along with those
    // other processes have sent.
    refusals_.flush(*db);  // this process's own, as they stand
    const auto rows = db->run("SELECT count FROM rejections WHERE reason = $1", {reason});
    return rows.empty() ? 0 : rows[0].integer(0);
}

// A fixed window per minute, counted in memory and shared through the
// database, so every process serving the same database keeps one limit.
bool GameServer::peerOverLimit(const RateWindows::Connect& connect, const std::string& peer) {
    // A request without an address is not limited. The "p:" prefix keeps addresses apart from the
    // "u:" buckets of user ids, which go through the same limiter.
    if (peer.empty() || withinRate(connect, "p:" + peer, options_.limits.peerRequestsPerMinute))
        return false;
    refuse(kRefusedPeerLimit);
    return true;
}

bool GameServer::withinRate(const RateWindows::Connect& connect, const std::string& bucket,
                            int perMinute) {
    // The connection comes as a callback so that it is fetched only if the limiter asks for it; a
    // hit settled in memory need not touch the pool.
    return rates_.hit(bucket, perMinute, connect);
}

void GameServer::flushNow() {
    if (!db_) return;
    // Runs on the flusher thread, where an exception that got out would end the process. It is
    // logged, and a later round tries again.
    try {
        auto db = db_->acquire();
        rates_.flush(*db);
        rates_.sweep(*db);
        refusals_.flush(*db);
    } catch (const std::exception& e) {
        logAt(LogLevel::Errors, std::string("counts not sent: ") + e.what());
    }
}

void GameServer::flushLoop() {
    // Measured apart from the wake-ups: a changed ranking wakes the loop early, but the counts
    // still go out only once kFlushMs has passed.
    auto lastFlush = std::chrono::steady_clock::now();
    std::unique_lock lock(flushMutex_);
    while (!flushStop_) {
        // Ends on a stop, on a changed ranking or after kFlushMs. A wake-up that falls just before
        // the wait begins is made good by the timeout.
        flushWake_.wait_for(lock, std::chrono::milliseconds(kFlushMs),
                            [this] { return flushStop_ || rankingDirty_.load(); });
        // Leaves without flushing, as stop sends the last counts after joining this thread.
        if (flushStop_) break;
        // The database work runs unlocked, so that stop can set its flag meanwhile.
        lock.unlock();
        // The flag is cleared before the notification is sent: a change that arrives during the
        // sending sets it again and gets a round of its own.
        if (rankingDirty_.exchange(false)) announceRankings();
        if (std::chrono::steady_clock::now() - lastFlush >= std::chrono::milliseconds(kFlushMs)) {
            flushNow();
            lastFlush = std::chrono::steady_clock::now();
        }
        lock.lock();
    }
}

namespace {
// The name announceRankings sends on and listenLoop listens to; processes sharing a database must
// agree on it.
constexpr const char* kRankingsChannel = "velimo_rankings";
}

void GameServer::rankingChanged() {
    // A higher generation makes every cached ranking count as old. Callers must have committed
    // first, or a reader could cache the old rows under the new number.
    ++scoreGeneration_;
    if (!db_ || !db_->isPostgres()) return;  // SQLite: one process
    rankingDirty_ = true;
    flushWake_.notify_one();
}

// One notification for every change since the last: sent off the request
// path, so a burst of new bests costs the database one.
void GameServer::announceRankings() {
    if (!db_ || !db_->isPostgres()) return;
    try {
        auto db = db_->acquire();
        // PostgreSQL delivers a notification only when its transaction commits.
        SqlTransaction tx(*db);
        db->relaxCommit();
        db->run("SELECT pg_notify($1, $2)", {std::string(kRankingsChannel), processToken_});
        tx.commit();
    } catch (const std::exception& e) {
        // The others' rankings still go within kRankingTtlMs.
        logAt(LogLevel::Errors, std::string("rankings not announced: ") + e.what());
    }
}

void GameServer::listenLoop() {
    std::unique_ptr<SqlConnection> c;
    while (!listenStop_) {
        try {
            // Connects on the first round and again after each failure. The connection is not from
            // the pool, because it stays occupied for as long as the server runs.
            if (!c) {
                c = db_->connectAlone();
                c->listen(kRankingsChannel);
                ++scoreGeneration_;  // whatever came while nobody listened
            }
            for (const std::string& from : c->awaitNotifications(200))
                if (from != processToken_) ++scoreGeneration_;
        } catch (const std::exception&) {
            c.reset();  // the database is away: try again shortly
            // Half a second in five slices, so that a stop need not wait for the whole pause.
            for (int i = 0; i < 5 && !listenStop_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

GameServer::Answer GameServer::handlePost(const std::string& endpoint, const std::string& data,
                                          const std::string& peer, const std::string& key) {
    // The caller has already looked the name up; this second search gets the route itself, with
    // its handler and flag.
    const auto route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                    [&](const Route& r) { return endpoint == r.endpoint; });
    if (route == std::end(kRoutes)) return {404, "not found"};
    const auto content = this->content();
    if (!db_ || !content) return {500, "server error"};
    // Both stand outside the try block because the answer is built from them after the connection
    // has gone back to the pool.
    Reply reply;
    Caller c;
    try {
        // A connection is held for the SQL only: deciphering, parsing and
        // enciphering run beside other requests' statements.
        {
            // Empty until the limiter asks for a connection, and gone at the end of this block,
            // before the deciphering starts.
            std::optional<Database::Lease> lease;
            if (peerOverLimit(
                    [&]() -> SqlConnection& {
                        if (!lease) lease.emplace(db_->acquire());
                        return **lease;
                    },
                    peer))
                return {429, "too many requests"};
        }
        const std::string text = decrypt(data);
        if (text.empty()) return badRequest(endpoint, "does not decipher");
        // Parse errors come back as a discarded value rather than an exception, so bad input gets
        // a 400 and not the 500 of the catch below.
        const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (doc.is_discarded() || !doc.is_object())
            return badRequest(endpoint, "is not a JSON object");
        // Routes marked anonymousRequest carry none of the common members, so reading them would
        // refuse every such request.
        if (!route->anonymousRequest && !c.read(doc))
            return badRequest(endpoint, "lacks a member every request carries");
        // Lent until the end of the try block, for the ownership check and the handler together.
        auto db = db_->acquire();
        if (!route->anonymousRequest && !c.anonymous) {
            // Settled before the handler runs, because handlers decide by c.owner whether to
            // write. It may also bind a new key, which then lands in issuedKey.
            c.owner = ownsId(*db, c.userId, c.deviceName, key, &c.issuedKey, &c.storedName);
            // Only the key holder's requests count against the id's own limit;
            // the others are the address's alone.
            if (c.owner && !withinRate([&]() -> SqlConnection& { return *db; }, "u:" + c.userId,
                                       options_.limits.userRequestsPerMinute)) {
                refuse(kRefusedUserLimit);
                return {429, "too many requests"};
            }
        }
        // Call refers to these locals and must not be kept beyond the handler.
        Call call{c, doc, *db, *content, key};
        if (!c.issuedKey.empty()) rememberUser(call);  // a new user's name
        // The table holds pointers to member functions; all handlers share this one signature and
        // return a status with a document.
        reply = (this->*(route->handle))(call);
        if (c.renamed) rankingChanged();  // committed by now
    } catch (const std::exception& e) {
        // The locals of the try block are already destroyed here, so the lease is back in the pool
        // and healthy can borrow a connection even when there is only one.
        logAt(LogLevel::Errors, endpoint + " failed: " + e.what());
        // 503 when the database is gone: a proxy counts it against this
        // process and sends the next requests to another.
        if (!healthy()) return {503, "database unavailable"};
        return {500, "server error"};
    }
    // A handler reports a missing member by its status alone; the body then comes from badRequest,
    // the same for every endpoint.
    if (reply.status != 200) return badRequest(endpoint, "lacks a member of its endpoint");
    if (!c.issuedKey.empty()) reply.doc[protocol::kUserKeyMember] = c.issuedKey;
    return answer(reply.doc);
}

// Tells whether the key belongs to the id. A bound id needs the matching key. An unbound one is
// bound to a fresh key, given back through `issued`; with a null `issued` the method only checks
// and never binds.
bool GameServer::ownsId(SqlConnection& db, const std::string& userId, const std::string& deviceName,
                        const std::string& key, std::string* issued, std::string* name) {
    if (userId.empty() || userId == "none") return false;
    const auto rows =
        db.run("SELECT key_digest, device_name, username FROM users WHERE id = $1", {userId});
    const std::string stored = rows.empty() ? std::string() : rows[0].text(0);
    if (!stored.empty()) {
        // The table holds the key's digest, not the key, so the digest of the key sent is what
        // gets compared.
        if (key.empty() || !user_key::sameDigest(user_key::digest(key), stored)) return false;
        if (name) *name = rows[0].text(2);
        return true;
    }
    // Bound at first sight. An id from before keys is bound only from the
    // device it was first seen on, so a stranger who read it off the board
    // cannot take it first.
    const std::string storedDevice = rows.empty() ? std::string() : rows[0].text(1);
    // An empty stored device, as for a new id or after unbindUser, lets any device bind; otherwise
    // the names must be equal.
    if (!issued || (!storedDevice.empty() && storedDevice != deviceName)) return false;
    const std::string fresh = user_key::make();
    if (fresh.empty()) throw std::runtime_error("no randomness for a user key");
    const std::int64_t realNow = realNowMs();
    // Two requests may both have read the id as unbound. The WHERE in the update lets only the
    // first write a digest; the second gets no row back and is not the owner. Setting
    // last_score_ms makes the time for a first score run from the binding.
    SqlTransaction tx(db);
    // A new id's row holds the name "player" until its first visit names it.
    const auto bound = db.run(
        "INSERT INTO users(id, username, last_seen, device_name, last_score_ms, key_digest) "
        "VALUES($1, 'player', $2, $3, $4, $5) ON CONFLICT(id) DO UPDATE SET "
        "key_digest = excluded.key_digest, last_score_ms = excluded.last_score_ms "
        "WHERE users.key_digest = '' RETURNING id",
        {userId, now(), deviceName, realNow, user_key::digest(fresh)});
    tx.commit();
    if (bound.empty()) return false;  // another request bound it first
    *issued = fresh;
    // Spares rememberUser a query: a row that existed keeps its name, a new one was just stored as
    // "player".
    if (name) *name = rows.empty() ? "player" : rows[0].text(2);
    logAt(LogLevel::Requests, "bound a new key to a user");
    return true;
}

bool GameServer::unbindUser(const std::string& userId) {
    if (!db_) return false;
    // False means that no user has this id. With both columns empty, the next request naming the
    // id gets a new key in ownsId.
    auto db = db_->acquire();
    // The device is forgotten too: the player's new phone is the one that binds.
    return !db->run(
                  "UPDATE users SET key_digest = '', device_name = '' WHERE id = $1 "
                  "RETURNING id",
                  {userId})
                .empty();
}

bool GameServer::nameTaken(SqlConnection& db, const std::string& name, const std::string& userId) {
    if (name == "player") return false;  // what a name without letters becomes
    // Compares without regard to case and leaves out the user's own row, so changing only the case
    // of one's own name is allowed.
    return !db.run("SELECT 1 FROM users WHERE lower(username) = lower($1) AND id <> $2 LIMIT 1",
                   {name, userId})
                .empty();
}

// The key holder's visit. The name is the first visit's; a later one changes
// it (a rename on the games services), unless another user holds that name.
std::int64_t GameServer::rememberUser(Call& r) {
    const Caller& c = r.caller;
    // The result is the time of the last accepted score, or of the binding, from which sendScore
    // measures a run; the current time stands in when none is known.
    const std::int64_t realNow = realNowMs();
    if (!c.owner) return realNow;
    // The name ownsId read with the key: one statement less per visit.
    const std::string storedName = c.storedName;
    bool rename = storedName != c.username;
    if (rename && nameTaken(r.db, c.username, c.userId)) {
        // A taken name does not fail the request: the visit is recorded and the old name kept.
        refuse(kRefusedNameTaken);
        rename = false;
    }
    const auto rows = r.db.run(
        "UPDATE users SET last_seen = $2, username = $3 WHERE id = $1 RETURNING last_score_ms",
        {c.userId, now(), rename ? c.username : storedName});
    if (rows.empty()) return realNow;
    // After a rename, a second call in the same request finds the names equal and does not check
    // or announce again.
    c.storedName = rename ? c.username : storedName;
    if (rename) c.renamed = true;  // the ranking shows names
    // Zero is the column's default and means that no time was ever stored.
    return rows[0].integer(0) > 0 ? rows[0].integer(0) : realNow;
}

GameServer::Reply GameServer::login(Call& r) {
    const Caller& c = r.caller;
    // Version, period and the rewards flag go to everyone, anonymous callers included; only the
    // owner's part below touches the database.
    protocol::LoginAnswer a;
    a.requiredVersion = r.content.requiredVersion;
    a.period = currentPeriod();
    a.showMonthlyRewards = r.content.showMonthlyRewards;
    if (c.owner) {
        // One transaction for the visit and the restore, so that the row marking a restore as
        // taken is committed before the amounts are sent.
        SqlTransaction tx(r.db);
        const auto it = r.content.walletRestores.find(c.userId);
        // A visit alone need not wait for the disk: a crash forgets when it
        // was, and the next request carries the name again.
        if (it == r.content.walletRestores.end()) r.db.relaxCommit();
        if (c.issuedKey.empty()) rememberUser(r);  // a new user's was just stored
        // A wallet restored by support is handed over once, at the next login.
        if (it != r.content.walletRestores.end()) {
            // user_id is the primary key, so the insert returns a row only the first time. Of two
            // logins at once, one gets the wallet and the other an ordinary answer.
            const auto taken = r.db.run(
                "INSERT INTO wallet_restores(user_id, applied_at) VALUES($1, $2) "
                "ON CONFLICT(user_id) DO NOTHING RETURNING user_id",
                {c.userId, now()});
            if (!taken.empty()) {
                a.setFromDB = 1;
                a.coin = it->second.coin;
                a.akbil = it->second.akbil;
            }
        }
        tx.commit();
    } else if (!c.anonymous && r.content.walletRestores.count(c.userId)) {
        // Someone without the key asked for an id that has a restore waiting. It is counted, and
        // the answer says nothing of the wallet.
        refuse(kRefusedKey);
    }
    return {200, a.encode()};
}

GameServer::Reply GameServer::sendScore(Call& r) {
    const Caller& c = r.caller;
    protocol::SendScoreRequest q;
    bool inRange = true;
    // A missing member is a bad request, while a number out of range only clears inRange and is
    // refused further down with a normal answer.
    if (!protocol::SendScoreRequest::decode(r.doc, q, inRange)) return {400, {}};
    const std::int32_t period = currentPeriod();
    protocol::SendScoreAnswer a;
    a.period = period;
    if (c.anonymous) {
        // Nothing is stored for an anonymous player, whose own score is simply sent back.
        a.score = q.score;
        return {200, a.encode()};
    }

    // The client sends its stored best again with -1, -1 when our best is
    // lower: it counts for the period it belongs to, and says nothing of
    // levels or jumps.
    const bool resubmission = q.multiplier == -1 && q.jumps == -1;
    const Limits& limits = options_.limits;
    // The parameters shared by the queries on this user's row in the current period.
    const std::vector<SqlValue> key = {c.userId, static_cast<std::int64_t>(period)};
    if (!c.owner) {
        // Nothing of the stranger's is written, and no transaction is held.
        refuse(kRefusedKey);
        const auto best =
            r.db.run("SELECT score FROM scores WHERE user_id = $1 AND period = $2", key);
        a.score = best.empty() ? 0 : best[0].integer(0);
        return {200, a.encode()};
    }
    // Tests that need no stored data come first; a score refused here skips the writes below, the
    // visit included.
    const char* refusal = nullptr;
    if (!inRange || q.score > limits.maxScore)
        refusal = kRefusedCeiling;
    else if (!resubmission && (q.multiplier < 1 || q.multiplier > kMaxMultiplier))
        refusal = kRefusedMultiplier;

    bool changedRanking = false;
    std::optional<std::int64_t> storedBest;  // what the write left
    SqlTransaction tx(r.db);
    if (!refusal) {
        const std::int64_t lastScoreMs = rememberUser(r);
        // A resubmitted best from an earlier period is not stored: it would count in the wrong
        // month. The answer is then the best of the current one.
        if (!resubmission || q.scorePeriod == period) {
            const auto cur = r.db.run(
                "SELECT score, multiplier, jumps, reached_order FROM scores "
                "WHERE user_id = $1 AND period = $2",
                key);
            const bool have = !cur.empty();
            const std::int64_t best = have ? cur[0].integer(0) : 0;
            // The real clock, as a fixed game clock would make every run last zero seconds.
            const std::int64_t realNow = realNowMs();
            // Points per real second since the previous run, over one run at most:
            // a score accrues during its run, not while nobody plays.
            const double seconds = std::min(
                static_cast<double>(std::max<std::int64_t>(realNow - lastScoreMs, 0)) / 1000.0,
                limits.maxRunSeconds);
            // With 50 points per second, 20 seconds since the last score and a best of 1000, up to
            // 1000 more are allowed: 2000 is accepted and 2001 refused. A clock that went back
            // counts as 0 seconds.
            const double allowed = limits.maxScorePerSecond * seconds;
            // Only the gain over the stored best is measured, so a score at or below it always
            // passes; a limit of 0 turns the test off.
            if (limits.maxScorePerSecond > 0 && q.score > best &&
                static_cast<double>(q.score - best) > allowed) {
                refusal = kRefusedRate;
            } else {
                // The lowest values, so the update below, which keeps the higher of each, leaves
                // the stored level and jumps alone.
                const std::int64_t level = resubmission ? 1 : q.multiplier;
                const std::int64_t jumpCount =
                    resubmission ? 0 : std::max<std::int64_t>(q.jumps, 0);
                // A first score counts as better even when it is 0, since it adds a row to the
                // ranking.
                const bool better = !have || q.score > best;
                // Equal scores rank by who reached them first: a new best takes the next place in
                // line.
                std::int64_t order = have ? cur[0].integer(3) : 0;
                // Drawn only for a better score, so repeating the same score keeps its earlier
                // place.
                if (better) order = r.db.nextValue("reached_order");
                // Another request may have stored a score since the SELECT, so the statement
                // compares again and keeps the higher values. CASE is understood by both stores,
                // whose functions for the larger of two values have different names. RETURNING
                // tells which score won.
                const auto stored = r.db.run(
                    "INSERT INTO scores(user_id, period, score, multiplier, jumps, reached_order) "
                    "VALUES($1, $2, $3, $4, $5, $6) "
                    "ON CONFLICT(user_id, period) DO UPDATE SET "
                    "score = CASE WHEN excluded.score > scores.score THEN excluded.score "
                    "ELSE scores.score END, "
                    "multiplier = CASE WHEN excluded.multiplier > scores.multiplier "
                    "THEN excluded.multiplier ELSE scores.multiplier END, "
                    "jumps = CASE WHEN excluded.jumps > scores.jumps THEN excluded.jumps "
                    "ELSE scores.jumps END, "
                    "reached_order = CASE WHEN excluded.score > scores.score "
                    "THEN excluded.reached_order ELSE scores.reached_order END RETURNING score",
                    {c.userId, static_cast<std::int64_t>(period), q.score, level, jumpCount,
                     order});
                // Moves on with every accepted score, better or not, so the next one is measured
                // from here. A refused score leaves it as it was.
                r.db.run("UPDATE users SET last_score_ms = $2 WHERE id = $1", {c.userId, realNow});
                if (!stored.empty()) storedBest = stored[0].integer(0);
                changedRanking = better;
            }
        }
    }
    // A refused score is answered as one that did not beat the best.
    if (refusal) refuse(refusal);
    if (storedBest) {
        a.score = *storedBest;
    } else {
        // Reached when nothing was written: the score was refused, or the resubmission belonged to
        // another period.
        const auto best =
            r.db.run("SELECT score FROM scores WHERE user_id = $1 AND period = $2", key);
        a.score = best.empty() ? 0 : best[0].integer(0);
    }
    tx.commit();
    if (changedRanking) rankingChanged();  // after the commit, so a reader sees the new row
    return {200, a.encode()};
}

// Returns the ranking of a period, from the cache while it is fresh. The object is never changed
// after it is published, so several requests can read one without a lock.
std::shared_ptr<const GameServer::PeriodRanking> GameServer::ranking(SqlConnection& db,
                                                                     const Content& content,
                                                                     std::int32_t period) {
    // Read once on entry: any cached ranking made at this generation or later is good enough for
    // this request.
    const std::uint64_t generation = scoreGeneration_.load();
    // Must be called with rankingMutex_ held. An entry is also refused if the list size was
    // changed by a reload, if it has reached kRankingTtlMs, or if the clock went back behind its
    // making.
    const auto fresh = [&](std::int64_t nowMs) -> std::shared_ptr<const PeriodRanking> {
        const auto it = rankings_.find(period);
        if (it != rankings_.end() && it->second->generation >= generation &&
            it->second->size == content.leaderboardSize && nowMs - it->second->madeMs >= 0 &&
            nowMs - it->second->madeMs < kRankingTtlMs)
            return it->second;
        return nullptr;
    };
    {
        std::lock_guard lock(rankingMutex_);
        if (auto cached = fresh(realNowMs())) return cached;
    }
    // One worker makes it; the others wait for its result instead of each
    // sorting the same rows.
    std::lock_guard building(buildMutex_);
    {
        // Looks again, because the worker that held buildMutex_ may just have made this ranking.
        // buildMutex_ is always taken before rankingMutex_, never the other way round.
        std::lock_guard lock(rankingMutex_);
        if (auto cached = fresh(realNowMs())) return cached;
    }
    auto made = std::make_shared<PeriodRanking>();
    // Taken before the rows are read: a score that comes in during the query leaves this ranking
    // marked as older, so the next request makes it again.
    made->generation = scoreGeneration_.load();
    made->madeMs = realNowMs();
    made->size = content.leaderboardSize;
    made->users = Json::array();
    // Requiring replays, a best ranks once re-played, by the order of its verification.
    const auto rows =
        db.run(options_.requireReplay
                   ? "SELECT s.user_id, COALESCE(u.username, ''), s.verified, s.verified_order "
                     "FROM scores s LEFT JOIN users u ON u.id = s.user_id "
                     "WHERE s.period = $1 AND s.verified >= 0 "
                     "ORDER BY s.verified DESC, s.verified_order ASC"
                   : "SELECT s.user_id, COALESCE(u.username, ''), s.score, s.reached_order "
                     "FROM scores s LEFT JOIN users u ON u.id = s.user_id WHERE s.period = $1 "
                     "ORDER BY s.score DESC, s.reached_order ASC",
               {static_cast<std::int64_t>(period)});
    for (const auto& row : rows) {
        const std::pair<std::int64_t, std::int64_t> at{row.integer(2), row.integer(3)};
        // Every row goes into the entries, in the order of the query, because rankIn must also
        // find players below the visible list.
        made->entries.push_back(at);
        made->byUser.emplace(row.text(0), at);
        // Only the first `size` players are listed; the loop goes on for the sake of the ranks.
        if (static_cast<std::int64_t>(made->users.size()) >= made->size) continue;
        Json entry = Json::object();
        entry["game_user_id"] = row.text(0);
        entry["username"] = cleanUsername(row.text(1));  // also for rows from older builds
        entry["score"] = std::to_string(at.first);
        made->users.push_back(std::move(entry));
    }
    std::lock_guard lock(rankingMutex_);
    // Replaces the older ranking of this period; requests still reading that one hold their own
    // pointer to it.
    rankings_[period] = made;
    return made;
}

std::int32_t GameServer::rankIn(const PeriodRanking& ranking, const std::string& userId) {
    const auto me = ranking.byUser.find(userId);
    // 0 stands for a player without a place in this period.
    if (me == ranking.byUser.end()) return 0;
    // Equal scores rank by who reached them first: the place is one past
    // every entry that sorts before (higher score, or equal and earlier).
    const auto before = [](const std::pair<std::int64_t, std::int64_t>& a,
                           const std::pair<std::int64_t, std::int64_t>& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    };
    // A binary search, which works only while `before` sorts exactly as the ORDER BY in ranking.
    // With the entries (90, 4), (70, 2), (70, 5), (50, 1), the player at (70, 5) has two before
    // and gets place 3.
    const auto at =
        std::lower_bound(ranking.entries.begin(), ranking.entries.end(), me->second, before);
    return static_cast<std::int32_t>(at - ranking.entries.begin() + 1);
}

GameServer::Reply GameServer::leaderboard(Call& r) {
    const Caller& c = r.caller;
    const std::int32_t period = currentPeriod();
    const std::int32_t last = previousPeriod(period);
    protocol::LeaderboardAnswer a;
    // Both pointers are kept to the end of the method, so the lists and the ranks come from the
    // same snapshot even if the cache is replaced meanwhile.
    const auto now = ranking(r.db, r.content, period);
    const auto before = ranking(r.db, r.content, last);
    a.users = now->users;
    a.usersLast = before->users;
    // The rank may lie beyond the end of the list sent, since it is sought among all entries.
    a.rank = c.anonymous ? 0 : rankIn(*now, c.userId);
    a.rankLast = c.anonymous ? 0 : rankIn(*before, c.userId);
    a.prizes = r.content.prizes;
    a.meetVelimo = r.content.meetVelimo;
    a.texts = r.content.texts;
    a.infoThisMonthLink = r.content.infoThisMonthLink;
    a.infoLastMonthLink = r.content.infoLastMonthLink;
    a.infoPrizeLink = r.content.infoPrizeLink;
    return {200, a.encode()};
}

GameServer::Reply GameServer::sendReplay(Call& r) {
    const Caller& c = r.caller;
    std::string text;
    // Only a missing text is a bad request; a replay that cannot be used is answered with status
    // 200 and a reason.
    if (!readText(r.doc, "replay", text)) return {400, {}};
    Json doc = Json::object();
    if (c.anonymous) {
        doc["status"] = "ignored";  // an anonymous best is never ranked
        return {200, doc};
    }
    // A replay is a write under the id: only its key holder's counts.
    if (!c.owner) {
        refuse(kRefusedKey);
        doc["status"] = "refused";
        doc["reason"] = kRefusedKey;
        return {200, doc};
    }
    std::string bytes;
    const char* error = nullptr;
    ReplayQueue::Submitted s;
    SqlTransaction tx(r.db);
    // Base64 needs four characters for three bytes, so a text of more than twice the byte limit
    // cannot fit and is refused before it is decoded.
    if (text.size() > 2 * ReplayQueue::kMaxBytes)
        s.reason = "replay too large";
    else if (!protocol::Base64::decode(text, bytes, error))
        s.reason = "replay unreadable";
    else
        s = ReplayQueue::submit(r.db, c.userId, currentPeriod(), bytes, realNowMs());
    // A refusal is both counted for the operator and named in the answer.
    if (!s.queued) refuse(s.reason.c_str());
    tx.commit();
    // Re-played later, off the request path; the leaderboard shows the outcome.
    doc["status"] = s.queued ? "queued" : "refused";
    if (!s.queued) doc["reason"] = s.reason;
    return {200, doc};
}

GameServer::Reply GameServer::getWord(Call& r) {
    const Caller& c = r.caller;
    protocol::GetWordRequest q;
    if (!protocol::GetWordRequest::decode(r.doc, q)) return {400, {}};
    auto it = r.content.words.find(q.lang);
    if (it == r.content.words.end()) it = r.content.words.find(r.content.defaultLanguage);
    const std::int64_t t = now();
    // Relies on the content holding a list for defaultLanguage, and on that list not being empty,
    // as its size is the divisor below.
    const std::vector<std::string>& list = it->second;
    const std::int64_t day = floorDiv(t, 86400);
    const std::int64_t n = static_cast<std::int64_t>(list.size());
    protocol::GetWordAnswer a;
    // The day number picks the word, so everyone with the same list gets the same one until
    // midnight UTC. On day 20000 with 7 words the index is 20000 % 7 = 1; adding n keeps it in
    // range for days before 1970.
    a.word = list[static_cast<std::size_t>(((day % n) + n) % n)];
    bool done = false;
    // An anonymous caller has no record of finished words and always gets "ok".
    if (!c.anonymous)
        done = !r.db.run("SELECT 1 FROM words_done WHERE user_id = $1 AND day = $2",
                         {c.userId, dayOf(t)})
                    .empty();
    a.state = done ? "succeed" : "ok";
    a.time = timeOfDay(t);
    return {200, a.encode()};
}

GameServer::Reply GameServer::sendWord(Call& r) {
    const Caller& c = r.caller;
    // Starts as "error" and becomes "ok" only after the commit.
    protocol::StateAnswer a{"error"};
    if (c.anonymous) return {200, a.encode()};
    if (!c.owner) {
        refuse(kRefusedKey);
        return {200, a.encode()};
    }
    SqlTransaction tx(r.db);
    rememberUser(r);
    // The same word sent twice on one day adds no second row and is still answered "ok". The day
    // is the server's, not one the client names.
    r.db.run("INSERT INTO words_done(user_id, day) VALUES($1, $2) ON CONFLICT DO NOTHING",
             {c.userId, dayOf(now())});
    tx.commit();
    a.state = "ok";
    return {200, a.encode()};
}

GameServer::Reply GameServer::sendPhone(Call& r) {
    const Caller& c = r.caller;
    protocol::SendPhoneRequest q;
    if (!protocol::SendPhoneRequest::decode(r.doc, q)) return {400, {}};
    // The length is counted in code points, so accented letters count once; text that is not valid
    // UTF-8 clears `valid` and is turned down.
    bool valid = true;
    const std::size_t nameChars = codePointCount(q.realname, valid);
    // The cast matters where char is signed: the bytes of a letter beyond ASCII would be negative
    // and pass for control characters.
    const bool nameOk = valid && nameChars >= 3 && nameChars <= 20 &&
                        std::none_of(q.realname.begin(), q.realname.end(),
                                     [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
    // Exactly ten digits, with no blanks, plus sign or country code.
    const bool phoneOk =
        q.phone.size() == 10 &&
        std::all_of(q.phone.begin(), q.phone.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    protocol::StateAnswer a{"error"};
    // A wrong name or number is answered with the state "error" and status 200; only a missing
    // member is a bad request.
    if (c.anonymous || !nameOk || !phoneOk) return {200, a.encode()};
    if (!c.owner) {
        refuse(kRefusedKey);
        return {200, a.encode()};
    }
    SqlTransaction tx(r.db);
    rememberUser(r);
    // One row per user: a later contact replaces the earlier one, and forgetContact deletes it.
    r.db.run(
        "INSERT INTO phones(user_id, realname, phone, updated_at) VALUES($1, $2, $3, $4) "
        "ON CONFLICT(user_id) DO UPDATE SET realname = excluded.realname, "
        "phone = excluded.phone, updated_at = excluded.updated_at",
        {c.userId, q.realname, q.phone, now()});
    tx.commit();
    a.state = "ok";
    return {200, a.encode()};
}

GameServer::Reply GameServer::offers(Call& r) {
    protocol::OffersAnswer a;
    // The same list for every caller, straight from the content; neither the id nor the key
    // matters here.
    a.offers = r.content.offers;
    return {200, a.encode()};
}

GameServer::Reply GameServer::specialReward(Call& r) {
    // The request is an empty document; the key header names the user, so
    // that gifts authored for that user alone come first. Which ids were
    // taken the client remembers: "gifts" lists every gift within its dates,
    // the user's own first, and a client that has taken the first takes the
    // next; the members of the first stand alone as well.
    const std::string today = dayOf(now());
    protocol::SpecialRewardAnswer a;
    auto add = [&](const Json& list) {
        for (const auto& g : list) {
            const std::string from = g.value("from", ""), until = g.value("until", "");
            // Both dates are included: with from "2025-03-01" and until "2025-03-31", the gift is
            // offered on the 1st and on the 31st. An empty date leaves that side open.
            if ((!from.empty() && today < from) || (!until.empty() && today > until)) continue;
            a.gifts.push_back(protocol::Gift{g.value("rewardId", 0), g.value("amount", 0),
                                             g.value("type", 0), g.value("image", "")});
        }
    };
    // The user is looked up only if a key came and some gift is meant for a single user, which
    // spares most requests the query when none are authored. An unknown key is no error; the
    // caller gets the common gifts.
    if (!r.key.empty() && !r.content.userRewards.empty()) {
        const auto rows = r.db.run("SELECT id FROM users WHERE key_digest = $1 LIMIT 1",
                                   {user_key::digest(r.key)});
        if (!rows.empty())
            if (const auto own = r.content.userRewards.find(rows[0].text(0));
                own != r.content.userRewards.end())
                add(own->second);
    }
    // Added after the user's own list, as the order of the array is the order in which the gifts
    // are offered.
    add(r.content.specialRewards);
    // If no gift is within its dates, `first` keeps its defaults.
    if (!a.gifts.empty()) a.first = a.gifts[0];
    a.fromAdAmount = r.content.adGift.value("amount", 0);
    a.fromAdType = r.content.adGift.value("type", 0);
    a.fromAdImage = r.content.adGift.value("image", "");
    return {200, a.encode()};
}

GameServer::Reply GameServer::scorePeriodCheck(Call& r) {
    const Caller& c = r.caller;
    protocol::ScorePeriodCheckRequest q;
    if (!protocol::ScorePeriodCheckRequest::decode(r.doc, q)) return {400, {}};
    protocol::ScorePeriodCheckAnswer a;  // everyone starts at level 1
    if (!c.anonymous) {
        // Looks at the period the client names, which may be an earlier one, and not at the
        // current one. Without a row there, the default level stays.
        const auto rows =
            r.db.run("SELECT multiplier FROM scores WHERE user_id = $1 AND period = $2",
                     {c.userId, q.scorePeriod});
        if (!rows.empty()) a.multiplier = rows[0].integer(0);
    }
    return {200, a.encode()};
}

HttpFront::Response GameServer::privacyPage(const HttpFront::Request& req) const {
    // Needs neither the content nor the database, only the language.
    HttpFront::Response r{200, web::privacyPage(pageLanguageOf(req))};
    r.contentType = "text/html; charset=utf-8";
    return r;
}

bool GameServer::parseForm(const std::string& body, std::map<std::string, std::string>& fields) {
    // Gives callers outside the access to the parser that is local to this file; the qualification
    // keeps the method from calling itself.
    return server::parseForm(body, fields);
}

}  // namespace server
