// The daily rewards' day counting on any stored day and count, and the
// choice of the day's entry from any table length: the entry is one of the
// table's or none, and the stored date reads back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/StoredKeys.h"
#include "game/screens/DailyRewards.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    fuzz::scratchDataDir();
    if (size < 6) return 0;
    const std::int32_t entries = static_cast<std::int8_t>(data[0]);
    const bool continueAfterEnd = data[1] & 1;
    const std::size_t split = 6 + (size - 6) * data[2] / 256;
    const std::string day(reinterpret_cast<const char*>(data) + 6, split - 6);
    const std::string count(reinterpret_cast<const char*>(data) + split, size - split);

    SecuredPlayerPrefs::DeleteAll();
    SecuredPlayerPrefs::ResetCachesForTests();
    SecuredPlayerPrefs::SetString(stored_key::kDailyRewardDay, day);
    SecuredPlayerPrefs::SetString(stored_key::kDailyRewardCount, count);
    SecuredPlayerPrefs::ResetCachesForTests();

    const std::int32_t state = DailyRewards::countDay();
    fuzz::check(state >= -1);
    engine::Clock::Date stored;
    fuzz::check(DailyRewards::parseDate(SecuredPlayerPrefs::GetString(stored_key::kDailyRewardDay),
                                        stored));
    fuzz::check(DailyRewards::countDay() == -1);  // once a day

    const std::int32_t entry = DailyRewards::entryFor(state, entries, continueAfterEnd);
    fuzz::check(entry == -1 || (entry >= 0 && entry < entries));
    engine::Clock::Date parsed;
    if (DailyRewards::parseDate(day, parsed))
        fuzz::check(DailyRewards::parseDate(DailyRewards::formatDate(parsed), parsed));
    return 0;
}
