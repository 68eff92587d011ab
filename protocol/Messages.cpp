/*
 * Writes the protocol's messages as JSON documents and reads them back into structs. Request
 * writers start from Caller::encode and append their own members, and the request readers run
 * Caller::decode first, which also settles that the document is an object. Two strict readers,
 * readInt and readText, leave their output untouched on failure, and the decoders build on that to
 * tell a missing member from a present one; readLooseInt gives 0 instead. A decode that returns
 * false may already have filled part of its output, so use the result only after true.
 */
#include "protocol/Messages.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace protocol {

bool readInt(const Json& doc, const char* key, std::int64_t& out) {
    if (!doc.is_object()) return false;
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer()) return false;
    // This test must precede the signed read: 2^64 - 1 would turn into -1 there and pass the
    // 32-bit range check below.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX) return false;
    const std::int64_t v = it->get<std::int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = v;
    return true;
}

// An empty text counts as present; null or a number does not.
bool readText(const Json& doc, const char* key, std::string& out) {
    if (!doc.is_object()) return false;
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

std::int32_t readLooseInt(const Json& doc, const char* key) {
    if (!doc.is_object()) return 0;
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_number()) return 0;
    const double v = it->get<double>();
    // NaN would pass through std::clamp unchanged, since it compares false with both bounds, and
    // casting it to an integer is undefined.
    if (!std::isfinite(v)) return 0;
    // The clamp comes before the cast because casting a double outside the integer's range is
    // undefined. Both bounds are exact as doubles. So 2.9 gives 2, -2.9 gives -2 and 1e12 gives
    // 2147483647.
    return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Json is the library's ordered kind, which keeps members as inserted: the order of these lines is
// the order in the document, here and in every request that starts from this one.
Json Caller::encode() const {
    Json doc = Json::object();
    doc["requiredVersion"] = requiredVersion;
    doc["gameUserId"] = gameUserId;
    doc["username"] = username;
    doc["platform"] = platform;
    doc["appVersion"] = appVersion;
    doc["deviceName"] = deviceName;
    doc["coin"] = coin;
    doc["akbil"] = akbil;
    return doc;
}

// Members are found by name, so their order in the document does not matter. The chain stops at
// the first one that fails, with the fields before it already overwritten.
bool Caller::decode(const Json& doc, Caller& out) {
    return readInt(doc, "requiredVersion", out.requiredVersion) && readInt(doc, "coin", out.coin) &&
           readInt(doc, "akbil", out.akbil) && readText(doc, "platform", out.platform) &&
           readText(doc, "appVersion", out.appVersion) &&
           readText(doc, "deviceName", out.deviceName) &&
           readText(doc, "gameUserId", out.gameUserId) && readText(doc, "username", out.username);
}

Json SendScoreRequest::encode() const {
    Json doc = caller.encode();
    doc["score"] = score;
    doc["multiplier"] = multiplier;
    doc["jumps"] = jumps;
    doc["scorePeriod"] = scorePeriod;
    return doc;
}

Json SendReplayRequest::encode() const {
    Json doc = caller.encode();
    // The text goes in as it stands, so it must be Base64 already: raw replay bytes need not be
    // valid UTF-8, which the JSON library by default refuses to print.
    doc["replay"] = replay;
    return doc;
}

// The score is judged last, after every other member has been accepted. When this returns false,
// scoreInRange may still hold the caller's old value.
bool SendScoreRequest::decode(const Json& doc, SendScoreRequest& out, bool& scoreInRange) {
    if (!Caller::decode(doc, out.caller) || !readInt(doc, "multiplier", out.multiplier) ||
        !readInt(doc, "jumps", out.jumps) || !readInt(doc, "scorePeriod", out.scorePeriod))
        return false;
    const auto it = doc.find("score");
    if (it == doc.end() || !it->is_number()) return false;
    // 500 sets the flag. -5 is read into out.score but clears the flag, so the next line must put
    // 0 back. 1e12 and 12.0 are not integers to readInt and clear it too.
    scoreInRange = readInt(doc, "score", out.score) && out.score >= 0;
    if (!scoreInRange) out.score = 0;
    return true;
}

Json GetWordRequest::encode() const {
    Json doc = caller.encode();
    doc["lang"] = lang;
    return doc;
}

bool GetWordRequest::decode(const Json& doc, GetWordRequest& out) {
    return Caller::decode(doc, out.caller) && readText(doc, "lang", out.lang);
}

Json SendPhoneRequest::encode() const {
    Json doc = caller.encode();
    doc["realname"] = realname;
    doc["phone"] = phone;
    return doc;
}

bool SendPhoneRequest::decode(const Json& doc, SendPhoneRequest& out) {
    return Caller::decode(doc, out.caller) && readText(doc, "realname", out.realname) &&
           readText(doc, "phone", out.phone);
}

Json ScorePeriodCheckRequest::encode() const {
    Json doc = caller.encode();
    doc["scorePeriod"] = scorePeriod;
    return doc;
}

bool ScorePeriodCheckRequest::decode(const Json& doc, ScorePeriodCheckRequest& out) {
    return Caller::decode(doc, out.caller) && readInt(doc, "scorePeriod", out.scorePeriod);
}

// An empty optional is left out of the document, not written as null. The wallet amounts are
// written just when setFromDB is 1, the one case in which decode asks for them.
Json LoginAnswer::encode() const {
    Json doc = Json::object();
    if (requiredVersion) doc["requiredVersion"] = *requiredVersion;
    if (period) doc["period"] = *period;
    if (showMonthlyRewards) doc["showMonthlyRewards"] = *showMonthlyRewards;
    doc["setFromDB"] = setFromDB;
    if (setFromDB == 1) {
        doc["coin"] = coin;
        doc["akbil"] = akbil;
    }
    return doc;
}

bool LoginAnswer::decode(const Json& doc, LoginAnswer& out) {
    if (!doc.is_object()) return false;
    // Every member is optional to the game: an older server may leave some out.
    const auto optional = [&](const char* key, std::optional<std::int64_t>& to) {
        std::int64_t v = 0;
        // A missing or mistyped member resets the field to empty, so a value left in a reused
        // struct is not taken for part of this answer.
        to = readInt(doc, key, v) ? std::optional<std::int64_t>(v) : std::nullopt;
    };
    optional("requiredVersion", out.requiredVersion);
    optional("period", out.period);
    optional("showMonthlyRewards", out.showMonthlyRewards);
    // readInt does not touch its output when it fails, so the 0 has to be set here; otherwise an
    // old 1 could ask for a wallet the answer never mentioned.
    if (!readInt(doc, "setFromDB", out.setFromDB)) out.setFromDB = 0;
    // A wallet without both amounts is no wallet.
    if (out.setFromDB == 1 && !(readInt(doc, "coin", out.coin) && readInt(doc, "akbil", out.akbil)))
        return false;
    return true;
}

Json SendScoreAnswer::encode() const {
    Json doc = Json::object();
    doc["period"] = period;
    if (score) doc["score"] = *score;
    return doc;
}

// Only the period is required. A best score of the wrong type reads as absent and does not fail
// the answer.
bool SendScoreAnswer::decode(const Json& doc, SendScoreAnswer& out) {
    if (!readInt(doc, "period", out.period)) return false;
    std::int64_t best = 0;
    out.score = readInt(doc, "score", best) ? std::optional<std::int64_t>(best) : std::nullopt;
    return true;
}

Json LeaderboardAnswer::encode() const {
    Json doc = Json::object();
    doc["users"] = users;
    doc["usersLast"] = usersLast;
    doc["rank"] = rank;
    doc["rankLast"] = rankLast;
    doc["prizes"] = prizes;
    doc["meetVelimo"] = meetVelimo;
    doc["texts"] = texts;
    doc["infoThisMonthLink"] = infoThisMonthLink;
    doc["infoLastMonthLink"] = infoLastMonthLink;
    doc["infoPrizeLink"] = infoPrizeLink;
    return doc;
}

bool LeaderboardAnswer::decode(const Json& doc, LeaderboardAnswer& out) {
    if (!doc.is_object()) return false;
    // Starting from defaults matters because the links and texts below are left alone when their
    // member is missing.
    out = LeaderboardAnswer{};
    auto list = [&](const char* key, Json& to) {
        const auto it = doc.find(key);
        to = it != doc.end() && it->is_array() ? *it : Json::array();
    };
    list("users", out.users);
    list("usersLast", out.usersLast);
    list("prizes", out.prizes);
    if (const auto it = doc.find("texts"); it != doc.end() && it->is_object()) out.texts = *it;
    out.rank = readLooseInt(doc, "rank");
    out.rankLast = readLooseInt(doc, "rankLast");
    out.meetVelimo = readLooseInt(doc, "meetVelimo");
    readText(doc, "infoThisMonthLink", out.infoThisMonthLink);
    readText(doc, "infoLastMonthLink", out.infoLastMonthLink);
    readText(doc, "infoPrizeLink", out.infoPrizeLink);
    return true;
}

Json GetWordAnswer::encode() const {
    Json doc = Json::object();
    doc["word"] = word;
    if (state) doc["state"] = *state;
    if (time) doc["time"] = *time;
    return doc;
}

bool GetWordAnswer::decode(const Json& doc, GetWordAnswer& out) {
    if (!readText(doc, "word", out.word)) return false;
    // One scratch text serves both members: it is copied only when its own read succeeded, so a
    // missing time cannot pick up the state.
    std::string text;
    out.state = readText(doc, "state", text) ? std::optional<std::string>(text) : std::nullopt;
    out.time = readText(doc, "time", text) ? std::optional<std::string>(text) : std::nullopt;
    return true;
}

// On false, out.offers keeps what it held before.
bool OffersAnswer::decode(const Json& doc, OffersAnswer& out) {
    if (!doc.is_object()) return false;
    const auto it = doc.find("offers");
    if (it == doc.end() || !it->is_array()) return false;
    out.offers = *it;
    return true;
}

// Each inner pair starts with a text, which is how the library knows to build an object here and
// not an array of arrays.
Json Gift::encode() const {
    return Json{{"rewardId", rewardId}, {"amount", amount}, {"type", type}, {"image", image}};
}

bool Gift::decode(const Json& doc, Gift& out) {
    if (!doc.is_object()) return false;
    // Clears an old image, which readText would keep if this gift has none.
    out = Gift{};
    out.rewardId = readLooseInt(doc, "rewardId");
    out.amount = readLooseInt(doc, "amount");
    out.type = readLooseInt(doc, "type");
    readText(doc, "image", out.image);
    return true;
}

// The first gift's members are written straight into the top level of the document, followed by
// the full list.
Json SpecialRewardAnswer::encode() const {
    Json doc = first.encode();
    // Setting the array first makes an answer without gifts carry an empty list, not a missing
    // member.
    doc["gifts"] = Json::array();
    for (const Gift& g : gifts) doc["gifts"].push_back(g.encode());
    doc["fromAdAmount"] = fromAdAmount;
    doc["fromAdType"] = fromAdType;
    doc["fromAdImage"] = fromAdImage;
    return doc;
}

bool SpecialRewardAnswer::decode(const Json& doc, SpecialRewardAnswer& out) {
    if (!doc.is_object()) return false;
    out = SpecialRewardAnswer{};
    // Reads the top-level members from the same document. The result can be ignored: false comes
    // only for a non-object, which is already ruled out.
    Gift::decode(doc, out.first);
    if (const auto it = doc.find("gifts"); it != doc.end() && it->is_array())
        for (const Json& entry : *it)
            if (Gift g; Gift::decode(entry, g)) out.gifts.push_back(std::move(g));
    out.fromAdAmount = readLooseInt(doc, "fromAdAmount");
    out.fromAdType = readLooseInt(doc, "fromAdType");
    readText(doc, "fromAdImage", out.fromAdImage);
    return true;
}

// Accepts a key of 1 to 128 bytes: 128 passes, 129 does not. A document that is no object gives
// nothing, through readText.
std::optional<std::string> userKeyOf(const Json& answer) {
    std::string key;
    if (!readText(answer, kUserKeyMember, key) || key.empty() || key.size() > 128)
        return std::nullopt;
    return key;
}

}  // namespace protocol
