#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/World.h"
#include "game/profile/Signal.h"

// The player's profile as one world holds it in memory. Its stored values
// (the wallet, the best, the period, the identity, the settings) are the
// world's stored settings (StoredSettings::instance(), through
// SecuredPlayerPrefs); this is what UserManager and Common keep beside them.
// A context of the world: made on first use, ended with the world, so each
// simulation has its own and a run can be built apart from the process's.
struct Profile {
    // The game-data document, parsed on first use (UserManager).
    std::optional<nlohmann::ordered_json> gameData;
    // While held (a run in play) changes wait in `gameData`; `unsaved`: some do.
    bool savesHeld = false;
    bool unsaved = false;

    // The word of the day, filled by the word requests; not stored.
    std::string wordOfTheDay = "notConnected";
    std::string timeLeft = "1";  // the server's "HH:MM:SS"
    bool wordSucceed = false;

    // The wallet or the best changed: the labels that show them listen
    // (WalletLabel), for as long as they live.
    Signal walletChanged;

    int showMonthlyRewards = 0;  // from the rules reply
    int serverPeriod = 0;        // the server's leaderboard period

    static Profile& current() { return engine::World::get().context<Profile>(); }
};
