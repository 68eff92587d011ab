#include "game/online/QuorRules.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/platform/BuildSettings.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Locale.h"
#include "game/online/DBManager.h"
#include "game/online/NetChecker.h"
#include "game/online/RulesValues.h"
#include "game/profile/Common.h"
#include "game/profile/Encryption.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/rewards/AdsManager.h"
#include "protocol/Messages.h"
#include "protocol/RulesDocument.h"

namespace {

RulesState& rulesState() {
    return RulesState::current();
}

// "rules: N bytes, digest H" (64-bit FNV-1a): enough to see two fetches differ.
std::string describeDocument(std::string_view body) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : body) h = (h ^ c) * 1099511628211ull;
    char buf[80];
    std::snprintf(buf, sizeof buf, "rules: %zu bytes, digest %016llx", body.size(),
                  static_cast<unsigned long long>(h));
    return buf;
}

using Json = nlohmann::ordered_json;

Json loadBuiltIn() {
    std::string error;
    Json doc = protocol::loadRulesDocument(engine::contentDirectory() / "rules.json", error);
    if (!error.empty()) engine::Log::error("rules: " + error);
    return doc;
}

// Bad values of a document from outside give way to the built-in ones, one
// line each; true when there were none.
bool repaired(Json& doc, const char* from) {
    const auto lines = RulesValues::repair(doc, QuorRules::builtIn());
    for (const std::string& line : lines) engine::Log::warning(std::string(from) + ": " + line);
    return lines.empty();
}

Json parseRules(const std::string& text) {
    if (text.empty()) return Json();
    Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    return QuorRules::isRulesDocument(doc) ? doc : Json();
}

}  // namespace

const std::string& QuorRules::siteRoot() {
    if (rulesState().siteRoot.empty())
        rulesState().siteRoot = engine::BuildSettings::get("serverBaseUrl");
    return rulesState().siteRoot;
}

QuorRules* QuorRules::instance() {
    if (!mInstance) {
        engine::GameObject* holder = engine::GameObject::Create("QuorRules");
        engine::DontDestroyOnLoad(holder);
        mInstance = holder->AddComponent<QuorRules>();
    }
    return mInstance.get();
}

void QuorRules::init() {
    instance()->initClass();
}

bool QuorRules::isRulesDocument(const Json& doc) {
    return protocol::isRulesDocument(doc);
}

const Json& QuorRules::builtIn() {
    static const Json doc = loadBuiltIn();
    return doc;
}

std::string QuorRules::builtInProblem() {
    const std::string why = RulesValues::firstProblem(builtIn());
    return why.empty() ? why : "rules.json: " + why;
}

const Json& QuorRules::json() {
    return rulesState().haveDocument ? rulesState().document : builtIn();
}

const Rules& QuorRules::rules() {
    static const Rules builtInRules = RulesValues::typed(builtIn());
    return rulesState().haveDocument ? rulesState().rules : builtInRules;
}

void QuorRules::useDocument(Json doc) {
    rulesState().document = std::move(doc);
    rulesState().rules = RulesValues::typed(rulesState().document);
    rulesState().haveDocument = true;
}

void QuorRules::initClass() {
    if (rulesState().isInitialized || running_) return;
    running_ = true;
    engine::Screen::setTargetFrameRate(60);
    engine::useInvariantNumberFormat();

    engine::Ref<QuorRules> self(this);
    DBManager::login([self](const ServerResult& result) {
        if (QuorRules* rules = self.get()) rules->onLogin(result.state, result.info);
    });
}

void QuorRules::onLogin(bool state, const std::string& info) {
    if (state) {
        engine::Log::debug("login:" + info);
        const Json doc = Json::parse(info, nullptr, /*allow_exceptions=*/false);
        // A member the answer lacks keeps its value from before; a broken
        // wallet is the wallet's business, not the version's or the period's.
        protocol::LoginAnswer a;
        protocol::LoginAnswer::decode(doc, a);
        if (a.requiredVersion)
            rulesState().serverRequiredVersion = static_cast<std::int32_t>(*a.requiredVersion);
        if (a.period) {
            const auto value = static_cast<std::int32_t>(*a.period);
            engine::Log::debug("current period: " + std::to_string(Common::scorePeriod()) +
                               " server period:" + std::to_string(value));
            Profile::current().serverPeriod = value;
        }
        if (a.showMonthlyRewards)
            Profile::current().showMonthlyRewards =
                static_cast<std::int32_t>(*a.showMonthlyRewards);
    }
    startSequence(fetchRules());
}

engine::Sequence QuorRules::fetchRules() {
    struct Pending {
        bool done = false;
        engine::HttpResponse response;
    };
    auto pending = std::make_shared<Pending>();
    engine::HttpClient::instance().get(siteRoot() + kEndpoint,
                                       [pending](const engine::HttpResponse& r) {
                                           pending->response = r;
                                           pending->done = true;
                                       });
    // The frame keeps `pending` alive; the predicate only looks at it. GCC 12
    // destroys a lambda written inside a co_await expression once too often,
    // so nothing with a destructor may be captured there.
    Pending* const state = pending.get();
    co_await engine::WaitUntil([state] { return state->done; });

    std::string answer;
    if (!pending->response.ok) {
        engine::Log::error(pending->response.error);
    } else {
        // The document is the server's; the log keeps what tells fetches apart.
        engine::Log::debug(describeDocument(pending->response.body));
        answer = Encryption::Decrypt(pending->response.body);
    }

    Json doc = parseRules(answer);
    if (!doc.is_null()) {
        // A document with a bad value is used mended but never stored, so it
        // cannot come back at a later offline start.
        if (repaired(doc, "the server's rules (not stored)"))
            SecuredPlayerPrefs::SetString(kStoredKey, answer);
    } else {
        if (!answer.empty())
            engine::Log::warning("rules: the server's answer is not a rules document; ignored");
        // Asked first: reading an absent key would mark it present for the process.
        if (SecuredPlayerPrefs::HasKey(kStoredKey))
            doc = parseRules(SecuredPlayerPrefs::GetString(kStoredKey));
        if (doc.is_null())
            doc = builtIn();
        else
            repaired(doc, "the stored rules");
    }
    useDocument(std::move(doc));
    parseJson();

    co_await engine::EndOfFrame();
    rulesState().isInitialized = true;
    running_ = false;
}

bool QuorRules::useServedDocument(const std::string& text) {
    Json doc = parseRules(text);
    if (doc.is_null()) return false;
    repaired(doc, "the served rules");
    rulesState().document = std::move(doc);
    rulesState().haveDocument = true;
    return true;
}

void QuorRules::parseJson() {
    const Json& doc = json();
    if (const auto ads = doc.find("Ads"); ads != doc.end()) {
        if (ads->is_object())
            AdsManager::attach(gameObject(), *ads);
        else
            engine::Log::warning("rules: \"Ads\" is not an object; no advertisements");
    }
    if (rules().internetRequired21) NetChecker::init();
}

void QuorRules::ResetForTests() {
    if (QuorRules* q = mInstance.get()) q->running_ = false;
    mInstance.reset();
    rulesState() = RulesState{};
}
