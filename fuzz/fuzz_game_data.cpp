// The stored game-data document: whatever text is stored under "gameData",
// the reads and writes afterwards work on a sound document.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "engine/platform/StoredSettings.h"
#include "game/profile/SecuredPlayerPrefs.h"
#include "game/profile/UserManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quiet();
    fuzz::scratchDataDir();

    const std::string text(reinterpret_cast<const char*>(data), size);
    SecuredPlayerPrefs::ResetCachesForTests();
    UserManager::ResetGameDataForTests();
    SecuredPlayerPrefs::SetString(UserManager::kGameDataKey, text);
    SecuredPlayerPrefs::ResetCachesForTests();  // read back from the store, as at a start

    const std::int32_t before = UserManager::getGameData("upgrades", "magnet");
    UserManager::setGameData("upgrades", "magnet", before == -1 ? 1 : before);
    fuzz::check(UserManager::getGameData("upgrades", "magnet") == (before == -1 ? 1 : before));
    UserManager::setGameData("missions", "m1", 7);
    fuzz::check(UserManager::getGameData("missions", "m1") == 7);
    fuzz::check(
        engine::StoredSettings::instance().has(engine::StoredSettings::instance().keys().front()));
    return 0;
}
