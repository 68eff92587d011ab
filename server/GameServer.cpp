#include "server/GameServer.h"

#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/BuildSettings.h"
#include "protocol/Endpoints.h"
#include "protocol/PayloadCipher.h"
#include "protocol/RulesDocument.h"

namespace server {

using Json = nlohmann::ordered_json;

namespace {

namespace api = protocol::endpoint;
constexpr const auto& kEndpoints = api::kPosts;
constexpr std::int32_t kMaxMultiplier = 30;  // the top of the mission ladder

// --- small helpers -------------------------------------------------------------

// The payload cipher under the build's cipher settings, the game's own.
const protocol::PayloadCipher& cipher() {
    bool rebuilt = false;
    const auto& c = protocol::cipherFor(engine::BuildSettings::get("cipherKey"),
                                        engine::BuildSettings::get("cipherIv"), rebuilt);
    if (rebuilt && c.error()) engine::Log::error(std::string("cipher: ") + c.error());
    return c;
}

std::string decrypt(const std::string& text) {
    std::string plain;
    const char* why = "unknown failure";
    if (cipher().decrypt(text, plain, why)) return plain;
    engine::Log::info(std::string("decrypt exeption: ") + why);
    return std::string();
}

// The game's built-in rules (content/rules.json), read once.
const Json& builtInRules() {
    static const Json doc = [] {
        std::string error;
        Json d = protocol::loadRulesDocument(engine::contentDirectory() / "rules.json", error);
        if (!error.empty()) engine::Log::error("rules: " + error);
        return d;
    }();
    return doc;
}

bool readInt(const Json& doc, const char* key, std::int64_t& out) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer()) return false;
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX) return false;
    out = it->get<std::int64_t>();
    return out >= INT32_MIN && out <= INT32_MAX;
}

bool readText(const Json& doc, const char* key, std::string& out) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// Decodes one UTF-8 sequence at s[i]; false for a malformed one.
bool nextCodePoint(const std::string& s, std::size_t& i, std::uint32_t& cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    if (b < 0x80) {
        cp = b;
    } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        extra = 3;
    } else {
        return false;
    }
    if (extra > 0 && i + static_cast<std::size_t>(extra) >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
    return true;
}

std::size_t codePointCount(const std::string& s, bool& valid) {
    valid = true;
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        std::uint32_t cp = 0;
        if (!nextCodePoint(s, i, cp)) {
            valid = false;
            return n;
        }
    }
    return n;
}

bool isSafeText(const std::string& s) {
    bool valid = true;
    codePointCount(s, valid);
    if (!valid) return false;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || ch == '"' || ch == '\\') return false;
    }
    return true;
}

// Games-services ids: letters, digits and a few separators.
bool isValidUserId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return std::isalnum(c) || ch == '.' || ch == '_' || ch == '-' || ch == ':';
    });
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// application/x-www-form-urlencoded; false for a broken %-escape.
bool parseForm(const std::string& body, std::map<std::string, std::string>& fields) {
    auto decode = [](std::string_view in, std::string& out) {
        out.clear();
        for (std::size_t i = 0; i < in.size(); ++i) {
            if (in[i] == '+') {
                out += ' ';
            } else if (in[i] == '%') {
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
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        std::string name, value;
        if (!decode(pair.substr(0, eq), name)) return false;
        if (eq != std::string_view::npos && !decode(pair.substr(eq + 1), value)) return false;
        fields.emplace(std::move(name), std::move(value));  // the first of a name counts
    }
    return true;
}

std::tm utc(std::int64_t t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm out{};
    gmtime_r(&tt, &out);
    return out;
}

std::string dayOf(std::int64_t t) {
    const std::tm tm = utc(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string timeOfDay(std::int64_t t) {
    const std::tm tm = utc(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

// --- the database ------------------------------------------------------------------

struct GameServer::Db {
    sqlite3* db = nullptr;

    // One prepared statement, finalised when it goes out of scope.
    class Stmt {
    public:
        Stmt(sqlite3* db, const char* sql) {
            if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK)
                throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
        }
        ~Stmt() { sqlite3_finalize(s_); }
        Stmt(const Stmt&) = delete;
        Stmt& operator=(const Stmt&) = delete;

        Stmt& bind(int i, std::int64_t v) {
            sqlite3_bind_int64(s_, i, v);
            return *this;
        }
        Stmt& bind(int i, const std::string& v) {
            sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
            return *this;
        }
        // True while a row is there.
        bool step() {
            const int rc = sqlite3_step(s_);
            if (rc == SQLITE_ROW) return true;
            if (rc == SQLITE_DONE) return false;
            throw std::runtime_error(std::string("sqlite step: ") +
                                     sqlite3_errmsg(sqlite3_db_handle(s_)));
        }
        std::int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
        std::string text(int col) const {
            const auto* p = sqlite3_column_text(s_, col);
            return p ? std::string(reinterpret_cast<const char*>(p),
                                   static_cast<std::size_t>(sqlite3_column_bytes(s_, col)))
                     : std::string();
        }

    private:
        sqlite3_stmt* s_ = nullptr;
    };

    // A transaction that rolls back unless committed.
    class Transaction {
    public:
        explicit Transaction(Db& d) : d_(d) { d_.exec("BEGIN IMMEDIATE"); }
        ~Transaction() {
            if (!done_) sqlite3_exec(d_.db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void commit() {
            d_.exec("COMMIT");
            done_ = true;
        }

    private:
        Db& d_;
        bool done_ = false;
    };

    ~Db() {
        if (db) sqlite3_close(db);
    }

    // Fixed statements only: nothing from a request ever goes through here.
    void exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "unknown";
            sqlite3_free(err);
            throw std::runtime_error("sqlite: " + why);
        }
    }

    void open(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the database " + path + ": " +
                                     (db ? sqlite3_errmsg(db) : "out of memory"));
        sqlite3_busy_timeout(db, 2000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec(R"sql(
            CREATE TABLE IF NOT EXISTS users(
                id TEXT PRIMARY KEY, username TEXT NOT NULL, last_seen INTEGER NOT NULL);
            CREATE TABLE IF NOT EXISTS scores(
                user_id TEXT NOT NULL, period INTEGER NOT NULL, score INTEGER NOT NULL,
                multiplier INTEGER NOT NULL, jumps INTEGER NOT NULL,
                reached_order INTEGER NOT NULL, PRIMARY KEY(user_id, period));
            CREATE INDEX IF NOT EXISTS scores_by_rank
                ON scores(period, score DESC, reached_order);
            CREATE TABLE IF NOT EXISTS words_done(
                user_id TEXT NOT NULL, day TEXT NOT NULL, PRIMARY KEY(user_id, day));
            CREATE TABLE IF NOT EXISTS phones(
                user_id TEXT PRIMARY KEY, realname TEXT NOT NULL, phone TEXT NOT NULL,
                updated_at INTEGER NOT NULL);
            CREATE TABLE IF NOT EXISTS wallet_restores(
                user_id TEXT PRIMARY KEY, applied_at INTEGER NOT NULL);
        )sql");
    }
};

// --- the seed ------------------------------------------------------------------------

struct GameServer::Seed {
    std::int32_t requiredVersion = 3;
    std::int32_t showMonthlyRewards = 0;
    std::int32_t leaderboardSize = 50;
    std::int32_t meetVelimo = 0;
    std::string defaultLanguage = "tr";
    std::map<std::string, std::vector<std::string>> words;
    Json offers = Json::array();
    Json specialRewards = Json::array();  // {rewardId, amount, type, image, from, until}
    Json adGift = Json::object();         // {amount, type, image}
    Json prizes = Json::array();
    Json texts = Json::object();
    std::string infoThisMonthLink, infoLastMonthLink, infoPrizeLink;
    struct Restore {
        std::int32_t coin = 0, akbil = 0;
    };
    std::map<std::string, Restore> walletRestores;
    std::string rulesBody;  // the enciphered rules document

    static std::int32_t intOr(const Json& doc, const char* key, std::int32_t fallback) {
        if (!doc.contains(key)) return fallback;
        std::int64_t v = 0;
        if (!readInt(doc, key, v))
            throw std::runtime_error(std::string(key) + " is not an integer");
        return static_cast<std::int32_t>(v);
    }
    static std::string textOr(const Json& doc, const char* key, const std::string& fallback) {
        if (!doc.contains(key)) return fallback;
        std::string v;
        if (!readText(doc, key, v)) throw std::runtime_error(std::string(key) + " is not a text");
        return v;
    }
    static Json arrayOf(const Json& doc, const char* key) {
        if (!doc.contains(key)) return Json::array();
        if (!doc[key].is_array()) throw std::runtime_error(std::string(key) + " is not an array");
        return doc[key];
    }

    void load(const Json& doc) {
        if (!doc.is_object()) throw std::runtime_error("not a JSON object");
        std::string where;
        if (!textsAreSafe(doc, where))
            throw std::runtime_error(
                "a text holds a double quote, backslash or control character: " + where);
        requiredVersion = intOr(doc, "requiredVersion", requiredVersion);
        showMonthlyRewards = intOr(doc, "showMonthlyRewards", showMonthlyRewards);
        leaderboardSize = std::clamp(intOr(doc, "leaderboardSize", leaderboardSize), 1, 500);
        meetVelimo = intOr(doc, "meetVelimo", meetVelimo);
        defaultLanguage = textOr(doc, "defaultLanguage", defaultLanguage);

        if (!doc.contains("words") || !doc["words"].is_object())
            throw std::runtime_error("words is not an object of languages");
        for (const auto& [lang, list] : doc["words"].items()) {
            if (!list.is_array() || list.empty())
                throw std::runtime_error("words." + lang + " is not a list of words");
            for (const auto& w : list) {
                if (!w.is_string() || w.get<std::string>().empty())
                    throw std::runtime_error("words." + lang + " holds a value that is not a word");
                words[lang].push_back(w.get<std::string>());
            }
        }
        if (!words.count(defaultLanguage))
            throw std::runtime_error("no words for the default language " + defaultLanguage);

        offers = arrayOf(doc, "offers");
        prizes = arrayOf(doc, "prizes");
        specialRewards = arrayOf(doc, "specialRewards");
        for (const auto& g : specialRewards) {
            if (!g.is_object()) throw std::runtime_error("specialRewards holds a non-object");
            intOr(g, "rewardId", 0);
            intOr(g, "amount", 0);
            intOr(g, "type", 0);
            textOr(g, "image", "");
            textOr(g, "from", "");
            textOr(g, "until", "");
        }
        if (doc.contains("adGift")) {
            adGift = doc["adGift"];
            if (!adGift.is_object()) throw std::runtime_error("adGift is not an object");
            intOr(adGift, "amount", 0);
            intOr(adGift, "type", 0);
            textOr(adGift, "image", "");
        }
        if (doc.contains("texts")) {
            texts = doc["texts"];
            if (!texts.is_object()) throw std::runtime_error("texts is not an object");
        }
        const Json links = doc.value("links", Json::object());
        if (!links.is_object()) throw std::runtime_error("links is not an object");
        infoThisMonthLink = textOr(links, "infoThisMonthLink", "");
        infoLastMonthLink = textOr(links, "infoLastMonthLink", "");
        infoPrizeLink = textOr(links, "infoPrizeLink", "");

        for (const auto& r : arrayOf(doc, "walletRestores")) {
            if (!r.is_object()) throw std::runtime_error("walletRestores holds a non-object");
            const std::string id = textOr(r, "gameUserId", "");
            if (!isValidUserId(id) || id == "none")
                throw std::runtime_error("walletRestores holds an invalid gameUserId");
            walletRestores[id] = {intOr(r, "coin", 0), intOr(r, "akbil", 0)};
        }

        // The rules: the seed's own document, else the game's built-in one.
        const Json rules = doc.contains("rules") ? doc["rules"] : builtInRules();
        if (!protocol::isRulesDocument(rules))
            throw std::runtime_error("rules is not a document with a \"rules\" object");
        if (!textsAreSafe(rules, where))
            throw std::runtime_error("rules holds an unsafe text: " + where);
        rulesBody = cipher().encrypt(rules.dump(-1, ' ', false));
        if (rulesBody.empty()) throw std::runtime_error("the cipher settings are unusable");
    }
};

// --- the caller: the members every request but specialReward starts with ----------

struct GameServer::Caller {
    std::string userId;
    std::string username;
    bool anonymous = true;

    // False for a request that lacks a common member or has one of the wrong type.
    bool read(const Json& doc) {
        std::int64_t n = 0;
        std::string t;
        if (!readInt(doc, "requiredVersion", n) || !readInt(doc, "coin", n) ||
            !readInt(doc, "akbil", n))
            return false;
        if (!readText(doc, "platform", t) || !readText(doc, "appVersion", t) ||
            !readText(doc, "deviceName", t))
            return false;
        if (!readText(doc, "gameUserId", userId) || !readText(doc, "username", username))
            return false;
        anonymous = userId.empty() || userId == "none";
        if (!anonymous && !isValidUserId(userId)) return false;
        username = cleanUsername(username);
        return true;
    }
};

// --- set-up and lifetime -------------------------------------------------------------

GameServer::GameServer(Options options) : options_(std::move(options)) {
    if (options_.fixedNow) setNow(options_.fixedNow);
    if (options_.period) setPeriod(options_.period);
}

GameServer::~GameServer() {
    stop();
}

void GameServer::log(const std::string& line) const {
    if (options_.log)
        options_.log(line);
    else
        std::fprintf(stderr, "velimo-server: %s\n", line.c_str());
}

bool GameServer::open(std::string& error) {
    try {
        std::ifstream in(options_.seedPath, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read the seed " + options_.seedPath);
        std::stringstream text;
        text << in.rdbuf();
        const Json doc = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
        if (doc.is_discarded()) throw std::runtime_error("the seed is not valid JSON");
        auto seed = std::make_unique<Seed>();
        try {
            seed->load(doc);
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("seed: ") + e.what());
        }
        auto db = std::make_unique<Db>();
        db->open(options_.dbPath);
        std::lock_guard lock(mutex_);
        seed_ = std::move(seed);
        db_ = std::move(db);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

int GameServer::bind() {
    if (!db_ || !seed_) return -1;
    if (options_.host != "127.0.0.1" && options_.host != "::1" && options_.host != "localhost") {
        log("refusing to listen on " + options_.host + ": loopback addresses only");
        return -1;
    }
    http_ = std::make_unique<httplib::Server>();
    httplib::Server& http = *http_;
    http.set_payload_max_length(kMaxBody);
    http.set_keep_alive_timeout(1);
    http.set_read_timeout(5, 0);
    http.new_task_queue = [] { return new httplib::ThreadPool(4); };
    // One line per request: method, path and status; never the contents.
    http.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        log(req.method + " " + req.path + " " + std::to_string(res.status));
    });
    http.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            log("a request failed inside the server");
            res.status = 500;
            res.set_content("server error", "text/plain");
        });

    // Each endpoint at the root and under "game/", its dots taken literally.
    const auto route = [](const char* name) {
        std::string pattern = "/(?:game/)?";
        for (const char* p = name; *p; ++p) {
            if (*p == '.') pattern += '\\';
            pattern += *p;
        }
        return pattern;
    };
    for (const char* name : kEndpoints) {
        const std::string pattern = route(name);
        const std::string endpoint = name;
        http.Post(pattern, [this, endpoint](const httplib::Request& req, httplib::Response& res) {
            std::map<std::string, std::string> fields;
            Answer a;
            if (!parseForm(req.body, fields) || !fields.count("data"))
                a = badRequest();
            else
                a = handlePost(endpoint, fields["data"]);
            res.status = a.status;
            res.set_content(a.body, "text/plain");
        });
    }
    http.Get(route(api::kRules), [this](const httplib::Request&, httplib::Response& res) {
        const Answer a = handleRules();
        res.status = a.status;
        res.set_content(a.body, "text/plain");
    });

    const int p = options_.port == 0
                      ? http.bind_to_any_port(options_.host)
                      : (http.bind_to_port(options_.host, options_.port) ? options_.port : -1);
    port_ = p;
    if (p < 0) log("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    return p;
}

void GameServer::serve() {
    if (http_ && port_ >= 0) http_->listen_after_bind();
}

int GameServer::start() {
    const int p = bind();
    if (p < 0) return p;
    thread_ = std::thread([this] { serve(); });
    // Answer only once the accept loop runs, so a test's first request is served.
    for (int i = 0; i < 500 && !http_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return p;
}

void GameServer::stop() {
    if (http_) http_->stop();
    if (thread_.joinable()) thread_.join();
}

void GameServer::setNow(std::optional<std::int64_t> t) {
    if (t) fixedNow_ = *t;
    fixed_ = t.has_value();
}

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
    return periodFixed_ ? period_.load() : periodOf(now());
}

// --- periods and texts ---------------------------------------------------------------

std::int32_t GameServer::periodOf(std::int64_t t) {
    const std::tm tm = utc(t);
    return (tm.tm_year + 1900) * 100 + tm.tm_mon + 1;
}

std::int32_t GameServer::previousPeriod(std::int32_t period) {
    const std::int32_t year = period / 100, month = period % 100;
    return month <= 1 ? (year - 1) * 100 + 12 : period - 1;
}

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
        const bool blank = cp == ' ' || cp == 0xA0;
        const bool ascii = cp < 0x80 && (std::isalnum(static_cast<int>(cp)) || cp == '.' ||
                                         cp == '_' || cp == '-');
        // Letters beyond ASCII (Turkish and others); not the format, separator
        // and private ranges, which could hide or reorder what is shown.
        const bool wide = cp >= 0xC0 && !(cp >= 0x2000 && cp <= 0x206F) &&
                          !(cp >= 0xE000 && cp <= 0xF8FF) && cp != 0xFEFF && cp < 0xFFF0;
        if (blank) {
            pendingBlank = !out.empty();
            continue;
        }
        if (!ascii && !wide) continue;
        if (pendingBlank && chars + 1 < kMaxChars) {
            out += ' ';
            ++chars;
        }
        pendingBlank = false;
        out.append(name, start, i - start);
        ++chars;
    }
    return out.empty() ? "player" : out;
}

bool GameServer::textsAreSafe(const Json& doc, std::string& where) {
    if (doc.is_string()) {
        if (isSafeText(doc.get<std::string>())) return true;
        where = doc.get<std::string>().substr(0, 40);
        return false;
    }
    if (doc.is_object()) {
        for (const auto& [key, value] : doc.items()) {
            if (!isSafeText(key)) {
                where = key.substr(0, 40);
                return false;
            }
            if (!textsAreSafe(value, where)) return false;
        }
    } else if (doc.is_array()) {
        for (const auto& value : doc)
            if (!textsAreSafe(value, where)) return false;
    }
    return true;
}

// --- answers ------------------------------------------------------------------------------

GameServer::Answer GameServer::badRequest() const {
    return {400, kBadRequestBody};
}

GameServer::Answer GameServer::answer(const Json& doc) {
    const std::string text = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
    // The client unescapes before parsing: an escape in the text would change it.
    if (text.find('\\') != std::string::npos) {
        log("an answer held an escape and was not sent");
        return {500, "server error"};
    }
    return {200, cipher().encrypt(text)};
}

GameServer::Answer GameServer::handleRules() {
    std::lock_guard lock(mutex_);
    if (!seed_) return {500, "server error"};
    return {200, seed_->rulesBody};
}

GameServer::Answer GameServer::handlePost(const std::string& endpoint, const std::string& data) {
    if (std::find(std::begin(kEndpoints), std::end(kEndpoints), endpoint) == std::end(kEndpoints))
        return {404, "not found"};
    const std::string text = decrypt(data);
    if (text.empty()) return badRequest();
    const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) return badRequest();

    std::lock_guard lock(mutex_);
    if (!db_ || !seed_) return {500, "server error"};
    try {
        if (endpoint == api::kSpecialReward) return specialReward();
        Caller c;
        if (!c.read(doc)) return badRequest();
        if (endpoint == api::kLogin) return login(c);
        if (endpoint == api::kSendScore) return sendScore(c, doc);
        if (endpoint == api::kLeaderboard) return leaderboard(c);
        if (endpoint == api::kGetWord) return getWord(c, doc);
        if (endpoint == api::kSendWord) return sendWord(c);
        if (endpoint == api::kSendPhone) return sendPhone(c, doc);
        if (endpoint == api::kOffers) return offers();
        return scorePeriodCheck(c, doc);
    } catch (const std::exception& e) {
        log(endpoint + " failed: " + e.what());
        return {500, "server error"};
    }
}

void GameServer::rememberUser(const Caller& c) {
    if (c.anonymous) return;
    Db::Stmt(db_->db,
             "INSERT INTO users(id, username, last_seen) VALUES(?1, ?2, ?3) "
             "ON CONFLICT(id) DO UPDATE SET username = ?2, last_seen = ?3")
        .bind(1, c.userId)
        .bind(2, c.username)
        .bind(3, now())
        .step();
}

GameServer::Answer GameServer::login(const Caller& c) {
    Json doc = Json::object();
    doc["requiredVersion"] = seed_->requiredVersion;
    doc["period"] = currentPeriod();
    doc["showMonthlyRewards"] = seed_->showMonthlyRewards;
    doc["setFromDB"] = 0;
    if (!c.anonymous) {
        Db::Transaction tx(*db_);
        rememberUser(c);
        // A wallet restored by support is handed over once, at the next login.
        if (const auto it = seed_->walletRestores.find(c.userId);
            it != seed_->walletRestores.end()) {
            Db::Stmt seen(db_->db, "SELECT 1 FROM wallet_restores WHERE user_id = ?1");
            if (!seen.bind(1, c.userId).step()) {
                Db::Stmt(db_->db, "INSERT INTO wallet_restores(user_id, applied_at) VALUES(?1, ?2)")
                    .bind(1, c.userId)
                    .bind(2, now())
                    .step();
                doc["setFromDB"] = 1;
                doc["coin"] = it->second.coin;
                doc["akbil"] = it->second.akbil;
            }
        }
        tx.commit();
    }
    return answer(doc);
}

GameServer::Answer GameServer::sendScore(const Caller& c, const Json& req) {
    std::int64_t score = 0, multiplier = 0, jumps = 0, scorePeriod = 0;
    if (!readInt(req, "score", score) || !readInt(req, "multiplier", multiplier) ||
        !readInt(req, "jumps", jumps) || !readInt(req, "scorePeriod", scorePeriod) || score < 0)
        return badRequest();
    const std::int32_t period = currentPeriod();
    Json doc = Json::object();
    doc["period"] = period;
    if (c.anonymous) {
        doc["score"] = score;
        return answer(doc);
    }

    // The client sends its stored best again with -1, -1 when our best is
    // lower: it counts for the period it belongs to, and says nothing of
    // levels or jumps.
    const bool resubmission = multiplier == -1 && jumps == -1;
    Db::Transaction tx(*db_);
    rememberUser(c);
    if (!resubmission || scorePeriod == period) {
        Db::Stmt cur(db_->db,
                     "SELECT score, multiplier, jumps, reached_order FROM scores "
                     "WHERE user_id = ?1 AND period = ?2");
        const bool have = cur.bind(1, c.userId).bind(2, period).step();
        const std::int64_t level =
            resubmission ? 1 : std::clamp<std::int64_t>(multiplier, 1, kMaxMultiplier);
        const std::int64_t jumpCount = resubmission ? 0 : std::max<std::int64_t>(jumps, 0);
        // Equal scores rank by who reached them first: a new best takes the next place in line.
        Db::Stmt order(db_->db, "SELECT COALESCE(MAX(reached_order), 0) + 1 FROM scores");
        order.step();
        const bool better = !have || score > cur.integer(0);
        Db::Stmt(db_->db,
                 "INSERT INTO scores(user_id, period, score, multiplier, jumps, reached_order) "
                 "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(user_id, period) DO UPDATE SET "
                 "score = ?3, multiplier = ?4, jumps = ?5, reached_order = ?6")
            .bind(1, c.userId)
            .bind(2, period)
            .bind(3, have ? std::max(score, cur.integer(0)) : score)
            .bind(4, have ? std::max(level, cur.integer(1)) : level)
            .bind(5, have ? std::max(jumpCount, cur.integer(2)) : jumpCount)
            .bind(6, better ? order.integer(0) : cur.integer(3))
            .step();
    }
    Db::Stmt best(db_->db, "SELECT score FROM scores WHERE user_id = ?1 AND period = ?2");
    doc["score"] = best.bind(1, c.userId).bind(2, period).step() ? best.integer(0) : 0;
    tx.commit();
    return answer(doc);
}

Json GameServer::ranking(std::int32_t period) const {
    Json users = Json::array();
    Db::Stmt s(db_->db,
               "SELECT s.user_id, COALESCE(u.username, ''), s.score FROM scores s "
               "LEFT JOIN users u ON u.id = s.user_id WHERE s.period = ?1 "
               "ORDER BY s.score DESC, s.reached_order ASC LIMIT ?2");
    s.bind(1, period).bind(2, seed_->leaderboardSize);
    while (s.step()) {
        Json entry = Json::object();
        entry["game_user_id"] = s.text(0);
        entry["username"] = cleanUsername(s.text(1));  // also for rows from older builds
        entry["score"] = std::to_string(s.integer(2));
        users.push_back(std::move(entry));
    }
    return users;
}

std::int32_t GameServer::rankOf(const std::string& userId, std::int32_t period) const {
    Db::Stmt me(db_->db,
                "SELECT score, reached_order FROM scores WHERE user_id = ?1 AND period = ?2");
    if (!me.bind(1, userId).bind(2, period).step()) return 0;
    // Equal scores rank by who reached them first.
    Db::Stmt ahead(db_->db,
                   "SELECT COUNT(*) FROM scores WHERE period = ?1 AND "
                   "(score > ?2 OR (score = ?2 AND reached_order < ?3))");
    ahead.bind(1, period).bind(2, me.integer(0)).bind(3, me.integer(1)).step();
    return static_cast<std::int32_t>(ahead.integer(0) + 1);
}

GameServer::Answer GameServer::leaderboard(const Caller& c) {
    const std::int32_t period = currentPeriod();
    const std::int32_t last = previousPeriod(period);
    Json doc = Json::object();
    doc["users"] = ranking(period);
    doc["usersLast"] = ranking(last);
    doc["rank"] = c.anonymous ? 0 : rankOf(c.userId, period);
    doc["rankLast"] = c.anonymous ? 0 : rankOf(c.userId, last);
    doc["prizes"] = seed_->prizes;
    doc["meetVelimo"] = seed_->meetVelimo;
    doc["texts"] = seed_->texts;
    doc["infoThisMonthLink"] = seed_->infoThisMonthLink;
    doc["infoLastMonthLink"] = seed_->infoLastMonthLink;
    doc["infoPrizeLink"] = seed_->infoPrizeLink;
    return answer(doc);
}

GameServer::Answer GameServer::getWord(const Caller& c, const Json& req) {
    std::string lang;
    if (!readText(req, "lang", lang)) return badRequest();
    auto it = seed_->words.find(lang);
    if (it == seed_->words.end()) it = seed_->words.find(seed_->defaultLanguage);
    const std::int64_t t = now();
    const std::vector<std::string>& list = it->second;
    const std::int64_t day = floorDiv(t, 86400);
    const std::string& word = list[static_cast<std::size_t>(
        ((day % static_cast<std::int64_t>(list.size())) + static_cast<std::int64_t>(list.size())) %
        static_cast<std::int64_t>(list.size()))];
    bool done = false;
    if (!c.anonymous) {
        Db::Stmt s(db_->db, "SELECT 1 FROM words_done WHERE user_id = ?1 AND day = ?2");
        done = s.bind(1, c.userId).bind(2, dayOf(t)).step();
    }
    Json doc = Json::object();
    doc["word"] = word;
    doc["state"] = done ? "succeed" : "ok";
    doc["time"] = timeOfDay(t);
    return answer(doc);
}

GameServer::Answer GameServer::sendWord(const Caller& c) {
    Json doc = Json::object();
    if (c.anonymous) {
        doc["state"] = "error";
        return answer(doc);
    }
    Db::Transaction tx(*db_);
    rememberUser(c);
    Db::Stmt(db_->db, "INSERT OR IGNORE INTO words_done(user_id, day) VALUES(?1, ?2)")
        .bind(1, c.userId)
        .bind(2, dayOf(now()))
        .step();
    tx.commit();
    doc["state"] = "ok";
    return answer(doc);
}

GameServer::Answer GameServer::sendPhone(const Caller& c, const Json& req) {
    std::string realname, phone;
    if (!readText(req, "realname", realname) || !readText(req, "phone", phone)) return badRequest();
    bool valid = true;
    const std::size_t nameChars = codePointCount(realname, valid);
    const bool nameOk = valid && nameChars >= 3 && nameChars <= 20 &&
                        std::none_of(realname.begin(), realname.end(),
                                     [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
    const bool phoneOk = phone.size() == 10 && std::all_of(phone.begin(), phone.end(), [](char ch) {
                             return ch >= '0' && ch <= '9';
                         });
    Json doc = Json::object();
    if (c.anonymous || !nameOk || !phoneOk) {
        doc["state"] = "error";
        return answer(doc);
    }
    Db::Transaction tx(*db_);
    rememberUser(c);
    Db::Stmt(db_->db,
             "INSERT INTO phones(user_id, realname, phone, updated_at) VALUES(?1, ?2, ?3, ?4) "
             "ON CONFLICT(user_id) DO UPDATE SET realname = ?2, phone = ?3, updated_at = ?4")
        .bind(1, c.userId)
        .bind(2, realname)
        .bind(3, phone)
        .bind(4, now())
        .step();
    tx.commit();
    doc["state"] = "ok";
    return answer(doc);
}

GameServer::Answer GameServer::offers() {
    Json doc = Json::object();
    doc["offers"] = seed_->offers;
    return answer(doc);
}

GameServer::Answer GameServer::specialReward() {
    // The request carries no identity: the gift on offer today is the same
    // for everyone, and the client remembers which ids it has taken.
    const std::string today = dayOf(now());
    Json doc = Json::object();
    doc["rewardId"] = 0;
    doc["amount"] = 0;
    doc["type"] = 0;
    doc["image"] = "";
    for (const auto& g : seed_->specialRewards) {
        const std::string from = g.value("from", ""), until = g.value("until", "");
        if ((!from.empty() && today < from) || (!until.empty() && today > until)) continue;
        doc["rewardId"] = g.value("rewardId", 0);
        doc["amount"] = g.value("amount", 0);
        doc["type"] = g.value("type", 0);
        doc["image"] = g.value("image", "");
        break;
    }
    doc["fromAdAmount"] = seed_->adGift.value("amount", 0);
    doc["fromAdType"] = seed_->adGift.value("type", 0);
    doc["fromAdImage"] = seed_->adGift.value("image", "");
    return answer(doc);
}

GameServer::Answer GameServer::scorePeriodCheck(const Caller& c, const Json& req) {
    std::int64_t period = 0;
    if (!readInt(req, "scorePeriod", period)) return badRequest();
    std::int64_t multiplier = 1;  // everyone starts at level 1
    if (!c.anonymous) {
        Db::Stmt s(db_->db, "SELECT multiplier FROM scores WHERE user_id = ?1 AND period = ?2");
        if (s.bind(1, c.userId).bind(2, period).step()) multiplier = s.integer(0);
    }
    Json doc = Json::object();
    doc["multiplier"] = multiplier;
    return answer(doc);
}

bool GameServer::parseForm(const std::string& body, std::map<std::string, std::string>& fields) {
    return server::parseForm(body, fields);
}

}  // namespace server
