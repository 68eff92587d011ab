/*
 * Turns the server's JSON configuration into one Content object, read either from a single file or
 * from a folder with one file per section. Content::load runs a table of section loaders. Each
 * takes the document, checks its own keys and fills its own fields of a trial copy, and throws
 * with a reason when a value is unacceptable. A throw refuses that section alone: its message is
 * collected and the values already in force stay. Once the sections are done, the default language
 * is checked against the words, since two sections decide that together. Without earlier content
 * to fall back on, one refusal makes the whole load give null.
 */
#include "server/Content.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "protocol/Messages.h"
#include "protocol/RulesDocument.h"
#include "server/ServerCipher.h"
#include "server/ServerText.h"

namespace server {

using Json = nlohmann::ordered_json;

namespace {

// Only an absent key gives the fallback. A key that is present with the wrong type throws, so a
// typing mistake refuses the section instead of quietly turning into the default.
std::int32_t intOr(const Json& doc, const char* key, std::int32_t fallback) {
    if (!doc.contains(key)) return fallback;
    std::int64_t v = 0;
    if (!readInt(doc, key, v)) throw std::runtime_error(std::string(key) + " is not an integer");
    return static_cast<std::int32_t>(v);
}

// An amount the server grants (coins or akbil): 0 to protocol::kMaxGrant.
std::int32_t grantOr(const Json& doc, const char* key, const std::string& where) {
    // An absent amount counts as 0, which is within the range.
    const std::int32_t v = intOr(doc, key, 0);
    if (v < 0 || v > protocol::kMaxGrant)
        throw std::runtime_error(where + "." + key + " is out of 0.." +
                                 std::to_string(protocol::kMaxGrant));
    return v;
}

// Puts the server's public address wherever a text names "{publicUrl}".
void placePublicUrl(Json& doc, const std::string& url) {
    // Rewrites string values at every depth but leaves object keys alone. It runs before the
    // loaders, so the inserted address goes through the same text checks as the rest of the
    // document.
    static constexpr std::string_view kToken = "{publicUrl}";
    if (doc.is_string()) {
        std::string& text = doc.get_ref<std::string&>();
        // The search resumes after the inserted address, so an address that itself contained the
        // token could not make this loop endless.
        for (std::size_t at = text.find(kToken); at != std::string::npos;
             at = text.find(kToken, at + url.size()))
            text.replace(at, kToken.size(), url);
    } else if (doc.is_structured()) {
        for (auto& item : doc) placePublicUrl(item, url);
    }
}

// Checks the type only. Whether the text may go out to clients is checked by member() on the
// enclosing value, so fetch that value through member() or arrayOf() first.
std::string textOr(const Json& doc, const char* key, const std::string& fallback) {
    if (!doc.contains(key)) return fallback;
    std::string v;
    if (!readText(doc, key, v)) throw std::runtime_error(std::string(key) + " is not a text");
    return v;
}

// A member of the section's document; its texts go out to clients as they stand.
const Json* member(const Json& doc, const char* key) {
    // Null means the key is absent. Otherwise the pointer leads into `doc` and is valid only while
    // that document lives and is not changed.
    const auto it = doc.find(key);
    if (it == doc.end()) return nullptr;
    std::string where;
    if (!textsAreSafe(*it, where) || !isSafeText(key))
        throw std::runtime_error(std::string(key) +
                                 " holds a double quote, backslash or control character: " + where);
    return &*it;
}

Json arrayOf(const Json& doc, const char* key) {
    const Json* v = member(doc, key);
    if (!v) return Json::array();
    if (!v->is_array()) throw std::runtime_error(std::string(key) + " is not an array");
    return *v;
}

void loadSettings(Content& c, const Json& doc) {
    // Called for its check alone: textOr below reads the same key without testing its characters.
    member(doc, "defaultLanguage");
    c.requiredVersion = intOr(doc, "requiredVersion", 3);
    c.showMonthlyRewards = intOr(doc, "showMonthlyRewards", 0);
    // A size outside the range is pulled in, not refused: 0 becomes 1 and 9000 becomes 500.
    c.leaderboardSize = std::clamp(intOr(doc, "leaderboardSize", 50), 1, 500);
    c.defaultLanguage = textOr(doc, "defaultLanguage", "tr");
}

void loadWords(Content& c, const Json& doc) {
    const Json* words = member(doc, "words");
    if (!words || !words->is_object())
        throw std::runtime_error("words is not an object of languages");
    // The trial copy still holds the words in force. Without this, push_back would append the new
    // lists to the old ones.
    c.words.clear();
    for (const auto& [lang, list] : words->items()) {
        // Refusing empty lists means a language present in c.words has at least one word.
        if (!list.is_array() || list.empty())
            throw std::runtime_error("words." + lang + " is not a list of words");
        for (const auto& w : list) {
            if (!w.is_string() || w.get<std::string>().empty())
                throw std::runtime_error("words." + lang + " holds a value that is not a word");
            c.words[lang].push_back(w.get<std::string>());
        }
    }
}

void loadOffers(Content& c, const Json& doc) {
    c.offers = arrayOf(doc, "offers");
}

void loadPrizes(Content& c, const Json& doc) {
    c.prizes = arrayOf(doc, "prizes");
}

// Checks one list of gifts; the positive ids go into `ids`.
void checkGifts(const Json& list, const std::string& where, std::set<std::int32_t>& ids) {
    // The readers below are called for their exceptions and their results are dropped. Since `ids`
    // is a set, a repeated id leaves no trace here; loadGifts finds repeats by comparing counts.
    if (!list.is_array()) throw std::runtime_error(where + " is not an array");
    for (const auto& g : list) {
        if (!g.is_object()) throw std::runtime_error(where + " holds a non-object");
        const std::int32_t id = intOr(g, "rewardId", 0);
        grantOr(g, "amount", where);
        intOr(g, "type", 0);
        textOr(g, "image", "");
        textOr(g, "from", "");
        textOr(g, "until", "");
        if (id > 0) ids.insert(id);
    }
}

void loadGifts(Content& c, const Json& doc) {
    c.specialRewards = arrayOf(doc, "specialRewards");
    std::set<std::int32_t> everyone;
    checkGifts(c.specialRewards, "specialRewards", everyone);
    // A client marks a gift taken by its id alone: a user's own gift that
    // shared an id with another gift they can see would never be offered.
    c.userRewards.clear();
    if (const Json* users = member(doc, "userRewards")) {
        if (!users->is_object()) throw std::runtime_error("userRewards is not an object");
        for (const auto& [id, list] : users->items()) {
            if (!isValidUserId(id) || id == "none")
                throw std::runtime_error("userRewards holds an invalid gameUserId");
            std::set<std::int32_t> own;
            checkGifts(list, "userRewards." + id, own);
            std::size_t positive = 0;
            // Counts positive ids with their repeats. For ids 5, 5 and 0 this gives 2 while `own`
            // holds only 5, so the sizes differ and the list is refused. Ids of 0 or less may
            // repeat. checkGifts has already proved that these are objects with integer ids.
            for (const auto& g : list) positive += g.value("rewardId", 0) > 0;
            for (const std::int32_t rid : own)
                if (everyone.count(rid))
                    throw std::runtime_error("userRewards." + id + " reuses the rewardId " +
                                             std::to_string(rid) + " of a gift for everyone");
            if (own.size() != positive)
                throw std::runtime_error("userRewards." + id + " repeats a rewardId");
            c.userRewards[id] = list;
        }
    }
    c.adGift = Json::object();
    if (const Json* gift = member(doc, "adGift")) {
        if (!gift->is_object()) throw std::runtime_error("adGift is not an object");
        grantOr(*gift, "amount", "adGift");
        intOr(*gift, "type", 0);
        textOr(*gift, "image", "");
        c.adGift = *gift;
    }
}

void loadContest(Content& c, const Json& doc) {
    c.meetVelimo = intOr(doc, "meetVelimo", 0);
    c.texts = Json::object();
    if (const Json* texts = member(doc, "texts")) {
        if (!texts->is_object()) throw std::runtime_error("texts is not an object");
        c.texts = *texts;
    }
    const Json* links = member(doc, "links");
    // Stands in for an absent "links", so that each link below falls back to an empty text.
    const Json none = Json::object();
    if (links && !links->is_object()) throw std::runtime_error("links is not an object");
    c.infoThisMonthLink = textOr(links ? *links : none, "infoThisMonthLink", "");
    c.infoLastMonthLink = textOr(links ? *links : none, "infoLastMonthLink", "");
    c.infoPrizeLink = textOr(links ? *links : none, "infoPrizeLink", "");
    // It becomes a link on a web page: no other scheme may reach it.
    c.storeLink = textOr(links ? *links : none, "storeLink", "");
    // rfind with position 0 can match only at the very start, which makes this a prefix test. It
    // is case-sensitive, and an empty link is allowed.
    if (!c.storeLink.empty() && c.storeLink.rfind("https://", 0) != 0 &&
        c.storeLink.rfind("market://", 0) != 0)
        throw std::runtime_error("links.storeLink is neither an https: nor a market: address");
}

void loadRestores(Content& c, const Json& doc) {
    c.walletRestores.clear();
    for (const auto& r : arrayOf(doc, "walletRestores")) {
        if (!r.is_object()) throw std::runtime_error("walletRestores holds a non-object");
        const std::string id = textOr(r, "gameUserId", "");
        if (!isValidUserId(id) || id == "none")
            throw std::runtime_error("walletRestores holds an invalid gameUserId");
        // Assignment, so when an id is listed twice the later entry replaces the earlier one and
        // the amounts are not added up.
        c.walletRestores[id] = {grantOr(r, "coin", "walletRestores"),
                                grantOr(r, "akbil", "walletRestores")};
    }
}

// The rules: the document's own, else the game's built-in one.
void loadRules(Content& c, const Json& doc) {
    // The value under "rules" must be a whole rules document, with its own inner "rules" object
    // and DailyRewards beside it, not just the bare rules.
    const Json* own = member(doc, "rules");
    const Json& rules = own ? *own : builtInRules();
    if (!protocol::isRulesDocument(rules))
        throw std::runtime_error("rules is not a document with a \"rules\" object");
    // The daily rewards the game grants.
    if (const auto daily = rules.find("DailyRewards"); daily != rules.end()) {
        // daily->end() doubles as "nothing to check", for a DailyRewards that is not an object as
        // well as for one without rewards.
        const auto list = daily->is_object() ? daily->find("rewards") : daily->end();
        if (list != daily->end()) {
            if (!list->is_array())
                throw std::runtime_error("rules DailyRewards.rewards is not an array");
            for (const auto& day : *list) {
                if (!day.is_object())
                    throw std::runtime_error("rules DailyRewards.rewards holds a non-object");
                grantOr(day, "gold", "rules DailyRewards");
                grantOr(day, "akbil", "rules DailyRewards");
            }
        }
    }
    // The built-in rules did not pass through member(), so they get their text check here.
    std::string where;
    if (!textsAreSafe(rules, where))
        throw std::runtime_error("rules holds an unsafe text: " + where);
    // Compact output on one line, with non-ASCII characters kept as UTF-8. The text is encrypted
    // once at load, and both forms sit in the same trial copy, so they are replaced or kept
    // together.
    c.rulesText = rules.dump(-1, ' ', false);
    c.rulesBody = cipher().encrypt(c.rulesText);
    if (c.rulesBody.empty()) throw std::runtime_error("the cipher settings are unusable");
}

// The name serves as the label in messages and, with ".json" added, as the file name in a folder.
// It need not be a key in the document: "gifts" reads specialRewards, userRewards and adGift.
struct Section {
    const char* name;
    void (*load)(Content&, const Json&);
};
constexpr Section kSections[] = {
    {"settings", loadSettings}, {"words", loadWords}, {"offers", loadOffers},
    {"prizes", loadPrizes},     {"gifts", loadGifts}, {"contest", loadContest},
    {"restores", loadRestores}, {"rules", loadRules},
};

// The document at `file`; throws with a reason when it is not a JSON object.
Json readDocument(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, a syntax error gives a discarded value, which has to be tested before
    // the type. An empty file ends up there too.
    Json doc = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded())
        throw std::runtime_error(file.filename().string() + " is not valid JSON");
    if (!doc.is_object())
        throw std::runtime_error(file.filename().string() + " is not a JSON object");
    return doc;
}

}  // namespace

std::shared_ptr<const Content> Content::load(const std::string& path, const Content* previous,
                                             std::vector<std::string>& messages,
                                             const std::string& publicUrl) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code form gives false for a missing path instead of throwing; readDocument then
    // reports it as unreadable.
    const bool folder = fs::is_directory(path, ec);
    Json whole;
    if (!folder) {
        try {
            whole = readDocument(path);
        } catch (const std::exception& e) {
            messages.push_back(std::string("content: ") + e.what());
            // With no document there is nothing to take sections from, so this gives null even
            // when there is earlier content.
            return nullptr;
        }
    }

    // Starting from a copy of the earlier content is what keeps a refused section's old values.
    // `previous` itself is never changed.
    auto next = std::make_shared<Content>(previous ? *previous : Content());
    bool failed = false;
    for (const Section& s : kSections) {
        const std::string label = folder ? std::string(s.name) + ".json" : std::string(s.name);
        try {
            // A section file missing from the folder counts as an empty object: most sections then
            // take their defaults and rules the built-in document, but words is refused because it
            // has to be present.
            Json doc = Json::object();
            if (!folder)
                doc = whole;
            else if (fs::exists(fs::path(path) / label, ec))
                doc = readDocument(fs::path(path) / label);
            placePublicUrl(doc, publicUrl);
            // The loader works on a copy, so a throw halfway through leaves `next` without
            // half-filled fields.
            Content trial = *next;
            s.load(trial, doc);
            *next = std::move(trial);
        } catch (const std::exception& e) {
            // The loop goes on after a refusal, so one load reports the problems of all sections.
            failed = true;
            messages.push_back("content: " + label + " refused: " + e.what() +
                               (previous ? "; the one in force stays" : ""));
        }
    }
    // Both sections can be valid alone and still disagree, for instance when the settings switch
    // to "en" but the new words were refused and the old ones lack it. The language and the words
    // then go back as a pair.
    if (!next->words.count(next->defaultLanguage)) {
        failed = true;
        messages.push_back("content: no words for the default language " + next->defaultLanguage +
                           (previous ? "; the settings and words in force stay" : ""));
        if (previous) {
            next->words = previous->words;
            next->defaultLanguage = previous->defaultLanguage;
        }
    }
    if (failed && !previous) return nullptr;
    return next;
}

}  // namespace server
