// The account and wallet half of UserManager; the game data lives in UserManager.cpp.
#include <functional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/BuildSettings.h"
#include "game/profile/AnalyticsUtils.h"
#include "game/profile/Common.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/profile/UserManager.h"

namespace {

constexpr const char* kNone = "none";

// HasKey() must come before GetString(): reading an absent key caches "" and makes HasKey() true,
// so "none" would then never be stored.
std::string identity(const char* key) {
    if (!SecuredPlayerPrefs::HasKey(key)) SecuredPlayerPrefs::SetString(key, kNone);
    return SecuredPlayerPrefs::GetString(key);
}

// The shortage alert holds the revive countdown while it is open.
void setReviveCountdown(bool running) {
    if (UserManager::reviveCountdown) UserManager::reviveCountdown(running);
}

// With no alert installed nothing is shown and onOk is dropped without being called.
void showShortage(const char* messageKey, std::function<void()> onOk = {}) {
    if (UserManager::alert) UserManager::alert(messageKey, std::move(onOk));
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

// The balance is set before the listeners are told, so they read the new total. Analytics gets the
// amount asked for, not the change made: 2147483600 plus 100 stops at 2147483647, a gain of 47,
// yet 100 is logged.
void UserManager::addCoin(std::int32_t amount, bool sendToServer) {
    Common::setCoins(Common::saturatingAdd(Common::coins(), amount));
    if (sendToServer) AnalyticsUtils::logCoin(amount);
    refreshTexts();
}

// Logs every change, where addCoin() logs on request only. Nothing here stops the balance from
// going below zero, so a spender asks checkAkbil() first.
void UserManager::addAkbil(std::int32_t amount) {
    Common::setAkbils(Common::saturatingAdd(Common::akbils(), amount));
    AnalyticsUtils::logAkbil(amount);
    refreshTexts();
}

// A false result does not take the change back: the balance in memory already includes it, so a
// caller must not apply it a second time.
bool UserManager::commitWallet() {
    if (SecuredPlayerPrefs::Secure()) return true;
    engine::Log::warning("wallet: the change could not be stored yet; kept in memory and retried");
    return false;
}

// Only compares and alerts; the caller still has to take the coins off with addCoin(). A balance
// equal to the amount is enough.
bool UserManager::checkCoin(std::int32_t amount) {
    if (Common::coins() >= amount) return true;
    showShortage("YOU_DONT_HAVE_ENOUGH_COINS");
    return false;
}

bool UserManager::checkAkbil(std::int32_t amount, bool fromRevive) {
    if (Common::akbils() >= amount) return true;
    // Held before the alert opens, so the countdown does not run while the player reads it; the
    // alert's OK restarts it. Outside a revive the alert gets an empty callback.
    if (fromRevive) setReviveCountdown(false);
    showShortage("YOU_DONT_HAVE_ENOUGH_AKBIL",
                 fromRevive ? std::function<void()>([] { setReviveCountdown(true); }) : nullptr);
    return false;
}

// Listeners run inside this call, so they have finished by the time addCoin() or addAkbil()
// returns.
void UserManager::refreshTexts() {
    Profile::current().walletChanged.tell();
}

// Stored identity texts and balances are not touched.
void UserManager::ResetAccountForTests() {
    m_instance.reset();
    Profile& profile = Profile::current();
    profile.wordOfTheDay = "notConnected";
    profile.timeLeft = "1";
    profile.wordSucceed = false;
}
