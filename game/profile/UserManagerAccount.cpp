// The account and wallet half of UserManager; the game data lives in UserManager.cpp.
#include <functional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/BuildSettings.h"
#include "engine/platform/Network.h"
#include "engine/ui/Graphic.h"
#include "game/frontend/Lang.h"
#include "game/frontend/MessageDialog.h"
#include "game/missions/PlayerInfo.h"
#include "game/online/DBManager.h"
#include "game/online/QuorRules.h"
#include "game/profile/Common.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"
#include "game/rewards/AnalyticsUtils.h"
#include "protocol/Endpoints.h"

namespace {

constexpr const char* kNone = "none";

std::string identity(const char* key) {
    if (!SecuredPlayerPrefs::HasKey(key)) SecuredPlayerPrefs::SetString(key, kNone);
    return SecuredPlayerPrefs::GetString(key);
}

// --- seams ------------------------------------------------------------------------
// There is no games-services leaderboard on the desktop, so a report cannot succeed.
void reportToLeaderboard(std::int32_t score, const std::string& board) {
    (void)score;
    (void)board;
    engine::Log::warning("Failed to report score");
}
// The shortage alert holds the revive countdown while it is open.
void setReviveCountdown(bool running) {
    if (UserManager::reviveCountdown) UserManager::reviveCountdown(running);
}

void showShortage(const char* messageKey) {
    MessageDialog::show(Lang::getText(messageKey), Lang::getText("OK"), "", Lang::getText("ALERT"));
}

void setLabels(engine::GameObject& root, const std::string& coins, const std::string& akbils,
               const std::string& best) {
    for (engine::Text* label : root.GetComponentsInChildren<engine::Text>(true)) {
        const std::string& name = label->gameObject().name();
        if (name == "CoinText")
            label->setText(coins);
        else if (name == "AkbilText")
            label->setText(akbils);
        else if (name == "HiScoreText")
            label->setText(best);
    }
}

}  // namespace

UserManager* UserManager::instance() {
    if (!m_instance) {
        engine::GameObject* holder = engine::GameObject::Create("UserManager");
        engine::DontDestroyOnLoad(holder);
        m_instance = holder->AddComponent<UserManager>();
    }
    return m_instance.get();
}

std::string UserManager::userId() {
    return identity(stored_key::kUserId);
}
void UserManager::setUserId(const std::string& value) {
    SecuredPlayerPrefs::SetString(stored_key::kUserId, value);
}
std::string UserManager::username() {
    return identity(stored_key::kUsername);
}
void UserManager::setUsername(const std::string& value) {
    SecuredPlayerPrefs::SetString(stored_key::kUsername, value);
}
std::string UserManager::phone() {
    return identity(stored_key::kPhone);
}
void UserManager::setPhone(const std::string& value) {
    SecuredPlayerPrefs::SetString(stored_key::kPhone, value);
}
std::string UserManager::realname() {
    return identity(stored_key::kRealname);
}
void UserManager::setRealname(const std::string& value) {
    SecuredPlayerPrefs::SetString(stored_key::kRealname, value);
}

std::string UserManager::leaderBoardID() {
    return engine::BuildSettings::get("leaderboardId");
}

void UserManager::addCoin(std::int32_t amount, bool sendToServer) {
    Common::setCoins(Common::saturatingAdd(Common::coins(), amount));
    if (sendToServer) AnalyticsUtils::logCoin(amount);
    refreshTexts();
}

void UserManager::addAkbil(std::int32_t amount) {
    Common::setAkbils(Common::saturatingAdd(Common::akbils(), amount));
    AnalyticsUtils::logAkbil(amount);
    refreshTexts();
}

bool UserManager::commitWallet() {
    if (SecuredPlayerPrefs::Save()) return true;
    engine::Log::warning("wallet: the change could not be stored yet; kept in memory and retried");
    return false;
}

bool UserManager::checkCoin(std::int32_t amount) {
    if (Common::coins() >= amount) return true;
    showShortage("YOU_DONT_HAVE_ENOUGH_COINS");
    return false;
}

bool UserManager::checkAkbil(std::int32_t amount, bool fromRevive) {
    if (Common::akbils() >= amount) return true;
    if (fromRevive) setReviveCountdown(false);
    MessageDialog* dialog = MessageDialog::show(Lang::getText("YOU_DONT_HAVE_ENOUGH_AKBIL"),
                                                Lang::getText("OK"), "", Lang::getText("ALERT"));
    if (fromRevive && dialog) dialog->onOkSelected([] { setReviveCountdown(true); });
    return false;
}

bool UserManager::beatBest() {
    return PlayerInfo::currentScore() > static_cast<float>(bestBeforeRun);
}

void UserManager::sendScore(std::int32_t score, std::int32_t totalJumps, std::int32_t multiplier) {
    // A revived run submits again at its next death; the best that counts is
    // the one before the run's first death, noted before the best below takes
    // this run's score.
    if (PlayerInfo::currDeathCount <= 1) bestBeforeRun = Common::score();
    if (Common::requiredVersion() < QuorRules::serverRequiredVersion) return;
    if (Common::score() < score) {
        Common::setScore(score);
        refreshTexts();
    }
    if (!engine::Network::isReachable()) return;
    AnalyticsUtils::logSendScoreEvent(score, multiplier, totalJumps);
    DBManager::sendScore(score, multiplier, totalJumps, onSendScoreResult);
    reportToLeaderboard(score, leaderBoardID());
}

void UserManager::onSendScoreResult(const ServerResult& result) {
    if (!result.state) return;
    const auto doc = result.json();
    std::int32_t period = 0;
    if (!jsonInt32(doc, "period", period)) {
        engine::Log::warning(std::string(protocol::endpoint::kSendScore) +
                             ": the answer has no integer period");
        return;
    }
    if (period == Common::scorePeriod()) {
        std::int32_t serverBest = 0;
        if (jsonInt32(doc, "score", serverBest)) {
            if (serverBest < Common::score())
                DBManager::sendScore(Common::score(), -1, -1,
                                     nullptr);  // the server missed our best
            else if (Common::score() < serverBest)
                Common::setScore(serverBest);
        }
    } else {
        // The period change itself is the level reset dialog's to handle.
        Common::serverPeriod = period;
    }
    refreshTexts();
}

void UserManager::refreshTexts() {
    const std::string coins = std::to_string(Common::coins());
    const std::string akbils = std::to_string(Common::akbils());
    const std::string best = std::to_string(Common::score());
    // Copy the roots first: a label's setText must not meet a changing list.
    std::vector<engine::Ref<engine::GameObject>> roots;
    for (const auto& root : engine::World::get().activeScene().roots())
        roots.emplace_back(root.get());
    for (const auto& root : roots)
        if (root) setLabels(*root, coins, akbils, best);
    PlayerInfo::showMissionsMenu = true;
}

void UserManager::ResetAccountForTests() {
    m_instance.reset();
    wordOfTheDay = "notConnected";
    timeLeft = "1";
    wordSucceed = false;
}
