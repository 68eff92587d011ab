#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec4.hpp>

#include "engine/core/Sequence.h"
#include "game/profile/Profile.h"
#include "protocol/Messages.h"

// The wallet and the best score. The balances are not kept here: each getter
// and setter goes straight through SecuredPlayerPrefs (the world's stored
// settings).
class Common {
public:
    Common() = delete;

    // Persistent values. A getter of an absent key writes the default first
    // (coins 0, akbils 5, score 0, scorePeriod 0), then reads; a damaged
    // stored value reads as that default as well; a negative stored balance
    // or best reads as 0 (one line, and 0 is written back). Setters store the
    // value as it is.
    static std::int32_t coins();
    static void setCoins(std::int32_t value);
    static std::int32_t akbils();
    static void setAkbils(std::int32_t value);
    static std::int32_t score();  // best score
    static void setScore(std::int32_t value);
    static std::int32_t scorePeriod();  // leaderboard period of `score`
    static void setScorePeriod(std::int32_t value);

    // balance + amount, held at the int32 limits instead of overflowing.
    static std::int32_t saturatingAdd(std::int32_t balance, std::int32_t amount);
    // The largest balance a server restore may set; above it (or below 0) the
    // server's value is taken for damage and the local wallet kept.
    static constexpr std::int32_t kMaxServerBalance = protocol::kMaxGrant;
    static bool isPlausibleBalance(std::int64_t value);

    // This build's version number: the "compatibilityNumber" setting, the one
    // source of it. 0 (older than any server) when the setting is no positive integer.
    static std::int32_t requiredVersion();

    // The rules' monthly-prizes flag and the server's period are the
    // profile's (Profile); the run's difficulty is the run's (RunState).

    // A wait in real time, so it runs at one speed whatever the time scale:
    //   co_await Common::WaitForRealSeconds(0.3f);
    static auto WaitForRealSeconds(double seconds) { return engine::WaitReal(seconds); }

    // "RRGGBB" (upper or lower case, no "#"; characters past the sixth are
    // ignored) as an opaque colour with 0..1 components. No value when the
    // text is shorter or one of the six is not a hexadecimal digit.
    static std::optional<glm::vec4> HexToColor(std::string_view hex);
    // Six upper-case digits, red, green, blue; each component clamped to 0..1
    // and rounded to the nearest of 0..255; alpha dropped.
    static std::string ColorToHex(const glm::vec4& color);
};
