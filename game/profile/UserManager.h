#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/PerWorld.h"
#include "game/profile/Profile.h"
#include "game/profile/ServerResult.h"
#include "game/profile/StoredKeys.h"

// The account and wallet service. All of its state is static or stored; the
// component only gives it an object that lives across scene changes.
//
// The game data is a small JSON document of sections ("upgrades", "missions",
// "permanentProducts"), each mapping a key to an integer. It is stored as JSON
// text under "gameData", read once per process on first use and written back
// whole on every change (during a run, once the run stops).
//
// Main thread only, no locks.
class UserManager : public engine::Component {
public:
    static constexpr const char* kGameDataKey = stored_key::kGameData;
    // A stored document that could not be used is kept here before anything
    // overwrites it.
    static constexpr const char* kGameDataDamagedKey = stored_key::kGameDataDamaged;

    // The integer at section/key, or -1 when either is absent.
    static std::int32_t getGameData(const std::string& section, const std::string& key);
    // Creates the section if needed, sets or adds the key and saves the whole document.
    static void setGameData(const std::string& section, const std::string& key, std::int32_t value);
    // Writes the document's JSON text under "gameData".
    static void saveGameData();
    // While held (a run in play), changes stay in the parsed document and are
    // written when the hold ends, so the running frame writes nothing.
    static void holdSaves(bool hold);

    // The parsed document is the world's profile's (Profile::gameData);
    // absent until first use. Sections keep their insertion order.

    // Forgets the parsed document, as a new process would.
    static void ResetGameDataForTests();

    // --- account and wallet (UserManagerAccount.cpp) ----------------------------

    // The holder "UserManager", made on first use and kept across scene changes.
    static inline engine::WorldRef<UserManager> m_instance;
    static UserManager* instance();

    // Identity texts, stored; "none" (written on the first read) means not set.
    static std::string userId();
    static void setUserId(const std::string& value);
    static std::string username();
    static void setUsername(const std::string& value);
    static std::string phone();
    static void setPhone(const std::string& value);
    static std::string realname();
    static void setRealname(const std::string& value);

    // The games-services leaderboard (the "leaderboardId" setting).
    static std::string leaderBoardID();

    // The word of the day is the profile's (Profile::wordOfTheDay).

    // Adds to the balance (negative to spend; no clamping) and refreshes the
    // on-screen totals; `sendToServer` asks for the analytics coin event only.
    static void addCoin(std::int32_t amount, bool sendToServer);
    static void addAkbil(std::int32_t amount);
    // The sum is held at the int32 limits. A pickup may wait for the next
    // group commit; a spend or a gain the player paid or waited for (a
    // purchase, a revive payment, a reward, a wallet restore) calls
    // commitWallet() next, which returns once the change survives a kill of
    // the process (true), without waiting for the database, or the disk
    // refused it (false: kept in memory and retried).
    static bool commitWallet();
    // True when the balance covers `amount`; otherwise shows the shortage
    // alert (not waited for) and gives false. With `fromRevive` the revive
    // countdown is held while the alert is open.
    static bool checkCoin(std::int32_t amount);
    static bool checkAkbil(std::int32_t amount, bool fromRevive);

    // Holds (false) or restarts (true) the revive countdown while a shortage
    // alert is open; the revive screen installs it, so the model never calls it.
    static inline std::function<void(bool running)> reviveCountdown;

    // The wallet or the best changed: tells Profile::walletChanged.
    static void refreshTexts();
    // A shortage alert (a text key of the text table) with what its OK does;
    // the UI kit installs it, so the model never opens a dialog.
    static inline std::function<void(const char* messageKey, std::function<void()> onOk)> alert;

    // Back to a fresh process for the account statics.
    static void ResetAccountForTests();

private:
    static nlohmann::ordered_json& document();
};
