/*
 * Sends requests to the game server and turns the enciphered answers into ServerResults. A static
 * operation checks the connection, then has the per-world component build its request document,
 * encipher it and start sendDataToServer as a sequence. The HTTP callback there decodes the answer
 * through resultFrom and files any user key at once; the waiting sequence then updates the wallet
 * and calls the action. The two halves share only a small Pending record, so the key is kept even
 * if the sequence is gone by the time the answer arrives.
 */
#include "game/online/DBManager.h"

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/AppInfo.h"
#include "engine/platform/Network.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"
#include "game/profile/Lang.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "protocol/Endpoints.h"
#include "protocol/Messages.h"
#include "protocol/TextCodec.h"

namespace endpoint = protocol::endpoint;

namespace {

using Json = nlohmann::ordered_json;

// "setFromDB": 1 hands the wallet to the server.
void takeWalletFrom(const Json& doc) {
    // The answer is taken whole or not at all: each early return below leaves both balances as
    // they were.
    protocol::LoginAnswer a;
    if (!protocol::LoginAnswer::decode(doc, a)) {
        engine::Log::warning("server: setFromDB without integer coin and akbil; wallet kept");
        return;
    }
    if (a.setFromDB != 1) return;
    // Both amounts are tested as 64-bit values before either is narrowed or stored. A coin of 50
    // with an akbil of -1 therefore changes nothing, rather than granting the coins alone.
    const auto granted = [](std::int64_t v) { return v >= 0 && v <= protocol::kMaxGrant; };
    if (!granted(a.coin) || !granted(a.akbil)) {
        engine::Log::warning("server: setFromDB with coin " + std::to_string(a.coin) +
                             " and akbil " + std::to_string(a.akbil) + " out of 0.." +
                             std::to_string(protocol::kMaxGrant) + "; wallet kept");
        return;
    }
    // Both balances are set before the one commit that follows, and the texts are refreshed last
    // so that they can show the new amounts.
    Common::setCoins(static_cast<std::int32_t>(a.coin));
    Common::setAkbils(static_cast<std::int32_t>(a.akbil));
    UserManager::commitWallet();
    UserManager::refreshTexts();
}

// Appends one code point as one to four UTF-8 bytes. For example, 0xE9 takes the two-byte branch
// and becomes C3 A9, while 0x1F600 takes the last one and becomes F0 9F 98 80.
void appendUtf8(std::string& out, std::uint32_t cp) {
    // Lone surrogates and values past the Unicode range have no valid UTF-8 form; U+FFFD stands
    // in, so the output stays well formed and the JSON parser does not reject the whole answer.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads exactly `digits` hex digits and fails if the text ends first or another character turns
// up. After a failure `value` may hold a partial number, so callers must use it only when this
// returns true.
bool readHex(const std::string& s, std::size_t at, int digits, std::uint32_t& value) {
    if (at + digits > s.size()) return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int h = hexValue(s[at + i]);
        if (h < 0) return false;
        value = value * 16 + static_cast<std::uint32_t>(h);
    }
    return true;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Requests run as sequences on this component, which is why its holder has to outlast the scene
// that asked. The static operations come here after the connectivity check, so an offline call
// creates no holder.
DBManager* DBManager::getInstance() {
    if (!mInstance) {
        engine::GameObject* holder = engine::GameObject::Create("DBManager");
        engine::DontDestroyOnLoad(holder);
        mInstance = holder->AddComponent<DBManager>();
    }
    return mInstance.get();
}

bool DBManager::checkInternet(const ResultAction& action) {
    // The flag tells the network test whether the server is on this same machine, where no outside
    // connection is needed.
    if (engine::Network::canReach(engine::HttpClient::isLoopbackUrl(QuorRules::siteRoot())))
        return true;
    if (action) action(ServerResult{false, "no_internet"});
    return false;
}

std::string DBManager::languageSuffix() {
    return Lang::suffix;
}

// Gathered anew for each request that carries it, so the id and the balances are those of the
// moment the request is built.
protocol::Caller DBManager::caller() {
    protocol::Caller c;
    c.requiredVersion = Common::requiredVersion();
    c.gameUserId = UserManager::userId();
    c.username = UserManager::username();
    c.platform = engine::AppInfo::platform();
    c.appVersion = engine::AppInfo::version();
    c.deviceName = engine::AppInfo::deviceName();
    c.coin = Common::coins();
    c.akbil = Common::akbils();
    return c;
}

Json DBManager::prepareJsonToSend() {
    return caller().encode();
}

std::string DBManager::userKeyFor(const std::string& userId) {
    if (userId.empty() || userId == "none") return {};
    // One key is stored along with the id it belongs to. After a change of user the owner no
    // longer matches and the result is empty, so one user's key is not sent under another's id.
    if (SecuredPlayerPrefs::GetString(stored_key::kUserKeyOwner) != userId) return {};
    return SecuredPlayerPrefs::GetString(stored_key::kUserKey);
}

void DBManager::takeUserKey(const Json& answer, const std::string& userId) {
    const auto key = protocol::userKeyOf(answer);
    // Most answers need not carry a key; without one the stored pair stays as it is. An empty id
    // or "none" is no real user, and userKeyFor would refuse to look a key up under it.
    if (!key || userId.empty() || userId == "none") return;
    // Replaces the pair of any earlier user. Key and owner must change together, since userKeyFor
    // trusts the key only by its owner.
    SecuredPlayerPrefs::SetString(stored_key::kUserKey, *key);
    SecuredPlayerPrefs::SetString(stored_key::kUserKeyOwner, userId);
    SecuredPlayerPrefs::Save();  // losing it would lock the player out of their own id
}

engine::HttpForm DBManager::encryptedForm(const Json& _json) {
    // A stored name with broken UTF-8 must not abort the request.
    const std::string text = _json.dump(-1, ' ', false, Json::error_handler_t::replace);
    return {{"data", Encryption::Encrypt(text)}};
}

// --- the public operations ------------------------------------------------------

void DBManager::login(const ResultAction& action) {
    // When the check fails it has already called the action, so nothing more may be done here. The
    // operations below follow the same pattern.
    if (checkInternet(action)) getInstance()->loginClass(action);
}
void DBManager::sendScore(std::int32_t _score, std::int32_t _multiplier, std::int32_t _jumps,
                          const ResultAction& action) {
    if (checkInternet(action)) getInstance()->sendScoreClass(_score, _multiplier, _jumps, action);
}
void DBManager::sendReplay(const std::string& bytes, const ResultAction& action) {
    if (checkInternet(action)) getInstance()->sendReplayClass(bytes, action);
}
void DBManager::leaderboard(const ResultAction& action) {
    if (checkInternet(action)) getInstance()->leaderboardClass(action);
}
void DBManager::getWordOfTheDay(const ResultAction& action) {
    if (checkInternet(action)) getInstance()->getWordClass(action);
}
void DBManager::sendWordSucceed(const ResultAction& action) {
    if (checkInternet(action)) getInstance()->sendWordClass(action);
}
void DBManager::sendPhone(const ResultAction& action) {
    if (checkInternet(action)) getInstance()->sendPhoneClass(action);
}
void DBManager::offers(const ResultAction& action) {
    if (checkInternet(action)) getInstance()->offersClass(action);
}
void DBManager::specialReward(const ResultAction& action) {
    if (checkInternet(action)) getInstance()->specialRewardClass(action);
}
void DBManager::scorePeriodCheck(const ResultAction& action) {
    if (checkInternet(action)) getInstance()->scorePeriodCheckClass(action);
}

void DBManager::loginClass(const ResultAction& action) {
    startSequence(sendDataToServer(endpoint::kLogin, encryptedForm(prepareJsonToSend()), action));
}

void DBManager::sendScoreClass(std::int32_t _score, std::int32_t _multiplier, std::int32_t _jumps,
                               const ResultAction& action) {
    const protocol::SendScoreRequest q{caller(), _score, _multiplier, _jumps,
                                       Common::scorePeriod()};
    startSequence(sendDataToServer(endpoint::kSendScore, encryptedForm(q.encode()), action));
}

void DBManager::sendReplayClass(const std::string& bytes, const ResultAction& action) {
    // Replay bytes are arbitrary binary. Base64 turns them into plain ASCII; put into the JSON
    // text directly, any that are not valid UTF-8 would be replaced by encryptedForm and the
    // replay ruined.
    const protocol::SendReplayRequest q{
        caller(), protocol::Base64::encode(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                           bytes.size())};
    startSequence(sendDataToServer(endpoint::kSendReplay, encryptedForm(q.encode()), action));
}

void DBManager::leaderboardClass(const ResultAction& action) {
    startSequence(
        sendDataToServer(endpoint::kLeaderboard, encryptedForm(prepareJsonToSend()), action));
}

void DBManager::getWordClass(const ResultAction& action) {
    const protocol::GetWordRequest q{caller(), languageSuffix()};
    startSequence(sendDataToServer(endpoint::kGetWord, encryptedForm(q.encode()), action));
}

void DBManager::sendWordClass(const ResultAction& action) {
    startSequence(
        sendDataToServer(endpoint::kSendWord, encryptedForm(prepareJsonToSend()), action));
}

void DBManager::sendPhoneClass(const ResultAction& action) {
    const protocol::SendPhoneRequest q{caller(), UserManager::realname(), UserManager::phone()};
    startSequence(sendDataToServer(endpoint::kSendPhone, encryptedForm(q.encode()), action));
}

void DBManager::offersClass(const ResultAction& action) {
    startSequence(sendDataToServer(endpoint::kOffers, encryptedForm(prepareJsonToSend()), action));
}

void DBManager::specialRewardClass(const ResultAction& action) {
    // An empty document: the key header names a signed-in user, so that a
    // gift meant for them alone can be offered.
    startSequence(sendDataToServer(endpoint::kSpecialReward,
                                   encryptedForm(protocol::SpecialRewardRequest{}.encode()),
                                   action));
}

void DBManager::scorePeriodCheckClass(const ResultAction& action) {
    const protocol::ScorePeriodCheckRequest q{caller(), Common::scorePeriod()};
    startSequence(sendDataToServer(endpoint::kScorePeriodCheck, encryptedForm(q.encode()), action));
}

// --- one exchange ----------------------------------------------------------------

engine::Sequence DBManager::sendDataToServer(std::string _phpFile, engine::HttpForm _form,
                                             ResultAction _action) {
    // Carries the answer from the HTTP callback to the waiting sequence.
    struct Pending {
        bool done = false;
        ServerResult result;
    };
    // Shared because either side may end first: the callback's own copy keeps the record valid if
    // the sequence is destroyed while the request is still out.
    auto pending = std::make_shared<Pending>();
    // The user's key goes with every request made under its id; the answer
    // that first binds the id hands it over.
    const std::string userId = UserManager::userId();
    // Stays empty when no key is stored for this id, as before the server has handed one over.
    engine::HttpHeaders headers;
    if (const std::string key = userKeyFor(userId); !key.empty())
        headers.emplace_back(protocol::kUserKeyHeader, key);
    engine::HttpClient::instance().postForm(
        QuorRules::siteRoot() + _phpFile, _form, headers,
        [pending, phpFile = _phpFile, userId](const engine::HttpResponse& r) {
            // Read here, not after the wait: a key handed over must be kept
            // even when the sequence that asked is gone.
            pending->result = resultFrom(phpFile, r);
            // Uses the id captured at the time of the request, not the current one, so a change of
            // user during the exchange cannot file the key under the wrong id.
            if (pending->result.state) takeUserKey(pending->result.json(), userId);
            // Set last, because the sequence takes the result as soon as it sees this.
            pending->done = true;
        });
    // The frame keeps `pending` alive; the predicate only looks at it. GCC 12
    // destroys a lambda written inside a co_await expression once too often,
    // so nothing with a destructor may be captured there.
    Pending* const state = pending.get();
    co_await engine::WaitUntil([state] { return state->done; });
    const ServerResult result = std::move(pending->result);
    if (!_action) co_return;  // nobody reads the answer: no wallet update

    // The wallet comes first so that the action already reads the new balances.
    if (result.state) takeWalletFrom(result.json());
    _action(result);
}

ServerResult DBManager::resultFrom(const std::string& phpFile,
                                   const engine::HttpResponse& response) {
    // A transport failure passes its own error text on, while an answer that arrived but cannot be
    // read gives "{}" below. Callers can tell the two apart by the text.
    if (!response.ok) {
        engine::Log::debug(phpFile + " " + response.error);
        return {false, response.error};
    }
    std::string text;
    if (!unescape(Encryption::Decrypt(response.body), text)) return {false, "{}"};
    // A failed decryption also ends here: Decrypt returns an empty string, which unescape accepts
    // and passes on as empty text.
    if (text.empty() || text == "null") return {false, "{}"};
    // Every answer is a JSON object; anything else would reach callers as a
    // success they cannot read.
    const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        engine::Log::debug(phpFile + " answer is not a JSON object");
        return {false, "{}"};
    }
    // The parse above serves as a check; what goes into the result is the text itself.
    return {true, std::move(text)};
}

// Each pass of the loop consumes one plain character or one whole escape. An answer written as
// {\"a\":1} comes out as {"a":1}, and a doubled backslash before n becomes a single one, left for
// the JSON parser to read as a newline.
bool DBManager::unescape(const std::string& in, std::string& out) {
    out.clear();
    // No escape produces more bytes than it takes up, so this one reservation is enough.
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const char c = in[i];
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= in.size()) return false;  // a lone backslash at the end
        const char e = in[i + 1];
        // From here `i` points just past the escape's letter, where the hex digits, the control
        // letter or further octal digits are read.
        i += 2;
        std::uint32_t v = 0;
        // `continue` in these cases resumes the outer loop; characters without a case fall through
        // to the octal and literal handling after the switch.
        switch (e) {
            case 'n':
                out += '\n';
                continue;
            case 'r':
                out += '\r';
                continue;
            case 't':
                out += '\t';
                continue;
            case 'f':
                out += '\f';
                continue;
            case 'v':
                out += '\v';
                continue;
            case 'a':
                out += '\a';
                continue;
            case 'b':
                out += '\b';
                continue;
            case 'e':
                out += '\x1B';
                continue;
            case 'x':
                if (!readHex(in, i, 2, v)) return false;
                i += 2;
                // The two digits are a code point, not a raw byte: \xE9 yields the two bytes C3
                // A9.
                appendUtf8(out, v);
                continue;
            case 'u': {
                if (!readHex(in, i, 4, v)) return false;
                i += 4;
                // A surrogate pair written as two escapes is one character.
                std::uint32_t low = 0;
                // The tests run left to right, so the bounds are checked before the characters are
                // read and `low` is used only after a successful read. If the second half does not
                // fit, it is left unread for the next pass and the lone first half becomes U+FFFD.
                if (v >= 0xD800 && v <= 0xDBFF && i + 1 < in.size() && in[i] == '\\' &&
                    in[i + 1] == 'u' && readHex(in, i + 2, 4, low) && low >= 0xDC00 &&
                    low <= 0xDFFF) {
                    // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600; the six characters of
                    // the second escape are then skipped.
                    v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
                appendUtf8(out, v);
                continue;
            }
            case 'c': {
                if (i >= in.size() || !isAsciiLetter(in[i])) return false;
                // Keeping the low five bits maps both cases of a letter to the same control
                // character: \cJ and \cj both give 10, a newline.
                out += static_cast<char>(in[i] & 0x1F);
                ++i;
                continue;
            }
            default:
                break;
        }
        if (e >= '0' && e <= '7') {
            v = static_cast<std::uint32_t>(e - '0');
            // Stops after three digits or at the first non-octal character: \101 gives 65, the
            // letter A, while \18 gives code 1 followed by a plain 8.
            for (int n = 1; n < 3 && i < in.size() && in[i] >= '0' && in[i] <= '7'; ++n, ++i)
                v = v * 8 + static_cast<std::uint32_t>(in[i] - '0');
            appendUtf8(out, v & 0xFF);  // octal codes stop at 255: higher bits are dropped
            continue;
        }
        // Nothing is defined for these, so the whole text is refused, and resultFrom reports a
        // failure instead of passing on a guess.
        if (isAsciiLetter(e) || e == '8' || e == '9' || e == '_') return false;
        out += e;  // a slash, a backslash, a quote... stands for itself
    }
    return true;
}
